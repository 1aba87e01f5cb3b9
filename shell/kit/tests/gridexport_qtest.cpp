// The grid frame's export: every format from the frame through the export
// dialog, read back by our readers and by Python's csv module and openpyxl.
#include "exportdialog.h"
#include "gridframe.h"
#include "importmapper.h"
#include "rqobject.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Name, Queue, Skill with the group "Routing" over Queue and Skill, three rows and the blank last row.
struct TExportFixture
{
    // Owns the row objects, while the frame only gets raw pointers through AddRow. Declared before
    // Frame so that it is destroyed after it: the frame never outlives the objects its rows point
    // to.
    std::vector<std::unique_ptr<TRQObject>> Objects;
    std::unique_ptr<TRQGridFrame> Frame = std::make_unique<TRQGridFrame>();

    TExportFixture()
    {
        TRQGridFrame &f = *Frame;
        f.SetColCount(3);
        f.SetCaptions({QStringLiteral("Name"), QStringLiteral("Queue"), QStringLiteral("Skill")});
        f.AddColumnGroup(QStringLiteral("Routing"), 1, 2);
        f.SetEmptyEnding(true);
        // Each awkward text hits one format: the semicolon and the comma must be quoted where they
        // are the separator, the quotes and the line break need quoting in any text format, the
        // tab collides with tab text, and the empty Skill tests a trailing blank cell.
        const QStringList rows[] = {
            {"Ann", "Sales; EU", "5"}, {"Bob \"B\"", "Line\nbreak", "1,5"}, {"Cid", "Tab\there", ""}};
        for (const QStringList &texts : rows) {
            Objects.push_back(std::make_unique<TRQObject>(QString(), texts.at(0)));
            const int row = f.AddRow(Objects.back().get());
            for (int c = 0; c < 3; ++c)
                f.SetCells(c, row, texts.at(c));
        }
    }
};

// The same texts as the fixture's rows, so both must change together or every read-back comparison
// fails.
const QList<QStringList> kRows = {
    {"Ann", "Sales; EU", "5"}, {"Bob \"B\"", "Line\nbreak", "1,5"}, {"Cid", "Tab\there", ""}};
const QStringList kCaptions = {"Name", "Queue", "Skill"};
// The group's title stands in the first column it covers; the other columns of the line are empty.
const QStringList kGroupLine = {"", "Routing", ""};

// Answers the export dialog with a file and the filter entry of a type; records what it was offered.
struct TDialogAnswer
{
    QString File;
    TDataFileType Type = ftUnknown;
    bool Confirm = true;
    TExportDialogRequest Offered;
    int Calls = 0;

    void Install()
    {
        // The lambda holds this object's address but reads File, Type and Confirm only when the
        // dialog is asked for, so a test may change them between exports without installing again.
        SetExportDialogHook([this](TExportDialogRequest &r) {
            ++Calls;
            // Copied before the answer is filled in, so Offered keeps what the frame proposed.
            Offered = r;
            r.ChosenFile = File;
            // The chosen filter is a position in the offered list, not the type's own value; a
            // type that was not offered gives -1.
            r.ChosenFilter = static_cast<int>(r.TypeMap.indexOf(Type));
            return Confirm;
        });
    }
    // Runs on an early return from a failed check too, so no later export calls a lambda whose
    // object is gone.
    ~TDialogAnswer() { SetExportDialogHook(nullptr); }
};

QString ReadUtf8(const QString &path)
{
    QFile f(path);
    // A file that can't be opened reads as an empty text; callers notice it only through the
    // content they expected.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return DecodeTextBytes(f.readAll());
}

QList<QStringList> ReadRecords(const QString &path, QChar delimiter)
{
    QList<QStringList> records;
    TDelimitedReader reader(ReadUtf8(path), delimiter);
    QStringList fields;
    while (reader.ReadRecord(fields))
        records << fields;
    return records;
}

