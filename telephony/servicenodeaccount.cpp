/*
 * Reads login accounts from the server and queues their insertion, change and deletion as
 * stored-procedure calls in a batch. The base account keeps its password as given, while
 * TAppSrvAccount keeps it encrypted under the user name, so its name and password have to change
 * together. The batch methods send the field in whichever form the account holds. TSnAccountList
 * reads the rows once, in its constructor, and picks the account class by the client application
 * id.
 */
#include "servicenodeaccount.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/textprotect.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Names the id both as an input parameter and as the output that BatchAddDone reads, so the two
// uses must keep the same text.
const QString LoginId = QStringLiteral("LoginId");
// Parameters whose values the request log masks.
const QString MaskedParams = QStringLiteral("Password");

TSnAccountWarning &Warning()
{
    static TSnAccountWarning warning;
    return warning;
}

const TCharSet &PasswordChars()
{
    static const TCharSet chars = TCharSet({{32, 127}, {161, 255}}).Add(9).Add(10).Add(13);
    return chars;
}

const TCharSet &KeypadChars()
{
    static const TCharSet chars = TCharSet().AddChars(u"#*0123456789");
    return chars;
}

// A time that was not set is kept as -0.5 instead of DateTimeNotSet; other times pass through
// unchanged.
TDateTime ReadTime(const QJsonValue &Value)
{
    const TDateTime t = JSONValueToDateTime(Value);
    return t == DateTimeNotSet ? -0.5 : t;
}

} // namespace

void SetSnAccountWarning(TSnAccountWarning Warning_)
{
    Warning() = std::move(Warning_);
}

// Every encryption and decryption of an AppSrv password takes its key from here. The name is used
// as it stands, case included, so another derivation would make the passwords already stored
// unreadable.
QString AppSrvPasswordKey(const QString &UserName)
{
    return UserName;
}

// --- TSnAccount ---

TSnAccount::TSnAccount(int LoginId_, const QString &UserName)
    : TXKQObject(QString(), QString::number(LoginId_), UserName)
{
    // Id 0 stands for an account the server has not numbered yet; BatchAddDone gives it the real
    // one.
    if (LoginId_ == 0)
        SetNew();
}

void TSnAccount::BatchAdd(IBatchCallList *Batch)
{
    if (!Batch)
        throw ERQException(ClassName(), QStringLiteral("BatchAdd"), GuiName() + QStringLiteral(": No batch given."),
                           this);
    Batch->AddCall(QStringLiteral("RQInsLogins_2"),
                   {QStringLiteral("UserName"), GuiName(), QStringLiteral("Password"), FPassword,
                    QStringLiteral("FirstName"), FFirstName, QStringLiteral("LastName"), FLastName,
                    QStringLiteral("ClientApplicationId"), ClientApplicationId()},
                   MaskedParams, 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{LoginId, QStringLiteral("INT")}});
}

