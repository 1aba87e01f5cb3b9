/*
 * Loads system and area parameters into tabs, checks new values and writes changes back to the
 * server. TSystemParamList::CreateFromDB runs the queries in one bundle and then builds the tabs
 * and parameters, attaches the value sets and applies the rights, in that order, because each step
 * works on the objects of the one before. Saving goes through TSysParamBase::ChangeInDB, which
 * lets the parameter queue its own call in BatchMod and finish in BatchModDone. A parameter with a
 * value list holds the shown text as its value and finds the stored key through the list. A loaded
 * password is represented by a placeholder.
 */
#include "sysparams.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "callrows.h"
#include "connection/vqconnection.h"
#include "modelsession.h"
#include "orgarea.h"

#include <memory>

namespace {

// The position of a text is the value of its TParamType, so the order must follow the enum. The
// empty text holds place 0 for ptNone.
const QStringList &TypeTexts()
{
    static const QStringList texts{QString(), QStringLiteral("integer"), QStringLiteral("boolean"),
                                   QStringLiteral("string"), QStringLiteral("password")};
    return texts;
}

// The position of a text is the value of its TDeploymentMethod; adding or moving an entry means
// changing the enum in the same way.
const QStringList &MethodTexts()
{
    static const QStringList texts{QStringLiteral("automatic"), QStringLiteral("serverRestart"),
                                   QStringLiteral("login"), QStringLiteral("special"),
                                   QStringLiteral("installation")};
    return texts;
}

// The area of a parameter: the session's all-areas area, or the area of that key among the session's.
bool ResolveArea(const QString &AreaName, TRQObject *&Area)
{
    if (AreaName.isEmpty()) {
        Area = ModelSession().AllArea();
        return true;
    }
    // For an unknown key Area is set to null and the result is false; ReadParams then skips the
    // row.
    Area = ModelSession().FindArea(AreaName);
    return Area != nullptr;
}

bool IsSystemParam(const TSysParamBase *Param)
{
    return Param->OrgName().isEmpty();
}

} // namespace

TParamType ParamTypeFromText(const QString &Text)
{
    const int i = int(TypeTexts().indexOf(Text));
    // Place 0 (empty text) and -1 (unknown text) both give ptNone, while "boolean" at place 2
    // gives TParamType(2).
    return i > 0 ? TParamType(i) : ptNone;
}

QString ParamTypeText(TParamType Type)
{
    return int(Type) < TypeTexts().size() ? TypeTexts().at(int(Type)) : QString();
}

// Reads the one-letter types of the settings in ReadXKQSettings. Surrounding blanks are ignored
// but case counts: " I " is an integer, "i" gives ptNone.
TParamType ParamTypeFromLetter(const QString &Letter)
{
    const QString l = Letter.trimmed();
    if (l == QLatin1String("I"))
        return ptInteger;
    if (l == QLatin1String("B"))
        return ptBoolean;
    if (l == QLatin1String("S"))
        return ptString;
    return ptNone;
}

TDeploymentMethod DeploymentMethodFromText(const QString &Text)
{
    const int i = int(MethodTexts().indexOf(Text));
    // An unknown text falls back to dmSpecial, not to the first entry.
    return i >= 0 ? TDeploymentMethod(i) : dmSpecial;
}

QString DeploymentMethodText(TDeploymentMethod Method)
{
    return int(Method) < MethodTexts().size() ? MethodTexts().at(int(Method)) : QString();
}

// --- TSysParamBase ---

TSysParamBase::TSysParamBase(const QString &Value, const QString &Name, TRQObject *Area,
                             const QString &GuiName, bool AsNew)
    : TRQObject(Value, Name, Area, GuiName, AsNew)
{
}

// Only the exact text "1" is true; a null parameter, an empty value and "true" are all false.
bool TSysParamBase::IsTrue(const TSysParamBase *Param)
{
    return Param && Param->Value() == QLatin1String("1");
}

// A null parameter gives 0, but an existing one whose value is empty or not a number raises.
// Blanks around the number are accepted, so " 42 " gives 42.
qint64 TSysParamBase::AsInteger(const TSysParamBase *Param)
{
    if (!Param)
        return 0;
    bool ok = false;
    const qint64 n = Param->Value().trimmed().toLongLong(&ok);
    if (!ok)
        throw ERQException(QStringLiteral("TSysParamBase"), QStringLiteral("AsInteger"),
                           QStringLiteral("'%1' is not a valid integer value").arg(Param->Value()),
                           const_cast<TSysParamBase *>(Param));
    return n;
}

