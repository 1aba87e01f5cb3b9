// The user import inside Admin against the test servers: files written by Python (csv in UTF-8 with a
// byte-order mark and in ISO-8859-1, a workbook by openpyxl) go through the import mapper into the
// user-account window, strictly and leniently; every rejected line is listed with its reason, nothing is
// stored before Apply, and a user the server refuses at Apply stays new and is named.
#include "agentwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "shell/core/delimited.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/spinedit.h"
#include "users/tests/exportcsv_helper.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

// Imports small user files into the user-account window and compares the rows, the reasons and the
// database content that come of it. A test starts Bed, writes its file into FDir and works inside
// InWindow, where North is chosen before the import begins. Some tests build a TImportMapperForm
// themselves, let the grid's OnImportInit handler set it up and pass the lines to OnImportRow
// through RunImportNow. The others use RunGridImport, which runs ExecuteImport and answers the
// modal dialogs from a polling timer. Results are copied into locals of the test, because the
// mapper is gone by the time they are compared.
class TAgentImportAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgentFrm> Bed{QStringLiteral("actUserAccounts")};
    // One directory serves all tests of the object and goes with it, so files written by earlier
    // tests are still there when a later one runs.
    QTemporaryDir FDir;

    // A line by field name.
    using TLine = QList<QPair<QString, QString>>;
    // Lays the values out in the order of Fields; a field without a value stays an empty cell.
    // With Fields {Username, First name, Surname} the single pair Surname=L gives {"", "", "L"}. A
    // name that Fields does not hold is dropped without a word, so a misspelt one shows up only as
    // a missing value later.
    static QStringList Line(const QStringList &Fields, const TLine &Values)
    {
        QStringList cells(Fields.size());
        for (const auto &[field, value] : Values)
            if (const int i = int(Fields.indexOf(field)); i >= 0)
                cells[i] = value;
        return cells;
    }
    // Puts an account into one text of eight parts, empty ones keeping their bars:
    // "C|C|Agent|||||valid" has no queue, sub areas, team or poll number. A null account gives
    // "none", which is how a line that left no row is told from one that came in blank.
    static QString Describe(TAgent *a)
    {
        if (!a)
            return QStringLiteral("none");
        // The sub areas keep the account's own order, joined with a plus sign, so a comparison
        // covers that order too.
        QStringList subs;
        for (TRQObject *s : a->SubAreas())
            subs << s->DBName();
        return QStringList{a->FirstName(), a->LastName(), a->RoleName(), a->PrimaryDomain(), subs.join('+'),
                           TRQObject::SafeDBName(a->PrimarySubArea()), a->AapPollNumber(), a->IsValid() ? "valid" : "invalid"}
            .join('|');
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        // The helper reports failure as a text, empty when all went well. A failing check in init
        // keeps Qt Test from running the test function on a half-prepared bed.
        const QString failure = BeginWithDemoData(Bed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    // Runs after a test that failed as well, since a failing check merely returns from the test
    // function.
    void cleanup() { Bed.End(); }

    // Strict and lenient differ in what happens to a line with a missing or contradictory value.
    // The Å in the names exists in ISO-8859-1 too, so the same lines and the same expected texts
    // serve each format.
    void importsTheLinesOfAFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("strict");
        QTest::newRow("csv, UTF-8 with BOM, strict") << "csv-utf8" << true;
        QTest::newRow("csv, ISO-8859-1, lenient") << "csv-latin1" << false;
        QTest::newRow("xlsx, strict") << "xlsx" << true;
        QTest::newRow("xlsx, lenient") << "xlsx" << false;
    }
    void importsTheLinesOfAFile()
    {
        QFETCH(QString, format);
        QFETCH(bool, strict);
        QVERIFY(Bed.Start());
        // The strict flag goes into the name as 0 or 1, giving users_xlsx_1.xlsx and
        // users_xlsx_0.xlsx, so the two workbook runs do not share a file.
        const QString file = FDir.filePath(QStringLiteral("users_%1_%2.%3").arg(format).arg(int(strict)).arg(format == QLatin1String("xlsx") ? QStringLiteral("xlsx") : QStringLiteral("csv")));
        const QString agent = QStringLiteral("Agent");
        // The place in this list fixes the expected line number, so a new line belongs at the end
        // or the indexes in reasons must move. Line by line: a name already taken; an unknown sub
        // area beside a good one; a queue given by its shown name; no first name; a number for
        // listening without a phone number; a team outside the sub areas; a delay that is no
        // number; imp_a again in capitals; a malformed name. The leading apostrophes in the second
        // and third are not part of the value that arrives.
        const QList<TLine> lines = {
            {{"Username", "freja"}, {"First name", "F"}, {"Surname", "L"}, {"Access role", agent}},
            {{"Username", "imp_a"}, {"First name", "'=HYPERLINK(1)"}, {"Surname", QString::fromUtf8("Ås")},
             {"Access role", agent}, {"Primary queue", "nin_sales"}, {"Subareas", "North team 1,Nowhere"},
             {"Team", "North team 1"}},
            {{"Username", "'-imp"}, {"First name", QString::fromUtf8("Åsa")}, {"Surname", "Berg"}, {"Access role", agent},
             {"Primary queue", "North sales line"}},
            {{"Username", "imp_b"}, {"Surname", "Nofirst"}, {"Access role", agent}},
            {{"Username", "imp_c"}, {"First name", "C"}, {"Surname", "C"}, {"Access role", agent},
             {"Number for listening (Voice mail)", "123"}},
            {{"Username", "imp_d"}, {"First name", "D"}, {"Surname", "D"}, {"Access role", agent},
             {"Subareas", "North team 1"}, {"Team", "North team 2"}},
            {{"Username", "imp_e"}, {"First name", "E"}, {"Surname", "E"}, {"Access role", agent},
             {"Phone number (Voice mail)", "123"}, {"Number for listening (Voice mail)", "456"},
             {"DTMF sequence (Voice mail)", "1#"}, {"Delay (ms) (Voice mail)", "soon"}},
            {{"Username", "IMP_A"}, {"First name", "A"}, {"Surname", "A"}, {"Access role", agent}},
            {{"Username", "bad name!"}, {"First name", "B"}, {"Surname", "B"}, {"Access role", agent}},
        };
        QStringList fields, errors, shown;
        QStringList users;
        // Neither count can be -1 after a real run, so values left unset by an early exit from the
        // lambda do not match.
        int invalid = -1, addsBeforeApply = -1;
        bool okEnabled = true;
        QString refusedState, refusedRow;
        // A failing check inside the lambda returns from the lambda, not from the test; the
        // comparisons further down then meet the starting values.
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            // Being a local, the mapper is destroyed before its parent form and takes itself out
            // of the form's children, so it is not deleted twice.
            TImportMapperForm mapper(&form);
            // OnImportInit() returns the handler and the second pair of brackets calls it, which
            // the grid's own command would otherwise do. The field list is read after this call.
            form.RQGrid->OnImportInit()(form.RQGrid, &mapper);
            fields = mapper.Fields();
            QList<QStringList> rows;
            // The rows follow the mapper's own field list, so this file's columns already stand in
            // the fields' order. Mapping of columns in another order is left to the next test.
            for (const TLine &l : lines)
                rows << Line(fields, l);
            QVERIFY(WriteImportFileWithPython(file, format, fields, rows));
            mapper.SetSourceFile(file);
            mapper.sedSkip->SetValue(1);
            // A workbook comes with its cells apart; only the csv files need a delimiter.
            if (format != QLatin1String("xlsx"))
                mapper.tbnComma->click();
            mapper.chReject->setChecked(strict);
            mapper.UpdatePreview();
            // The 1 is no count of lines: of nine lines two are accepted strictly and five
            // leniently, and the result is 1 both times.
            QCOMPARE(mapper.RunImportNow(form.RQGrid->OnImportRow), 1);
            errors = mapper.LastOutcome().Errors;
            // The keys are written without the apostrophe, "-imp" for "'-imp", since that is the
            // name the row carries.
            for (const QString &key : {"imp_a", "-imp", "imp_b", "imp_c", "imp_d"})
                users << key + QLatin1Char(':') + Describe(GridAgent(form.RQGrid, key));
            // Taken before Apply: these show what the import alone does to the window.
            invalid = form.InvalidCount();
            okEnabled = form.btnOK->isEnabled();
            // Read before the click, so a count of 0 proves that the import itself sent no user to
            // the server.
            addsBeforeApply = Bed.Servers->Host().CallCount(QStringLiteral("AgentAdd2"));
            // The lenient run ends here, because its invalid row keeps OK disabled; it has nothing
            // to show about Apply.
            if (!strict)
                return;
            // Apply: the second new user is refused, the first is saved.
            TSpFault refused;
            // Skip lets the first AgentAdd2 through and Times limits the fault to one call. The
            // rows are saved in file order, so imp_a is stored and -imp gets the refusal.
            refused.ResultCode = 2;
            refused.Skip = 1;
            refused.Times = 1;
            Bed.Servers->Host().InjectFault(QStringLiteral("AgentAdd2"), refused);
            // Emptied first, so the single text expected below can only come from Apply.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnApply->click();
            shown = MessageBoxHook::ShownTexts();
            TAgent *a = GridAgent(form.RQGrid, "imp_a"), *dash = GridAgent(form.RQGrid, "-imp");
            // Holds the name of the grid's current row after the failed Apply, or an empty text
            // when there is none.
            refusedRow = form.RQGrid->RQObject() ? form.RQGrid->RQObject()->DBName() : QString();
            // A row that has vanished reads as "unsaved" or "not new" instead of being
            // dereferenced, and so fails the comparison with "saved new".
            refusedState = QString::fromLatin1(a && a->IsSaved() ? "saved" : "unsaved") + QLatin1Char(' ') +
                           QString::fromLatin1(dash && dash->IsNew() ? "new" : "not new");
        }));
        // The four names have to stand together in this order; what comes before Username is left
        // open.
        QCOMPARE(fields.mid(fields.indexOf("Username"), 4), (QStringList{"Username", "First name", "Surname", "Access role"}));
        QVERIFY(fields.contains("Code (Direct inward dialling (DID))"));
        QCOMPARE(fields.last(), QStringLiteral("Subareas"));
        // The mapper offers neither of these, so a file has no field to set them by.
        QVERIFY(!fields.contains("ID") && !fields.contains("Locked"));
        // The mapper names each rejected line by its line in the file: the field names are line 1.
        QList<QPair<int, QString>> reasons{{0, "\"freja\" already exists for Username"}};
        // In the lenient run these three lines come in with what is usable: imp_b without a first
        // name, imp_c without a listening number, imp_d without its team.
        if (strict)
            reasons << QPair<int, QString>{3, "Missing value for First name"}
                    << QPair<int, QString>{4, "Missing value for Phone number (Voice mail)"}
                    << QPair<int, QString>{5, "Invalid value for Team: \"North team 2\""};
        // Rejected in both modes. IMP_A collides with imp_a, which came in from this same file and
        // is not stored yet, so the check covers unsaved rows and ignores case.
        reasons << QPair<int, QString>{6, "Invalid value for Delay (ms) (Voice mail): \"soon\""}
                << QPair<int, QString>{7, "\"IMP_A\" already exists for Username"}
                << QPair<int, QString>{8, "Invalid value for Username: \"bad name!\""};
        QStringList expected;
        for (const auto &[index, reason] : reasons)
            expected << QStringLiteral("#%1: %2").arg(index + 2).arg(reason);
        QCOMPARE(errors, expected);
        const QString latin = QString::fromUtf8("Ås"), asa = QString::fromUtf8("Åsa");
        // Of "North team 1,Nowhere" only the known sub area is left, and the unknown one gives no
        // reason even strictly. The queue ends as nin_sales whether the file gave that key or the
        // shown name "North sales line".
        QStringList accepted{"imp_a:=HYPERLINK(1)|" + latin + "|Agent|nin_sales|north_team1|north_team1||valid",
                             "-imp:" + asa + "|Berg|Agent|nin_sales||||valid"};
        // Strictly a rejected line leaves no row at all. Leniently imp_b is the one kept but
        // invalid, while imp_d keeps its sub area and loses only the team that did not fit it.
        if (strict)
            accepted << "imp_b:none" << "imp_c:none" << "imp_d:none";
        else
            accepted << "imp_b:|Nofirst|Agent|||||invalid" << "imp_c:C|C|Agent|||||valid" << "imp_d:D|D|Agent||north_team1|||valid";
        QCOMPARE(users, accepted);
        // The one invalid row is imp_b, and it alone is enough to disable OK.
        QCOMPARE(invalid, strict ? 0 : 1);
        QCOMPARE(okEnabled, strict);
        QCOMPARE(addsBeforeApply, 0);
        if (!strict)
            return;
        // The refusal of the second user does not undo the first: imp_a is saved and -imp can
        // still be corrected and applied again.
        QCOMPARE(refusedState, QStringLiteral("saved new"));
        QCOMPARE(shown.size(), 1);
        // The server's own message; the refused user's row is the one selected.
        QCOMPARE(shown.first(), QStringLiteral("The change could not be saved because: The organisation area does not exist."));
        QCOMPARE(refusedRow, QStringLiteral("-imp"));
        // The text reaches the database as typed after the apostrophe, an equals sign in front and
        // not evaluated.
        QCOMPARE(Bed.Value("SELECT first_name FROM agent WHERE agent_name = 'imp_a'"), QStringLiteral("=HYPERLINK(1)"));
        QVERIFY(Bed.Value("SELECT agent_name FROM agent WHERE agent_name = '-imp'").isEmpty());
    }

    // A file whose first line names the fields, in an order of its own and with a column of no field: that
    // line is no user, and each value goes to the field its column is named by.
    void aLineOfFieldNamesMapsTheColumns()
    {
        QVERIFY(Bed.Start());
        const QString file = FDir.filePath(QStringLiteral("named.csv"));
        {
            // The surrounding block ends the life of the QFile, which flushes and closes it before
            // the mapper reads the path.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The names put Surname first, write "access role" in small letters and include
            // Comment, which is no field. The last user has six cells under five names.
            out.write("Surname,Comment,access role,Username,First name\r\n"
                      "Lind,first,Agent,imp_n1,Nora\r\n"
                      "Berg,second,Agent,imp_n2,Nils\r\n"
                      "Holm,third,Agent,imp_n3,Nea,extra\r\n");
        }
        QStringList users, preview, errors;
        // Starts with a text that is not empty, since the expected result is the empty one and an
        // unread value would otherwise pass.
        QString beyond = QStringLiteral("not read");
        int skip = -1;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            form.RQGrid->OnImportInit()(form.RQGrid, &mapper);
            mapper.SetSourceFile(file);
            mapper.tbnComma->click();
            mapper.chReject->setChecked(true);
            mapper.UpdatePreview();
            // The test never sets the number of skipped lines here; the 1 expected below is what
            // the mapper arrived at from the line of names.
            skip = mapper.sedSkip->Value();
            // Preview columns follow the file, and their headings show the field each one is
            // mapped to. The Comment column has an empty heading, hence "=first", and "access
            // role" appears in the field's own spelling. Row 0 is already Lind, not the line of
            // names.
            for (int c = 0; c < 5; ++c) {
                const QTableWidgetItem *item = mapper.sgPreview->item(0, c);
                preview << mapper.sgPreview->horizontalHeaderItem(c)->text() + QLatin1Char('=') +
                               (item ? item->text() : QString());
            }
            // A value beyond the line of field names stands under no field.
            const QTableWidgetItem *extra = mapper.sgPreview->item(2, 5);
            beyond = extra ? extra->text() : QString();
            // The run is strict, yet neither the unmapped column nor the surplus cell makes a line
            // fail.
            QCOMPARE(mapper.RunImportNow(form.RQGrid->OnImportRow), 1);
            errors = mapper.LastOutcome().Errors;
            for (const QString &key : {"imp_n1", "imp_n2", "imp_n3"})
                users << key + QLatin1Char(':') + Describe(GridAgent(form.RQGrid, key));
        }));
        QCOMPARE(beyond, QString());
        QCOMPARE(skip, 1);
        QCOMPARE(preview, (QStringList{"Surname=Lind", "=first", "Access role=Agent", "Username=imp_n1",
                                       "First name=Nora"}));
        QCOMPARE(errors, QStringList());
        QCOMPARE(users,
                 (QStringList{"imp_n1:Nora|Lind|Agent|||||valid", "imp_n2:Nils|Berg|Agent|||||valid",
                              "imp_n3:Nea|Holm|Agent|||||valid"}));
    }

    // A file changed on disk and chosen again is read again: the preview shows what the file holds now.
    void aFileChosenAgainIsPreviewedAsItIsNow()
    {
        QVERIFY(Bed.Start());
        const QString file = FDir.filePath(QStringLiteral("again.csv"));
        QStringList shown;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            form.RQGrid->OnImportInit()(form.RQGrid, &mapper);
            // The delimiter is chosen before a file is set and once only; it holds for both
            // rounds.
            mapper.tbnComma->click();
            // Both rounds write the same path. The contents differ in names and number of lines,
            // so anything kept from the first round would show in the second.
            for (const char *content : {"first_a,A\r\n", "second_b,B\r\nthird_c,C\r\n"}) {
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(content);
                // Closed explicitly, because out lives to the end of the round and the mapper
                // reads the file before that.
                out.close();
                mapper.SetSourceFile(file);
                mapper.UpdatePreview();
                QStringList cells;
                // Joins the first column of the filled rows, so the second round gives
                // "second_b+third_c". There is no line of field names here, and the first line is
                // shown as data.
                for (int r = 0; r < mapper.sgPreview->rowCount(); ++r)
                    if (QTableWidgetItem *item = mapper.sgPreview->item(r, 0))
                        cells << item->text();
                shown << cells.join(QLatin1Char('+'));
            }
        }));
        QCOMPARE(shown, (QStringList{"first_a", "second_b+third_c"}));
    }

    // A record too long to import that spans lines is rejected, and the lines after it are named by
    // their lines in the file: its inner line ends count as the lines they are.
    void theLinesAfterALongRecordKeepTheirNumbers()
    {
        QVERIFY(Bed.Start());
        const QString file = FDir.filePath(QStringLiteral("long.csv"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write("Surname,Username,First name,Access role\r\n"
                      "Lind,imp_l1,Nora,Agent\r\n");
            // Lines 3 to 5: a quoted surname past the limit, with a CR LF and a LF inside.
            QByteArray surname(TDelimitedReader::DefaultMaxRecordChars + 10, 'x');
            // Two letters give way to CR LF and one to LF, so the length stays ten above the
            // limit. Were the CR LF counted as one character, the record would still be too long.
            surname.replace(100, 2, "\r\n");
            surname.replace(200, 1, "\n");
            out.write("\"" + surname + "\",imp_long,Long,Agent\r\n");
            out.write("Berg,freja,Nils,Agent\r\n"
                      "Holm,imp_l2,Nils,Agent\r\n"
                      "Dahl,bad name!,Ida,Agent\r\n");
        }
        QStringList errors;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            form.RQGrid->OnImportInit()(form.RQGrid, &mapper);
            mapper.SetSourceFile(file);
            mapper.tbnComma->click();
            mapper.UpdatePreview();
            // The choice of strict or lenient is not touched: a name already taken and a malformed
            // one are rejected either way.
            QCOMPARE(mapper.RunImportNow(form.RQGrid->OnImportRow), 1);
            errors = mapper.LastOutcome().Errors;
        }));
        // The long record is named by the line it starts on. Counted as a single line it would
        // give #4 and #6 for the other two instead of #6 and #8.
        const QStringList expected{QStringLiteral("#3: The line is longer than %1 characters")
                                       .arg(TDelimitedReader::DefaultMaxRecordChars),
                                   QStringLiteral("#6: \"freja\" already exists for Username"),
                                   QStringLiteral("#8: Invalid value for Username: \"bad name!\"")};
        // Joined into one text, so a failure shows the full lists and not just the first entry
        // that differs.
        QCOMPARE(errors.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    }

    // Two imports by the grid's own command in one opening, the second of another file like the first: each
    // reads the line of field names and maps by it, whatever the file's delimiter, encoding or form.
    void everyImportMapsByTheLineOfFieldNames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv, comma, UTF-8") << "csv-utf8";
        QTest::newRow("csv, semicolon, ISO-8859-1") << "csv-semicolon";
        QTest::newRow("xlsx") << "xlsx";
    }
    void everyImportMapsByTheLineOfFieldNames()
    {
        QFETCH(QString, format);
        QVERIFY(Bed.Start());
        const QStringList header{"Surname", "Username", "First name", "Access role"};
        // Two users in the first file and one in the second; the three calls expected of the line
        // handler below come from this.
        const QList<QList<QStringList>> files{
            {{QString::fromUtf8("Ås"), "imp_h1", QString::fromUtf8("Åsa"), "Agent"}, {"Berg", "imp_h2", "Nils", "Agent"}},
            {{"Holm", "imp_h3", "Ida", "Agent"}}};
        QStringList names;
        for (int i = 0; i < files.size(); ++i) {
            const QString file = FDir.filePath(QStringLiteral("users_%1_%2.%3")
                                                   .arg(format)
                                                   .arg(i)
                                                   .arg(format == QLatin1String("xlsx") ? "xlsx" : "csv"));
            if (format == QLatin1String("csv-semicolon")) {
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // In ISO-8859-1 Å is the single byte C5, which before an s is not valid UTF-8, so
                // reading this file as UTF-8 would spoil the names.
                out.write(header.join(u';').toLatin1() + "\r\n");
                for (const QStringList &row : files[i])
                    out.write(row.join(u';').toLatin1() + "\r\n");
            } else {
                QVERIFY(WriteImportFileWithPython(file, format, header, files[i]));
            }
            names << file;
        }
        QStringList shown;
        QList<bool> busy;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            // The window's own line handler, watched: the busy sign shows while the lines are handed on.
            const TImportRowEvent own = form.RQGrid->OnImportRow;
            // own is a copy taken before the replacement; calling the grid's OnImportRow from in
            // here would lead back to this handler.
            form.RQGrid->SetOnImportRow([&, own](QObject *Sender, TImportMapperForm *Mapper, const QStringList &Values,
                                                 QString &Err, bool &Reject) {
                // overrideCursor() is null when no override is set, hence the test before its
                // shape is asked for.
                busy << (QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor);
                // Err and Reject are passed on by reference, so the window's verdict on a line
                // still reaches the mapper.
                own(Sender, Mapper, Values, Err, Reject);
            });
            // The mapper is left exactly as it opens, so delimiter, encoding and skipped line have
            // to be found without help, the second time as well as the first.
            for (const QString &file : names)
                RunGridImport(form, file, [](TImportMapperForm &) {});
            // Read before Apply, so only messages from the two imports are looked at. One Apply
            // then stores the users of both.
            shown = MessageBoxHook::ShownTexts();
            form.btnApply->click();
        }));
        QCOMPARE(shown, QStringList());
        // One call for each of the three users; a line of field names handed on as a user would
        // add to the count.
        QCOMPARE(busy, QList<bool>(3, true));
        QCOMPARE(Bed.Column("SELECT agent_name || '|' || first_name || '|' || last_name FROM agent "
                            "WHERE agent_name LIKE 'imp_h%' ORDER BY agent_name"),
                 (QStringList{QString::fromUtf8("imp_h1|Åsa|Ås"), "imp_h2|Nils|Berg", "imp_h3|Ida|Holm"}));
    }

    // In the mapper the grid opened, the file changed on disk and chosen again with its button is previewed as
    // it is now.
    void theFileChosenAgainInTheMapperIsPreviewedAnew()
    {
        QVERIFY(Bed.Start());
        const QString file = FDir.filePath(QStringLiteral("grown.csv"));
        // Written as an editor saves: a new file renamed over the old one.
        const auto write = [&](const QByteArray &Content) {
            QFile out(file + QStringLiteral(".new"));
            // A short write counts as failure too, so a cut-off file never replaces the good one.
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(Content) != Content.size())
                return false;
            // The content has to be flushed before the rename makes it visible under the real
            // name.
            out.close();
            // The C function replaces an existing target, which QFile::rename refuses to do. The
            // path then leads to a different file, so a handle kept on the old one would go on
            // giving the old content.
            return ::rename(qPrintable(out.fileName()), qPrintable(file)) == 0;
        };
        QVERIFY(write("Username,First name,Surname,Access role\r\nimp_g1,Gun,Gran,Agent\r\n"));
        QStringList before, after;
        // The column is Username's place in the field list, so the files written here must have
        // Username at that same place.
        const auto previewed = [](TImportMapperForm &Mapper) {
            QStringList keys;
            for (int r = 0; r < Mapper.sgPreview->rowCount(); ++r)
                if (QTableWidgetItem *item = Mapper.sgPreview->item(r, int(Mapper.Fields().indexOf("Username"))))
                    keys << item->text();
            return keys;
        };
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            RunGridImport(form, file, [&](TImportMapperForm &mapper) {
                mapper.UpdatePreview();
                before = previewed(mapper);
                // The file grows by a user while the mapper is open; the preview taken before
                // stands in before.
                QVERIFY(write("Username,First name,Surname,Access role\r\nimp_g1,Gun,Gran,Agent\r\n"
                              "imp_g2,Gert,Gran,Agent\r\n"));
                // The open dialog the button brings, answered from its own event loop.
                QTimer::singleShot(0, &mapper, [&] { AnswerOpenDialog(file); });
                // The click returns only once the dialog has closed, which is why the answer had
                // to be scheduled ahead of it.
                mapper.btnFile->click();
                mapper.UpdatePreview();
                after = previewed(mapper);
            });
        }));
        QCOMPARE(before, QStringList{"imp_g1"});
        QCOMPARE(after, (QStringList{"imp_g1", "imp_g2"}));
    }

    // The file chosen again with the mapper's button while the dialog's file-name completion is open: the
    // completion leaves with the dialog, so nothing stays over the preview to take the next click and keys.
    void noCompletionStaysOverTheMapperAfterItsFileDialog()
    {
        QVERIFY(Bed.Start());
        const QString file = FDir.filePath(QStringLiteral("again.csv"));
        QFile out(file);
        // WriteOnly alone truncates, which matters because another test writes an again.csv into
        // the same directory.
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Username,First name,Surname,Access role\r\nimp_c1,Cid,Carr,Agent\r\n");
        out.close();
        QStringList open;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            RunGridImport(form, file, [&](TImportMapperForm &mapper) {
                QTimer::singleShot(0, &mapper, [&] {
                    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    QVERIFY(dialog);
                    // The directory must be the one holding again.csv, or the prefix "aga" finds
                    // nothing to complete.
                    dialog->setDirectory(FDir.path());
                    // This is the object name inside Qt's own file dialog. A native dialog has no
                    // such child, and the check below would then fail.
                    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    QVERIFY(name && name->completer());
                    QCompleter *completer = name->completer();
                    // Qt's file model reads directories in the background, so the first attempts
                    // may find no match and open no popup. The prefix is set and completion asked
                    // for again until the popup is visible.
                    QTRY_VERIFY([&] {
                        completer->setCompletionPrefix(QStringLiteral("aga"));
                        completer->complete();
                        return completer->popup()->isVisible();
                    }());
                    // Accepted while the popup is still open, which is the very state under test.
                    AnswerOpenDialog(file);
                });
                mapper.btnFile->click();
                // The mapper's dialog still exists after it closes, so its completers can be
                // searched. A completer without a name adds an empty entry, which still makes the
                // list differ from the empty one.
                for (QCompleter *c : mapper.OpenDialog()->findChildren<QCompleter *>())
                    if (c->popup() && c->popup()->isVisible())
                        open << c->objectName();
            });
        }));
        QCOMPARE(open, QStringList());
    }