// Runs /usr/bin/python3 with a script and the arguments; its standard output as JSON.
QJsonDocument RunExportPython(const QString &script, const QStringList &args)
{
    QProcess p;
    // The arguments go to Python as a list with no shell between, so a tab or semicolon arrives
    // unchanged. With -c, sys.argv[0] is "-c" itself and the first argument here is sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // waitForFinished is false when Python can't be started or runs longer than 60 seconds, and a
    // script exception gives a non-zero exit code. The null document returned then fails the
    // caller's isArray or isObject check.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("python3 failed: %s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// Null, which is how an empty cell arrives from openpyxl, becomes an empty string. A number would
// become empty as well, since toString converts strings only, so a cell stored as a number fails
// the comparison with its text.
QList<QStringList> JsonRows(const QJsonArray &rows)
{
    QList<QStringList> r;
    for (const QJsonValue &row : rows) {
        QStringList texts;
        for (const QJsonValue &v : row.toArray())
            texts << (v.isNull() ? QString() : v.toString());
        r << texts;
    }
    return r;
}

// Trailing empty cells dropped, as the workbook reader gives rows.
QStringList Trimmed(QStringList texts)
{
    // Only the end is cut, because a leading blank holds a column's place: {"", "Routing", ""}
    // becomes {"", "Routing"}.
    while (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    return texts;
}

} // namespace

// Each private slot without the _data ending is a test; a slot of the same name with that ending
// supplies its rows. Every test builds its own frame and dialog answer, so none depends on what
// another left behind.
class GridExportTest : public QObject
{
    Q_OBJECT
private slots:
    void textFormatsFromTheFrame_data();
    void textFormatsFromTheFrame();
    void workbookFromTheFrame();
    void htmlFromTheFrame();
    void offeredTypeAndName_data();
    void offeredTypeAndName();
    void exportRowEventChangesTextsAndDropsTheGroupRow();
    void standardExportName();
    void cancelledOrFailedExportWritesNothing();
    void importGoesThroughTheMapper();
};

void GridExportTest::textFormatsFromTheFrame_data()
{
    // The type travels as an int, which spares registering the enum with the meta type system. The
    // separator serves only to read the file back; the export gets none, so the chosen type alone
    // must decide it.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("separator");
    QTest::newRow("tab text") << int(ftTabTxt) << "\t";
    QTest::newRow("csv") << int(ftCSV) << ",";
    QTest::newRow("comma text") << int(ftCommaTxt) << ",";
    QTest::newRow("semicolon") << int(ftSKV) << ";";
}

void GridExportTest::textFormatsFromTheFrame()
{
    QFETCH(int, type);
    QFETCH(QString, separator);
    QTemporaryDir dir;
    TExportFixture fx;
    TDialogAnswer answer;
    // No extension typed: the chosen type's goes on.
    answer.File = dir.filePath(QStringLiteral("queues"));
    answer.Type = static_cast<TDataFileType>(type);
    answer.Install();
    QVERIFY(fx.Frame->FileExport(QStringLiteral("queues"), {QStringLiteral("Head line")}, {}, nullptr));
    QCOMPARE(answer.Offered.Title, QStringLiteral("Export"));
    const QString written = dir.filePath(QStringLiteral("queues.") + DataFileExtension(answer.Type));
    QVERIFY2(QFile::exists(written), qPrintable(written));

    // Our reader: file name, date, header, empty line, group line, captions, rows; no blank last row.
    const QList<QStringList> records = ReadRecords(written, separator.at(0));
    // File name and date, head line and empty line, group line, captions, three rows: nine
    // records.
    QCOMPARE(records.size(), 2 + 2 + 1 + 1 + 3);
    QCOMPARE(records.at(0), QStringList{QFileInfo(written).fileName()});
    // The date depends on when the test runs, so only its presence is checked.
    QVERIFY(!records.at(1).first().isEmpty());
    QCOMPARE(records.at(2), QStringList{QStringLiteral("Head line")});
    QCOMPARE(records.at(3), QStringList{QString()});
    QCOMPARE(records.at(4), kGroupLine);
    QCOMPARE(records.at(5), kCaptions);
    // A text export writes characters below 32 but the line feed as blanks.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(records.at(6 + i),
                 QStringList(kRows.at(i)).replaceInStrings(QStringLiteral("\t"), QStringLiteral(" ")));

    // Python's csv module reads the same records.
    const QJsonDocument py =
        RunExportPython(QStringLiteral("import csv, json, sys\n"
                                       "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                       "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n"),
                        {written, separator});
    QVERIFY(py.isArray());
    const QList<QStringList> pyRows = JsonRows(py.array());
    QCOMPARE(pyRows.size(), records.size());
    // Starts after the file name and date. Record 3, the empty line, is the one place where the
    // readers differ: ours gives one empty field, Python's an empty list.
    for (int i = 2; i < records.size(); ++i)
        QCOMPARE(pyRows.at(i), i == 3 ? QStringList{} : records.at(i));
}

void GridExportTest::workbookFromTheFrame()
{
    QTemporaryDir dir;
    TExportFixture fx;
    TDialogAnswer answer;
    answer.File = dir.filePath(QStringLiteral("queues.xlsx"));
    answer.Type = ftXLSX;
    answer.Install();
    QVERIFY(fx.Frame->FileExport(QStringLiteral("queues.xlsx")));
    // FilterIndex is a position in TypeMap, so this checks that the .xlsx name preselected the
    // workbook type.
    QCOMPARE(answer.Offered.TypeMap.at(answer.Offered.FilterIndex), ftXLSX);

    TWorkbookData book;
    QString error;
    QVERIFY2(ReadWorkbookFile(answer.File, book, &error), qPrintable(error));
    QCOMPARE(book.Sheets.size(), 1);
    const TWorkbookSheet &sheet = book.Sheets.first();
    // Group row, captions and three rows; unlike a text export, the sheet has no file name and
    // date on top.
    QCOMPARE(sheet.Rows.size(), 1 + 1 + 3);
    QCOMPARE(sheet.RowTexts(0), Trimmed(kGroupLine));
    QCOMPARE(sheet.RowTexts(1), kCaptions);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sheet.RowTexts(2 + i), Trimmed(kRows.at(i)));

    // Bold is looked up in columns 1 and 2 because the group row's first cell is empty and its
    // title sits in the second. iter_rows gives each row the full width, so these rows are
    // compared untrimmed.
    const QJsonDocument py = RunExportPython(
        QStringLiteral("import json, sys, openpyxl\n"
                       "wb = openpyxl.load_workbook(sys.argv[1])\n"
                       "ws = wb.worksheets[0]\n"
                       "rows = [[c.value for c in r] for r in ws.iter_rows()]\n"
                       "bold = [bool(ws.cell(row=r, column=1).font.b or ws.cell(row=r, column=2).font.b)"
                       " for r in range(1, ws.max_row + 1)]\n"
                       "print(json.dumps({'sheets': len(wb.worksheets), 'rows': rows, 'bold': bold,"
                       " 'merged': [str(m) for m in ws.merged_cells.ranges]}))\n"),
        {answer.File});
    QVERIFY(py.isObject());
    const QJsonObject o = py.object();
    QCOMPARE(o.value("sheets").toInt(), 1);
    const QList<QStringList> rows = JsonRows(o.value("rows").toArray());
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0), kGroupLine);
    QCOMPARE(rows.at(1), kCaptions);
    // The second data row holds the quotes, the line break and "1,5", which must come back as text
    // rather than as a number.
    QCOMPARE(rows.at(3), kRows.at(1));
    // Columns 1 and 2 counted from zero are B and C, and the group row is the sheet's first.
    QCOMPARE(o.value("merged").toArray(), QJsonArray{QStringLiteral("B1:C1")});
    const QJsonArray bold = o.value("bold").toArray();
    QCOMPARE(bold, (QJsonArray{true, true, false, false, false}));
}

