// The security of one user account: its log-in facts, the account lock and the single-sign-on
// override (each written at once), and a new password checked against the system's policy. Opened by
// the user-account editor on its current user; only an OK button.
#pragma once

#include "pwdpolicy.h"
#include "shell/kit/standardform.h"

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAgent;

class TSecurityFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Reads the password policy; a failed read keeps the password change disabled (see PolicyError).
    explicit TSecurityFrm(QWidget *Owner = nullptr);
    ~TSecurityFrm() override;

    // Fills the form for the user (not owned; it must outlive the form).
    void ShowAgent(TAgent *Agent);
    // ShowAgent, then the modal run; the modal result.
    int Execute(TAgent *Agent);

    TAgent *Agent() const { return FAgent; }
    const std::optional<TPwdMin> &Policy() const { return FPwdMin; }
    // Why the policy could not be read; empty when it was.
    QString PolicyError() const { return FPolicyError; }

    // The handlers (the controls run them; tests call them as the controls do).
    void chAccountLockedClick();
    void chAllowNoSSOClick();
    void edtNewPwd1Change();
    void edtNewPwd2Change();
    void btnChangePwdClick();

    QLabel *lblLastLogin;
    QLabel *lblLastLoginValue;
    QLabel *lblLastPwdChange;
    QLabel *lblLastPwdChangeValue;
    QLabel *lblAttemptedLogins;
    QLabel *lblAttemptedLoginsValue;
    QLabel *lblLastLoginAttempt;
    QLabel *lblLastLoginAttemptValue;
    QCheckBox *chAccountLocked;
    QLabel *imgUnlockHint;
    QCheckBox *chAllowNoSSO;
    QGroupBox *gbChangePwd;
    QLabel *lblNewPwd1;
    QLineEdit *edtNewPwd1;
    QLabel *lblNewPwd2;
    QLineEdit *edtNewPwd2;
    QLabel *lblHint;
    QCheckBox *chTempPwd;
    QPushButton *btnChangePwd;

protected:
    void hideEvent(QHideEvent *Event) override;

private:
    // Stores the box's state with Set and saves the user at once; a failure puts flag and box back.
    void SaveFlagAtOnce(QCheckBox *Box, bool Previous, const std::function<void(bool)> &Set);
    bool CheckRepeat();
    void SetSecondEnabled(bool Enabled);
    void SetChangeEnabled(bool Enabled);
    void UpdateUnlockHint(bool WasLocked);
    bool CanAdminister() const;

    TAgent *FAgent = nullptr;
    std::optional<TPwdMin> FPwdMin;
    QString FPolicyError;
};

// The text of a log-in time in the system's date and time format; "-" when it is not set.
QString SecurityTimeText(double Time);
