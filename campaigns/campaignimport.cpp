/*
 * Turns the lines of a delimited text file into outbound campaign records, then adds these to a
 * campaign or closes matching ones through stored procedure calls. TCampaignImportConfig loads the
 * campaign's keys, errands and saved settings; its Check judges the settings and has the record
 * list read the file. A line becomes a TCampaignImportRecord with the mapped fields and a result
 * code, first set from the phone numbers and later replaced by the outcome of a send or close.
 * TCampaignImportRecordList keeps a counter per result code beside the records, so a listed
 * record's code changes between a Count of -1 and one of +1. Records go back to their config for
 * defaults, errands and status values, so the config has to outlive them. SetRunParameters comes
 * before sending, which takes its times and duplicate rule from there.
 */
#include "campaignimport.h"

#include "campaign.h"
#include "importfiles.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "connection/batchcalls.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "model/textchecks.h"
#include "model/udata.h"
#include "model/valueset.h"

#include <QFileInfo>
#include <QSet>

#include <functional>

namespace {

// ReadConfig also compares this name with an exception's procedure name, to know an error that was
// already raised for this call.
const QString ConfigGetProc = QStringLiteral("CampaignImportConfigGet2");
const QString ConfigChangeProc = QStringLiteral("CampaignImportConfigChange2");
const QString KeysGetProc = QStringLiteral("CampaignUdataGetForImport2");
const QString AddRecordProc = QStringLiteral("OutboundCampaignAddRecord");
const QString CloseByKeyProc = QStringLiteral("OutboundCampaignCloseRecordByKey");
const QString CloseMatchingProc = QStringLiteral("OutboundCampaignCloseMatchingRecords");

// Codes 1 to N as the accepted results of a call besides 0.
QList<qint32> CodesUpTo(int Last)
{
    QList<qint32> codes;
    // CodesUpTo(3) gives 1, 2, 3, and a Last below 1 gives an empty list. 0 is left out because
    // the callers' checks take it as accepted anyway.
    for (int c = 1; c <= Last; ++c)
        codes << c;
    return codes;
}

TUdata *CopyOfKey(const TUdata &Key)
{
    // The campaign's own key type is tried first, so that such a key reaches CreateCopy as what it
    // is and not as a plain TUdata.
    if (const auto *campaignKey = dynamic_cast<const TCampaignUdata *>(&Key))
        return TRQObject::CreateCopy(*campaignKey);
    return TRQObject::CreateCopy(Key);
}

QString EscapeImportValue(const QString &Value)
{
    QString text = Value;
    // Backslashes are doubled before tildes are escaped. The other way round, the backslash put
    // before a tilde would be doubled too: a~b has to become a\~b, not a\\~b.
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("~"), QStringLiteral("\\~"));
    return text;
}

} // namespace

bool IsImportAddressKey(const QString &Key)
{
    return Key == ImportKey::OutgoingAddress || Key == ImportKey::PhoneNumber1 || Key == ImportKey::PhoneNumber2 ||
           Key == ImportKey::PhoneNumber3;
}

// For these keys a line without a usable value falls back on a default: three come from the
// config, the start time from the run parameters. MaxDataColumn leaves them out for this test.
bool IsImportDefaultKey(const QString &Key)
{
    return Key == ImportKey::Prio || Key == ImportKey::Errand || Key == ImportKey::RecordStatus ||
           Key == ImportKey::DateTimeStart;
}

// --- TKeyIndex ---

TKeyIndex::TKeyIndex(const TUdata &Key, int Column)
    : TRQObject(Key.Value(), QString(), Key.OrgArea(), Key.GuiName()), FColumn(Column)
{
    // The base class was given an empty name, so the real one is set here, through the setter that
    // also works out FIsAddress.
    SetDBName(Key.DBName());
}

void TKeyIndex::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    // True for the outgoing address alone; the three phone number keys, which IsImportAddressKey
    // accepts as well, leave it false.
    FIsAddress = Value == ImportKey::OutgoingAddress;
}

// Columns count from 1, and a value below 1 stands for a column not chosen yet. The value is taken
// unchecked; HasUnsetColumn finds such mappings later.
void TKeyIndex::SetColumn(int Column)
{
    if (Column == FColumn)
        return;
    FColumn = Column;
    SetChanged();
}

// --- TKeyIndexList ---

TKeyIndexList::TKeyIndexList(TUdataList *ImportKeys, const QString &MappingText) : FImportKeys(ImportKeys)
{
    // The mappings keep the order in which they were added, and a key may occur twice. Both
    // matter: a record resolves repeated keys by position, and DuplicateKeys can report a
    // repetition only if the list has let it in.
    SetSorted(false);
    SetDuplicates(dupAccept);
    SetOwnsObjects(true);
    SetMappingText(MappingText);
}

// Writes key and column in turn with a tilde between, so key A on column 1 and key B on column 3
// give "A~1~B~3". SetMappingText reads the same form back; an empty list gives an empty text.
QString TKeyIndexList::GetMappingText() const
{
    QStringList items;
    for (int i = 0; i < Count(); ++i)
        items << GetItem(i)->DBName() << QString::number(GetItem(i)->Column());
    return items.join(u'~');
}

void TKeyIndexList::SetMappingText(const QString &Text)
{
    Clear();
    const QStringList items = Text.split(u'~');
    // An empty text still splits into one empty part, so fewer than two parts means there is no
    // pair to read and the list stays empty.
    if (items.size() < 2)
        return;
    // Takes two parts at a time. A last key without a column is ignored: "A~1~B" gives one
    // mapping, because i + 1 is past the end when i reaches B.
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        const QString key = items[i].trimmed();
        const QString columnText = items[i + 1].trimmed();
        bool ok = false;
        const int column = columnText.toInt(&ok);
        // The column is checked before the key is looked up, so a bad number raises even for an
        // unknown key. Mappings read before it stay in the list.
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(columnText));
        TUdata *importKey = FImportKeys ? FImportKeys->FindKey(key) : nullptr;
        // A hit counts only if its name is exactly the text's key. Other keys are dropped without
        // an error, and are then missing from the text that GetMappingText builds for the next
        // save.
        if (!importKey || importKey->DBName() != key)
            continue;
        AddMapping(*importKey, column);
    }
}

// The list owns the new mapping, and the returned pointer is for further use only. Neither the
// column nor a repetition of the key is checked here.
TKeyIndex *TKeyIndexList::AddMapping(const TUdata &Key, int Column)
{
    auto *mapping = new TKeyIndex(Key, Column);
    Add(mapping);
    return mapping;
}

// Gives the highest column that carries the line's own data. With a phone number on 2, another key
// on 4 and the priority on 7 the result is 4; without such mappings it is 0.
int TKeyIndexList::MaxDataColumn() const
{
    int highest = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!IsImportDefaultKey(GetItem(i)->DBName()))
            highest = std::max(highest, GetItem(i)->Column());
    }
    return highest;
}

// The order does not count: "A~1~B~3" and "B~3~A~1" are the same mapping. Key and column both have
// to agree.
bool TKeyIndexList::SameMapping(const TKeyIndexList &Other) const
{
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        bool found = false;
        for (int j = 0; j < Other.Count() && !found; ++j)
            found = Other.GetItem(j)->DBName() == GetItem(i)->DBName() &&
                    Other.GetItem(j)->Column() == GetItem(i)->Column();
        if (!found)
            return false;
    }
    return true;
}

// --- TCampaignImportConfig ---

