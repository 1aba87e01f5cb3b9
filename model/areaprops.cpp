/*
 * Keeps three optional settings of an organisation area as separate objects that are loaded,
 * changed and saved through batch calls. A list adds its read call on construction; when the call
 * returns, its handler looks up the area of each row and builds an item, whose constructor
 * registers it with that area. On saving, an item queues one change call, and the handler of that
 * call may then mark the area itself as saved. Area and item point at each other, so attaching and
 * detaching must keep both sides in step. Lists and items must outlive a batch that holds their
 * handlers, because these capture a raw this.
 */
#include "areaprops.h"

#include "base/exceptions.h"
#include "callrows.h"
#include "modelsession.h"
#include "orgarea.h"

namespace {

// Adds the read call to the batch, or runs it in a batch of its own.
void AddRead(const QString &SPName, IBatchCallList *Batch, const QString &Module, TBatchCallHandler Handler)
{
    TCallerOrOwnBatch batch(Batch, Module, QStringLiteral("Create"));
    // The read call is added without an owner object, so SettleArea does not take it for a call of
    // the area.
    batch->AddCall(SPName, {}, QString(), 0, std::move(Handler), nullptr);
    // Does nothing for a caller's batch: the rows then arrive when the caller executes it. With an
    // own batch the handler has run before this function returns.
    batch.Run();
}

// Reads rows of an area and one name into items of that name, each attached to its area, which
// then counts as saved; rows of unknown areas and empty names are skipped.
template <class TItem>
void ReadNamedItems(TRQObjectList &List, TOrgAreaList &Areas, IBatchCall &Call, const QString &NameColumn)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    // A failed call or an empty result leaves the list as it was.
    if (Call.ResultCode() != 0 || !rows.HasRows())
        return;
    const int area = rows.Column(QStringLiteral("orgarea_name"));
    const int name = rows.Column(NameColumn);
    for (int r = 0; r < rows.RowCount(); ++r) {
        TOrgArea *a = Areas.FindArea(rows.Str(r, area));
        const QString text = rows.Str(r, name);
        if (!a || text.isEmpty())
            continue;
        // The constructor attaches the item to the area, so the area can be marked as saved only
        // after it.
        List.Add(new TItem(a, text, false));
        a->SetSaved();
    }
}

} // namespace

// --- TAreaPropertyBaseItem ---

TAreaPropertyBaseItem::TAreaPropertyBaseItem(TOrgArea *Area, const QString &Text, bool AsNew)
    : TRQObject(Text, SafeDBName(Area), Area, Text, AsNew)
{
    // Attaching is left to the subclass constructors: while this one runs, a virtual Attach would
    // not reach their overrides.
    TRQObject::SetOwner(Area);
}

TAreaPropertyBaseItem::~TAreaPropertyBaseItem() = default;

TOrgArea *TAreaPropertyBaseItem::Area() const
{
    // The cast is unchecked, so SetOrgArea must be given a TOrgArea or null.
    return static_cast<TOrgArea *>(OrgArea());
}

void TAreaPropertyBaseItem::SetOrgArea(TRQObject *Value)
{
    if (Value == OrgArea())
        return;
    // Detach and Attach both work through Area(), so the old area is released before the pointer
    // changes and the new one is registered after it. In the other order the old area would keep
    // its pointer to this item.
    if (OrgArea())
        Detach();
    TRQObject::SetOrgArea(Value);
    TRQObject::SetOwner(Value);
    if (Value) {
        // The key name follows the area; when the area is taken away, the last key name remains.
        TRQObject::SetDBName(Value->DBName());
        Attach();
    }
}

QString TAreaPropertyBaseItem::GetLogClassName() const
{
    return QStringLiteral("orgArea");
}

void TAreaPropertyBaseItem::BatchSaveToDB(IBatchCallList *Batch)
{
    if (IsSaved())
        return;
    TRQObject::BatchSaveToDB(Batch);
}

void TAreaPropertyBaseItem::BatchAddDone(IBatchCall &Call)
{
    // The base handler runs first, because SettleArea tests whether the area's items are saved,
    // this one included.
    TRQObject::BatchAddDone(Call);
    SettleArea(Call);
}

void TAreaPropertyBaseItem::BatchModDone(IBatchCall &Call)
{
    TRQObject::BatchModDone(Call);
    SettleArea(Call);
}

