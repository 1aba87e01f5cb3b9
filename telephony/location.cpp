/*
 * Loads the locations of an organisation area from the server, checks and tracks edits to them,
 * and writes additions, changes and removals back as batched calls. A list queues one read, and
 * its callback turns the answered rows into objects that the list owns: bare id and name objects
 * in the base list, full TLocation objects in the derived one. The derived list also loads the IVR
 * groups, which must be in place before the locations that point to them. Setters flag a location
 * as changed, the Batch methods queue its server calls, and the Done methods record the name the
 * server now holds. That stored name, not the edited one, identifies the location when it is
 * removed.
 */
#include "location.h"

#include "country.h"
#include "ctisystem.h"

#include "base/batchcall.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

#include <limits>

namespace {


// The position in each table is the numeric value, so the order of the entries must follow the
// enum or stored number. Both lookup helpers assume exactly three entries per table; a fourth
// would not be found until their bounds change.
const char *const TypeTexts[] = {"dn", "ivr", "ivr_group"};
const char *const LogClassNames[] = {"locationDns", "locationIVR", "ivrGroup"};
const char *const DnFormatTexts[] = {"short_number", "national", "international"};
const char *const DnFormatGuiTexts[] = {"Short number", "National", "International"};
const char *const ExtFormatTexts[] = {"shortest", "always_national", "canonical"};
const char *const ExtFormatGuiTexts[] = {"Shortest possible", "Always area code", "Canonical (+)"};

// A value above 2 falls back to the first entry instead of reading past the table: 1 gives
// "national" from DnFormatTexts, while 7 gives "short_number".
QString TableText(const char *const *Table, quint8 Value)
{
    return QString::fromLatin1(Table[Value <= 2 ? Value : 0]);
}

// The match is exact and case-sensitive. Empty or unknown text yields 0, the same result as the
// first entry, so a caller cannot tell the two apart.
quint8 TableIndex(const char *const *Table, const QString &Text)
{
    for (quint8 i = 0; i < 3; ++i) {
        if (Text == QLatin1String(Table[i]))
            return i;
    }
    return 0;
}

} // namespace

QString LocationTypeText(TLocationType Type)
{
    return TableText(TypeTexts, Type);
}

QString LocationLogClassName(TLocationType Type)
{
    return TableText(LogClassNames, Type);
}

QString DnFormatText(quint8 Value)
{
    return TableText(DnFormatTexts, Value);
}

QString DnFormatGuiText(quint8 Value)
{
    return TableText(DnFormatGuiTexts, Value);
}

QString ExternalNumberFormatText(quint8 Value)
{
    return TableText(ExtFormatTexts, Value);
}

QString ExternalNumberFormatGuiText(quint8 Value)
{
    return TableText(ExtFormatGuiTexts, Value);
}

quint8 DnFormatFromText(const QString &Text)
{
    return TableIndex(DnFormatTexts, Text);
}

quint8 ExternalNumberFormatFromText(const QString &Text)
{
    return TableIndex(ExtFormatTexts, Text);
}

// ---- TLocationBaseList ---------------------------------------------------------------------------------

TLocationBaseList::TLocationBaseList(TOrgArea *Area, TLocationType Type) : FOrgArea(Area), FLocationType(Type)
{
    SetOwnsObjects(true);
}

// Reads only ids and names, through ReadPlain. The callback keeps a bare pointer to this list, so
// the list has to stay alive until the batch has delivered its answer.
TLocationBaseList::TLocationBaseList(TOrgArea *Area, IBatchCallList *Batch, TLocationType Type)
    : TLocationBaseList(Area, Type)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TLocationBaseList"), QStringLiteral("Create"));
    QueueRead(batch.Get(), [this](IBatchCall &Call) { ReadPlain(Call); });
    batch.Run();
}

TLocationBaseList::~TLocationBaseList() = default;

// Only queues the call; the caller decides when the batch runs. Both the plain and the full list
// use it, and they differ in the Done callback that interprets the rows.
void TLocationBaseList::QueueRead(IBatchCallList *Batch, const std::function<void(IBatchCall &)> &Done)
{
    Batch->AddCall(QStringLiteral("GetAllLocations2"),
                   {QStringLiteral("orgarea_name"), TRQObject::SafeDBName(FOrgArea), QStringLiteral("location_type"),
                    LocationTypeText(FLocationType)},
                   QString(), 0, Done, nullptr);
}

