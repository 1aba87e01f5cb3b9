// The routing of one organisation area and one contact source type: ordered
// routing rows, each with contact-data key conditions and an ordered list of
// destinations, each destination carrying the escalation constraint that
// decides when the contact moves on. An IVR row may hold the place-in-queue
// mark of its first queue; per first queue at most one row holds it.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QHash>
#include <QList>
#include <QString>

#include <limits>
#include <memory>

class IProviderDataSet;
class TContactSourceType;
class TDomain;
class TDomainList;
class TEscConstr;
class TEscConstrList;
class TOrgArea;
class TRoutOrder;
class TRoutOrderRow;
class TRouting;
class TRoutingList;
class TUdata;
class TUdataList;

// Destination types, in the order of their texts.
enum TRoutDestType : quint8 {
    rdtPull = 0,      // "Waiting list"
    rdtPush = 1,      // "Queue"
    rdtAgent = 2,     // "Agent"
    rdtExternal = 3,  // "External"
    rdtEscPoint = 4,  // "Escalation point"
    rdtEndRoute = 5,  // "End route"
    rdtNone = 6,      // not chosen yet; never sent
};

// The text of a type; empty for rdtNone.
// The comma text of a string list: items with blanks, commas or quotes in double quotes (quotes doubled).
QString RoutingCommaText(const QStringList &Items);
QString RoutDestTypeText(int DestType);
// The type of a text; rdtNone for any other text.
int RoutDestTypeOfText(const QString &Text);
// Icon numbers of the non-queue types in the shared miscellaneous image list.
inline constexpr int RoutIconAgent = 10;
inline constexpr int RoutIconExternal = 11;
inline constexpr int RoutIconEscPoint = 9;
inline constexpr int RoutIconEndRoute = 14;

class TRoutDest : public TRQObject
{
public:
    TRoutDest() = default;
    // Empty texts, new, the row's list's default constraint, no queue.
    TRoutDest(TRouting *Routing, int DestType);
    // A saved destination from the current row of the destination provider.
    static TRoutDest *CreateFromRow(TRouting *Routing, const IProviderDataSet &Row);
    QString ClassName() const override { return QStringLiteral("TRoutDest"); }

    int DestType() const { return FDestType; }
    // Another type: no queue, empty texts, the type's icon; changed.
    void SetDestType(int DestType);
    TEscConstr *Constraint() const { return FConstraint; }
    void SetConstraint(TEscConstr *Constraint);
    // The chosen queue, agent or escalation point; null clears the destination.
    void SetDomain(TRQObject *Item);
    TDomain *Domain() const { return FDomain; }
    TRouting *Routing() const { return FRouting; }
    int Position() const { return FPosition; }
    // For queues: the service icon number of the type's distribution; else the type's icon; -1 for none.
    int Icon() const { return FIcon; }
    // The constraint's base is "noEscalation" (never without a constraint).
    bool IsNoEscalation() const;

    // The inherited setter; the key text follows, for queues the queue is looked up again.
    void SetValue(const QString &Value) override;
    // ARoutingAddDest; nothing for rdtNone. Without a constraint ERQException.
    void AddToDB() override;
    void ChangeInDB() override { AddToDB(); }
    // Type, constraint and icon (no queue, no position).
    void Assign(const TRQObject &Template) override;

private:
    void UpdateIcon();

    TRouting *FRouting = nullptr;
    int FDestType = rdtNone;
    TDomain *FDomain = nullptr;
    TEscConstr *FConstraint = nullptr;
    int FPosition = 0;
    int FIcon = -1;
};

class TRouting : public TRQObject
{
public:
    TRouting() = default;
    // A new row: route id as text, empty value, no keys or destinations, no mark.
    TRouting(int RouteId, TRQObject *OrgArea, TRoutingList *RoutingList);
    ~TRouting() override;
    QString ClassName() const override { return QStringLiteral("TRouting"); }

    TRoutingList *RoutingList() const { return FRoutingList; }

    // In an own transaction: ARoutingAdd (the id comes back), keys and destinations; then the log entry.
    void AddToDB() override;
    // In an own transaction: ARoutingChange, keys and destinations; then the log entry.
    void ChangeInDB() override;
    // ARoutingDel and the log entry (no transaction of its own).
    void DelInDB() override;
    // Copies of the keys and destinations of Source, all new; the mark is not copied.
    void Assign(const TRQObject &Source) override;
    QString GetCategory() const override;
    QString GetLogClassName() const override { return QStringLiteral("routing"); }
    void SetSaved() override;

