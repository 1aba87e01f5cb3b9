/*
 * Loads route requests and queues from the server into two lists and writes changes back through
 * batched procedure calls. Each entry adds its own insert, update or delete call to a batch, and
 * the completion callbacks take over new ids and settle the change marks. A route request also has
 * a lazily built call parameter list that is saved under the request's server event. A new request
 * therefore needs two steps: the insert yields the event id, then a second batch stores the list
 * under it. Queues have no such list, but refuse to be inserted or updated without a domain and a
 * start object.
 */
#include "quorqueue.h"

#include "callparam.h"
#include "dialogflow.h"
#include "startobject.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/domain.h"

namespace {

const QStringList RouteRequestColumns = {
    QStringLiteral("rq_route_request_id"), QStringLiteral("rq_route_request_name"), QStringLiteral("description"),
    QStringLiteral("request_interval"),    QStringLiteral("prio_no_answer"),        QStringLiteral("cp_event_id"),
    QStringLiteral("cp_event_name")};
// These are positions in the column index list that MapColumns fills, so their order must match
// RouteRequestColumns. For example, rrcPrio is 4 and selects prio_no_answer, the fifth name.
enum { rrcId, rrcName, rrcDescription, rrcInterval, rrcPrio, rrcEvent, rrcEventName };

QString QuorQueueDisplayName(const QString &Name, const TDomain *Domain)
{
    // Without a domain the passed name is shown; with one, its key name stands in when the display
    // name is empty.
    if (!Domain)
        return Name;
    return !Domain->GuiName().isEmpty() ? Domain->GuiName() : Domain->DBName();
}

} // namespace

// --- TQuorRouting ---

TQuorRouting::TQuorRouting(TQuorRoutingList *List, int Id, const QString &Name)
    : TXKQObject(QString(), Id > 0 ? QString::number(Id) : QString(), Name), FList(List), FWatch([this] {
          // Runs when the parameter list reports a change. The flag tells a save to write the
          // list, while the child mark keeps the request's own fields from counting as changed.
          FParamsChanged = true;
          SetChildChanged();
      })
{
}

TQuorRouting::~TQuorRouting() = default;

TCallParamList *TQuorRouting::GetCallParams()
{
    // The event id and store are taken at the first call only, so a store set on the list
    // afterwards does not reach parameters already built.
    if (!FParams)
        FParams = MakeEventParamList(Id() > 0, FCPEventId, FList ? FList->Store() : nullptr, FWatch);
    return FParams.get();
}

void TQuorRouting::ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols)
{
    SetId(int(Rows.Int(Row, Cols[rrcId])));
    SetGuiName(Rows.Str(Row, Cols[rrcName]));
    FDescription = Rows.Str(Row, Cols[rrcDescription]);
    FRequestInterval = int(Rows.Int(Row, Cols[rrcInterval]));
    FPrioNoAnswer = int(Rows.Int(Row, Cols[rrcPrio]));
    FCPEventId = int(Rows.Int(Row, Cols[rrcEvent]));
    FCPEventName = Rows.Str(Row, Cols[rrcEventName]);
    // Must come last, because setting the display name above can mark the object changed.
    SetSaved();
}

QVariantList TQuorRouting::FieldParams() const
{
    // Names and values alternate. Insert and update share this list, and the update puts the id in
    // front.
    return {QStringLiteral("RQRouteRequestName"), GuiName(),          QStringLiteral("Description"), FDescription,
            QStringLiteral("RequestInterval"),    FRequestInterval,   QStringLiteral("PrioNoAnswer"), FPrioNoAnswer};
}

void TQuorRouting::SaveToDB(bool Reset)
{
    // AddDone keeps its failures in FFailure instead of throwing inside the completion. Clearing
    // first stops an earlier save's failure from being raised again; raising comes after the base
    // save has finished.
    FFailure.Clear();
    TXKQObject::SaveToDB(Reset);
    FFailure.Raise();
}

void TQuorRouting::BatchAdd(IBatchCallList *Batch)
{
    // Always inserted: one left at its defaults must exist as well.
    Batch->AddCall(QStringLiteral("RQInsRouteRequests_2"), FieldParams(), QString(), 0,
                   [this](IBatchCall &Call) { AddDone(Call); }, this, {},
                   {DBParam::FaultMessage,
                    {QStringLiteral("RQRouteRequestId"), QStringLiteral("INT")},
                    {QStringLiteral("CPEventId"), QStringLiteral("INT")}});
}

