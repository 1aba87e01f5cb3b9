/*
 * Reads media gateways and their types from the database and writes single gateways back through
 * batch calls. Loading queues a call whose handler later turns the rows into objects, so a list
 * must outlive the batch it was given. A gateway holds plain pointers to its type and its pools. A
 * list that has its own type list owns its gateways, while one without merely refers to them.
 */
#include "gateway.h"

#include "ivrpool.h"

#include "connection/vqconnection.h"
#include "shell/core/ipaddress.h"

#include <QSet>

TGatewayTypeList::TGatewayTypeList(IBatchCallList *Batch)
{
    Load(Batch);
}

void TGatewayTypeList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TGatewayTypeList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetGatewayTypes_2"), {}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    // With the caller's batch the list stays unfilled until the caller executes it.
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TGatewayTypeList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!Call.Succeeded() || !rows.HasRows())
        return;
    const int id = rows.Column(QStringLiteral("gateway_type_id"));
    const int name = rows.Column(QStringLiteral("gateway_type_name"));
    // Both columns are needed; if either is missing, no type is added.
    if (id < 0 || name < 0)
        return;
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(new TGatewayType(int(rows.Int(r, id)), rows.Str(r, name), 0));
}

// ---- TMediaGateway ---------------------------------------------------------------------------------------

TMediaGateway::TMediaGateway(const QString &IpAddress, const QString &IdText, const QString &Name)
    : TXKQObject(IpAddress, IdText, Name)
{
}

TMediaGateway::~TMediaGateway()
{
    // The loop runs over a copy, so it stays valid if a pool calls RemovePool on this gateway
    // while dropping it.
    const QList<TIvrPool *> pools = FPools;
    for (TIvrPool *pool : pools)
        pool->DropGateway(this);
}

void TMediaGateway::SetIsActivated(bool Value)
{
    // Setting the value already held leaves the status alone, so no needless update is saved; the
    // other setters follow the same rule.
    if (Value != FIsActivated) {
        FIsActivated = Value;
        SetChanged();
    }
}

void TMediaGateway::SetGatewayGroup(int Value)
{
    if (Value != FGatewayGroup) {
        FGatewayGroup = Value;
        SetChanged();
    }
}

void TMediaGateway::SetMediaRelay(bool Value)
{
    if (Value != FMediaRelay) {
        FMediaRelay = Value;
        SetChanged();
    }
}

void TMediaGateway::SetGatewayType(TGatewayType *Value)
{
    if (Value != FGatewayType) {
        FGatewayType = Value;
        SetChanged();
    }
}

QString TMediaGateway::PoolNames() const
{
    QStringList names;
    for (const TIvrPool *pool : FPools)
        names << pool->GuiName();
    return names.join(QLatin1Char(','));
}

void TMediaGateway::AddPool(TIvrPool *Pool)
{
    // Null and repeated pools are ignored, so each pool is listed at most once.
    if (Pool && !FPools.contains(Pool))
        FPools.append(Pool);
}

void TMediaGateway::RemovePool(TIvrPool *Pool)
{
    FPools.removeAll(Pool);
}

bool TMediaGateway::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TMediaGateway::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    // Err is overwritten on success too, so a caller's earlier text does not survive the check.
    Err = err.Msg;
    return ok;
}

bool TMediaGateway::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    TIPv4Address address{};
    return CheckIPAddress(Value, false, address, Err);
}

QString TMediaGateway::GetCategory() const
{
    return QStringLiteral("Gateway");
}

QVariantList TMediaGateway::Fields() const
{
    // Names and values alternate in one flat list, which insert and update share; a new pair here
    // reaches both procedures. The type may be null, hence the static GetId that takes the
    // pointer.
    return {QStringLiteral("GatewayName"),   GuiName(),
            QStringLiteral("IpAddress"),     GetValue(),
            QStringLiteral("IsActivated"),   FIsActivated ? 1 : 0,
            QStringLiteral("GatewayTypeId"), TNamedObject::GetId(FGatewayType),
            QStringLiteral("GatewayGroup"),  FGatewayGroup,
            QStringLiteral("MediaRelay"),    FMediaRelay};
}

void TMediaGateway::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsSubscriptionGateways_2"), Fields(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{QStringLiteral("GatewayId"), QStringLiteral("INT")}});
}

