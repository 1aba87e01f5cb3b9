// Route requests and the service node's queues. A route request, the target
// of routing strategies of type 9, asks the router for an agent at an
// interval and hands it the call parameters of its server event. A queue
// ties a queue (domain) of the organisation to the start object of a flow at
// which its calls enter.
#pragma once

#include "routingsupport.h"

#include "model/xkqobject.h"

#include <QString>

#include <memory>

class TCallParamList;
class TCallParamStore;
class TDialogFlowList;
class TDomain;
class TDomainList;
class TQuorRoutingList;
class TStartObject;

class TQuorRouting : public TXKQObject
{
public:
    explicit TQuorRouting(TQuorRoutingList *List = nullptr, int Id = 0, const QString &Name = QString());
    ~TQuorRouting() override;
    QString ClassName() const override { return QStringLiteral("TQuorRouting"); }

    TQuorRoutingList *List() const { return FList; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetChangedField(*this, Text, FDescription); }
    int RequestInterval() const { return FRequestInterval; }
    void SetRequestInterval(int Value) { SetChangedField(*this, Value, FRequestInterval); }
    int PrioNoAnswer() const { return FPrioNoAnswer; }
    void SetPrioNoAnswer(int Value) { SetChangedField(*this, Value, FPrioNoAnswer); }
    int CPEventId() const { return FCPEventId; }
    QString CPEventName() const { return FCPEventName; }
    // The parameters handed to the router, built on first use (the event's parameters for a stored one).
    TCallParamList *GetCallParams();
    bool ParamsChanged() const { return FParamsChanged; }

    QString GetCategory() const override { return QStringLiteral("Quor routing"); }
    using TXKQObject::SaveToDB;
    // The base's save; then a failure of the list save made after the insert is raised.
    void SaveToDB(bool Reset) override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

    void ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols);

private:
    void AddDone(IBatchCall &Call);
    // The changed list as the order of the event, added to Batch.
    void AddParamListSave(IBatchCallList &Batch);
    void ParamsSaved(IBatchCall &Call);
    QVariantList FieldParams() const;

    TQuorRoutingList *FList;
    QString FDescription;
    int FCPEventId = 0;
    QString FCPEventName;
    int FRequestInterval = 30;
    int FPrioNoAnswer = 5;
    TParamListWatch FWatch;
    std::unique_ptr<TCallParamList> FParams;
    bool FParamsChanged = false;
    TPendingFailure FFailure;
};

// The route requests (owning them); knows the call-parameter store.
class TQuorRoutingList : public TXKQObjectList
{
public:
    // Adds the read of every route request; without a batch one of its own runs at once as "v1/batch".
    explicit TQuorRoutingList(IBatchCallList *Batch = nullptr, TCallParamStore *Store = nullptr);
    ~TQuorRoutingList() override;
    TCallParamStore *Store() const { return FStore; }
    void SetStore(TCallParamStore *Store) { FStore = Store; }
    TQuorRouting *GetItem(int Index) const { return static_cast<TQuorRouting *>(GetRQObject(Index)); }
    TQuorRouting *GetById(int Id) const { return static_cast<TQuorRouting *>(TXKQObjectList::GetById(Id)); }
    void ReadRows(IBatchCall &Call);

private:
    TCallParamStore *FStore = nullptr;
};

class TQuorQueue : public TXKQObject
{
public:
    // Named after the domain (Name without one).
    TQuorQueue(TDialogFlowList *FlowList = nullptr, const QString &Name = QString(), TDomain *Domain = nullptr);
    QString ClassName() const override { return QStringLiteral("TQuorQueue"); }

    TDialogFlowList *FlowList() const { return FFlowList; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetChangedField(*this, Text, FDescription); }
    // The domain's key name, copied when the domain is set.
    QString QueueName() const { return FQueueName; }
    TDomain *Domain() const { return FDomain; }
    // Stores the domain and copies its key name, without a change mark.
    void SetDomain(TDomain *Domain);
    TStartObject *StartObject() const { return FStartObject; }
    void SetStartObject(TStartObject *StartObject) { SetChangedField(*this, StartObject, FStartObject); }

    QString GetCategory() const override { return QStringLiteral("Quor queue"); }
    // A queue without a domain or a start object raises ERQException before any call is added.
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;

private:
    void CheckComplete(const char *Operation) const;
    QVariantList StartParams() const;

    TDialogFlowList *FFlowList;
    QString FDescription;
    QString FQueueName;
    TDomain *FDomain = nullptr;
    TStartObject *FStartObject = nullptr;
};

// The queues (owning them), read at once.
class TQuorQueueList : public TXKQObjectList
{
public:
    // Reads every queue (one direct call); a refused read gives an empty list.
    TQuorQueueList(TDialogFlowList *FlowList, TDomainList *Domains);
    ~TQuorQueueList() override;
    TDialogFlowList *FlowList() const { return FFlowList; }
    TDomainList *Domains() const { return FDomains; }
    TQuorQueue *GetItem(int Index) const { return static_cast<TQuorQueue *>(GetRQObject(Index)); }
    // The index of the queue of that domain; -1.
    int IndexOfDomain(const TDomain *Domain) const;

private:
    TDialogFlowList *FFlowList;
    TDomainList *FDomains;
};
