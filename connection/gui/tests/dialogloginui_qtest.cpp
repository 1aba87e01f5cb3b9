/*
 * Checks the login UI made of real dialogs and the scripted one that answers in its place. Login,
 * ForcePasswordChange and the message boxes are called as a session would call them. The dialog
 * calls block, so a zero timer queued beforehand fills in and closes the dialog, while the message
 * boxes take their answers from MessageBoxHook. The scripted UI needs no timer, because its
 * answers are lists set before the calls. Both report back through the return value, the callback
 * or the fake session.
 */
#include "connection/gui/changepasswordfrm.h"
#include "connection/gui/dialogloginui.h"
#include "connection/gui/loginfrm.h"
#include "connection/gui/scriptedloginui.h"
#include "connection/gui/splashscreenfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

// Accepts every change and keeps only the new password, which is how a test sees what the dialog
// or the script handed over.
class TFakeLoginSession : public IPasswordChanger
{
public:
    int ChangePassword(const QString &, const QString &newPassword) override
    {
        NewPassword = newPassword;
        return 0;
    }
    QString GetPassword() const override { return "kept"; }
    bool IsPasswordChangeForced() const override { return true; }
    QString NewPassword;
};

// Finds the dialog that a blocking call has opened; null when no modal widget is active or it is
// of another type.
template <typename T> T *ActiveDialog()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

} // namespace

class DialogLoginUiTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBoxHook::Activate(); }
    void cleanup() { MessageBoxHook::Reset(); }

    void placeBelowTheSplash()
    {
        const QRect screen(0, 0, 1920, 1080);
        const QRect splash(765, 230, 390, 390);
        // The dialog is centred on the screen and its top meets the splash's lower edge: x is
        // (1920 - 300) / 2 = 810, y is 230 + 390 = 620.
        QCOMPARE(TDialogLoginUI::PlaceBelow(splash, QSize(300, 150), screen), QPoint(810, 620));
        // A screen that starts at x 1920 shows that the centre is the screen's, not the splash's:
        // 1920 + (1280 - 300) / 2 = 2410. The y value still comes from the splash.
        QCOMPARE(TDialogLoginUI::PlaceBelow(splash, QSize(300, 150), QRect(1920, 0, 1280, 1024)),
                 QPoint(2410, 620));
    }

    void loginBelowAVisibleSplash()
    {
        TSplashScreenFrm splash;
        splash.show();
        TDialogLoginUI ui;
        ui.SetSplash(&splash);
        QPoint dialogPos;
        QString shownName, status;
        QTimer::singleShot(0, this, [&] {
            auto *frm = ActiveDialog<TLoginFrm>();
            QVERIFY(frm);
            // The position is taken while the dialog is open, before the click on OK ends it.
            dialogPos = frm->frameGeometry().topLeft();
            shownName = frm->GetUserName();
            status = frm->GetStatusText();
            frm->edtPassword->setText("pw");
            frm->btnOk->click();
        });
        QString user, password;
        const bool ok =
            ui.Login("anna", "Connection: Test (localhost)", [&](const QString &u, const QString &p) {
                user = u;
                password = p;
                return true;
            });
        QVERIFY(ok);
        QCOMPARE(shownName, QString("anna"));
        QCOMPARE(status, QString("Connection: Test (localhost)"));
        QCOMPARE(user + "/" + password, QString("anna/pw"));
        // The sum of top and height is used because QRect's bottom() is one pixel less. Only y is
        // compared; x depends on the screen the test runs on.
        QCOMPARE(dialogPos.y(), splash.frameGeometry().top() + splash.frameGeometry().height());
    }

    void loginCancelledAndAborted()
    {
        TDialogLoginUI ui;
        QTimer::singleShot(0, this, [] { ActiveDialog<TLoginFrm>()->btnCancel->click(); });
        // The callback would accept any login, so the false can only come from Cancel.
        QVERIFY(!ui.Login("anna", QString(), [](const QString &, const QString &) { return true; }));

        QTimer::singleShot(0, this, [] { ActiveDialog<TLoginFrm>()->btnOk->click(); });
        // An exception from the callback has to come out of Login itself, past the dialog's event
        // loop. The lambda states its bool result because a body that only throws would be deduced
        // as void.
        QVERIFY_THROWS_EXCEPTION(
            ERQException, ui.Login("anna", QString(), [](const QString &, const QString &) -> bool {
                throw ERQException("TRQUser", "RegisterClient", "Your account has been locked.");
            }));
    }

    void forcedPasswordChange()
    {
        TDialogLoginUI ui;
        TFakeLoginSession session;
        QTimer::singleShot(0, this, [] {
            auto *frm = ActiveDialog<TChangePasswordFrm>();
            QVERIFY(frm);
            // The current password is not entered here: in a forced change only the two new fields
            // are filled, and Cancel is disabled.
            QVERIFY(!frm->btnCancel->isEnabled());
            frm->edtNewPassword1->setText("n3w");
            frm->edtNewPassword2->setText("n3w");
            frm->btnOK->click();
        });
        QVERIFY(ui.ForcePasswordChange("Your password must be changed.", session));
        QCOMPARE(session.NewPassword, QString("n3w"));
    }

    // The stand-in the session's tests use: it answers as the dialogs would.
    void scriptedUiAnswersInAdvance()
    {
        TScriptedLoginUI scripted;
        ILoginUI &ui = scripted;
        // An empty name in the script keeps the one passed to Login. The first attempt is
        // therefore "anna/wrong" and the second, with a name of its own, "anna.b/right".
        scripted.Logins = {{QString(), "wrong"}, {"anna.b", "right"}};
        scripted.NewPasswords = {"n3w"};
        scripted.YesNoAnswers = {true};
        QStringList attempts;
        QVERIFY(ui.Login("anna", "Connection: Test", [&](const QString &u, const QString &p) {
            attempts.append(u + "/" + p);
            if (p == "wrong")
                ui.ShowInfo("The username or password is incorrect.");
            return p == "right";
        }));
        QCOMPARE(attempts, QStringList({"anna/wrong", "anna.b/right"}));
        // Both scripted logins are used up by now, so this call counts as cancelled although its
        // callback would accept anything.
        QVERIFY(
            !ui.Login("anna", QString(), [](const QString &, const QString &) { return true; })); // cancelled
        QVERIFY(ui.AskYesNo("Change it now?"));
        // The single answer went to the first question; with the list empty the answer is No.
        QVERIFY(!ui.AskYesNo("Again?"));
        TFakeLoginSession session;
        QVERIFY(ui.ForcePasswordChange("Your password must be changed.", session));
        QCOMPARE(session.NewPassword, QString("n3w"));
        // The only scripted password was used by the forced change, so this one ends as cancelled.
        QVERIFY(!ui.ChangePassword(session));
        QCOMPARE(scripted.Messages,
                 QStringList({"The username or password is incorrect.", "Change it now?", "Again?"}));
        // A voluntary change is recorded in the same list with an empty message, which makes the
        // second entry.
        QCOMPARE(scripted.ForcedMessages, QStringList({"Your password must be changed.", ""}));
        QString connection;
        // No connection was scripted, so the choice counts as cancelled even though there is one
        // name to choose.
        QVERIFY(!ui.ChooseConnection({"Test"}, connection));
    }

    void messagesGoThroughTheMessageBoxes()
    {
        TDialogLoginUI ui;
        // The answers are used in the order of the boxes: Ok closes the information, No answers
        // the question.
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::No});
        ui.ShowInfo("The username or password is incorrect.");
        QVERIFY(!ui.AskYesNo("Your password expires in 3 days. Do you want to change it now?"));
        QCOMPARE(MessageBoxHook::ShownTexts().first(), QString("The username or password is incorrect."));
    }
};

QTEST_MAIN(DialogLoginUiTest)
#include "dialogloginui_qtest.moc"
