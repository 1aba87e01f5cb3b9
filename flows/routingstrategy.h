// Routing strategies and the routing object of the dialogue flows. A
// strategy tells the service node where a call goes (a side exit, a call
// parameter, an automatic service or a route request) and within which
// limits; a routing object hands the call of a flow to one strategy.
#pragma once

#include "flowobject.h"
#include "routingsupport.h"

#include "model/xkqobject.h"

#include <QString>

#include <memory>

class TAutoServiceList;
class TCallParamStore;
class TCallParameter;
class TDialogFlowList;
class TQuorRoutingList;
class TRoutingStrategyList;
class TSideExitList;

// Strategy types that have a target.
enum TRoutingStrategyType { rstSideExit = 3, rstCallParameter = 5, rstAutoService = 8, rstRouteRequest = 9 };
// Target types: an object given by its id, or the call parameter.
enum TRoutingTargetType { rttObject = 1, rttCallParameter = 2 };

class TRoutingStrategy : public TXKQObject
{
public:
    explicit TRoutingStrategy(TRoutingStrategyList *List = nullptr, int Id = 0, const QString &Name = QString());
    QString ClassName() const override { return QStringLiteral("TRoutingStrategy"); }

    TRoutingStrategyList *List() const { return FList; }
    TCallParameter *CallParameter() const { return FCallParameter; }
    void SetCallParameter(TCallParameter *Param) { SetChangedField(*this, Param, FCallParameter); }
    int ConnectMethod() const { return FConnectMethod; }
    void SetConnectMethod(int Value) { SetChangedField(*this, Value, FConnectMethod); }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetChangedField(*this, Text, FDescription); }
    int MaxInQueue() const { return FMaxInQueue; }
    void SetMaxInQueue(int Value) { SetChangedField(*this, Value, FMaxInQueue); }
    int MaxIterations() const { return FMaxIterations; }
    void SetMaxIterations(int Value) { SetChangedField(*this, Value, FMaxIterations); }
    int MaxWaitTime() const { return FMaxWaitTime; }
    void SetMaxWaitTime(int Value) { SetChangedField(*this, Value, FMaxWaitTime); }
    int StrategyTypeId() const { return FStrategyTypeId; }
    // A new type also sets the target type: the call parameter for type 5, an object for any other.
    void SetStrategyType(int Type);
    int SubType() const { return FSubType; }
    void SetSubType(int Value) { SetChangedField(*this, Value, FSubType); }
    int TargetId() const { return FTargetId; }
    int TargetType() const { return FTargetType; }

    // By type: the side exit, automatic service or route request of TargetId, the call parameter for type
    // 5; null for any other type.
    TRQObject *GetTarget() const;
    // For types 3, 8 and 9 the object's id (0 for none) with target type 1; for type 5 the call parameter
    // with target type 2; other types are left alone.
    void SetTarget(TRQObject *Target);

    // The values the insert and the change send.
    int SentTargetId() const;
    int SentCallParameterId() const;
    int SentMaxIterations() const;

    QString GetCategory() const override { return QStringLiteral("Routing strategies"); }
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;

    void ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols);

private:
    QVariantList FieldParams() const;

    TRoutingStrategyList *FList;
    TCallParameter *FCallParameter = nullptr;
    int FConnectMethod = 0;
    QString FDescription;
    int FMaxInQueue = 0;
    int FMaxIterations = 1;
    int FMaxWaitTime = 300;
    int FStrategyTypeId = rstRouteRequest;
    int FSubType = 11;
    int FTargetId = 0;
    int FTargetType = rttObject;
};

// The strategy catalogue (owning the strategies), linked to the catalogues the targets come from.
class TRoutingStrategyList : public TXKQObjectList
{
public:
    TRoutingStrategyList();
    ~TRoutingStrategyList() override;

    TCallParamStore *Store() const { return FStore; }
    void SetStore(TCallParamStore *Store) { FStore = Store; }
    TSideExitList *SideExits() const { return FSideExits; }
    void SetSideExits(TSideExitList *List) { FSideExits = List; }
    TAutoServiceList *AutoServices() const { return FAutoServices; }
    void SetAutoServices(TAutoServiceList *List) { FAutoServices = List; }
    TQuorRoutingList *RouteRequests() const { return FRouteRequests; }
    void SetRouteRequests(TQuorRoutingList *List) { FRouteRequests = List; }
    // The flows whose routing objects follow a reload.
    void SetFlowList(TDialogFlowList *Flows) { FFlows = Flows; }

    TRoutingStrategy *GetItem(int Index) const { return static_cast<TRoutingStrategy *>(GetRQObject(Index)); }
    TRoutingStrategy *GetById(int Id) const
    {
        return static_cast<TRoutingStrategy *>(TXKQObjectList::GetById(Id));
    }

    // Adds the read of every strategy; without a batch one of its own runs at once as "v1/batch". The
    // present strategies are freed once the reply was read: the loaded routing objects then point at the
    // new strategy of their old one's id (none when it is gone).
    void Load(IBatchCallList *Batch);
    void ReadRows(IBatchCall &Call);

private:
    void RebindRoutingObjects();

    TCallParamStore *FStore = nullptr;
    TSideExitList *FSideExits = nullptr;
    TAutoServiceList *FAutoServices = nullptr;
    TQuorRoutingList *FRouteRequests = nullptr;
    TDialogFlowList *FFlows = nullptr;
    // The strategies of before a reload, until its reply was read.
    std::unique_ptr<TXKQObjectList> FOld;
};

class TRoutingObject : public TFlowObject
{
public:
    TRoutingObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TRoutingObject"); }

    TRoutingStrategy *Strategy() const { return FStrategy; }
    void SetStrategy(TRoutingStrategy *Strategy) { SetChangedField(*this, Strategy, FStrategy); }
    // The catalogue was read again: the strategy of the same id (none when it is gone), no change mark.
    void RebindStrategy(const TRoutingStrategyList &Strategies);

    QString GetDetailsProcName() const override { return QStringLiteral("RQGetRoutingObjects_2"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    TRoutingStrategy *FStrategy = nullptr;
};

// Makes type 11 a TRoutingObject (unless a class is registered for it already).
void RegisterRoutingObjectClass();