// Adds nothing when the call failed or an expected column is missing, so the list then simply
// stays as it was.
void TLocationBaseList::ReadPlain(IBatchCall &Call)
{
    if (!Call.IsOk()) {
        LogError(QStringLiteral("TLocationBaseList"), QStringLiteral("Create"),
                 QStringLiteral("The locations could not be read: %1").arg(Call.ErrorText()));
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("location_id"), QStringLiteral("location_name")}, cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *obj = new TRQObject(QString(), QString::number(rows.Int(r, cols[0])), FOrgArea, rows.Str(r, cols[1]),
                                  true);
        // The object was constructed with its new flag set, and must be marked saved because the
        // row already exists on the server.
        obj->SetSaved();
        Add(obj);
    }
}

// Objects are keyed by the decimal text of their id, the form ReadPlain and OnLocationsLoaded give
// them, so 42 is looked up as "42".
TRQObject *TLocationBaseList::FindById(int Id) const
{
    return GetByDBName(QString::number(Id));
}

// ---- TLocation -----------------------------------------------------------------------------------------

namespace {

const TCharSet &DigitChars()
{
    static const TCharSet set({{'0', '9'}});
    return set;
}

const TCharSet &SequenceChars()
{
    static const TCharSet set({{'0', '9'}, {'A', 'D'}, {'#', '#'}, {'*', '*'}});
    return set;
}

// Empty text is valid. A MaxLen of 0 means no practical limit: the bound becomes four bytes per
// character, so five digits are checked against 20. The text is converted to the code page first,
// because the set test works on its bytes.
bool AnsiInSet(const QString &Text, const TCharSet &Set, int MaxLen)
{
    return Text.isEmpty() ||
           IsAnsiTextInSet(TextToCodePage(Text, CodePageDefault), Set, 0, MaxLen > 0 ? MaxLen : int(Text.size()) * 4);
}

// Digits only, not above the largest 32-bit integer.
bool FitsInt32(const QString &Digits)
{
    bool ok = false;
    const qulonglong n = Digits.toULongLong(&ok);
    // More than 19 digits do not fit a 64-bit number either (leading zeros aside).
    QString significant = Digits;
    // Leading zeros are dropped before counting digits, but one digit is always kept, so "000"
    // becomes "0". "0002147483647" is therefore accepted as ten significant digits, while
    // "2147483648" passes the length test and fails the comparison below.
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    if (significant.size() > 10)
        return false;
    return ok && n <= qulonglong(std::numeric_limits<qint32>::max());
}

} // namespace

// Only an extension hands its area to the base object; the other types get none. The stored name
// stays empty for a new location until an add succeeds. FCountry is not set here, only the
// country's name; the loader or SetCountry resolves it.
TLocation::TLocation(const QString &Id, bool AsNew, bool AlwaysAllowParkAndQueue, TLocationType Type,
                     int MaxParkedIvrCalls, int MaxQueuedIvrCalls, const QString &SwitchCustomerId,
                     const QString &AssocDnNumber, TLocation *IvrGroup, TCTSwitch *Switch, quint8 DnFormat,
                     quint8 ExternalNumberFormat, const QString &PrefixDn, const QString &AreaCode,
                     const QString &CountryName, const QString &StartupSequence, const QString &Comment,
                     const QString &NoPrefixOut, const QString &Name, TOrgArea *Area)
    : TRQObject(QString(), Id, Type == ltExtension ? Area : nullptr, Name, AsNew), FAreaCode(AreaCode), FSwitchCustomerId(SwitchCustomerId),
      FComment(Comment), FCountryName(CountryName), FDnFormat(DnFormat), FPrefixDn(PrefixDn),
      FStartupSequence(StartupSequence), FIvrGroup(IvrGroup), FAssocDnNumber(AssocDnNumber), FLocationType(Type),
      FMaxParkedIvrCalls(MaxParkedIvrCalls), FMaxQueuedIvrCalls(MaxQueuedIvrCalls), FNoPrefixOut(NoPrefixOut),
      FSwitch(Switch), FExternalNumberFormat(ExternalNumberFormat),
      FAlwaysAllowParkAndQueue(AlwaysAllowParkAndQueue), FStoredName(AsNew ? QString() : Name)
{
}