QString TSysParamBase::AsString(const TSysParamBase *Param)
{
    return Param ? Param->Value() : QString();
}

void TSysParamBase::SetBool(bool Flag)
{
    SetValue(Flag ? QStringLiteral("1") : QStringLiteral("0"));
}

// Saves this parameter in a batch of its own and raises if its call failed. BatchMod and
// BatchModDone are supplied by the derived class, so the same sequence serves both kinds of
// parameter.
void TSysParamBase::ChangeInDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("ChangeInDB"));
    BatchMod(batch.get());
    // BatchMod may queue nothing, as for a password that was not typed; then there is nothing to
    // send and the parameter stays as it is.
    if (!batch->HasCalls())
        return;
    batch->Execute(bmBatch, true);
    // The batch mode reports a failure to the user but does not raise: test the call's own result.
    for (int i = 0; i < batch->Count(); ++i) {
        IBatchCall *call = batch->GetItem(i);
        if (!call || call->OwnerObject() != this)
            continue;
        // Without a reply from the server the call counts as failed too, whatever its own state
        // says.
        if (!call->Succeeded() || !batch->HasReply()) {
            const int code = call->ResultCode() == -2147483647 ? -1 : call->ResultCode();
            const QString text = call->ErrorText().isEmpty() ? QStringLiteral("The parameter was not saved.")
                                                             : call->ErrorText();
            throw ERQDatabaseException::CreateWithText(code, text, ClassName(), QStringLiteral("ChangeInDB"),
                                                       call->Name(),
                                                       ArgsToText({QStringLiteral("orgarea_name"), OrgName(),
                                                                   QStringLiteral("param_name"), DBName()}),
                                                       this);
        }
    }
    // A second pass, so that BatchModDone runs only after all calls of this parameter have been
    // tested; a failure above leaves before anything is marked as saved.
    for (int i = 0; i < batch->Count(); ++i) {
        IBatchCall *call = batch->GetItem(i);
        if (call && call->OwnerObject() == this)
            BatchModDone(*call);
    }
}

// The two names are the same ones CreateFromDB uses to ask for the modify rights.
QString TSysParamBase::GetLogClassName() const
{
    return OrgName().isEmpty() ? QStringLiteral("systemParam") : QStringLiteral("orgAreaParam");
}

// --- TSystemParam ---

TSystemParam::TSystemParam(const QString &Value, const QString &Name, TRQObject *Area, const QString &GuiName,
                           bool AsNew)
    : TSysParamBase(Value, Name, Area, GuiName, AsNew)
{
}

// A list taken over by ShareValueList belongs to another parameter and must not be freed here, or
// it would be freed twice.
TSystemParam::~TSystemParam()
{
    if (FOwnsValueList)
        TRQObjectList::FreeAll(FValueList);
}

// Uses the list of another parameter without owning it, so that parameter must live as long as
// this one reads the list.
void TSystemParam::ShareValueList(TRQObjectList *List)
{
    // Setting the present list again must change nothing: if it is owned, the code below would
    // free it and then keep the dead pointer.
    if (List == FValueList)
        return;
    if (FOwnsValueList)
        TRQObjectList::FreeAll(FValueList);
    FValueList = List;
    FOwnsValueList = false;
}

// Returns a list this parameter owns. A shared list is replaced by a new empty one and left
// untouched for its owner.
TRQObjectList &TSystemParam::OwnValueList()
{
    if (!FValueList || !FOwnsValueList) {
        FValueList = new TRQObjectList();
        // Unsorted, so the entries stay in the order in which they are added.
        FValueList->SetSorted(false);
        FOwnsValueList = true;
    }
    return *FValueList;
}

// The raw text is kept beside the type, because ReadByNameResult compares it with the server's
// text to see whether the type has changed.
void TSystemParam::SetTypeText(const QString &Text)
{
    FTypeText = Text;
    SetParamType(ParamTypeFromText(Text));
}