void GridExportTest::htmlFromTheFrame()
{
    QTemporaryDir dir;
    TExportFixture fx;
    TDialogAnswer answer;
    // The workbook type saved under .html: the extension decides the format.
    answer.File = dir.filePath(QStringLiteral("queues.html"));
    answer.Type = ftXLSX;
    answer.Install();
    QVERIFY(fx.Frame->FileExport(QStringLiteral("queues")));
    const QString html = ReadUtf8(answer.File);
    QVERIFY(html.contains(QStringLiteral("Routing")));
    // A quotation mark in HTML text may stand escaped or as it is, so both forms pass.
    QVERIFY(html.contains(QStringLiteral("Bob &quot;B&quot;")) || html.contains(QStringLiteral("Bob \"B\"")));
    // Counts opening tags whatever their attributes; "</tr" does not match. One group row, one
    // caption row and three data rows make five.
    QCOMPARE(html.count(QStringLiteral("<tr")), 1 + 1 + 3);
}

void GridExportTest::offeredTypeAndName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("legacy workbook: tab text, extension dropped") << "list.xls"
                                                                  << "" << int(ftTabTxt) << "list.txt";
    QTest::newRow("no extension, semicolon") << "list"
                                             << ";" << int(ftSKV) << "list.skv";
    QTest::newRow("no extension, no separator") << "list"
                                                << "" << int(ftXLSX) << "list.xlsx";
    QTest::newRow("extension by the table, any case") << "list.CSV"
                                                      << "" << int(ftCSV) << "list.CSV";
    QTest::newRow("other separator: any file") << "list"
                                               << "|" << int(ftAny) << "list";
}

