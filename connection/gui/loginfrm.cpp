/*
 * Asks for user name and password and keeps the dialog open until an attempt succeeds, the user
 * cancels or the attempt throws. Every edit runs through CheckFields, which alone decides whether
 * OK is enabled, and OkClicked relies on that state. The attempt runs inside the dialog's event
 * loop, so an exception from it is parked in FAttemptError and rethrown by ExecLogin once the loop
 * has ended. Set the user name, status text and attempt before calling ExecLogin.
 */
#include "loginfrm.h"

#include "changepasswordfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/logger.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TLoginFrm::TLoginFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName("LoginFrm");
    setProperty("HelpKeyword", QStringLiteral("Login"));
    setWindowTitle(tr("Login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    lblName = new QLabel(tr("Username"));
    edtName = new QLineEdit;
    edtName->setObjectName("edtName");
    lblName->setBuddy(edtName);
    lblPassword = new QLabel(tr("Password"));
    edtPassword = new QLineEdit;
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(edtPassword);

    btnOk = new QPushButton(tr("&OK"));
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(tr("&Cancel"));
    btnCancel->setObjectName("btnCancel");
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(btnOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);

    sbStatus = new QStatusBar;
    sbStatus->setSizeGripEnabled(false);
    FStatusPanel = new QLabel;
    sbStatus->addWidget(FStatusPanel, 1);

    auto *body = new QWidget;
    auto *fields = new QFormLayout;
    fields->setHorizontalSpacing(12);
    fields->addRow(lblName, edtName);
    fields->addRow(lblPassword, edtPassword);
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(12, 12, 12, 8);
    content->addLayout(fields);
    content->addWidget(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(body);
    outer->addWidget(sbStatus);
    // The dialog follows the layout's size hint and cannot be resized by the user; the minimum
    // width of edtName therefore helps to set its width.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    edtName->setMinimumWidth(220);

    connect(edtName, &QLineEdit::textChanged, this, &TLoginFrm::CheckName);
    connect(edtPassword, &QLineEdit::textChanged, this, &TLoginFrm::CheckFields);
    connect(btnOk, &QPushButton::clicked, this, &TLoginFrm::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    edtName->setFocus();
    // No text has changed yet, so no signal has fired: this call puts the error mark and the
    // disabled OK in place for the empty name.
    CheckName();
}

TLoginFrm::~TLoginFrm()
{
    edtPassword->clear();
}

const TCharSet &TLoginFrm::UserNameChars()
{
    // Built once, on the first call, and shared by reference afterwards.
    static const TCharSet chars = [] {
        TCharSet set({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {196, 198}, {228, 230}});
        set.AddChars(u"-./@_");
        // Added one by one so that 215 and 247, which lie between them, stay out. The codes come
        // in pairs 32 apart, as do the ranges above: 214 and 246, 216 and 248.
        for (int code : {214, 216, 246, 248})
            set.Add(code);
        return set;
    }();
    return chars;
}

void TLoginFrm::SetUserName(const QString &name)
{
    edtName->setText(name);
}

QString TLoginFrm::GetUserName() const
{
    return edtName->text();
}

QString TLoginFrm::GetPassword() const
{
    return edtPassword->text();
}

void TLoginFrm::SetStatusText(const QString &text)
{
    FStatusPanel->setText(text);
}

QString TLoginFrm::GetStatusText() const
{
    return FStatusPanel->text();
}

void TLoginFrm::SetAttempt(TLoginAttempt attempt)
{
    FAttempt = std::move(attempt);
}

bool TLoginFrm::ExecLogin()
{
    // Drops an error left from an earlier run, so that it cannot be raised for this one.
    FAttemptError = nullptr;
    const bool ok = exec() == QDialog::Accepted;
    if (FAttemptError) {
        // The member is emptied before the throw, so the form does not keep the exception alive. A
        // parked error takes precedence over the dialog's result.
        std::exception_ptr error = FAttemptError;
        FAttemptError = nullptr;
        std::rethrow_exception(error);
    }
    return ok;
}

void TLoginFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With a name filled in beforehand the user can type the password straight away.
    if (edtName->text().isEmpty())
        edtName->setFocus();
    else
        edtPassword->setFocus();
}

void TLoginFrm::CheckName()
{
    // Filtering comes first, so that CheckFields judges the name as the filter leaves it.
    FilterEditText(UserNameChars(), edtName, 0, 0, true, CodePageDefault);
    CheckFields();
}

void TLoginFrm::CheckFields()
{
    const bool hasName = !edtName->text().isEmpty();
    ShowFieldError(edtName, hasName ? QString() : tr("You must enter your user name here."));
    // The password is hashed as ISO-8859-1: other characters would be lost.
    const bool latin1 = FirstCharAbove255(edtPassword->text()) == 0;
    ShowFieldError(edtPassword, latin1 ? QString() : TChangePasswordFrm::Latin1Hint());
    // An empty password is accepted here; whether it is valid is left to the attempt.
    btnOk->setEnabled(hasName && latin1);
}

void TLoginFrm::OkClicked()
{
    if (!btnOk->isEnabled())
        return;
    if (!FAttempt) {
        accept();
        return;
    }
    try {
        // On false nothing is closed or cleared: both fields keep their text for another try.
        if (FAttempt(GetUserName(), GetPassword()))
            accept();
    } catch (...) {
        // Nothing may leave an event handler: the exception comes out of ExecLogin instead.
        FAttemptError = std::current_exception();
        // Ends exec() so that ExecLogin gets to run on and rethrow.
        reject();
    }
}