void TMediaGateway::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // Without a delivered id the gateway keeps its old one and the base class is not told that the
    // insert is done.
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("GatewayId"), id))
        return;
    SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TMediaGateway::BatchMod(IBatchCallList *Batch)
{
    // The insert receives its id as an output parameter, whereas the update puts the known id in
    // front of the shared fields.
    Batch->AddCall(QStringLiteral("RQUpdSubscriptionGateways_2"),
                   QVariantList{QStringLiteral("GatewayId"), Id()} + Fields(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

void TMediaGateway::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelSubscriptionGateways_2"), {QStringLiteral("GatewayId"), Id()},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// ---- TGatewayList -----------------------------------------------------------------------------------

TGatewayList::TGatewayList()
{
    SetSorted(false);
}

TGatewayList::TGatewayList(IBatchCallList *Batch)
{
    SetSorted(false);
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TGatewayList"), QStringLiteral("Create"));
    // The types are queued before the gateways because ReadRows looks up each gateway's type in
    // FTypes, which has to be filled by then.
    FTypes = std::make_unique<TGatewayTypeList>(batch.Get());
    // Load gets a batch here and so does not execute it; both reads go out together below.
    Load(batch.Get());
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

TGatewayList::~TGatewayList()
{
    // FTypes exists only in a list that reads its gateways, so it doubles as the mark of
    // ownership. The gateways are freed here, before the member holding their types is destroyed.
    if (FTypes)
        FreeObjects();
}

QString TGatewayList::IdsText(const QString &Separator) const
{
    // Ids 3 and 7 with separator "," give "3,7"; an empty list gives an empty text.
    QStringList ids;
    for (int i = 0; i < Count(); ++i)
        ids << QString::number(GetItem(i)->Id());
    return ids.join(Separator);
}

void TGatewayList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TGatewayList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetSubscriptionGateways_2"), {QStringLiteral("GatewayId"), 0}, QString(),
                   0, [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TGatewayList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    // A failed call returns before the removal loop, so it never costs the list its gateways.
    if (!Call.Succeeded() || !rows.HasRows())
        return;
    const QStringList names = {QStringLiteral("gateway_id"),   QStringLiteral("gateway_name"),
                               QStringLiteral("ip_address"),   QStringLiteral("is_activated"),
                               QStringLiteral("gateway_group"), QStringLiteral("media_relay"),
                               QStringLiteral("gateway_type_id")};
    // c[k] is the column of names[k], so the order of names must match the indexes used below. One
    // missing column ends the read before any gateway is touched.
    QList<int> c;
    for (const QString &n : names)
        c << rows.Column(n);
    if (c.contains(-1))
        return;
    QSet<TMediaGateway *> delivered;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int id = int(rows.Int(r, c[0]));
        TMediaGateway *gateway = FindGateway(id);
        if (!gateway) {
            gateway = new TMediaGateway(rows.Str(r, c[2]), QString::number(id), rows.Str(r, c[1]));
            Add(gateway);
        } else {
            // A known gateway is updated in place, which keeps the pointers that pools hold to it
            // valid. Edits not yet saved are overwritten by the row.
            gateway->SetGuiName(rows.Str(r, c[1]));
            gateway->SetValue(rows.Str(r, c[2]));
        }
        // These fields are written directly because the setters would mark the gateway changed;
        // SetSaved then settles it as the server's state.
        gateway->FIsActivated = rows.Int(r, c[3]) != 0;
        gateway->FGatewayGroup = int(rows.Int(r, c[4]));
        gateway->FMediaRelay = rows.Int(r, c[5]) != 0;
        gateway->FGatewayType = FTypes ? FTypes->FindType(int(rows.Int(r, c[6]))) : nullptr;
        gateway->SetSaved();
        delivered.insert(gateway);
    }
    // Counting down keeps the remaining indexes valid after an extraction. With gateways 4, 5, 6
    // and rows for 4 and 6, index 1 is taken out and index 0 is still the right next one.
    for (int i = Count() - 1; i >= 0; --i) {
        TMediaGateway *gateway = GetItem(i);
        if (!delivered.contains(gateway)) {
            // The gateway is taken out before it is deleted, so the list never holds a dangling
            // pointer.
            ExtractByIndex(i);
            delete gateway; // leaves its pools first
        }
    }
}
