/*
 * Holds the contact-data keys, the rules for their values, and the lists that load and save them.
 * A key takes its type and limits from a rule table when it is constructed; attaching a value set
 * later changes how its value is typed, shown and validated. The key lists read keys from the
 * server, own the value sets and cache one subset per contact source type. Keys and subsets refer
 * to these objects by plain pointers, so value lists are detached before their sets are replaced.
 * Subset edits collect as membership states and reach the server together in one transaction.
 */
#include "model/udata.h"

#include "base/batchcall.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "model/appsrvwrite.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/textchecks.h"
#include "model/valueset.h"

#include <QMutex>
#include <QSet>

#include <atomic>

namespace {

const QString UdataModule = QStringLiteral("Udata");

// Atomic because the flag is read and written without a lock.
std::atomic<bool> ShowDBNames{false};

// One row of the table that gives a key its type and limits by name.
struct TKeyRule
{
    QStringList Exact;
    QStringList Prefixes;
    int Type;
    // For integers Min and Max bound the value, for strings and phone numbers the length. A Min of
    // 0 also makes the key optional, see ApplyKeyRules.
    int Min;
    int Max;
    bool Permanent;
};

// The first matching row wins; names compare exactly.
const QList<TKeyRule> &KeyRules()
{
    // Built on the first call, so keys constructed during static initialisation elsewhere still
    // find a complete table.
    static const QList<TKeyRule> rules = {
        {{QStringLiteral("recordId")}, {QStringLiteral("nrOf")}, udInteger, 0, 2147483647, false},
        {{QStringLiteral("prio")}, {}, udInteger, 1, 9, false},
        {{QStringLiteral("dynamicDialingAllowed"), QStringLiteral("phoneNumberLocked")},
         {},
         udBoolean,
         1,
         256,
         false},
        {{QStringLiteral("dateTimeStart"), QStringLiteral("dateTimeStop"),
          QStringLiteral("origDateTimeStart"), QStringLiteral("origDateTimeStop"),
          QStringLiteral("recordCloseTime"), QStringLiteral("latestCallTime"),
          QStringLiteral("latestCallConnectedTime")},
         {},
         udDateTime,
         0,
         256,
         false},
        {{QStringLiteral("storeTime")}, {}, udDateTime, 1, 0, false},
        {{QStringLiteral("phoneNumberPointer")}, {}, udInteger, 1, 3, true},
        {{QStringLiteral("recordStatus"), QStringLiteral("outboundRecordStatus")}, {}, udString, 0, 8, false},
        {{QStringLiteral("latestAgentName"), QStringLiteral("contactSourceType"), QStringLiteral("media"),
          QStringLiteral("predefTargetDomain"), QStringLiteral("predefTargetAgentName"),
          QStringLiteral("campaignName"), QStringLiteral("Entrance"), QStringLiteral("Menuchoice")},
         {},
         udString,
         0,
         16,
         false},
        {{QStringLiteral("infoSource")}, {}, udString, 0, 17, false},
        {{QStringLiteral("latestFeedback")}, {}, udString, 0, 30, false},
        {{QStringLiteral("outgoingAddress"), QStringLiteral("Ani"), QStringLiteral("Dnis")},
         {QStringLiteral("phoneNumber"), QStringLiteral("origPhoneNumber")},
         udPhoneNumber,
         0,
         80,
         false},
        {{QStringLiteral("Cid"), QStringLiteral("customerName")},
         {QStringLiteral("customerSpecific")},
         udString,
         0,
         256,
         false},
        {{QStringLiteral("comment")}, {}, udString, 0, 512, false},
    };
    return rules;
}

// Row order decides between overlapping names: "phoneNumberPointer" stops at its own integer row
// with 1 to 3, while "phoneNumber2" has no exact entry and falls through to the phone number row
// by its prefix. A new exact name that begins with a listed prefix must therefore stand before
// that prefix's row. Null means no rule applies.
const TKeyRule *RuleOf(const QString &Key)
{
    for (const TKeyRule &r : KeyRules()) {
        if (r.Exact.contains(Key))
            return &r;
        // Prefixes are tried before the next row's exact names, so "nrOfCalls" is settled by the
        // first row.
        for (const QString &p : r.Prefixes) {
            if (Key.startsWith(p))
                return &r;
        }
    }
    return nullptr;
}

// Accepts a flag column delivered as boolean, text or number. Text counts as true for "true" in
// any letter case or a nonzero integer, so "1" is true while "0", "yes" and empty text are false.
// Default is used only when the column is absent, not when it is empty.
bool IsTrueField(const IProviderDataSet &Row, const QString &Name, bool Default)
{
    if (!Row.HasField(Name))
        return Default;
    const QVariant v = Row.FieldValue(Name);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toInt() != 0;
    }
    return v.toInt() != 0;
}

} // namespace