    int KeyCount() const { return int(FKeys.size()); }
    TUdata *GetUdata(int Index) const;
    // A copy of Key at Index (replacing another key, or appended beyond the end); null removes the key.
    void SetUdata(int Index, TUdata *Key);
    // Loading: a saved copy of Key with Value appended.
    void AddKey(TUdata *Key, const QString &Value);
    const QList<TUdata *> &Keys() const { return FKeys; }

    int DestCount() const { return int(FDests.size()); }
    TRoutDest *GetDest(int Index) const;
    const QList<TRoutDest *> &Dests() const { return FDests; }
    // A new destination of that type appended; the row changed.
    TRoutDest *AddDest(int DestType);
    // A new destination of that type inserted at Index; the row changed.
    TRoutDest *InsertDest(int Index, int DestType);
    // Takes the destination out and frees it; the row changed.
    void DeleteDest(TRoutDest *Dest);
    // Loading.
    void AppendLoadedDest(TRoutDest *Dest) { FDests << Dest; }
    void SortDestsByPosition();

    bool IsSourceEscPoint() const;
    bool IsQueueable() const;
    // The effective mark: the stored flag of a queueable row.
    bool PlaceInQueue() const;
    bool StoredPlaceInQueue() const { return FPlaceInQueue; }
    void LoadPlaceInQueue(bool Flag) { FPlaceInQueue = Flag; }
    // Setting the mark takes it from every other row with the same first destination.
    void SetPlaceInQueue(bool Value);
    int IndexOfDestType(int DestType, int From) const;
    bool GetAllowEscPoint(int Index) const;
    TRoutOrderRow *SearchOrderRow() const;
    // 0 for the sourceEscPoint row, the 1-based place of the search-order row, else the highest integer.
    int SearchOrderPosition() const;
    bool IsOutsideSearchOrder() const;
    TContactSourceType *SourceType() const;
    TEscConstrList *Constraints() const;
    void BuildGuiName();
    void RoutsAndDestsToDB();

    static constexpr int OutsidePosition = std::numeric_limits<int>::max();

private:
    void WriteRow(const QString &Method, const QString &Operation);

    TRoutingList *FRoutingList = nullptr;
    QList<TUdata *> FKeys;
    QList<TRoutDest *> FDests;
    bool FPlaceInQueue = false;
};

class TRoutingList : public TRQObjectList
{
public:
    // Reads everything: value sets, search order, rows, keys, constraints, destinations; then sorts.
    TRoutingList(TOrgArea *OrgArea, TContactSourceType *SourceType, TUdataList *UdataList, TDomainList *Domains);
    ~TRoutingList() override;
    TRoutingList(const TRoutingList &) = delete;
    TRoutingList &operator=(const TRoutingList &) = delete;
    QString ClassName() const override { return QStringLiteral("TRoutingList"); }

    TRouting *GetItem(int Index) const { return static_cast<TRouting *>(GetRQObject(Index)); }
    TOrgArea *OrgArea() const { return FOrgArea; }
    TContactSourceType *SourceType() const { return FSourceType; }
    TDomainList *Domains() const { return FDomains; }
    TRoutOrder *SearchOrder() const { return FSearchOrder.get(); }
    TEscConstrList *Constraints() const { return FConstraints.get(); }
    TUdataList *UdataList() const { return FUdataList; }

    // A new row (id 0) of the area, not added.
    TRouting *NewRouting();
    int IndexOfQueueRow(const QString &FirstDestValue, const TRouting *Skip) const;
    bool FindQueueRow(const QString &FirstDestValue, int &N, const TRouting *Skip) const;
    // Takes Order (freeing another one) and sorts again.
    void SetSearchOrder(TRoutOrder *Order);
    void SortBySearchOrder();
    // One transaction: from the last row to the first every deleted or unflagged row, then the flagged
    // rows in list order.
    void SaveAll2DB(bool MarkAsSaved) override;

    void FillFromDB();
    void GetKeysFromDB(TUdataList *UdataList);
    void GetDestsFromDB();

private:
    void OpenProvider(IProviderDataSet &DataSet, const QString &Operation);
    // The rows by route id, for the readers of keys and destinations.
    QHash<QString, TRouting *> RowsById() const;
    static TRouting *RowForId(const QHash<QString, TRouting *> &Rows, const QString &RouteId, const QString &Operation);

    TOrgArea *FOrgArea = nullptr;
    TContactSourceType *FSourceType = nullptr;
    TDomainList *FDomains = nullptr;
    TUdataList *FUdataList = nullptr;
    std::unique_ptr<TRoutOrder> FSearchOrder;
    std::unique_ptr<TEscConstrList> FConstraints;
};
