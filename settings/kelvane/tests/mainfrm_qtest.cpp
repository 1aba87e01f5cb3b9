// Kelvane's main window on temporary hives: editing, saving and reading back connections, revert and
// close questions, the two modes, the refusals of invalid input and of failed writes.
#include "kelvane_helper.h"

#include "settings/connections.h"
#include "settings/kelvane/choosemodefrm.h"
#include "settings/kelvane/connectionaddressfrm.h"
#include "settings/kelvane/folderlists.h"
#include "settings/kelvane/mainfrm.h"
#include "settings/rqregistry.h"
#include "shell/kit/about.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include <csignal>

#include <memory>

namespace {

// Holds the DefaultConnection value and one subkey per connection. Below a connection there is one
// subkey per endpoint, named after the server, with its Port value.
const QString ConnKey = QStringLiteral("Software\\Quor\\Connections");

// "Main" gives Software\Quor\Connections\Main. The name is inserted as it is, so a backslash in it
// would add another key level.
QString ConnPath(const QString &name)
{
    return ConnKey + QStringLiteral("\\") + name;
}

// Adds a connection through the input box.
void AddConnection(TMainFrm &frm, const QString &name)
{
    // The watcher has to be armed before the click: click() does not return until the modal box is
    // closed, so nothing after it could fill the box in. The name is captured by value because the
    // action runs later, from the event loop.
    WhenModal<QInputDialog>([name](QInputDialog *box) {
        box->setTextValue(name);
        box->accept();
    });
    // When this returns, the box is closed and the connection is in the list, so callers can check
    // the result at once.
    frm.btnNewConnection->click();
}

// Adds an endpoint through the endpoint dialog; an empty port text keeps the dialog's port.
void AddEndpoint(TMainFrm &frm, const QString &server, const QString &port = QString())
{
    // Armed before the click for the same reason as in AddConnection: the dialog blocks until its
    // OK button is clicked from inside the action.
    WhenModal<TConnectionAddressFrm>([server, port](TConnectionAddressFrm *dlg) {
        dlg->edtServerName->setText(server);
        // With no port given, the endpoint gets the number the dialog opens with; the tests expect
        // 14711.
        if (!port.isEmpty())
            dlg->sedPort->setText(port);
        dlg->btnOK->click();
    });
    frm.btnNewConnAddress->click();
}

// Arranges a stored connection with one endpoint.
void StoreConnection(TRootKey root, const QString &name, const QString &server, int port)
{
    // Writes straight to the hive, without a window. Main with srv1 and 14711 gives the key Main
    // with LocationName "Floor 2" and below it the key srv1 with Port 14711. Opening a key for
    // writing creates it if it is missing. No default connection is set here.
    TKelvaneHives::PutString(root, ConnPath(name), QStringLiteral("LocationName"), QStringLiteral("Floor 2"));
    TKelvaneHives::PutInteger(root, ConnPath(name) + QStringLiteral("\\") + server, QStringLiteral("Port"),
                              port);
}

} // namespace

// The tests follow one pattern: arrange the hives, arm a WhenModal watcher or queue message
// answers, build a TMainFrm, act on its widgets, then check the window and the hives separately.
// The order matters, because both the constructor and the clicks can open modal dialogs that block
// until they are answered. Tests for administrators replace the check set in init before they
// build the window.
class MainFrmTest : public QObject
{
    Q_OBJECT

private slots:
    // The same test object serves all tests, so the counter is set back here along with the new
    // hives.
    void init()
    {
        FHives = std::make_unique<TKelvaneHives>();
        FTerminations = 0;
        // Ending the program is replaced by counting, so a start that gives up can be checined
        // with Terminated() and FTerminations while the test process lives on.
        TMainFrm::SetTerminator([this] { ++FTerminations; });
        SetUserAdminCheck([] { return false; });
    }
    // The terminator captures this object and is static in TMainFrm, so it is taken out again.
    // Watchers left over from dialogs that did not come are deleted before the hives go.
    void cleanup()
    {
        StopModalWatchers();
        TMainFrm::SetTerminator({});
        FHives.reset();
    }

