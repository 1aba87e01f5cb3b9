/*
 * Reads the catalogue of call parameters and their value sets from the database, sorts the
 * parameters into lists by what each flow object type may use, and converts values between stored
 * and displayed form. Value rows find their parameter by id, so the parameters have to be read
 * before the value sets. A parameter points back to its store and asks it for keys and values on
 * first use, which may start a database read. A value list belongs either to the parameter itself
 * or to its contact-data key, and the list's owner decides who frees it. Saving goes through batch
 * calls, whose results come back in handlers.
 */
#include "callparam.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"
#include "dialogflow.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/textchecks.h"
#include "model/udata.h"
#include "shell/core/phonesyntax.h"

#include <QDateTime>
#include <QLocale>

namespace {

// The position in this list is the data type number: one function indexes it and the other returns
// the index found. A reordered or inserted code would change the meaning of the numbers.
const QStringList CallParamTypeCodes = {QStringLiteral("DT"), QStringLiteral("I"), QStringLiteral("P"),
                                        QStringLiteral("S")};

// The index of the first "Ch" in Text at or after From that no backslash escapes; -1.
int CpFindUnescaped(const QString &Text, QChar Ch, int From = 0)
{
    for (int i = From; i < Text.size(); ++i) {
        // Skips the backslash together with the character after it. In "1\-5-9" a search for "-"
        // passes index 2 and returns 4.
        if (Text[i] == u'\\') {
            ++i;
            continue;
        }
        if (Text[i] == Ch)
            return i;
    }
    return -1;
}

// The local date and time separators: the first character of the short formats that is no letter.
QChar CpSeparator(const QString &Format, QChar Fallback)
{
    // With "dd.MM.yyyy" the result is a point. Spaces and the quotes around literal text are
    // passed over, as they are not separators.
    for (const QChar c : Format) {
        if (!c.isLetter() && c != u' ' && c != u'\'')
            return c;
    }
    return Fallback;
}

QString CpDisplayFormat()
{
    const QLocale locale;
    const QString d = CpSeparator(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QString t = CpSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
    // The separators are quoted so that Qt takes them literally. With "/" and ":" the result is
    // yyyy'/'MM'/'dd HH':'mm':'ss; the order stays year, month, day in any locale.
    return QStringLiteral("yyyy'%1'MM'%1'dd HH'%2'mm'%2'ss").arg(d, t);
}

QDateTime CpParse(const QString &Text, const QStringList &Formats)
{
    const QString text = Text.trimmed();
    // The first format that fits wins, so the order of Formats counts. Without a match the result
    // is an invalid QDateTime, which callers test with isValid.
    for (const QString &f : Formats) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

// The user's local settings: the program's own display form, then the locale's formats.
QDateTime CpParseLocal(const QString &Text)
{
    const QLocale locale;
    const QDateTime own = CpParse(Text, {CpDisplayFormat()});
    if (own.isValid())
        return own;
    // The short formats go before the long ones, and within each the full date-time before the
    // date alone.
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime dt = locale.toDateTime(Text.trimmed(), type);
        if (dt.isValid())
            return dt;
        const QDate date = locale.toDate(Text.trimmed(), type);
        // A date without a time means midnight at its start.
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    return QDateTime();
}

// Padded forms stand before unpadded ones, and seconds and then the time may be absent. For
// example, "2024.3.5 7:5" is covered by "yyyy.M.d H:m" and gives five past seven with zero
// seconds.
const QStringList CpStoredFormats = {QStringLiteral("yyyy.MM.dd HH:mm:ss"), QStringLiteral("yyyy.M.d H:m:s"),
                                     QStringLiteral("yyyy.MM.dd HH:mm"),    QStringLiteral("yyyy.M.d H:m"),
                                     QStringLiteral("yyyy.MM.dd"),          QStringLiteral("yyyy.M.d")};

QString CpText(const TRowSet &Rows, int Row, int Col)
{
    return Rows.Str(Row, Col);
}

} // namespace

QString CallParamDataTypeCode(int DataType)
{
    return DataType >= 0 && DataType < CallParamTypeCodes.size() ? CallParamTypeCodes[DataType]
                                                                 : QStringLiteral("S");
}

int CallParamDataTypeOf(const QString &Code)
{
    const QString code = Code.trimmed();
    for (int i = 0; i < CallParamTypeCodes.size(); ++i) {
        if (code.compare(CallParamTypeCodes[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return cpdString;
}

QString ValueSetSourceName(int Source)
{
    static const QStringList names = {QStringLiteral("stNone"), QStringLiteral("stQDMEnum"),
                                      QStringLiteral("stQDMObj"), QStringLiteral("stCustom"),
                                      QStringLiteral("stRQObj")};
    // The names stand in the order of TValueSetSource. A number outside it is shown as digits, so
    // 7 gives "7" in a log text.
    return Source >= 0 && Source < names.size() ? names[Source] : QString::number(Source);
}

// --- TCallParameter ---

TCallParameter::TCallParameter(int Id, const QString &Name) : TXKQObject(QString(), QString::number(Id), Name)
{
}

TCallParameter::~TCallParameter()
{
    FreeValues();
}

// Frees the list and its values only when this parameter owns it; a list borrowed from the
// contact-data key is just let go.
void TCallParameter::FreeValues()
{
    if (OwnsValueList()) {
        // The store's index is keyed by the list's address. A leftover entry could be taken for
        // that of a later list allocated at the same address.
        if (FStore)
            FStore->FIndex.remove(FValues);
        TRQObjectList::FreeAll(FValues);
    }
    FValues = nullptr;
}

void TCallParameter::SetDataType(int Value)
{
    // Setting the type it already has is accepted even on a stored parameter; only a real change
    // reaches the exception, which is raised before anything is modified.
    if (Value == FDataType)
        return;
    if (!IsNew())
        throw ERQException(ClassName(), QStringLiteral("SetDataType"),
                           QStringLiteral("The data type of a stored call parameter cannot be changed."),
                           this);
    FDataType = Value;
    SetChanged();
}

void TCallParameter::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

// A key that was found is remembered, while a miss is looked up again on the next call. The first
// lookup can make the store read the whole key list.
TUdata *TCallParameter::GetContactKey()
{
    if (!FKey && !FKeyName.isEmpty() && FStore) {
        if (TUdataList *keys = FStore->GetUdataList())
            FKey = static_cast<TUdata *>(keys->GetByDBName(FKeyName));
    }
    return FKey;
}

void TCallParameter::SetContactKey(TUdata *Key)
{
    const QString name = TRQObject::SafeDBName(Key);
    // The name is compared as well because FKey stays null until the key is looked up. A null Key
    // would equal such an unresolved pointer although the recorded name differs.
    if (Key == FKey && name == FKeyName)
        return;
    FKey = Key;
    FKeyName = name;
    SetChanged();
}

// Returns the list already at hand, or gets it by source: the sources of the configuration
// database load the value sets of all parameters in one go, while stRQObj takes the list of the
// contact-data key.
TRQObjectList *TCallParameter::GetValSet()
{
    if (FValues)
        return FValues;
    switch (FSource) {
    case stQDMEnum:
    case stQDMObj:
    case stCustom:
        // The load fills FValues through the store's row handlers, which is why the field is
        // tested again below. ValueSetsLoaded keeps a parameter without any rows from starting the
        // load each time.
        if (FStore && !FStore->ValueSetsLoaded())
            FStore->LoadValueSets(nullptr);
        if (!FValues)
            LogDebug(ClassName(), ClassName() + QStringLiteral(".GetValSet"),
                     QStringLiteral("Parameter %1 is missing value set for type %2")
                         .arg(GuiName(), ValueSetSourceName(FSource)));
        return FValues;
    case stRQObj:
        if (TUdata *key = GetContactKey())
            FValues = key->ValueList();
        return FValues;
    default:
        return nullptr;
    }
}

QString TCallParameter::GetDisplayText() const
{
    // The cast is needed because the lookup stores the key it finds in FKey.
    TUdata *key = const_cast<TCallParameter *>(this)->GetContactKey();
    if (!key)
        return GuiName();
    const QString text = key->DisplayText();
    const QString name = GuiName();
    const bool differs = name.compare(text, Qt::CaseInsensitive) != 0 &&
                         name.compare(key->GuiName(), Qt::CaseInsensitive) != 0 &&
                         (!ShowUdataKeyNames() || name.compare(key->DBName(), Qt::CaseInsensitive) != 0);
    // The parameter's name is added only if it tells more than the key does. Key text "Customer
    // number" with name "CustNo" gives "Customer number (CustNo)", but with name "customer number"
    // just "Customer number".
    return differs ? QStringLiteral("%1 (%2)").arg(text, name) : text;
}

// The part shared by the insert and update calls, so a field added here goes to both procedures.
// The contact-data key is sent by its short name.
QVariantList TCallParameter::NameParams() const
{
    return {QStringLiteral("CallParameterName"), GuiName(),   QStringLiteral("ContactKeyShortName"), FKeyName,
            QStringLiteral("Description"),       FDescription};
}

// Requests the new id as an output parameter, which BatchAddDone reads under the same name.
void TCallParameter::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsCallParameters_2"),
                   NameParams() + QVariantList{QStringLiteral("DataType"), DataTypeCode()}, QString(), 0,
                   nullptr, this, {},
                   {DBParam::FaultMessage, {QStringLiteral("CallParameterId"), QStringLiteral("INT")}});
}

void TCallParameter::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (Call.Succeeded() && Call.GetOutParamInt(QStringLiteral("CallParameterId"), id)) {
        // The status is taken before SetId and put back after it, so that the base class finds the
        // object in the state it had before the id was assigned.
        const TStatus before = Status();
        SetId(int(id));
        SetState(before);
        // AddNew leaves a new parameter out of FById because its id comes from the database; from
        // here on FindById can return it.
        if (FStore && FStore->FAll)
            FStore->FById.insert(int(id), this);
    }
    TXKQObject::BatchAddDone(Call);
}

void TCallParameter::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdCallParameters_2"),
                   QVariantList{QStringLiteral("CallParameterId"), Id()} + NameParams(), QString(), 0,
                   nullptr, this, {}, {DBParam::FaultMessage});
}

void TCallParameter::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelCallParameters_2"), {QStringLiteral("CallParameterId"), Id()},
                   QString(), 0, nullptr, this, {132751}, {DBParam::FaultMessage});
}