void TQuorRouting::AddDone(IBatchCall &Call)
{
    qint64 id = 0, event = 0;
    if (!Call.Succeeded())
        return;
    // Both ids are needed: one identifies the request in later updates and deletes, the other is
    // the key for its parameter list. If either is missing, neither is stored and the base
    // completion is skipped.
    if (!Call.GetOutParamInt(QStringLiteral("RQRouteRequestId"), id) ||
        !Call.GetOutParamInt(QStringLiteral("CPEventId"), event)) {
        FFailure.KeepMessage(ClassName(), QStringLiteral("AddToDB"),
                             QStringLiteral("%1: The server did not return the new route request's identifiers.")
                                 .arg(GuiName()),
                             this);
        return;
    }
    SetId(int(id)); // the standard completion below settles the marks
    FCPEventId = int(event);
    // The list could not go into the insert's batch because its event id was unknown until now.
    // ParamsSaved runs while the request still counts as new, so it only clears the flag and
    // leaves the marks to the base completion below.
    if (FParamsChanged) {
        std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("AddToDB"));
        AddParamListSave(*batch);
        ExecuteOwnBundle(*batch, ClassName(), QStringLiteral("AddToDB"), this, FFailure);
    }
    TXKQObject::BatchAddDone(Call);
    // The flag is still set if the list save failed. The base completion has just marked the
    // request saved, so the child mark is restored and the next save goes through BatchMod, which
    // retries only the list.
    if (IsSaved() && FParamsChanged)
        SetState(TStatus(ssChildChanged));
}

void TQuorRouting::AddParamListSave(IBatchCallList &Batch)
{
    GetCallParams()->SetDistOrder(FCPEventId, &Batch, [this](IBatchCall &Call) { ParamsSaved(Call); }, this);
}

void TQuorRouting::ParamsSaved(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    FParamsChanged = false;
    if (IsNew())
        return; // the insert's completion settles it
    // With only the list changed, no field update was sent, so the log entry and the saved mark
    // are made here. If the request's own fields are still marked changed, that mark stays.
    if (IsChanged() && !IsSelfChanged()) {
        AddAdminLog(QStringLiteral("modify"));
        SetSaved();
    }
}

void TQuorRouting::BatchMod(IBatchCallList *Batch)
{
    // Fields and list are written independently: a request with only changed parameters sends no
    // update of its row, and one with only changed fields leaves the list alone.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdRouteRequests_2"),
                       QVariantList{QStringLiteral("RQRouteRequestId"), Id()} + FieldParams(), QString(), 0, nullptr,
                       this, {}, {DBParam::FaultMessage});
    if (FParamsChanged)
        AddParamListSave(*Batch);
}

void TQuorRouting::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelRouteRequests_2"), {QStringLiteral("RQRouteRequestId"), Id()}, QString(), 0,
                   nullptr, this, {}, {DBParam::FaultMessage});
}

// --- TQuorRoutingList ---

