// A log-in UI without windows, for tests of the session: every answer is given in advance and everything
// the session showed or asked is recorded. Needs QtCore only.
//
//     TScriptedLoginUI ui;
//     ui.Connection = "Test";
//     ui.Logins = {{"anna", "wrong"}, {"anna", "right"}};
//     ... the session logs in with &ui ...
//     EXPECT_EQ(ui.Messages, QStringList{"The username or password is incorrect."});
#pragma once

#include "loginui.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QPair>

class TScriptedLoginUI : public ILoginUI
{
public:
    struct TCredentials
    {
        QString UserName; // empty: keep the name the dialog was given
        QString Password;
    };

    // --- Answers ---
    QString Connection;         // the chosen connection; empty: the chooser is closed without a choice
    QList<TCredentials> Logins; // one per OK of the log-in dialog; when none is left the user cancels
    QStringList NewPasswords; // one per password dialog (a refused change closes it without OK); none: Cancel
    QString Area;             // key name of the chosen area; empty: the chooser is aborted
    QList<bool> YesNoAnswers; // one per question; when none is left the answer is No

    // --- What the session showed ---
    QList<QStringList> ConnectionLists; // the names of each connection chooser
    QStringList LoginStatusTexts;       // status text of each log-in dialog
    QStringList LoginUserNames;         // user name each log-in dialog started with
    QStringList ForcedMessages;         // message of each forced password dialog ("" for a voluntary one)
    QList<int> PasswordResults;         // result of each ChangePassword call
    QList<QStringList> AreaLists;       // the key names of each area chooser
    QStringList Messages;               // texts of ShowInfo and AskYesNo, in order

    bool ChooseConnection(const QStringList &names, QString &name) override
    {
        ConnectionLists.append(names);
        if (Connection.isEmpty())
            return false;
        name = Connection;
        return true;
    }

    bool Login(const QString &userName, const QString &statusText, const TLoginAttempt &attempt) override
    {
        LoginUserNames.append(userName);
        LoginStatusTexts.append(statusText);
        while (!Logins.isEmpty()) {
            const TCredentials c = Logins.takeFirst();
            if (attempt(c.UserName.isEmpty() ? userName : c.UserName, c.Password))
                return true;
        }
        return false;
    }

    bool ChangePassword(IPasswordChanger &session) override { return RunPasswordDialog(QString(), session); }

    bool ForcePasswordChange(const QString &message, IPasswordChanger &session) override
    {
        return RunPasswordDialog(message, session);
    }

    bool ChooseArea(QString &orgArea, const TRQObjectList &areas) override
    {
        QStringList keys;
        for (int i = 0; i < areas.Count(); ++i)
            keys.append(TRQObject::SafeDBName(areas.GetRQObject(i)));
        AreaLists.append(keys);
        if (Area.isEmpty() || !keys.contains(Area))
            return false;
        orgArea = Area;
        return true;
    }

    void ShowInfo(const QString &text) override { Messages.append(text); }

    bool AskYesNo(const QString &text) override
    {
        Messages.append(text);
        return !YesNoAnswers.isEmpty() && YesNoAnswers.takeFirst();
    }

private:
    // The dialog closes with OK on 0 and 3, as the real one does.
    bool RunPasswordDialog(const QString &message, IPasswordChanger &session)
    {
        ForcedMessages.append(message);
        if (NewPasswords.isEmpty())
            return false;
        const int result = session.ChangePassword(session.GetPassword(), NewPasswords.takeFirst());
        PasswordResults.append(result);
        return result == 0 || result == 3;
    }
};