bool TCallParameter::CheckValue(const TRQObject *Obj, const QString &Text, TSyntaxErrorInfo &Err,
                                TCallParameter *Param)
{
    TCallParameter *param = Param;
    // Without an explicit parameter, the one of the flow object that owns Obj is used, provided
    // that object is of type fotParameter.
    if (!param && Obj) {
        if (const auto *owner = dynamic_cast<const TFlowObject *>(Obj->Owner());
            owner && owner->TypeId() == fotParameter)
            param = owner->GetCallParameter();
    }
    if (!param || (param->DataType() != cpdInteger && param->DataType() != cpdPhone)) {
        QString message;
        const bool ok = Obj ? Obj->CheckValue(Text, message) : TRQObject::ValidValue(Text, message);
        Err = TSyntaxErrorInfo();
        Err.Msg = ok ? QString() : message;
        return ok;
    }
    // Items at unescaped commas; an operator first; one value or a range at an unescaped "-".
    int start = 0;
    // The comparison includes the end of the text, so an empty text or a trailing comma still
    // yields an empty item. "12," is checked as "12" and then as an empty item starting at 3.
    while (start <= Text.size()) {
        int end = CpFindUnescaped(Text, u',', start);
        if (end < 0)
            end = int(Text.size());
        int pos = start;
        if (pos < end && (Text[pos] == u'<' || Text[pos] == u'=' || Text[pos] == u'>')) {
            const QChar op = Text[pos++];
            // Accepts the two-character operators "<=", ">=" and "<>". In "==5" the second "="
            // stays in the value, so an integer parameter reports position 2.
            if (pos < end && ((op != u'=' && Text[pos] == u'=') || (op == u'<' && Text[pos] == u'>')))
                ++pos;
        }
        // Cutting the text at the item's end keeps the search inside the item while positions
        // still count from the start of the whole text. For "3,10-20" the second item starts at 2,
        // the dash is at 4, and the values are (2, 2) and (5, 2).
        const int dash = CpFindUnescaped(Text.left(end), u'-', pos);
        QList<QPair<int, int>> values; // start, length
        if (dash >= 0)
            values = {{pos, dash - pos}, {dash + 1, end - dash - 1}};
        else
            values = {{pos, end - pos}};
        for (const auto &[from, length] : values) {
            const QString value = Text.mid(from, length);
            if (param->DataType() == cpdInteger) {
                for (int i = 0; i < value.size(); ++i) {
                    if (value[i] < u'0' || value[i] > u'9') {
                        Err.Msg = QStringLiteral("Invalid integer.");
                        // Positions reported to the caller count from 1 in the whole text: in
                        // "3,1x" the value starts at 2, the "x" is at 1 within it, and the result
                        // is 4.
                        Err.Index = from + i + 1;
                        Err.Count = 1;
                        return false;
                    }
                }
            } else {
                TSyntaxErrorInfo phone;
                if (!CheckInternationalNumber(value, phone)) {
                    Err = phone;
                    // The phone check counts within the single value, so its position is moved by
                    // the value's start. This comes before the message below, which quotes the
                    // character and position from Err.Index.
                    Err.Index = from + phone.Index;
                    if (phone.Count == 1)
                        Err.Msg = QStringLiteral("Character \"%1\" at position %2 is not allowed.")
                                      .arg(Text.mid(Err.Index - 1, 1))
                                      .arg(Err.Index);
                    return false;
                }
            }
        }
        start = end + 1;
    }
    Err = TSyntaxErrorInfo();
    return true;
}

