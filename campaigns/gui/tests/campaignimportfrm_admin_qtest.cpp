// The record import window inside Admin, logged in against the three test servers and opened from the
// campaign list's "Campaign records" and its Import button: files written by Python's csv module analysed,
// added and closed, the log and error files read back by Python, an abort and a refused record that end the
// run with the rest of the lines in the error file, and the file format window's preview and its save.
#include "campaigns/gui/campaignconfigfrm.h"
#include "campaigns/gui/campaigndetailsfrm.h"
#include "campaigns/gui/campaignimportfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/camprecform.h"
#include "campaigns/gui/valuelabelpanel.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/campaignimport.h"
#include "campaigns/importfiles.h"
#include "importpython_helper.h"
#include "model/udata.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Searches from row 1, below the heading, and passes over rows without an object. It gives the
// first row whose object has the key, or -1 if there is none, so a caller that needs the row to
// exist checks for a value above 0.
int CampaignRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The parameter's type makes every inner pair of braces a QStringList, so CsvRows({{"12", "Bad"}})
// is one row of two fields.
QList<QStringList> CsvRows(std::initializer_list<QStringList> List)
{
    return QList<QStringList>(List);
}

// Reads the colour from the palette, which is where the test expects the window to put its red; a
// colour set by a style sheet would not be found this way.
QColor LabelTextColour(const QWidget *W)
{
    return W->palette().color(QPalette::WindowText);
}

} // namespace

// Tests the import window by opening it as a user does and reading its panels, its files and the
// server's tables afterwards. A test first writes its rows with Start(), or loads the demo rows,
// then goes through InImport() or the windows themselves, where callbacks act on the open form.
// Clicking Import returns when the run is over, so results are read straight after it, and
// OnProgress is the way into a run under way. The test bed, the message box hook and the folder
// for files are shared by the helpers; bed and hook are renewed for each test.
class TCampaignImportFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};
    // Lives as long as the test object, so files stay from one test function to the next. The
    // functions use different names, and a function with several data rows writes its file anew
    // for each row.
    QTemporaryDir FDir;

    // Writes the rights, keys and import format of northSales and logs in last, because the
    // session should find them at login. It needs init() to have begun the bed. A mapping is a
    // list of key~column pairs with columns counted from 1: phoneNumber1~1~customerName~2 takes
    // the number from the first field and the name from the second.
    bool Start(const QString &Mapping = QStringLiteral("phoneNumber1~1~customerName~2~customerId~3"),
               int SkipRows = 1, const QString &Delimiter = QStringLiteral(";"))
    {
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                  "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // The campaign gets more keys than most tests map. The format window test needs them, as
        // it adds mappings until every key is used and expects outgoingAddress among them.
        for (const char *key : {"outgoingAddress", "phoneNumber1", "phoneNumber2", "phoneNumber3", "outboundRecordStatus",
                                "Errand", "dateTimeStart", "customerId", "customerName"}) {
            const QVariantMap p{{QStringLiteral("k"), QString::fromLatin1(key)}};
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES (:k, :k)"), p);
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO campaign_udata_key VALUES ('northSales', :k)"), p);
        }
        // Status open, errand 5 and priority 5 are the defaults for records whose file has no such
        // column; later queries look for them in the stored rows. A null Mapping is turned into an
        // empty text, because Qt binds a null string as SQL NULL.
        host.Exec(QStringLiteral("INSERT INTO campaign_import_config (campaign_name, import_delim, import_skip_rows, "
                                 "import_outbound_record_status, import_errand, import_prio, mapping_list) VALUES "
                                 "('northSales', :d, :s, 'open', '5', 5, :m)"),
                  {{QStringLiteral("d"), Delimiter}, {QStringLiteral("s"), SkipRows}, {QStringLiteral("m"), Mapping.isNull() ? QStringLiteral("") : Mapping}});
        return FBed.Start();
    }

    // The campaign list, northSales, "Campaign records", Import; After runs in the campaign list once the
    // import and the records window are closed again.
    bool InImport(const std::function<void(TCampaignImportForm &)> &Inside,
                  const std::function<void(TfrmCampaigns &)> &After = {})
    {
        // Set in the innermost callback, so it stays false if the records window never opened or
        // its Import button was off.
        bool opened = false;
        const bool list = FBed.InWindow([&](TfrmCampaigns &Campaigns) {
            ChooseArea(Campaigns.AreaFilter, QStringLiteral("North"));
            Campaigns.rqg->GoToCell(0, CampaignRowOfKey(Campaigns.rqg, QStringLiteral("northSales")));
            RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); },
                                     [&](TCampRecForm &Records) {
                                         // A QVERIFY that fails in a lambda returns from that
                                         // lambda alone, not from the test function. The import is
                                         // then not opened, and the false result of InImport()
                                         // ends the test in the caller's own QVERIFY.
                                         QVERIFY(Records.btnImport->isEnabled());
                                         opened = RunInModal<TCampaignImportForm>(
                                             [&] { Records.btnImport->click(); }, Inside);
                                     });
            // Still inside the campaign list's callback, so After can read the grid and the Save
            // button while that window is open.
            if (After)
                After(Campaigns);
        });
        return list && opened;
    }

    // Gives the full path, or a null string if Python could not write the file. An older file of
    // the same name is replaced.
    QString WriteFile(const QString &Name, const QList<QStringList> &Lines, const QString &Delimiter = QStringLiteral(";"))
    {
        const QString path = FDir.filePath(Name);
        return WriteCsvWithPython(path, Lines, Delimiter, QStringLiteral("utf-8")) ? path : QString();
    }

    // The administrator's open dialog: the file chosen and accepted.
    static bool OpenThroughDialog(TCampaignImportForm &Form, const QString &Path)
    {
        // The dialog is opened by the button's click, which does not return until the dialog is
        // closed, so it has to be filled in from the second callback.
        return RunInModal<QFileDialog>([&] { Form.btnOpenFile->click(); },
                                       [&](QFileDialog &Dialog) {
                                           Dialog.selectFile(Path);
                                           // QFileDialog declares accept() protected while QDialog
                                           // has it public. The call through the base class is
                                           // allowed and, being virtual, still runs the file
                                           // dialog's own version.
                                           static_cast<QDialog &>(Dialog).accept();
                                       });
    }

    // Expects one record per number in northSales. The number is put into the SQL text as it
    // stands, which does for the digits used in these tests.
    QString StoredStatus(const QString &Phone)
    {
        return FBed.Value(QStringLiteral("SELECT record_status FROM campaign_record WHERE campaign_name = "
                                         "'northSales' AND phone_number1 = '") +
                          Phone + QStringLiteral("'"));
    }