void GridExportTest::offeredTypeAndName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, separator);
    QFETCH(int, type);
    QFETCH(QString, proposed);
    TExportFixture fx;
    TDialogAnswer answer;
    // The dialog is refused, so FileExport returns false and only the offered request is examined.
    answer.Confirm = false;
    answer.Install();
    QVERIFY(!fx.Frame->FileExport(fileName, {}, separator));
    // Must hold before the request is read: without a call, Offered would still have empty lists
    // to index into.
    QCOMPARE(answer.Calls, 1);
    const TExportDialogRequest &r = answer.Offered;
    QCOMPARE(int(r.TypeMap.at(r.FilterIndex)), type);
    QVERIFY(r.TypeMap.contains(ftAny));
    QVERIFY(!r.TypeMap.contains(ftXLS));
    QCOMPARE(r.FileName, proposed);
    // Filters and types are parallel lists; the chosen filter's index is looked up in TypeMap.
    QCOMPARE(r.NameFilters.size(), r.TypeMap.size());
}

void GridExportTest::exportRowEventChangesTextsAndDropsTheGroupRow()
{
    QTemporaryDir dir;
    TExportFixture fx;
    TDialogAnswer answer;
    answer.File = dir.filePath(QStringLiteral("rows.txt"));
    answer.Type = ftTabTxt;
    answer.Install();
    QList<int> seen;
    QVERIFY(fx.Frame->FileExport(QStringLiteral("rows.txt"), {}, {},
                                 [&seen](TRQGridFrame *, int row, QStringList &items) {
                                     seen << row;
                                     items[0] = items.at(0).toUpper();
                                 }));
    // Row 0 is the caption row and 1 to 3 are the data rows; the event is not raised for the blank
    // last row.
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3}));
    const QList<QStringList> records = ReadRecords(answer.File, u'\t');
    // File name and date, captions, three rows. With a row event the group line is left out, which
    // makes six records.
    QCOMPARE(records.size(), 2 + 1 + 3);
    // The event's edit of the list reaches the file, in the caption row too; only column 0 was
    // changed.
    QCOMPARE(records.at(2), (QStringList{"NAME", "Queue", "Skill"}));
    QCOMPARE(records.at(3).first(), QStringLiteral("ANN"));

    // The same through the workbook: captions bold, no group row.
    answer.File = dir.filePath(QStringLiteral("rows.xlsx"));
    answer.Type = ftXLSX;
    // Cleared so that the second export's rows are not appended to the first's.
    seen.clear();
    QVERIFY(fx.Frame->FileExport(QStringLiteral("rows.xlsx"), {}, {},
                                 [&seen](TRQGridFrame *, int row, QStringList &) { seen << row; }));
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3}));
    TWorkbookData book;
    QVERIFY(ReadWorkbookFile(answer.File, book));
    QCOMPARE(book.Sheets.first().RowTexts(0), kCaptions);
    QCOMPARE(book.Sheets.first().Rows.size(), 4);
}

