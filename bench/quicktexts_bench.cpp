// Canned responses: an area of 2,000 quick texts with five macros each, a third of them limited to a sub
// area, read through the model (the two list reads in one bundle and the sub-area objects) and shown in
// a grid frame with the window's columns, against the same three requests with their rows read bare;
// then a 5,000-character body with 100 macros shown in the body editor and stored back, against setting
// the same text into a bare editor.
#include "benchmain.h"
#include "benchtools.h"

#include "agentapp/gui/quicktexteditor.h"
#include "agentapp/gui/quicktextform.h"
#include "agentapp/quicktext.h"
#include "base/batchcall.h"
#include "model/callrows.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include "gatewaytestbed.h"
#include "vqconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextEdit>
#include <QTextStream>

#include <algorithm>

namespace quicktexts_bench {

namespace {

// Each text is type and macro with a colon between: "udataKey:customerName" splits into udataKey
// and customerName. Fill stores all five with each quick text, and the long body below takes them
// in turn.
const char *const BenchMacros[] = {"builtinMacro:agentFirstName", "udataKey:customerName", "userInfo:mail",
                                   "builtinMacro:dateShort", "udataKey:language"};

void Fill(TSpHost &host, int count)
{
    // One transaction for all rows, as each quick text alone takes six or seven inserts.
    host.Exec(QStringLiteral("BEGIN"));
    for (int q = 0; q < count; ++q) {
        const QString name = QStringLiteral("qt%1").arg(q, 5, 10, QLatin1Char('0'));
        // The text holds five bare carets, as many as the macro rows stored below; the sixth is
        // written with a backslash before it.
        host.Exec(QStringLiteral("INSERT INTO quicktext (quicktext_name, orgarea_name, acronym, quicktext, "
                                 "last_changing_agent_name, last_changing_agent_full_name, last_changed_time) VALUES "
                                 "(:n, 'nor', :a, 'Dear ^, about ^ and ^ on ^ in ^ \\^ done', 'sue', 'Sue Smith', "
                                 "'20261201 10:11:12')"),
                  {{QStringLiteral("n"), name}, {QStringLiteral("a"), QStringLiteral("text%1").arg(q)}});
        // m is stored as the macro's position, 0 to 4. The two section calls take the part before
        // the first colon as type and all after it as the macro.
        for (int m = 0; m < 5; ++m)
            host.Exec(QStringLiteral("INSERT INTO quicktext_macro VALUES (:n, :p, :t, :m)"),
                      {{QStringLiteral("n"), name},
                       {QStringLiteral("p"), m},
                       {QStringLiteral("t"), QString::fromLatin1(BenchMacros[m]).section(u':', 0, 0)},
                       {QStringLiteral("m"), QString::fromLatin1(BenchMacros[m]).section(u':', 1)}});
        // Takes q = 0, 3, 6 and so on: 667 of 2,000 quick texts.
        if (q % 3 == 0)
            host.Exec(QStringLiteral("INSERT INTO subarea_object VALUES ('north_team1', 'quicktext', :n)"),
                      {{QStringLiteral("n"), name}});
    }
    host.Exec(QStringLiteral("COMMIT"));
}

// Gives the milliseconds since the last start and restarts the clock.
double Ms(QElapsedTimer &clock)
{
    const double ms = clock.nsecsElapsed() / 1e6;
    clock.restart();
    return ms;
}

// The three requests with every cell read as text.
int RawRows()
{
    int chars = 0;
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    // A flat list of names and values in turn. All three requests share it, and the sub-area
    // request appends its object class.
    const QVariantList area{QStringLiteral("orgarea_name"), QStringLiteral("nor"), QStringLiteral("subarea_name"),
                            QString(), QStringLiteral("area_filter"), QStringLiteral("filterByOrg")};
    // Adds to the local chars by reference, so the callbacks have to run before RawRows returns;
    // both batches are executed here for that.
    const auto read = [&chars](IBatchCall &Call) {
        const TRowSet rows = TRowSet::FromCall(Call);
        for (int r = 0; r < rows.RowCount(); ++r)
            for (int c = 0; c < rows.ColumnCount(); ++c)
                chars += int(rows.Str(r, c).size());
    };
    batch->AddCall(QStringLiteral("QuickTextGet"), area, QString(), 0, read, nullptr);
    batch->AddCall(QStringLiteral("QuickTextGetMacro"), area, QString(), 0, read, nullptr);
    batch->Execute(bmBundle, false);
    // The sub-area objects go in a batch of their own, after the bundle with the two list reads,
    // so the bare side makes two trips to the server.
    std::unique_ptr<IBatchCallList> subs = NewBatchCallList();
    subs->AddCall(QStringLiteral("SubareaObjectGet"),
                  area + QVariantList{QStringLiteral("object_class_name"), QStringLiteral("quicktext")}, QString(), 0,
                  read, nullptr);
    subs->Execute(bmBundle, false);
    return chars;
}

} // namespace

int Main(int argc, char *argv[])
{
    // The grid frame and the editors below are widgets, so a QApplication is needed and must exist
    // before them.
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    QTextStream out(stdout);

    TGatewayTestBed bed;
    QString error;
    for (const char *cat : {":/catalogue/model.json", ":/catalogue/agentapp_quicktexts.json"}) {
        // The catalogue's name is cut from its path: ":/catalogue/model.json" gives "model.json"
        // and then "model". One the host already has is not loaded again.
        if (!bed.Host().Catalogues().contains(QString::fromLatin1(cat).section(u'/', -1).section(u'.', 0, 0)) &&
            !bed.Host().LoadCatalogue(QString::fromLatin1(cat), &error)) {
            out << "catalogue not loaded: " << error << '\n';
            return 1;
        }
    }
    Fill(bed.Host(), count);
    auto vq = bed.Connect();
    // Hands over the plain pointer while vq keeps ownership, so it is set back to null before Main
    // returns.
    SetVQConnection(vq.get());
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }

    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TQTManager manager(&area);
    manager.Store().GetByType(mtSys); // the store is read once per window, not per area
    TRQGridFrame grid;
    TListEditor binding(&grid);
    // The columns cast each object to TQuicktext without a check, so this binding may only be
    // given lists of quick texts.
    binding.SetColumns({GuiNameColumn(QStringLiteral("Name")),
                        ReadOnlyColumn(QStringLiteral("User"),
                                       [](const TRQObject &o) {
                                           return static_cast<const TQuicktext &>(o).LastChangingAgentFullName();
                                       }),
                        ReadOnlyColumn(QStringLiteral("Time"), [](const TRQObject &o) {
                            return TQuickTextForm::TimeText(static_cast<const TQuicktext &>(o).LastChangedTime(), Now());
                        })});
    int rows = 0;
    // Each side returns its own measured time, so what it does after reading the clock is not
    // counted.
    const auto [load, raw] = BenchAlternateTimed(
        rounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            // The timed part runs from here to the filled grid: read the list, bind it, fill the
            // rows.
            TQuicktextList *list = manager.GetQuicktexts();
            binding.SetList(list);
            binding.Fill();
            const double ms = Ms(clock);
            // Taken before the grid is cleared, and after the clock has been read.
            rows = grid.RowCount() - 1;
            // Undoes the sample in order: the grid and the binding let go of the list first, then
            // the manager's area is taken away and set again, and the area's sub-area objects are
            // cleared. The next sample is thus to read everything again instead of showing what is
            // already loaded.
            grid.Clear();
            binding.SetList(nullptr);
            manager.SetOrgArea(nullptr);
            manager.SetOrgArea(&area);
            area.ClearSubAreaObjects(false);
            return ms;
        },
        [&] {
            QElapsedTimer clock;
            clock.start();
            // The character count is not needed here; only the time matters.
            RawRows();
            return Ms(clock);
        });
    out << "canned responses: " << count << " quick texts with 5 macros, every third in a sub area, " << rows
        << " grid rows; medians of " << load.Samples << " alternating samples per side (min-max)\n";
    out << "read and shown " << BenchVersusText(load, raw) << " (the same three requests read bare)\n";

    // A long body: 100 macros in 5,000 characters.
    TQTMacroList macros;
    // body holds a caret where each macro stands, plain the macro's value in the same place, so
    // the bare editor gets the text as a reader would see it.
    QString body;
    QString plain;
    for (int m = 0; m < 100; ++m) {
        const QString text = QString::fromLatin1(BenchMacros[m % 5]);
        // The macro is used at once, so every entry of BenchMacros has to be in the store.
        TQTMacro *macro = manager.Store().Find(QTMacroTypeOfServerText(text.section(u':', 0, 0)), text.section(u':', 1));
        // Added in the order of the carets, as the body itself does not say which macro a caret
        // stands for.
        macros.Add(macro);
        // The filler varies between 40 and 49 characters with the value's length: a value of 14
        // characters gives 49 - 4 = 45. With the space and the caret a piece of the body is thus
        // 42 to 51 long.
        const QString filler = QString(50 - 1 - int(macro->Value().size()) % 10, QLatin1Char('x'));
        body += filler + QLatin1Char(' ') + QLatin1Char('^');
        plain += filler + QLatin1Char(' ') + macro->Value();
    }
    // Fills the body up to 5,000 characters: pieces adding up to 4,700 get 300 dots. The pieces
    // can reach 5,100, and then the limit of 0 keeps the length from going negative.
    const QString pad(std::max(0, 5000 - int(body.size())), QLatin1Char('.'));
    body += pad;
    plain += pad;
    TQTEditor editor;
    // Holds a reference to manager, which is declared before the editor and so outlives it.
    editor.FindMacro = [&manager](const QString &t) { return manager.Store().FindByText(t); };
    QTextEdit bare;
    int taken = 0;
    const auto [edit, bareMs] = BenchAlternateTimed(
        rounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            // A full round trip: the body is split at its macros and shown, then read back out of
            // the editor into a text and a macro list.
            editor.ShowParts(SplitQuicktextBody(body, macros));
            // Marks the document as changed, as it would be after typing, before the body is taken
            // back.
            editor.document()->setModified(true);
            QString stored;
            QList<TQTMacro *> found;
            editor.TakeBody(stored, found);
            const double ms = Ms(clock);
            // Counted after the clock is read. The number is printed, so a macro lost on the way
            // would show as fewer than 100.
            taken = int(found.size());
            return ms;
        },
        [&] {
            QElapsedTimer clock;
            clock.start();
            bare.setPlainText(plain);
            return Ms(clock);
        });
    out << QStringLiteral("a %1-character body with %2 macros shown and stored ").arg(body.size()).arg(taken)
        << BenchVersusText(edit, bareMs) << " (the same text set into a bare editor)\n";
    SetVQConnection(nullptr);
    return 0;
}

} // namespace quicktexts_bench

QUOR_BENCH_MAIN(quicktexts_bench)