namespace {

// Guards the installed question, which may be replaced while another thread is asking it.
QMutex FlowQuestionMutex;
TUdataCallFlowQuestion &FlowQuestion()
{
    static TUdataCallFlowQuestion question;
    return question;
}

} // namespace

void SetUdataCallFlowQuestion(TUdataCallFlowQuestion Question)
{
    QMutexLocker lock(&FlowQuestionMutex);
    FlowQuestion() = std::move(Question);
}

bool TUdata::CheckCallFlowUse()
{
    // The question is copied under the lock and called after the lock is released. Called under
    // the lock, a question that itself installs another one would deadlock, since QMutex is not
    // recursive.
    TUdataCallFlowQuestion question;
    {
        QMutexLocker lock(&FlowQuestionMutex);
        question = FlowQuestion();
    }
    bool used = true;
    if (question) {
        try {
            used = question(DBName());
        } catch (const std::exception &) {
            // A failed question must not make a key look unused, so the answer falls back to used.
            used = true;
        }
    }
    FUsedByCallFlow = used;
    return used;
}

void TUdataList::MarkCallFlowUse(const QStringList &CallFlowUdataKeys)
{
    // An empty list leaves the flags as they are instead of marking every key unused.
    if (CallFlowUdataKeys.isEmpty())
        return;
    const QSet<QString> used(CallFlowUdataKeys.cbegin(), CallFlowUdataKeys.cend());
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetUsedByCallFlow(used.contains(GetItem(i)->DBName()));
}

bool ShowUdataKeyNames()
{
    return ShowDBNames.load();
}

void SetShowUdataKeyNames(bool Flag)
{
    ShowDBNames.store(Flag);
}

QString UdataGuiText(const TRQObject *Key)
{
    // A null key gives empty text, so callers can pass a lookup result directly.
    if (!Key)
        return QString();
    if (ShowUdataKeyNames())
        return Key->DBName() + QStringLiteral(" \"") + Key->GuiName() + QLatin1Char('"');
    return Key->GuiName();
}

// The list is shared by all boolean keys and owns its two items. Callers get a modifiable
// reference, so a change made through it shows in every boolean key.
TRQObjectList &YesNoList()
{
    struct TYesNo
    {
        TRQObjectList List;
        TYesNo()
        {
            List.SetSorted(false);
            List.SetOwnsObjects(true);
            List.Add(new TRQObject(QString(), QStringLiteral("0"), nullptr, QStringLiteral("No")));
            List.Add(new TRQObject(QString(), QStringLiteral("1"), nullptr, QStringLiteral("Yes")));
        }
    };
    // Initialised on the first call, which C++ makes thread-safe; later use of the list has no
    // lock.
    static TYesNo yesNo;
    return yesNo.List;
}

// --- TUdata ---

TUdata::TUdata(const QString &Value, const QString &Key, const QString &DisplayName, bool AsNew)
    : TRQObject(Value, Key, nullptr, DisplayName, AsNew)
{
    // The rules are looked up by key name, so this has to follow the base constructor that
    // receives the key.
    ApplyKeyRules();
}

// Without a matching rule the member defaults stay: an optional string with limits 0 and 256. With
// one, the minimum decides whether the key is optional: "prio" has minimum 1 and is required,
// "recordId" has minimum 0 and may be empty.
void TUdata::ApplyKeyRules()
{
    if (const TKeyRule *r = RuleOf(DBName())) {
        FDataType = r->Type;
        FMin = r->Min;
        FMax = r->Max;
        FPermanent = r->Permanent;
    }
    if (FDataType == udBoolean)
        FValueList = &YesNoList();
    FOptional = FMin == 0;
}

