// The routing search order: per organisation area and routed contact source
// type an ordered list of rows, each a set of contact-data keys. A routing row
// belongs to the first search-order row whose key set equals its keys.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/contactsourcetype.h"

#include <QList>

#include <memory>

class TRoutOrder;
class TUdataList;

class TRoutOrderRow : public TRQObject
{
public:
    TRoutOrderRow() = default;
    // A new row (Id -1 for one not yet stored) of the order: its area and owner, no keys, the order's
    // available keys.
    TRoutOrderRow(int Id, TRoutOrder *Order);
    QString ClassName() const override { return QStringLiteral("TRoutOrderRow"); }

    TRoutOrder *Order() const { return FOrder; }
    // Null does nothing. The first key makes the row new again (a deleted row is taken back).
    void AddKey(TRQObject *Key);
    // The last key going marks the row deleted; the key becomes available again.
    void RemoveKey(TRQObject *Key);
    // The key at Index, null beyond.
    TRQObject *GetKeys(int Index) const;
    // Replaces the key at Index (null removes it; beyond the last key adds it).
    void SetKeys(int Index, TRQObject *Key);
    int KeyCount() const { return int(FKeys.size()); }
    const QList<TRQObject *> &Keys() const { return FKeys; }
    // The keys of the contact source type the row does not use.
    const QList<TRQObject *> &AvailableKeys() const { return FAvailable; }
    // 1-based place in the order.
    int Position() const;
    // The same number of keys and each of Keys found by key name among the row's.
    bool SameKeys(const QList<TRQObject *> &Keys) const;

    // ARoutingSearchOrderAdd (a row without keys is not stored), then ChangeInDB.
    void AddToDB() override;
    // ARoutingSearchOrderClean, then one ARoutingSearchOrderAddKey per key in order.
    void ChangeInDB() override;

private:
    TRoutOrder *FOrder = nullptr;
    QList<TRQObject *> FKeys;
    QList<TRQObject *> FAvailable;
};

// The search order of one routed contact source type (a copy of the type) in one organisation area.
class TRoutOrder : public TContactSourceType
{
public:
    TRoutOrder() = default;
    // A copy of SourceType without rows; the key list is shared, not owned.
    TRoutOrder(const TContactSourceType &SourceType, TUdataList *UdataList);
    // The same, then Load(OrgArea).
    TRoutOrder(TRQObject *OrgArea, const TContactSourceType &SourceType, TUdataList *UdataList);
    ~TRoutOrder() override;
    QString ClassName() const override { return QStringLiteral("TRoutOrder"); }
    QString GetLogClassName() const override { return QStringLiteral("searchOrder"); }

    // The area's rows and their keys from the server; all marked saved.
    void Load(TRQObject *OrgArea);
    void RowsFromDB();
    void KeysFromDB();

    TRoutOrderRow *AddRow();
    // Removes and frees the row.
    void DeleteRow(TRoutOrderRow *Row);
    // Moves the row by Delta places (kept within the list); nothing when it would stay.
    void MoveRow(TRoutOrderRow *Row, int Delta);
    // The first row whose key set equals Keys; null.
    TRoutOrderRow *FindRowForKeys(const QList<TRQObject *> &Keys) const;
    int RowCount() const { return int(FRows.size()); }
    TRoutOrderRow *GetRow(int Index) const;
    // The 0-based index; -1.
    int GetRowPosition(const TRoutOrderRow *Row) const;
    // The keys of the contact source type.
    TRQObjectList *AvailableKeys() const;
    TUdataList *UdataList() const { return FUdataList; }

    // In one application-server transaction: with rows added, deleted or moved the whole order again
    // (ARoutingSearchOrderDelAll, then every row with keys), else the changed rows. Rows that lost
    // their keys leave the order and are freed once the transaction committed; a failure rolls back
    // and leaves the order and its rows as they were, marks included.
    void ChangeInDB() override;
    // Also every row.
    void SetSaved() override;

private:
    void SaveAllRowsToDB();
    void FreeRows();

    TUdataList *FUdataList = nullptr;
    QList<TRoutOrderRow *> FRows;
};

// One order per routed contact source type ("ivr", "chat", "emailserver", "callback"), in that order.
class TRoutOrderList : public TRQObjectList
{
public:
    explicit TRoutOrderList(TUdataList *UdataList);
    ~TRoutOrderList() override;
    TRoutOrderList(const TRoutOrderList &) = delete;
    TRoutOrderList &operator=(const TRoutOrderList &) = delete;
    QString ClassName() const override { return QStringLiteral("TRoutOrderList"); }

    TRoutOrder *GetItem(int Index) const { return static_cast<TRoutOrder *>(GetRQObject(Index)); }
    TContactTypeList *SourceTypes() const { return FTypes.get(); }

private:
    std::unique_ptr<TContactTypeList> FTypes;
};
