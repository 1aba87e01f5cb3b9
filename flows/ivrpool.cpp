/*
 * Loads the IVR pools and links them to media gateways, with each link held on both sides: the
 * pool lists the gateway and the gateway lists the pool. The list reads the pools first; once it
 * is given a gateway list, it reads the link rows and joins the two. Links made while loading
 * leave no change mark, while edits mark the pool child-changed, and a save then sends its full
 * set of gateway ids. Neither side owns the other, so a pool leaves its gateways before it goes.
 */
#include "ivrpool.h"

#include "connection/vqconnection.h"

TIvrPool::TIvrPool(const QString &IdText, const QString &Name, TIvrPoolList *List, TIvrPoolType PoolType)
    : TXKQObject(QString(), IdText, Name), FList(List), FPoolType(PoolType)
{
    // Whether this list exists decides if a pool can take gateways; the other methods test the
    // pointer and not the type.
    if (PoolType == IvrPoolTypeWithGateways)
        FGateways = std::make_unique<TGatewayList>();
}

TIvrPool::~TIvrPool()
{
    // Must run while the gateway list still exists: otherwise the gateways would keep pointers to
    // a destroyed pool.
    DropAllGateways();
}

// Returns -1 for a pool that takes no gateways or for a null gateway. Adding a gateway twice gives
// its existing index, with no second link and no change mark.
int TIvrPool::AddGateway(TMediaGateway *Gateway, bool Loading)
{
    if (!FGateways || !Gateway)
        return -1;
    const int index = FGateways->IndexOfObject(Gateway);
    if (index >= 0)
        return index;
    const int added = FGateways->Add(Gateway);
    Gateway->AddPool(this);
    if (!Loading)
        SetChildChanged();
    return added;
}

void TIvrPool::RemoveGateway(TMediaGateway *Gateway)
{
    // A gateway that is not in this pool is ignored, so the pool is not marked for a save that
    // would change nothing.
    if (!FGateways || !FGateways->Contains(Gateway))
        return;
    DropGateway(Gateway);
    SetChildChanged();
}

void TIvrPool::DropGateway(TMediaGateway *Gateway)
{
    if (FGateways)
        FGateways->Remove(Gateway);
    if (Gateway)
        Gateway->RemovePool(this);
}

void TIvrPool::DropAllGateways()
{
    if (!FGateways)
        return;
    // Ends because each pass takes out the last entry. Going from the end also means no index
    // shifts under the loop.
    while (FGateways->Count() > 0)
        DropGateway(FGateways->GetItem(FGateways->Count() - 1));
}

QString TIvrPool::GetCategory() const
{
    return QStringLiteral("IVR pool");
}

// Replaces the pool's whole set on the server, so removed gateways need no call of their own. The
// separator is sent along with the joined ids, and a pool without a gateway list sends an empty
// text.
void TIvrPool::BatchMod(IBatchCallList *Batch)
{
    const QString separator = QStringLiteral("~");
    Batch->AddCall(QStringLiteral("RQSetIvrSubscriptionGateways_2"),
                   {QStringLiteral("IvrPoolId"), Id(), QStringLiteral("GatewayIdList"),
                    FGateways ? FGateways->IdsText(separator) : QString(), QStringLiteral("Separator"), separator},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// ---- TIvrPoolList -----------------------------------------------------------------------------------

TIvrPoolList::TIvrPoolList(IBatchCallList *Batch)
{
    SetSorted(false);
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TIvrPoolList"), QStringLiteral("Create"));
    // Given a caller's batch, the list stays empty until that batch has run, and it must outlive
    // the batch because the callback fills it.
    batch->AddCall(QStringLiteral("RQGetSubscriptionIvrPools_2"), {QStringLiteral("IvrPoolId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadPools(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

TIvrPoolList::~TIvrPoolList()
{
    FreeObjects();
}

void TIvrPoolList::ReadPools(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!Call.Succeeded() || !rows.HasRows())
        return;
    const int id = rows.Column(QStringLiteral("ivr_pool_id"));
    const int name = rows.Column(QStringLiteral("ivr_pool_name"));
    const int type = rows.Column(QStringLiteral("ivr_pool_type_id"));
    const int typeName = rows.Column(QStringLiteral("ivr_pool_type_name"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        const auto poolType = TIvrPoolType(rows.Int(r, type));
        auto *pool = new TIvrPool(QString::number(rows.Int(r, id)), rows.Str(r, name), this, poolType);
        // The first name seen for a type is kept, so later rows of the same type do not overwrite
        // it.
        if (!FPoolTypeNames.contains(poolType))
            FPoolTypeNames.insert(poolType, rows.Str(r, typeName));
        pool->SetSaved();
        Add(pool);
    }
}

void TIvrPoolList::SetGatewayList(TGatewayList *List)
{
    if (List == FGatewayList)
        return;
    // The old links are cut while the old gateways still exist, since each of them is told to
    // forget the pool. Keep the previous list alive until this returns.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->DropAllGateways();
    FGatewayList = List;
    if (FGatewayList)
        LoadGateways(nullptr);
}

void TIvrPoolList::LoadGateways(IBatchCallList *Batch)
{
    // Depends on the pools being there already: called before the pool read has run, it queues
    // nothing.
    if (Count() == 0)
        return;
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TIvrPoolList"), QStringLiteral("LoadGateways"));
    batch->AddCall(QStringLiteral("RQGetIvrSubscriptionGateways_2"),
                   {QStringLiteral("IvrPoolId"), 0, QStringLiteral("GatewayId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadGateways(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TIvrPoolList::ReadGateways(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!Call.Succeeded() || !rows.HasRows() || !FGatewayList)
        return;
    const int poolCol = rows.Column(QStringLiteral("ivr_pool_id"));
    const int gatewayCol = rows.Column(QStringLiteral("gateway_id"));
    TIvrPool *pool = nullptr;
    int poolId = 0;
    bool looked = false;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int id = int(rows.Int(r, poolCol));
        // The last pool is remembered, found or not, so pool ids 5, 5, 5, 8 need two lookups
        // instead of four. The looked flag covers the first row, whose id could equal the initial
        // 0.
        if (!looked || id != poolId) {
            pool = FindPool(id);
            poolId = id;
            looked = true;
        }
        if (!pool || !pool->Gateways())
            continue;
        // Gateways missing from the current list are skipped. Loading is true because these links
        // are already stored and must not count as edits.
        if (TMediaGateway *gateway = FGatewayList->FindGateway(int(rows.Int(r, gatewayCol))))
            pool->AddGateway(gateway, true);
    }
}