// The caller receives the new key and is responsible for freeing it.
TUdata *TUdata::CreateFromDataSet(const IProviderDataSet &Row)
{
    auto *u = new TUdata(QString(), FieldStrDef(Row, QStringLiteral("udata_key"), QString()),
                         FieldStrDef(Row, QStringLiteral("gui_description"), QString()), true);
    // The key was constructed as new; since it comes from the server it is marked saved.
    u->SetSaved();
    u->FEditable = FieldStrDef(Row, QStringLiteral("type"), QString()) == QLatin1String("write");
    u->FStoreStat = FieldStrDef(Row, QStringLiteral("stat_mode"), QString()) == QLatin1String("store");
    // The constructor has already set FPermanent from the rule, so a missing column keeps that
    // value, for instance true for "phoneNumberPointer".
    u->FPermanent = IsTrueField(Row, QStringLiteral("is_permanent"), u->FPermanent);
    return u;
}

int TUdata::GetDataType() const
{
    if (HasValueSet())
        return udValueSet;
    // A boolean key reports a value set even when no list is attached; ValidateValue then falls
    // back to the yes/no list.
    if (FDataType == udBoolean)
        return udValueSet;
    return FDataType;
}

bool TUdata::HasValueSet() const
{
    return FValueList && FValueList->Count() > 0;
}

void TUdata::SetValueList(TRQObjectList *List)
{
    // A boolean key without a value set of its own keeps its yes/no list.
    FValueList = List ? List : (FDataType == udBoolean ? &YesNoList() : nullptr);
    // Only the optional flag changes here. FMin may remain 0, so the two can differ, and
    // ValidateValue tests FOptional for empty text first.
    if (List)
        FOptional = false;
}

TRQObject *TUdata::GetValueSetValue() const
{
    return ValueSetValueOf(Value());
}

TRQObject *TUdata::ValueSetValueOf(const QString &v) const
{
    if (!HasValueSet())
        return nullptr;
    // Compares the stored key name exactly, not the display name, and skips null entries.
    for (TRQObject *o : *FValueList) {
        if (o && o->DBName() == v)
            return o;
    }
    return nullptr;
}

QString TUdata::GetValueText() const
{
    // A value the set does not know is shown as it is stored.
    if (const TRQObject *o = GetValueSetValue())
        return o->GuiName();
    return Value();
}

// Compares display texts, not key names. With the yes/no list "1" becomes "Yes" and is inside, "2"
// stays "2" and is outside, and a raw "Yes" also counts as inside because it equals a display
// name. A key without a value set is never outside.
bool TUdata::IsValueOutsideSet() const
{
    if (!HasValueSet())
        return false;
    const QString text = GetValueText();
    for (TRQObject *o : *FValueList) {
        if (o && o->GuiName() == text)
            return false;
    }
    return true;
}

// Keeps the minimum in step with the flag: optional sets it to 0, required raises it to 1 but
// leaves a higher minimum alone.
void TUdata::SetOptional(bool Flag)
{
    if (Flag)
        FMin = 0;
    else if (FMin < 1)
        FMin = 1;
    FOptional = Flag;
}

bool TUdata::GetBoolValue() const
{
    // Looks at the stored type, because GetDataType reports a boolean key as a value set.
    return FDataType == udBoolean && Value() == QLatin1String("1");
}

void TUdata::SetBoolValue(bool Flag)
{
    TRQObjectList &yn = YesNoList();
    SelectSetValue(yn.GetByDBName(Flag ? QStringLiteral("1") : QStringLiteral("0")));
}

int TUdata::GetIntValue() const
{
    bool ok = false;
    const int n = Value().toInt(&ok);
    if (!ok)
        throw ERQException(UdataModule, QStringLiteral("GetIntValue"),
                           QStringLiteral("'%1' is not a valid integer value").arg(Value()),
                           const_cast<TUdata *>(this));
    return n;
}

void TUdata::SetIntValue(int N)
{
    SetValue(QString::number(N));
}

// Stores the item's key name as the value; null clears the value.
void TUdata::SelectSetValue(const TRQObject *ValueObject)
{
    SetValue(ValueObject ? ValueObject->DBName() : QString());
}

void TUdata::SetStoreStat(bool Flag)
{
    // Setting the same mode again must not mark the key as changed.
    if (Flag == FStoreStat)
        return;
    FStoreStat = Flag;
    SetChanged();
}

QString TUdata::GetDisplayText() const
{
    return UdataGuiText(this);
}

