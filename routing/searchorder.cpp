/*
 * Holds the search order in memory as rows of keys and writes it back to the application server.
 * TRoutOrder::Load reads the rows first, then hangs the keys on them by row id, and marks the
 * result saved. Edits after that mark a row or the order itself, and this difference steers
 * TRoutOrder::ChangeInDB: a change of the order rewrites the whole list, while changes inside rows
 * are saved row by row. An order owns its rows, but the keys are pointers shared with the
 * TUdataList.
 */
#include "searchorder.h"

#include "routingcall.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/modelsession.h"
#include "model/udata.h"

#include <algorithm>

namespace {

// Names for the exception text of calls that start with area, media and direction.
// ARoutingSearchOrderAdd has a fourth argument for the new id, which gets no name here and so
// stays out of the text.
const QStringList &SearchOrderAreaNames()
{
    static const QStringList names{QStringLiteral("active_user"), QStringLiteral("orgarea_name"),
                                   QStringLiteral("media"), QStringLiteral("direction")};
    return names;
}

} // namespace

// ---- TRoutOrderRow ---------------------------------------------------------------------------------

TRoutOrderRow::TRoutOrderRow(int Id, TRoutOrder *Order)
    : TRQObject(QString(), QString::number(Id), Order ? Order->OrgArea() : nullptr, QString(), true),
      FOrder(Order)
{
    SetOwner(Order);
    if (Order) {
        // The row takes its own copy of the list, so using a key here leaves the available keys of
        // other rows alone. The keys themselves are shared pointers.
        if (TRQObjectList *keys = Order->AvailableKeys()) {
            for (TRQObject *k : *keys)
                FAvailable << k;
        }
    }
}

void TRoutOrderRow::AddKey(TRQObject *Key)
{
    if (!Key)
        return;
    // Must be tested before the append. A row emptied by RemoveKey is marked deleted, and its
    // first new key has to turn it back into a row to be stored.
    if (FKeys.isEmpty())
        SetNew();
    FKeys << Key;
    FAvailable.removeAll(Key);
    SetChanged();
}

void TRoutOrderRow::RemoveKey(TRQObject *Key)
{
    if (!Key || !FKeys.contains(Key))
        return;
    FKeys.removeAll(Key);
    if (FKeys.isEmpty())
        SetDeleted();
    SetChanged();
    FAvailable << Key;
}

TRQObject *TRoutOrderRow::GetKeys(int Index) const
{
    return (Index >= 0 && Index < FKeys.size()) ? FKeys.at(Index) : nullptr;
}

void TRoutOrderRow::SetKeys(int Index, TRQObject *Key)
{
    TRQObject *old = GetKeys(Index);
    if (old == Key)
        return;
    // Replacing in place keeps the key's position, which RemoveKey followed by AddKey would not:
    // the new key would land at the end, and a row with a single key would be marked deleted in
    // between.
    if (old && Key) {
        FKeys[Index] = Key;
        FAvailable.removeAll(Key);
        FAvailable << old;
        SetChanged();
    } else if (!old) {
        // The key is appended whatever Index was: with two keys, SetKeys(7, k) puts k at index 2.
        AddKey(Key);
    } else {
        RemoveKey(old);
    }
}

int TRoutOrderRow::Position() const
{
    // A row that is not in its order has index -1 and so gives 0, the same as a row without an
    // order.
    return FOrder ? FOrder->GetRowPosition(this) + 1 : 0;
}

// Compares by key name and ignores the sequence, so keys a, b match a row holding b, a. An empty
// list matches a row without keys.
bool TRoutOrderRow::SameKeys(const QList<TRQObject *> &Keys) const
{
    if (Keys.size() != FKeys.size())
        return false;
    return std::all_of(Keys.cbegin(), Keys.cend(), [this](const TRQObject *k) {
        return std::any_of(FKeys.cbegin(), FKeys.cend(),
                           [k](const TRQObject *own) { return own->DBName() == SafeDBName(k); });
    });
}

void TRoutOrderRow::AddToDB()
{
    if (FKeys.isEmpty())
        return;
    TAppSrvArgs args{SafeDBName(FOrder->OrgArea()), FOrder->GetMediaName(), FOrder->GetDirectionName(),
                     TAppSrvArg::Ref(0)};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingSearchOrderAdd"), QStringLiteral("AddToDB"), args,
                        SearchOrderAreaNames());
    // The server returns the new id through the Ref argument at index 3. It has to be set before
    // ChangeInDB, which addresses the row by its id.
    SetId(args.at(3).Value.toInt());
    ChangeInDB();
}

