// The window "Web SDK" inside Admin against the three test servers: the company name deciding what may
// be edited, the save of origins and switch in one transaction, a refused switch rolling the origins back,
// the questions of Cancel and of the area change, the OK rule, unread origins, and the export.
#include "channels/gui/websdkfrm.h"

#include "channels/websdk.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "testserver/gateway.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Goes through the grid's own editor, so the checks of a committed cell run as they do for a user.
// If the cell opens no line editor, the text is dropped without an error and only the commit runs,
// so a caller has to check the outcome itself.
void WsTypeInCell(TRQGridFrame *Grid, int Row, const QString &Text)
{
    Grid->GoToCell(0, Row);
    Grid->Edit(0, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// The last row is where a new origin is entered; with a RowCount of 3 that is row 2. After the
// commit the origin stands in row 1 and not here, because new origins go to the front of the list.
int WsBlankRow(TRQGridFrame *Grid)
{
    return Grid->RowCount() - 1;
}

} // namespace

// Every test starts from the rows that init() inserts. Changes to parameters and areas are made
// before FBed.Start(), the form is used inside InWindow(), and the stored rows are mostly compared
// after the window is gone. QCOMPARE and QVERIFY inside the lambda only leave the lambda, which is
// why the result of InWindow() is verified too.
class TWebSDKFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TWebSDKForm> FBed{QStringLiteral("actWebSDK")};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TWebSDKForm &)> &Inside) { return FBed.InWindow(Inside); }
    // The rows come sorted by position, so the first entry is the one stored at position 0. An
    // empty area name selects the settings of the system without areas.
    QStringList Stored(const QString &Area)
    {
        return FBed.Column(
            QStringLiteral("SELECT allowed_origin FROM websdk_origin WHERE orgarea_name = '%1' ORDER BY position")
                .arg(Area));
    }
    // Gives the stored flag as text, "1" for on and "0" for off, so the tests compare strings and
    // not booleans.
    QString Switch(const QString &Area)
    {
        return FBed.Value(
            QStringLiteral("SELECT enable_webapi FROM websdk_orgarea_param WHERE orgarea_name = '%1'").arg(Area));
    }
    // An UPDATE changes nothing when the row is absent, so this relies on the parameter already
    // being in the table. The form reads the name once, in its constructor, so the call has to
    // come before the window opens.
    void CompanyName(const QString &Name)
    {
        Host().Exec(QStringLiteral("UPDATE param SET param_value = '%1' WHERE param_name = 'pellorUrlCompanyName'")
                        .arg(Name));
    }
    // Makes the window open with its area filter and take the company name from the area's
    // property instead of the system parameter.
    void Multitenant()
    {
        Host().Exec("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', 'websdk', "
                    "'Web SDK')");
        // The user gets two areas, North and South; the tests choose them in the filter by these
        // display names.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // There is one origin for the system and one for North, but none for South, so changing to
        // South has to give an empty list.
        Host().Exec("INSERT INTO websdk_origin (orgarea_name, position, allowed_origin) VALUES "
                    "('', 0, 'https://one.example'), ('nor', 0, 'https://north.example')");
        // Only the system has a row for the switch, and it is on. North has none, so its check box
        // is expected to be off.
        Host().Exec("INSERT INTO websdk_orgarea_param (orgarea_name, enable_webapi) VALUES ('', 1)");
    }
    void cleanup()
    {
        // Injected faults and the export hook outlast a test's own scope. The hook of
        // exportReadBack holds references to that test's local variables, so it must not stay set
        // once the test has returned.
        Host().ClearFaults();
        SetExportDialogHook(nullptr);
        FBed.EndChecked();
    }

    // The demo on a system without areas (its own kind): a company name, the web API on, origins shown
    // and editable.
    void theDemoFillsTheWindow()
    {
        // The rows from init() go first, so what the window shows afterwards comes from the demo
        // data alone.
        Host().Exec("DELETE FROM websdk_origin");
        Host().Exec("DELETE FROM websdk_orgarea_param");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            QCOMPARE(form.lblCompany->text(), QStringLiteral("Company name in URL:s \u2013 quor"));
            QVERIFY(!form.rqgOrigins->ReadOnly());
            QVERIFY(form.chWebAPI->isEnabled() && form.chWebAPI->isChecked());
            // Origins are listed from row 1 on, and empty cells are skipped because the grid also
            // has a blank row for new entries.
            QStringList origins;
            for (int r = 1; r < form.rqgOrigins->RowCount(); ++r)
                if (!form.rqgOrigins->Cells(0, r).isEmpty())
                    origins << form.rqgOrigins->Cells(0, r);
            QCOMPARE(origins.size(), 2);
        }));
    }

    // No company name is set here, and that alone locks the grid and the switch: the origins
    // themselves are read without trouble.
    void withoutCompanyNameReadOnly()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Web SDK"));
            QVERIFY(!form.AreaFilter->isVisible());
            QCOMPARE(form.lblCompany->text(), QStringLiteral("Company name in URL:s"));
            QVERIFY(form.imgWarning->isVisible());
            QCOMPARE(form.imgWarning->toolTip(),
                     QStringLiteral("\"Company name in URL:s\" has not been configured yet, so the settings below "
                                    "will have no effect in Quor Web SDK.\r\nSet a valid name for the system "
                                    "parameter 'companyNameInURLs'."));
            QVERIFY(form.rqgOrigins->ReadOnly());
            QVERIFY(!form.chWebAPI->isEnabled());
            // The stored settings are shown all the same.
            QVERIFY(form.chWebAPI->isChecked());
            QCOMPARE(form.rqgOrigins->Cells(0, 1), QStringLiteral("https://one.example"));
            QCOMPARE(form.chWebAPI->toolTip(), QStringLiteral("Enables features like e.g. online widgets."));
            // Nothing was changed, so Cancel has to close without a question; the empty list of
            // message texts checked below proves it.
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
    }

    void okSavesOriginsAndSwitchTogether()
    {
        CompanyName(QStringLiteral("quor"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            QCOMPARE(form.lblCompany->text(), QStringLiteral("Company name in URL:s \u2013 quor"));
            QVERIFY(!form.imgWarning->isVisible());
            QVERIFY(!form.rqgOrigins->ReadOnly());
            QVERIFY(form.chWebAPI->isEnabled());
            WsTypeInCell(form.rqgOrigins, WsBlankRow(form.rqgOrigins), QStringLiteral("https://two.example"));
            QCOMPARE(form.Origins()->Count(), 2);
            // The form listens to the clicked signal, which setChecked() does not emit. A real
            // click is needed for the new state to reach the origins object.
            form.chWebAPI->click();
            QVERIFY(!form.Origins()->EnableWebApi());
            // Reading the settings has already logged calls. Clearing the log leaves just the
            // calls of the save for the checks below.
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        // The added origin went to index 0 of the list, and the list is sent from index 0 on, so
        // it is stored before the older one.
        QCOMPARE(Stored(QString()), (QStringList{QStringLiteral("https://two.example"), QStringLiteral("https://one.example")}));
        QCOMPARE(Switch(QString()), QStringLiteral("0"));
        const QStringList calls = Host().CallLog();
        QVERIFY(calls.contains(QStringLiteral("WebSDKChangeAllowedOrigin2")));
        QVERIFY(calls.contains(QStringLiteral("WebSDKChangeOrgAreaParam2")));
    }

    void refusedSwitchKeepsTheOriginsToo()
    {
        CompanyName(QStringLiteral("quor"));
        QVERIFY(FBed.Start());
        // The fault hits the second of the two calls of the save. The origins have been accepted
        // by then, which is the case where a save without a shared transaction would leave half of
        // the change behind.
        TSpFault fault;
        fault.ResultCode = 3;
        fault.FaultMessage = QStringLiteral("Unknown organisation area.");
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("WebSDKChangeOrgAreaParam2"), fault);
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            WsTypeInCell(form.rqgOrigins, WsBlankRow(form.rqgOrigins), QStringLiteral("https://two.example"));
            form.chWebAPI->click();
            Host().ClearCallLog();
            form.btnOK->click();
            // Both calls were made, origins first, in the order in which BatchMod queues them. The
            // list is nevertheless the old one in the database, so the refused switch has undone a
            // change that had already been sent.
            QCOMPARE(Host().CallLog(), (QStringList{QStringLiteral("WebSDKChangeAllowedOrigin2"),
                                                    QStringLiteral("WebSDKChangeOrgAreaParam2")}));
            QCOMPARE(Stored(QString()), QStringList{QStringLiteral("https://one.example")});
            QVERIFY(form.isVisible());
            // Only the start is compared, since the reason follows after it.
            QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                         QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().value(0)));
            // A failed save must not lose the user's input: both origins are still in the object
            // and it still counts as unsaved, so OK can be tried again and Cancel asks.
            QCOMPARE(form.Origins()->Count(), 2);
            QVERIFY(!form.Origins()->IsSaved());
            // The new origin, the newest, stands first.
            QCOMPARE(form.rqgOrigins->Cells(0, 1), QStringLiteral("https://two.example"));
            QCOMPARE(form.rqgOrigins->Cells(0, 2), QStringLiteral("https://one.example"));
            // The answer No throws the edits away and closes, and the database keeps its one
            // origin and the switch at "1".
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QString()), QStringList{QStringLiteral("https://one.example")});
        QCOMPARE(Switch(QString()), QStringLiteral("1"));
    }

    void cancelAsksAndCancelKeeps()
    {
        CompanyName(QStringLiteral("quor"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            form.chWebAPI->click();
            // The answer has to be in place before the click, because the question is asked and
            // answered within it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnCancel->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Do you want to save changes?"));
            // The switch is still changed after the first Cancel, so the same button asks again;
            // Yes then saves through the same path as OK, and the window closes.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Switch(QString()), QStringLiteral("0"));
    }

    void invalidChangedOriginDisablesOK()
    {
        CompanyName(QStringLiteral("quor"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            QVERIFY(form.btnOK->isEnabled());
            // A text the editor refuses: the message, the cell unchanged, OK still enabled.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            WsTypeInCell(form.rqgOrigins, 1, QStringLiteral("https://one.example"));
            // The text already stands in row 1, so the entry in the blank row is refused. A
            // refused text never reaches the list, which is why OK stays enabled.
            WsTypeInCell(form.rqgOrigins, WsBlankRow(form.rqgOrigins), QStringLiteral("https://one.example"));
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Duplicate origin"));
            QVERIFY(form.btnOK->isEnabled());
            // An origin changed to a failing text (as read from elsewhere): OK off until corrected.
            WsTypeInCell(form.rqgOrigins, WsBlankRow(form.rqgOrigins), QStringLiteral("https://two.example"));
            // AddOrigin inserts at index 0, so the origin just typed is item 0 and the stored one
            // has moved to item 1.
            TOrigin *added = form.Origins()->GetItem(0);
            // Setting the value on the object goes past the grid's editor and its duplicate check.
            // Nothing tells the form about it, so the test has to start the OK rule itself, queued
            // here and directly further down.
            added->SetValue(QStringLiteral("https://one.example"));
            form.QueueUpdateOK();
            // The queued rule runs after the current event. QTRY_VERIFY lets the event loop turn
            // until the button changes, where a plain QVERIFY would look too early.
            QTRY_VERIFY(!form.btnOK->isEnabled());
            added->SetValue(QStringLiteral("https://three.example"));
            form.UpdateOK();
            QVERIFY(form.btnOK->isEnabled());
            // ... or deleted.
            added->SetValue(QStringLiteral("https://one.example"));
            form.UpdateOK();
            QVERIFY(!form.btnOK->isEnabled());
            // The row is looked up from the object, so the test does not depend on where the grid
            // shows it.
            form.rqgOrigins->GoToCell(0, form.rqgOrigins->RowOf(added));
            form.rqgOrigins->StdDel();
            // The origin was never saved, so deleting it takes it out of the list at once: the
            // count goes from 2 to 1, with no item left that is marked as deleted.
            QCOMPARE(form.Origins()->Count(), 1);
            // The deletion may update OK through the queued rule, hence the waiting check again.
            QTRY_VERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
        }));
        QCOMPARE(Stored(QString()), QStringList{QStringLiteral("https://one.example")});
    }

    void multitenantAreasWithTheirNames()
    {
        Multitenant();
        // North gets a company name and South does not, so one test covers both an editable and a
        // locked area.
        Host().Exec("INSERT INTO orgarea_property (orgarea_name, pellor_url_company_name) VALUES ('nor', 'north')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            QVERIFY(form.AreaFilter->isVisible());
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.lblCompany->text(), QStringLiteral("Company name in URL:s \u2013 north"));
            QCOMPARE(form.rqgOrigins->Cells(0, 1), QStringLiteral("https://north.example"));
            QVERIFY(!form.chWebAPI->isChecked());
            QVERIFY(!form.rqgOrigins->ReadOnly());
            WsTypeInCell(form.rqgOrigins, WsBlankRow(form.rqgOrigins), QStringLiteral("https://new.example"));
            // With Cancel, SaveIfChanged returns false and the area change is not allowed: the
            // filter stays on North and the list keeps its two origins, one stored and one typed.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(form.Origins()->Count(), 2);
            // No allows the change without saving. The typed origin is lost when the list is read
            // again for South, and North's stored list is checked after the window has closed.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
            QCOMPARE(form.lblCompany->text(), QStringLiteral("Company name in URL:s"));
            QVERIFY(form.imgWarning->isVisible());
            // The last sentence of the hint depends on the kind of system; with areas it points to
            // the organisation area window and not to the system parameter.
            QVERIFY(form.imgWarning->toolTip().endsWith(
                QStringLiteral("Set this in the organisation area window, using a one time ticket for elevated "
                               "access.")));
            QVERIFY(form.rqgOrigins->ReadOnly());
            QCOMPARE(form.Origins()->Count(), 0);
            QCOMPARE(form.OriginsExportHeader().value(0), QStringLiteral("Organisation area: South"));
        }));
        QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Do you want to save changes?"));
        QCOMPARE(Stored(QStringLiteral("nor")), QStringList{QStringLiteral("https://north.example")});
    }

    void unreadOriginsReadOnly()
    {
        CompanyName(QStringLiteral("quor"));
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("Read refused");
        fault.Times = 1;
        QVERIFY(FBed.Start());
        // The origins are read while the form is being built, so the fault has to be in place
        // before InWindow().
        Host().InjectFault(QStringLiteral("WebSDKGetAllowedOrigin2"), fault);
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            QVERIFY(form.Origins()->OriginsLoadFailed());
            QVERIFY(form.rqgOrigins->ReadOnly());
            QCOMPARE(form.rqgOrigins->toolTip(), QStringLiteral("The allowed origins could not be read."));
            // A failed read locks the grid but not the switch, so the switch can still be changed
            // and saved on its own.
            form.chWebAPI->click();
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Sending the origins here would replace the stored list with the empty one left by the
        // failed read. Only the call for the switch may go out.
        QVERIFY(!Host().CallLog().contains(QStringLiteral("WebSDKChangeAllowedOrigin2")));
        QVERIFY(Host().CallLog().contains(QStringLiteral("WebSDKChangeOrgAreaParam2")));
        QCOMPARE(Stored(QString()), QStringList{QStringLiteral("https://one.example")});
    }

    void exportReadBack_data()
    {
        // The suffix serves as the row's name, as the ending of the file and as the choice of the
        // file type.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    void exportReadBack()
    {
        QFETCH(QString, suffix);
        CompanyName(QStringLiteral("quor"));
        QVERIFY(FBed.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("websdk.") + suffix);
        QString proposed;
        // Stands in for the file dialog: it notes the proposed name, puts the test's own file in
        // its place and returns true to go on with the export.
        SetExportDialogHook([&](TExportDialogRequest &r) {
            proposed = r.FileName;
            r.ChosenFile = file;
            // The filter is chosen by its place in the request's own type map, so the test does
            // not rely on a fixed order of the file types.
            r.ChosenFilter = int(r.TypeMap.indexOf(suffix == QLatin1String("csv") ? ftCSV : ftXLSX));
            return true;
        });
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.show();
            form.rqgOrigins->Button(gbExport)->click();
        }));
        QVERIFY(QFile::exists(file));
        QVERIFY2(proposed.startsWith(QStringLiteral("Web SDK")), qPrintable(proposed));
        // Either script leaves the sheet in "rows" as lists of strings, so the same printing code
        // can follow. The encoding utf-8-sig drops a byte order mark if the file has one, and
        // empty cells of the workbook become empty strings.
        const QString script = suffix == QLatin1String("csv")
            ? QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig')))\n")
            : QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "rows=[[('' if c is None else str(c)) for c in r] for r in ws.iter_rows(values_only=True)]\n");
        QProcess py;
        // Prints one line for each row with its filled cells joined by "|". The lines are joined
        // by "|" as well below, so the whole sheet can be compared as a single text.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  script + QStringLiteral("for r in rows:\n  print('|'.join(c for c in r if c))\n"), file});
        QVERIFY(py.waitForFinished(30000));
        const QString all = QString::fromUtf8(py.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                .join(QLatin1Char('|'));
        // Only the end is compared, so rows before the company name are not fixed by this test.
        // The "x" stands for the switch being on.
        QVERIFY2(all.endsWith(QStringLiteral("Company name in URL:s: quor|Enable WebAPI: x|Allowed origins|"
                                             "https://one.example")),
                 qPrintable(all));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Without the variable the test counts as skipped, not failed, so a normal run writes no
        // picture.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        Host().Exec("DELETE FROM websdk_origin");
        Host().Exec("DELETE FROM websdk_orgarea_param");
        // These come on top of North and South from init(), so the picture is taken with four
        // areas for the user.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'est', 'East'), ('admin', 'wst', 'West')");
        Multitenant();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWebSDKForm &form) {
            form.resize(520, 360);
            form.show();
            // Grabbing the window before it is exposed could give a picture with an unfinished
            // layout.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // South has no company name: the warning, with the stored settings shown.
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            SettleEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("websdk.png"), "PNG"));
        }));
    }
};

// Makes the application object that widgets need and runs the slots above. The moc file is
// included after it because the test class, with its Q_OBJECT, is declared in a source file and
// not in a header.
QTEST_MAIN(TWebSDKFormTest)
#include "websdkfrm_admin_qtest.moc"
