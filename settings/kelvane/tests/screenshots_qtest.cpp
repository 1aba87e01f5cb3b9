// Screenshots of Kelvane for the documentation: every tab of the main window, the mode and endpoint
// dialogs and the about box. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (run it on
// a virtual X display, see scripts/kelvane-demo for the hive set-up it mirrors).
#include "kelvane_helper.h"

#include "base/appinfo.h"
#include "settings/kelvane/choosemodefrm.h"
#include "settings/kelvane/connectionaddressfrm.h"
#include "settings/kelvane/mainfrm.h"
#include "shell/kit/about.h"
#include "shell/kit/gridframe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Parent key of the demo data: a connection is a subkey of it, and an endpoint is a subkey of its
// connection.
const QString ScreenshotConnKey = QStringLiteral("Software\\Quor\\Connections");

// Fills the user's hive with three connections and the log settings. initTestCase calls it once
// after creating FHives, so the windows built later in the tests find this data.
void StoreDemoConnections()
{
    auto put = [](const QString &conn, const QString &name, const QString &value) {
        TKelvaneHives::PutString(HKEY_CURRENT_USER, ScreenshotConnKey + "\\" + conn, name, value);
    };
    // The server name is itself a key name and the port a value below it: the Test call writes
    // Port = 14712 under Software\Quor\Connections\Test\quor-test.example.com.
    auto endpoint = [](const QString &conn, const QString &server, int port) {
        TKelvaneHives::PutInteger(HKEY_CURRENT_USER, ScreenshotConnKey + "\\" + conn + "\\" + server, "Port",
                                  port);
    };
    endpoint("Production", "quor1.example.com", 14711);
    endpoint("Production", "quor2.example.com", 14711);
    put("Production", "LocationName", "Stockholm, floor 3");
    put("Production", "TAPIProvider", "Cisco IP");
    put("Production", "TAPIDriver", "Cisco IP PBX Service Provider");
    put("Production", "DnStorage", "current_user");
    put("Production", "pellorUrlCompanyName", "Example AB");
    put("Production", "pellorUrl", "https://pellor.example.com");
    endpoint("Test", "quor-test.example.com", 14712);
    endpoint("Training", "quor-training.example.com", 14711);
    // The default is a value on the parent key, not on a connection, and refers to the connection
    // by its key name.
    TKelvaneHives::PutString(HKEY_CURRENT_USER, ScreenshotConnKey, "DefaultConnection", "Production");
    TKelvaneHives::PutInteger(HKEY_CURRENT_USER, "Software\\Quor\\Logging", "LogSize", 4096);
    TKelvaneHives::PutInteger(HKEY_CURRENT_USER, "Software\\Quor\\Logging", "NoOfLogFiles", 5);
    TKelvaneHives::PutString(HKEY_CURRENT_USER, "Software\\Quor\\Logging", "LogLevel", "Error");
}

} // namespace

// The hives are set up once for the whole class, so the tests share them. Each test builds its
// window as a local object, which is gone before cleanupTestCase releases the hives.
class KelvaneScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    QDir FDir;
    std::unique_ptr<TKelvaneHives> FHives;

    // A QVERIFY that fails here leaves Save but not its caller. The modal callbacks below
    // therefore still reach their click on Cancel, and a failed picture does not leave a dialog
    // open.
    void Save(QWidget *widget, const QString &name)
    {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // Handles events still queued by changes made just before the call, such as a tab switch
        // on a window that is already visible.
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(FDir.filePath(name), "PNG"));
    }

private slots:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // A skip in initTestCase skips the test functions as well, so without the variable no demo
        // data is stored and no window is drawn.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        FDir = QDir(dir);
        QVERIFY(FDir.mkpath("."));
        SetProgramIdentity("Kelvane", "Quor client settings utility");
        ReadAppVersionInfo();
        FHives = std::make_unique<TKelvaneHives>();
        SetUserAdminCheck([] { return false; });
        StoreDemoConnections();
    }
    void cleanupTestCase()
    {
        StopModalWatchers();
        FHives.reset();
    }

    // One window serves all the pictures. The one with unsaved changes comes last because it edits
    // the fields.
    void mainWindowTabs()
    {
        TMainFrm frm;
        frm.resize(600, 680);
        const struct
        {
            QWidget *Tab;
            const char *File;
        } tabs[] = {{frm.tsConnectionEndPoints, "kelvane-connections-endpoints.png"},
                    {frm.tsAgent, "kelvane-connections-agent.png"},
                    {frm.tsScreenPop, "kelvane-connections-screenpop.png"},
                    {frm.tsPellorNode, "kelvane-connections-pellornode.png"},
                    {frm.tsMisc, "kelvane-connections-misc.png"}};
        frm.pcMain->setCurrentWidget(frm.tsConnections);
        for (const auto &tab : tabs) {
            frm.pcConnectionDetails->setCurrentWidget(tab.Tab);
            Save(&frm, QString::fromLatin1(tab.File));
        }
        frm.pcMain->setCurrentWidget(frm.tsLogging);
        Save(&frm, "kelvane-log-settings.png");
        frm.edtLogFilePath->setText("Logs");
        frm.pcMain->setCurrentWidget(frm.tsConnections);
        // Row 0 is the header, so row 2 is the second connection.
        frm.SelectConnectionRow(2);
        frm.edtLocationName->setText("Lab");
        frm.SetTouched(true);
        Save(&frm, "kelvane-unsaved.png");
        frm.SetTouched(false);
    }

    // The callback is registered first because SelectMode does not return until the dialog is
    // closed; the click on Cancel is what ends it.
    void modeDialog()
    {
        TFormChooseMode dlg;
        WhenModal<TFormChooseMode>([this](TFormChooseMode *d) {
            Save(d, "kelvane-mode.png");
            d->btnCancel->click();
        });
        dlg.SelectMode(3, 2, {"* Production", "Test", "Training"}, {"[Production]", "Site"}, "Production");
    }

    void endpointDialog()
    {
        TConnectionAddressFrm dlg;
        WhenModal<TConnectionAddressFrm>([this](TConnectionAddressFrm *d) {
            d->edtServerName->setText("quor3.example.com");
            Save(d, "kelvane-endpoint.png");
            d->btnCancel->click();
        });
        dlg.CreateNewConnectionAddress();
    }

    // The about box is shown by Save itself and does not block, so it needs no modal callback.
    void aboutBox()
    {
        TAboutFrm about;
        Save(&about, "kelvane-about.png");
    }
};

QTEST_MAIN(KelvaneScreenshotsTest)
#include "screenshots_qtest.moc"