private slots:
    // The temporary hives are set once, before the first Begin(), and hold for all the tests of
    // the class.
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        QVERIFY(FDir.isValid());
    }
    // The hook is active before any window opens, so message boxes are recorded and answered from
    // the queue that SetNextAnswers() fills, where a real box would wait for a user.
    void init()
    {
        QVERIFY(FBed.Begin());
        MessageBoxHook::Activate();
    }
    // The hook is reset first, so neither recorded texts nor answers left in the queue reach the
    // next test. EndChecked() then closes the bed.
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndChecked();
    }

    // A campaign made with New... on the demo's rows, with only the keys it gets at once, can be imported
    // into: its Import opens the import window (not a missing key's exception), which reads a file and
    // names what the new campaign's format lacks.
    void aNewCampaignImportsAFile()
    {
        QString error;
        // This test takes the demo rows in place of the class's own Start(), which would write an
        // import format. The campaign made here must have none.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        const QString file = WriteFile(QStringLiteral("new.csv"), CsvRows({{"0701234567"}, {"0707654321"}}));
        // Filled inside the campaign form and used after it has closed, for the last check and for
        // the message if the import window did not open.
        QStringList keys;
        bool imported = false;
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &Campaigns) {
            ChooseArea(Campaigns.AreaFilter, QStringLiteral("North"));
            QVERIFY(RunInModal<TfrmCampaign>([&] { Campaigns.btnAdd->click(); }, [&](TfrmCampaign &Form) {
                Form.ledCampaignName->setText(QStringLiteral("North harvest"));
                Form.edtDBName->setText(QStringLiteral("Harvest"));
                // The first available subarea and the first group are moved over as a user would:
                // the row is made current and selected, then the frame's own select step is run.
                for (TSelListFrame *frame : {Form.slfSubAreas, Form.slfGroups}) {
                    frame->lbAvailable->setCurrentRow(0);
                    frame->lbAvailable->item(0)->setSelected(true);
                    frame->SelectClick();
                }
                // Read before OK is clicked, while the form and its lists still exist. These are
                // the keys the new campaign has without anyone choosing them.
                for (TRQObject *o : Form.slfKeys->SelectedObjects())
                    keys << o->DBName();
                Form.UpdateOK();
                QVERIFY(Form.btnOK->isEnabled());
                Form.btnOK->click();
            }));
            // The name typed was Harvest, and the campaign is found under norHarvest, with the
            // area's key in front. A row above 0 rules out both the heading and the -1 of a failed
            // search.
            const int row = CampaignRowOfKey(Campaigns.rqg, QStringLiteral("norHarvest"));
            QVERIFY(row > 0);
            Campaigns.rqg->GoToCell(0, row);
            QVERIFY(RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); }, [&](TCampRecForm &Records) {
                QVERIFY(Records.btnImport->isEnabled());
                imported = RunInModal<TCampaignImportForm>([&] { Records.btnImport->click(); },
                                                           [&](TCampaignImportForm &Form) {
                                                               QVERIFY(OpenThroughDialog(Form, file));
                                                               // What the new campaign's format lacks yet.
                                                               QCOMPARE(Form.lblRecordsInFile->text(),
                                                                        ImportCheckImportText(4));
                                                               // The file itself was read, so the window stands at
                                                               // the format step and not at step 1, where it stands
                                                               // without a file.
                                                               QCOMPARE(Form.Step(), 2);
                                                           });
            }));
        }));
        // Checked after all windows are closed; the message lists the keys and any boxes shown,
        // which tell why an import did not open.
        QVERIFY2(imported, qPrintable(keys.join(u',') + QStringLiteral(" | ") +
                                      MessageBoxHook::ShownTexts().join(QStringLiteral(" | "))));
        QVERIFY(keys.contains(QStringLiteral("outboundRecordStatus")));
    }

    void theAnalysisFollowsTheFile()
    {
        const QString file = WriteFile(QStringLiteral("analysis.csv"),
                                       CsvRows({{"phone", "name", "id"}, {"0701234567", "Anna", "C1"},
                                             {"0707654321", "Bo", "C2"}}));
        QVERIFY(Start());
        // The format stored by Start() skips one row, so of the three lines the heading drops out
        // and two records are ready.
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Import North: North sales"));
            QCOMPARE(Form.Step(), 1);
            QVERIFY(Form.btnOpenFile->isEnabled());
            QVERIFY(!Form.btnFileFormat->isEnabled() && !Form.btnImport->isEnabled() && !Form.rbAdd->isEnabled());
            QCOMPARE(Form.dtpTime->time(), QTime(0, 0));
            QCOMPARE(TStandardForm::HintHidePause(), 20000);

            QVERIFY(OpenThroughDialog(Form, file));
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 2 records ready for import"));
            QCOMPARE(Form.Step(), 6);
            QVERIFY(Form.btnImport->isEnabled() && Form.btnFileFormat->isEnabled());
            // The markers light up to the current step and fade above it.
            QTRY_COMPARE_WITH_TIMEOUT(Form.Level(6), 255, 5000);
            // SetStep() moves the markers by a timer, so their levels are waited for and not read
            // at once. At step 2 the marker of step 3 has to fade to 0 while that of step 2 stays
            // at 255.
            Form.SetStep(2);
            QTRY_COMPARE_WITH_TIMEOUT(Form.Level(3), 0, 5000);
            QCOMPARE(Form.Level(2), 255);
            // The fading is left to end before the step is set back, so that the two movements do
            // not overlap.
            QTRY_VERIFY_WITH_TIMEOUT(!Form.tmrStep->isActive(), 5000);
            Form.SetStep(6);
            QCOMPARE(Form.Panel(0)->Value(), QStringLiteral("analysis.csv"));
            QVERIFY(Form.Panel(0)->IsLinked());
            QCOMPARE(Form.cbCloseBy->itemText(0), QStringLiteral("Phone number"));
            QCOMPARE(Form.cbCloseBy->count(), 3); // customerName, customerId

            // The wrong delimiter: the import window's text in red, back to the format step.
            Form.Config()->SetDelimiter(u',');
            // Changing the configuration object does not analyse by itself, hence the call. With a
            // comma as delimiter a line such as 0701234567;Anna;C1 is a single field, which is no
            // phone number.
            Form.Analyse();
            QVERIFY(Form.lblRecordsInFile->text().startsWith(QStringLiteral("File format: ")));
            QCOMPARE(LabelTextColour(Form.lblRecordsInFile), QColor(Qt::red));
            QCOMPARE(Form.Step(), 2);
            QVERIFY(Form.btnFileFormat->isEnabled() && !Form.btnImport->isEnabled());
            Form.Config()->SetDelimiter(u';');

            // A file changed while it is read is read once more afterwards, never inside.
            int depth = 0, deepest = 0;
            // Limits the rewriting to the first progress call. Without it the file would change
            // during the second reading too, and the analysis would have to be repeated again.
            bool rewritten = false;
            Form.OnProgress = [&](int) {
                // Counts how many progress calls are open inside one another. If the Analyse()
                // below started a reading within the reading, its progress call would raise the
                // depth to 2.
                deepest = std::max(deepest, ++depth);
                if (!rewritten) {
                    rewritten = true;
                    QVERIFY(WriteCsvWithPython(file, CsvRows({{"phone", "name", "id"}, {"0701234567", "Anna", "C1"},
                                                           {"0707654321", "Bo", "C2"}, {"0701112223", "Cid", "C3"}}),
                                               QStringLiteral(";"), QStringLiteral("utf-8")));
                    Form.Analyse(); // refused while running
                }
                --depth;
            };
            // Two more analyses are expected: the one asked for and one repeat for the changed
            // file. The call made from inside the progress adds none of its own. The third record
            // in the label shows that the repeat read the new text.
            const int before = Form.AnalyseCount();
            Form.Analyse();
            // The callback holds references to local variables, so it is taken off as soon as they
            // have served.
            Form.OnProgress = nullptr;
            QCOMPARE(deepest, 1);
            QCOMPARE(Form.AnalyseCount(), before + 2);
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 3 records ready for import"));

            // The input deleted: dropped, back to step 1.
            QVERIFY(QFile::remove(file));
            // Reading a file that is gone drops it altogether: InputFile() becomes null and the
            // format button goes off, unlike the wrong delimiter above, where the file is kept and
            // the format can be changed.
            Form.Analyse();
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("The input file does not exist"));
            QCOMPARE(Form.Step(), 1);
            QVERIFY(!Form.InputFile());
            QVERIFY(!Form.btnFileFormat->isEnabled() && Form.btnOpenFile->isEnabled());

            // A broken workbook shows its reason.
            const QString book = FDir.filePath(QStringLiteral("broken.xlsx"));
            QFile f(book);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a workbook");
            f.close();
            QVERIFY(OpenThroughDialog(Form, book));
            QVERIFY(Form.lblRecordsInFile->text().startsWith(QStringLiteral("broken.xlsx: ")));
            QCOMPARE(Form.Step(), 1);

            // A workbook written by openpyxl: each row a TAB line, the header skipped.
            const QString book2 = FDir.filePath(QStringLiteral("records.xlsx"));
            // RunImportPython() gives a null string when the script fails, so a result that is not
            // null means the workbook was written.
            QVERIFY(!RunImportPython(QStringLiteral("import sys, openpyxl\n"
                                                    "book = openpyxl.Workbook(); s = book.active\n"
                                                    "s.append(['phone', 'name', 'id'])\n"
                                                    "s.append(['0701234567', 'Anna', 'C1'])\n"
                                                    "s.append(['0707654321', 'Bo', 'C2'])\n"
                                                    "book.save(sys.argv[1])\n"),
                                     {book2})
                         .isNull());
            Form.Config()->SetDelimiter(u'\t');
            QVERIFY(OpenThroughDialog(Form, book2));
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 2 records ready for import"));
            QCOMPARE(Form.Step(), 6);
            Form.Config()->SetDelimiter(u';');
        }));
    }

    void aRunThatAddsWritesItsLogAndErrorFile()
    {
        // Skip rows 2: the error file starts with the two skipped lines.
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2~customerId~3"), 2));
        const QString file = WriteFile(QStringLiteral("adds.csv"),
                                       CsvRows({{"phone", "name", "id"}, {"# exported", "", ""}, {"12", "Bad", "C1"},
                                             {"0701234567", "Anna", "C2"}, {"34", "Worse", "C3"},
                                             {"0707654321", "Bo", "C4"}, {"56", "Worst", "C5"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            // The lines known invalid already are not ready.
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 2 records ready for import"));
            Form.btnImport->click();
            // The click returns when the whole run is over, so the panels and files below can be
            // read without waiting.
            QVERIFY(!Form.Running());
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            QCOMPARE(Form.CounterPanel(1)->Value(), QStringLiteral("3"));
            // Five lines are left after the two skipped ones. Two are stored and three are
            // invalid, and 3 of 5 is the 60% in the next panel; the percentage counts all lines
            // handled, not the two that were ready.
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("5 of 5"));
            QCOMPARE(Form.Panel(2)->Value(), QStringLiteral("3 (60% of imported records)"));
            QCOMPARE(Form.Panel(2)->ValueColour(), QColor(Qt::red));
            QCOMPARE(Form.Panel(5)->Value(), QStringLiteral("False"));
            QVERIFY(Form.Panel(8)->Value().startsWith(QStringLiteral("import finished after ")));
            QVERIFY(Form.ErrorFile() && Form.LogFile());
            QVERIFY(Form.Panel(9)->IsLinked() && Form.Panel(10)->IsLinked());
            QCOMPARE(Form.Panel(9)->PopupMenu(), Form.pmErrorFile);
            QCOMPARE(Form.focusWidget(), Form.btnFileFormat);

            // The two skipped lines come first so that the error file can be imported with the
            // same format. The three refused lines follow in file order, and the last empty text
            // is what stands after the final line end.
            const QStringList errors = ReadLinesWithPython(Form.ErrorFile()->DBName());
            QCOMPARE(errors, (QStringList{"phone;name;id", "# exported;;", "12;Bad;C1", "34;Worse;C3", "56;Worst;C5",
                                          ""}));
            // The log is compared by position from its start, so a line added to its head moves
            // all the indexes used below.
            const QStringList log = ReadLinesWithPython(Form.LogFile()->DBName());
            QCOMPARE(log.mid(0, 5), (QStringList{"------IMPORT LOG START----", "Import file name     : adds.csv",
                                                 "Record store time    : " + Form.Panel(3)->Value(),
                                                 "Campaign             : North sales",
                                                 "Records in input file: 5"}));
            QCOMPARE(log.at(5), "Error file name      : " + Form.ErrorFile()->DBName());
            // The records stored are no errors: their count stands on its own line.
            QCOMPARE(log.mid(6, 5), (QStringList{"Successfully imported to database: 2", "Errors in file       :",
                                                 "\tInvalid phone number: 3", "", Form.Panel(8)->Value()}));
            QCOMPARE(log.mid(11, 9),
                     (QStringList{"", "Error details: ", "", "Invalid phone number",
                                  "\tLine no. in source file:  3", "\tLine no. in error file:   3",
                                  "\tLine in source file:      12;Bad;C1", "\tParameters to DB",
                                  "\t\tPhone numbers:  12,,"}));
            // The last element is the empty text after the final line end, so the closing line is
            // the one before it.
            QCOMPARE(log.at(log.size() - 2), QStringLiteral("------IMPORT LOG END------"));
            QVERIFY(log.contains(QStringLiteral("\tLine no. in error file:   5")));
            // The whole run leaves a single entry of this kind in the administrator log, however
            // many records it adds.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM admin_log WHERE object_category = 'File import' "
                                               "AND operation = 'modify'")),
                     QStringLiteral("1"));
            QCOMPARE(StoredStatus(QStringLiteral("0701234567")), QStringLiteral("open"));

            // The second Start asks first.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            // The answer has to be queued before the click, as the question is asked and answered
            // within it.
            Form.btnImport->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"This file has already been imported 1 times - do you really want to import it "
                                 "again?"});
        }));
    }

    void settingsCancelledBeforeStartStillImports()
    {
        // Cancel in the format window reloads the configuration: its errands and status values are new
        // objects, and the records analysed before must not point at the old ones.
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2"), 0));
        const QString file = WriteFile(QStringLiteral("cancelled.csv"), CsvRows({{"0701234567", "Anna"}, {"0707654321", "Bo"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            QVERIFY(RunInModal<TCampaignConfigForm>([&] { Form.btnFileFormat->click(); },
                                                    [&](TCampaignConfigForm &C) { C.btnCancel->click(); }));
            // The file is analysed again when the format window closes, even by Cancel, so the
            // count is shown anew.
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 2 records ready for import"));
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            // Counting by errand and status, and not just by campaign, shows that both records
            // took their defaults from the reloaded configuration.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE campaign_name = 'northSales' "
                                               "AND errand = '5' AND record_status = 'open'")),
                     QStringLiteral("2"));
        }));
    }

    // The format window, however it is left, leaves the campaign as it was: its row in the campaign list is
    // not drawn changed and Save stays off. A configuration without default errand takes the first errand
    // as soon as the window opens; its Cancel reloads the configuration and its OK stores it on its own.
    void theFormatWindowLeavesTheCampaignUnchanged_data()
    {
        // The text is read word by word below. It may start with "add", "escape" after it chooses
        // the key pressed in the new mapping's cell, and anything but exactly "escape" or "ok"
        // ends with Cancel.
        QTest::addColumn<QString>("leave");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("Cancel") << QStringLiteral("cancel");
        QTest::newRow("Add, then Cancel") << QStringLiteral("add cancel");
        QTest::newRow("Add, Escape in the key, then Cancel") << QStringLiteral("add escape cancel");
        QTest::newRow("OK") << QStringLiteral("ok");
    }
    void theFormatWindowLeavesTheCampaignUnchanged()
    {
        QFETCH(QString, leave);
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2"), 0));
        // Done after login but before the import window is opened, so the configuration is loaded
        // without a default errand and the format window has one to fill in.
        FBed.Servers->Host().Exec(
            QStringLiteral("UPDATE campaign_import_config SET import_errand = '' WHERE campaign_name = 'northSales'"));
        const QString file = WriteFile(QStringLiteral("unchanged.csv"), CsvRows({{"0701234567", "Anna"}}));
        // All three start with the value that fails the test, so a window or an After callback
        // that never ran cannot pass for a good result.
        bool changed = true, saveOn = true, left = false;
        QVERIFY(InImport(
            [&](TCampaignImportForm &Form) {
                QVERIFY(OpenThroughDialog(Form, file));
                auto *format = Form.btnFileFormat;
                QVERIFY(RunInModal<TCampaignConfigForm>([&] { format->click(); }, [&](TCampaignConfigForm &C) {
                    if (leave.startsWith(QStringLiteral("add"))) {
                        C.btnAdd->click();
                        QCOMPARE(C.cggMappings->CurrentEditor(), static_cast<QWidget *>(C.cbKey));
                        QTest::keyClick(C.cbKey, leave.contains(QStringLiteral("escape")) ? Qt::Key_Escape
                                                                                        : Qt::Key_Return);
                        // Lets the events left by the key press be handled before the window is
                        // closed, so the cell's editing has ended.
                        SettleEvents();
                    }
                    // Compared as a whole, so the row "add escape cancel" does not come here: its
                    // Escape went to the cell, and it leaves by the Cancel button.
                    if (leave == QStringLiteral("escape")) {
                        QTest::keyClick(&C, Qt::Key_Escape);
                    } else if (leave == QStringLiteral("ok")) {
                        QVERIFY(C.btnOK->isEnabled());
                        C.btnOK->click();
                    } else {
                        C.btnCancel->click();
                    }
                    // Asked while still in the callback, so it tells that the key or button itself
                    // closed the window.
                    left = !C.isVisible();
                }));
                Form.btnClose->click();
            },
            [&](TfrmCampaigns &Campaigns) {
                const int row = CampaignRowOfKey(Campaigns.rqg, QStringLiteral("northSales"));
                const TRQObject *c = Campaigns.rqg->RQObjects(row);
                QVERIFY(c);
                // Read from the campaign's own object in the list, and the Save button after it,
                // since a change made to the campaign by the format window would show in both.
                changed = c->IsChanged();
                saveOn = Campaigns.btnSave->isEnabled();
            }));
        QVERIFY(left);
        QVERIFY(!changed);
        QVERIFY(!saveOn);
    }

    void aWorkbookImportsTheSameRecordsAsItsText()
    {
        // The second phone column is empty on every line but named in the header. The start times are
        // typed as the import reads them in the text, and are real date cells of the workbook (a date
        // and time, a date alone); the notes typed like dates stay as typed.
        QVERIFY(
            Start(QStringLiteral("phoneNumber1~1~customerName~2~phoneNumber2~3~dateTimeStart~4~customerId~5"),
                  1, QStringLiteral("\t")));
        const QList<QStringList> rows =
            CsvRows({{"phone", "name", "second phone", "start", "note"},
                     {"0701234567", "Anna", "", "20261225 09:30:00", "2026-12-25"},
                     {"0707654321", "Bo", "", "20261224 00:00:00", "24/12/2026"}});
        const QString text = WriteFile(QStringLiteral("same.txt"), rows, QStringLiteral("\t"));
        const QString book = FDir.filePath(QStringLiteral("same.xlsx"));
        QJsonArray cells;
        for (const QStringList &row : rows)
            cells.append(QJsonArray::fromStringList(row));
        // Empty texts become None, so openpyxl leaves those cells empty. D2 and D3 are the start
        // times of the two data rows, as row 1 is the heading, and are overwritten with real date
        // values. The notes in column E stay texts although they look like dates.
        QVERIFY(!RunImportPython(
                     QStringLiteral("import datetime, json, sys, openpyxl\n"
                                    "book = openpyxl.Workbook(); s = book.active\n"
                                    "for row in json.loads(sys.argv[2]): s.append([c or None for c in row])\n"
                                    "s['D2'] = datetime.datetime(2026, 12, 25, 9, 30)\n"
                                    "s['D3'] = datetime.date(2026, 12, 24)\n"
                                    "book.save(sys.argv[1])\n"),
                     {book, QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact))})
                     .isNull());
        // Each record becomes one line of text. Sorted downwards, the keys come as dateTimeStart,
        // customerName, customerId, which gives 0701234567|20261225 09:30:00|Anna|2026-12-25. The
        // second number adds nothing as it is empty; were it NULL, SQLite would make the whole
        // line NULL.
        const QString stored =
            QStringLiteral("SELECT phone_number1 || '|' || phone_number2 || (SELECT group_concat("
                           "udata_value, '|') FROM (SELECT udata_value FROM campaign_record_value v "
                           "WHERE v.record_id = r.record_id AND v.udata_key IN ('customerName', "
                           "'dateTimeStart', 'customerId') ORDER BY v.udata_key DESC)) FROM "
                           "campaign_record r WHERE campaign_name = 'northSales' ORDER BY "
                           "phone_number1");
        QList<QStringList> imported;
        for (const QString &file : {text, book}) {
            QVERIFY(InImport([&](TCampaignImportForm &Form) {
                QVERIFY(OpenThroughDialog(Form, file));
                QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 2 records ready for import"));
                Form.btnImport->click();
                QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            }));
            imported << FBed.Column(stored);
            // The records are deleted after each round, so the workbook's numbers are not refused
            // as duplicates of those from the text file.
            FBed.Servers->Host().Exec("DELETE FROM campaign_record");
        }
        QCOMPARE(imported.first(), (QStringList{"0701234567|20261225 09:30:00|Anna|2026-12-25",
                                                "0707654321|20261224 00:00:00|Bo|24/12/2026"}));
        // The text file's result was checked against fixed lines above, so equality here carries
        // the same proof over to the workbook.
        QCOMPARE(imported.last(), imported.first());
    }

    void aSecondRunReportsWhatItSent()
    {
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2"), 0));
        const QString file = WriteFile(QStringLiteral("twice.csv"), CsvRows({{"0701234567", "Anna"}, {"0707654321", "Bo"}}));
        const QString refused = WriteFile(QStringLiteral("refused.csv"), CsvRows({{"12", "Bad"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            // Yes to the repeat question: the records sent already are not sent again, and not counted.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            // No new analysis came between the runs, so both records still have the result of the
            // first run and are passed over. That is why the panels say 0 of 2 and the table still
            // holds two rows.
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("0"));
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("0 of 2"));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE campaign_name = 'northSales'")),
                     QStringLiteral("2"));
            const QStringList log = ReadLinesWithPython(Form.LogFile()->DBName());
            // A result with a count of 0 gets no line in the log at all.
            QVERIFY(!log.join(u'\n').contains(QStringLiteral("Successfully imported")));
            // Another file that cannot be imported: the counters of the earlier file are gone.
            QVERIFY(OpenThroughDialog(Form, refused));
            // Its numbers are all invalid: the mapping is what to change, the phone column is there.
            QCOMPARE(Form.lblRecordsInFile->text(), ImportCheckImportText(6));
            // The counters must be empty here, not 0: an empty counter means that no run was made
            // over this file, while 0 is the outcome of a run that sent nothing.
            for (int row = 0; row < 3; ++row)
                QCOMPARE(Form.CounterPanel(row)->Value(), QString());
        }));
    }

    // A run that sends nothing is no success: its status is its own outcome, as logged, its counter 0, and
    // it shows no speed of the run before.
    void aRunThatSendsNothingIsNoSuccess_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("the same file added again") << false;
        QTest::newRow("closing right after adding") << true;
    }
    void aRunThatSendsNothingIsNoSuccess()
    {
        QFETCH(bool, closing);
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2"), 0));
        const QString file = WriteFile(QStringLiteral("nothing.csv"), CsvRows({{"0701234567", "Anna"}, {"0707654321", "Bo"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            // Adding the same file again brings up the repeat question, so an answer is queued for
            // it. Changing to closing asks nothing.
            if (closing)
                Form.rbClose->click();
            else
                MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            // Forgets the calls of the first run, so the requests examined below belong to the
            // second one.
            FBed.Servers->Gateway().ClearRequests();
            Form.btnImport->click();
            // One request may carry several procedures, so every name in every request is looked
            // at.
            for (const TGatewayRequest &r : FBed.Servers->Gateway().Requests())
                for (const QString &proc : r.Procedures)
                    QVERIFY2(!proc.startsWith(QStringLiteral("OutboundCampaign")), qPrintable(proc));
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("0 of 2"));
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("0"));
            QVERIFY2(Form.Panel(8)->Value().startsWith(QStringLiteral("import finished after ")),
                     qPrintable(Form.Panel(8)->Value()));
            const QStringList log = ReadLinesWithPython(Form.LogFile()->DBName());
            // The log has to hold the very text of the status panel, so the two cannot tell
            // different outcomes.
            QVERIFY(log.contains(Form.Panel(8)->Value()));
            QVERIFY(!log.join(u'\n').contains(QStringLiteral("Success")));
            QCOMPARE(Form.Panel(6)->Value(), QString());
            QCOMPARE(Form.Panel(7)->Value(), QStringLiteral("0"));
        }));
    }

    void theTimeLeftHasTwoDigitSeconds_data()
    {
        // Below a minute the seconds stand alone, padded with a space to two places, so 5 gives "
        // 5". From a minute on they are padded with a zero: 62 is 1 times 60 plus 2 and gives
        // 1:02, 600 gives 10:00.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a minute") << 5 << QStringLiteral(" 5");
        QTest::newRow("a minute and two seconds") << 62 << QStringLiteral("1:02");
        QTest::newRow("ten minutes") << 600 << QStringLiteral("10:00");
    }
    void theTimeLeftHasTwoDigitSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(ImportTimeLeftText(seconds), text);
    }

    // Every step marker shows its digit, whether its step is on or off and at whatever level its highlight
    // stands: after an analysis that turns step 4 off (every record has its own start time) and while a
    // run, adding or closing, has every step off.
    void theStepMarkersKeepTheirDigits_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("closing");
        QTest::newRow("analysed, every record with its start") << false << false;
        QTest::newRow("adding") << true << false;
        QTest::newRow("closing") << true << true;
    }
    void theStepMarkersKeepTheirDigits()
    {
        QFETCH(bool, running);
        QFETCH(bool, closing);
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerId~2~dateTimeStart~3"), 0));
        const QString file = WriteFile(QStringLiteral("steps.csv"),
                                       CsvRows({{"0701234567", "C1", "20270101 08:00:00"},
                                                {"0707654321", "C2", "20270101 09:00:00"}}));
        // The digit's pixels: those of the marker's inside that stand out from its fill.
        auto digitPixels = [](TStepShape *Shape) {
            // The marker is drawn into an image as it would appear on screen, so what is tested is
            // the picture and not a property of the widget.
            const QImage image = Shape->grab().toImage();
            const QColor fill = Shape->FillColour();
            int n = 0;
            // Four pixels are cut off on each side, so that the border is not taken for part of
            // the digit.
            const QRect inside = image.rect().adjusted(4, 4, -4, -4);
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Adds 1 when the pixel differs from the fill by more than 40 in at least one
                    // colour channel. A pixel that differs by 30 in all three still counts as
                    // fill, which leaves out faint shades at the digit's edges.
                    n += std::max({std::abs(c.red() - fill.red()), std::abs(c.green() - fill.green()),
                                   std::abs(c.blue() - fill.blue())}) > 40;
                }
            return n;
        };
        // Collects the faults of all markers, so the message at the end names each one with its
        // step, state and level, and not just the first.
        QStringList blank;
        auto look = [&](TCampaignImportForm &Form, const QString &When) {
            // The arrays count from 0 and Level() from 1, so index i belongs to step i + 1. A
            // digit needs at least 5 pixels of its own to count as visible.
            for (int i = 0; i < 6; ++i)
                if (digitPixels(Form.shp[i]) < 5)
                    blank << QStringLiteral("%1: %2 (%3, level %4)")
                                 .arg(When)
                                 .arg(i + 1)
                                 .arg(Form.lbl[i]->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"))
                                 .arg(Form.Level(i + 1));
        };
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            QCOMPARE(Form.Step(), 6);
            // Waits until the markers have stopped changing, so that the analysed case is judged
            // at their final levels.
            QTRY_VERIFY_WITH_TIMEOUT(!Form.tmrStep->isActive(), 5000);
            if (!running) {
                // Proves first that step 4 really is off, else the picture of a disabled marker
                // would not be tested.
                QVERIFY(!Form.lbl[3]->isEnabled());
                look(Form, QStringLiteral("analysed"));
                return;
            }
            if (closing)
                Form.rbClose->click();
            // Only the first progress call of the run is examined. The check after the run makes
            // sure there was one, since a run without progress would leave the list of faults
            // empty too.
            bool looked = false;
            Form.OnProgress = [&](int) {
                if (!looked) {
                    looked = true;
                    QVERIFY(Form.Running());
                    look(Form, QStringLiteral("running"));
                }
            };
            Form.btnImport->click();
            Form.OnProgress = nullptr;
            QVERIFY(looked);
        }));
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QStringLiteral("; "))));
    }

    void duplicatesAreSentAgainOnlyWhenAllowed()
    {
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2"), 0));
        const QString file = WriteFile(QStringLiteral("dups.csv"), CsvRows({{"0701234567", "Anna"}, {"0707654321", "Bo"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            QVERIFY(!Form.ErrorFile());
            QCOMPARE(Form.focusWidget(), Form.btnOpenFile);
            // Analysed again: the same numbers are duplicates now.
            Form.Analyse();
            // The analysis above gave the lines fresh results, so this time they are sent and
            // counted as duplicates. Without it, they would be skipped as already sent and the
            // counter would not show 2.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(2)->Value(), QStringLiteral("2"));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE campaign_name = 'northSales'")),
                     QStringLiteral("2"));
            // With "Allow duplicates" the records that failed as duplicates are sent again.
            Form.chAllowDuplicates->setChecked(true);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            // The two records that failed as duplicates go out once more and are accepted, so the
            // table grows from 2 to 4 rows.
            Form.btnImport->click();
            QCOMPARE(Form.Panel(5)->Value(), QStringLiteral("True"));
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("2"));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE campaign_name = 'northSales'")),
                     QStringLiteral("4"));
        }));
    }

    void anAbortAndARefusalLeaveTheRestInTheErrorFile()
    {
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerId~2"), 0));
        QList<QStringList> lines;
        for (int i = 0; i < 250; ++i)
            lines << QStringList{QStringLiteral("07010%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("C%1").arg(i)};
        const QString file = WriteFile(QStringLiteral("bundles.csv"), lines);
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            // Index counts from 0, so 10 is the eleventh record. With bundles of 1, 2, 4 and 8 it
            // lies in the fourth, which covers indexes 7 to 14.
            Form.OnProgress = [&](int Index) {
                if (Index == 10)
                    Form.btnAbort->click();
            };
            FBed.Servers->Gateway().ClearRequests();
            Form.btnImport->click();
            Form.OnProgress = nullptr;
            QStringList adds;
            // Each add request is noted with its mode and the number of records in it; other calls
            // made during the run are left out.
            for (const TGatewayRequest &r : FBed.Servers->Gateway().Requests())
                if (r.Procedures.contains(QStringLiteral("OutboundCampaignAddRecord")))
                    adds << r.Mode + QLatin1Char(' ') + QString::number(r.Procedures.size());
            // The records go in bundles, the first record alone and each bundle then twice the one before:
            // an abort at the eleventh ends the run after the bundle under way (the 8th to 15th records),
            // whose records were sent.
            QCOMPARE(adds, (QStringList{"v2/bundle 1", "v2/bundle 2", "v2/bundle 4", "v2/bundle 8"}));
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("15 of 250"));
            QVERIFY(Form.Panel(8)->Value().startsWith(QStringLiteral("import cancelled after ")));
            QStringList errors = ReadLinesWithPython(Form.ErrorFile()->DBName());
            // 250 lines less the 15 sent leave 235, and the empty text after the last line end
            // makes 236. The first one left has index 15.
            QCOMPARE(errors.size(), 236);
            QCOMPARE(errors.first(), QStringLiteral("0701000015;C15"));
            // The log counts the records stored and the lines never sent, each on its own line: neither is
            // an error.
            const QStringList log = ReadLinesWithPython(Form.LogFile()->DBName());
            QCOMPARE(log.mid(5, 5), (QStringList{"Error file name      : " + Form.ErrorFile()->DBName(),
                                                 "Successfully imported to database: 15", "Line format is OK: 235",
                                                 "", Form.Panel(8)->Value()}));
            QVERIFY(!log.contains(QStringLiteral("Errors in file       :")));

            // A refusal ends the run after its bundle, whose other records keep their results; the error
            // file holds the refused record and the ones never sent, and resumes the run. The fifth record
            // is refused, in the third bundle (the 4th to 7th records).
            FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"),
                                             TSpFault{22, false, QString(), 4, 1});
            // Makes the error file of the aborted run the new input, so the count starts again at
            // 235. The fault set above lets four calls through and then refuses one.
            Form.ImportErrorFile();
            QCOMPARE(Form.lblRecordsInFile->text(),
                     QStringLiteral("Input file: 235 records ready for import"));
            Form.btnImport->click();
            // The bundles of 1, 2 and 4 records make 7 sent. One of them was refused, which leaves
            // 6 stored.
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("7 of 235"));
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("6"));
            QVERIFY(Form.Panel(8)->Value().startsWith(QStringLiteral("error '")));
            // The box about the refused record is the only one so far, so importing the error file
            // did not bring up the repeat question.
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(
                QStringLiteral("An error occurred while trying to send this record to the database:\r\n")));
            errors = ReadLinesWithPython(Form.ErrorFile()->DBName());
            // The refused record and the 228 never sent make 229 lines, plus the empty text at the
            // end. The refused one is 15 + 4 = 19, and the next unsent one is 15 + 7 = 22, as the
            // three lines between them were stored.
            QCOMPARE(errors.size(), 230);
            QCOMPARE(errors.first(), QStringLiteral("0701000019;C19"));
            QCOMPARE(errors.at(1), QStringLiteral("0701000022;C22"));
            Form.ImportErrorFile();
            Form.btnImport->click();
            // The three runs stored 15, 6 and 229 records, together the 250 of the original file,
            // with none lost and none twice.
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("229"));
            QCOMPARE(FBed.Value(QStringLiteral(
                         "SELECT COUNT(*) FROM campaign_record WHERE campaign_name = 'northSales'")),
                     QStringLiteral("250"));
        }));
    }

    // Abort on a long close run: the button is off at once, the run ends with the bundle under way and no
    // close is sent after it. A bundle the server was slow to answer makes the next ones smaller, so that the
    // abort waits for no full bundle again; the lines never sent are in the error file.
    void anAbortEndsACloseRunWithinOneBundle_data()
    {
        // The late row answers the first bundle after twice the target time, so that bundle counts
        // as slow by any measure of the target. Its abort comes earlier in the file, as the
        // bundles after it are to be smaller.
        QTest::addColumn<int>("firstReplyMs"); // how late the server answers the first bundle
        QTest::addColumn<int>("abortAt");
        QTest::newRow("answered at once") << 0 << 150;
        QTest::newRow("the first bundle answered late") << 2 * TCampaignImportForm::BundleTargetMs << 110;
    }
    void anAbortEndsACloseRunWithinOneBundle()
    {
        QFETCH(int, firstReplyMs);
        QFETCH(int, abortAt);
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerId~2"), 0));
        const int n = 5000;
        // One statement fills the table: k counts from 0 to n - 1 and printf pads to six digits,
        // which gives the same numbers as the lines of the file below. Every line therefore has
        // exactly one open record to close.
        FBed.Servers->Host().Exec(QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < %1) "
            "INSERT INTO campaign_record (campaign_name, record_status, errand, prio, phone_number1, store_time) "
            "SELECT 'northSales', 'open', '5', 5, printf('0702%06d', i), '20261217 10:00:00' FROM k").arg(n));
        QList<QStringList> lines;
        for (int i = 0; i < n; ++i)
            lines << QStringList{QStringLiteral("0702%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("C%1").arg(i)};
        const QString file = WriteFile(QStringLiteral("close5000.csv"), lines);
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            Form.rbClose->click();
            // Entry 0 is the phone number; the mapped keys follow it.
            Form.cbCloseBy->setCurrentIndex(0);
            bool offAtOnce = false;
            Form.OnProgress = [&](int Index) {
                // The button is tested as well as the index, so that it is clicked only while it
                // can be. Whether it went off is read right after the click, before the run goes
                // on.
                if (Index == abortAt && Form.btnAbort->isEnabled()) {
                    QTest::mouseClick(Form.btnAbort, Qt::LeftButton);
                    offAtOnce = !Form.btnAbort->isEnabled();
                }
            };
            FBed.Servers->Gateway().ClearRequests();
            // Set just before the run and for one reply, so it meets the first bundle of closes
            // and the later ones are answered at normal speed.
            if (firstReplyMs > 0) {
                TReplyFault late;
                late.DelayMs = firstReplyMs;
                late.Times = 1;
                late.Procedure = QStringLiteral("OutboundCampaignCloseMatchingRecords");
                FBed.Servers->Gateway().InjectReplyFault(late);
            }
            Form.btnImport->click();
            Form.OnProgress = nullptr;
            QVERIFY(offAtOnce);
            // The size of a bundle is the number of procedures in its request, one for each
            // record.
            QList<int> bundles;
            for (const TGatewayRequest &r : FBed.Servers->Gateway().Requests())
                if (r.Procedures.contains(QStringLiteral("OutboundCampaignCloseMatchingRecords")))
                    bundles << int(r.Procedures.size());
            QVERIFY(bundles.size() >= 2);
            // The first record goes alone, the bundles then grow.
            QCOMPARE(bundles.first(), 1);
            // The bundle under way when Abort was clicked is the last one (none more when it was clicked
            // between two).
            int sent = 0;
            for (int b : bundles)
                sent += b;
            // The records before the abort were all sent, and the last bundle began no later than
            // the abort's record. With plain doubling and an abort at 150, for example, the
            // bundles up to 127 are done, the next one holds 128 records, and 255 are sent: 255 is
            // at least 150, and 255 - 128 = 127 is at most 150.
            QVERIFY2(sent >= abortAt && sent - bundles.last() <= abortAt, qPrintable(QString::number(sent)));
            // After a slow answer the next bundle has to stay well below a full one, else Abort
            // would again wait that long.
            if (firstReplyMs > 0)
                QVERIFY2(bundles.at(1) < 100, qPrintable(QString::number(bundles.at(1))));
            // Each number is stored once, so as many rows are closed as lines were sent. A bundle
            // sent after the abort would show here too.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'closed'")),
                     QString::number(sent));
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("%1 of 5000").arg(sent));
            QVERIFY(Form.Panel(8)->Value().startsWith(QStringLiteral("import cancelled after ")));
            const QStringList errors = ReadLinesWithPython(Form.ErrorFile()->DBName());
            QCOMPARE(errors.size(), n - sent + 1); // and the file's last line end
            // As indexes count from 0, the first line not sent has the index sent. With 255 sent
            // it would be 0702000255;C255.
            QCOMPARE(errors.first(), QStringLiteral("0702%1;C%2").arg(sent, 6, 10, QChar(u'0')).arg(sent));
            // The records closed are counted under the caption of closing, the lines never sent on their own.
            const QStringList log = ReadLinesWithPython(Form.LogFile()->DBName());
            QCOMPARE(log.mid(6, 2), (QStringList{QStringLiteral("Successfully closed in database: %1").arg(sent),
                                                 QStringLiteral("Line format is OK: %1").arg(n - sent)}));
            QVERIFY(!log.contains(QStringLiteral("Errors in file       :")));
        }));
    }

    // The status follows the run from its first record: when the second line is under way the server holds
    // the first record's change alone and the panels count it, in either mode. The panels are painted at a
    // bounded rate, not after every record, but at the start of every bundle (the server holding the changes
    // of the records before it and none after) they show every record before it and the line under way.
    void theProgressShowsFromTheFirstRecord_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("adding") << false;
        QTest::newRow("closing") << true;
    }
    void theProgressShowsFromTheFirstRecord()
    {
        QFETCH(bool, closing);
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerId~2"), 0));
        const int n = 300;
        // Closing needs records to close, so they are put in beforehand with the numbers of the
        // file. Adding starts from an empty table, where each row counted later comes from the
        // run.
        if (closing)
            FBed.Servers->Host().Exec(QStringLiteral(
                "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < %1) "
                "INSERT INTO campaign_record (campaign_name, record_status, errand, prio, phone_number1, store_time) "
                "SELECT 'northSales', 'open', '5', 5, printf('0702%06d', i), '20261217 10:00:00' FROM k").arg(n));
        QList<QStringList> lines;
        for (int i = 0; i < n; ++i)
            lines << QStringList{QStringLiteral("0702%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("C%1").arg(i)};
        const QString file = WriteFile(QStringLiteral("progress.csv"), lines);
        const QString changed = closing
                                    ? QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'closed'")
                                    : QStringLiteral("SELECT COUNT(*) FROM campaign_record");
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            (closing ? Form.rbClose : Form.rbAdd)->click();
            if (closing)
                Form.cbCloseBy->setCurrentIndex(0);
            QString stored, shown;
            QStringList bundleStarts, wrong;
            Form.OnProgress = [&](int Index) {
                // The server is asked on every progress call, as this is the way to see from
                // outside where a bundle starts.
                const QString held = FBed.Value(changed);
                if (Index == 1) {
                    stored = held;
                    shown = Form.Panel(1)->Value();
                }
                // Within a bundle the server does not hold the bundle's earlier records yet, so
                // the count lags behind the index. With bundles of 1, 2 and 4 it is equal at
                // indexes 0, 1, 3 and 7; at index 2 the server still holds 1, and the panels are
                // not judged.
                if (held != QString::number(Index))
                    return;
                bundleStarts << QString::number(Index);
                const QStringList expected{QStringLiteral("%1 of %2").arg(Index).arg(n), QString::number(Index),
                                           QStringLiteral("sending line %1 of %2 to the database").arg(Index + 1).arg(n)};
                const QStringList seen{Form.Panel(1)->Value(), Form.CounterPanel(0)->Value(), Form.Panel(8)->Value()};
                if (seen != expected)
                    wrong << QString::number(Index) + QStringLiteral(": ") + seen.join(QStringLiteral(" / "));
            };
            Form.btnImport->click();
            Form.OnProgress = nullptr;
            // Checked after the run, as the values were taken inside the callback. They show that
            // the first record was already on the server when the second was under way.
            QCOMPARE(stored, QStringLiteral("1"));
            QCOMPARE(shown, QStringLiteral("1 of 300"));
            // The first bundles at least: 1, 2 and 4 records.
            QVERIFY2(bundleStarts.size() >= 4, qPrintable(bundleStarts.join(u' ')));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
            QCOMPARE(FBed.Value(changed), QString::number(n));
            QCOMPARE(Form.Panel(1)->Value(), QStringLiteral("300 of 300"));
        }));
    }

    // Every text the window fills from a pattern (panels, counters, the analysis line, the start-time hint,
    // the log, the error box, a missing file's message) is filled: no pattern mark is left and Qt reports no
    // missing argument. The key/value list's duplicate-key text is the one shown as it is.
    void everyFormattedTextIsFilled()
    {
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2~dateTimeStart~3"), 1));
        const QString file =
            WriteFile(QStringLiteral("texts.csv"), CsvRows({{"phone", "name", "start"},
                                                            {"0701234567", "Anna", "20270101 08:00:00"},
                                                            {"12", "Bad", "20270101 08:00:00"},
                                                            {"0707654321", "Bo", "20270101 09:00:00"},
                                                            {"0707654322", "Cy", "20270101 10:00:00"}}));
        // A Qt message handler is a plain function pointer, so the lambda below cannot capture
        // anything and needs a static list. As that outlives the test, it is cleared first.
        static QStringList warnings;
        warnings.clear();
        // The handler replaced is kept and put back after the windows are closed. Messages on
        // other subjects are dropped in the meantime.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &M) {
                if (M.contains(QStringLiteral("QString::arg")) || M.contains(QStringLiteral("asprintf")))
                    warnings << M;
            });
        QStringList texts;
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            texts << Form.windowTitle();
            // Stays set through the analysis and the run, so the texts that stand in the label
            // only for a moment are collected as well.
            Form.OnProgress = [&](int) { texts << Form.lblRecordsInFile->text(); };
            QVERIFY(OpenThroughDialog(Form, file));
            texts << Form.lblRecordsInFile->text() << Form.dtpDate->toolTip() << Form.dtpTime->toolTip();
            QVERIFY2(Form.dtpDate->toolTip().contains(QStringLiteral("column 3")),
                     qPrintable(Form.dtpDate->toolTip()));
            // The third record is refused by the server: the run ends with the error box.
            FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignAddRecord"),
                                             TSpFault{22, false, QString(), 1, 1});
            // The second line of data is invalid and not sent, so the fault that lets one call
            // through refuses the third record, Bo.
            Form.btnImport->click();
            Form.OnProgress = nullptr;
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            for (int i = 0; i <= 10; ++i)
                texts << Form.Panel(i)->Value();
            for (int row = 0; row < 4; ++row)
                texts << Form.CounterPanel(row)->Value();
            texts << ReadLinesWithPython(Form.LogFile()->DBName());
            // A file gone from its panel.
            const QString log = Form.LogFile()->DBName();
            QVERIFY(QFile::remove(log));
            // The panel still names the log although the file is gone, so opening it has to bring
            // up the message. It is the second box, after the one for the refused record.
            Form.OpenPanelFile(Form.Panel(10));
            texts << MessageBoxHook::ShownTexts();
            QCOMPARE(MessageBoxHook::ShownTexts().value(1),
                     QStringLiteral("The file '%1' does not exist").arg(log));
        }));
        qInstallMessageHandler(previous);
        // Finds marks such as %1, %s, %d and %.1f. A percent sign followed by a space, as in "60%
        // of imported records", is no match.
        const QRegularExpression mark(QStringLiteral("%(\\d|s|d|\\d*\\.?\\d*f)"));
        QStringList unfilled;
        for (const QString &t : texts)
            if (mark.match(t).hasMatch())
                unfilled << t;
        QVERIFY2(unfilled.isEmpty(), qPrintable(unfilled.join(QStringLiteral(" | "))));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QStringLiteral(" | "))));
        QCOMPARE(ImportResultText(10),
                 QStringLiteral("The key '%s' occurs more than once in the key/value list"));
    }

    void aRunThatClosesByAKey()
    {
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerId~2"), 0));
        const QString adds = WriteFile(QStringLiteral("open.csv"), CsvRows({{"0701234567", "C1"}, {"0707654321", "C2"},
                                                                         {"0701112223", "C3"}}));
        // The four lines stand for four outcomes when closed by customerId: a match, the same
        // value again, a value no record has, and an empty value.
        const QString closes = WriteFile(QStringLiteral("close.csv"),
                                         CsvRows({{"0701234567", "C1"}, {"0701234567", "C1"}, {"0700000000", "C9"},
                                               {"0707654321", ""}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, adds));
            Form.btnImport->click();
            QVERIFY(OpenThroughDialog(Form, closes));
            // Another file: the counts of the run over the first are gone.
            QCOMPARE(Form.CounterPanel(0)->Value(), QString());
            Form.rbClose->click();
            // Qt calls a child of a hidden window not visible, so the note is only required to be
            // visible when the form itself is.
            QVERIFY(Form.lblCloseNote->isVisible() || !Form.isVisible());
            // Its warning sign is a sign: mostly yellow over its 16 pixels, not a dot of another colour.
            {
                const QImage sign = Form.imgWarning->pixmap().toImage();
                QCOMPARE(sign.size(), QSize(16, 16));
                int yellow = 0;
                for (int y = 0; y < sign.height(); ++y)
                    for (int x = 0; x < sign.width(); ++x) {
                        const QColor c = sign.pixelColor(x, y);
                        // The comparison adds 1 for a pixel that is nearly opaque and yellow. More
                        // than 40 of the 256 pixels have to be, which a small mark in a corner
                        // would not reach.
                        yellow += c.alpha() > 200 && c.red() > 200 && c.green() > 150 && c.blue() < 100;
                    }
                QVERIFY2(yellow > 40, qPrintable(QString::number(yellow)));
            }
            // The add run's counts do not stand under the close captions.
            QCOMPARE(Form.CounterPanel(0)->Caption(), QStringLiteral("Successfully closed in database"));
            QVERIFY(Form.CounterPanel(0)->Value().isEmpty() && Form.CounterPanel(1)->Value().isEmpty());
            QVERIFY(!Form.chAllowDuplicates->isEnabled());
            // The entry is looked up by its text, so the test does not depend on the order of the
            // keys in the box.
            Form.cbCloseBy->setCurrentIndex(Form.cbCloseBy->findText(QStringLiteral("customerId")));
            Form.btnImport->click();
            QCOMPARE(Form.CounterPanel(0)->Value(), QStringLiteral("1"));
            QCOMPARE(Form.CounterPanel(3)->Value(), QStringLiteral("1"));
            QCOMPARE(StoredStatus(QStringLiteral("0701234567")), QStringLiteral("closed"));
            // The line with this number had an empty customerId, and closing goes by the key
            // alone, so its record stays open.
            QCOMPARE(StoredStatus(QStringLiteral("0707654321")), QStringLiteral("open"));
            // Result 24 is in the log's details only; the empty key value is in the error file.
            QCOMPARE(ReadLinesWithPython(Form.ErrorFile()->DBName()), (QStringList{"0707654321;", ""}));
            const QStringList log = ReadLinesWithPython(Form.LogFile()->DBName());
            QVERIFY(log.contains(QStringLiteral("No record matched the criterion")));
            QVERIFY(log.contains(QStringLiteral("Duplicate value")));
            QVERIFY(log.contains(QStringLiteral("\t\tKey:       customerId")));
            QVERIFY(log.contains(QStringLiteral("\t\tValue:     C9")));

            // By phone number: the three numbers; a record to be reestablished later stays open unless asked.
            FBed.Servers->Host().Exec("UPDATE campaign_record SET latest_feedback = 'Reestablish later' WHERE "
                                      "phone_number1 = '0701112223'");
            // Of the three numbers, the first is closed already, the second is closed now, and the
            // third is held back by its feedback as long as the exception is ticked.
            QVERIFY(OpenThroughDialog(Form, adds));
            Form.cbCloseBy->setCurrentIndex(0);
            QVERIFY(Form.chExceptReestablish->isChecked());
            Form.btnImport->click();
            QCOMPARE(StoredStatus(QStringLiteral("0707654321")), QStringLiteral("closed"));
            QCOMPARE(StoredStatus(QStringLiteral("0701112223")), QStringLiteral("open"));
            Form.chExceptReestablish->setChecked(false);
            // The file is opened again so that its lines are analysed anew and not passed over
            // with the results of the run before.
            QVERIFY(OpenThroughDialog(Form, adds));
            Form.btnImport->click();
            QCOMPARE(StoredStatus(QStringLiteral("0701112223")), QStringLiteral("closed"));
        }));
    }

    // Add with its key cell left by Escape gives the new mapping no key: it is gone, and OK stores the
    // mappings as they were. Add with the offered key taken keeps it.
    void aMappingAddedAndEscapedIsNotStored()
    {
        QVERIFY(Start(QStringLiteral("phoneNumber1~1~customerName~2"), 0));
        const QString file = WriteFile(QStringLiteral("escaped.csv"), CsvRows({{"0701234567", "Anna"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            QVERIFY(RunInModal<TCampaignConfigForm>([&] { Form.btnFileFormat->click(); }, [&](TCampaignConfigForm &C) {
                const int rows = C.cggMappings->RowCount();
                C.btnAdd->click();
                QCOMPARE(C.cggMappings->CurrentEditor(), static_cast<QWidget *>(C.cbKey));
                QTest::keyClick(C.cbKey, Qt::Key_Escape);
                // The row goes away after the key press has been handled, so its removal is waited
                // for. The count of 2 mappings below then shows that the configuration has dropped
                // it too, not just the grid.
                QTRY_COMPARE(C.cggMappings->RowCount(), rows);
                QCOMPARE(C.Config()->Mappings().Count(), 2);
                QVERIFY(C.btnOK->isEnabled());
                C.btnOK->click();
            }));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT mapping_list FROM campaign_import_config WHERE campaign_name = "
                                               "'northSales'")),
                     QStringLiteral("phoneNumber1~1~customerName~2"));
            QVERIFY(RunInModal<TCampaignConfigForm>([&] { Form.btnFileFormat->click(); }, [&](TCampaignConfigForm &C) {
                C.btnAdd->click();
                // The key offered is noted before Return takes it, as the editor is closed
                // afterwards.
                const QString offered = C.cbKey->currentData().toString();
                QTest::keyClick(C.cbKey, Qt::Key_Return);
                SettleEvents();
                QCOMPARE(C.Config()->Mappings().Count(), 3);
                QVERIFY(C.MappingRow(offered) > 0);
                // Leaves the stored format as it was; this part is only about the mapping being
                // kept in the window.
                C.btnCancel->click();
            }));
        }));
    }

    // Every demo campaign of North and East that offers an import opens it with nothing to complain of: the
    // keys an import needs are the campaign's.
    void theDemoCampaignsAreImportable()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QStringList refused;
        int tried = 0;
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &Campaigns) {
            for (const char *area : {"North", "East"}) {
                ChooseArea(Campaigns.AreaFilter, QString::fromLatin1(area));
                // The keys are collected first and each campaign's row is looked up again when its
                // turn comes, so a grid that is rebuilt after a window closes does no harm.
                QStringList keys;
                for (int r = 1; r < Campaigns.rqg->RowCount(); ++r)
                    if (const TRQObject *c = Campaigns.rqg->RQObjects(r))
                        keys << c->DBName();
                for (const QString &key : keys) {
                    Campaigns.rqg->GoToCell(0, CampaignRowOfKey(Campaigns.rqg, key));
                    // Reset for each campaign, so the texts checked afterwards come from this one
                    // alone.
                    MessageBoxHook::Reset();
                    MessageBoxHook::Activate();
                    bool offered = false, opened = false;
                    RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); }, [&](TCampRecForm &Records) {
                        // A campaign the window offers no import for (by its state) is not tried.
                        offered = Records.btnImport->isEnabled();
                        if (offered)
                            opened = RunInModal<TCampaignImportForm>([&] { Records.btnImport->click(); },
                                                                     [](TCampaignImportForm &) {});
                    });
                    if (!offered)
                        continue;
                    // Counted so that the test cannot pass on an empty grid or with every import
                    // button off: more than 10 campaigns have to be tried.
                    ++tried;
                    if (!opened || !MessageBoxHook::ShownTexts().isEmpty())
                        refused << key + QLatin1Char(' ') + MessageBoxHook::ShownTexts().join(QLatin1Char('|'));
                }
            }
        }));
        QVERIFY(tried > 10);
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
    }

    void theFormatWindowPreviewsAndSaves()
    {
        QVERIFY(Start(QString(), 0));
        const QString file = WriteFile(QStringLiteral("format.csv"),
                                       CsvRows({{"0701234567", "Anna", "2027-01-02"}, {"0707654321", "Bo", "20270103 08:00:00"}}));
        QVERIFY(InImport([&](TCampaignImportForm &Form) {
            QVERIFY(OpenThroughDialog(Form, file));
            QCOMPARE(Form.Step(), 2);
            // RunInModal() tells whether the window came up at all, which is checked after it has
            // closed. Without that, a window that never opened would skip all the checks inside.
            bool shown = RunInModal<TCampaignConfigForm>([&] { Form.btnFileFormat->click(); }, [&](TCampaignConfigForm &C) {
                QCOMPARE(C.windowTitle(),
                         QStringLiteral("Quor Admin campaign file format configuration: North sales format.csv"));
                QCOMPARE(C.CheckCode(), 4);
                QCOMPARE(C.lblConfigurationProblem->text(), ImportCheckFormatText(4));
                QVERIFY(!C.btnOK->isEnabled());
                for (QWidget *w : std::initializer_list<QWidget *>{C.edtDelimiter, C.cbTaskType, C.sedSkipRows})
                    QVERIFY(!TCampaignConfigForm::IsErrorColoured(w));
                // "Other" with an empty edit, then "|".
                C.rbOther->click();
                QVERIFY(TCampaignConfigForm::IsErrorColoured(C.edtDelimiter));
                C.edtDelimiter->setText(QStringLiteral("|"));
                QVERIFY(!TCampaignConfigForm::IsErrorColoured(C.edtDelimiter));
                // No line of the file contains the sign, so each line is shown as one column. With
                // the semicolon it falls into three.
                QCOMPARE(C.sgInputFile->columnCount(), 1);
                C.rbSemiColon->click();
                QCOMPARE(C.sgInputFile->columnCount(), 3);
                QCOMPARE(C.sgInputFile->item(0, 2)->text(), QStringLiteral("Column 3"));
                // Mappings added up to every key; Add opens the new mapping's key for choosing.
                C.btnAdd->click();
                QCOMPARE(C.cggMappings->CurrentEditor(), static_cast<QWidget *>(C.cbKey));
                {
                    // Add makes the new mapping's row current. The row is kept because the key is
                    // read from it after the editor has stored the choice.
                    const int added = C.cggMappings->Row();
                    QVERIFY(C.cbKey->count() > 1);
                    const QString chosen = C.cbKey->itemData(C.cbKey->count() - 1).toString();
                    C.cbKey->setCurrentIndex(C.cbKey->count() - 1);
                    C.cggMappings->CommitEditor();
                    QCOMPARE(C.cggMappings->RQObjects(added)->DBName(), chosen);
                    // Deleting works on the current row, so the added one is made current first.
                    C.cggMappings->GoToCell(0, added);
                }
                C.DeleteMapping();
                C.AddMapping();
                // A new mapping stands in the row before the last one of the grid, hence the 2.
                const int row = C.cggMappings->RowCount() - 2;
                C.SetRowKey(row, QStringLiteral("phoneNumber1"));
                C.SetRowColumn(row, 1);
                QCOMPARE(C.CheckCode(), 0);
                QVERIFY(C.btnOK->isEnabled());
                C.AddMapping();
                C.SetRowKey(C.cggMappings->RowCount() - 2, QStringLiteral("dateTimeStart"));
                C.SetRowColumn(C.cggMappings->RowCount() - 2, 3);
                // The mapping added last has the last column of the preview. Note the order of
                // arguments: item() takes the row first, Marked() the column first.
                const int dateCol = C.sgPreview->columnCount() - 1;
                QCOMPARE(C.sgPreview->item(1, dateCol)->text(), QStringLiteral("Invalid date format: 2027-01-02"));
                QVERIFY(C.PreviewMarks().Marked(dateCol, 1));
                QVERIFY(!C.PreviewMarks().Marked(dateCol, 2));
                QCOMPARE(C.sgPreview->item(0, dateCol)->text(), QStringLiteral("dateTimeStart (3)"));
                // Each click takes one more key, and the button goes off when none is left, which
                // ends the loop with as many mappings as there are keys.
                while (C.btnAdd->isEnabled())
                    C.btnAdd->click();
                QCOMPARE(C.Config()->Mappings().Count(), C.Config()->ImportKeys().Count());
                // The outgoing address stays.
                C.cggMappings->GoToCell(0, C.MappingRow(QStringLiteral("outgoingAddress")));
                QVERIFY(!C.btnDel->isEnabled());
                // Called directly as well, since the button is off: the method itself has to
                // refuse, not just the button.
                C.DeleteMapping();
                QVERIFY(C.MappingRow(QStringLiteral("outgoingAddress")) > 0);
                C.cggMappings->GoToCell(0, C.MappingRow(QStringLiteral("customerId")));
                C.btnDel->click();
                QCOMPARE(C.MappingRow(QStringLiteral("customerId")), -1);
                // Skipping every line.
                C.sedSkipRows->SetValue(2);
                // The file has two lines, so skipping two leaves none to import, which is the
                // fault marked at the number of rows to skip.
                QCOMPARE(C.CheckCode(), 6);
                QVERIFY(TCampaignConfigForm::IsErrorColoured(C.sedSkipRows));
                C.sedSkipRows->SetValue(0);
                // The file changed on disk: both grids again.
                QVERIFY(WriteCsvWithPython(file, CsvRows({{"0701234567", "Anna", "20270102 08:00:00", "x"}}),
                                           QStringLiteral(";"), QStringLiteral("utf-8")));
                // The window notices the change by itself some time later, so the fourth column is
                // waited for.
                QTRY_COMPARE_WITH_TIMEOUT(C.sgInputFile->columnCount(), 4, 5000);
                QVERIFY(C.Changed());
                // Cancel: nothing stored.
                C.btnCancel->click();
            });
            QVERIFY(shown);
            // The format was stored with an empty mapping, and Cancel left it so. Qt treats a null
            // and an empty string as equal here.
            QCOMPARE(FBed.Value(QStringLiteral("SELECT mapping_list FROM campaign_import_config WHERE campaign_name = "
                                               "'northSales'")),
                     QString());
            QVERIFY(Form.Config()->Mappings().Count() == 0);
            // Analysed again after the window, even after Cancel.
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("File format: No telephone number mapping specified!"));

            // OK stores; a refused save keeps the window open.
            shown = RunInModal<TCampaignConfigForm>([&] { Form.btnFileFormat->click(); }, [&](TCampaignConfigForm &C) {
                C.AddMapping();
                C.SetRowKey(C.cggMappings->RowCount() - 2, QStringLiteral("phoneNumber1"));
                C.SetRowColumn(C.cggMappings->RowCount() - 2, 1);
                QVERIFY(C.btnOK->isEnabled());
                // Refuses the first call that stores the configuration and lets the next one
                // through, so the same window can be tried twice.
                FBed.Servers->Host().InjectFault(QStringLiteral("CampaignImportConfigChange2"),
                                                 TSpFault{4, false, QString(), 0, 1});
                bool raised = false;
                // The save runs within the click, so its exception comes out here. Catching it
                // lets the test go on to show that the window stayed open and that a second OK
                // stores the format and closes it.
                try {
                    C.btnOK->click();
                } catch (const std::exception &) {
                    raised = true;
                }
                QVERIFY(raised);
                QVERIFY(C.isVisible());
                C.btnOK->click();
                QVERIFY(!C.isVisible());
            });
            QVERIFY(shown);
            QCOMPARE(FBed.Value(QStringLiteral("SELECT mapping_list FROM campaign_import_config WHERE campaign_name = "
                                               "'northSales'")),
                     QStringLiteral("phoneNumber1~1"));
            // The file was rewritten with a single line while the window was first open, and no
            // row is skipped, so one record is ready.
            QCOMPARE(Form.lblRecordsInFile->text(), QStringLiteral("Input file: 1 records ready for import"));
        }));
    }
};

QTEST_MAIN(TCampaignImportFrmAdminTest)
#include "campaignimportfrm_admin_qtest.moc"
