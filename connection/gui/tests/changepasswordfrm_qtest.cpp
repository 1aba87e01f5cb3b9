/*
 * Drives the password dialog against a fake session and checks what the user would see. One group
 * of tests fills the three fields and reads the OK button, the error colours and the tool tips;
 * the other clicks OK and compares the scripted result with the message shown, the fields left and
 * the dialog's own result. Execute and ExecuteForced return only once the dialog is closed, so
 * their tests queue a zero timer first, and its function works the open dialog. MessageBoxHook is
 * activated before each test and reset after it, so message texts do not carry over.
 */
#include "connection/gui/changepasswordfrm.h"
#include "typing_helper.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <optional>

namespace {

// The session's side, with a scripted result.
class TFakeSession : public IPasswordChanger
{
public:
    // The call is recorded before the exception or the result, so a call that raises is counted
    // too.
    int ChangePassword(const QString &oldPassword, const QString &newPassword) override
    {
        Calls.append({oldPassword, newPassword});
        if (Raise)
            throw ERQDatabaseException(17, "The server refused the call.", "TVQConnection", "CallSP",
                                       "AgentPasswordChange", "active_user=\"anna\"");
        return Result;
    }
    QString GetPassword() const override { return Kept; }
    bool IsPasswordChangeForced() const override { return Forced; }

    // The defaults describe a voluntary change that succeeds; a test changes only the member it is
    // about. Kept is the password a forced change is expected to send as the old one.
    int Result = 0;
    bool Raise = false;
    bool Forced = false;
    QString Kept = "old-secret";
    QList<QPair<QString, QString>> Calls;
};

// These texts are compared in full with the tool tips, so a change of wording in the dialog has to
// be repeated here.
const QString EnterOld = "Enter your current password here.";
const QString EnterNew1 = "Enter the desired new password here.";
const QString EnterNew2 = "Repeat the desired new password here.";
const QString NoDifference = "The new password is no different from the old one.";
const QString NoMatch = "The new passwords you entered do not match.";

} // namespace

class ChangePasswordFrmTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBoxHook::Activate(); }
    void cleanup() { MessageBoxHook::Reset(); }

    // Each row gives the three texts, whether OK is enabled, the fields in error colour and the
    // three tool tips. A tool tip does not imply an error colour: an empty field can carry a plain
    // prompt.
    void fieldCheck_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("new1");
        QTest::addColumn<QString>("new2");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errors");    // which fields show the error colour: o, 1, 2
        QTest::addColumn<QStringList>("hints"); // tool tips of old, new1, new2
        const QString latin1 = TChangePasswordFrm::Latin1Hint();
        // Empty old and new passwords count as equal, so both are marked; the repeat field matches
        // the empty new one and only prompts for input.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << false << "o1"
                                   << QStringList{NoDifference, NoDifference, EnterNew2};
        QTest::newRow("same old and new")
            << "secret"
            << "secret"
            << "secret" << false << "o1" << QStringList{NoDifference, NoDifference, ""};
        // The new password is compared without its outer spaces: " secret " becomes "secret",
        // which equals the old one.
        QTest::newRow("same after trimming")
            << "secret"
            << " secret "
            << " secret " << false << "o1" << QStringList{NoDifference, NoDifference, ""};
        QTest::newRow("different and repeated") << "secret"
                                                << "n3w"
                                                << "n3w" << true << "" << QStringList{"", "", ""};
        QTest::newRow("not repeated") << "secret"
                                      << "n3w"
                                      << "n3x" << false << "2" << QStringList{"", "", NoMatch};
        QTest::newRow("second still empty") << "secret"
                                            << "n3w"
                                            << "" << false << "2" << QStringList{"", "", NoMatch};
        // OK is enabled here although nothing new was typed: the empty new password differs from
        // "secret" and equals its empty repeat. The two prompts appear without error colour.
        QTest::newRow("only old typed") << "secret"
                                        << ""
                                        << "" << true << "" << QStringList{"", EnterNew1, EnterNew2};
        QTest::newRow("Latin-1 letters") << "secret" << QString("n\u00E9w") << QString("n\u00E9w") << true
                                         << "" << QStringList{"", "", ""};
        // U+0142 is 322, beyond the 255 that Latin-1 ends at. The two fields match, yet both are
        // refused, while U+00E9 (233) in the row before passes.
        QTest::newRow("above 255, both match") << "secret" << QString("n\u0142w") << QString("n\u0142w")
                                               << false << "12" << QStringList{"", latin1, latin1};
        // The repeat is both different and outside Latin-1; the Latin-1 hint wins over the one
        // about the mismatch.
        QTest::newRow("above 255 in the repeat only")
            << "secret"
            << "n3w" << QString("n3w\u20AC") << false << "2" << QStringList{"", "", latin1};
    }

    void fieldCheck()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, new1);
        QFETCH(QString, new2);
        QFETCH(bool, ok);
        QFETCH(QString, errors);
        QFETCH(QStringList, hints);
        TChangePasswordFrm frm;
        TypeText(frm.edtOldPassword, oldPwd);
        TypeText(frm.edtNewPassword1, new1);
        TypeText(frm.edtNewPassword2, new2);
        QCOMPARE(frm.btnOK->isEnabled(), ok);
        // The letters in errors are looked up one by one, so "o1" means the old and the first new
        // field, and an empty string means no field is marked.
        QCOMPARE(HasErrorColor(frm.edtOldPassword), errors.contains('o'));
        QCOMPARE(HasErrorColor(frm.edtNewPassword1), errors.contains('1'));
        QCOMPARE(HasErrorColor(frm.edtNewPassword2), errors.contains('2'));
        QCOMPARE(QStringList({frm.edtOldPassword->toolTip(), frm.edtNewPassword1->toolTip(),
                              frm.edtNewPassword2->toolTip()}),
                 hints);
    }

    // Editing the current password must not re-enable OK over a new password the hash would spoil.
    void latin1CheckSurvivesLaterEdits()
    {
        TChangePasswordFrm frm;
        frm.edtNewPassword1->setText(QString("n\u0142w"));
        frm.edtNewPassword2->setText(QString("n\u0142w"));
        // The current password is set last on purpose, so the check its change sets off is the
        // last to run before OK is read.
        frm.edtOldPassword->setText("secret");
        QVERIFY(!frm.btnOK->isEnabled());
        QCOMPARE(frm.edtNewPassword1->toolTip(), TChangePasswordFrm::Latin1Hint());
    }

    // Each row maps a result of ChangePassword to the message expected, whether Execute returns
    // true and whether the current password is emptied.
    void results_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<bool>("closedWithOk");
        QTest::addColumn<bool>("oldCleared");
        QTest::newRow("0 changed") << 0 << "" << true << false;
        // Result 3 closes the dialog as a success although it shows a message: the password itself
        // was changed.
        QTest::newRow("3 statistics password")
            << 3
            << "The password has been changed, but the password for statistics reports could not be changed"
            << true << false;
        QTest::newRow("4 used before")
            << 4 << "You have entered a password that has already been used." << false << false;
        QTest::newRow("5 too weak")
            << 5
            << "The new password does not meet the safety requirements. Please ask your system administrator."
            << false << false;
        // Of these rows only this one empties the current password, since that is the entry found
        // to be wrong; the others leave it for the next try.
        QTest::newRow("6 wrong current")
            << 6 << "The password has not been changed\nYou have entered an invalid existing password"
            << false << true;
        QTest::newRow("2000 maintenance") << 2000
                                          << "The password has not been changed, since the Quor Statistics "
                                             "Database is blocked due to maintenance"
                                          << false << false;
        // 17 has no message of its own, so it takes the general text with the number put in.
        QTest::newRow("other") << 17 << "The password has not been changed\nInternal error: 17" << false
                               << false;
    }

    void results()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(bool, closedWithOk);
        QFETCH(bool, oldCleared);
        TFakeSession session;
        session.Result = result;
        TChangePasswordFrm frm;
        // Stays empty until the queued function has clicked OK. The comparison after Execute
        // dereferences it and so relies on that function having run.
        std::optional<bool> visibleAfterOk;
        QStringList fieldsAfterOk;
        // Queued before Execute because the call blocks; the function runs once the dialog's event
        // loop is turning.
        QTimer::singleShot(0, &frm, [&] {
            frm.edtOldPassword->setText("old-secret");
            frm.edtNewPassword1->setText("n3w");
            frm.edtNewPassword2->setText("n3w");
            frm.btnOK->click();
            visibleAfterOk = frm.isVisible();
            fieldsAfterOk = {frm.edtOldPassword->text(), frm.edtNewPassword1->text(),
                             frm.edtNewPassword2->text()};
            // A refused change leaves the dialog open, and Execute would never return. Cancel ends
            // it, which gives the false expected for these rows.
            if (frm.isVisible())
                frm.btnCancel->click();
        });
        QCOMPARE(frm.Execute(session), closedWithOk);
        // The dialog is visible right after OK exactly when the change did not count as done, as
        // with 4, 5, 6, 2000 and 17.
        QCOMPARE(*visibleAfterOk, !closedWithOk);
        QCOMPARE(session.Calls.size(), 1);
        QCOMPARE(session.Calls.first(), qMakePair(QString("old-secret"), QString("n3w")));
        QCOMPARE(MessageBoxHook::ShownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        // After every nonzero result both new fields are expected to be empty, even for 3, where
        // the dialog has closed. For 0 the fields are not compared.
        if (result != 0) {
            QCOMPARE(fieldsAfterOk.mid(1), QStringList({"", ""}));
            QCOMPARE(fieldsAfterOk.first(), oldCleared ? QString() : QString("old-secret"));
        }
    }

    void aRaisedChangeLeavesTheDialogOpen()
    {
        TFakeSession session;
        session.Raise = true;
        TChangePasswordFrm frm;
        // Prepare and show take the place of Execute, so no modal loop runs and the click is
        // handled before the next line. The exception has to be dealt with inside the dialog, or
        // it would leave click and end the test.
        frm.Prepare(session);
        frm.show();
        frm.edtOldPassword->setText("old-secret");
        frm.edtNewPassword1->setText("n3w");
        frm.edtNewPassword2->setText("n3w");
        frm.btnOK->click();
        QVERIFY(frm.isVisible());
        // Only the message part of the exception reaches the user; the class, procedure and
        // parameter texts given with it do not appear.
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList({"The server refused the call."}));
        // Unlike a refused result, an exception leaves the new password in its field.
        QCOMPARE(frm.edtNewPassword1->text(), QString("n3w"));
    }

    void forcedChangeHidesTheCurrentPassword()
    {
        TFakeSession session;
        session.Forced = true;
        TChangePasswordFrm frm;
        bool cancelEnabled = true;
        bool oldHidden = false;
        QString label;
        bool escapeIgnored = false;
        // The state is copied into locals while the dialog is open and compared after it has
        // closed, since the click on OK at the end changes it.
        QTimer::singleShot(0, &frm, [&] {
            cancelEnabled = frm.btnCancel->isEnabled();
            oldHidden = frm.edtOldPassword->isHidden();
            label = frm.lblOldPassword->text();
            // Escape normally rejects a QDialog. A forced change must not be left that way, so the
            // dialog has to stay visible after the key.
            QTest::keyClick(&frm, Qt::Key_Escape);
            escapeIgnored = frm.isVisible();
            frm.edtNewPassword1->setText("n3w");
            frm.edtNewPassword2->setText("n3w");
            frm.btnOK->click();
        });
        QVERIFY(frm.ExecuteForced("Your password must be changed.", session));
        QVERIFY(!cancelEnabled);
        QVERIFY(oldHidden);
        QVERIFY(escapeIgnored);
        QCOMPARE(label, QString("Your password must be changed."));
        // Nobody typed a current password here; "old-secret" comes from the session's GetPassword.
        QCOMPARE(session.Calls.first(), qMakePair(QString("old-secret"), QString("n3w")));
    }

    void voluntaryChangeCanBeCancelled()
    {
        TFakeSession session;
        TChangePasswordFrm frm;
        // The same key that a forced change ignores ends a voluntary one, with false returned and
        // no call to the session.
        QTimer::singleShot(0, &frm, [&] { QTest::keyClick(&frm, Qt::Key_Escape); });
        QVERIFY(!frm.Execute(session));
        QVERIFY(frm.btnCancel->isEnabled());
        QVERIFY(session.Calls.isEmpty());
        QCOMPARE(frm.windowTitle(), QString("Change password"));
        QCOMPARE(frm.lblNewPassword2->text(), QString("Repeat new password"));
    }
};

// QTEST_MAIN supplies main with the application object. The moc include below it is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ChangePasswordFrmTest)
#include "changepasswordfrm_qtest.moc"