TQuorRoutingList::TQuorRoutingList(IBatchCallList *Batch, TCallParamStore *Store) : FStore(Store)
{
    SetSorted(true);
    SetShowMode(smGui);
    // With a caller's batch the list stays empty until the caller executes it. The callback holds
    // this list, so the list must still exist then.
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("Create"));
    batch->AddCall(QStringLiteral("RQGetRouteRequests_2"), {QStringLiteral("RQRouteRequestId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

TQuorRoutingList::~TQuorRoutingList()
{
    SetOwner(nullptr);
    FreeObjects();
}

void TQuorRoutingList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded())
        return;
    // If the expected columns cannot be mapped, no request is added and the list stays empty.
    if (rows.MapColumns(RouteRequestColumns, c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            auto *request = new TQuorRouting(this);
            request->ReadRow(rows, r, c);
            Add(request);
        }
    }
    SetAllSaved();
}

// --- TQuorQueue ---

TQuorQueue::TQuorQueue(TDialogFlowList *FlowList, const QString &Name, TDomain *Domain)
    : TXKQObject(QString(), QString(), QuorQueueDisplayName(Name, Domain)), FFlowList(FlowList), FQueueName(Name)
{
    // Replaces the passed queue name with the domain's key name; without a domain the passed name
    // stays.
    SetDomain(Domain);
}

void TQuorQueue::SetDomain(TDomain *Domain)
{
    FDomain = Domain;
    // Clearing the domain keeps the last queue name. The display name is not touched here; it was
    // fixed at construction.
    if (Domain)
        FQueueName = Domain->DBName();
}

void TQuorQueue::CheckComplete(const char *Operation) const
{
    // Runs before parameters are built, since BatchAdd dereferences the domain and StartParams the
    // start object.
    if (!FDomain || !FStartObject)
        throw ERQException(ClassName(), QString::fromLatin1(Operation),
                           QStringLiteral("A queue must have a domain and a start object."),
                           const_cast<TQuorQueue *>(this));
}

QVariantList TQuorQueue::StartParams() const
{
    // The start object must not be null; callers run CheckComplete first.
    return {QStringLiteral("StartFlowId"), FStartObject->FlowId(), QStringLiteral("StartObjectId"),
            FStartObject->Id()};
}

void TQuorQueue::BatchAdd(IBatchCallList *Batch)
{
    CheckComplete("AddToDB");
    Batch->AddCall(QStringLiteral("RQInsQueues_2"),
                   QVariantList{QStringLiteral("QueueName"), FDomain->DBName(), QStringLiteral("Description"),
                                FDescription} +
                       StartParams(),
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage, {QStringLiteral("QueueId"), QStringLiteral("INT")}});
}

void TQuorQueue::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (Call.Succeeded() && Call.GetOutParamInt(QStringLiteral("QueueId"), id))
        SetId(int(id)); // the standard completion settles the marks
    TXKQObject::BatchAddDone(Call);
}

void TQuorQueue::BatchMod(IBatchCallList *Batch)
{
    CheckComplete("ChangeInDB");
    // The queue name is sent only by the insert; the update identifies the queue by its id.
    Batch->AddCall(QStringLiteral("RQUpdQueues_2"),
                   QVariantList{QStringLiteral("QueueId"), Id(), QStringLiteral("Description"), FDescription} +
                       StartParams(),
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TQuorQueue::BatchDel(IBatchCallList *Batch)
{
    // 133491: it is gone already.
    Batch->AddCall(QStringLiteral("RQDelQueues_2"), {QStringLiteral("QueueId"), Id()}, QString(), 0, nullptr, this,
                   {133491}, {DBParam::FaultMessage});
}

// --- TQuorQueueList ---

TQuorQueueList::TQuorQueueList(TDialogFlowList *FlowList, TDomainList *Domains)
    : FFlowList(FlowList), FDomains(Domains)
{
    SetSorted(true);
    SetShowMode(smGui);
    const TRowSet rows = DirectCallRows(QStringLiteral("RQGetQueues_2"), {QStringLiteral("QueueId"), 0});
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("queue_name"), QStringLiteral("start_flow_id"),
                                       QStringLiteral("start_object_id"), QStringLiteral("queue_id"),
                                       QStringLiteral("description")},
                                      c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString name = rows.Str(r, c[0]);
        // An unknown domain gives null, and the queue then keeps the name from the row.
        TDomain *domain = FDomains ? FDomains->FindDomain(name) : nullptr;
        TFlowObject *start = FFlowList ? FFlowList->FindObjectByKey(rows.Str(r, c[1]), rows.Str(r, c[2])) : nullptr;
        auto *queue = new TQuorQueue(FFlowList, name, domain);
        // The cast gives null when the object was not found or is not a start object. Such a queue
        // is still listed, but CheckComplete rejects saving it until a start object is set.
        queue->SetStartObject(dynamic_cast<TStartObject *>(start));
        queue->SetId(int(rows.Int(r, c[3])));
        queue->SetDescription(rows.Str(r, c[4]));
        // Clears the change marks that the setters above leave, so a freshly read queue is not
        // written back.
        queue->SetSaved();
        Add(queue);
    }
}

TQuorQueueList::~TQuorQueueList()
{
    SetOwner(nullptr);
    FreeObjects();
}

int TQuorQueueList::IndexOfDomain(const TDomain *Domain) const
{
    // The null test in the loop condition makes a null domain return -1 instead of matching the
    // first queue that has no domain.
    for (int i = 0; Domain && i < Count(); ++i) {
        if (GetItem(i)->Domain() == Domain)
            return i;
    }
    return -1;
}