TCampaignImportConfig::TCampaignImportConfig(TCampaign *Campaign, IBatchCallList *Batch)
    : FImportKeys(new TUdataList), FErrands(std::make_unique<TTaskList>())
{
    // The mapping list looks its keys up in FImportKeys and holds a pointer to it, so the key list
    // has to exist first.
    FMappings = std::make_unique<TKeyIndexList>(FImportKeys.get());
    if (Campaign) {
        SetOrgArea(Campaign->OrgArea());
        // Has to come before the two loads: it copies the campaign's name into DBName, which they
        // send as campaign_name.
        SetOwner(Campaign);
    }
    // Without a caller's batch both loads run at once in a batch of their own. With one, the
    // config stays unfilled until the caller executes that batch.
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    if (!batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("Create"));
        batch = own.get();
    }
    // The keys are queued before the settings, because ReadConfigSteps needs the record status key
    // and resolves the saved mappings against the keys already read.
    LoadImportKeys(batch);
    LoadFromDB(batch);
    if (own)
        own->Execute(bmBatch, true);
}

TCampaignImportConfig::~TCampaignImportConfig() = default;

void TCampaignImportConfig::TFreeKeys::operator()(TUdataList *List) const
{
    TRQObjectList::FreeAll(List);
}

// Null without an owner or with one that is no campaign, so the callers test the result.
TCampaign *TCampaignImportConfig::Campaign() const
{
    return dynamic_cast<TCampaign *>(Owner());
}

void TCampaignImportConfig::SetOwner(TRQObject *Value)
{
    TRQObject::SetOwner(Value);
    // With a null owner the earlier names stay as they are.
    if (Value) {
        SetDBName(Value->DBName());
        SetGuiName(Value->GuiName());
    }
}

// Like the setters after it, this marks the config as changed only when the value differs.
// ReadConfigSteps writes the fields directly instead and ends with SetSaved, so that loading does
// not count as an edit.
void TCampaignImportConfig::SetDelimiter(QChar Value)
{
    if (Value != FDelimiter) {
        FDelimiter = Value;
        SetChanged();
    }
}

void TCampaignImportConfig::SetSkipRows(int Value)
{
    if (Value != FSkipRows) {
        FSkipRows = Value;
        SetChanged();
    }
}

void TCampaignImportConfig::SetDefaultPrio(int Value)
{
    if (Value != FDefaultPrio) {
        FDefaultPrio = Value;
        SetChanged();
    }
}

void TCampaignImportConfig::SetDefaultStatus(const QString &Value)
{
    if (Value != FDefaultStatus) {
        FDefaultStatus = Value;
        SetChanged();
    }
}

void TCampaignImportConfig::SetDefaultErrand(const QString &Value)
{
    if (Value != FDefaultErrand) {
        FDefaultErrand = Value;
        SetChanged();
    }
}

// Searches by DBName, the name used in the calls, not by the shown name. SetField compares shown
// names itself before it comes here.
TTask *TCampaignImportConfig::FindErrand(const QString &Key) const
{
    for (int i = 0; i < FErrands->Count(); ++i) {
        if (FErrands->GetItem(i)->DBName() == Key)
            return FErrands->GetItem(i);
    }
    return nullptr;
}

TValueSetValue *TCampaignImportConfig::FindStatus(const QString &Key) const
{
    // The status values exist only after the settings were read successfully; until then no status
    // is found.
    if (!FStatusValues)
        return nullptr;
    for (int i = 0; i < FStatusValues->Values().Count(); ++i) {
        if (FStatusValues->GetItem(i)->DBName() == Key)
            return FStatusValues->GetItem(i);
    }
    return nullptr;
}

void TCampaignImportConfig::LoadImportKeys(IBatchCallList *Batch)
{
    // The campaign's keys are read now, so that no call runs inside the reply's completion.
    if (TCampaign *campaign = Campaign())
        campaign->GetUdataKeys();
    // Mappings are emptied along with the keys they were resolved against. Reloading the keys
    // alone therefore leaves no mappings; LoadFromDB has to follow to bring the saved ones back.
    FMappings->Clear();
    FImportKeys->FreeObjects();
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    if (!batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadImportKeys"));
        batch = own.get();
    }
    // The reply is handled in ReadImportKeys when the batch runs, so this object has to live until
    // then.
    batch->AddCall(KeysGetProc, {QStringLiteral("campaign_name"), DBName()}, QString(), 0,
                   [this](IBatchCall &Call) { ReadImportKeys(Call); }, this);
    if (own)
        own->Execute(bmBatch, true);
}

void TCampaignImportConfig::ReadImportKeys(IBatchCall &Call)
{
    TCampaign *campaign = Campaign();
    const TRowSet rows = TRowSet::FromCall(Call);
    if (Call.Succeeded() && campaign && rows.HasRows()) {
        const int col = rows.Column(QStringLiteral("udata_key"));
        TUdataList &keys = campaign->GetUdataKeys();
        // A reply without the column gives a negative index, which ends the loop before the first
        // row instead of reading a wrong cell.
        for (int r = 0; col >= 0 && r < rows.RowCount(); ++r) {
            const QString key = rows.Str(r, col);
            // The store time is not offered for mapping, since GetKeyValueList writes it itself.
            // The second test keeps a name returned twice from being added twice.
            if (key == ImportKey::StoreTime || FImportKeys->FindKey(key))
                continue;
            // Only keys the campaign itself has are taken over, and as copies, so that freeing the
            // import keys leaves the campaign's own list untouched.
            if (TUdata *found = keys.FindKey(key); found && found->DBName() == key)
                FImportKeys->Add(CopyOfKey(*found));
        }
    }
    // The keys were just loaded, so they must not count as edited.
    for (int i = 0; i < FImportKeys->Count(); ++i)
        FImportKeys->GetItem(i)->SetSaved();
}

void TCampaignImportConfig::LoadFromDB(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    if (!batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        batch = own.get();
    }
    TCampaign *campaign = Campaign();
    // The errands go into the same batch as the settings, so one Execute brings both. Without a
    // campaign no area is given.
    FErrands->LoadFromDB(campaign ? campaign->Area() : nullptr, batch);
    // The output parameters are declared here and read by name in ReadConfigSteps, so the names in
    // both places have to agree. The skip count is declared as a string and turned into a number
    // there.
    batch->AddCall(ConfigGetProc, {QStringLiteral("campaign_name"), DBName()}, QString(), 0,
                   [this](IBatchCall &Call) { ReadConfig(Call); }, this, {},
                   {{QStringLiteral("import_delim"), QStringLiteral("string")},
                    {QStringLiteral("import_skip_rows"), QStringLiteral("string")},
                    {QStringLiteral("import_outbound_record_status"), QStringLiteral("string")},
                    {QStringLiteral("import_errand"), QStringLiteral("string")},
                    {QStringLiteral("import_prio"), QStringLiteral("INT")},
                    {QStringLiteral("mapping_list"), QStringLiteral("string")}});
    if (own)
        own->Execute(bmBatch, true);
}

// Lets errors out as database exceptions carrying the campaign name, apart from the one
// ReadConfigSteps raises itself. On each error path the skip count becomes -1, which Check refuses
// with 3, so a config that failed to load cannot start an import.
void TCampaignImportConfig::ReadConfig(IBatchCall &Call)
{
    try {
        ReadConfigSteps(Call);
    } catch (const ERQDatabaseException &) {
        FSkipRows = -1;
        throw;
    } catch (const ERQException &e) {
        FSkipRows = -1;
        // The missing status key is raised with this class and this procedure's name, so it
        // already says where it comes from and is passed on unwrapped.
        if (e.ProcedureName() == ConfigGetProc && e.Module() == ClassName())
            throw;
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("LoadOK"), ConfigGetProc,
                                                        QStringLiteral("campaign_name=") + DBName(), this);
    } catch (const std::exception &e) {
        FSkipRows = -1;
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("LoadOK"), ConfigGetProc,
                                                        QStringLiteral("campaign_name=") + DBName(), this);
    }
}

