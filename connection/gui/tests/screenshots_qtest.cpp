// Screenshots of the log-in dialogs and the splash window for the documentation. Runs only when
// QUOR_SCREENSHOT_DIR names the folder to write to (scripts/screenshots runs it on a virtual X display).
#include "connection/gui/changepasswordfrm.h"
#include "connection/gui/chooseareaform.h"
#include "connection/gui/chooseconnectionfrm.h"
#include "connection/gui/loginfrm.h"
#include "connection/gui/splashscreenfrm.h"

#include "base/appinfo.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QLineEdit>
#include <QtTest>

class ScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    QDir FDir;

    void Save(QWidget *widget, const QString &name)
    {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(FDir.filePath(name), "PNG"));
    }

private slots:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        FDir = QDir(dir);
        QVERIFY(FDir.mkpath("."));
        SetProgramIdentity("Quor Admin", "Quor administration client");
        ReadAppVersionInfo();
    }

    void splash()
    {
        TSplashScreenFrm frm;
        Save(&frm, "splash.png");
    }

    void login()
    {
        TLoginFrm frm;
        frm.SetUserName("anna.berg");
        frm.edtPassword->setText("secret");
        frm.SetStatusText("Connection: Production (quor.example.com)");
        frm.show();
        frm.edtPassword->deselect();
        Save(&frm, "login.png");
    }

    void loginWithoutName()
    {
        TLoginFrm frm;
        frm.SetStatusText("Connection: Production (quor.example.com)");
        Save(&frm, "login-empty-name.png");
    }

    void changePassword()
    {
        TChangePasswordFrm frm;
        frm.edtOldPassword->setText("secret");
        frm.edtNewPassword1->setText("n3w-secret");
        frm.edtNewPassword2->setText("n3w-secre");
        Save(&frm, "login-change-password.png");
    }

    void chooseConnection()
    {
        TChooseConnectionFrm frm;
        frm.SetConnections({"Production", "Test", "Training"});
        Save(&frm, "login-choose-connection.png");
    }

    void chooseArea()
    {
        TRQObjectList areas;
        QList<TRQObject *> objects{new TRQObject(QString(), "north", nullptr, "North"),
                                   new TRQObject(QString(), "south", nullptr, "South")};
        for (TRQObject *o : objects)
            areas.Add(o);
        TChooseAreaForm frm;
        frm.Fill("south", areas);
        Save(&frm, "login-choose-area.png");
        qDeleteAll(objects);
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_qtest.moc"