void TRoutOrderRow::ChangeInDB()
{
    // The stored keys are cleared first and then added again in list order, so a removed or moved
    // key needs no call of its own. The calls belong together; TRoutOrder::ChangeInDB wraps them
    // in a transaction.
    TAppSrvArgs clean{DBName()};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingSearchOrderClean"), QStringLiteral("ChangeInDB"), clean,
                        {QStringLiteral("active_user"), QStringLiteral("search_order_id")});
    for (TRQObject *key : std::as_const(FKeys)) {
        TAppSrvArgs args{Id(), key->DBName()};
        RoutingCall::Invoke(this, QStringLiteral("ARoutingSearchOrderAddKey"), QStringLiteral("SaveKeyToDB"),
                            args,
                            {QStringLiteral("active_user"), QStringLiteral("search_order_id"),
                             QStringLiteral("udata_key")});
    }
}

// ---- TRoutOrder ------------------------------------------------------------------------------------

TRoutOrder::TRoutOrder(const TContactSourceType &SourceType, TUdataList *UdataList)
    : TContactSourceType(SourceType.DBName(), SourceType.GuiName()), FUdataList(UdataList)
{
    TContactSourceType::Assign(SourceType);
}

TRoutOrder::TRoutOrder(TRQObject *OrgArea, const TContactSourceType &SourceType, TUdataList *UdataList)
    : TRoutOrder(SourceType, UdataList)
{
    Load(OrgArea);
}

TRoutOrder::~TRoutOrder()
{
    FreeRows();
}

void TRoutOrder::FreeRows()
{
    const QList<TRoutOrderRow *> rows = FRows;
    FRows.clear();
    qDeleteAll(rows);
}

// The sequence matters: both queries use the area, keys can be attached only to rows that exist,
// and SetSaved comes last because AddKey marks the rows new and changed.
void TRoutOrder::Load(TRQObject *OrgArea)
{
    SetOrgArea(OrgArea);
    RowsFromDB();
    KeysFromDB();
    SetSaved();
}

void TRoutOrder::RowsFromDB()
{
    FreeRows();
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingSearchOrderGetAll"));
    OpenCds(ds, TCdsCaller(this), QStringLiteral("RowsFromDB"), QStringLiteral("position"),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             SafeDBName(OrgArea()), QStringLiteral("media"), GetMediaName(), QStringLiteral("direction"),
             GetDirectionName()});
    for (; !ds.Eof(); ds.Next())
        FRows << new TRoutOrderRow(FieldIntDef(ds, QStringLiteral("search_order_id"), -1), this);
}

void TRoutOrder::KeysFromDB()
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingSearchOrderGetAllKeys"));
    OpenCds(ds, TCdsCaller(this), QStringLiteral("KeysFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             SafeDBName(OrgArea()), QStringLiteral("media"), GetMediaName(), QStringLiteral("direction"),
             GetDirectionName()});
    QString lastId;
    TRoutOrderRow *row = nullptr;
    for (; !ds.Eof(); ds.Next()) {
        const QString id = FieldStrDef(ds, QStringLiteral("search_order_id"), QString());
        // The row is looked up again when the id changes or the last lookup failed. For ids 5, 5,
        // 7 the search runs for the first and third records. Keys of a row that RowsFromDB did not
        // read are skipped.
        if (id != lastId || !row) {
            lastId = id;
            row = nullptr;
            for (TRoutOrderRow *r : std::as_const(FRows)) {
                if (r->DBName() == id) {
                    row = r;
                    break;
                }
            }
        }
        if (!row)
            continue;
        const QString keyName = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
        TRQObject *key = FUdataList ? FUdataList->FindKey(keyName) : nullptr;
        // A key the shared list does not know is created from the server's name and description
        // and added there, so the row keeps it and later lookups find it. SetSaved keeps it from
        // counting as a user's change.
        if (!key && FUdataList) {
            auto *u = new TUdata(QString(), keyName, FieldStrDef(ds, QStringLiteral("gui_description"), QString()));
            u->SetSaved();
            FUdataList->Add(u);
            key = u;
        }
        row->AddKey(key);
    }
}