void TCampaignImportConfig::ReadConfigSteps(IBatchCall &Call)
{
    const bool succeeded = Call.Succeeded();
    if (succeeded) {
        // The status value set takes its area and shown name from this key, so the settings cannot
        // be used without it. The name is compared exactly, as for the mappings.
        TUdata *statusKey = FImportKeys->FindKey(ImportKey::RecordStatus);
        if (!statusKey || statusKey->DBName() != ImportKey::RecordStatus)
            throw ERQException(ClassName(), ConfigGetProc,
                               DBName() + QStringLiteral(": ") + ImportKey::RecordStatus +
                                   QStringLiteral(" key not present in Udata list"),
                               this);
        FStatusValues = std::make_unique<TValueSet>(ImportKey::RecordStatus, statusKey->OrgArea(),
                                                    statusKey->GuiName());
        // Open and paused are the two states a line may ask for. Another status finds no match in
        // SetField, and the default is used instead.
        FStatusValues->AddValue(QStringLiteral("open"), QStringLiteral("Open"), true);
        FStatusValues->AddValue(QStringLiteral("paused"), QStringLiteral("Paused"), true);
    }
    // The list is replaced even when the call failed, so mappings from an earlier load do not
    // survive a failed one.
    FMappings = std::make_unique<TKeyIndexList>(FImportKeys.get());
    if (!succeeded)
        return;
    QString text;
    qint64 number = 0;
    // The first character alone is used: "; " gives a semicolon. A missing or empty value gives a
    // tab.
    FDelimiter = Call.GetOutParamStr(QStringLiteral("import_delim"), text) && !text.isEmpty() ? text[0]
                                                                                              : QChar(u'\t');
    // Numbers; a value that is there but no number reads as 0.
    const auto numberOr = [&](const QString &Name, int Default) {
        // A missing import_prio gives 5, "7" gives 7, and "abc" gives 0, because the value is
        // there but cannot be read as a number.
        if (Call.GetOutParamInt(Name, number))
            return int(number);
        return Call.GetOutParamStr(Name, text) ? 0 : Default;
    };
    FDefaultPrio = numberOr(QStringLiteral("import_prio"), 5);
    const int skipRows = numberOr(QStringLiteral("import_skip_rows"), 0);
    FDefaultStatus = Call.GetOutParamStr(QStringLiteral("import_outbound_record_status"), text) && !text.isEmpty()
                         ? text
                         : QStringLiteral("open");
    // There is no built-in default as for the status: without a saved errand this stays empty, and
    // Check answers 5 until one is chosen.
    FDefaultErrand = Call.GetOutParamStr(QStringLiteral("import_errand"), text) ? text : QString();
    if (Call.GetOutParamStr(QStringLiteral("mapping_list"), text))
        FMappings->SetMappingText(text);
    // Taken over only after the mapping text was parsed, which can raise.
    FSkipRows = skipRows;
    SetSaved();
}

void TCampaignImportConfig::SaveToDB(bool Reset)
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveToDB"));
    BatchMod(batch.get());
    // The batch leaves its failures to RaiseFailedCall below, which raises them in the name of
    // this class.
    batch->SetFailureRaisedByCaller(true);
    // Each call carries its own result in a bundle: a batch's single result would read the refusals 4 to 6
    // (accepted codes) as a success.
    const int code = batch->Execute(bmBundle, true);
    RaiseFailedCall(*batch, code, ClassName(), QStringLiteral("SaveToDB"), this);
    // Reached only when nothing was raised, so a failed save leaves the config marked as changed.
    // With Reset false it stays marked after a successful one too.
    if (Reset)
        SetSaved();
}

void TCampaignImportConfig::BatchMod(IBatchCallList *Batch)
{
    // Only queues the call, so it can share a batch with others. Codes 4 to 6 are listed as
    // accepted although they are refusals: AfterBatchMod raises them itself, with the element that
    // failed.
    Batch->AddCall(ConfigChangeProc,
                   {QStringLiteral("campaign_name"), TRQObject::SafeDBName(Owner()),
                    QStringLiteral("import_delim"), FDelimiter.isNull() ? QString() : QString(FDelimiter),
                    QStringLiteral("import_skip_rows"), FSkipRows,
                    QStringLiteral("import_outbound_record_status"), FDefaultStatus,
                    QStringLiteral("import_errand"), FDefaultErrand,
                    QStringLiteral("import_prio"), FDefaultPrio,
                    QStringLiteral("mapping_list"), FMappings->GetMappingText()},
                   QString(), 0, [this](IBatchCall &Call) { AfterBatchMod(Call); }, this, {4, 5, 6},
                   {{QStringLiteral("failing_element"), QStringLiteral("INT")}});
}

void TCampaignImportConfig::AfterBatchMod(IBatchCall &Call)
{
    const int code = Call.ResultCode();
    // Codes outside 4 to 6 are left to the caller of the batch, and without a reply there is no
    // output parameter to read.
    if (!Call.Batch() || !Call.Batch()->HasReply() || code < 4 || code > 6)
        return;
    // Stays -1 in the error's parameters when the reply names no element.
    qint64 failing = -1;
    Call.GetOutParamInt(QStringLiteral("failing_element"), failing);
    const QString params = ArgsToText({QStringLiteral("campaign_name"), TRQObject::SafeDBName(Owner()),
                                       QStringLiteral("Delimiter"), QString(FDelimiter),
                                       QStringLiteral("SkipRows"), FSkipRows,
                                       QStringLiteral("Status"), FDefaultStatus,
                                       QStringLiteral("Errand"), FDefaultErrand,
                                       QStringLiteral("Prio"), FDefaultPrio,
                                       QStringLiteral("Maps"), FMappings->GetMappingText(),
                                       QStringLiteral("Error index"), failing});
    throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("BatchMod"), ConfigChangeProc, params,
                                             this);
}

// Compares by DBName but collects the shown names, each once. Keys A, B, A, A give Names "A" and
// true, since 2 different keys are fewer than 4 mappings. Without repetition Names becomes empty.
bool TCampaignImportConfig::DuplicateKeys(QString &Names) const
{
    QSet<QString> seen;
    QStringList named;
    for (int i = 0; i < FMappings->Count(); ++i) {
        const TKeyIndex *m = FMappings->GetItem(i);
        if (seen.contains(m->DBName())) {
            if (!named.contains(m->GuiName()))
                named << m->GuiName();
        } else {
            seen.insert(m->DBName());
        }
    }
    Names = named.join(u',');
    return seen.size() < FMappings->Count();
}

// The outgoing address does not count: a record needs one of the three phone numbers to be
// dialled.
bool TCampaignImportConfig::HasPhoneMapping() const
{
    for (const QString &key : {ImportKey::PhoneNumber3, ImportKey::PhoneNumber2, ImportKey::PhoneNumber1}) {
        for (int i = 0; i < FMappings->Count(); ++i) {
            if (FMappings->GetItem(i)->DBName() == key)
                return true;
        }
    }
    return false;
}