// Notes when a password was entered, which is what lets BatchMod send it. Loading code calls
// TRQObject::SetValue instead, so that a value from the server does not count as typed.
void TSystemParam::SetValue(const QString &Value)
{
    if (ParamType() == ptPassword && Value != TRQObject::GetValue() && Value != PasswordPlaceholder)
        FPasswordTyped = true;
    TSysParamBase::SetValue(Value);
}

// Gives the value as the server stores it. Without a list that is the value itself; with one it is
// the key of the entry whose text is shown, or empty when no entry has that text.
QString TSystemParam::GetValueKey() const
{
    if (!FValueList)
        return Value();
    // Texts need not be unique, so the remembered key is tried first. With the entries 1 "On" and
    // 2 "On" and FValueKey 2 the result is 2; without this pass it would be 1.
    for (TRQObject *o : *FValueList) {
        if (o->DBName() == FValueKey && o->GuiName() == Value())
            return o->DBName();
    }
    for (TRQObject *o : *FValueList) {
        if (o->GuiName() == Value())
            return o->DBName();
    }
    return QString();
}

void TSystemParam::SetValueEntry(const TRQObject &Entry)
{
    // Must be read before FValueKey is replaced, since GetValueKey depends on it.
    const bool otherEntry = GetValueKey() != Entry.DBName();
    FValueKey = Entry.DBName();
    SetValue(Entry.GuiName());
    // Two entries can share a text. Going from key 1 "On" to key 2 "On" leaves the value the same,
    // so the change has to be marked explicitly.
    if (otherEntry)
        SetChanged();
}

bool TSystemParam::CheckValue(const QString &Value, QString &Err) const
{
    Err.clear();
    // The general text check applies only without a value list.
    if (!GetValueList() && !TRQObject::ValidValue(Value, Err))
        return false;
    // A password is sent only encrypted under the server's key, which holds no longer text.
    if (ParamType() == ptPassword && Value != PasswordPlaceholder && !ModelSession().ServerKeyTakes(Value))
        return false;
    // Only integers and this one named parameter get the full check here; other types that came
    // this far are accepted.
    if (DBName() == QLatin1String("pellorCWUrl") || ParamType() == ptInteger)
        return ValidateValue(Value, Err);
    return true;
}

// Checks in a fixed order: the named address parameter, then the value list, then the type. The
// first that applies decides, and Message explains a refusal.
bool TSystemParam::ValidateValue(const QString &Text, QString &Message) const
{
    Message.clear();
    if (DBName() == QLatin1String("pellorCWUrl")) {
        // The connection reports a mismatch through Message, so an empty Message is the sign of
        // success. Without a connection nothing can be verified and the value is refused.
        if (TVQConnection *c = VQConnection())
            c->VerifySameSystem(Text, DBName(), Message);
        else
            Message = QStringLiteral("Unknown error while verifying %1 value \"%2\"").arg(DBName(), Text);
        return Message.isEmpty();
    }
    // With a list only its shown texts are valid; type and limits are not looked at.
    if (FValueList) {
        for (TRQObject *o : *FValueList) {
            if (o->GuiName() == Text)
                return true;
        }
        Message = QStringLiteral("Invalid value");
        return false;
    }
    switch (ParamType()) {
    case ptInteger: {
        if (Text.isEmpty()) {
            Message = QStringLiteral("Invalid integer.");
            return false;
        }
        // A leading sign is stepped over, so the digit loop starts at 1 for "-5" and at 0 for "5".
        int start = (Text.startsWith(QLatin1Char('-')) || Text.startsWith(QLatin1Char('+'))) ? 1 : 0;
        for (int i = start; i < Text.size(); ++i) {
            // isDigit also accepts digits of other scripts; the limit of 127 leaves only 0 to 9.
            if (!Text.at(i).isDigit() || Text.at(i).unicode() > 127) {
                // The position is counted from 1 for the user: in "12a" the loop stops at i = 2
                // and reports position 3.
                Message = QStringLiteral("Character \"%1\" at position %2 is not a valid integer digit.")
                              .arg(QString(Text.at(i)), QString::number(i + 1));
                return false;
            }
        }
        bool ok = false;
        const qint64 n = Text.toLongLong(&ok);
        // Catches what the loop lets through: a sign alone (for "-" start and size are both 1) and
        // numbers too large for 64 bits.
        if (!ok || start == Text.size()) {
            Message = QStringLiteral("Invalid integer.");
            return false;
        }
        // Both limits are inclusive: with FMin 1 and FMax 10 the values 1 and 10 pass, 0 and 11 do
        // not.
        if (n < FMin) {
            Message = QStringLiteral("Integer is too small: it must be at least %1.").arg(FMin);
            return false;
        }
        if (n > FMax) {
            Message = QStringLiteral("Integer is too large: it can be no larger than %1.").arg(FMax);
            return false;
        }
        return true;
    }
    case ptBoolean:
        if (Text == QLatin1String("0") || Text == QLatin1String("1"))
            return true;
        Message = QStringLiteral("Invalid value. Valid values are: %1.").arg(QStringLiteral("\"0\"|\"1\""));
        return false;
    case ptString:
    case ptPassword:
        // For texts the same two limits are handed to the text check instead of being compared
        // with a number.
        return ValidateTextMsg(Text, Message, FMin, CodePageDefault, TCharSet(), false, FMax);
    case ptNone:
        break;
    }
    return true;
}