// The same check for callers that need only the message; the error position is dropped.
bool TCallParameter::ValidateValue(const TRQObject *Obj, const QString &Text, QString &Err,
                                   TCallParameter *Param)
{
    TSyntaxErrorInfo info;
    const bool ok = CheckValue(Obj, Text, info, Param);
    Err = info.Msg;
    return ok;
}

// --- TCallParamList ---

TCallParamList::TCallParamList()
{
    // Insertion order carries meaning: GetByEventId fills the list in distribution order and
    // SetDistOrder sends the ids as they stand.
    SetSorted(false);
    SetShowMode(smDB);
}

void TCallParamList::GetByEventId(int EventId, TCallParamStore &Store)
{
    TJSONHandle reply;
    const int code =
        ModelSession().CallSPOut(QStringLiteral("RQGetCPDistOrder_3"),
                                 {QStringLiteral("EventId"), EventId, QStringLiteral("OnlyProtected"), 0},
                                 {DBParam::FaultMessage}, reply);
    if (code != 0)
        return;
    const TRQObject *owner = Owner();
    // The owner is detached while the list is refilled and set again at the end. A return added in
    // between would leave the list without its owner.
    SetOwner(nullptr);
    Clear();
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    const int col = rows.Column(QStringLiteral("call_parameter_id"));
    // A missing id column ends the loop at once instead of returning, so the list is left empty
    // and the owner is still restored.
    for (int r = 0; col >= 0 && r < rows.RowCount(); ++r) {
        // The list refers to the store's own objects; an id the store does not know is skipped.
        if (TCallParameter *p = Store.FindById(int(rows.Int(r, col))))
            Add(p);
    }
    SetOwner(const_cast<TRQObject *>(owner));
}

