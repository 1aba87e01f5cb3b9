/*
 * Modal dialog that asks for the current password and a new one typed twice, then has an
 * IPasswordChanger session make the change. Execute and ExecuteForced both go through Prepare,
 * which stores the session, and then run the event loop. Each edit triggers CheckFields, which
 * colours the boxes, sets the hints and decides whether OK is enabled. OkClicked calls the session
 * and turns its result code into a message; the dialog either closes as accepted or stays open for
 * another try. The session is held by plain pointer and must outlive the dialog's run.
 */
#include "changepasswordfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/textutils.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const Module = "TChangePasswordFrm";

} // namespace

TChangePasswordFrm::TChangePasswordFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName("ChangePasswordFrm");
    setWindowTitle(tr("Change password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    lblOldPassword = new QLabel(tr("Current password"));
    lblNewPassword1 = new QLabel(tr("New password"));
    lblNewPassword2 = new QLabel(tr("Repeat new password"));
    // ExecuteForced puts its whole message into this label, so it has to be able to wrap.
    lblOldPassword->setWordWrap(true);
    edtOldPassword = new QLineEdit;
    edtNewPassword1 = new QLineEdit;
    edtNewPassword2 = new QLineEdit;
    edtOldPassword->setObjectName("edtOldPassword");
    edtNewPassword1->setObjectName("edtNewPassword1");
    edtNewPassword2->setObjectName("edtNewPassword2");
    for (QLineEdit *edit : {edtOldPassword, edtNewPassword1, edtNewPassword2}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(200);
    }
    lblOldPassword->setBuddy(edtOldPassword);
    lblNewPassword1->setBuddy(edtNewPassword1);
    lblNewPassword2->setBuddy(edtNewPassword2);

    btnOK = new QPushButton(tr("&OK"));
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    // Stays off until CheckFields finds the entries usable.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(tr("&Cancel"));
    btnCancel->setObjectName("btnCancel");
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(btnOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);

    auto *grid = new QGridLayout;
    grid->addWidget(lblOldPassword, 0, 0);
    grid->addWidget(edtOldPassword, 0, 1);
    grid->addWidget(lblNewPassword1, 1, 0);
    grid->addWidget(edtNewPassword1, 1, 1);
    grid->addWidget(lblNewPassword2, 2, 0);
    grid->addWidget(edtNewPassword2, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Ties the window to the layout's size hint, so it follows when Prepare hides a box or sets a
    // longer label.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(edtOldPassword, &QLineEdit::textChanged, this, &TChangePasswordFrm::CheckFields);
    connect(edtNewPassword1, &QLineEdit::textChanged, this, &TChangePasswordFrm::CheckFields);
    connect(edtNewPassword2, &QLineEdit::textChanged, this, &TChangePasswordFrm::CheckFields);
    connect(btnOK, &QPushButton::clicked, this, &TChangePasswordFrm::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // No textChanged has fired yet, so the first hints and the OK state are set by hand.
    CheckFields();
}

// The boxes are child widgets and still exist here; QWidget's destructor deletes them afterwards.
// Clearing them emits textChanged, so CheckFields still runs and needs the buttons alive.
TChangePasswordFrm::~TChangePasswordFrm()
{
    edtOldPassword->clear();
    edtNewPassword1->clear();
    edtNewPassword2->clear();
}

QString TChangePasswordFrm::Latin1Hint()
{
    return tr("The password cannot contain other characters than ISO-8859-1 (\"Latin-1\").");
}

void TChangePasswordFrm::Prepare(IPasswordChanger &session, const QString &forcedMessage)
{
    FSession = &session;
    // The disabled Cancel button also serves as the flag that keyPressEvent reads to block Escape.
    btnCancel->setEnabled(!session.IsPasswordChangeForced());
    if (!forcedMessage.isEmpty()) {
        lblOldPassword->setText(forcedMessage);
        // The session supplies the current password, so the user types only the new one. The box
        // is hidden but still filled, because CheckFields and OkClicked read it as usual.
        edtOldPassword->setText(session.GetPassword());
        edtOldPassword->hide();
        edtNewPassword1->setFocus();
    } else {
        edtOldPassword->setFocus();
    }
}

bool TChangePasswordFrm::Execute(IPasswordChanger &session)
{
    Prepare(session);
    return exec() == QDialog::Accepted;
}

bool TChangePasswordFrm::ExecuteForced(const QString &message, IPasswordChanger &session)
{
    Prepare(session, message);
    return exec() == QDialog::Accepted;
}

// QDialog treats Escape as reject, which would bypass a disabled Cancel button, so the key is
// swallowed in that case.
void TChangePasswordFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !btnCancel->isEnabled()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The prompt shows only while the box is empty; once something is typed an empty hint replaces it.
void TChangePasswordFrm::SetEntryHint(QLineEdit *edit, const QString &entryHint)
{
    SetHint(edit, edit->text().isEmpty() ? entryHint : QString());
}

void TChangePasswordFrm::CheckFields()
{
    const QString enterOld = tr("Enter your current password here.");
    const QString enterNew1 = tr("Enter the desired new password here.");
    const QString enterNew2 = tr("Repeat the desired new password here.");
    const QString noDifference = tr("The new password is no different from the old one.");

    // Spaces at the ends are ignored here, so "abc " does not count as different from "abc". Two
    // empty boxes are equal as well, which keeps OK disabled when the dialog opens.
    const bool different = edtOldPassword->text().trimmed() != edtNewPassword1->text().trimmed();
    // Unlike the test above this one is exact, so a trailing space in one box is a mismatch.
    const bool repeated = edtNewPassword1->text() == edtNewPassword2->text();
    // A result of 0 is taken to mean that no character lies above 255.
    const bool latin1New1 = FirstCharAbove255(edtNewPassword1->text()) == 0;
    const bool latin1New2 = FirstCharAbove255(edtNewPassword2->text()) == 0;

    SetErrorColor(edtOldPassword, !different);
    if (different)
        SetEntryHint(edtOldPassword, enterOld);
    else
        SetHint(edtOldPassword, noDifference);

    // The character set error takes precedence over the "no different" message, as a box shows one
    // hint at a time.
    if (!latin1New1) {
        SetErrorColor(edtNewPassword1, true);
        SetHint(edtNewPassword1, Latin1Hint());
    } else {
        SetErrorColor(edtNewPassword1, !different);
        if (different)
            SetEntryHint(edtNewPassword1, enterNew1);
        else
            SetHint(edtNewPassword1, noDifference);
    }

    if (!latin1New2) {
        SetErrorColor(edtNewPassword2, true);
        SetHint(edtNewPassword2, Latin1Hint());
    } else {
        SetErrorColor(edtNewPassword2, !repeated);
        if (repeated)
            SetEntryHint(edtNewPassword2, enterNew2);
        else
            SetHint(edtNewPassword2, tr("The new passwords you entered do not match."));
    }

    btnOK->setEnabled(different && repeated && latin1New1 && latin1New2);
}

void TChangePasswordFrm::OkClicked()
{
    // Without a session from Prepare there is nothing to call.
    if (!btnOK->isEnabled() || !FSession)
        return;
    if (edtNewPassword1->text() != edtNewPassword2->text()) {
        ShowInfo(tr("The passwords you entered do not match. Type the new password in both text boxes."));
        edtNewPassword1->setFocus();
        edtNewPassword2->clear();
        return;
    }
    // Declared outside the try so that it can be read after it; both handlers return, so it is
    // always set by then.
    int result;
    try {
        result = FSession->ChangePassword(edtOldPassword->text(), edtNewPassword1->text());
    } catch (const std::exception &e) {
        // No exception may leave an event handler; the dialog stays open for another try.
        LogError(Module, "OkClicked", "Password change failed", {GetExceptionMessage(e)});
        ShowInfo(GetExceptionMessage(e));
        return;
    } catch (...) {
        LogError(Module, "OkClicked", "Password change failed");
        return;
    }
    if (result == 0) {
        accept();
        return;
    }
    // Every nonzero code empties the new password boxes before a message appears, so another try
    // means typing both again. After an exception they keep their text.
    edtNewPassword1->clear();
    edtNewPassword2->clear();
    const QString notChanged = tr("The password has not been changed");
    switch (result) {
    // The main password did change, so this counts as success and closes the dialog after the
    // notice.
    case 3:
        ShowInfo(tr(
            "The password has been changed, but the password for statistics reports could not be changed"));
        accept();
        break;
    case 4:
        ShowInfo(tr("You have entered a password that has already been used."));
        break;
    case 5:
        ShowInfo(tr(
            "The new password does not meet the safety requirements. Please ask your system administrator."));
        break;
    case 6:
        // A forced change keeps the hidden password it was given.
        if (!edtOldPassword->isHidden()) {
            edtOldPassword->clear();
            edtOldPassword->setFocus();
        }
        ShowInfo(notChanged + u'\n' + tr("You have entered an invalid existing password"));
        break;
    case 2000:
        ShowInfo(tr("The password has not been changed, since the Quor Statistics Database is blocked due to "
                    "maintenance"));
        break;
    // Codes without a text of their own show their number, and the dialog stays open.
    default:
        ShowInfo(notChanged + u'\n' + tr("Internal error: %1").arg(QString::number(result)));
        break;
    }
}