bool TCampaignImportConfig::HasUnsetColumn() const
{
    for (int i = 0; i < FMappings->Count(); ++i) {
        if (FMappings->GetItem(i)->Column() < 1)
            return true;
    }
    return false;
}

// Compares the settings that are saved, not the campaign or its keys. The order of the mappings
// plays no part, and an object of another type is unequal.
bool TCampaignImportConfig::Equals(const TRQObject *Other) const
{
    const auto *other = dynamic_cast<const TCampaignImportConfig *>(Other);
    return other && other->FDelimiter == FDelimiter && other->FSkipRows == FSkipRows &&
           other->FDefaultPrio == FDefaultPrio && other->FDefaultErrand == FDefaultErrand &&
           other->FDefaultStatus == FDefaultStatus && FMappings->SameMapping(*other->FMappings);
}

// Returns 0 or the first problem found, as the codes that ImportCheckFormatText and
// ImportCheckImportText put into words. The settings come first, so the file is not read while
// they are incomplete. Records is filled again only if the file is reached.
int TCampaignImportConfig::Check(TInputFileHandler *InputFile, int LineLimit, TCampaignImportRecordList &Records,
                                 QString &DuplicateNames)
{
    DuplicateNames.clear();
    if (!HasPhoneMapping())
        return 4;
    // The one code with details: the caller gets the repeated keys' names in DuplicateNames.
    if (DuplicateKeys(DuplicateNames))
        return 1;
    if (FDelimiter.isNull())
        return 2;
    // Also true after a failed load, which leaves -1 here.
    if (FSkipRows < 0)
        return 3;
    if (HasUnsetColumn())
        return 8;
    if (FDefaultErrand.isEmpty())
        return 5;
    // Without a chosen file the settings alone are judged, and they have passed by now.
    if (!InputFile || InputFile->DBName().isEmpty())
        return 0;
    const QString text = InputFile->GetTextFileName();
    if (text.isEmpty() || !QFileInfo::exists(text))
        return 7;
    Records.ReadFile(this, InputFile, LineLimit);
    // Asked before the valid lines are counted, because records read before a read error stay in
    // the list and could otherwise make a half-read file pass.
    if (Records.Counter(irTooLarge) > 0)
        return 9;
    if (Records.Counter(irReadError) > 0)
        return 10;
    // One usable line is enough: a file with 1 good and 99 invalid lines passes, and the invalid
    // ones keep their own result.
    if (Records.Counter(irLineOk) > 0)
        return 0;
    // Lines whose numbers are all invalid have a phone mapping: what they need is another mapping (or
    // file), as for no lines at all.
    return 6;
}

// Code 0 and unknown codes give a null text. The text for 1 keeps a '%s' for the caller to fill
// with the names from Check.
QString ImportCheckFormatText(int Code)
{
    switch (Code) {
    case 1:
        return QStringLiteral("These keys occur more than once in the column mapping:\r\n'%s'");
    case 2:
        return QStringLiteral("You must choose a delimiter");
    case 3:
        return QStringLiteral("Skip row count must be larger than 0");
    case 4:
        return QStringLiteral("Insufficent mapping information provided.\r\nYou must supply a column for a "
                              "telephone number!");
    case 5:
        return QStringLiteral("You must select an errand type");
    case 6:
        return QStringLiteral("The mapping you have provided does not result in any valid records.\r\nPlease "
                              "edit the mapping until the cells in the preview are all white!");
    case 7:
        return QStringLiteral("The input file does not exist");
    case 8:
        return QStringLiteral("You must select a valid column for all configured column mappings");
    case 9:
        return QStringLiteral("The input file is too large - a maximum of 50000 records is allowed");
    case 10:
        return QStringLiteral("An error occurred while reading the input file");
    default:
        return QString();
    }
}

// Takes the same codes as ImportCheckFormatText, but the text for 1 has no place for names. A new
// code needs a text in both.
QString ImportCheckImportText(int Code)
{
    switch (Code) {
    case 1:
        return QStringLiteral("File format: Duplicate keys in column mapping");
    case 2:
        return QStringLiteral("File format: No delimiter specified");
    case 3:
        return QStringLiteral("File format: Skip row count must be larger than 0");
    case 4:
        return QStringLiteral("File format: No telephone number mapping specified!");
    case 5:
        return QStringLiteral("File format: You must select an errand type");
    case 6:
        return QStringLiteral("File format: The mapping does not result in any valid records.");
    case 7:
        return QStringLiteral("File format: The input file does not exist");
    case 8:
        return QStringLiteral("File format: You must select a valid column for all configured column mappings");
    case 9:
        return QStringLiteral("File format: The input file is too large - a maximum of 50.000 records is allowed");
    case 10:
        return QStringLiteral("File format: An error occurred while reading the input file");
    default:
        return QString();
    }
}

// --- Results ---

QString ImportResultText(int Code)
{
    // The position is the result code: AddResultOf passes 0 to 22 through, and CloseResultOf moves
    // 3 to 7 of its procedures to 23 to 27. A text inserted in the middle would shift the meaning
    // of all after it.
    static const char *const texts[ImportResultCount] = {
        "Successfully imported to database",
        "General database error",
        "Campaign does not exist",
        "Invalid outboundRecordStatus",
        "Invalid dateTimeStart",
        "Errand does not exist",
        "Invalid prio",
        "Invalid phone number",
        "Invalid predefTargetAgentName",
        "At least one key is not part of configuration for this campaign",
        "The key '%s' occurs more than once in the key/value list",
        "At least one key is permanent and may not be set",
        "Campaign is terminated",
        "No more than 45 keys may be included in the key/value list",
        "Invalid value for dynamicDialingAllowed",
        "Duplicate phone number 1",
        "Invalid value for store time",
        "Duplicate phone number 2",
        "Duplicate phone number 3",
        "Duplicate value",
        "Missing phone number",
        "Phone number pointer referring to blank number",
        "A scheduled priority strategy is temporarily locking the campaign",
        "Campaign is closed",
        "No record matched the criterion",
        "Some of the records were already closed",
        "Some of the records were active and could not be closed",
        "A scheduled priority strategy is temporarily locking the campaign",
        "Application server exception",
        "Line format is OK",
        "File format: The input file is too large - a maximum of 50.000 records is allowed",
        "File format: An error occurred while reading the input file",
        "The line has no value for the close key",
    };
    return Code >= 0 && Code < ImportResultCount ? QString::fromLatin1(texts[Code]) : QString();
}

// --- Lines ---

void SplitRecordImportLine(const QString &Line, QChar Delimiter, QStringList &Fields)
{
    Fields.clear();
    // A field is normally a stretch of the line given by From and Length. Where Own is set, it
    // holds the field's text instead and has to be preferred.
    for (const TImportFieldText &f : SplitImportLineInPlace(Line, Delimiter))
        Fields << (f.Own.isNull() ? Line.mid(f.From, f.Length) : f.Own);
}

// Columns count from 1, so column 3 reads Fields[2]. False means the line has no such column; a
// column that is there but empty gives true and an empty text.
bool GetImportColumn(const QStringList &Fields, int Column, QString &Text)
{
    if (Column < 1 || Column > Fields.size()) {
        Text.clear();
        return false;
    }
    Text = Fields[Column - 1];
    return true;
}

// --- TCampaignImportRecord ---