void TCallParamList::SetDistOrder(int EventId, IBatchCallList *Batch, TBatchCallHandler Done,
                                  TRQObject *HandlerObject)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("SetDistOrder"));
    QStringList ids;
    // List order becomes the order in the event: parameters 7, 3 and 12 are sent as "7~3~12", with
    // the separator named in the same call.
    for (int i = 0; i < Count(); ++i)
        ids << QString::number(GetItem(i)->Id());
    batch->AddCall(QStringLiteral("RQSetCPDistOrder_2"),
                   {QStringLiteral("EventId"), EventId, QStringLiteral("ParamIdList"),
                    ids.join(QLatin1Char('~')), QStringLiteral("Separator"), QStringLiteral("~")},
                   QString(), 0, std::move(Done), HandlerObject, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// --- TCallParamStore ---

TCallParamStore::TCallParamStore() = default;

TCallParamStore::~TCallParamStore()
{
    // The parameters have to go before the keys. Their destructors ask a value list for its owner,
    // and a borrowed list belongs to a key; they also use FIndex, which still exists here.
    FreeLists();
    if (FOwnsUdata)
        TRQObjectList::FreeAll(FUdata);
}

void TCallParamStore::FreeLists()
{
    for (TCallParamList *&list : FTypeLists) {
        delete list;
        list = nullptr;
    }
    delete FWriteable;
    FWriteable = nullptr;
    // The type lists and the writeable list refer to the same parameters as FAll, so the objects
    // are deleted just once, through this list.
    if (FAll) {
        for (int i = FAll->Count() - 1; i >= 0; --i)
            delete FAll->GetItem(i);
        delete FAll;
        FAll = nullptr;
    }
    FById.clear();
    FIndex.clear();
    // New parameters start without values, so the next GetValSet has to load them again.
    FValueSetsLoaded = false;
}

void TCallParamStore::NewLists()
{
    FreeLists();
    // A non-null FAll counts as read. After a failed read the lists are empty, and GetList and
    // FindById do not try again.
    FAll = new TCallParamList();
    FWriteable = new TCallParamList();
}

void TCallParamStore::LoadFromDB(IBatchCallList *Batch)
{
    // The old parameters are deleted at once, before the new rows arrive. Pointers to them become
    // invalid, and with a caller's batch the lists stay empty until that batch runs.
    NewLists();
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TCallParamStore"), QStringLiteral("LoadFromDB"));
    // The handler captures the store, which must therefore outlive the batch.
    batch->AddCall(QStringLiteral("RQGetCallParameters_4"), {QStringLiteral("CallParameterId"), 0}, QString(),
                   0, [this](IBatchCall &Call) { ReadParameters(Call); }, nullptr, {},
                   {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Builds the parameters from the rows, works out for each the object types it is offered to, and
// then fills the per-type lists. Fields are set directly, not through the setters, since reading
// is not a change.
void TCallParamStore::ReadParameters(IBatchCall &Call)
{
    if (!FAll)
        NewLists();
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    enum {
        cId,
        cName,
        cDescription,
        cKey,
        cType,
        cSource,
        cHidden,
        cProtected,
        cReadable,
        cWriteable,
        cOnly,
        cTemp
    };
    // The columns are found by name and stored in the order of the enum above, so both lists have
    // to be extended together.
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("call_parameter_id"), QStringLiteral("call_parameter_name"),
                          QStringLiteral("description"), QStringLiteral("contact_key_short_name"),
                          QStringLiteral("data_type"), QStringLiteral("value_set"), QStringLiteral("hidden"),
                          QStringLiteral("protected"), QStringLiteral("readable"),
                          QStringLiteral("writeable"), QStringLiteral("call_flow_only"),
                          QStringLiteral("call_flow_temporary")},
                         c))
        return;
    quint32 offered = 0;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int id = int(rows.Int(r, c[cId]));
        if (FById.contains(id))
            continue; // the first row of an id wins
        // The unique_ptr frees the parameter if anything throws before FAll receives it.
        auto owned = std::make_unique<TCallParameter>(id, CpText(rows, r, c[cName]));
        TCallParameter *p = owned.get();
        p->SetId(id);
        p->FStore = this;
        p->FDescription = CpText(rows, r, c[cDescription]);
        p->FKeyName = CpText(rows, r, c[cKey]);
        p->FDataType = CallParamDataTypeOf(CpText(rows, r, c[cType]));
        p->FSource = int(rows.Int(r, c[cSource]));
        p->FHidden = JSONValueToBool(rows.Cell(r, c[cHidden]));
        p->FProtected = JSONValueToBool(rows.Cell(r, c[cProtected]));
        p->FReadable = JSONValueToBool(rows.Cell(r, c[cReadable]));
        p->FReadOnly = !JSONValueToBool(rows.Cell(r, c[cWriteable]));
        p->FCallFlowOnly = JSONValueToBool(rows.Cell(r, c[cOnly]));
        p->FCallFlowTemporary = JSONValueToBool(rows.Cell(r, c[cTemp]));
        if (!p->FKeyName.isEmpty()) {
            TUdata *key = p->GetContactKey();
            // A parameter without a source of its own takes over the values of its key when that
            // key has some; from then on GetValSet follows the key.
            if (p->FSource == stNone && key && key->ValueList() && key->ValueList()->Count() > 0)
                p->FSource = stRQObj;
        }
        // One bit per object type, tested by OfferedTo. A readable and writeable date-time
        // parameter is offered to fotQuery, fotPhrase and fotInput only; a readable but not
        // writeable string gets fotParameter, fotQuery, fotPhrase, fotGosub and fotGoto.
        quint32 types = 0;
        auto offer = [&types](int Type) { types |= 1u << Type; };
        if (p->FDataType != cpdDateTime)
            offer(fotParameter);
        if (p->FReadable) {
            offer(fotQuery);
            offer(fotPhrase);
            if (p->FDataType == cpdString) {
                offer(fotGosub);
                offer(fotGoto);
            }
        }
        if (p->Writeable()) {
            offer(fotInput);
            if (p->FDataType != cpdDateTime) {
                offer(fotStart);
                offer(fotMenu);
                offer(fotAssignment);
            }
        }
        p->FOfferedTo = types;
        offered |= types;
        p->SetSaved();
        FAll->Add(owned.release());
        FById.insert(id, p);
        if (p->Writeable())
            FWriteable->Add(p);
    }
    // A list is made only for a type that some parameter is offered to, so GetList returns null
    // for the rest. The Contains test prevents double entries when rows are read into lists that
    // already exist.
    for (int type = 1; type <= 17; ++type) {
        if (!(offered & (1u << type)))
            continue;
        if (!FTypeLists[type])
            FTypeLists[type] = new TCallParamList();
        for (int i = 0; i < FAll->Count(); ++i) {
            TCallParameter *p = FAll->GetItem(i);
            if (p->OfferedTo(type) && !FTypeLists[type]->Contains(p))
                FTypeLists[type]->Add(p);
        }
    }
}