void TSnAccount::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // The id is taken over before the base class completes the addition, since later BatchMod and
    // BatchDel calls find the login by it. A failed call leaves the id as it was.
    if (Call.Succeeded() && Call.GetOutParamInt(LoginId, id))
        SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TSnAccount::BatchMod(IBatchCallList *Batch)
{
    if (!Batch)
        throw ERQException(ClassName(), QStringLiteral("BatchMod"), GuiName() + QStringLiteral(": No batch given."),
                           this);
    // Name and password go out in one call even if only one changed, which keeps an AppSrv
    // password in step with the name that encrypts it.
    Batch->AddCall(QStringLiteral("RQUpdLogins_2"),
                   {LoginId, Id(), QStringLiteral("UserName"), GuiName(), QStringLiteral("Password"), FPassword,
                    QStringLiteral("FirstName"), FFirstName, QStringLiteral("LastName"), FLastName},
                   MaskedParams, 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TSnAccount::BatchDel(IBatchCallList *Batch)
{
    if (!Batch)
        throw ERQException(ClassName(), QStringLiteral("BatchDel"), GuiName() + QStringLiteral(": No batch given."),
                           this);
    Batch->AddCall(QStringLiteral("RQDelLogins_2"), {LoginId, Id()}, QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

QString TSnAccount::GetPassword()
{
    return FPassword;
}

void TSnAccount::SetPassword(const QString &Plain)
{
    const QString before = FPassword;
    SetStringField(Plain, FPassword);
    // Once set, the flag stays set, even if a later call restores the first password; setting an
    // equal password does not raise it.
    FPasswordSet = FPasswordSet || FPassword != before;
}

bool TSnAccount::ValidPassword(const QString &Plain, QString &Err)
{
    return ValidateTextMsg(Plain, Err, 6, CodePageLatin1, PasswordChars(), true, 0);
}

// --- TAppSrvAccount ---

QString TAppSrvAccount::GetCategory() const
{
    return QStringLiteral("AppSrv account");
}

void TAppSrvAccount::SetGuiName(const QString &Value)
{
    if (Value == GuiName())
        return;
    // The password must be read while the old name is still in place, because that name is its
    // key. It is then encrypted under the new name before the base class stores that name. An
    // empty new name gives no key, so the password is dropped.
    const QString plain = GetPassword();
    if (!plain.isEmpty() && !Value.isEmpty())
        FPassword = XorToHex(plain, AppSrvPasswordKey(Value));
    else if (Value.isEmpty())
        FPassword.clear();
    TSnAccount::SetGuiName(Value);
    SetChanged();
}

QString TAppSrvAccount::GetPassword()
{
    if (FPassword.isEmpty())
        return QString();
    const QString key = AppSrvPasswordKey(GuiName());
    // With an empty name or a failed decryption control falls through to the clearing below. A
    // second call then finds nothing stored and returns at the top, so the log entry and warning
    // are not repeated.
    if (!key.isEmpty()) {
        try {
            // A stored form that decrypts (whole pairs of digits giving UTF-8) is the password, whether or
            // not today's rule would take it: it was set elsewhere and still logs the server in.
            return XorFromHex(FPassword, key);
        } catch (const std::exception &) {
        }
    }
    // The stored form is dropped without a change mark; the account shows no password until one is set.
    FPassword.clear();
    const QString text = QStringLiteral("Invalid encryption of password for AppSrv account %1!").arg(GuiName());
    LogError(QStringLiteral("SnAccountU"), ClassName() + QStringLiteral(".GetPwd"), text);
    if (Warning())
        Warning()(text);
    return QString();
}

void TAppSrvAccount::SetPassword(const QString &Plain)
{
    const QString key = AppSrvPasswordKey(GuiName());
    // Without a user name there is no key and the call does nothing, so a new account needs its
    // name before its password.
    if (key.isEmpty())
        return;
    const QString stored = Plain.isEmpty() ? QString() : XorToHex(Plain, key);
    const QString before = FPassword;
    SetStringField(stored, FPassword);
    FPasswordSet = FPasswordSet || FPassword != before;
}

// --- TIvrAccount ---

QString TIvrAccount::GetCategory() const
{
    return QStringLiteral("IVR account");
}

bool TIvrAccount::ValidGuiName(const QString &Name, QString &Err)
{
    return ValidateTextMsg(Name, Err, 1, CodePageDefault, KeypadChars(), false, 0);
}

bool TIvrAccount::ValidPassword(const QString &Plain, QString &Err)
{
    return ValidateTextMsg(Plain, Err, 6, CodePageDefault, KeypadChars(), true, 0);
}

// --- TSnAccountList ---

TSnAccountList::TSnAccountList()
{
    // In user-name order, without regard to case; later additions take their place in it.
    TVQConnection *c = VQConnection();
    if (!c)
        throw ERQException(QStringLiteral("TSnAccountList"), QStringLiteral("Create"),
                           QStringLiteral("RQGetLogins_2: No REST connection."));
    TJSONHandle handle;
    const int code = c->CallSPRows(QStringLiteral("RQGetLogins_2"),
                                   {QStringLiteral("ClientApplicationId"), 0, LoginId, 0}, QString(),
                                   BatchCallOptionOwnFailure, handle, {}, {DBParam::FaultMessage});
    // A failed read leaves the list empty without an exception, unlike the absence of a connection
    // above.
    if (code != 0)
        return;
    const TRowSet rows(handle.HasData, handle.Columns, handle.Rows);
    QList<int> col;
    // The positions in col follow this order of names, so the indexes used in the loop must change
    // with it.
    if (!rows.MapColumns({QStringLiteral("client_application_id"), QStringLiteral("login_id"),
                          QStringLiteral("user_name"), QStringLiteral("password"), QStringLiteral("first_name"),
                          QStringLiteral("last_name"), QStringLiteral("last_login_time"),
                          QStringLiteral("last_logout_time"), QStringLiteral("last_work_station_name"),
                          QStringLiteral("user_type")},
                         col))
        return;
    QList<TSnAccount *> read;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const qint64 kind = rows.Int(r, col[0]);
        const int id = int(rows.Int(r, col[1]));
        const QString name = rows.Str(r, col[2]);
        TSnAccount *a = nullptr;
        if (kind == 11)
            a = new TIvrAccount(id, name);
        else if (kind == 12)
            a = new TAppSrvAccount(id, name);
        else
            continue;
        a->SetId(id);
        // The field is written directly: for an AppSrv account the column already holds the
        // encrypted form, which SetPassword would encrypt again, and reading must not raise
        // FPasswordSet.
        a->FPassword = rows.Str(r, col[3]);
        a->FFirstName = rows.Str(r, col[4]);
        a->FLastName = rows.Str(r, col[5]);
        a->FLastLogin = ReadTime(rows.Cell(r, col[6]));
        a->FLastLogout = ReadTime(rows.Cell(r, col[7]));
        a->FWorkPlace = rows.Str(r, col[8]);
        a->FUserType = int(rows.Int(r, col[9]));
        a->SetSaved();
        read << a;
    }
    // Names that differ only in case compare equal, and the stable sort keeps those in the order
    // the server sent them.
    std::stable_sort(read.begin(), read.end(), [](const TSnAccount *A, const TSnAccount *B) {
        return A->GuiName().compare(B->GuiName(), Qt::CaseInsensitive) < 0;
    });
    for (TSnAccount *a : read)
        Add(a);
}

bool TSnAccountList::IsUserNameUnique(const TSnAccount *Account, const QString &UserName) const
{
    for (int i = 0; i < Count(); ++i) {
        const TSnAccount *a = GetItem(i);
        // Unlike the sort, this comparison heeds case: "Anna" and "anna" may both exist. Accounts
        // with another client application id do not count, nor does the account itself, so keeping
        // its own name passes.
        if (a != Account && a->ClientApplicationId() == Account->ClientApplicationId() && a->GuiName() == UserName)
            return false;
    }
    return true;
}