TCampaignImportRecord::TCampaignImportRecord(TCampaignImportConfig *Config, int LineNumber,
                                             const QString &Line)
    : FConfig(Config), FLineNumber(LineNumber)
{
    TKeyIndexList &mappings = Config->Mappings();
    // Only the columns up to the last mapped one are kept; the line's other fields are counted.
    int widest = 0;
    // Default keys count here too, unlike in MaxDataColumn, since their columns have to be read as
    // well.
    for (int i = 0; i < mappings.Count(); ++i)
        widest = std::max(widest, mappings.GetItem(i)->Column());
    qsizetype fieldCount = 0;
    const std::vector<TImportFieldText> columns =
        SplitImportLineInPlace(Line, Config->Delimiter(), widest, &fieldCount);
    const auto textOf = [&](const TImportFieldText &F) {
        // The view points into Line or into the field passed in, so both have to outlive it.
        return F.Own.isNull() ? QStringView(Line).sliced(F.From, F.Length) : QStringView(F.Own);
    };
    // The mapping's column of the line; false where the line has none.
    const auto column = [&](int Column, TImportFieldText &Field) {
        Field = TImportFieldText();
        // Tested against the line's full field count. A mapped column never exceeds widest, so one
        // that passes is also within the columns kept. With mappings on 2 and 5 and a line of 3
        // fields, 2 reads columns[1] and 5 gives false with an empty field.
        if (Column < 1 || Column > fieldCount)
            return false;
        Field = columns[size_t(Column - 1)];
        return true;
    };
    // The line error sits on the shared mappings, not on the record. Each new record clears it, so
    // after reading a file it describes the last line only.
    for (int i = 0; i < mappings.Count(); ++i)
        mappings.GetItem(i)->SetLineError(0);
    bool anyValid = false;
    int lastLooked = -1;
    const QString phones[] = {ImportKey::PhoneNumber1, ImportKey::PhoneNumber2, ImportKey::PhoneNumber3};
    for (int slot = 1; slot <= 3; ++slot) {
        int found = -1;
        // Searched from the end because the last mapping of a phone number is the one whose text
        // is kept below.
        for (int i = mappings.Count() - 1; i >= 0 && found < 0; --i) {
            if (mappings.GetItem(i)->DBName() == phones[slot - 1])
                found = i;
        }
        if (found < 0)
            continue;
        lastLooked = found;
        TImportFieldText field;
        // A mapped number whose column the line lacks makes the line invalid at once, even if an
        // earlier number was good: the line is too short for the mapping.
        if (!column(mappings.GetItem(found)->Column(), field)) {
            mappings.GetItem(found)->SetLineError(irInvalidPhone);
            SetResult(irInvalidPhone, found);
            break;
        }
        const QStringView text = textOf(field);
        // One valid number is enough. An empty or malformed text in another slot is tolerated here
        // as long as some slot passes.
        if (!text.isEmpty() && IsValidPhoneNumber(text.toString()))
            anyValid = true;
    }
    // Names the last phone mapping looked at as the failing one, or -1 when no phone number is
    // mapped.
    if (!anyValid)
        SetResult(irInvalidPhone, lastLooked);
    // Every mapping's field in the mappings' order (the last of a key's addresses wins, the first of its
    // start time, priority, errand and status that counts).
    std::vector<TImportFieldText> fields;
    fields.reserve(size_t(mappings.Count()));
    for (int i = 0; i < mappings.Count(); ++i) {
        TImportFieldText field;
        // The return value is not needed: a missing column leaves an empty field, which SetField
        // treats like an empty one in the file.
        column(mappings.GetItem(i)->Column(), field);
        SetField(fields, mappings.GetItem(i)->DBName(), field, Line);
    }
    // The fields go in together with the line, because their positions refer to exactly this text.
    FText.Assign(Line, fields);
}

void TCampaignImportRecord::SetResult(int Code, int FailingMapping)
{
    // Stored in one byte, so codes have to stay within 0 to 255. The list's counters are not
    // touched here; for a listed record the caller has to take it out of the count first.
    FResult = quint8(Code);
    FFailingMapping = FailingMapping;
}

namespace {

// The field with the tag that is not empty; nullptr without one.
const TImportFieldText *FieldOf(const std::vector<TImportFieldText> &Fields, quint16 Tag)
{
    // Own decides which length counts. An empty field is passed over, so the "first one wins"
    // tests in SetField let a later filled field take the place of an empty one.
    for (const TImportFieldText &f : Fields)
        if (f.Tag == Tag && (f.Own.isNull() ? f.Length : f.Own.size()) > 0)
            return &f;
    return nullptr;
}

// The field with the tag, the one before (if any) replaced.
void PutField(std::vector<TImportFieldText> &Fields, quint16 Tag, TImportFieldText Field)
{
    Field.Tag = Tag;
    // Replaces in place, so a tag stored through here occurs once. An empty value replaces a
    // filled one too.
    for (TImportFieldText &f : Fields)
        if (f.Tag == Tag) {
            f = std::move(Field);
            return;
        }
    Fields.push_back(std::move(Field));
}

} // namespace

// Files one value under its key: addresses, errand, status and start time as tagged fields, the
// priority as a number, and other keys as key/value pairs. Values that match nothing known are not
// kept for priority, errand and status, so the getters then use the defaults.
void TCampaignImportRecord::SetField(std::vector<TImportFieldText> &Fields, const QString &Key,
                                     const TImportFieldText &Value, QStringView Line)
{
    const QStringView value =
        Value.Own.isNull() ? Line.sliced(Value.From, Value.Length) : QStringView(Value.Own);
    // A key's own text, shared with the errand's or status value's own key.
    const auto own = [](const QString &Text) {
        TImportFieldText f;
        f.Own = Text;
        return f;
    };
    if (Key == ImportKey::OutgoingAddress) {
        // The four address tags follow one another, and GetPhone and SetPhone count on it: index 0
        // is the outgoing address, 1 to 3 are the phone numbers.
        PutField(Fields, ImportField::Address0, Value);
    } else if (Key == ImportKey::PhoneNumber1) {
        PutField(Fields, ImportField::Address0 + 1, Value);
    } else if (Key == ImportKey::PhoneNumber2) {
        PutField(Fields, ImportField::Address0 + 2, Value);
    } else if (Key == ImportKey::PhoneNumber3) {
        PutField(Fields, ImportField::Address0 + 3, Value);
    } else if (Key == ImportKey::Prio) {
        if (FPriority < 0) {
            bool ok = false;
            const int prio = value.toInt(&ok);
            // Accepts 1 to 9. "12" or "high" leaves -1, so a later priority mapping may still
            // count, and GetPrioText uses the default if none does.
            FPriority = qint8(ok && prio >= 1 && prio <= 9 ? prio : -1);
        }
    } else if (Key == ImportKey::Errand) {
        if (!FieldOf(Fields, ImportField::ErrandKey)) {
            const TTaskList &errands = FConfig->Errands();
            for (int i = 0; i < errands.Count(); ++i) {
                // The file may hold the shown name or the key. Shown names are tried first and are
                // stored as the task's key, so the call can use it directly.
                if (errands.GetItem(i)->GuiName() == value && !errands.GetItem(i)->DBName().isEmpty()) {
                    PutField(Fields, ImportField::ErrandKey, own(errands.GetItem(i)->DBName()));
                    break;
                }
            }
            // The text is kept as it stands if it is itself an errand's key. An unknown errand is
            // not stored, and GetErrand falls back on the default.
            if (!FieldOf(Fields, ImportField::ErrandKey) && !value.isEmpty() &&
                FConfig->FindErrand(value.toString()))
                PutField(Fields, ImportField::ErrandKey, Value);
        }
    } else if (Key == ImportKey::RecordStatus) {
        // Works as for the errand, with the first usable value winning. Nothing is stored while
        // the status values are not loaded.
        if (!FieldOf(Fields, ImportField::StatusKey) && FConfig->StatusValues()) {
            TValueSet *values = FConfig->StatusValues();
            for (int i = 0; i < values->Values().Count(); ++i) {
                if (values->GetItem(i)->GuiName() == value && !values->GetItem(i)->DBName().isEmpty()) {
                    PutField(Fields, ImportField::StatusKey, own(values->GetItem(i)->DBName()));
                    break;
                }
            }
            if (!FieldOf(Fields, ImportField::StatusKey) && !value.isEmpty() &&
                FConfig->FindStatus(value.toString()))
                PutField(Fields, ImportField::StatusKey, Value);
        }
    } else if (Key == ImportKey::DateTimeStart) {
        // The first filled start time stays, even if it is no date. FStartValid then remains
        // false, and GetKeyValueList sends the default start.
        if (!FieldOf(Fields, ImportField::StartTime)) {
            PutField(Fields, ImportField::StartTime, Value);
            TDateTime when;
            FStartValid = !value.isEmpty() && TryDBStrToDateTime(value.toString(), when);
        }
    } else {
        TImportFieldText pair = Value;
        // The key's number is added to Pair, so a tag from Pair upwards marks a pair and also
        // tells its key. Pairs are appended without looking for an earlier one; a key mapped twice
        // gives two pairs, of which GetKeyValue returns the first.
        pair.Tag = quint16(ImportField::Pair + ImportField::KeyNumber(Key));
        Fields.push_back(std::move(pair));
    }
}

