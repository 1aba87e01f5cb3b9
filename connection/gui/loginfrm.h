// The log-in dialog: user name and password, the connection in its status bar.
#pragma once

#include "loginui.h"

#include "base/textutils.h"

#include <QDialog>

#include <exception>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class TLoginFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TLoginFrm(QWidget *parent = nullptr);
    // Clears the password field.
    ~TLoginFrm() override;

    void SetUserName(const QString &name);
    QString GetUserName() const;
    QString GetPassword() const;
    void SetStatusText(const QString &text);
    QString GetStatusText() const;

    // With an attempt set, OK closes the dialog only when the attempt succeeds; an exception from it
    // closes the dialog and comes out of ExecLogin. Without one OK closes at once.
    void SetAttempt(TLoginAttempt attempt);
    // Shows the dialog modally; rethrows what the attempt raised. True when closed with OK.
    bool ExecLogin();

    // The characters a user name may hold: - . / 0-9 @ A-Z _ a-z and the letters 196-198, 214, 216,
    // 228-230, 246 and 248 of the program's ANSI code page.
    static const TCharSet &UserNameChars();

    QLabel *lblName;
    QLineEdit *edtName;
    QLabel *lblPassword;
    QLineEdit *edtPassword;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QStatusBar *sbStatus;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CheckName();
    void CheckFields();
    void OkClicked();

    QLabel *FStatusPanel;
    TLoginAttempt FAttempt;
    std::exception_ptr FAttemptError;
};
