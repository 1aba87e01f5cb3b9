// The frames that edit one e-mail account and one SMTP server: each checks
// its fields while the administrator types, colours those in error, keeps a
// "valid" flag for its owner's OK button, writes a field into the bound
// object when the administrator leaves it, and lists the fields in error for
// a message. And the two small dialogs that wrap them for adding.
#pragma once

#include "shell/kit/standardform.h"

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TAccountEmail;
class TSmtpServer;
class TSmtpServerList;
class TSpinEdit;

// The addresses of a ";" list one a line; false with "Malformed/incomplete e-mail address: "..."" naming
// the part that stopped it. Empty parts are skipped; an empty text is a correct list.
bool CheckAddressList(const QString &Text, QString &Result);

// The caption list of a failed Validate after "The following fields were not filled in correctly: ".
QString NotFilledInCorrectlyText(const QString &Captions);
// A label's caption as read: its hot-key marks taken out ("&&" stands for "&").
QString LabelCaption(const QLabel *Label);

// The widgets in error of a frame; Valid follows every change of the list (and only that).
class TEmailErrorList
{
public:
    std::function<void(bool Valid)> OnValidChange;
    bool Valid() const { return FValid; }
    bool Contains(const QWidget *W) const { return FItems.contains(W); }
    int Count() const { return int(FItems.size()); }
    // Adds or removes; true when the list changed.
    bool Set(const QWidget *W, bool InError);

private:
    QList<const QWidget *> FItems;
    bool FValid = false;
};

class TfrmFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmFrame(QWidget *Parent = nullptr);
    ~TfrmFrame() override;

    void SetSmtpServers(TSmtpServerList *Servers);
    // Binds and shows the account; none resets the frame and disables its fields.
    void SetAccount(TAccountEmail *Account);
    TAccountEmail *Account() const { return FAccount; }
    void Reset();
    // Whether every field is correct; Captions the captions of the fields in error, one a line.
    bool Validate(QString &Captions);
    void LockUserName(bool Value);
    void LockPopServer(bool Value);

    bool Valid() const { return FErrors.Valid(); }
    std::function<void(QObject *Sender)> OnValidChange;
    // The labels of the fields in error.
    bool InError(const QLabel *Label) const { return FErrors.Contains(Label); }

    QLabel *lblUsername;
    QLineEdit *edtUsername;
    QLabel *lblPassword;
    QLineEdit *edtPassword;
    QLabel *lblConfirmPass;
    QLineEdit *edtConfirmPass;
    QLabel *lblPOPSrvPort;
    TSpinEdit *sedPopPort;
    QLabel *lblPOPSrvName;
    QLineEdit *edtPOPSrvName;
    QLabel *lblSMTPSrvName;
    QComboBox *cbSMTPSrvName;
    QLabel *lblReturnAddress;
    QLineEdit *edtReturnAddress;
    QLabel *lblAltAddr;
    QLineEdit *edtAltAddr;

protected:
    void changeEvent(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void MarkError(QLabel *Label, QWidget *Field, bool InError);
    void CheckConfirmation();
    void UserNameChanged();
    void PopNameChanged();
    void PasswordChanged();
    void ReturnAddressChanged();
    void AltAddrChanged();
    void UserOrPopLeft(bool User);
    void PasswordLeft(bool FromPassword);
    void UpdateEnabled();
    void EnableField(QLabel *Label, QWidget *Field, bool Enabled);

    TEmailErrorList FErrors;
    TAccountEmail *FAccount = nullptr;
    TSmtpServerList *FServers = nullptr;
    bool FUserLocked = false;
    bool FPopLocked = false;
    bool FFilling = false;
};

class TSmtpFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TSmtpFrame(QWidget *Parent = nullptr);

    void SetServer(TSmtpServer *Server);
    TSmtpServer *Server() const { return FServer; }
    void Reset();
    // Every caption after a line break.
    bool Validate(QString &Captions);
    void SetNameReadOnly(bool Value);

    bool Valid() const { return FErrors.Valid(); }
    std::function<void(QObject *Sender)> OnValidChange;
    bool InError(const QWidget *Edit) const { return FErrors.Contains(Edit); }

    QLabel *lblSMTPSrvName;
    QLineEdit *edtSMTPSrvName;
    QLabel *lblSMTPSrvPort;
    TSpinEdit *sedSMTPPort;
    QGroupBox *gbSMTPAuthentication;
    QCheckBox *cbSMTPAuthentication;
    QLabel *lblAuthUserName;
    QLineEdit *edtAuthUserName;
    QLabel *lblAuthPassword;
    QLineEdit *edtAuthPassword;
    QLabel *lblConfirmPass2;
    QLineEdit *edtConfirmPass2;
    QLabel *lblAuthType;
    QComboBox *cbAuthentication;
    QLabel *lblSmtpHelpText;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void MarkError(QWidget *Edit, bool InError);
    void NameChanged();
    void UserChanged();
    void PasswordChanged();
    void ConfirmChanged();
    void AuthClicked();
    void PasswordLeft(bool FromPassword);
    void ShowMethod();

    TEmailErrorList FErrors;
    TSmtpServer *FServer = nullptr;
    bool FNameReadOnly = false;
    bool FFilling = false;
};

// "Add an account": the frame with the user name and the POP server editable.
class TAccountAddForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TAccountAddForm(QWidget *Owner = nullptr);
    // Resets the frame, binds the account and shows the dialog; true on OK. The caller frees the account
    // on false.
    bool Execute(TAccountEmail *Account);
    TfrmFrame *Frame() const { return FFrame; }

private:
    TfrmFrame *FFrame;
};

// "Add an SMTP Server": the frame with the name editable.
class TSmtpSrvAddForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSmtpSrvAddForm(QWidget *Owner = nullptr);
    bool Execute(TSmtpServer *Server);
    TSmtpFrame *Frame() const { return FFrame; }

private:
    TSmtpFrame *FFrame;
};