void TCampaignImportRecord::SetField(const QString &Key, const QString &Value)
{
    // The fields are taken out, changed and put back with the same line, since the unchanged ones
    // still point into it.
    const QString line = FText.Line();
    std::vector<TImportFieldText> fields = FText.Fields();
    TImportFieldText value; // an empty text: an empty part of the line
    if (!Value.isEmpty())
        value.Own = Value;
    SetField(fields, Key, value, line);
    FText.Assign(line, fields);
}

QString TCampaignImportRecord::GetPhone(int Index) const
{
    return Index >= 0 && Index < 4 ? FText.TextOf(quint16(ImportField::Address0 + Index)) : QString();
}

void TCampaignImportRecord::SetPhone(int Index, const QString &Text)
{
    // An index outside 0 to 3 is ignored, because its tag would belong to another kind of field.
    if (Index < 0 || Index >= 4)
        return;
    const QString line = FText.Line();
    std::vector<TImportFieldText> fields = FText.Fields();
    TImportFieldText value;
    if (!Text.isEmpty())
        value.Own = Text;
    PutField(fields, quint16(ImportField::Address0 + Index), value);
    FText.Assign(line, fields);
}

QStringList TCampaignImportRecord::Pairs() const
{
    QStringList pairs;
    for (int i = 0; i < FText.Count(); ++i) {
        const quint16 tag = FText.Tag(i);
        if (tag >= ImportField::Pair)
            pairs << ImportField::KeyText(quint16(tag - ImportField::Pair)) + u'=' + FText.Text(i);
    }
    return pairs;
}

QString TCampaignImportRecord::GetKeyValue(const QString &Key) const
{
    // The equals sign is part of the prefix, so the key "id" finds "id=7" but not "id2=7". A
    // missing key and an empty value both give an empty text.
    const QString prefix = Key + u'=';
    for (const QString &pair : Pairs())
        if (pair.startsWith(prefix))
            return pair.sliced(prefix.size());
    return QString();
}

// Gives "key~value~key~value" with the values escaped and the keys as they are: city with the
// value A~B becomes city~A\~B. Without pairs the text is empty.
QString TCampaignImportRecord::GetKeyValueText() const
{
    QString text;
    bool first = true;
    for (int i = 0; i < FText.Count(); ++i) {
        const quint16 tag = FText.Tag(i);
        if (tag < ImportField::Pair)
            continue;
        if (!first)
            text += u'~';
        first = false;
        text += ImportField::KeyText(quint16(tag - ImportField::Pair));
        text += u'~';
        text += EscapeImportValue(FText.Text(i));
    }
    return text;
}

QString TCampaignImportRecord::GetKeyValueList(const QString &StoreTime, const QString &DefaultStart) const
{
    // Store time and start time lead the list and are not escaped. A line's own start is used only
    // if it could be read as a date; otherwise the run's default takes its place.
    QString text = ImportKey::StoreTime + u'~' + StoreTime + u'~' + ImportKey::DateTimeStart + u'~' +
                   (FStartValid ? GetStartTimeText() : DefaultStart);
    const QString pairs = GetKeyValueText();
    // The tilde is added only when pairs follow, so the list does not end in a separator.
    if (!pairs.isEmpty())
        text += u'~' + pairs;
    return text;
}

QString TCampaignImportRecord::GetPrioText() const
{
    // A priority of -1 means the line gave no usable one: with a default of 5, -1 gives "5" and 3
    // gives "3".
    return QString::number(FPriority > 0 ? FPriority : FConfig->DefaultPrio());
}

// Null when the line has no known errand and the default is unknown as well; AddCallInputs turns
// that into an error.
TTask *TCampaignImportRecord::GetErrand() const
{
    const QString key = FText.TextOf(ImportField::ErrandKey);
    return FConfig->FindErrand(key.isEmpty() ? FConfig->DefaultErrand() : key);
}

TValueSetValue *TCampaignImportRecord::GetStatus() const
{
    const QString key = FText.TextOf(ImportField::StatusKey);
    return FConfig->FindStatus(key.isEmpty() ? FConfig->DefaultStatus() : key);
}

namespace {

TVQConnection &ImportRest(const QString &Function)
{
    TVQConnection *c = VQConnection();
    if (!c)
        throw ERQException(QStringLiteral("TCampaignImportRecord"), Function, QStringLiteral("No REST connection."));
    return *c;
}

// The call's result; -1 for a request that got none (the transport failed). A code the call does not
// accept raises its database exception.
int CallForResult(const QString &Proc, const QVariantList &Params, int LastAccepted, const QString &Function,
                  const QList<TDBParamDef> &OutParams = {})
{
    QList<qint32> accepted = CodesUpTo(LastAccepted);
    // With -1 among the accepted codes, a request without a result comes back as a value like the
    // others and is not raised.
    accepted << -1;
    try {
        TJSONHandle reply;
        // The connection is fetched inside the try, so a missing one is logged and gives -1, just
        // as a failed transport does.
        return ImportRest(Function).CallSP(Proc, Params, QString(), 0, accepted, reply, {}, OutParams);
    } catch (const ERQDatabaseException &) {
        // A refusal by the database goes on to the caller; the handler below would turn it into a
        // mere -1.
        throw;
    } catch (const ERQException &e) {
        LogError(QStringLiteral("TCampaignImportRecord"), Function, e.Message(), {Proc});
        return -1;
    }
}

} // namespace