TCallParamList *TCallParamStore::GetList(int TypeId)
{
    if (!FAll)
        LoadFromDB(nullptr);
    if (TypeId == -1)
        return FAll;
    if (TypeId == 0)
        return FWriteable;
    if (TypeId >= 1 && TypeId <= 17)
        return FTypeLists[TypeId];
    return nullptr;
}

TCallParameter *TCallParamStore::FindById(int Id)
{
    if (!FAll)
        LoadFromDB(nullptr);
    return FById.value(Id);
}

TUdataList *TCallParamStore::GetUdataList()
{
    if (!FUdata) {
        // A failed read leaves the parameters without keys (logged); the flows stay usable.
        try {
            FUdata = TUdataList::CreateFromDB();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("TCallParamStore"), QStringLiteral("GetUdataList"),
                     QString::fromUtf8(e.what()));
            // An empty list stands in for the failed one, so later lookups find no key instead of
            // repeating the read.
            FUdata = new TUdataList();
        }
        FOwnsUdata = true;
        // Needs FUdata to be set, as it works on that list directly.
        LoadKeyValueSets();
    }
    return FUdata;
}

void TCallParamStore::SetUdataList(TUdataList *Keys)
{
    if (FOwnsUdata)
        TRQObjectList::FreeAll(FUdata);
    FUdata = Keys;
    FOwnsUdata = false;
}

