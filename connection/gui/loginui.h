// What the session needs from the person at the keyboard while it logs in: the connection choice, the
// log-in dialog, the password dialogs, the area choice and the log-in's message boxes.
//
// The session holds an ILoginUI and never touches widgets: Admin hands it a TDialogLoginUI
// (dialogloginui.h), tests hand it a scripted one. This header needs QtCore only.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TRQObjectList;

// The session's side of a password change.
class IPasswordChanger
{
public:
    virtual ~IPasswordChanger() = default;
    // 0 when the password was changed; the dialog handles 3, 4, 5, 6 and 2000 and shows any other code.
    // May raise (a server call that failed).
    virtual int ChangePassword(const QString &oldPassword, const QString &newPassword) = 0;
    // The password the user logged in with (filled in, hidden, for a forced change).
    virtual QString GetPassword() const = 0;
    // While the change is forced the dialog cannot be cancelled.
    virtual bool IsPasswordChangeForced() const = 0;
};

// One log-in attempt with the dialog's user name and password: true when the user is registered (the
// dialog closes), false to keep the dialog up for another try. An exception ends the log-in: the dialog
// closes and the exception comes out of ILoginUI::Login.
using TLoginAttempt = std::function<bool(const QString &userName, const QString &password)>;

class ILoginUI
{
public:
    virtual ~ILoginUI() = default;

    // The connection chooser with one row per name, the first selected. True with name set when the user
    // chose one.
    virtual bool ChooseConnection(const QStringList &names, QString &name) = 0;
    // The log-in dialog with the user name filled in and the status text; each OK calls attempt until it
    // succeeds. False when the user cancelled.
    virtual bool Login(const QString &userName, const QString &statusText, const TLoginAttempt &attempt) = 0;
    // The password dialog for a voluntary change; true when closed with OK.
    virtual bool ChangePassword(IPasswordChanger &session) = 0;
    // The password dialog with message in place of the current password, which is filled in from the
    // session and hidden; true when closed with OK.
    virtual bool ForcePasswordChange(const QString &message, IPasswordChanger &session) = 0;
    // The area chooser over the areas' texts, with the area whose key name is orgArea selected (else the
    // first). True with orgArea replaced by the chosen key name; false leaves it as it was.
    virtual bool ChooseArea(QString &orgArea, const TRQObjectList &areas) = 0;

    // Information box (OK) and question box (Yes, No; true on Yes).
    virtual void ShowInfo(const QString &text) = 0;
    virtual bool AskYesNo(const QString &text) = 0;
};