private:
    // The open dialog on the screen given the file; false when none is open.
    static bool AnswerOpenDialog(const QString &File)
    {
        // With no modal widget the cast gets null and gives null, so the helper may be called at
        // any moment.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        dialog->selectFile(File);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    }
    // The grid's Import command as the administrator runs it: the open dialog is given the file, then InMapper
    // runs in the mapper (any open dialog it opens is given the file too) and OK is pressed.
    void RunGridImport(TAgentFrm &Form, const QString &File, const std::function<void(TImportMapperForm &)> &InMapper)
    {
        // An interval of 0 fires whenever the event loop has nothing else to do, also in the
        // nested loops of modal dialogs, where the code after ExecuteImport cannot run yet.
        QTimer poll;
        poll.setInterval(0);
        TImportMapperForm *done = nullptr;
        connect(&poll, &QTimer::timeout, &Form, [&] {
            // One dialog is dealt with per tick; the mapper is found on a later one, after the
            // open dialog has gone.
            if (AnswerOpenDialog(File))
                return;
            if (auto *mapper = qobject_cast<TImportMapperForm *>(QApplication::activeModalWidget());
                mapper && mapper != done) {
                // Noted before InMapper runs, because InMapper may open a dialog with its own
                // event loop, and a tick from there must not start it a second time.
                done = mapper;
                InMapper(*mapper);
                mapper->btnOK->click();
            }
        });
        // Started ahead of ExecuteImport, which returns only after its dialogs are closed.
        poll.start();
        Form.RQGrid->ExecuteImport();
        // Still null if no mapper ever opened. The check leaves this helper only, and the calling
        // test goes on.
        QVERIFY(done);
    }
    bool InWindow(const std::function<void(TAgentFrm &)> &Inside) { return Bed.InWindow(Inside); }
};

// Gives the test program a QApplication, which the widgets need. The moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TAgentImportAdminTest)
#include "agentimport_admin_qtest.moc"