    void administratorRule_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("admin");
        // User id 0 is enough by itself, even when the machine hive cannot be written.
        QTest::newRow("root") << 0u << false << true;
        // For other users the write access to the machine hive decides; this row and the next
        // differ in nothing else.
        QTest::newRow("user, machine hive writable") << 1000u << true << true;
        QTest::newRow("user, machine hive read-only") << 1000u << false << false;
    }
    void administratorRule()
    {
        QFETCH(uint, uid);
        QFETCH(bool, writable);
        QFETCH(bool, admin);
        // The rule is called directly with its two inputs, so the test does not depend on the user
        // who runs it.
        QCOMPARE(IsAdministrator(uid_t(uid), writable), admin);
    }

    // Goes the whole way round: edits through the widgets, a save, the raw values in the hive, and
    // then a second window that loads them. The raw values are checked apart from the second
    // window, so an error made alike in saving and loading would still show.
    void connectionWithTwoEndpointsReadBackAfterRestart()
    {
        {
            TMainFrm frm;
            QVERIFY(!frm.Terminated());
            QVERIFY(!frm.Touched());
            AddConnection(frm, QStringLiteral("Main"));
            AddConnection(frm, QStringLiteral("Backup"));
            // A connection just added becomes the selected one.
            QCOMPARE(frm.SelectedConnection()->Name(), QStringLiteral("Backup"));
            // Row 0 of the grid is the header. Main was added first and so stands in row 1.
            frm.SelectConnectionRow(1);
            QCOMPARE(frm.SelectedConnection()->Name(), QStringLiteral("Main"));
            AddEndpoint(frm, QStringLiteral("srv1.example.com"), QStringLiteral("15000"));
            AddEndpoint(frm, QStringLiteral("srv2.example.com"));
            // Cells takes the column first and then the row: the second endpoint is in row 2,
            // server in column 0 and port in column 1.
            QCOMPARE(frm.cggDetails->Cells(0, 2), QStringLiteral("srv2.example.com"));
            QCOMPARE(frm.cggDetails->Cells(1, 2), QStringLiteral("14711"));
            frm.edtLocationName->setFocus();
            // Sent as key events, so the change takes the same way as a user's typing.
            QTest::keyClicks(frm.edtLocationName, QStringLiteral("Floor 3"));
            frm.btnSetDefaultConnection->click();
            // Column 1 is the Default column; "x" marks the default and the other rows are empty.
            QCOMPARE(frm.cggConnections->Cells(1, 1), QStringLiteral("x"));
            QCOMPARE(frm.cggConnections->Cells(1, 2), QString());
            QVERIFY(frm.Touched());
            QVERIFY(frm.windowTitle().endsWith(QStringLiteral(" *")));
            // The default connection cannot be removed.
            QVERIFY(!frm.btnRemoveConnection->isEnabled());
            frm.actSave->trigger();
            QVERIFY(!frm.Touched());
            // The title without " *" is the visible sign that nothing is left to save.
            QCOMPARE(frm.windowTitle(), QStringLiteral("Personal settings for 'anna'"));
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        }
        // What the other client programs read.
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey),
                 (QStringList{QStringLiteral("Backup"), QStringLiteral("Main")}));
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection")),
                 QStringLiteral("Main"));
        QCOMPARE(
            TKelvaneHives::GetInteger(HKEY_CURRENT_USER, ConnPath("Main") + "\\srv1.example.com", "Port"),
            15000);
        // The port was not typed by the test, yet it is written out, so readers of the store need
        // no default of their own.
        QCOMPARE(
            TKelvaneHives::GetInteger(HKEY_CURRENT_USER, ConnPath("Main") + "\\srv2.example.com", "Port"),
            14711);
        // A personal save leaves the machine-wide stamp alone.
        QCOMPARE(TKelvaneHives::GetString(HKEY_LOCAL_MACHINE, "Software\\Quor", "LatestUpdate"), QString());

        TMainFrm again;
        // The model belongs to the second window, so what follows comes from the hive and not from
        // the edits above.
        TRQConnections *model = again.Connections();
        QCOMPARE(model->Count(), 2);
        TRQConnection *main = model->FindByName(QStringLiteral("Main"));
        QVERIFY(main);
        // Compared as pointers: the default has to be the very object in the list and not a copy
        // with the same name.
        QCOMPARE(model->DefaultConnection(), main);
        QCOMPARE(main->Details().Count(), 2);
        QCOMPARE(main->Details()[0]->ServerName(), QStringLiteral("srv1.example.com"));
        QCOMPARE(main->Details()[0]->Port(), 15000);
        QCOMPARE(main->Details()[1]->ServerName(), QStringLiteral("srv2.example.com"));
        QCOMPARE(main->Details()[1]->Port(), 14711);
        QCOMPARE(main->LocationName(), QStringLiteral("Floor 3"));
        // The test did not choose a storage; this and the endpoint update below are the values a
        // new connection gets.
        QCOMPARE(main->DnStorage(), QStringLiteral("current_user"));
        QVERIFY(main->UpdateConnectionEndpoints());
        // The default connection's row is selected at start.
        QCOMPARE(again.SelectedConnection(), main);
        QCOMPARE(again.edtLocationName->text(), QStringLiteral("Floor 3"));
        QVERIFY(!again.Touched());
    }

    // Both rows start with one stored and one unsaved connection. OK brings the count back to 1,
    // Cancel leaves it at 2.
    void revert_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("connections");
        QTest::addColumn<bool>("touched");
        QTest::newRow("OK discards") << int(QMessageBox::Ok) << 1 << false;
        QTest::newRow("Cancel keeps") << int(QMessageBox::Cancel) << 2 << true;
    }
    void revert()
    {
        QFETCH(int, answer);
        QFETCH(int, connections);
        QFETCH(bool, touched);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        // The unsaved connection lives in the window's model alone, which is why the hive holds
        // just Main for both answers at the end.
        AddConnection(frm, QStringLiteral("Unsaved"));
        QCOMPARE(frm.Connections()->Count(), 2);
        // Queued before the action, since trigger() asks the question before it returns.
        MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
        frm.actRevert->trigger();
        QCOMPARE(
            MessageBoxHook::ShownTexts(),
            QStringList{QStringLiteral("Do you want to revert to saved data and lose all your changes?")});
        QCOMPARE(frm.Connections()->Count(), connections);
        QCOMPARE(frm.Touched(), touched);
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey), QStringList{QStringLiteral("Main")});
    }

    void closeWithUnsavedEdits_data()
    {
        // The answers are passed as int because MessageBoxHook::Escape goes through the same
        // column as the real buttons.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Cancel stays open") << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("Yes saves and closes") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("No closes unsaved") << int(QMessageBox::No) << true << false;
        // Escape or the close box on the question: as Cancel, the window stays with its changes.
        QTest::newRow("Escape stays open") << int(MessageBoxHook::Escape) << false << false;
    }
    // Closes twice: first unchanged, which must not ask, then with an added connection, which asks
    // once.
    void closeWithUnsavedEdits()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        TMainFrm frm;
        frm.show();
        // Without changes the window closes without a question.
        QVERIFY(frm.close());
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        // The first close hid the window; it is shown again so that the second close starts from
        // an open one.
        frm.show();
        AddConnection(frm, QStringLiteral("Main"));
        MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
        QCOMPARE(frm.close(), closed);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("Save changes before exiting?")});
        QCOMPARE(MessageBoxHook::Shown().first().Buttons,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Compares the store with the answer: Yes is the one row that leaves Main in the hive.
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey).contains(QStringLiteral("Main")), saved);
    }

    // Answering Yes is not enough to close: the save has to succeed. A relative log folder makes
    // it fail, and the window stays open.
    void closeKeptOpenWhenTheLogPageRefuses()
    {
        TMainFrm frm;
        frm.show();
        frm.edtLogFilePath->setText(QStringLiteral("Logs"));
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        QVERIFY(!frm.close());
        // The question about saving comes first, so the refusal is the last text and not the
        // first.
        QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("'Logs' is not a valid folder name."));
    }

    void nonAdministratorEditsPersonalSettingsOnly()
    {
        // The machine hive stays readable but cannot be opened for writing, which is how a normal
        // user finds it.
        QVERIFY(TKelvaneHives::MakeReadOnly(FHives->MachineHive()));
        const QByteArray machineBefore = TKelvaneHives::FileBytes(FHives->MachineHive());
        bool dialogShown = false;
        // This watcher is expected to find nothing. If the mode dialog did come up, reject() would
        // close it, so the test would fail on the flag instead of hanging.
        WhenModal<TFormChooseMode>([&dialogShown](TFormChooseMode *dlg) {
            dialogShown = true;
            dlg->reject();
        });
        TMainFrm frm;
        QVERIFY(!frm.Terminated());
        QVERIFY(!frm.GlobalMode());
        // Both reading and writing have to go to the user's root.
        QCOMPARE(frm.Registry()->RootKeyRead(), HKEY_CURRENT_USER);
        QCOMPARE(frm.Registry()->RootKeyWrite(), HKEY_CURRENT_USER);
        AddConnection(frm, QStringLiteral("Main"));
        // The agent's extension cannot be kept machine-wide by this user.
        QVERIFY(!frm.rbLocalMachine->isEnabled());
        QVERIFY(frm.rbCurrentUser->isEnabled());
        QVERIFY(frm.SaveSettings());
        // Gives the watcher one more turn of the event loop before its flag is checked.
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey), QStringList{QStringLiteral("Main")});
        QCOMPARE(TKelvaneHives::FileBytes(FHives->MachineHive()), machineBefore);
        // Nor can anything else of this user write the machine-wide hive.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Checked below the window as well: the store itself reports the hive as not writable, and
        // creating a key in it fails.
        QVERIFY(!reg.HiveWritable());
        QVERIFY(!reg.OpenKey(ConnKey, true));
        // rmdir removes an empty folder only, so success also shows that nothing was put into the
        // folder standing in for the lock file.
        QVERIFY(TKelvaneHives::MakeWritable(FHives->MachineHive()));
    }

    // A log folder whose variable is not set cannot be expanded. The load must not replace it with
    // the default before the user has chosen a mode, nor after the user has cancelled.
    void logFolderWithAnUnsetVariableUntouchedAtStart()
    {
        const QString stored = QStringLiteral("%QLOGBASE%/varlogs");
        // Makes sure that the variable is missing even if the environment of the run has one of
        // that name.
        qunsetenv("QLOGBASE");
        TKelvaneHives::PutString(HKEY_CURRENT_USER, QStringLiteral("Software\\Quor\\Logging"),
                                 QStringLiteral("LogFilePath"), stored);
        SetUserAdminCheck([] { return true; });
        QString whileChoosing;
        WhenModal<TFormChooseMode>([&whileChoosing](TFormChooseMode *dlg) {
            // Read while the dialog is open, which is the point at which an early load would
            // already have written something.
            whileChoosing = TKelvaneHives::GetString(
                HKEY_CURRENT_USER, QStringLiteral("Software\\Quor\\Logging"), QStringLiteral("LogFilePath"));
            dlg->btnCancel->click();
        });
        TMainFrm frm;
        QVERIFY(frm.Terminated());
        QCOMPARE(whileChoosing, stored);
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, QStringLiteral("Software\\Quor\\Logging"),
                                          QStringLiteral("LogFilePath")),
                 stored);
    }

    // The mode dialog shows the connections of the root chosen in it. Both lists are read in one
    // visit, then Cancel ends the start.
    void modeDialogLists()
    {
        SetUserAdminCheck([] { return true; });
        for (const char *name : {"Main", "Test", "Training"})
            StoreConnection(HKEY_CURRENT_USER, QString::fromLatin1(name), QStringLiteral("srv"), 14711);
        // The two roots get different defaults, and Test is stored in both, so the marks in the
        // two lists can be told apart.
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection"),
                                 QStringLiteral("Test"));
        StoreConnection(HKEY_LOCAL_MACHINE, QStringLiteral("Test"), QStringLiteral("srv"), 14711);
        StoreConnection(HKEY_LOCAL_MACHINE, QStringLiteral("Other"), QStringLiteral("srv"), 14711);
        TKelvaneHives::PutString(HKEY_LOCAL_MACHINE, ConnKey, QStringLiteral("DefaultConnection"),
                                 QStringLiteral("Other"));
        QStringList personal, global;
        // A start value far outside the tolerance: if the action did not run, the check for the
        // centre would fail.
        QPoint offCentre(-1000, -1000);
        WhenModal<TFormChooseMode>([&](TFormChooseMode *dlg) {
            // The distance between the centres of the dialog and of the free screen area; up to 2
            // pixels each way are accepted below.
            offCentre = dlg->geometry().center() - dlg->screen()->availableGeometry().center();
            // Starts at 1 because row 0 holds the headings.
            for (int r = 1; r < dlg->cggConfConn->RowCount(); ++r)
                personal.append(dlg->cggConfConn->Cells(0, r));
            // The click fills the same grid again with the machine-wide connections, so the
            // personal names have to be collected before it.
            dlg->rbLocalMachine->click();
            for (int r = 1; r < dlg->cggConfConn->RowCount(); ++r)
                global.append(dlg->cggConfConn->Cells(0, r));
            dlg->btnCancel->click();
        });
        TMainFrm frm;
        // The star marks the user's default connection.
        QCOMPARE(personal, (QStringList{"Main", "* Test", "Training"}));
        // Test, which the user has as well, is shown in brackets. Other gets no star here,
        // although it is the stored machine-wide default.
        QCOMPARE(global, (QStringList{"Other", "[Test]"}));
        // Centred on the screen.
        QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
                 qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
        // Cancel ends the program: nothing is loaded, the machine-wide settings are left.
        QVERIFY(frm.Terminated());
        QCOMPARE(FTerminations, 1);
        // No model was created, so Connections() is null after a cancelled start; code that runs
        // after it has to check Terminated() first.
        QVERIFY(!frm.Connections());
        // The machine-wide button had been clicked before Cancel, yet the write root is still the
        // user's.
        QCOMPARE(frm.Registry()->RootKeyWrite(), HKEY_CURRENT_USER);
    }

    // An administrator saves machine-wide settings, and a store opened for a different user hive
    // then has them.
    void administratorGlobalSaveReachesOtherUsers()
    {
        SetUserAdminCheck([] { return true; });
        // Armed before the window is built, since the dialog runs inside the TMainFrm constructor.
        WhenModal<TFormChooseMode>([](TFormChooseMode *dlg) {
            dlg->rbLocalMachine->click();
            dlg->btnOK->click();
        });
        {
            TMainFrm frm;
            QVERIFY(frm.GlobalMode());
            QCOMPARE(frm.windowTitle(), QStringLiteral("Global settings for 'HOST1'"));
            QCOMPARE(frm.Registry()->RootKeyWrite(), HKEY_LOCAL_MACHINE);
            AddConnection(frm, QStringLiteral("Site"));
            AddEndpoint(frm, QStringLiteral("quor1.example.com"), QStringLiteral("14712"));
            AddEndpoint(frm, QStringLiteral("quor2.example.com"));
            frm.btnSetDefaultConnection->click();
            QVERIFY(frm.SaveSettings());
        }
        // A machine-wide save writes the LatestUpdate stamp; the personal save in the first
        // round-trip test leaves it empty.
        QVERIFY(!TKelvaneHives::GetString(HKEY_LOCAL_MACHINE, "Software\\Quor", "LatestUpdate").isEmpty());
        // The administrator's own hive gets no copy from the save.
        QVERIFY(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey).isEmpty());

        // Another user's first client start copies the machine-wide settings.
        qputenv(UserHiveEnvVar, FHives->Path(QStringLiteral("other/registry-user.json")).toLocal8Bit());
        // The hives are found through the environment, so the store is created after the variable
        // points to the other user's file, which does not exist yet. The destructor of
        // TKelvaneHives unsets the variable again.
        TRQRegistry store;
        QCOMPARE(store.ConnectionNames(), QStringList{QStringLiteral("Site")});
        QCOMPARE(store.DefaultConnection(), QStringLiteral("Site"));
        QCOMPARE(store.GetConnectionEndPoints(QStringLiteral("Site")),
                 (QStringList{QStringLiteral("quor1.example.com"), QStringLiteral("quor2.example.com")}));
        // The port that was typed, followed by the one the dialog supplied: both are copied as
        // numbers with the endpoint.
        QCOMPARE(store.GetConnectionEndPointPort(QStringLiteral("Site"), QStringLiteral("quor1.example.com")),
                 14712);
        QCOMPARE(store.GetConnectionEndPointPort(QStringLiteral("Site"), QStringLiteral("quor2.example.com")),
                 14711);
    }

    void endpointInputRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank server name")
            << QString() << QStringLiteral("14711") << QStringLiteral("Server name must not be blank");
        // Three blanks count as no name, just like an empty text.
        QTest::newRow("server name of blanks")
            << QStringLiteral("   ") << QStringLiteral("14711") << QStringLiteral("Server name must not be blank");
        // Ports run from 1 to 65535. This row and the next are the values just outside the two
        // ends.
        QTest::newRow("port 0") << QStringLiteral("srv") << QStringLiteral("0")
                                << QStringLiteral("Integer is too small: it must be at least 1.");
        QTest::newRow("port 65536") << QStringLiteral("srv") << QStringLiteral("65536")
                                    << QStringLiteral(
                                           "Integer is too large: it can be no larger than 65535.");
    }
    // Each refused input has to show one message, keep the dialog open, and leave the model, the
    // changed mark and the hive as they were.
    void endpointInputRefused()
    {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, message);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        // (Showing a connection probes, and may create, the agent's last-session key: the snapshot
        // comes after it.)
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        bool stayedOpen = false;
        // Capturing by reference works here because the click below returns only after the action
        // has run and the dialog is closed.
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *dlg) {
            dlg->edtServerName->setText(server);
            dlg->sedPort->setText(port);
            dlg->btnOK->click();
            // Has to be read inside the action, between OK and Cancel; after the click returns the
            // dialog is closed in either case.
            stayedOpen = dlg->isVisible();
            // The refused OK left the dialog open, and without Cancel the click on
            // btnNewConnAddress would not return.
            dlg->btnCancel->click();
        });
        frm.btnNewConnAddress->click();
        QVERIFY(stayedOpen);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{message});
        // Just srv1, the endpoint that was stored beforehand.
        QCOMPARE(frm.SelectedConnection()->Details().Count(), 1);
        QVERIFY(!frm.Touched());
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
    }

    // A blank inside a server name is no blank server name: the endpoint is taken as typed.
    void aServerNameWithABlankInsideIsTaken()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        bool closed = false;
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *dlg) {
            dlg->edtServerName->setText(QStringLiteral("srv one"));
            dlg->btnOK->click();
            // A hidden dialog means that OK was accepted. Otherwise Cancel closes it, so the test
            // fails on its check and does not hang.
            closed = !dlg->isVisible();
            if (!closed)
                dlg->btnCancel->click();
        });
        frm.btnNewConnAddress->click();
        QVERIFY(closed);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QCOMPARE(frm.SelectedConnection()->Details().Count(), 2);
        // Index 0 is the stored srv1; the new endpoint is added after it, with its blank kept.
        QCOMPARE(frm.SelectedConnection()->Details()[1]->ServerName(), QStringLiteral("srv one"));
    }

    // Return in the port field has to do the work of OK: take the typed number and close the
    // dialog.
    void enterInThePortFieldTakesTheEndpoint()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        bool closed = false;
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *dlg) {
            dlg->edtServerName->setText(QStringLiteral("srv2"));
            dlg->sedPort->setFocus();
            dlg->sedPort->setText(QStringLiteral("15000"));
            // No click on OK follows, so the port 15000 has to be taken over by the key press
            // itself.
            QTest::keyClick(dlg->sedPort, Qt::Key_Return);
            closed = !dlg->isVisible();
            if (!closed)
                dlg->btnCancel->click();
        });
        frm.btnNewConnAddress->click();
        QVERIFY(closed);
        QCOMPARE(frm.SelectedConnection()->Details().Count(), 2);
        // 15000 and not the 14711 the dialog opens with, so the text was read before the dialog
        // closed.
        QCOMPARE(frm.SelectedConnection()->Details()[1]->Port(), 15000);
        QVERIFY(frm.Touched());
    }

    // A very long name is tried at three places: the input box limits it, the caption is shortened
    // to the room it has, and the window must not grow with it.
    void newConnectionBoxAndALongNameFitTheWindow()
    {
        TMainFrm frm;
        frm.resize(600, 680);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // Noted before the name is added, for the comparison after the layout has run.
        const int width = frm.width();
        int boxWidth = 0, titleWidth = 0, maxLength = 0;
        WhenModal<QInputDialog>([&](QInputDialog *box) {
            boxWidth = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            // QInputDialog gives no direct access to the length limit, so it is read from the line
            // edit inside the box.
            maxLength = box->findChild<QLineEdit *>()->maxLength();
            // 300 characters against a limit of 255: the last 45 are cut, and the connection gets
            // a name of 255.
            box->setTextValue(QString(300, QLatin1Char('n')));
            box->accept();
        });
        frm.btnNewConnection->click();
        // The title has room beside the title bar's buttons; the name is at most a key name long.
        QVERIFY2(boxWidth >= titleWidth + 96,
                 qPrintable(QStringLiteral("%1 for %2").arg(boxWidth).arg(titleWidth)));
        QCOMPARE(maxLength, 255);
        QCOMPARE(frm.SelectedConnection()->Name(), QString(255, QLatin1Char('n')));
        // Lets pending layout requests run; a window that grew with its caption would show its new
        // width only after that.
        QCoreApplication::processEvents();
        // The caption is cut to the window, which keeps its width.
        QCOMPARE(frm.width(), width);
        QVERIFY(frm.lblConnectionDetails->fontMetrics().horizontalAdvance(frm.lblConnectionDetails->text()) <=
                frm.lblConnectionDetails->width());
        QVERIFY(frm.lblConnectionDetails->text().startsWith(QStringLiteral("Connection details (nnn")));
        // The full name stays available in the tool tip, as the caption shows just its beginning.
        QCOMPARE(frm.lblConnectionDetails->toolTip(), QStringLiteral("Connection details (") +
                                                          QString(255, QLatin1Char('n')) +
                                                          QStringLiteral(")"));
    }

    // One invalid field stops the whole save. The added connection and the new log size are both
    // valid, and neither reaches the hive.
    void logFolderNotAbsoluteRefusesTheWholeSave()
    {
        TMainFrm frm;
        AddConnection(frm, QStringLiteral("Main"));
        // Taken after the window has loaded, so the comparison covers the save alone.
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        frm.sedLogSize->SetValue(4096);
        frm.edtLogFilePath->setText(QStringLiteral("Logs"));
        QVERIFY(!frm.SaveSettings());
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("'Logs' is not a valid folder name.")});
        // The message offers no choice: it informs, and the save is given up in any case.
        QCOMPARE(MessageBoxHook::Shown().first().Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(frm.Touched());
        // Nothing at all was written, the log size included.
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
    }

    // The input box takes the name; the refusal comes with the save, before its first write.
    void invalidNamesRefusedBeforeAnyWrite()
    {
        TMainFrm frm;
        // One backslash in the actual name. It separates key levels, so the name would end up as a
        // key South below a key North.
        AddConnection(frm, QStringLiteral("North\\South"));
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        QVERIFY(!frm.SaveSettings());
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(
            QStringLiteral("'North\\South' cannot be saved")));
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
    }

    // The hive cannot be written at the first save and can be at the second. The window has to
    // keep its changes in between, so that no edit needs to be made again.
    void failedWriteKeepsChangesForAnotherSave()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        AddConnection(frm, QStringLiteral("Second"));
        // Done after the window is built, so that the load still finds a normal hive and the save
        // is the first to fail.
        QVERIFY(TKelvaneHives::MakeReadOnly(FHives->UserHive()));
        QVERIFY(!frm.SaveSettings());
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(frm.Touched());
        QCOMPARE(frm.Connections()->Count(), 2);
        // Reading still works while the lock is blocked, and it shows that Second was not written.
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey), QStringList{QStringLiteral("Main")});
        QVERIFY(TKelvaneHives::MakeWritable(FHives->UserHive()));
        // Same window, no new edits: the unsaved connection is still in the model and goes out
        // now.
        QVERIFY(frm.SaveSettings());
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey),
                 (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    }

    // Another program holds the settings lock and does not go on (it stopped itself): the save waits a bounded
    // time, says the settings are locked by another program, and keeps the window's changes for a later save.
    void aStalledLockHolderEndsInAMessage()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        AddConnection(frm, QStringLiteral("Second"));
        QProcess holder;
        // Passes the output of flock on to that of the test, so its error messages can be seen
        // when the start fails.
        holder.setProcessChannelMode(QProcess::ForwardedChannels);
        // flock takes the lock, then runs the command in a shell. There $$ is the shell's own
        // process id, so the shell stops itself, and flock goes on waiting for it with the lock
        // held.
        holder.start(QStringLiteral("/usr/bin/flock"),
                     {FHives->UserHive() + QStringLiteral(".lock"), QStringLiteral("-c"),
                      QStringLiteral("kill -STOP $$")});
        QVERIFY(holder.waitForStarted());
        // flock runs the shell as its child, holding the lock, and waits for it: the shell stops itself.
        qint64 shell = 0;
        // Asks ps for the child of flock. The trailing "=" signs drop the headings, so the output
        // is like "1234 T": two fields, of which a state starting with T means stopped. Then shell
        // becomes 1234; anything else leaves it 0 and the question is asked again.
        const auto stopped = [&] {
            QProcess ps;
            ps.start(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("pid=,stat="), QStringLiteral("--ppid"),
                                            QString::number(holder.processId())});
            const QList<QByteArray> row = ps.waitForFinished() ? ps.readAllStandardOutput().simplified().split(' ')
                                                               : QList<QByteArray>();
            shell = row.size() == 2 && row[1].startsWith('T') ? row[0].toLongLong() : 0;
            return shell > 0;
        };
        // flock starts the shell after it has the lock, so a stopped shell proves that the lock is
        // held. Saving earlier could get in before it.
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 10000);
        // The result and the texts are kept for later: a failing check returns at once, so the
        // checks wait until the stopped shell has been killed.
        const bool saved = frm.SaveSettings();
        const QStringList shown = MessageBoxHook::ShownTexts();
        ::kill(pid_t(shell), SIGKILL); // the lock goes with its last holder
        // With the shell gone flock ends as well. The save below has to find the lock released.
        holder.waitForFinished();
        QVERIFY(!saved);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("locked by another program")), qPrintable(shown.first()));
        QVERIFY(frm.Touched());
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey), QStringList{QStringLiteral("Main")});
        // Nothing was edited again; the kept changes are saved as soon as the lock is free.
        QVERIFY(frm.SaveSettings());
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, ConnKey),
                 (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    }

    // The question offers to save Light Mode in place of the missing connection type. No gives up
    // the save, Yes writes the replacement.
    void lightModeFallback_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("No keeps the store") << int(QMessageBox::No) << false;
        QTest::newRow("Yes saves Light Mode") << int(QMessageBox::Yes) << true;
    }
    void lightModeFallback()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        // Stored without a TAPIProvider, so choosing Client based CTI leaves the type list without
        // a choice.
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        // Taken after the row is selected, because showing a connection may itself write to the
        // hive.
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        frm.rbClientbasedCTI->click();
        // The list shows the missing type by its background as soon as the mode is chosen, before
        // any save.
        QCOMPARE(frm.cbTAPIProvider->palette().color(QPalette::Base), QColor(MissingProviderColor));
        MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
        QCOMPARE(frm.SaveSettings(), saved);
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral(
            "The connection Main is configured to use Client based CTI\nbut no connection type")));
        if (saved) {
            // Both values get the same text, type and driver alike.
            QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIProvider"),
                     RQLightMode);
            QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIDriver"),
                     RQLightMode);
        } else {
            QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
        }
    }

    // What happens to a stored type and driver when the connection is shown, with no save by the
    // user.
    void storedDriverShown_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("shownType");
        // "cisco ip" matches the list entry "Cisco IP" without regard to case. "Other SP" is not a
        // driver of that type, so the type's own driver is stored in its place.
        QTest::newRow("foreign driver replaced")
            << QStringLiteral("cisco ip") << QStringLiteral("Other SP")
            << QStringLiteral("Cisco IP PBX Service Provider") << QStringLiteral("Cisco IP");
        QTest::newRow("own driver kept")
            << QStringLiteral("Meridian 3:rd party") << QStringLiteral("Meridian Link SP")
            << QStringLiteral("Meridian Link SP") << QStringLiteral("Meridian 3:rd party");
        // The type is not in the list, so there is nothing to check the driver against: both
        // values stay and the list shows no choice.
        QTest::newRow("unknown type left alone") << QStringLiteral("PBX 9000") << QStringLiteral("Old SP")
                                                 << QStringLiteral("Old SP") << QString();
    }
    void storedDriverShown()
    {
        QFETCH(QString, type);
        QFETCH(QString, driver);
        QFETCH(QString, storedAfter);
        QFETCH(QString, shownType);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIProvider", type);
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIDriver", driver);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        QVERIFY(frm.rbClientbasedCTI->isChecked());
        // An index of -1 means no choice and is turned into an empty text, to be compared with the
        // empty shownType.
        QCOMPARE(frm.cbTAPIProvider->currentIndex() >= 0 ? frm.cbTAPIProvider->currentText() : QString(),
                 shownType);
        // The hive is read without a save before it: the replacement of a foreign driver is
        // written by the load or the display itself.
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIDriver"), storedAfter);
        // Only the driver is corrected. The type keeps the spelling it was stored with, "cisco ip"
        // included.
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIProvider"), type);
        // The replacement is in the hive already, so there is nothing left for the user to save.
        QVERIFY(!frm.Touched());
    }

    void defaultMatchedIgnoringCaseAndToggledInTheGrid()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Spare"), QStringLiteral("srv2"), 14711);
        // Differs from the key name "Main" in case alone; the default still has to be found.
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection"),
                                 QStringLiteral("MAIN"));
        TMainFrm frm;
        QCOMPARE(frm.Connections()->DefaultConnection(),
                 frm.Connections()->FindByName(QStringLiteral("Main")));
        QCOMPARE(frm.cggConnections->Cells(1, 1), QStringLiteral("x"));
        // Toggling the Default check box of another row makes that row's connection the default.
        bool checked = true;
        // Column 1, row 2: the Default box of Spare. The handler is called directly here; the next
        // test does it with a real mouse click.
        frm.cggConnections->DoCheckChanging(1, 2, checked);
        QCOMPARE(frm.Connections()->DefaultConnection()->Name(), QStringLiteral("Spare"));
        QCOMPARE(frm.cggConnections->Cells(1, 1), QString());
        QCOMPARE(frm.cggConnections->Cells(1, 2), QStringLiteral("x"));
        QVERIFY(frm.Touched());
        QVERIFY(!frm.btnRemoveConnection->isEnabled());
        frm.SelectConnectionRow(1);
        // Main is no longer the default and so can be removed.
        QVERIFY(frm.btnRemoveConnection->isEnabled());
        frm.btnRemoveConnection->click();
        QCOMPARE(frm.Connections()->Count(), 1);
        // With Main gone, Spare moves up from row 2 to row 1.
        QCOMPARE(frm.cggConnections->Cells(0, 1), QStringLiteral("Spare"));
    }

    // A click on a row's Default box shows the tick at the default at once, and only there: another
    // row becomes the default, the default's own row stays it.
    void defaultTickShownAtOnceOnAClick_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("expected");
        // The numbers are grid rows: 1 is Main, the stored default, and 2 is Spare.
        QTest::newRow("another row") << 2 << QStringLiteral("Spare");
        QTest::newRow("the default's row") << 1 << QStringLiteral("Main");
    }
    // Clicks the Default box with the mouse and then compares the model, the cell texts and the
    // check states. A box that toggled by itself would lose the tick when the default's own row is
    // clicked.
    void defaultTickShownAtOnceOnAClick()
    {
        QFETCH(int, clicked);
        QFETCH(QString, expected);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Spare"), QStringLiteral("srv2"), 14711);
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection"),
                                 QStringLiteral("Main"));
        TMainFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        TAccessibleGrid *grid = frm.cggConnections->Grid();
        // CellRect is in the coordinates of the grid, while the click is sent to its viewport, so
        // the viewport's offset is taken off.
        const QPoint cell = grid->CellRect(1, clicked).center() - grid->viewport()->geometry().topLeft();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        // Lets updates that the click has queued run before the cells are read.
        QCoreApplication::processEvents();
        QCOMPARE(frm.Connections()->DefaultConnection()->Name(), expected);
        for (int row = 1; row <= 2; ++row) {
            // The rows are told apart by the name in column 0 and not by their number, so the loop
            // serves both data rows.
            const bool isDefault = frm.cggConnections->Cells(0, row) == expected;
            QCOMPARE(frm.cggConnections->Cells(1, row), isDefault ? QStringLiteral("x") : QString());
            // Text and check state are compared separately, since the two could disagree.
            QCOMPARE(frm.cggConnections->CheckState(1, row), isDefault ? cbChecked : cbUnchecked);
        }
    }

    // Without a stored file the Screen Pop page lists the files of the folder its folder list shows.
    void screenPopFileListFilledAtFirst()
    {
        const QString folder = FHives->Path(QStringLiteral("screenpop"));
        QVERIFY(QDir().mkpath(folder));
        for (const char *name : {"agent.xml", "sales.xml"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString before = QDir::currentPath();
        // The window is built while this folder is the current one, and the folder list then
        // starts there, as no file is stored for the connection.
        QVERIFY(QDir::setCurrent(folder));
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        // The current folder belongs to the whole process, so it is set back as soon as the window
        // exists.
        QDir::setCurrent(before);
        frm.SelectConnectionRow(1);
        frm.pcConnectionDetails->setCurrentWidget(frm.tsScreenPop);
        // Compared in canonical form, because the path of a temporary folder may contain symbolic
        // links.
        QCOMPARE(QDir(frm.dlbScreenPop->Directory()).canonicalPath(), QDir(folder).canonicalPath());
        QStringList shown;
        for (int i = 0; i < frm.flbScreenPop->count(); ++i)
            shown << frm.flbScreenPop->item(i)->text();
        // Listed in alphabetical order and by file name alone, without the folder.
        QCOMPARE(shown, (QStringList{"agent.xml", "sales.xml"}));
    }

    void modifyAndRemoveEndpoint()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        // The buttons for changing and removing act on the selected endpoint, so a row has to be
        // selected first.
        frm.cggDetails->SelectRow(1);
        QVERIFY(frm.btnChangeConnAddress->isEnabled());
        QString shownName, shownPort, shownCaption;
        // The dialog's texts are copied out before they are overwritten, to show that it opened
        // with the endpoint's stored values.
        WhenModal<TConnectionAddressFrm>([&](TConnectionAddressFrm *dlg) {
            shownName = dlg->edtServerName->text();
            shownPort = dlg->sedPort->text();
            shownCaption = dlg->windowTitle();
            dlg->edtServerName->setText(QStringLiteral("srv9"));
            dlg->sedPort->setText(QStringLiteral("20000"));
            dlg->btnOK->click();
        });
        frm.btnChangeConnAddress->click();
        QCOMPARE(shownName, QStringLiteral("srv1"));
        QCOMPARE(shownPort, QStringLiteral("14711"));
        QCOMPARE(shownCaption, QStringLiteral("Modify connection endpoint"));
        // Still row 1: the endpoint is changed in place and no second one is added.
        QCOMPARE(frm.cggDetails->Cells(0, 1), QStringLiteral("srv9"));
        QCOMPARE(frm.cggDetails->Cells(1, 1), QStringLiteral("20000"));
        // Selected again, so that the removal does not depend on what the change did to the
        // selection.
        frm.cggDetails->SelectRow(1);
        frm.btnRemoveConnAddress->click();
        QCOMPARE(frm.SelectedConnection()->Details().Count(), 0);
        // Nothing is left to select, so the button is disabled again.
        QVERIFY(!frm.btnRemoveConnAddress->isEnabled());
    }

    // One row per radio button. Each starts from a connection stored with the type dApc, so the
    // first two rows have to replace or clear existing texts.
    void telephonyChoice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("listsEnabled");
        QTest::newRow("Light Mode") << "rbLightMode" << RQLightMode << RQLightMode << false;
        // Server based CTI is expressed by two empty values, not by a text of its own.
        QTest::newRow("Server based CTI") << "rbServerbasedCTI" << QString() << QString() << false;
        QTest::newRow("Client based CTI keeps the lists' texts")
            << "rbClientbasedCTI" << QStringLiteral("dApc") << QStringLiteral("dAnswer - TAPI service")
            << true;
    }
    // Clicks one of the three buttons and follows its effect through the model, the enabled state
    // of the type list, and the hive after a save.
    void telephonyChoice()
    {
        QFETCH(QString, button);
        QFETCH(QString, provider);
        QFETCH(QString, driver);
        QFETCH(bool, listsEnabled);
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIProvider", "dApc");
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIDriver", "dAnswer - TAPI service");
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        frm.findChild<QRadioButton *>(button)->click();
        TRQConnection *c = frm.SelectedConnection();
        QCOMPARE(c->TAPIProvider(), provider);
        QCOMPARE(c->TAPIDriver(), driver);
        QCOMPARE(frm.cbTAPIProvider->isEnabled(), listsEnabled);
        // Holds for the Client based CTI row too, although its type and driver stay the same: the
        // click itself counts as a change.
        QVERIFY(frm.Touched());
        QVERIFY(frm.SaveSettings());
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIProvider"), provider);
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIDriver"), driver);
    }

    // Choosing a type in the list also switches the mode to Client based CTI and fills in a driver
    // of that type.
    void typeChosenTakesItsFirstDriver()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        // With no type stored, the connection is shown as Server based CTI.
        QVERIFY(frm.rbServerbasedCTI->isChecked());
        frm.cbTAPIProvider->setCurrentIndex(
            frm.cbTAPIProvider->findText(QStringLiteral("Meridian 3:rd party")));
        // Setting the index from code is not a user's choice, for which Qt has a separate signal,
        // so the change handler is called by hand.
        frm.cbTAPIProviderChange();
        QVERIFY(frm.rbClientbasedCTI->isChecked());
        QCOMPARE(frm.SelectedConnection()->TAPIProvider(), QStringLiteral("Meridian 3:rd party"));
        QCOMPARE(frm.SelectedConnection()->TAPIDriver(), QStringLiteral("Meridian Link SP"));
        // The normal background again; the colour for a missing type must not remain once one is
        // chosen.
        QCOMPARE(frm.cbTAPIProvider->palette().color(QPalette::Base), frm.palette().color(QPalette::Base));
    }

    // The wheel over the connection type list without the focus leaves the type alone (the page scrolls).
    void theWheelLeavesAnUnfocusedListAlone()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        // The stored type gives the list a current entry that the wheel could move away from.
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIProvider", "dApc");
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ConnPath("Main"), "TAPIDriver", "dAnswer - TAPI service");
        TMainFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        frm.SelectConnectionRow(1);
        frm.rbClientbasedCTI->click();
        QVERIFY(frm.cbTAPIProvider->isEnabled());
        // Puts the focus on the grid, so that the list is certain not to have it when the wheel
        // turns.
        frm.cggConnections->SetFocus();
        QVERIFY(!frm.cbTAPIProvider->hasFocus());
        const int shown = frm.cbTAPIProvider->currentIndex();
        const QString provider = frm.SelectedConnection()->TAPIProvider();
        const QPointF at = QPointF(frm.cbTAPIProvider->rect().center());
        // 120 is one notch of a wheel. It turns up if there is an entry above the current one, and
        // down from the first entry, so a list that did react would not be held back at its upper
        // end.
        QWheelEvent wheel(at, frm.cbTAPIProvider->mapToGlobal(at), QPoint(), QPoint(0, shown > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered to the list directly and handled before the call returns, so the index can be
        // compared at once.
        QApplication::sendEvent(frm.cbTAPIProvider, &wheel);
        QCOMPARE(frm.cbTAPIProvider->currentIndex(), shown);
        QCOMPARE(frm.SelectedConnection()->TAPIProvider(), provider);
    }

    // Several independent edits go out in one save, and each is then checked under its own value
    // name.
    void storageAndSimpleEditsSaved()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        QTemporaryDir files;
        const QString popFile = files.filePath(QStringLiteral("screenpop.xml"));
        // Creates an empty file; the temporary QFile closes it again at the end of the statement.
        QVERIFY(QFile(popFile).open(QIODevice::WriteOnly));
        TMainFrm frm;
        frm.SelectConnectionRow(1);
        frm.rbNoSave->click();
        frm.chBypassProxy->click();
        frm.chUpdateEndpointList->click();
        frm.edtCompanyName->setFocus();
        QTest::keyClicks(frm.edtCompanyName, QStringLiteral("Example AB"));
        QTest::keyClicks(frm.edtCWURL, QStringLiteral("https://pellor.example.com"));
        // Choosing the file in the file list writes its full name into the edit.
        frm.dlbScreenPop->SetDirectory(files.path());
        // The folder holds just screenpop.xml, so row 0 is that file.
        frm.flbScreenPop->setCurrentRow(0);
        QCOMPARE(frm.edtScreenPop->text(), QFileInfo(popFile).absoluteFilePath());
        QVERIFY(frm.SaveSettings());
        const QString key = ConnPath("Main");
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, key, "DnStorage"), QStringLiteral("none"));
        // Off at the start, so one click turned it on.
        QCOMPARE(TKelvaneHives::GetInteger(HKEY_CURRENT_USER, key, "BypassProxy"), 1);
        // Updating the endpoints is on for a connection that stores nothing about it, so here the
        // one click turned it off.
        QCOMPARE(TKelvaneHives::GetInteger(HKEY_CURRENT_USER, key, "AutoUpdateEndpoints"), 0);
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, key, "pellorUrlCompanyName"),
                 QStringLiteral("Example AB"));
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, key, "pellorUrl"),
                 QStringLiteral("https://pellor.example.com"));
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, key, "ScreenPopConfigFile"),
                 QFileInfo(popFile).absoluteFilePath());
        // Shown again: the file list points at the stored file.
        QCOMPARE(frm.flbScreenPop->FileName(), QFileInfo(popFile).absoluteFilePath());
    }

    // A name already in use brings a message and then the input box again, with the refused text
    // in it. "MAIN" clashes with "Main", so case does not count.
    void duplicateConnectionNameAsksAgain()
    {
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        QString offeredAgain;
        int boxWidth = 0, titleNeeds = 0;
        WhenModal<QInputDialog>([&](QInputDialog *box) {
            // Its title shown whole in a title bar whose font may be half as large again and bold, beside
            // three buttons of 20 pixels.
            QFont title = box->font();
            title.setBold(true);
            title.setPointSizeF(title.pointSizeF() * 1.5);
            boxWidth = box->width();
            // The width of the title in bold at one and a half times the size, plus 3 * 20 = 60
            // pixels for the buttons.
            titleNeeds = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 3 * 20;
            box->setTextValue(QStringLiteral("MAIN"));
            box->accept();
            // The second box, after the message, holds the name refused; it is answered with a new name.
            WhenModal<QInputDialog>([&](QInputDialog *again) {
                // Read before the new name is set, since it has to be the text that was refused.
                offeredAgain = again->textValue();
                again->setTextValue(QStringLiteral("Other"));
                again->accept();
            });
        });
        frm.btnNewConnection->click();
        QCOMPARE(offeredAgain, QStringLiteral("MAIN"));
        QVERIFY2(boxWidth >= titleNeeds, qPrintable(QStringLiteral("%1 < %2").arg(boxWidth).arg(titleNeeds)));
        // Between the two boxes comes one message, answered by the hook; the watcher for the
        // second box looks for a QInputDialog and passes it by.
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("The connection already exists")});
        // Main and Other; the refused name left no entry behind.
        QCOMPARE(frm.Connections()->Count(), 2);
        QCOMPARE(frm.SelectedConnection()->Name(), QStringLiteral("Other"));
    }

    // The first start applies the language override and ends without loading connections. The
    // second, on the same hives, runs normally.
    void languageResetEndsTheStart()
    {
        // The override is stored per program: the value is named after the full path of the
        // running executable.
        TKelvaneHives::PutString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quor\\LocaleOverrides"),
                                 QCoreApplication::applicationFilePath(), QStringLiteral("de"));
        StoreConnection(HKEY_CURRENT_USER, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TMainFrm frm;
        QVERIFY(frm.Terminated());
        QCOMPARE(FTerminations, 1);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{
                     QStringLiteral("Current language is reset. Please restart Quor ConfigurationUtility")});
        QVERIFY(!frm.Connections());
        // The next start finds the language in place and goes on.
        TMainFrm again;
        QVERIFY(!again.Terminated());
        QCOMPARE(again.Connections()->Count(), 1);
    }

    // The about window shows Kelvane's own picture, not Admin's.
    void aboutShowsKelvanesOwnPicture()
    {
        TMainFrm frm;
        QImage shown;
        WhenModal<TAboutFrm>([&shown](TAboutFrm *about) {
            // The picture is copied while the about window is open, and the comparison comes after
            // it is closed.
            shown = about->Picture();
            about->close();
        });
        frm.mitmAboutClick();
        // Images in different formats do not compare equal, so both files are converted to one
        // format first.
        const QImage own =
            QImage(QStringLiteral(":/quor/kelvane/splash.png")).convertToFormat(QImage::Format_ARGB32);
        const QImage admins =
            QImage(QStringLiteral(":/quor/splash/splash.png")).convertToFormat(QImage::Format_ARGB32);
        // A resource that is missing would load as a null image; this makes such a case fail
        // clearly.
        QVERIFY(!own.isNull());
        // Same size as Admin's picture, so the difference checked next lies in the content.
        QCOMPARE(shown.size(), admins.size());
        QVERIFY(shown != admins);
        QCOMPARE(shown, own);
    }

    // A LogSensitive text that is not a date ends the start with a message naming the value, its
    // key and the hive file. The hive is left for the user to correct.
    void malformedSensitiveEndTimeEndsTheStartWritingNothing()
    {
        // Without the check the start would copy the machine-wide connection and end time over.
        StoreConnection(HKEY_LOCAL_MACHINE, QStringLiteral("Main"), QStringLiteral("srv1"), 14711);
        TKelvaneHives::PutString(HKEY_CURRENT_USER, QStringLiteral("Software\\Quor\\Logging"),
                                 QStringLiteral("LogSensitive"), QStringLiteral("tomorrow at noon"));
        // Taken before the window is built, unlike in the tests of failed saves, because here it
        // is the start itself that must not write.
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        TMainFrm frm;
        QVERIFY(frm.Terminated());
        QCOMPARE(FTerminations, 1);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("EConvertError:'tomorrow at noon' is not a valid date and time. "
                                            "(Software\\Quor\\Logging\\LogSensitive=\"tomorrow at noon\")\n") +
                             FHives->UserHive() +
                             QStringLiteral("\nThe value is the end time of sensitive-data logging, "
                                            "\"yyyy-mm-dd hh:nn:ss\", or empty for off.")});
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
    }

private:
    // Created in init and released in cleanup, so each test and each data row has its own pair of
    // hive files.
    std::unique_ptr<TKelvaneHives> FHives;
    // Counts the calls of the terminator set in init; a start that gives up is expected to make
    // exactly one.
    int FTerminations = 0;
};

// Supplies main with a QApplication, which WhenModal needs as the parent of its timers.
QTEST_MAIN(MainFrmTest)
#include "mainfrm_qtest.moc"
