// The password dialog: current password, new password twice; the session does the change.
#pragma once

#include "loginui.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TChangePasswordFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TChangePasswordFrm(QWidget *parent = nullptr);
    ~TChangePasswordFrm() override;

    // A voluntary change: true when closed with OK.
    bool Execute(IPasswordChanger &session);
    // A change the user is told to make: message in place of the current-password label, the current
    // password filled in from the session and hidden. True when closed with OK.
    bool ExecuteForced(const QString &message, IPasswordChanger &session);
    // What Execute (empty message) and ExecuteForced do before showing the dialog.
    void Prepare(IPasswordChanger &session, const QString &forcedMessage = QString());

    // "The password cannot contain other characters than ISO-8859-1 ("Latin-1")."
    static QString Latin1Hint();

    QLabel *lblOldPassword;
    QLabel *lblNewPassword1;
    QLabel *lblNewPassword2;
    QLineEdit *edtOldPassword;
    QLineEdit *edtNewPassword1;
    QLineEdit *edtNewPassword2;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    // Escape does nothing while Cancel is disabled.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CheckFields();
    void OkClicked();
    void SetEntryHint(QLineEdit *edit, const QString &entryHint);

    IPasswordChanger *FSession = nullptr;
};