QVariantList TCampaignImportRecord::AddCallInputs(bool AllowDuplicates, const QString &StoreTime,
                                                  const QString &DefaultStart) const
{
    TTask *errand = GetErrand();
    // The message names the default because an errand from the line is stored only after it was
    // found, which leaves the default as the one that is missing.
    if (!errand)
        throw ERQException(ClassName(), QStringLiteral("Send"),
                           QStringLiteral("Task type \"%1\" was not found").arg(FConfig->DefaultErrand()),
                           const_cast<TCampaignImportRecord *>(this));
    TValueSetValue *status = GetStatus();
    if (!status)
        throw ERQException(ClassName(), QStringLiteral("Send"),
                           QStringLiteral("Record status \"%1\" was not found").arg(FConfig->DefaultStatus()),
                           const_cast<TCampaignImportRecord *>(this));
    // Points to the first number that is filled: with number 1 empty and number 2 filled it is 2.
    // It is 3 if both are empty, without looking at number 3.
    const int pointer = !GetPhone(1).isEmpty() ? 1 : !GetPhone(2).isEmpty() ? 2 : 3;
    return {QStringLiteral("campaign_name"),
            FConfig->DBName(),
            QStringLiteral("outboundRecordStatus"),
            status->DBName(),
            QStringLiteral("errand"),
            errand->DBName(),
            QStringLiteral("prio"),
            GetPrioText(),
            QStringLiteral("phoneNumber1"),
            GetPhone(1),
            QStringLiteral("phoneNumber2"),
            GetPhone(2),
            QStringLiteral("phoneNumber3"),
            GetPhone(3),
            QStringLiteral("phoneNumberPointer"),
            pointer,
            QStringLiteral("phoneNumberLocked"),
            0,
            QStringLiteral("key_value_list"),
            GetKeyValueList(StoreTime, DefaultStart),
            QStringLiteral("allow_dupl_outgoingAddress"),
            AllowDuplicates ? 1 : 0};
}

int TCampaignImportRecord::AddResultOf(int Code)
{
    // Codes 0 to 22 mean the same as the record results. Others, including the -1 of a failed
    // request, become a server exception.
    return Code >= 0 && Code < 23 ? Code : irServerException;
}

int TCampaignImportRecord::CloseResultOf(int Code)
{
    if (Code >= 0 && Code <= 2)
        return Code;
    // The close procedures number these outcomes from 3, where the record results hold errors of
    // adding. Adding 20 moves them to their own texts: 3 becomes 23, 7 becomes 27.
    if (Code >= 3 && Code <= 7)
        return Code + 20;
    if (Code == 8)
        return irAtLeastOneKey;
    return irServerException;
}

// Sends one record and waits for the answer. If an input is missing or the database refuses, this
// raises with the old result still in place; SendRecord of the list sets it then.
void TCampaignImportRecord::Send(bool AllowDuplicates, const QString &StoreTime, const QString &DefaultStart)
{
    const int code = CallForResult(AddRecordProc, AddCallInputs(AllowDuplicates, StoreTime, DefaultStart), 21,
                                   QStringLiteral("Send"),
                                   {{QStringLiteral("outboundRecordId"), QStringLiteral("string")}});
    SetResult(AddResultOf(code), FFailingMapping);
}

// Prepares a close by one key's value when a mapping is given, otherwise by the three phone
// numbers. On false the record already has its result and no call may be made.
bool TCampaignImportRecord::CloseCallInputs(const TKeyIndex *KeyMapping, bool ExceptReestablishLater,
                                            QString &Proc, QVariantList &Inputs, int &LastAccepted)
{
    // The procedure's parameter has the opposite sense: sparing those records means sending 0.
    const int reestablish = ExceptReestablishLater ? 0 : 1;
    if (KeyMapping) {
        const QString value = GetKeyValue(KeyMapping->DBName());
        if (value.isEmpty()) {
            // An empty value would close every record whose key is empty.
            SetResult(irNoCloseKeyValue, FFailingMapping);
            return false;
        }
        Proc = CloseByKeyProc;
        Inputs = {QStringLiteral("campaign_name"),
                  FConfig->DBName(),
                  QStringLiteral("keyName"),
                  KeyMapping->DBName(),
                  QStringLiteral("keyValue"),
                  value,
                  QStringLiteral("closeReestablishLater"),
                  reestablish};
        // Closing by key accepts one code more than closing by numbers: 8, which CloseResultOf
        // turns into irAtLeastOneKey.
        LastAccepted = 8;
    } else {
        Proc = CloseMatchingProc;
        Inputs = {QStringLiteral("campaign_name"),         FConfig->DBName(),
                  QStringLiteral("phoneNumber1"),          GetPhone(1),
                  QStringLiteral("phoneNumber2"),          GetPhone(2),
                  QStringLiteral("phoneNumber3"),          GetPhone(3),
                  QStringLiteral("closeReestablishLater"), reestablish};
        LastAccepted = 7;
    }
    return true;
}

void TCampaignImportRecord::Close(const TKeyIndex *KeyMapping, bool ExceptReestablishLater)
{
    QString proc;
    QVariantList inputs;
    int last = 0;
    // The result was set by CloseCallInputs and must not be overwritten.
    if (!CloseCallInputs(KeyMapping, ExceptReestablishLater, proc, inputs, last))
        return;
    SetResult(CloseResultOf(CallForResult(proc, inputs, last, QStringLiteral("Close"))), FFailingMapping);
}

// --- TCampaignImportRecordList ---

TCampaignImportRecordList::TCampaignImportRecordList() = default;
TCampaignImportRecordList::~TCampaignImportRecordList() = default;

void TCampaignImportRecordList::Clear()
{
    FRecords.clear();
}

void TCampaignImportRecordList::Count(TCampaignImportRecord &Record, int Delta)
{
    // Called with -1 before a result changes and with +1 after it. Leaving out either would make
    // the counters drift from the records. Codes outside the table are not counted.
    const int code = Record.Result();
    if (code >= 0 && code < ImportResultCount)
        FCounters[size_t(code)] += Delta;
}

void TCampaignImportRecordList::ReadFile(TCampaignImportConfig *Config, TInputFileHandler *InputFile,
                                         int LineLimit)
{
    // Everything is reset before the first test, so an early return leaves an empty list and not
    // the records of the file before.
    FLineCount = 0;
    FConfig = Config;
    FAllStartsValid = true;
    FCounters.fill(0);
    FRecords.clear();
    FReadErrorLine = -1;
    FReadErrorText.clear();
    if (!Config || !InputFile)
        return;
    const QString file = InputFile->GetTextFileName();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // A negative count, as a failed load leaves it, skips nothing here.
    const int skip = std::max(0, Config->SkipRows());
    // At the import limit one line more tells a file that is too large from one that fits.
    const int reading = LineLimit == TCampaignImportConfig::ImportLineLimit ? LineLimit + 1 : LineLimit;
    TImportLineStream stream;
    QString error;
    if (!stream.Open(file, error)) {
        FCounters[irReadError] = 1;
        FReadErrorText = error;
        return;
    }
    QString line;
    int skipped = 0;
    // The count is tested before Next, or the first data line would be read and lost once enough
    // lines are skipped.
    while (skipped < skip && stream.Next(line))
        ++skipped;
    // A file with fewer lines than should be skipped is no error in itself; it just gives no
    // records. Only a stream that reports an error stops here.
    if (skipped < skip && !stream.Error().isEmpty()) {
        FCounters[irReadError] = 1;
        FReadErrorLine = skipped;
        FReadErrorText = stream.Error();
        return;
    }
    while (FLineCount < reading && stream.Next(line)) {
        ++FLineCount;
        // Can happen only with the extra line allowed above, since otherwise the loop stops at
        // LineLimit.
        if (FLineCount > LineLimit) {
            // Too large: no record at all.
            FRecords.clear();
            FCounters.fill(0);
            FAllStartsValid = true;
            FCounters[irTooLarge] = 1;
            return;
        }
        // Line numbers count from 0 over the whole file: with 2 lines skipped, the first record
        // has number 2.
        auto record = std::make_unique<TCampaignImportRecord>(Config, FLineCount - 1 + skip, line);
        Count(*record, 1);
        // One line without a valid start time is enough to clear the flag for the whole file.
        if (!record->StartValid())
            FAllStartsValid = false;
        FRecords.push_back(std::move(record));
        if (OnProgress)
            OnProgress(FLineCount - 1);
    }
    // The stream ends its loop in the same way at the end of the file and on an error, so the
    // error has to be asked for. Records read so far stay. With 2 lines skipped and 3 read the
    // error line is 5, the next one counted from 0.
    if (!stream.Error().isEmpty()) {
        FCounters[irReadError] = 1;
        FReadErrorLine = FLineCount + skip;
        FReadErrorText = stream.Error();
    }
}

