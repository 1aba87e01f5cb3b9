/*
 * Shows one user's log-in facts and lets an administrator change the lock, the single-sign-on
 * override and the password. ShowAgent fills the form and decides which controls are enabled; it
 * has to run before the click handlers do anything, as they return without a user. The two check
 * boxes go through SaveFlagAtOnce, which writes to the database and rolls back on failure. The
 * password takes a chain of checks: the first edit against the policy enables the second, the
 * second must match the first to enable the button, and the button's handler tests both again
 * before writing.
 */
#include "securityfrm.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/agent.h"
#include "model/modelsession.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString SecUnlockHint = QStringLiteral(
    "A recently unlocked account may become locked again\r\nunless the account is logged in to before midnight.");
const QString SecNoMatch =
    QStringLiteral("The passwords you entered do not match. Type the new password in both text boxes.");
const QString SecSaveFailed = QStringLiteral("The change could not be saved because: %1");

QLabel *SecValueLabel(QWidget *Parent, const QString &Name)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(Name);
    return label;
}

// The edit's background as the form shows enabled and disabled password edits.
void SecSetEditColour(QLineEdit *Edit, bool Enabled)
{
    // Works on a copy of the edit's palette, so the other colours stay as they are.
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Base, Enabled ? NormalFieldColor() : Edit->palette().color(QPalette::Button));
    Edit->setPalette(palette);
}

} // namespace

// Exactly 0 counts as "not set" and gives "-"; other values are written as short date, a space and
// long time.
QString SecurityTimeText(double Time)
{
    if (Time == 0)
        return QStringLiteral("-");
    const TFormatSettings settings = DefaultFormatSettings();
    return FormatDateTime(settings.ShortDateFormat + QLatin1Char(' ') + settings.LongTimeFormat, Time, settings);
}