// Starts a new, unsaved location with an empty id, both call limits at -1, no group or switch, and
// both number formats at 0, meaning "short_number" and "shortest".
TLocation::TLocation(TLocationType Type, TOrgArea *Area)
    : TLocation(QString(), true, false, Type, -1, -1, QString(), QString(), nullptr, nullptr, 0, 0, QString(),
                QString(), QString(), QString(), QString(), QString(), QString(), Area)
{
}

// A null country is ignored, so this cannot clear the country. When the name is already the same,
// only the pointer is filled in and the location is not flagged as changed, since nothing the
// server stores differs.
void TLocation::SetCountry(TCountry *Value)
{
    if (!Value)
        return;
    if (Value->DBName() == FCountryName) {
        FCountry = Value;
        return;
    }
    FCountryName = Value->DBName();
    FCountry = Value;
    SetChanged();
}

// Like the setters below, it returns early on an equal value, so writing a control's unchanged
// content back does not flag the location for saving.
void TLocation::SetDnFormat(quint8 Value)
{
    if (FDnFormat == Value)
        return;
    FDnFormat = Value;
    SetChanged();
}

void TLocation::SetLocationType(TLocationType Value)
{
    if (FLocationType == Value)
        return;
    FLocationType = Value;
    SetChanged();
}

void TLocation::SetMaxParkedIvrCalls(int Value)
{
    if (FMaxParkedIvrCalls == Value)
        return;
    FMaxParkedIvrCalls = Value;
    SetChanged();
}

void TLocation::SetMaxQueuedIvrCalls(int Value)
{
    if (FMaxQueuedIvrCalls == Value)
        return;
    FMaxQueuedIvrCalls = Value;
    SetChanged();
}

void TLocation::SetExternalNumberFormat(quint8 Value)
{
    if (FExternalNumberFormat == Value)
        return;
    FExternalNumberFormat = Value;
    SetChanged();
}

void TLocation::SetAlwaysAllowParkAndQueue(bool Value)
{
    if (FAlwaysAllowParkAndQueue == Value)
        return;
    FAlwaysAllowParkAndQueue = Value;
    SetChanged();
}

// Returned as 1 or 0 because it is sent as a call parameter. A group never connects to another
// group, even if FIvrGroup is set.
int TLocation::ConnectToIvrGroup() const
{
    return FIvrGroup && FLocationType != ltIvrGroup ? 1 : 0;
}

int TLocation::IvrGroupId() const
{
    return ConnectToIvrGroup() ? FIvrGroup->Id() : 0;
}

// Id 0 stands for no switch, and the loader reads it back the same way.
int TLocation::SwitchId() const
{
    return FSwitch ? FSwitch->Id() : 0;
}

// An extension in a country without area codes sends an empty one, while FAreaCode keeps its text,
// so it is sent again if the country changes to one that uses them. With no resolved country the
// code goes out as it stands.
QString TLocation::AreaCodeSent() const
{
    if (FLocationType == ltExtension && FCountry && !FCountry->UsesAreaCode())
        return QString();
    return FAreaCode;
}

// Names and values alternate, so each name must be followed directly by its value. BatchAdd and
// BatchMod share this list; a parameter placed here reaches both server calls.
QVariantList TLocation::CommonParams() const
{
    return {QStringLiteral("location_name"), GuiName(), QStringLiteral("country_name"), FCountryName,
            QStringLiteral("no_prefix_out"), FNoPrefixOut, QStringLiteral("external_number_format"),
            ExternalNumberFormatText(FExternalNumberFormat), QStringLiteral("dn_format"), DnFormatText(FDnFormat),
            QStringLiteral("area_code"), AreaCodeSent(), QStringLiteral("prefix_dn"), FPrefixDn,
            QStringLiteral("max_queued_ivr_calls"), FMaxQueuedIvrCalls, QStringLiteral("max_parked_ivr_calls"),
            FMaxParkedIvrCalls, QStringLiteral("connect_to_ivr_group"), ConnectToIvrGroup(),
            QStringLiteral("ivr_group_id"), IvrGroupId(), QStringLiteral("assoc_dn_number"), FAssocDnNumber};
}

void TLocation::BatchAdd(IBatchCallList *Batch)
{
    QVariantList params{QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("location_id"), Id()};
    params << CommonParams();
    params << QStringLiteral("location_type") << LocationTypeText(FLocationType) << QStringLiteral("switch_id")
           << SwitchId() << QStringLiteral("comment") << FComment << QStringLiteral("startup_sequence")
           << FStartupSequence << QStringLiteral("switch_customer_id") << FSwitchCustomerId
           << QStringLiteral("always_allow_park_and_queue") << (FAlwaysAllowParkAndQueue ? 1 : 0);
    Batch->AddCall(QStringLiteral("AddLocation2"), params, QString(), 0, {}, this);
}