void TCampaignImportRecordList::SetRunParameters(bool AllowDuplicates, const QString &StoreTime,
                                                 const QString &StartTime)
{
    // StartTime is a fallback for lines without a valid start of their own, while the store time
    // is the same for the whole run.
    FAllowDuplicates = AllowDuplicates;
    FStoreTime = StoreTime;
    FStartTime = StartTime;
}

void TCampaignImportRecordList::SendRecord(int Index)
{
    TCampaignImportRecord &record = *GetItem(Index);
    Count(record, -1);
    try {
        record.Send(FAllowDuplicates, FStoreTime, FStartTime);
    } catch (...) {
        // Without a result and a second Count here the record would be missing from the counters,
        // as it was taken out before the call. The exception still reaches the caller.
        record.SetResult(irServerException, record.FailingMapping());
        Count(record, 1);
        throw;
    }
    Count(record, 1);
}

void TCampaignImportRecordList::SetRecordResult(int Index, int Code)
{
    TCampaignImportRecord &record = *GetItem(Index);
    // Taken out under the old code and put back under the new one, so the sum of the counters
    // stays the same.
    Count(record, -1);
    record.SetResult(Code, record.FailingMapping());
    Count(record, 1);
}

void TCampaignImportRecordList::CloseRecord(int Index, const TKeyIndex *KeyMapping, bool ExceptReestablishLater)
{
    TCampaignImportRecord &record = *GetItem(Index);
    Count(record, -1);
    try {
        record.Close(KeyMapping, ExceptReestablishLater);
    } catch (...) {
        record.SetResult(irServerException, record.FailingMapping());
        Count(record, 1);
        throw;
    }
    Count(record, 1);
}

namespace {

// One bundle of the records' calls: Inputs gives each record's call (false: its result is set without one,
// or raises when the inputs cannot be made). Each call's code gives its record's result through ResultOf; a
// code the call does not accept gives 28 with the call's reason.
int SendBundle(TCampaignImportRecordList &List, const QList<int> &Indexes, QString &Message,
               const std::function<bool(TCampaignImportRecord &, QString &, QVariantList &, int &)> &Inputs,
               const std::function<int(int)> &ResultOf, const std::function<void(int, int)> &SetResult,
               const QList<TDBParamDef> &OutParams)
{
    TBatchCallList batch;
    batch.SetFailureRaisedByCaller(true);
    QList<int> called; // positions in Indexes with a call, in the bundle's order
    int made = 0;
    for (; made < Indexes.size(); ++made) {
        TCampaignImportRecord &record = *List.GetItem(Indexes.at(made));
        QString proc;
        QVariantList inputs;
        int last = 0;
        try {
            // The inputs function has set this record's result already. It gets no call but counts
            // as dealt with, which is why called keeps positions.
            if (!Inputs(record, proc, inputs, last))
                continue;
            batch.AddCall(proc, inputs, QString(), 0, nullptr, nullptr, CodesUpTo(last), OutParams);
            called << made;
        } catch (const std::exception &e) {
            Message = QString::fromUtf8(e.what());
            SetResult(Indexes.at(made), irServerException);
            // Records after this one are not tried. Those before it are still sent below.
            break;
        }
    }
    // The return value is how many entries from the start of Indexes have their result, so the
    // caller can go on from there. If the third of five raises, made is 2 and 3 are resolved.
    const int resolved = made < Indexes.size() ? made + 1 : made;
    if (called.isEmpty())
        return resolved;
    try {
        TVQConnection *c = VQConnection();
        if (!c)
            throw ERQException(QStringLiteral("TCampaignImportRecord"), QStringLiteral("Send"),
                               QStringLiteral("No REST connection."));
        batch.ExecuteOn(*c, bmBundle, false);
    } catch (const std::exception &e) {
        // No reply: the first record called fails, the ones after it are not sent as far as is known.
        Message = QString::fromUtf8(e.what());
        SetResult(Indexes.at(called.first()), irServerException);
        // Later records stay unresolved for the caller to decide on. With the first entry skipped
        // and calls for the second and fourth, the second fails and 2 is returned.
        return called.first() + 1;
    }
    for (int n = 0; n < called.size(); ++n) {
        const TBatchCall &call = *batch.Call(n);
        const int index = Indexes.at(called.at(n));
        // A call in the bundle may have gone unexecuted. Its code is then no answer from the
        // procedure and must not be passed to ResultOf.
        const bool answered = call.ResultCode() != BatchCallNotExecuted;
        const bool accepted = call.ResultCode() == 0 || call.OkCodes().contains(call.ResultCode());
        const int result = answered && accepted ? ResultOf(call.ResultCode()) : irServerException;
        // The first reason is kept, including one from inputs that could not be made.
        if (result == irServerException && Message.isEmpty())
            Message = call.ErrorText();
        SetResult(index, result);
    }
    return resolved;
}

} // namespace

// Sends the records in one bundle with the parameters of SetRunParameters. It returns how many of
// Indexes are dealt with, and Message holds the first failure's reason, if any.
int TCampaignImportRecordList::SendRecords(const QList<int> &Indexes, QString &Message)
{
    const bool allow = FAllowDuplicates;
    const QString store = FStoreTime, start = FStartTime;
    return SendBundle(
        *this, Indexes, Message,
        [&](TCampaignImportRecord &R, QString &Proc, QVariantList &Inputs, int &Last) {
            Inputs = R.AddCallInputs(allow, store, start);
            Proc = AddRecordProc;
            Last = 21;
            return true;
        },
        &TCampaignImportRecord::AddResultOf, [this](int Index, int Code) { SetRecordResult(Index, Code); },
        {{QStringLiteral("outboundRecordId"), QStringLiteral("string")}});
}

int TCampaignImportRecordList::CloseRecords(const QList<int> &Indexes, const TKeyIndex *KeyMapping,
                                            bool ExceptReestablishLater, QString &Message)
{
    return SendBundle(
        *this, Indexes, Message,
        [&](TCampaignImportRecord &R, QString &Proc, QVariantList &Inputs, int &Last) {
            // CloseCallInputs may set the result itself for a record without a key value, so the
            // record is taken out of the count around it. If nothing changes, the two steps cancel
            // out. SendRecords needs no such step, as AddCallInputs sets no result.
            Count(R, -1);
            const bool call = R.CloseCallInputs(KeyMapping, ExceptReestablishLater, Proc, Inputs, Last);
            Count(R, 1);
            return call;
        },
        &TCampaignImportRecord::CloseResultOf, [this](int Index, int Code) { SetRecordResult(Index, Code); },
        {});
}