// Marks the area as saved once the last of its items is settled. Example: the directory name and
// the URL name were both changed. The first handler finds the other item still unsaved and
// returns; the second finds both saved and settles the area. A failed call leaves the area
// untouched.
void TAreaPropertyBaseItem::SettleArea(IBatchCall &Call)
{
    TOrgArea *area = Area();
    if (!area || !Call.Succeeded())
        return;
    const IBatchCallList *batch = Call.Batch();
    // Without a batch there are no other calls to wait for.
    if (!batch) {
        area->SetSaved();
        return;
    }
    // An area with a call of its own in the batch is settled by that call.
    for (int i = 0; i < batch->Count(); ++i) {
        const IBatchCall *c = batch->GetItem(i);
        if (c && c->OwnerObject() == area)
            return;
    }
    if (!area->AllOwnCallsSucceeded(*batch))
        return;
    // Every item of the area that had a call must be settled by now (handlers run in call order).
    for (TAreaPropertyBaseItem *item : {static_cast<TAreaPropertyBaseItem *>(area->ADSyncItem()),
                                        static_cast<TAreaPropertyBaseItem *>(area->URLOverride()),
                                        static_cast<TAreaPropertyBaseItem *>(area->OTokOverride())}) {
        if (item && !item->IsSaved())
            return;
    }
    area->SetSaved();
}

// --- TADSyncItem ---

TADSyncItem::TADSyncItem(TOrgArea *Area, const QString &Name, bool AsNew)
    : TAreaPropertyBaseItem(Area, Name, AsNew)
{
    if (Area)
        Attach();
}

TADSyncItem::~TADSyncItem()
{
    // Detach calls into the area, so an area must still exist when an item attached to it is
    // destroyed.
    if (Area())
        Detach();
}

void TADSyncItem::Attach()
{
    Area()->SetADSyncItem(this);
}

void TADSyncItem::Detach()
{
    // Clears the area's pointer only while it is this item, so destroying a replaced item leaves
    // its successor attached.
    if (Area()->ADSyncItem() == this)
        Area()->SetADSyncItem(nullptr);
}

// Serves new and changed items alike, since BatchAdd forwards here, and finishes through
// BatchModDone in both cases.
void TADSyncItem::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("ADSyncNameChange"),
        {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("ad_sync_name"), Value()}, QString(), 0,
        [this](IBatchCall &c) { BatchModDone(c); }, this);
}

bool TADSyncItem::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TADSyncItem::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    // Err is overwritten on success too, so a message from an earlier check does not survive.
    Err = err.Msg;
    return ok;
}

bool TADSyncItem::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    // The gaps between the ranges shut out 127 to 160 and 173.
    static const TCharSet chars({{32, 126}, {161, 172}, {174, 255}});
    return ValidateText(Value, Err, 0, CodePageDefault, chars, false, 80);
}

// --- TURLOverride ---

TURLOverride::TURLOverride(TOrgArea *Area, const QString &Name, bool AsNew)
    : TAreaPropertyBaseItem(Area, Name, AsNew)
{
    if (Area)
        Attach();
}

TURLOverride::~TURLOverride()
{
    if (Area())
        Detach();
}

void TURLOverride::Attach()
{
    Area()->SetURLOverride(this);
}

void TURLOverride::Detach()
{
    if (Area()->URLOverride() == this)
        Area()->SetURLOverride(nullptr);
}

void TURLOverride::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("PellorUrlCompanyNameChange"),
        {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("pellor_url_company_name"), Value()},
        QString(), 0, [this](IBatchCall &c) { BatchModDone(c); }, this);
}

bool TURLOverride::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TURLOverride::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    Err = err.Msg;
    return ok;
}

bool TURLOverride::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    // Uppercase letters, hyphens and dots lie outside these ranges: my_firm2 fits them, My-Firm
    // does not.
    static const TCharSet chars({{'0', '9'}, {'_', '_'}, {'a', 'z'}});
    return ValidateText(Value, Err, 0, CodePageNone, chars, false, 80);
}

// --- TOTokOverride ---

namespace {
// Serves as the text of every credentials item, because key and secret are kept in fields of their
// own.
const QString OTokText = QStringLiteral("Open Tok credentials");
}

// An empty secret stays empty instead of being encrypted, so Secret() still shows that there is
// none.
TOTokOverride::TOTokOverride(TOrgArea *Area, const QString &ApiKey, const QString &PlainSecret)
    : TAreaPropertyBaseItem(Area, OTokText, true), FApiKey(ApiKey),
      FSecret(PlainSecret.isEmpty() ? QString() : ModelSession().EncryptWithServerKey(PlainSecret))
{
    if (Area)
        Attach();
}

// The TLoaded tag keeps this constructor apart from the public one, whose other parameters have
// the same types. The secret goes in unchanged, as it already has its stored form.
TOTokOverride::TOTokOverride(TLoaded, TOrgArea *Area, const QString &ApiKey, const QString &StoredSecret)
    : TAreaPropertyBaseItem(Area, OTokText, false), FApiKey(ApiKey), FSecret(StoredSecret)
{
    if (Area)
        Attach();
}