// The handler writes into this parameter when the batch runs, so the parameter must not be freed
// before that.
void TSystemParam::AddGetByName(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("ParamGetByName"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("param_name"), DBName()},
                   QString(), 0, [this](IBatchCall &call) { ReadByNameResult(call); }, this, {},
                   {DBParam::param_value, DBParam::param_type, DBParam::min_value, DBParam::max_value});
}

void TSystemParam::ReadByNameResult(IBatchCall &Call)
{
    // After a failure the parameter keeps its former value, type and limits and is not marked as
    // saved.
    if (Call.ResultCode() != 0 || !Call.Succeeded())
        return;
    qint64 n = 0;
    if (Call.GetOutParamInt(QStringLiteral("min_value"), n))
        FMin = qint32(n);
    if (Call.GetOutParamInt(QStringLiteral("max_value"), n))
        FMax = qint32(n);
    QString text;
    // The type has to be set before the value is read, because it decides below whether the value
    // is replaced by the placeholder.
    if (Call.GetOutParamStr(QStringLiteral("param_type"), text) && text != FTypeText)
        SetTypeText(text);
    // The base method is called by name to pass by TSystemParam::SetValue, which would take a
    // value from the server for a typed password.
    if (Call.GetOutParamStr(QStringLiteral("param_value"), text))
        TRQObject::SetValue(ParamType() == ptPassword ? PasswordPlaceholder : text);
    SetSaved();
}

void TSystemParam::LoadFromDB()
{
    std::unique_ptr<IBatchCallList> batch =
        NewOwnBatch(QStringLiteral("TSystemParam"), QStringLiteral("LoadFromDB"));
    AddGetByName(batch.get());
    batch->Execute(bmBatch, true);
}

void TSystemParam::BatchMod(IBatchCallList *Batch)
{
    // The server gets the key of the chosen entry, not its text: for the entry 2 "On" the value
    // sent is 2.
    QString value = GetValueKey();
    if (ParamType() == ptPassword) {
        // The placeholder stands for the stored password: nothing to send unless one was typed.
        if (!FPasswordTyped)
            return;
        // Encryption happens only while the call is being built; the parameter itself keeps the
        // typed text until BatchModDone.
        value = ModelSession().EncryptWithServerKey(value);
    }
    Batch->AddCall(QStringLiteral("ParamSet"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("param_name"), DBName(),
                    QStringLiteral("param_value"), value},
                   ParamType() == ptPassword ? QStringLiteral("param_value") : QString(), 0, {}, this);
}

void TSystemParam::BatchModDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    ModelSession().LogObjectChange(this, QString());
    // Once saved, the typed password is dropped from the parameter and the placeholder shown
    // again, as after loading.
    if (ParamType() == ptPassword)
        TRQObject::SetValue(PasswordPlaceholder);
    SetSaved();
}

void TSystemParam::SetSaved()
{
    TSysParamBase::SetSaved();
    // Clears the mark together with the changed state, so the next BatchMod sends no password
    // until another one is typed.
    FPasswordTyped = false;
}

// --- TXkqSysParam ---