void TCallParamStore::LoadValueSets(IBatchCallList *Batch)
{
    // Value rows are matched through FById, so the parameters must be there first. An empty
    // catalogue is read again here, unlike in GetList.
    if (!FAll || FAll->IsEmpty())
        LoadFromDB(nullptr);
    FErrors = std::make_unique<QStringList>();
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TCallParamStore"), QStringLiteral("LoadValueSets"));
    // The order of the two calls matters: the first handler clears the collected errors and the
    // second one reports them and ends the load.
    batch->AddCall(QStringLiteral("RQGetPredefinedValues_2"),
                   {QStringLiteral("ObjectTypeId"), 126, QStringLiteral("ObjectId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadPredefinedValues(Call); }, nullptr, {},
                   {DBParam::FaultMessage});
    batch->AddCall(QStringLiteral("RQGetObjectValues_3"), {QStringLiteral("CallParameterId"), 0}, QString(),
                   0, [this](IBatchCall &Call) { ReadObjectValues(Call); }, nullptr, {},
                   {DBParam::FaultMessage});
    // Set before the batch runs, so a failed load also counts as done and GetValSet does not
    // repeat it for each parameter.
    FValueSetsLoaded = true;
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Makes the parameter's own list on first use and returns null when the parameter already holds a
// borrowed one, so that values are not added to a key's list.
TRQObjectList *TCallParamStore::OwnValueList(TCallParameter *Param)
{
    if (!Param->FValues) {
        auto *list = new TRQObjectList();
        // Keeps the values in the order in which the rows arrive.
        list->SetSorted(false);
        list->SetOwner(Param);
        Param->FValues = list;
    }
    if (Param->FValues->Owner() != Param) {
        AddError(QStringLiteral("Value set of parameter %1 (id %2) is already assigned from other source!")
                     .arg(Param->GuiName())
                     .arg(Param->Id()));
        return nullptr;
    }
    return Param->FValues;
}

void TCallParamStore::ReadPredefinedValues(IBatchCall &Call)
{
    if (!FErrors)
        FErrors = std::make_unique<QStringList>();
    else
        FErrors->clear();
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns(
            {QStringLiteral("object_id"), QStringLiteral("object_value"), QStringLiteral("description")}, c))
        return;
    // A row that does not fit its parameter becomes an error text and the loop goes on, so one bad
    // row does not cost the other values.
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int id = int(rows.Int(r, c[0]));
        TCallParameter *p = FById.value(id);
        if (!p) {
            FErrors->append(QStringLiteral("Unknown call parameter id %1!").arg(id));
        } else if (p->FSource == stRQObj) {
            FErrors->append(QStringLiteral("Parameter %1 (id %2) should fetch it's values from RQDB!")
                                .arg(p->GuiName())
                                .arg(id));
        } else if (p->FSource == stNone) {
            FErrors->append(QStringLiteral("Parameter %1 (id %2) is not supposed to have a value set!")
                                .arg(p->GuiName())
                                .arg(id));
        } else if (OwnValueList(p)) {
            AddValue(p, CpText(rows, r, c[1]), CpText(rows, r, c[2]));
        }
    }
}

void TCallParamStore::ReadObjectValues(IBatchCall &Call)
{
    // The errors from ReadPredefinedValues are kept, so that both reads end in one report.
    if (!FErrors)
        FErrors = std::make_unique<QStringList>();
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (Call.Succeeded() && rows.MapColumns({QStringLiteral("call_parameter_id"), QStringLiteral("object_id"),
                                             QStringLiteral("object_value")},
                                            c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            const int id = int(rows.Int(r, c[0]));
            TCallParameter *p = FById.value(id);
            if (!p)
                FErrors->append(QStringLiteral("Unknown call parameter id %1!").arg(id));
            else if (p->FSource == stQDMObj && OwnValueList(p))
                AddValue(p, QString::number(rows.Int(r, c[1])), CpText(rows, r, c[2]));
        }
    }
    // Runs even if the call failed, because errors from the first read still have to be reported.
    EndValueSetLoad();
}

void TCallParamStore::EndValueSetLoad()
{
    FLastErrors = FErrors ? *FErrors : QStringList();
    // Once the collection is gone, AddError writes to the log directly, which covers values added
    // outside a load.
    FErrors.reset();
    if (FLastErrors.isEmpty())
        return;
    LogError(QStringLiteral("TCallParamStore"), QStringLiteral("ReadObjectValues"),
             FLastErrors.join(QStringLiteral("; ")));
    ShowModelInfo(QStringLiteral("%1 error(s) when loading value sets. See log file for details.")
                      .arg(FLastErrors.size()));
}

void TCallParamStore::AddError(const QString &Text)
{
    if (FErrors)
        FErrors->append(Text);
    else
        LogError(QStringLiteral("TCallParamStore"), QStringLiteral("AddValue"), Text);
}

void TCallParamStore::AddValue(TCallParameter *Param, const QString &Key, const QString &Text)
{
    TRQObjectList *list = Param ? OwnValueList(Param) : nullptr;
    if (!list)
        return;
    TValueIndex &index = FIndex[list];
    // Catches up with a list that has values but no index yet, so duplicates of those values are
    // also noticed.
    if (index.Keys.isEmpty() && list->Count() > 0) {
        for (int i = 0; i < list->Count(); ++i) {
            index.Keys.insert(list->GetRQObject(i)->DBName(), list->GetRQObject(i));
            index.Texts[list->GetRQObject(i)->GuiName()]++;
        }
    }
    QString text = Text.isEmpty() ? Key : Text;
    // The first value of a key stays; the later one is recorded as an error and dropped.
    if (index.Keys.contains(Key)) {
        AddError(QStringLiteral("Duplicate value set value %1 (\"%2\") for parameter %3 (id %4)")
                     .arg(Key, text, Param->GuiName(), Param->DBName()));
        return;
    }
    // Displayed texts have to differ, because CallParamServerValue finds the key by its text. If
    // keys 1 and 2 both read Sales, the second is shown as 2 "Sales".
    if (index.Texts.contains(text))
        text = QStringLiteral("%1 \"%2\"").arg(Key, text);
    auto *value = new TRQObject(Key, Key, nullptr, text);
    value->SetSaved();
    list->Add(value);
    // The index has to follow each addition to the list, otherwise the checks above miss later
    // duplicates.
    index.Keys.insert(Key, value);
    index.Texts[text]++;
}

void TCallParamStore::ResetKeyValueSets()
{
    if (FAll) {
        for (int i = 0; i < FAll->Count(); ++i) {
            TCallParameter *p = FAll->GetItem(i);
            // Borrowed pointers are dropped before the keys reload; the next GetValSet fetches the
            // key's current list.
            if (p->FSource == stRQObj && !p->OwnsValueList())
                p->FValues = nullptr;
        }
    }
    if (FUdata)
        LoadKeyValueSets();
}

void TCallParamStore::LoadKeyValueSets()
{
    // A failure is logged and goes no further, so the keys remain usable without freshly read
    // value sets.
    try {
        FUdata->LoadValueSets(ModelSession().CurrentOrgArea());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("TCallParamStore"), QStringLiteral("LoadKeyValueSets"),
                 QString::fromUtf8(e.what()));
    }
}