TSecurityFrm::TSecurityFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("SecurityFrm"));
    setWindowTitle(QStringLiteral("Security"));
    // Flags and password are written as soon as they are clicked, so there would be nothing left
    // for Cancel to take back. It is disabled as well as hidden.
    btnCancel->hide();
    btnCancel->setEnabled(false);

    auto *layout = new QVBoxLayout(pnlMain);
    auto *facts = new QGridLayout;
    // Makes a caption and its value label in a new row below the last one and stores both through
    // the references, so the member pointers are set here.
    auto addFact = [&](QLabel *&caption, QLabel *&value, const QString &text, const QString &name) {
        caption = new QLabel(text, pnlMain);
        caption->setObjectName(QStringLiteral("lbl") + name);
        value = SecValueLabel(pnlMain, QStringLiteral("lbl") + name + QStringLiteral("Value"));
        const int row = facts->rowCount();
        facts->addWidget(caption, row, 0);
        facts->addWidget(value, row, 1);
    };
    addFact(lblLastLogin, lblLastLoginValue, QStringLiteral("Last login"), QStringLiteral("LastLogin"));
    addFact(lblLastPwdChange, lblLastPwdChangeValue, QStringLiteral("Last password change"),
            QStringLiteral("LastPwdChange"));
    addFact(lblAttemptedLogins, lblAttemptedLoginsValue, QStringLiteral("Attempted logins"),
            QStringLiteral("AttemptedLogins"));
    addFact(lblLastLoginAttempt, lblLastLoginAttemptValue, QStringLiteral("Last login attempt"),
            QStringLiteral("LastLoginAttempt"));
    facts->setColumnStretch(1, 1);
    layout->addLayout(facts);

    auto *lockRow = new QHBoxLayout;
    chAccountLocked = new QCheckBox(QStringLiteral("Account locked"), pnlMain);
    chAccountLocked->setObjectName(QStringLiteral("chAccountLocked"));
    imgUnlockHint = new QLabel(pnlMain);
    imgUnlockHint->setObjectName(QStringLiteral("imgUnlockHint"));
    imgUnlockHint->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    imgUnlockHint->setToolTip(SecUnlockHint);
    imgUnlockHint->hide();
    lockRow->addWidget(chAccountLocked);
    lockRow->addWidget(imgUnlockHint);
    lockRow->addStretch(1);
    layout->addLayout(lockRow);

    // Starts hidden and without a caption; ShowAgent supplies the text and shows it to those who
    // may use it.
    chAllowNoSSO = new QCheckBox(pnlMain);
    chAllowNoSSO->setObjectName(QStringLiteral("chAllowNoSSO"));
    chAllowNoSSO->hide();
    layout->addWidget(chAllowNoSSO);

    gbChangePwd = new QGroupBox(QStringLiteral("Change password"), pnlMain);
    gbChangePwd->setObjectName(QStringLiteral("gbChangePwd"));
    auto *pwd = new QGridLayout(gbChangePwd);
    lblNewPwd1 = new QLabel(QStringLiteral("New password"), gbChangePwd);
    lblNewPwd1->setObjectName(QStringLiteral("lblNewPwd1"));
    edtNewPwd1 = new QLineEdit(gbChangePwd);
    edtNewPwd1->setObjectName(QStringLiteral("edtNewPwd1"));
    edtNewPwd1->setEchoMode(QLineEdit::Password);
    lblNewPwd2 = new QLabel(QStringLiteral("Repeat new password"), gbChangePwd);
    lblNewPwd2->setObjectName(QStringLiteral("lblNewPwd2"));
    edtNewPwd2 = new QLineEdit(gbChangePwd);
    edtNewPwd2->setObjectName(QStringLiteral("edtNewPwd2"));
    edtNewPwd2->setEchoMode(QLineEdit::Password);
    lblHint = new QLabel(gbChangePwd);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    chTempPwd = new QCheckBox(QStringLiteral("Change at next logon"), gbChangePwd);
    chTempPwd->setObjectName(QStringLiteral("chTempPwd"));
    // A new password is temporary unless the administrator unticks this.
    chTempPwd->setChecked(true);
    chTempPwd->setToolTip(QStringLiteral(
        "Ticking this box makes the password temporary, and forces\r\nthe user to change the password at next logon."));
    btnChangePwd = new QPushButton(QStringLiteral("Change password"), gbChangePwd);
    btnChangePwd->setObjectName(QStringLiteral("btnChangePwd"));
    // Keeps Enter in one of the edits from pressing this button as the dialog's default.
    btnChangePwd->setAutoDefault(false);
    pwd->addWidget(lblNewPwd1, 0, 0);
    pwd->addWidget(edtNewPwd1, 0, 1);
    pwd->addWidget(lblNewPwd2, 1, 0);
    pwd->addWidget(edtNewPwd2, 1, 1);
    pwd->addWidget(lblHint, 2, 0, 1, 2);
    pwd->addWidget(chTempPwd, 3, 0, 1, 2);
    pwd->addWidget(btnChangePwd, 4, 1, Qt::AlignRight);
    pwd->setColumnStretch(1, 1);
    layout->addWidget(gbChangePwd);
    layout->addStretch(1);

    // The clicked signal comes from the user's action and not from setChecked, so filling the form
    // in ShowAgent does not save anything.
    connect(chAccountLocked, &QCheckBox::clicked, this, [this] { chAccountLockedClick(); });
    connect(chAllowNoSSO, &QCheckBox::clicked, this, [this] { chAllowNoSSOClick(); });
    connect(edtNewPwd1, &QLineEdit::textChanged, this, [this] { edtNewPwd1Change(); });
    connect(edtNewPwd2, &QLineEdit::textChanged, this, [this] { edtNewPwd2Change(); });
    connect(btnChangePwd, &QPushButton::clicked, this, [this] { btnChangePwdClick(); });

    // A failed read must not stop the form from opening: the facts and the lock work without the
    // policy. The error text is kept, and while it is not empty edtNewPwd1Change accepts no
    // password.
    try {
        FPwdMin = ReadPasswordPolicy();
    } catch (const std::exception &e) {
        FPolicyError = GetExceptionMessage(e);
    }
    SetSecondEnabled(false);
    // Nothing typed yet: nothing to send.
    SetChangeEnabled(false);
    lblHint->setText(FPolicyError);
    resize(420, 380);
}

// Empties both edits so that no typed password is left in them while the form is taken down.
TSecurityFrm::~TSecurityFrm()
{
    edtNewPwd1->clear();
    edtNewPwd2->clear();
}

// False without a logged-in user or before ShowAgent has set one; otherwise the logged-in user's
// rights over this account decide.
bool TSecurityFrm::CanAdminister() const
{
    TAdminUser *user = CurrentUser();
    return user && FAgent && user->CanAdministerAgent(FAgent);
}