TRoutOrderRow *TRoutOrder::AddRow()
{
    auto *row = new TRoutOrderRow(-1, this);
    FRows << row;
    SetChanged();
    return row;
}

void TRoutOrder::DeleteRow(TRoutOrderRow *Row)
{
    // Only a row found in this order is freed; a null or foreign pointer leaves everything as it
    // is.
    if (!FRows.removeOne(Row))
        return;
    delete Row;
    SetChanged();
}

void TRoutOrder::MoveRow(TRoutOrderRow *Row, int Delta)
{
    const int index = GetRowPosition(Row);
    if (index < 0)
        return;
    // With four rows, moving index 2 by +5 gives 7, clamped to 3. The upper bound cannot be
    // negative, since the row was found in the list.
    const int target = std::clamp(index + Delta, 0, RowCount() - 1);
    if (target == index)
        return;
    FRows.move(index, target);
    SetChanged();
}

TRoutOrderRow *TRoutOrder::FindRowForKeys(const QList<TRQObject *> &Keys) const
{
    for (TRoutOrderRow *r : FRows) {
        if (r->SameKeys(Keys))
            return r;
    }
    return nullptr;
}

TRoutOrderRow *TRoutOrder::GetRow(int Index) const
{
    return (Index >= 0 && Index < FRows.size()) ? FRows.at(Index) : nullptr;
}

int TRoutOrder::GetRowPosition(const TRoutOrderRow *Row) const
{
    return int(FRows.indexOf(const_cast<TRoutOrderRow *>(Row)));
}

TRQObjectList *TRoutOrder::AvailableKeys() const
{
    return FUdataList ? FUdataList->GetSubset(DBName()) : nullptr;
}

void TRoutOrder::SaveAllRowsToDB()
{
    TAppSrvArgs args{SafeDBName(OrgArea()), GetMediaName(), GetDirectionName()};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingSearchOrderDelAll"), QStringLiteral("SaveAllRowsToDB"),
                        args, SearchOrderAreaNames());
    for (TRoutOrderRow *r : std::as_const(FRows)) {
        // The server list is empty at this point. Rows without keys are left out, and the others
        // are marked new so that they are added again in list order, with fresh ids.
        if (r->IsDeleted())
            continue;
        r->SetNew();
        r->SaveToDB(false);
    }
}

void TRoutOrder::ChangeInDB()
{
    ModelSession().BeginTransaction();
    try {
        const bool anyDeleted =
            std::any_of(FRows.cbegin(), FRows.cend(), [](const TRoutOrderRow *r) { return r->IsDeleted(); });
        // A row that lost its keys cannot be dropped by saving the row alone, so the order is
        // marked changed and the whole list is written again.
        if (anyDeleted)
            SetChanged();
        if (IsSelfChanged()) {
            SaveAllRowsToDB();
        } else {
            for (TRoutOrderRow *r : std::as_const(FRows))
                r->SaveToDB(false);
        }
        // Sent once the transaction commits; dropped with a rollback.
        ModelSession().LogObjectChange(this, QString());
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Only now are the rows without keys gone on the server too.
    QList<TRoutOrderRow *> gone;
    for (TRoutOrderRow *r : std::as_const(FRows)) {
        if (r->IsDeleted())
            gone << r;
    }
    // The rows to drop were collected in a list of their own, so FRows is not altered while it is
    // being walked, and they leave FRows before they are freed.
    for (TRoutOrderRow *r : std::as_const(gone))
        FRows.removeOne(r);
    qDeleteAll(gone);
}

void TRoutOrder::SetSaved()
{
    TContactSourceType::SetSaved();
    for (TRoutOrderRow *r : std::as_const(FRows))
        r->SetSaved();
}

// ---- TRoutOrderList --------------------------------------------------------------------------------

TRoutOrderList::TRoutOrderList(TUdataList *UdataList) : FTypes(TContactTypeList::CreateRouted())
{
    // Unsorted, so the orders keep the sequence of FTypes. They start without area and rows; Load
    // has to be called on an order to fill it.
    SetSorted(false);
    SetOwnsObjects(true);
    for (int i = 0; i < FTypes->Count(); ++i)
        Add(new TRoutOrder(*FTypes->GetItem(i), UdataList));
}

TRoutOrderList::~TRoutOrderList()
{
    Clear();
}