void TUdata::Assign(const TRQObject &Source)
{
    if (const auto *u = dynamic_cast<const TUdata *>(&Source)) {
        FEditable = u->FEditable;
        FStoreStat = u->FStoreStat;
        FPermanent = u->FPermanent;
        // The pointer is shared, not the list copied, so both keys depend on the lifetime of the
        // same value sets.
        FValueList = u->FValueList;
        FDataType = u->FDataType;
        FMin = u->FMin;
        FMax = u->FMax;
        FOptional = u->FOptional;
    } else {
        FEditable = true;
        FStoreStat = false;
        FPermanent = false;
        FDataType = udString;
        FMin = 0;
        FMax = 0;
        FOptional = true;
    }
}

bool TUdata::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TUdata::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TUdata::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // Only ASCII digits are caught here, so that "9abc" gets an error at position 1; the remaining
    // characters and the length of 1 to 30 are left to ValidateText. Positions in Err count from
    // 1.
    if (!Name.isEmpty() && Name.at(0).isDigit() && Name.at(0).unicode() < 128) {
        Err.Msg = QStringLiteral("Character \"%1\" at position %2 is not allowed.").arg(Name.at(0)).arg(1);
        Err.Index = 1;
        Err.Count = 1;
        return false;
    }
    return ValidateText(Name, Err, 1, CodePageNone, KeyNameChars(), false, 30);
}

namespace {

// The default code page of the system.
constexpr int DefaultCodePage = 28591;

// Narrower than the set for other strings: a space, for example, is not allowed in an agent name.
const TCharSet &AgentNameChars()
{
    static const TCharSet set = TCharSet({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {196, 198}, {228, 230}})
                                    .AddChars(u"-_")
                                    .Add(214)
                                    .Add(216)
                                    .Add(246)
                                    .Add(248);
    return set;
}

// Index counts from 1; the defaults of 0 are for errors that concern the whole text instead of a
// character.
void SetError(TSyntaxErrorInfo &Err, const QString &Msg, int Index = 0, int Count = 0)
{
    Err.Msg = Msg;
    Err.Index = Index;
    Err.Count = Count;
}

} // namespace