// The log entry and the stored name depend on success: after a failed add FStoredName remains
// empty. The base handler runs in both cases.
void TLocation::BatchAddDone(IBatchCall &Call)
{
    if (Call.Succeeded()) {
        ModelSession().AddAdminLog(this, OrgName(), !FSwitchCustomerId.isEmpty(), GetLogName(),
                                   GetLogGuiDescription(), QStringLiteral("new"), GetCategory(), GetLogClassName());
        FStoredName = GuiName();
    }
    TRQObject::BatchAddDone(Call);
}

void TLocation::BatchMod(IBatchCallList *Batch)
{
    QVariantList params{QStringLiteral("location_id"), Id()};
    params << CommonParams();
    params << QStringLiteral("switch_id") << SwitchId() << QStringLiteral("comment") << FComment
           << QStringLiteral("startup_sequence") << FStartupSequence << QStringLiteral("switch_customer_id")
           << FSwitchCustomerId << QStringLiteral("always_allow_park_and_queue") << (FAlwaysAllowParkAndQueue ? 1 : 0);
    Batch->AddCall(QStringLiteral("ChangeLocation2"), params, QString(), 0, {}, this);
}

// A failed change keeps the old stored name, which is still the one the server knows.
void TLocation::BatchModDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        FStoredName = GuiName();
    TRQObject::BatchModDone(Call);
}

// The server call takes a name rather than an id. If "100" was retyped as "200" but not saved,
// "100" is sent.
void TLocation::BatchDel(IBatchCallList *Batch)
{
    // The name the server knows, never one typed since the last save.
    Batch->AddCall(QStringLiteral("RemoveLocation"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("location_name"), FStoredName}, QString(),
                   0, {}, this, {3});
}

bool TLocation::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

// Err is overwritten on success as well, so an earlier message does not linger.
bool TLocation::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

// The digit check comes first because FitsInt32 expects digits only. A name such as "3000000000"
// consists of valid characters yet exceeds 2147483647, and the error then covers the whole name.
bool TLocation::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    if (!ValidateText(Name, Err, 1, CodePageNone, DigitChars(), false, 16))
        return false;
    if (!FitsInt32(Name)) {
        Err.Msg = QStringLiteral("Value is too large; it can be no more than %1.")
                      .arg(std::numeric_limits<qint32>::max());
        Err.Index = 1;
        Err.Count = int(Name.size());
        return false;
    }
    return true;
}

QString TLocation::DBNameChars()
{
    return QStringLiteral("\"0\"..\"9\"");
}

QString TLocation::NumberChars()
{
    return QStringLiteral("\"0\"..\"9\"");
}

bool TLocation::ValidAssocNumber(const QString &Text)
{
    return AnsiInSet(Text, DigitChars(), 0);
}

// Empty text has to be let through explicitly, since FitsInt32 refuses it: an empty string does
// not convert to a number.
bool TLocation::ValidMaxCalls(const QString &Text)
{
    return AnsiInSet(Text, DigitChars(), 0) && (Text.isEmpty() || FitsInt32(Text));
}

bool TLocation::ValidPrefix(const QString &Text)
{
    return AnsiInSet(Text, DigitChars(), 16);
}

// Accepts up to 16 of the DTMF symbols: digits, capital A to D, "#" and "*". Empty is valid too.
bool TLocation::ValidStartupSequence(const QString &Text)
{
    return AnsiInSet(Text, SequenceChars(), 16);
}

// ---- TLocationList -------------------------------------------------------------------------------------

TLocationList::TLocationList(TOrgArea *Area, TCountryList *Countries, TLocationType Type, TCTSwitchList *Switches)
    : TLocationBaseList(Area, Type), FSwitches(Switches), FCountries(Countries)
{
}

// Delegates to the constructor that does not read, so the rows are fetched once, in full, by
// LoadFromDB.
TLocationList::TLocationList(TOrgArea *Area, IBatchCallList *Batch, TCountryList *Countries, TLocationType Type,
                             TCTSwitchList *Switches)
    : TLocationList(Area, Countries, Type, Switches)
{
    LoadFromDB(Batch);
}