TXkqSysParam::TXkqSysParam(const QString &Value, const QString &Name, TRQObject *Area, const QString &GuiName,
                           bool AsNew)
    : TSysParamBase(Value, Name, Area, GuiName, AsNew)
{
}

// These settings are addressed by their number instead of name and area, so FParameterId must have
// been set, as ReadXKQSettings does.
void TXkqSysParam::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdSystemSettings_2"),
                   {QStringLiteral("ParameterId"), FParameterId, QStringLiteral("ParameterValue"), Value()},
                   QString(), 0, {}, this);
}

void TXkqSysParam::BatchModDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    ModelSession().LogObjectChange(this, QString());
    SetSaved();
}

bool TXkqSysParam::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TXkqSysParam::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    Err = err.Msg;
    return ok;
}

bool TXkqSysParam::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    // Allowed are the characters from space to "~" and from 161 to 255, which leaves out the
    // control characters 0 to 31 and 127 to 160.
    static const TCharSet chars({{' ', '~'}, {161, 255}});
    return ValidateText(Value, Err, 0, CodePageLatin1, chars, true, 255);
}

// --- TSysParamTab ---

TSysParamTab::TSysParamTab(const QString &Name, const QString &Caption)
    : TRQObject(QString(), Name, nullptr, Caption, false)
{
    FParams.SetShowMode(smDisplay);
}

TSysParamTab::~TSysParamTab()
{
    // The tab owns its parameters, so freeing a tab frees them and their own value lists as well.
    FParams.FreeObjects();
}

TSysParamBase *TSysParamTab::GetParam(int Index) const
{
    return static_cast<TSysParamBase *>(FParams.GetRQObject(Index));
}

void TSysParamTab::AddParam(TSysParamBase *Param)
{
    // The owner link is what CanEdit follows from a parameter back to its tab.
    Param->SetOwner(this);
    FParams.Add(Param);
}

// One parameter with an area name is enough to make it no system tab; a tab without parameters
// counts as one.
bool TSysParamTab::IsSystemTab() const
{
    for (TRQObject *o : FParams) {
        if (!o->OrgName().isEmpty())
            return false;
    }
    return true;
}

// The caller owns the returned tab. If the call returns a code other than 0 the tab is still
// returned, but empty.
TSysParamTab *TSysParamTab::CreateXKQTab()
{
    auto tab = std::make_unique<TSysParamTab>(QStringLiteral("xkq"), QStringLiteral("SN"));
    TJSONHandle reply;
    const int code =
        ModelSession().CallSPOut(QStringLiteral("RQGetSystemSettings_2"), {}, {DBParam::FaultMessage}, reply);
    if (code == 0)
        tab->ReadXKQSettings(TRowSet(reply.HasData, reply.Columns, reply.Rows));
    return tab.release();
}

void TSysParamTab::ReadXKQSettings(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int value = Rows.Column(QStringLiteral("parameter_value"));
    const int name = Rows.Column(QStringLiteral("parameter_name"));
    const int desc = Rows.Column(QStringLiteral("description"));
    const int id = Rows.Column(QStringLiteral("parameter_id"));
    const int type = Rows.Column(QStringLiteral("data_type"));
    const int longDesc = Rows.Column(QStringLiteral("long_description"));
    const int control = Rows.Column(QStringLiteral("admin_control"));
    for (int r = 0; r < Rows.RowCount(); ++r) {
        auto *p = new TXkqSysParam(Rows.Str(r, value), Rows.Str(r, name), ModelSession().AllArea(),
                                   Rows.Str(r, desc), false);
        p->SetParameterId(qint32(Rows.Int(r, id)));
        p->SetLongDescription(Rows.Str(r, longDesc));
        // A 0 in admin_control locks the parameter; CanEdit then refuses it whatever the rights
        // are.
        p->SetReadOnly(Rows.Int(r, control) == 0);
        p->SetTabCaption(GuiName());
        p->SetParamType(ParamTypeFromLetter(Rows.Str(r, type)));
        AddParam(p);
        // Comes after the setters, so that filling in the loaded values does not leave the
        // parameter marked as changed.
        p->SetSaved();
    }
}

// --- TSystemParamList ---

TSystemParamList::TSystemParamList() = default;

TSystemParamList::~TSystemParamList() = default;