void TSecurityFrm::ShowAgent(TAgent *Agent)
{
    FAgent = Agent;
    // With no user the controls keep what they showed before; the handlers that save test for this
    // case themselves.
    if (!FAgent)
        return;
    setWindowTitle(QStringLiteral("Security for %1").arg(FAgent->GetDisplayText()));
    lblLastLoginValue->setText(SecurityTimeText(FAgent->LastLoginTime()));
    lblLastPwdChangeValue->setText(SecurityTimeText(FAgent->LastPwdChangeTime()));
    lblLastLoginAttemptValue->setText(SecurityTimeText(FAgent->LastLoginAttempt()));
    lblAttemptedLoginsValue->setText(QString::number(FAgent->AttemptedLogins()));
    edtNewPwd1->clear();
    // Called directly because clearing an edit that is already empty sends no textChanged. It
    // resets the hint, the second edit and the button in either case.
    edtNewPwd1Change();
    SetCheckedSilently(chAccountLocked, FAgent->AccountLocked());
    SetCheckedSilently(chAllowNoSSO, FAgent->SsoOverrideAllowed());

    const bool canAdminister = CanAdminister();
    // The override needs both the right to administer this user and elevated access in the
    // session; without either the box is hidden and disabled.
    const bool sso = canAdminister && ModelSession().HasElevatedAccess();
    if (sso) {
        chAllowNoSSO->setText(QStringLiteral("Allow user to override SSO"));
        chAllowNoSSO->setToolTip(QStringLiteral(
            "Enables the user to login with user name and password even if single sign-on is "
            "enforced.\r\nUse wisely, and preferably only in conjunction with strong passwords."));
    }
    chAllowNoSSO->setVisible(sso);
    chAllowNoSSO->setEnabled(sso);

    // Puts the lock controls back to their plain state first, so that a form used for a second
    // user does not keep the AD text or the disabled box of the first.
    chAccountLocked->setEnabled(true);
    imgUnlockHint->hide();
    imgUnlockHint->setToolTip(SecUnlockHint);
    chAccountLocked->setToolTip(QString());
    if (canAdminister) {
        // A lock that comes from AD cannot be lifted here, so the box is disabled and the icon
        // says why. When both flags are set the text for the deleted account wins.
        if (FAgent->LockedDeletedAd() || FAgent->LockedAd()) {
            chAccountLocked->setEnabled(false);
            imgUnlockHint->setToolTip(
                FAgent->LockedDeletedAd()
                    ? QStringLiteral("The account is deleted according to AD and cannot be unlocked here.")
                    : QStringLiteral("The account is locked according to AD and cannot be unlocked here."));
            imgUnlockHint->show();
        }
    }
    // Without the right to administer, all four are disabled. With it, the lock box is left out of
    // the enabling, as that would undo the AD case above.
    for (QWidget *w : {static_cast<QWidget *>(chAccountLocked), static_cast<QWidget *>(lblNewPwd1),
                       static_cast<QWidget *>(edtNewPwd1), static_cast<QWidget *>(gbChangePwd)}) {
        if (!canAdminister)
            w->setEnabled(false);
        else if (w != chAccountLocked)
            w->setEnabled(true);
    }
    if (!canAdminister)
        SetChangeEnabled(false);
}

int TSecurityFrm::Execute(TAgent *Agent)
{
    ShowAgent(Agent);
    return exec();
}

// Shows the warning just after an unlock: locked before and not locked now. If the save failed,
// the flag is back to locked by then and the warning stays hidden.
void TSecurityFrm::UpdateUnlockHint(bool WasLocked)
{
    const bool show = WasLocked && !FAgent->AccountLocked();
    imgUnlockHint->setToolTip(SecUnlockHint);
    imgUnlockHint->setVisible(show);
    chAccountLocked->setToolTip(show ? SecUnlockHint : QString());
}

// Set runs before the save because SaveToDB writes what the user object holds. Previous must
// therefore be read before this call; it is what object and box go back to when either step
// throws.
void TSecurityFrm::SaveFlagAtOnce(QCheckBox *Box, bool Previous, const std::function<void(bool)> &Set)
{
    try {
        Set(Box->isChecked());
        FAgent->SaveToDB();
    } catch (const std::exception &e) {
        Set(Previous);
        // Set without signals, so that putting the box back does not look like another change.
        SetCheckedSilently(Box, Previous);
        ShowInfoFmt(SecSaveFailed, GetExceptionMessage(e));
    }
}

void TSecurityFrm::chAccountLockedClick()
{
    if (!FAgent)
        return;
    // Read before the save changes it: it serves both as the value to roll back to and as the "was
    // locked" of the hint.
    const bool previous = FAgent->AccountLocked();
    SaveFlagAtOnce(chAccountLocked, previous, [this](bool Value) { FAgent->SetAccountLocked(Value); });
    UpdateUnlockHint(previous);
}