// Members are destroyed before the base class releases its objects, so without the explicit Clear
// the groups would vanish while locations still pointed to them.
TLocationList::~TLocationList()
{
    // The locations refer to the groups: they go first.
    Clear();
    FIvrGroups.reset();
}

// The list is emptied before the read is queued, so it stays empty if the call fails.
void TLocationList::LoadFromDB(IBatchCallList *Batch)
{
    Clear();
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TLocationList"), QStringLiteral("LoadFromDB"));
    // The groups' read is queued ahead of the locations' own, as OnLocationsLoaded looks groups up
    // by id. The nested list has type ltIvrGroup and so creates no further list, which ends the
    // recursion. A later reload keeps the groups already held.
    if (FLocationType != ltIvrGroup && !FIvrGroups)
        FIvrGroups = std::make_unique<TLocationList>(nullptr, batch.Get(), FCountries, ltIvrGroup, FSwitches);
    QueueRead(batch.Get(), [this](IBatchCall &Call) { OnLocationsLoaded(Call); });
    batch.Run();
}

void TLocationList::OnLocationsLoaded(IBatchCall &Call)
{
    if (!Call.IsOk()) {
        LogError(QStringLiteral("TLocationList"), QStringLiteral("LoadFromDB"),
                 QStringLiteral("The locations could not be read: %1").arg(Call.ErrorText()));
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    // These values index cols, so their order must equal the order of the names passed to
    // MapColumns. A new column goes into the same position in both.
    enum {
        cConnect, cGroupId, cAssoc, cSwitchId, cId, cName, cNoPrefixOut, cComment, cStartup, cCountry, cAreaCode,
        cPrefixDn, cExtFormat, cDnFormat, cSwitchCustomer, cMaxQueued, cMaxParked, cAlwaysAllow
    };
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("connect_to_ivr_group"), QStringLiteral("ivr_group_id"),
                          QStringLiteral("assoc_dn_number"), QStringLiteral("switch_id"), QStringLiteral("location_id"),
                          QStringLiteral("location_name"), QStringLiteral("no_prefix_out"), QStringLiteral("comment"),
                          QStringLiteral("startup_sequence"), QStringLiteral("country_name"),
                          QStringLiteral("area_code"), QStringLiteral("prefix_dn"),
                          QStringLiteral("external_number_format"), QStringLiteral("dn_format"),
                          QStringLiteral("switch_customer_id"), QStringLiteral("max_queued_ivr_calls"),
                          QStringLiteral("max_parked_ivr_calls"), QStringLiteral("always_allow_park_and_queue")},
                         cols))
        return;
    const auto num = [&](int r, int c) { return JSONValueToInt(rows.Cell(r, cols[c])); };
    const auto text = [&](int r, int c) { return rows.Str(r, cols[c]); };
    for (int r = 0; r < rows.RowCount(); ++r) {
        TLocation *group = nullptr;
        // The group id counts only when the row says it is connected. In a list of groups
        // FIvrGroups is null, so group stays null.
        if (FIvrGroups && num(r, cConnect) > 0)
            group = static_cast<TLocation *>(FIvrGroups->GetByDBName(QString::number(num(r, cGroupId))));
        // No switch is id 0, which a switch added in the switches window and cancelled also bears.
        TCTSwitch *pbx = nullptr;
        if (FSwitches && num(r, cSwitchId) > 0)
            pbx = static_cast<TCTSwitch *>(FSwitches->GetByDBName(QString::number(num(r, cSwitchId))));
        // Passing false for the new flag makes the loaded name the stored name, which BatchDel
        // later sends.
        auto *loc = new TLocation(QString::number(num(r, cId)), false, num(r, cAlwaysAllow) == 1, FLocationType,
                                  int(num(r, cMaxParked)), int(num(r, cMaxQueued)), text(r, cSwitchCustomer),
                                  text(r, cAssoc), group, pbx, DnFormatFromText(text(r, cDnFormat)),
                                  ExternalNumberFormatFromText(text(r, cExtFormat)), text(r, cPrefixDn),
                                  text(r, cAreaCode), text(r, cCountry), text(r, cStartup), text(r, cComment),
                                  text(r, cNoPrefixOut), text(r, cName), FOrgArea);
        // Assigned directly rather than through SetCountry, so loading cannot flag the location as
        // changed. FCountryName keeps the text from the row whatever the lookup returns.
        if (FCountries)
            loc->FCountry = FCountries->GetCountry(loc->FCountryName);
        Add(loc);
    }
}