TSysParamTab *TSystemParamList::GetTab(int Index) const
{
    return static_cast<TSysParamTab *>(GetRQObject(Index));
}

TSysParamTab *TSystemParamList::FindTab(const QString &Name) const
{
    for (TRQObject *o : *this) {
        if (o->DBName() == Name)
            return static_cast<TSysParamTab *>(o);
    }
    return nullptr;
}

// Returns the first match in tab order. Several areas can have a parameter of the same name; the
// overload with AreaName tells them apart, where an empty AreaName picks the system parameter.
TSysParamBase *TSystemParamList::GetByName(const QString &Name) const
{
    for (TRQObject *t : *this) {
        for (TRQObject *p : static_cast<TSysParamTab *>(t)->Params()) {
            if (p->DBName() == Name)
                return static_cast<TSysParamBase *>(p);
        }
    }
    return nullptr;
}

TSysParamBase *TSystemParamList::GetByName(const QString &Name, const QString &AreaName) const
{
    for (TRQObject *t : *this) {
        for (TRQObject *p : static_cast<TSysParamTab *>(t)->Params()) {
            if (p->DBName() == Name && p->OrgName() == AreaName)
                return static_cast<TSysParamBase *>(p);
        }
    }
    return nullptr;
}

// The caller owns the returned list. The system parameters and value sets are required and raise
// on failure, while the settings of the extra tab are optional and are simply left out.
TSystemParamList *TSystemParamList::CreateFromDB(bool WithXkqTab)
{
    TModelSession &session = ModelSession();
    const bool sys = session.HasAccess(alModify, QStringLiteral("systemParam"));
    const bool area = session.HasAccess(alModify, QStringLiteral("orgAreaParam"));
    const bool sec = session.HasAccess(alModify, QStringLiteral("security"));

    std::unique_ptr<IBatchCallList> batch =
        NewOwnBatch(QStringLiteral("TSystemParamList"), QStringLiteral("CreateFromDB"));
    // The order of the calls is fixed: the code below reads the parameters from item 0, the value
    // sets from item 1 and the optional settings from item 2.
    batch->AddCall(QStringLiteral("ParamGetSystem"), {}, QString(), 0, {}, nullptr);
    batch->AddCall(QStringLiteral("ParamGetValueSet"), {}, QString(), 0, {}, nullptr);
    const bool withXkq = WithXkqTab && sys && session.HasElevatedAccess() && session.XKQConfigured() &&
                         session.IsXKQConnected();
    if (withXkq)
        batch->AddCall(QStringLiteral("RQGetSystemSettings_2"), {}, QString(), 0, {}, nullptr, {},
                       {DBParam::FaultMessage});
    batch->Execute(bmBundle, true);
    if (!batch->HasReply())
        throw ERQException(QStringLiteral("TSystemParamList"), QStringLiteral("CreateFromDB"),
                           QStringLiteral("Unable to read system parameters."));
    bool anyFailed = false;
    for (int i = 0; i < batch->Count(); ++i) {
        IBatchCall *call = batch->GetItem(i);
        if (call->Succeeded())
            continue;
        anyFailed = true;
        // Items 0 and 1 are the required queries. A failure of item 2 only sets anyFailed, which
        // leaves out its tab.
        if (i < 2)
            throw ERQDatabaseException::CreateWithText(
                call->ResultCode(), call->ErrorText(), QStringLiteral("TSystemParamList"),
                QStringLiteral("CreateFromDB"), call->Name(), QString());
    }
    auto list = std::make_unique<TSystemParamList>();
    try {
        list->ReadParams(TRowSet::FromCall(*batch->GetItem(0)));
        list->ReadValueSets(TRowSet::FromCall(*batch->GetItem(1)));
        if (withXkq && !anyFailed) {
            auto tab = std::make_unique<TSysParamTab>(QStringLiteral("xkq"), QStringLiteral("SN"));
            tab->ReadXKQSettings(TRowSet::FromCall(*batch->GetItem(2)));
            // An empty tab is not offered; it is logged and freed by its unique_ptr.
            if (tab->Params().IsEmpty())
                LogError(QStringLiteral("TSystemParamList"), QStringLiteral("CreateFromDB"),
                         QStringLiteral("Unable to read system settings from QDM database."));
            else
                list->Add(tab.release());
        }
        // Rights come last, because ApplyRights sets the editable flag only on tabs already in the
        // list.
        list->ApplyRights(sys, area, sec);
    } catch (...) {
        // The tabs are freed before the list itself goes, and each takes its parameters with it;
        // then the exception passes on to the caller.
        list->FreeObjects();
        throw;
    }
    return list.release();
}

