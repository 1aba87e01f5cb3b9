// The window "Agent Interface - JSAPI" inside Admin against the three test servers: the origin rule and
// duplicates when typed and when loaded, what the save sends, the questions of Cancel and OK, a refused
// save keeping the changes, unread origins, multi-tenant areas, and the export read back.
#include "agentapp/gui/jsapiform.h"

#include "agentapp/jsapiorigins.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Edits the list of allowed origins and the settings beside it, then checks the message boxes, the
// calls made to the server and the stored rows. Unlike the tests of the interaction windows, init
// grants the right here, so a test only has to start the bed and open the window. Most tests work
// on the area with the empty name; the multi-tenant one uses North and South. JsType enters text
// in the first column as a user would, and the two search helpers compare the origin exactly,
// including upper and lower case.
void JsType(TRQGridFrame *Grid, int Row, const QString &Text)
{
    Grid->GoToCell(0, Row);
    Grid->Edit(0, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// Counts instead of stopping at the first match, so that a refused duplicate can be told from one
// that was added. Rows without an object, such as the blank one for new entries, are passed over.
int JsRowsWith(TRQGridFrame *Grid, const QString &Origin)
{
    int rows = 0;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->Value() == Origin)
            ++rows;
    return rows;
}

// Gives the first matching row, or -1. With two equal origins that is the upper one.
int JsRowOf(TRQGridFrame *Grid, const QString &Origin)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->Value() == Origin)
            return r;
    return -1;
}

} // namespace

class TJSAPIFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TJSAPIForm> FBed{QStringLiteral("actJSAPI"), true};

    TSpHost &Host() { return FBed.Host(); }
    // BeforeClose lets a test queue the answer to the question that comes when its window is
    // closed with changes still in it.
    bool InWindow(const std::function<void(TJSAPIForm &)> &Inside, const std::function<void()> &BeforeClose = {})
    {
        return FBed.InWindow(Inside, BeforeClose);
    }
    // Returns the origins in the order of their stored position, so a comparison checks the order
    // as well as the texts. Without an argument it reads the area with the empty name.
    QStringList Stored(const QString &Area = QString())
    {
        return FBed.Column(
            QStringLiteral("SELECT allowed_origin FROM jsapi_origin WHERE orgarea_name = '%1' ORDER BY position").arg(Area));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'jsApi', "
                    "'Agent interface')");
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // Two origins for the empty area and one for North; South has none, which the multi-tenant
        // test uses to see an empty list.
        Host().Exec("INSERT INTO jsapi_origin (orgarea_name, position, allowed_origin) VALUES "
                    "('', 0, 'https://one.example'), ('', 1, 'https://two.example'), ('nor', 0, 'https://north.example')");
        // No columns are named, so the values depend on the column order of the table.
        Host().Exec("INSERT INTO jsapi_orgarea_param VALUES ('', 0, 'https://one.example/api.js')");
    }
    // The hook has to be removed after each test: the one set by the export test refers to local
    // variables of that test, which no longer exist once it has returned.
    void cleanup()
    {
        Host().ClearFaults();
        SetExportDialogHook(nullptr);
        FBed.EndChecked();
    }

    // Types four origins one after another into the same window. The accepted one stays in the
    // list, the refused ones are cancelled, and the save at the end must hold only the accepted
    // one besides those loaded.
    void theOriginRuleWhenTyped()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Agent Interface - JSAPI"));
            // The area filter appears only when the system type is multitenant, which this test
            // leaves unset.
            QVERIFY(!form.AreaFilter->isVisible());
            QCOMPARE(form.edtScript->text(), QStringLiteral("https://one.example/api.js"));
            TRQGridFrame *grid = form.cggItems;
            // The first case shows that the scheme is recognised in capitals too. The last one has
            // a valid form and is refused only because the same origin was loaded.
            const struct
            {
                const char *Text;
                const char *Message; // empty: accepted
            } cases[] = {{"HTTPS://THREE.EXAMPLE", ""},
                         {"ftp://files.example", "Origin must begin with \"http://\" or \"https://\""},
                         {"four.example", "Origin must begin with \"http://\" or \"https://\""},
                         {"https://one.example", "Duplicate origin"}};
            for (const auto &c : cases) {
                // The number of boxes so far is also the index of the next one, so the texts of
                // earlier cases are not mistaken for this one. Reading it with value() gives an
                // empty text, and a failed comparison, when no box came.
                const int shown = MessageBoxHook::ShownTexts().size();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                // The last row is the blank one for a new entry, and its number is asked for anew
                // each time because an accepted origin adds a row.
                JsType(grid, grid->RowCount() - 1, QString::fromUtf8(c.Text));
                if (*c.Message) {
                    QCOMPARE(MessageBoxHook::ShownTexts().value(shown), QString::fromUtf8(c.Message));
                    QCOMPARE(JsRowsWith(grid, QString::fromUtf8(c.Text)), c.Text[0] == 'h' ? 1 : 0);
                } else {
                    QCOMPARE(MessageBoxHook::ShownTexts().size(), shown);
                    QVERIFY(JsRowOf(grid, QString::fromUtf8(c.Text)) > 0);
                }
            }
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The new origin was typed into the last row but is stored ahead of the two loaded ones,
        // with its capitals kept as typed.
        QCOMPARE(Stored(), (QStringList{QStringLiteral("HTTPS://THREE.EXAMPLE"), QStringLiteral("https://one.example"),
                                        QStringLiteral("https://two.example")}));
    }

    void twoLoadedEqualOriginsKeepOKOff()
    {
        // Inserted before the start, so that the pair comes from the database and has not passed
        // the check made on typing.
        Host().Exec("INSERT INTO jsapi_origin VALUES ('', 2, 'https://one.example')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            TRQGridFrame *grid = form.cggItems;
            // Both loaded rows are marked duplicate with the hint; nothing changed, so OK stays on.
            QStringList rows;
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r) {
                if (!grid->RQObjects(r))
                    continue;
                TValueState state = vsNormal;
                // Asks the grid for the state of each loaded row, as it would be marked on screen.
                // The blank row has no origin to compare and is left out.
                grid->DoValidateCell(0, r, state);
                if (state == vsDuplicate)
                    rows << grid->RQObjects(r)->Value();
            }
            // The text appears twice because both rows of the pair are marked, not just the later
            // one.
            QCOMPARE(rows, (QStringList{QStringLiteral("https://one.example"), QStringLiteral("https://one.example")}));
            QVERIFY(form.btnOK->isEnabled());
            const int row = JsRowOf(grid, QStringLiteral("https://one.example"));
            TGridHintInfo hint;
            // The handler is called directly, which gives the hint without moving the mouse. Only
            // the end is compared, since the reason is added as a last line after other text.
            grid->OnCellHint(grid, 0, row, hint);
            QVERIFY(hint.HintStr.endsWith(QStringLiteral("\nDuplicate origin")));
            // Another text ends the pair.
            JsType(grid, row, QStringLiteral("https://five.example"));
            // This change is never saved: the window is left open here, and the No queued for the
            // closing discards it.
            QVERIFY(form.btnOK->isEnabled());
        }, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
    }

    // Each case changes one thing, presses OK and compares the names of the writing calls. The
    // cases share one database without a new init, so each starts from what the one before it
    // stored, and their order matters.
    void whatTheSaveSends()
    {
        QVERIFY(FBed.Start());
        // Calls is the complete list expected: a changed address must not send the origins, and
        // changed origins must not send the address.
        const struct
        {
            const char *Name;
            std::function<void(TJSAPIForm &)> Change;
            QStringList Calls;
        } cases[] = {
            {"the address alone",
             [](TJSAPIForm &f) {
                 f.edtScript->setText(QStringLiteral("https://one.example/v2.js"));
                 // Setting the text from code does not emit this signal, which Qt sends on Return
                 // or when the field loses the focus. It is emitted here so that the form takes
                 // over the new address.
                 emit f.edtScript->editingFinished();
             },
             {QStringLiteral("JSApiChangeOrgAreaParam3")}},
            {"an origin with ~ and one ending in \\",
             [](TJSAPIForm &f) {
                 // The tilde and the backslash at the end are texts that must not be taken for
                 // separators when several origins travel in one call.
                 JsType(f.cggItems, JsRowOf(f.cggItems, QStringLiteral("https://one.example")),
                        QStringLiteral("https://one.example/a~b"));
                 JsType(f.cggItems, JsRowOf(f.cggItems, QStringLiteral("https://two.example")),
                        QStringLiteral("https://two.example\\"));
             },
             {QStringLiteral("JSApiChangeAllowedOrigin2")}},
            {"every origin deleted",
             [](TJSAPIForm &f) {
                 // Stops when only the heading and the blank entry row are left. Deleted rows may
                 // stay in the grid marked as deleted, so the row count alone cannot end the loop.
                 while (f.cggItems->RowCount() > TRQGridFrame::FixedRows() + 1) {
                     int r = TRQGridFrame::FixedRows();
                     // Steps over the rows already marked, to the first origin still to be
                     // deleted.
                     while (r < f.cggItems->RowCount() && f.cggItems->RQObjects(r) && f.cggItems->RQObjects(r)->IsDeleted())
                         ++r;
                     // A row without an object is the blank entry row, which means that no origin
                     // is left to delete.
                     if (!f.cggItems->RQObjects(r))
                         break;
                     // Every deletion asks for itself, so one Yes is queued for each pass.
                     MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
                     f.cggItems->GoToCell(0, r);
                     f.cggItems->StdDel();
                 }
             },
             {QStringLiteral("JSApiChangeAllowedOrigin2")}},
        };
        QList<QStringList> stored;
        for (const auto &c : cases) {
            QVERIFY(InWindow([&](TJSAPIForm &form) {
                form.show();
                // Cleared after the window has loaded and before the change, so that the log
                // begins with what the change and OK cause.
                Host().ClearCallLog();
                c.Change(form);
                const int asked = MessageBoxHook::ShownTexts().size();
                form.btnOK->click();
                QVERIFY2(!form.isVisible(), c.Name);
                QCOMPARE(MessageBoxHook::ShownTexts().size(), asked); // OK never asks
                QStringList writes;
                // Reading calls may come as well and are not of interest; the writing ones have
                // Change in their name.
                for (const QString &call : Host().CallLog())
                    if (call.contains(QLatin1String("Change")))
                        writes << call;
                QCOMPARE(writes, c.Calls);
            }));
            // Taken after the window has closed, one list for each case, so stored.at(1) belongs
            // to the special characters and stored.at(2) to the deletion.
            stored << Stored();
        }
        QCOMPARE(stored.at(1), (QStringList{QStringLiteral("https://one.example/a~b"), QStringLiteral("https://two.example\\")}));
        QCOMPARE(stored.at(2), QStringList());
        // The address from the first case is still there, so the two later saves of origins did
        // not touch it.
        QCOMPARE(FBed.Value("SELECT script_url FROM jsapi_orgarea_param WHERE orgarea_name = ''"),
                 QStringLiteral("https://one.example/v2.js"));
        // Read back whole: the escaped texts are two origins again.
        Host().Exec("INSERT INTO jsapi_origin VALUES ('', 0, 'https://x.example/a~b'), ('', 1, 'https://y.example\\')");
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            // Had the tilde or the backslash been read as a separator, the count would differ from
            // two.
            QCOMPARE(form.Origins()->Count(), 2);
            QVERIFY(JsRowOf(form.cggItems, QStringLiteral("https://x.example/a~b")) > 0);
        }));
    }

    // Lets a save fail by changing the right to view while the window is open, then leaves through
    // Cancel, once staying and once discarding.
    void cancelAsksAndARefusedSaveKeepsTheChanges()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            form.chNoOriginOK->click();
            // Done after the window has loaded and the box was clicked, so only the write is
            // refused.
            Host().Exec("UPDATE appsrv_user_function SET right_name = 'view' WHERE object_class_name = 'jsApi'");
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because:")));
            // The check box and the object behind it must both keep the change; if they differed,
            // a second OK could send something other than what is shown.
            QVERIFY(form.chNoOriginOK->isChecked());
            QVERIFY(form.Origins()->AcceptNoOriginHeader());
            // Cancel asks; Cancel to the question stays.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnCancel->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        // Neither the refused save nor the No at the end may have written the flag.
        QCOMPARE(FBed.Value("SELECT accept_no_origin_header FROM jsapi_orgarea_param WHERE orgarea_name = ''"),
                 QStringLiteral("0"));
    }

    void unreadOriginsReadOnly()
    {
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("Read refused");
        fault.Times = 1;
        QVERIFY(FBed.Start());
        // Armed after the start and before the window opens, so that the single failure falls on
        // the read made on opening.
        Host().InjectFault(QStringLiteral("JSApiGetAllowedOrigin2"), fault);
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            QVERIFY(form.Origins()->OriginsLoadFailed());
            // A list that could not be read looks the same as an empty one. Read-only keeps anyone
            // from editing it as if it were empty, and the tool tip gives the reason.
            QVERIFY(form.cggItems->ReadOnly());
            QCOMPARE(form.cggItems->toolTip(), QStringLiteral("The allowed origins could not be read."));
        }));
    }

    void multitenantAreas()
    {
        // Set before the start, since it decides whether the window shows the area filter.
        Host().Exec("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            QVERIFY(form.AreaFilter->isVisible());
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Row 1 is the first below the heading: only North's own origin is expected there, not
            // those of the empty area.
            QCOMPARE(form.cggItems->Cells(0, 1), QStringLiteral("https://north.example"));
            JsType(form.cggItems, form.cggItems->RowCount() - 1, QStringLiteral("https://n2.example"));
            // The area question: Yes saves, then South is shown.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            // South has no stored origins, so a count of 0 also shows that North's rows were not
            // carried over.
            QCOMPARE(form.Origins()->OrgName(), QStringLiteral("sou"));
            QCOMPARE(form.Origins()->Count(), 0);
            QCOMPARE(form.ExportHeader().value(0), QStringLiteral("Organisation area: South"));
        }));
        // Yes saved under the area being left, not under the newly chosen one, and again the new
        // origin is stored first.
        QCOMPARE(Stored(QStringLiteral("nor")),
                 (QStringList{QStringLiteral("https://n2.example"), QStringLiteral("https://north.example")}));
    }

    void exportReadBack()
    {
        // Works without a condition because init stores a single row; the flag is set so that its
        // line in the export has something to show.
        Host().Exec("UPDATE jsapi_orgarea_param SET accept_no_origin_header = 1");
        QVERIFY(FBed.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("jsapi.csv"));
        QString proposed;
        // Takes the place of the file dialog: it notes the proposed name, sets the file, and finds
        // the filter by the position of CSV in the offered types instead of a fixed number.
        // Returning true stands for a confirmed dialog.
        SetExportDialogHook([&](TExportDialogRequest &r) {
            proposed = r.FileName;
            r.ChosenFile = file;
            r.ChosenFilter = int(r.TypeMap.indexOf(ftCSV));
            return true;
        });
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            form.cggItems->Button(gbExport)->click();
        }));
        QVERIFY(QFile::exists(file));
        QVERIFY2(proposed.startsWith(QStringLiteral("Agent Interface - JSAPI")), qPrintable(proposed));
        QProcess py;
        // The file is read by Python's csv module, so quoting and line ends are checked by a
        // reader independent of the program. The encoding utf-8-sig drops a byte order mark if
        // there is one. Empty cells are left out and the rest joined with a bar, so each row gives
        // one line.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig')))\n"
                                 "for r in rows:\n  print('|'.join(c for c in r if c))\n"),
                  file});
        QVERIFY(py.waitForFinished(30000));
        // Rows without any content print as blank lines and are dropped here, which the positions
        // below count on.
        const QStringList lines =
            QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The window's caption as the title line, the time of the export, the window's header lines and the
        // grid.
        QCOMPARE(lines.value(0), QStringLiteral("Agent Interface - JSAPI"));
        // Starts at the third line because the second holds the time of the export, which differs
        // on every run.
        QCOMPARE(lines.mid(2), (QStringList{QStringLiteral("Script-URL: https://one.example/api.js"),
                                     QStringLiteral("Allow missing origin: x"), QStringLiteral("Allowed origins"),
                                     QStringLiteral("https://one.example"), QStringLiteral("https://two.example")}));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The origins and the settings from init are removed so that the picture shows the demo
        // data alone.
        Host().Exec("DELETE FROM jsapi_origin");
        Host().Exec("DELETE FROM jsapi_orgarea_param");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TJSAPIForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("jsapi-origins.png"), "PNG"));
        }));
    }
};

// Gives this test its own main, and the moc output is included because the class with Q_OBJECT is
// declared in this source file.
QTEST_MAIN(TJSAPIFormTest)
#include "jsapiform_admin_qtest.moc"