void TSecurityFrm::chAllowNoSSOClick()
{
    if (!FAgent)
        return;
    // The old value is fetched as an argument, before SaveFlagAtOnce calls the setter.
    SaveFlagAtOnce(chAllowNoSSO, FAgent->SsoOverrideAllowed(),
                   [this](bool Value) { FAgent->SetSsoOverrideAllowed(Value); });
}

// Label, edit and background go together, so a disabled repeat field also looks disabled.
void TSecurityFrm::SetSecondEnabled(bool Enabled)
{
    lblNewPwd2->setEnabled(Enabled);
    edtNewPwd2->setEnabled(Enabled);
    SecSetEditColour(edtNewPwd2, Enabled);
}

// The temporary-password box is of use only with the button, so the two share one state.
void TSecurityFrm::SetChangeEnabled(bool Enabled)
{
    chTempPwd->setEnabled(Enabled);
    btnChangePwd->setEnabled(Enabled);
}

// Runs on each change of the first edit and settles the state of everything below it.
void TSecurityFrm::edtNewPwd1Change()
{
    const QString text = edtNewPwd1->text();
    QString hint;
    // Without a readable policy no password is accepted: the read error stays in the hint.
    const bool acceptable = FPolicyError.isEmpty() && PasswordAcceptable(text, FPwdMin, hint);
    // An empty edit is not marked as an error even though it is not acceptable either.
    SetErrorColor(edtNewPwd1, !acceptable && !text.isEmpty());
    lblHint->setText(FPolicyError.isEmpty() ? hint : FPolicyError);
    // A repeat typed for the earlier text no longer counts and has to be typed again.
    if (!edtNewPwd2->text().isEmpty())
        edtNewPwd2->clear();
    // isEnabled is also false when the surrounding group box is disabled, so a user without the
    // right does not get the second edit.
    SetSecondEnabled(acceptable && !text.isEmpty() && edtNewPwd1->isEnabled());
    // With an acceptable first text and the repeat still empty, CheckRepeat finds a mismatch: the
    // button stays disabled and the hint asks for both.
    if (edtNewPwd2->isEnabled())
        CheckRepeat();
    else
        SetChangeEnabled(false);
}

// Compares the two texts exactly, case included: "Abc" and "abc" differ. A disabled second edit
// returns false and leaves button, colour and hint untouched.
bool TSecurityFrm::CheckRepeat()
{
    if (!edtNewPwd2->isEnabled())
        return false;
    const bool same = edtNewPwd1->text() == edtNewPwd2->text();
    SetChangeEnabled(same);
    SetErrorColor(edtNewPwd2, !same);
    lblHint->setText(same ? QString() : SecNoMatch);
    return same;
}

void TSecurityFrm::edtNewPwd2Change()
{
    // Reacts to typing only. When the code clears the edit while the focus is elsewhere, the hint
    // and colours just set are not overwritten.
    if (edtNewPwd2->hasFocus())
        CheckRepeat();
}

void TSecurityFrm::btnChangePwdClick()
{
    // The handler can also be called without the button, so its enabled state is tested here.
    if (!FAgent || !btnChangePwd->isEnabled())
        return;
    if (edtNewPwd1->text() != edtNewPwd2->text()) {
        ShowInfo(SecNoMatch);
        edtNewPwd1->setFocus();
        edtNewPwd2->clear();
        return;
    }
    // Checked again: the button acts only on an acceptable, non-empty text.
    QString hint;
    if (!FPolicyError.isEmpty() || !PasswordAcceptable(edtNewPwd1->text(), FPwdMin, hint))
        return;
    try {
        // On failure the handler returns before ShowAgent, so the typed text stays for another
        // try.
        TAgent::ChangePasswordInDB(FAgent, edtNewPwd1->text(), chTempPwd->isChecked());
    } catch (const std::exception &e) {
        ShowInfoFmt(SecSaveFailed, GetExceptionMessage(e));
        return;
    }
    // Reads the facts again, such as the time of the last password change, and empties both edits
    // before the message appears.
    ShowAgent(FAgent);
    ShowInfo(QStringLiteral("The password has been changed"));
}

// The form object can outlive its time on screen, so the typed passwords are dropped as soon as it
// is hidden, not just in the destructor.
void TSecurityFrm::hideEvent(QHideEvent *Event)
{
    TStandardForm::hideEvent(Event);
    edtNewPwd1->clear();
    edtNewPwd2->clear();
}