void TSystemParamList::ReadParams(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    // Keeps the tabs in the order in which the server first names them.
    SetSorted(false);
    const int tabName = Rows.Column(QStringLiteral("tab_name"));
    const int tabGui = Rows.Column(QStringLiteral("tab_gui_description"));
    const int areaName = Rows.Column(QStringLiteral("orgarea_name"));
    const int name = Rows.Column(QStringLiteral("param_name"));
    const int gui = Rows.Column(QStringLiteral("gui_description"));
    const int value = Rows.Column(QStringLiteral("param_value"));
    const int type = Rows.Column(QStringLiteral("param_type"));
    const int minV = Rows.Column(QStringLiteral("min_value"));
    const int maxV = Rows.Column(QStringLiteral("max_value"));
    const int method = Rows.Column(QStringLiteral("deployment_method"));
    const int ticket = Rows.Column(QStringLiteral("requires_ticket"));
    TSysParamTab *tab = nullptr;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const QString areaKey = Rows.Str(r, areaName);
        TRQObject *area = nullptr;
        if (!ResolveArea(areaKey, area)) {
            // The server sends the parameters of every area; those of areas the administrator does not
            // work in are routine, not faults.
            LogDebug(QStringLiteral("TSystemParamList"), QStringLiteral("ReadParams"),
                     QStringLiteral("Parameter of an area the session does not hold skipped."),
                     {areaKey, Rows.Str(r, name)});
            continue;
        }
        const QString tabKey = Rows.Str(r, tabName);
        // Adjacent rows of a tab need no search. When the rows run A, B, A, the third finds the
        // first tab through FindTab instead of creating a second A.
        if (!tab || tab->DBName() != tabKey) {
            tab = FindTab(tabKey);
            if (!tab) {
                tab = new TSysParamTab(tabKey, Rows.Str(r, tabGui));
                Add(tab);
            }
        }
        auto *p = new TSystemParam(QString(), Rows.Str(r, name), area, Rows.Str(r, gui), false);
        p->SetTypeText(Rows.Str(r, type));
        p->SetLimits(qint32(Rows.Int(r, minV)), qint32(Rows.Int(r, maxV)));
        p->SetDeploymentMethod(DeploymentMethodFromText(Rows.Str(r, method)));
        p->SetRequiresTicket(Rows.Int(r, ticket) != 0);
        // Relies on the type set above: a password gets the placeholder, not the value of the row.
        // The base method is used so that FPasswordTyped stays unset.
        p->TRQObject::SetValue(p->ParamType() == ptPassword ? PasswordPlaceholder : Rows.Str(r, value));
        tab->AddParam(p);
        p->SetSaved();
        tab->SetSaved();
    }
}