// Checks by effective type, so a key with a value set is tested against that set whatever its
// stored type is. Each branch only fills Err, and the result is read from its message at the end.
bool TUdata::ValidateValue(const QString &Text, TSyntaxErrorInfo &Err) const
{
    // An old message left in Err would make a valid text fail, as the return value depends on it.
    Err = TSyntaxErrorInfo();
    if (FOptional && Text.isEmpty())
        return true;
    switch (GetDataType()) {
    case udString: {
        const bool agent = DBName() == QLatin1String("predefTargetAgentName") ||
                           DBName() == QLatin1String("latestAgentName");
        ValidateText(Text, Err, FMin, DefaultCodePage, agent ? AgentNameChars() : TCharSet(), false, FMax);
        break;
    }
    case udInteger: {
        if (Text.trimmed().isEmpty()) {
            SetError(Err, QStringLiteral("Invalid integer."));
            break;
        }
        TIntCheckInfo info;
        if (!CheckInteger(Text, info)) {
            // A position below 1 is lifted to 1, so that Text.mid(pos - 1, 1) never starts before
            // the text.
            const int pos = qMax<int>(info.Position, 1);
            SetError(Err,
                     QStringLiteral("Character \"%1\" at position %2 is not a valid integer digit.")
                         .arg(Text.mid(pos - 1, 1))
                         .arg(pos),
                     pos, 1);
            break;
        }
        // Both limits are inclusive: for "prio", limited to 1 and 9, "0" is too small, "10" too
        // large, and "1" and "9" pass.
        const int n = Text.toInt();
        if (n < FMin)
            SetError(Err, QStringLiteral("Integer is too small: it must be at least %1.").arg(FMin));
        else if (n > FMax)
            SetError(Err, QStringLiteral("Integer is too large: it can be no larger than %1.").arg(FMax));
        break;
    }
    case udValueSet: {
        // The fallback serves a boolean key whose list pointer is null, which GetDataType still
        // sends here.
        const TRQObjectList *list =
            FValueList ? FValueList : (FDataType == udBoolean ? &YesNoList() : nullptr);
        bool found = false;
        if (list) {
            for (TRQObject *o : *list) {
                if (o && o->DBName() == Text) {
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            SetError(Err, QStringLiteral("Invalid value set value."));
        break;
    }
    case udDateTime: {
        TDateTime value;
        // Empty text passes when the minimum is 0, even if the key is no longer optional; with a
        // minimum of 1, as for "storeTime", it has to parse. The maximum plays no part for date
        // times.
        if ((FMin != 0 || !Text.isEmpty()) && !TryDBStrToDateTime(Text, value))
            SetError(Err, QStringLiteral("Invalid date time.\r\nSample date time value: \"%1\".")
                              .arg(DateTimeToDBStr(Now())));
        break;
    }
    case udPhoneNumber: {
        // Length is tested first, and the detailed message from ValidateText is replaced by a
        // general one. CheckPhoneNumber then has its own minimum, reported from info and not from
        // FMin.
        if (!ValidateText(Text, Err, FMin, CodePageNone, TCharSet(), false, FMax)) {
            SetError(Err, QStringLiteral("Invalid phone number."));
            break;
        }
        TPhoneCheckInfo info;
        if (!CheckPhoneNumber(Text, info)) {
            if (info.Kind == pckTooShort)
                SetError(Err, QStringLiteral("Value is too short; it must be at least %1 valid characters.")
                                  .arg(info.Minimum));
            else if (info.Position > 0)
                SetError(Err,
                         QStringLiteral(
                             "Invalid phone number.\r\n(Character \"%1\" at position %2 is not allowed.)")
                             .arg(Text.mid(info.Position - 1, 1))
                             .arg(info.Position),
                         info.Position, 1);
            else
                SetError(Err, QStringLiteral("Invalid phone number."));
        }
        break;
    }
    default:
        TRQObject::ValidValue(Text, Err);
        break;
    }
    return Err.Msg.isEmpty();
}

// --- TUdataList ---

TUdataList::TUdataList() : FValueSets(std::make_unique<TValueSetList>(this))
{
    SetShowMode(smGui);
}

TUdataList::~TUdataList()
{
    // Frees the subset objects only. The keys they point to belong to the key list's holder.
    qDeleteAll(FSubsets);
}

// The caller takes over the list and must free its keys as well, since the destructor leaves them
// alone.
TUdataList *TUdataList::CreateFromDB()
{
    auto list = std::make_unique<TUdataList>();
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsUdataGet"));
    OpenCds(ds, TCdsCaller(UdataModule), QStringLiteral("CreateFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser()});
    try {
        for (; !ds.Eof(); ds.Next())
            list->Add(TUdata::CreateFromDataSet(ds));
    } catch (...) {
        ds.Close();
        // Destroying the list would not free the keys read so far, so they are freed here before
        // the error goes on.
        list->FreeObjects();
        throw;
    }
    ds.Close();
    list->FValueSets = std::make_unique<TValueSetList>(list.get());
    return list.release();
}

// A linear search with exact comparison; the first match wins and null means the key is not in the
// list.
TUdata *TUdataList::FindKey(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    }
    return nullptr;
}

void TUdataList::LoadValueSets(TRQObject *OrgArea)
{
    // Keys hold plain pointers into FValueSets, so they are detached before the sets are replaced.
    // If the read below fails, no key is left pointing at a freed list.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetValueList(nullptr);
    FValueSets = std::make_unique<TValueSetList>(this);
    FValueSets->UpdateFromDB(OrgArea);
    for (int i = 0; i < Count(); ++i) {
        TUdata *u = GetItem(i);
        TRQObjectList *values = FValueSets->GetValueList(u->DBName());
        // Keys without values keep what the first loop gave them: the yes/no list for booleans,
        // null for others.
        if (values)
            u->SetValueList(values);
    }
}

// --- Checks ---

bool IsInteger(const QString &Text)
{
    bool ok = false;
    // Base 10 refuses "0x10", and a number beyond the 32-bit range, such as 2147483648, is refused
    // too.
    Text.toInt(&ok, 10);
    return ok;
}

// --- Writes of a key ---

void TUdata::Write(const QString &Method, const QString &Operation, const QVariantList &ArgPairs, bool Log)
{
    // An exception from the write skips the log entry, so only accepted writes are logged.
    AppServerWrite(this, Method, Operation, ArgPairs);
    if (Log)
        ModelSession().LogObjectChange(this, QString());
}

void TUdata::AddToDB()
{
    // ArgPairs alternates argument names and values. The type and limits are not sent; they come
    // from the rule table whenever a key is constructed.
    Write(QStringLiteral("AUdataAddKey"), QStringLiteral("AddToDB"),
          {QStringLiteral("udata_key"), DBName(), QStringLiteral("gui_description"), GuiName(),
           QStringLiteral("stat_mode"), StatModeText()},
          true);
}

void TUdata::ChangeInDB()
{
    Write(QStringLiteral("AUdataChangeKey"), QStringLiteral("ChangeInDB"),
          {QStringLiteral("udata_key"), DBName(), QStringLiteral("gui_description"), GuiName(),
           QStringLiteral("stat_mode"), StatModeText()},
          true);
}

void TUdata::DelInDB()
{
    Write(QStringLiteral("AUdataDelKey"), QStringLiteral("DelInDB"), {QStringLiteral("udata_key"), DBName()},
          true);
}

void TUdata::AddToSubSetInDB(const QString &ContactSourceType)
{
    Write(QStringLiteral("AUdataAddSubset"), QStringLiteral("AddToSubSetInDB"),
          {QStringLiteral("contact_source_type"), ContactSourceType, QStringLiteral("udata_key"), DBName()},
          false);
}

void TUdata::DelFromSubSetInDB(const QString &ContactSourceType)
{
    Write(QStringLiteral("AUdataDelSubset"), QStringLiteral("DelFromSubSetInDB"),
          {QStringLiteral("contact_source_type"), ContactSourceType, QStringLiteral("udata_key"), DBName()},
          false);
}

// --- TUdataSubset ---

TUdataSubset::TUdataSubset(const QString &ContactSourceType) : FContactSourceType(ContactSourceType)
{
    SetShowMode(smGui);
}

void TUdataSubset::AddLoaded(TUdata *Key)
{
    // Guards against listing a key twice when the same key is loaded again. Key must not be null
    // here; unlike AddKey there is no check.
    if (!Contains(Key))
        Add(Key);
    FEntries.AddSaved(Key);
}

void TUdataSubset::AddKey(TUdata *Key)
{
    if (!Key)
        return;
    if (!Contains(Key))
        Add(Key);
    FEntries.Add(Key);
}

void TUdataSubset::RemoveKey(TUdata *Key)
{
    if (!Key)
        return;
    // The key vanishes from the visible list at once, while a stored membership stays in FEntries
    // as deleted until SaveSubsetToDB takes it out on the server.
    Remove(Key);
    FEntries.Remove(Key);
}

void TUdataSubset::ClearKeys()
{
    Clear();
    FEntries.Clear();
}

// Unlike RemoveKey this leaves no deletion to be saved. It has to run before the key is freed,
// because both lists hold plain pointers to it.
void TUdataSubset::ForgetKey(TUdata *Key)
{
    Remove(Key);
    FEntries.Forget(Key);
}

// --- Subsets of the key list ---

TUdataSubset *TUdataList::GetSubset(const QString &ContactSourceType)
{
    // A cached subset is returned with its unsaved edits; ReadSubsetFromDB would discard them.
    if (TUdataSubset *s = FSubsets.value(ContactSourceType))
        return s;
    return ReadSubsetFromDB(ContactSourceType);
}

TUdataSubset *TUdataList::ReadSubsetFromDB(const QString &ContactSourceType)
{
    // An existing subset object is refilled instead of replaced, so pointers handed out earlier
    // stay valid.
    TUdataSubset *subset = FSubsets.value(ContactSourceType);
    if (!subset) {
        subset = new TUdataSubset(ContactSourceType);
        FSubsets.insert(ContactSourceType, subset);
    }
    subset->ClearKeys();
    ReadProviderRows(
        QStringLiteral("cdsUdataGetSubset"), TCdsCaller(UdataModule), QStringLiteral("ReadSubsetFromDB"),
        QString(),
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("contact_source_type"),
         ContactSourceType, QStringLiteral("type"), QString()},
        [&](IProviderDataSet &ds) {
            const QString key = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
            TUdata *u = FindKey(key);
            if (!u) {
                u = new TUdata(QString(), key, FieldStrDef(ds, QStringLiteral("gui_description"), QString()));
                u->SetSaved();
                // Added to the key list as well, so that the next subset containing this key finds
                // the same object.
                Add(u);
            }
            subset->AddLoaded(u);
        });
    return subset;
}

void TUdataList::DropSubset(const QString &ContactSourceType)
{
    // Pointers obtained from GetSubset become invalid and unsaved edits are lost. For an unknown
    // type take() gives null, and deleting null does nothing.
    delete FSubsets.take(ContactSourceType);
}

// Saves only a subset that is already cached and has changes. With A new, B saved and C deleted, A
// is added, C is taken out and B causes no call.
void TUdataList::SaveSubsetToDB(const QString &ContactSourceType)
{
    TUdataSubset *subset = FSubsets.value(ContactSourceType);
    if (!subset || subset->EntriesSaved())
        return;
    ModelSession().BeginTransaction();
    try {
        // A copy of the entries is walked, so the loop does not depend on the subset's own list.
        const QList<TRelationEntry> entries = subset->Entries().Entries();
        for (const TRelationEntry &e : entries) {
            auto *key = static_cast<TUdata *>(e.Object);
            try {
                if (e.IsNew())
                    key->AddToSubSetInDB(ContactSourceType);
                else if (e.IsDeleted())
                    key->DelFromSubSetInDB(ContactSourceType);
            } catch (const ERQDatabaseException &ex) {
                // 2: the server has it so already (added before, or taken out); settled below.
                if (ex.ErrorCode() != 2)
                    throw;
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Settled only after the commit: had a write failed, the memberships would still be new or
    // deleted and could be saved again.
    subset->Entries().SettleAll();
}

// --- TCampaignUdata ---

TCampaignUdata::TCampaignUdata(const QString &Key, const QString &DisplayName)
    : TUdata(QString(), Key, DisplayName, true)
{
}

QString TCampaignUdata::GetDisplayText() const
{
    // For key "Cid" with display name "Caller" and key names shown, a key not valid for call
    // records reads (Cid "Caller").
    const QString text = UdataGuiText(this);
    return FValidForCallRec ? text : QLatin1Char('(') + text + QLatin1Char(')');
}

void TCampaignUdata::Assign(const TRQObject &Source)
{
    TUdata::Assign(Source);
    const auto *c = dynamic_cast<const TCampaignUdata *>(&Source);
    // A source that is a plain key carries no such flag, so the key counts as valid.
    FValidForCallRec = c ? c->FValidForCallRec : true;
}

// --- TCampaignUdataList ---

TCampaignUdataList::TCampaignUdataList(TRQObject *OrgArea, IBatchCallList *Batch) : FOrgArea(OrgArea)
{
    SetOwnsObjects(true);
    // With a batch passed in, the list is still empty after construction and fills when the caller
    // executes the batch.
    LoadFromDB(Batch);
}

void TCampaignUdataList::LoadFromDB(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    Batch->AddCall(
        QStringLiteral("CampaignValidUdataGet2"),
        {QStringLiteral("orgarea_name"), FOrgArea ? FOrgArea->DBName() : QString()}, QString(), 0,
        [this](IBatchCall &Call) { ReadRows(Call); }, nullptr);
    // Only a batch made here is executed here; one passed in may still be collecting calls.
    if (own)
        own->Execute(bmBatch, true);
}

void TCampaignUdataList::ReadRows(IBatchCall &Call)
{
    // The previous keys are freed first, so a repeated read replaces them, and pointers to them
    // become invalid.
    FreeObjects();
    const TRowSet rows = TRowSet::FromCall(Call);
    if (rows.HasRows()) {
        const int key = rows.Column(QStringLiteral("udata_key"));
        const int desc = rows.Column(QStringLiteral("gui_description"));
        const int type = rows.Column(QStringLiteral("type"));
        const int permanent = rows.Column(QStringLiteral("is_permanent"));
        const int valid = rows.Column(QStringLiteral("valid_for_call_rec"));
        auto flag = [&rows](int Row, int Column) {
            const QJsonValue v = rows.Cell(Row, Column);
            return v.isBool() ? v.toBool() : v.toDouble() != 0;
        };
        for (int r = 0; r < rows.RowCount(); ++r) {
            auto *u = new TCampaignUdata(rows.Str(r, key), rows.Str(r, desc));
            u->SetEditable(rows.Str(r, type) == QLatin1String("write"));
            u->SetPermanent(flag(r, permanent));
            u->SetValidForCallRec(flag(r, valid));
            Add(u);
        }
    }
    LoadValueSets(FOrgArea);
    // The constructor makes each key as new, so without this the keys just read would look
    // unsaved.
    SetAllSaved();
}