void TCallParamStore::AddNew(TCallParameter *Param)
{
    if (!Param)
        return;
    // Called for its effect: it reads the catalogue if FAll does not exist yet. The parameter is
    // not added to FById or to the per-type lists here.
    GetAll();
    Param->FStore = this;
    FAll->Add(Param);
    if (Param->Writeable() && FWriteable)
        FWriteable->Add(Param);
}

// The parameter keeps its FStore pointer. Deleting it later still reaches the store's index if it
// owns a value list, so that has to happen while the store exists.
void TCallParamStore::Remove(TCallParameter *Param)
{
    if (FAll) {
        FAll->Remove(Param);
        FById.remove(Param->Id());
    }
    if (FWriteable)
        FWriteable->Remove(Param);
    for (TCallParamList *list : FTypeLists) {
        if (list)
            list->Remove(Param);
    }
}

// --- Value forms ---

QString CallParamDisplayValue(TCallParameter *Param, const QString &StoredText)
{
    if (!Param)
        return StoredText;
    // The value set goes first. A stored text that it does not contain falls through to the
    // date-time form or is shown unchanged.
    if (Param->ValueSetSource() != stNone) {
        if (TRQObjectList *values = Param->GetValSet()) {
            if (TRQObject *v = values->GetByDBName(StoredText))
                return v->GuiName();
        }
    }
    if (Param->DataType() == cpdDateTime)
        return DisplayDateTimeText(StoredText);
    return StoredText;
}