TOTokOverride *TOTokOverride::CreateLoaded(TOrgArea *Area, const QString &ApiKey, const QString &StoredSecret)
{
    return new TOTokOverride(TLoaded{}, Area, ApiKey, StoredSecret);
}

TOTokOverride::~TOTokOverride()
{
    FSecret.fill(QLatin1Char('\0'));
    if (Area())
        Detach();
}

void TOTokOverride::Attach()
{
    Area()->SetOTokOverride(this);
}

void TOTokOverride::Detach()
{
    if (Area()->OTokOverride() == this)
        Area()->SetOTokOverride(nullptr);
}

// Marks both the item and its area as changed. FSecret is left alone, so the next save sends the
// new key with the secret already held.
void TOTokOverride::SetApiKey(const QString &Text)
{
    if (Text == FApiKey)
        return;
    FApiKey = Text;
    SetChanged();
    if (Area())
        Area()->SetChildChanged(this);
}

// Compares stored forms, so the same plain text counts as unchanged only if encrypting it gives
// the same result again. An empty text clears the secret.
void TOTokOverride::SetSecret(const QString &PlainText)
{
    const QString stored = PlainText.isEmpty() ? QString() : ModelSession().EncryptWithServerKey(PlainText);
    if (stored == FSecret)
        return;
    FSecret = stored;
    SetChanged();
    if (Area())
        Area()->SetChildChanged(this);
}

// Key and secret go out together even if only one of them changed, the secret in its stored form.
void TOTokOverride::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("OpenTokCredentialsChange"),
        {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("opentok_api_key"), FApiKey,
         QStringLiteral("opentok_secret"), FSecret},
        QStringLiteral("opentok_secret"), 0, [this](IBatchCall &c) { BatchModDone(c); }, this);
}

// --- Lists ---

TADSyncList::TADSyncList(TOrgAreaList &Areas, IBatchCallList *Batch) : FAreas(Areas)
{
    // An own batch runs Read inside this constructor, so FAreas must be set before the call is
    // added.
    AddRead(QStringLiteral("ADSyncNameGetByCurrent"), Batch, QStringLiteral("TADSyncList"),
            [this](IBatchCall &c) { Read(c); });
}

TADSyncList::~TADSyncList()
{
    // Items still attached call into their areas while being destroyed, so those areas must
    // outlive the list.
    FreeObjects();
}

void TADSyncList::Read(IBatchCall &Call)
{
    ReadNamedItems<TADSyncItem>(*this, FAreas, Call, QStringLiteral("ad_sync_name"));
}

TURLOverrideList::TURLOverrideList(TOrgAreaList &Areas, IBatchCallList *Batch) : FAreas(Areas)
{
    AddRead(QStringLiteral("PellorUrlCompanyNameGetByCurrent"), Batch, QStringLiteral("TURLOverrideList"),
            [this](IBatchCall &c) { Read(c); });
}

TURLOverrideList::~TURLOverrideList()
{
    FreeObjects();
}

void TURLOverrideList::Read(IBatchCall &Call)
{
    ReadNamedItems<TURLOverride>(*this, FAreas, Call, QStringLiteral("pellor_url_company_name"));
}

TOTokOverrideList::TOTokOverrideList(TOrgAreaList &Areas, IBatchCallList *Batch) : FAreas(Areas)
{
    AddRead(QStringLiteral("OpenTokCredentialsGetByCurrent"), Batch, QStringLiteral("TOTokOverrideList"),
            [this](IBatchCall &c) { Read(c); });
}

TOTokOverrideList::~TOTokOverrideList()
{
    FreeObjects();
}

// Unlike the named items, a row counts when either field is filled: a key without a secret makes
// an item, a row with both empty makes none.
void TOTokOverrideList::Read(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (Call.ResultCode() != 0 || !rows.HasRows())
        return;
    const int area = rows.Column(QStringLiteral("orgarea_name"));
    const int key = rows.Column(QStringLiteral("opentok_api_key"));
    const int secret = rows.Column(QStringLiteral("opentok_secret"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        TOrgArea *a = FAreas.FindArea(rows.Str(r, area));
        if (!a)
            continue;
        const QString apiKey = rows.Str(r, key);
        QString stored = rows.Str(r, secret);
        if (!apiKey.isEmpty() || !stored.isEmpty()) {
            // The item keeps the secret it was read with, so a later change of the key alone sends it back.
            TOTokOverride *item = TOTokOverride::CreateLoaded(a, apiKey, stored);
            Add(item);
            item->SetSaved();
            a->SetSaved();
        }
        // QString detaches from shared data before writing, so the item just made keeps its own
        // secret.
        stored.fill(QLatin1Char('\0'));
    }
}