// Works in three passes: collect the entries in one parameter per name, share that list with the
// others of the same name, then replace stored values by their texts. The last pass needs the
// complete lists. ReadParams must have run before, since rows for unknown parameters are skipped.
void TSystemParamList::ReadValueSets(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int name = Rows.Column(QStringLiteral("param_name"));
    const int value = Rows.Column(QStringLiteral("param_value"));
    const int gui = Rows.Column(QStringLiteral("gui_description"));
    // The stored values, before any of them is shown by its text.
    QHash<TSystemParam *, QString> stored;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        // The search by name alone returns the same first parameter for every row of a set, so one
        // parameter gathers and owns all its entries.
        auto *p = dynamic_cast<TSystemParam *>(GetByName(Rows.Str(r, name)));
        if (!p)
            continue;
        if (!p->OwnsValueList())
            p->OwnValueList();
        // The stored value becomes the key of the entry and the description its shown text, which
        // is how GetValueKey and ValidateValue read them.
        auto *entry = new TRQObject(QString(), Rows.Str(r, value), p->OrgArea(), Rows.Str(r, gui), false);
        entry->SetOwner(p);
        p->GetValueList()->Add(entry);
    }
    for (TRQObject *t : *this) {
        for (TRQObject *o : static_cast<TSysParamTab *>(t)->Params()) {
            auto *p = dynamic_cast<TSystemParam *>(o);
            if (!p || !p->OwnsValueList())
                continue;
            for (TRQObject *t2 : *this) {
                for (TRQObject *o2 : static_cast<TSysParamTab *>(t2)->Params()) {
                    auto *other = dynamic_cast<TSystemParam *>(o2);
                    // If three areas have the same parameter, the first owns the list and the two
                    // others point to it. A parameter that owns a list is never made to share, so
                    // no list is replaced here.
                    if (other && other != p && other->DBName() == p->DBName() && !other->OwnsValueList())
                        other->ShareValueList(p->GetValueList());
                }
            }
        }
    }
    for (TRQObject *t : *this) {
        for (TRQObject *o : static_cast<TSysParamTab *>(t)->Params()) {
            auto *p = dynamic_cast<TSystemParam *>(o);
            if (!p || !p->GetValueList())
                continue;
            // The value is still the stored one at this point. With the stored value 2 and an
            // entry 2 "On", the value becomes "On" and the key 2; without a matching entry the
            // stored value stays.
            const QString key = p->Value();
            for (TRQObject *entry : *p->GetValueList()) {
                if (entry->DBName() == key) {
                    p->TRQObject::SetValue(entry->GuiName());
                    p->SetValueKey(key);
                    break;
                }
            }
            p->SetSaved();
        }
    }
}

// Decides for each tab whether it is offered for editing and keeps the three rights, from which
// CanEdit later decides for single parameters.
void TSystemParamList::ApplyRights(bool SystemRight, bool AreaRight, bool SecurityRight)
{
    FSystemRight = SystemRight;
    FAreaRight = AreaRight;
    FSecurityRight = SecurityRight;
    for (TRQObject *o : *this) {
        auto *tab = static_cast<TSysParamTab *>(o);
        bool editable = false;
        if (tab->DBName() == QLatin1String("xkq")) {
            editable = SystemRight;
        } else if (tab->IsSystemTab()) {
            editable = SystemRight;
        } else {
            // A tab with area parameters is offered with the area right; its system parameters stay
            // locked without the system right (CanEdit).
            editable = AreaRight;
        }
        // The security right is needed in addition to the right found above; it does not replace
        // it.
        if (tab->DBName() == QLatin1String("sec"))
            editable = editable && SecurityRight;
        tab->SetEditable(editable);
    }
}

bool TSystemParamList::CanEdit(const TSysParamBase *Param) const
{
    if (!Param || Param->IsReadOnly())
        return false;
    // Decided by the parameter, not by its tab: on a mixed tab the area right opens the area
    // parameters only.
    bool ok = IsSystemParam(Param) ? FSystemRight : FAreaRight;
    // The owner need not be a tab, for instance for parameters made by TNamedParamList::Add, which
    // get the owner of their list; the rule for the security tab then does not apply.
    const auto *tab = dynamic_cast<const TSysParamTab *>(Param->Owner());
    if (tab && tab->DBName() == QLatin1String("sec"))
        ok = ok && FSecurityRight;
    return ok;
}

// --- TNamedParamList ---

TNamedParamList::~TNamedParamList() = default;

TSystemParam *TNamedParamList::Add(const QString &Name, TOrgArea *Area)
{
    // Created as new, with only name and area known; value, type and limits arrive with
    // LoadFromDB.
    auto *p = new TSystemParam(QString(), Name, Area, QString(), true);
    p->SetOwner(Owner());
    TRQObjectList::Add(p);
    return p;
}

TSystemParam *TNamedParamList::GetItem(int Index) const
{
    return static_cast<TSystemParam *>(GetRQObject(Index));
}

void TNamedParamList::LoadFromDB(IBatchCallList *Batch)
{
    if (IsEmpty())
        return;
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TNamedParamList"), QStringLiteral("LoadFromDB"));
    for (TRQObject *o : *this) {
        // ReadByNameResult marks a parameter as saved, so a repeated load asks only for those
        // added since or not read successfully.
        if (!o->IsSaved())
            static_cast<TSystemParam *>(o)->AddGetByName(batch.Get());
    }
    if (batch->HasCalls())
        batch.Run();
}