QString CallParamServerValue(TCallParameter *Param, const QString &DisplayText)
{
    if (!Param)
        return DisplayText;
    TRQObjectList *values = Param->ValueSetSource() != stNone ? Param->GetValSet() : nullptr;
    if (values) {
        // The first value with this text wins. A text outside the set is returned as typed and
        // does not reach the date-time conversion.
        for (int i = 0; i < values->Count(); ++i) {
            if (values->Get(i) == DisplayText)
                return values->GetRQObject(i)->DBName();
        }
        return DisplayText;
    }
    if (Param->DataType() == cpdDateTime)
        return ServerDateTimeText(DisplayText);
    return DisplayText;
}

QString ServerDateTimeText(const QString &Text)
{
    const QDateTime dt = CpParseLocal(Text);
    // With "/" and ":" as local separators, "2024/03/05 07:08:09" becomes "2024.03.05 07:08:09".
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy'.'MM'.'dd HH':'mm':'ss")) : QString();
}

QString DisplayDateTimeText(const QString &Text)
{
    // The stored forms are tried before the local ones, so a stored text is not read in the
    // locale's order of day and month. "2024.03.05" is shown as "2024/03/05 00:00:00" where the
    // separators are "/" and ":".
    QDateTime dt = CpParse(Text, CpStoredFormats);
    if (!dt.isValid())
        dt = CpParseLocal(Text);
    return dt.isValid() ? dt.toString(CpDisplayFormat()) : QString();
}

// Gives the parameters offered to this object's type, from the store of its flow list. The first
// call may read the catalogue; the result is null without a flow list or when nothing is offered
// to the type.
TCallParamList *TFlowObject::GetCallParameters() const
{
    TDialogFlowList *flows = FlowList();
    return flows ? flows->CallParams().GetList(TypeId()) : nullptr;
}

QString CallParamDateTimeFormat()
{
    return CpDisplayFormat();
}
