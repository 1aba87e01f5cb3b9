// The log-in accounts of the service node: accounts of application servers (each with a server name;
// the password kept in a reversible form under a key made from the user name) and IVR accounts of
// persons (user name and password of keypad characters, the password kept as typed).
#pragma once

#include "base/datetime.h"
#include "model/xkqobject.h"

#include <QString>

#include <functional>

class TSnAccount : public TXKQObject
{
public:
    // Id 0 is a new account.
    TSnAccount(int LoginId, const QString &UserName);

    QString WorkPlace() const { return FWorkPlace; }
    TDateTime LastLogin() const { return FLastLogin; }
    TDateTime LastLogout() const { return FLastLogout; }
    // Logged in now: a log-in later than the last log-out.
    bool LoggedIn() const { return FLastLogin > 0 && FLastLogin > FLastLogout; }
    QString FirstName() const { return FFirstName; }
    void SetFirstName(const QString &Value) { SetStringField(Value, FFirstName); }
    QString LastName() const { return FLastName; }
    void SetLastName(const QString &Value) { SetStringField(Value, FLastName); }
    // The password as the server keeps it.
    QString StoredPassword() const { return FPassword; }
    int UserType() const { return FUserType; }
    // User type 3: neither changed nor deleted by the editor.
    bool Predefined() const { return FUserType == 3; }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

    // 11 for IVR accounts, 12 for application-server accounts.
    virtual int ClientApplicationId() const = 0;
    // The password in plain text.
    virtual QString GetPassword();
    // Stores a plain-text password; marks the account changed when the stored form differs.
    virtual void SetPassword(const QString &Plain);
    // A password was set (typed) since the account was made or read; a rename alone sets none.
    bool PasswordSet() const { return FPasswordSet; }
    // The password rule of the kind.
    virtual bool CheckPassword(const QString &Plain, QString &Err) const { return ValidPassword(Plain, Err); }
    // At least 6 characters after trimming; tab, line feed, carriage return, 32-127 and 161-255.
    static bool ValidPassword(const QString &Plain, QString &Err);

protected:
    friend class TSnAccountList;
    QString FWorkPlace;
    TDateTime FLastLogin = -0.5;
    TDateTime FLastLogout = -0.5;
    QString FFirstName;
    QString FLastName;
    QString FPassword;
    bool FPasswordSet = false;
    int FUserType = 1;
};

// The key the passwords of an application-server account are kept under: the UTF-8 bytes of its user
// name (as long as the user name).
QString AppSrvPasswordKey(const QString &UserName);

// Shown when a stored password of an application-server account does not decrypt (the window layer sets
// it; without one the account only logs).
using TSnAccountWarning = std::function<void(const QString &Text)>;
void SetSnAccountWarning(TSnAccountWarning Warning);

class TAppSrvAccount : public TSnAccount
{
public:
    using TSnAccount::TSnAccount;
    QString ClassName() const override { return QStringLiteral("TAppSrvAccount"); }
    QString GetCategory() const override;
    int ClientApplicationId() const override { return 12; }
    // Keeps the password under the new name's key.
    void SetGuiName(const QString &Value) override;
    // A stored form that does not decrypt (or an account without a user name) is dropped with a warning;
    // one that decrypts is the password, even where the rule would refuse it.
    QString GetPassword() override;
    // Without a user name there is no key: the password is left as it is.
    void SetPassword(const QString &Plain) override;
};

class TIvrAccount : public TSnAccount
{
public:
    using TSnAccount::TSnAccount;
    QString ClassName() const override { return QStringLiteral("TIvrAccount"); }
    QString GetCategory() const override;
    int ClientApplicationId() const override { return 11; }
    bool CheckPassword(const QString &Plain, QString &Err) const override { return ValidPassword(Plain, Err); }
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }
    // One or more of "#", "*" and the digits; not trimmed.
    static bool ValidGuiName(const QString &Name, QString &Err);
    // Six or more of "#", "*" and the digits after trimming.
    static bool ValidPassword(const QString &Plain, QString &Err);
};

// The accounts of both kinds, read in user-name order without regard to case; does not own them.
class TSnAccountList : public TXKQObjectList
{
public:
    // Reads every account at once; a failed request raises.
    TSnAccountList();
    TSnAccount *GetItem(int Index) const { return static_cast<TSnAccount *>(GetRQObject(Index)); }
    // False when another account of the same kind (deleted ones included) has exactly this user name.
    bool IsUserNameUnique(const TSnAccount *Account, const QString &UserName) const;
};