void GridExportTest::standardExportName()
{
    // Shared by all three blocks; Offered is overwritten by each call, so it must be checked
    // before the next export.
    TDialogAnswer answer;
    answer.Confirm = false;
    answer.Install();
    {
        // A frame with no form around it exports under "export".
        TExportFixture fx;
        fx.Frame->StdFileExport();
        QCOMPARE(answer.Offered.FileName, QStringLiteral("export.xlsx"));
        QCOMPARE(fx.Frame->ExportFileName(), QStringLiteral("export"));
    }
    {
        // In a form: its caption, made a valid file name.
        QDialog form;
        form.setWindowTitle(QStringLiteral("Queues: all/EU"));
        auto *frame = new TRQGridFrame(&form);
        (new QVBoxLayout(&form))->addWidget(frame);
        // The title holds a colon and a slash. Only the missing slash, the start and the extension
        // are checked, so the exact replacement is left open.
        frame->StdFileExport();
        QVERIFY(answer.Offered.FileName.endsWith(QLatin1String(".xlsx")));
        QVERIFY(!answer.Offered.FileName.contains(QLatin1Char('/')));
        QVERIFY(answer.Offered.FileName.startsWith(QLatin1String("Queues")));
        // A name set explicitly wins over the form's caption.
        frame->SetExportFileName(QStringLiteral("Agents"));
        frame->StdFileExport();
        QCOMPARE(answer.Offered.FileName, QStringLiteral("Agents.xlsx"));
    }
    {
        // OnExport replaces the standard export.
        TExportFixture fx;
        // An unchanged count shows that the handler ran instead of the dialog, not in addition to
        // it.
        int calls = answer.Calls;
        int exports = 0;
        fx.Frame->SetOnExport([&exports](TRQGridFrame *) { ++exports; });
        fx.Frame->StdFileExport();
        QCOMPARE(exports, 1);
        QCOMPARE(answer.Calls, calls);
    }
}

void GridExportTest::cancelledOrFailedExportWritesNothing()
{
    QTemporaryDir dir;
    TExportFixture fx;
    TDialogAnswer answer;
    answer.File = dir.filePath(QStringLiteral("keep.csv"));
    answer.Type = ftCSV;
    answer.Confirm = false;
    answer.Install();
    QVERIFY(!fx.Frame->FileExport(QStringLiteral("keep.csv")));
    QVERIFY(!QFile::exists(answer.File));

    // A folder that does not exist: the text export raises, nothing reports success.
    answer.Confirm = true;
    answer.File = dir.filePath(QStringLiteral("missing/keep.csv"));
    QVERIFY_THROWS_EXCEPTION(ERQException, fx.Frame->FileExport(QStringLiteral("keep.csv")));
    // The workbook save shows the error and reports false.
    answer.File = dir.filePath(QStringLiteral("missing/keep.xlsx"));
    answer.Type = ftXLSX;
    // Queued before the export because the message box opens inside FileExport, where the test
    // can't step in.
    MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
    QVERIFY(!fx.Frame->FileExport(QStringLiteral("keep.xlsx")));
    QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
    MessageBoxHook::Reset();
}

void GridExportTest::importGoesThroughTheMapper()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.txt"));
    {
        // The inner block closes the file, so its content is on disk before the mapper reads it.
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Dan\tQ9\t7\r\n");
    }
    TExportFixture fx;
    TRQGridFrame &f = *fx.Frame;
    QStringList fields;
    QList<QStringList> lines;
    TImportMapperForm *used = nullptr;
    // ChooseSourceFile stands in for the file picker. The click on OK is posted with a zero timer,
    // so it fires from an event loop after this handler has returned; with the mapper as context,
    // it is dropped if the mapper is deleted first.
    f.SetOnImportInit([&](TRQGridFrame *, TImportMapperForm *mapper) {
        used = mapper;
        fields = mapper->Fields();
        mapper->ChooseSourceFile = [source] { return source; };
        QTimer::singleShot(0, mapper, [mapper] { mapper->btnOK->click(); });
    });
    // Without a row event the mapper is only set up.
    f.StdFileImport();
    QVERIFY(used);
    // A column inside a group carries the group's title in parentheses; Name lies outside and
    // stays plain.
    QCOMPARE(fields, (QStringList{"Name", "Queue (Routing)", "Skill (Routing)"}));
    // With a row event set, StdImport passes on the values of each imported line; the file's
    // single line gives one call with three values.
    f.OnImportRow = [&](QObject *, TImportMapperForm *, const QStringList &values, QString &, bool &) {
        lines << values;
    };
    f.StdImport();
    QCOMPARE(f.findChildren<TImportMapperForm *>().size(), 1); // one mapper, owned by the frame
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().size(), 3);
    QCOMPARE(lines.first().first(), QStringLiteral("Dan"));
}

QTEST_MAIN(GridExportTest)
#include "gridexport_qtest.moc"
