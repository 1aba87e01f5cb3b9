// The security window of a user account, through Admin's own session against the test servers: the
// lock with its midnight hint and the AD locks, the single-sign-on override with elevated access only,
// a refused save put back, the password change as the server stores it, and a policy that cannot be
// read.
#include "logcapture_helper.h"

#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/modelsession.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "users/gui/securityfrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// Runs the security form inside a started Admin session and checks its widgets against what the
// test servers' tables hold afterwards. init() seeds the rows; a test may change them further,
// then StartOn() starts Admin and returns the account, and the form is built after that. The
// account belongs to FAgents, so its pointer ends with the next StartOn() or with cleanup().
// Faults injected on the host stand for a refusing database, and MessageBoxHook holds the texts of
// the boxes that came up.
class TSecurityFrmAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;
    // Emptied with release() and FreeAll() before it is refilled or the bed ends, so unique_ptr's
    // own delete is not what frees a filled list there.
    std::unique_ptr<TAgentList> FAgents;

    // Admin started (elevated: with a one-time ticket) and North's accounts read as the user-account
    // editor reads them; the account of that key.
    TAgent *StartOn(const QString &AgentName, bool Elevated = false)
    {
        // Assigned in both cases, so that an elevated start leaves no ticket behind for a later
        // plain one. It has to happen before Start().
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        if (!Bed.Start())
            return nullptr;
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        if (!north)
            return nullptr;
        // Accounts from an earlier start end here, so a caller must not keep a pointer across two
        // calls.
        TRQObjectList::FreeAll(FAgents.release());
        FAgents.reset(TAgentList::Create(north, 1));
        return FAgents->FindAgent(AgentName);
    }
    // Reads the table and not the account object, so a test sees what was really saved. Without a
    // row value(0) gives an empty string, which equals neither "0" nor "1" and fails the
    // comparison.
    QString Setting(const QString &Column)
    {
        return Bed.Column(QStringLiteral("SELECT %1 FROM agent_setting WHERE agent_name = 'agent1'").arg(Column))
            .value(0);
    }
    // Replaces the whole text in one step. setText() emits textChanged but not textEdited, so the
    // form's checks run here only if they hang on the former.
    static void Type(QLineEdit *Edit, const QString &Text)
    {
        Edit->setFocus();
        Edit->setText(Text);
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    // Runs before each test and each data row. The rows go in before Admin starts, because the
    // session takes its areas and rights from them.
    void init()
    {
        QVERIFY(Bed.Begin());
        Bed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
            "'North')");
        Bed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'agent', 'Users')");
        Bed.Servers->Host().Exec("INSERT OR REPLACE INTO agent_detail (agent_name, orgarea_name, email_account) "
                                 "VALUES ('agent1', 'nor', 'bo@quor.test')");
    }
    // The accounts go before the bed ends. release() leaves FAgents null, so a second call does
    // not free the same list again.
    void cleanup()
    {
        TRQObjectList::FreeAll(FAgents.release());
        Bed.End();
    }

    // Unlocking shows the midnight hint and writes at once; locking again hides it.
    void unlockShowsTheMidnightHint()
    {
        // Set before StartOn(), so the account is already read as locked.
        Bed.Servers->Host().Exec("UPDATE agent_setting SET is_account_locked = 1 WHERE agent_name = 'agent1'");
        TAgent *bo = StartOn(QStringLiteral("agent1"));
        QVERIFY(bo);
        TSecurityFrm form;
        form.ShowAgent(bo);
        QCOMPARE(form.windowTitle(), QStringLiteral("Security for %1").arg(bo->GetDisplayText()));
        QVERIFY(form.chAccountLocked->isChecked());
        QVERIFY(form.chAccountLocked->isEnabled());
        // isHidden() is used because this form is not shown: isVisible() would be false for its
        // children whatever the form had decided.
        QVERIFY(form.imgUnlockHint->isHidden());

        // No OK or Apply follows: the next line already finds the new value in the table, so the
        // click itself saves.
        form.chAccountLocked->click();
        QCOMPARE(Setting(QStringLiteral("is_account_locked")), QStringLiteral("0"));
        QVERIFY(!form.imgUnlockHint->isHidden());
        QVERIFY(form.imgUnlockHint->toolTip().contains(QStringLiteral("before midnight")));
        QCOMPARE(form.chAccountLocked->toolTip(), form.imgUnlockHint->toolTip());

        form.chAccountLocked->click();
        QCOMPARE(Setting(QStringLiteral("is_account_locked")), QStringLiteral("1"));
        QVERIFY(form.imgUnlockHint->isHidden());
        QVERIFY(form.chAccountLocked->toolTip().isEmpty());
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // An account locked or deleted according to AD cannot be unlocked here, and the hint says why.
    void adLockedAccountStaysLocked_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("hint");
        // The first value is a column name that goes into the UPDATE, so this row runs "SET
        // is_account_locked = 1, locked_ad = 1".
        QTest::newRow("locked") << "locked_ad"
                                << "The account is locked according to AD and cannot be unlocked here.";
        QTest::newRow("deleted") << "locked_deleted_ad"
                                 << "The account is deleted according to AD and cannot be unlocked here.";
    }
    void adLockedAccountStaysLocked()
    {
        QFETCH(QString, column);
        QFETCH(QString, hint);
        // is_account_locked alone leaves the box enabled, as the unlocking test shows, so it is
        // the second column that disables it here.
        Bed.Servers->Host().Exec(
            QStringLiteral("UPDATE agent_setting SET is_account_locked = 1, %1 = 1 WHERE agent_name = 'agent1'")
                .arg(column));
        TAgent *bo = StartOn(QStringLiteral("agent1"));
        QVERIFY(bo);
        TSecurityFrm form;
        form.ShowAgent(bo);
        QVERIFY(!form.chAccountLocked->isEnabled());
        QVERIFY(!form.imgUnlockHint->isHidden());
        QCOMPARE(form.imgUnlockHint->toolTip(), hint);
    }

    // The override box only with elevated access; a refused save puts box and flag back.
    void overrideOnlyElevatedAndPutBackWhenRefused()
    {
        {
            // The inner block destroys the form before cleanup() frees the account it shows.
            TAgent *bo = StartOn(QStringLiteral("agent1"));
            QVERIFY(bo);
            TSecurityFrm form;
            form.ShowAgent(bo);
            QVERIFY(form.chAllowNoSSO->isHidden());
            QVERIFY(!form.chAllowNoSSO->isEnabled());
        }
        // The second half needs a session with other start arguments, so the bed is ended and
        // begun again by hand. QTest still calls cleanup() once more after the test.
        cleanup();
        init();
        TAgent *bo = StartOn(QStringLiteral("agent1"), true);
        QVERIFY(bo);
        TSecurityFrm form;
        form.ShowAgent(bo);
        QVERIFY(!form.chAllowNoSSO->isHidden());
        QCOMPARE(form.chAllowNoSSO->text(), QStringLiteral("Allow user to override SSO"));

        TSpFault refused;
        refused.ResultCode = 1;
        // Injected after the form is filled, so that the save meets the fault and the reading does
        // not.
        Bed.Servers->Host().InjectFault(QStringLiteral("AgentChange2"), refused);
        form.chAllowNoSSO->click();
        // The click has already ticked the box when the save fails, so box, account object and
        // table are each checked for the old value.
        QVERIFY(!form.chAllowNoSSO->isChecked());
        QVERIFY(!bo->SsoOverrideAllowed());
        QCOMPARE(Setting(QStringLiteral("sso_override_allowed")), QStringLiteral("0"));
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(QStringLiteral("The change could not be saved because: ")));

        // The box is unticked again, so the same click now ticks and saves it, which shows that
        // the refusal left the form usable.
        Bed.Servers->Host().ClearFaults();
        form.chAllowNoSSO->click();
        QVERIFY(bo->SsoOverrideAllowed());
        QCOMPARE(Setting(QStringLiteral("sso_override_allowed")), QStringLiteral("1"));
    }

    // A new password is checked against the policy, repeated, and stored encrypted with the force flag;
    // the program log never holds it.
    void passwordChangeStoredEncrypted()
    {
        TAgent *bo = StartOn(QStringLiteral("agent1"));
        QVERIFY(bo);
        const QString password = QStringLiteral("Harbour7wind");
        // Capturing starts before the form exists, so the log covers the reading of the policy as
        // well as the change.
        TLogCapture log;
        TSecurityFrm form;
        QVERIFY(form.PolicyError().isEmpty());
        QVERIFY(form.Policy().has_value());
        QCOMPARE(form.Policy()->MinLength, 8);
        form.ShowAgent(bo);
        form.show();
        // Type() sets the focus, which takes hold only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.btnChangePwd->isEnabled());
        QVERIFY(!form.chTempPwd->isEnabled());
        QVERIFY(!form.edtNewPwd2->isEnabled());

        // Seven characters, one below MinLength, but with upper case, lower case and a digit, so
        // that the length is what the hint names.
        Type(form.edtNewPwd1, QStringLiteral("short1A"));
        QCOMPARE(form.lblHint->text(), QStringLiteral("The password must be at least 8 characters long."));
        QVERIFY(!form.edtNewPwd2->isEnabled());
        Type(form.edtNewPwd1, password);
        QVERIFY(form.lblHint->text().startsWith(QStringLiteral("The passwords you entered do not match.")));
        QVERIFY(form.edtNewPwd2->isEnabled());
        QVERIFY(!form.btnChangePwd->isEnabled());
        // "Harbo" is a correct beginning of the password, and a beginning must not count as a
        // match.
        Type(form.edtNewPwd2, password.left(5));
        QVERIFY(!form.btnChangePwd->isEnabled());
        QVERIFY(form.lblHint->text().startsWith(QStringLiteral("The passwords you entered do not match.")));
        Type(form.edtNewPwd2, password);
        QVERIFY(form.btnChangePwd->isEnabled());
        QVERIFY(form.chTempPwd->isEnabled());
        // Unticked before the change is sent: force_pwd_change is expected to be 0 below.
        form.chTempPwd->setChecked(false);
        form.btnChangePwd->click();

        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("The password has been changed")});
        const QString stored =
            Bed.Column(QStringLiteral("SELECT encrypted_password FROM agent WHERE agent_name = 'agent1'")).value(0);
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(password));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT force_pwd_change FROM agent WHERE agent_name = 'agent1'")),
                 QStringList{QStringLiteral("0")});
        QVERIFY(form.edtNewPwd1->text().isEmpty());
        QVERIFY(!log.Text().contains(password));
        // Printed before the check, so that a failing run names the procedure, the parameter and
        // the problem.
        for (const TSpMalformedCall &c : Bed.Servers->Host().MalformedCalls())
            qWarning() << c.Procedure << c.Parameter << c.Problem;
        QVERIFY(Bed.Servers->Host().MalformedCalls().isEmpty());
    }

    // A policy that cannot be read keeps the change disabled and says why; the lock still works.
    void unreadablePolicyKeepsTheChangeDisabled()
    {
        TAgent *bo = StartOn(QStringLiteral("agent1"));
        QVERIFY(bo);
        TSpFault broken;
        broken.ResultCode = 100500;
        // The fault covers just the form's constructor, which reads the policy. Injected after
        // StartOn(), it does not disturb Admin's start, and it is cleared before the lock is
        // saved.
        Bed.Servers->Host().InjectFault(QStringLiteral("ParamGetByName"), broken);
        TSecurityFrm form;
        Bed.Servers->Host().ClearFaults();
        QVERIFY(!form.PolicyError().isEmpty());
        form.ShowAgent(bo);
        QCOMPARE(form.lblHint->text(), form.PolicyError());
        // The same password passes in the test above, so the disabled fields come from the missing
        // policy and not from the text.
        Type(form.edtNewPwd1, QStringLiteral("Harbour7wind"));
        QVERIFY(!form.edtNewPwd2->isEnabled());
        QVERIFY(!form.btnChangePwd->isEnabled());
        form.chAccountLocked->click();
        QCOMPARE(Setting(QStringLiteral("is_account_locked")), QStringLiteral("1"));
    }
};

QTEST_MAIN(TSecurityFrmAdminTest)
#include "securityfrm_admin_qtest.moc"
