/*
 * Reads the routing strategies, saves their changes and keeps the routing objects of the flows
 * pointing at live ones. A strategy holds its target as an id or as a call parameter, and the Sent
 * functions decide which of the two goes to the database. On a reload the list sets its present
 * strategies aside, reads the new ones, moves the loaded routing objects over by id and only then
 * frees the old ones. A routing object finds its strategy by id in the catalogue of its flow list.
 */
#include "routingstrategy.h"

#include "autoservice.h"
#include "callparam.h"
#include "dialogflow.h"
#include "quorqueue.h"

#include "connection/vqconnection.h"

namespace {

// The order must match the enum below, since ReadRow takes the mapped column numbers by those
// constants: stcTargetId is 5, and "target_id" stands at index 5 here. A new column needs its
// place in both.
const QStringList StrategyColumns = {
    QStringLiteral("strategy_id"),       QStringLiteral("strategy_name"),  QStringLiteral("strategy_type_id"),
    QStringLiteral("description"),       QStringLiteral("target_type"),    QStringLiteral("target_id"),
    QStringLiteral("call_parameter_id"), QStringLiteral("max_iterations"), QStringLiteral("connect_method"),
    QStringLiteral("sub_type"),          QStringLiteral("max_in_queue"),   QStringLiteral("max_wait_time")};
enum { stcId, stcName, stcType, stcDescription, stcTargetType, stcTargetId, stcParam, stcIterations, stcConnect,
       stcSubType, stcInQueue, stcWaitTime };

} // namespace

// --- TRoutingStrategy ---

TRoutingStrategy::TRoutingStrategy(TRoutingStrategyList *List, int Id, const QString &Name)
    : TXKQObject(QString(), Id > 0 ? QString::number(Id) : QString(), Name), FList(List)
{
}

// Setting the present type again returns early and leaves the target type as it was read. The
// target id and the call parameter are kept on a change; SentTargetId and SentCallParameterId sort
// out which still applies. Going from type 9 to 5, for instance, keeps FTargetId but sends 0 for
// it.
void TRoutingStrategy::SetStrategyType(int Type)
{
    if (!SetChangedField(*this, Type, FStrategyTypeId))
        return;
    FTargetType = Type == rstCallParameter ? rttCallParameter : rttObject;
}

// Looked up on each call instead of being kept as a pointer, so for the id types the answer
// follows the present content of the catalogue. Without a list, or without that catalogue linked
// to it, the answer is null.
TRQObject *TRoutingStrategy::GetTarget() const
{
    switch (FStrategyTypeId) {
    case rstSideExit:
        return FList && FList->SideExits() ? FList->SideExits()->GetById(FTargetId) : nullptr;
    case rstAutoService:
        return FList && FList->AutoServices() ? FList->AutoServices()->GetById(FTargetId) : nullptr;
    case rstRouteRequest:
        return FList && FList->RouteRequests() ? FList->RouteRequests()->GetById(FTargetId) : nullptr;
    case rstCallParameter:
        return FCallParameter;
    default:
        return nullptr;
    }
}

void TRoutingStrategy::SetTarget(TRQObject *Target)
{
    switch (FStrategyTypeId) {
    case rstSideExit:
    case rstAutoService:
    case rstRouteRequest:
        SetChangedField(*this, GetIdOrZero(Target), FTargetId);
        FTargetType = rttObject;
        break;
    case rstCallParameter:
        // An object that is no call parameter turns into null here and so clears the parameter.
        SetChangedField(*this, dynamic_cast<TCallParameter *>(Target), FCallParameter);
        FTargetType = rttCallParameter;
        break;
    default:
        break;
    }
}

int TRoutingStrategy::SentTargetId() const
{
    return FTargetType == rttObject ? FTargetId : 0;
}

// The parameter is sent when it is the target, and also beside a route request of sub type 12 or
// 14. Type 9 with sub type 12, target id 40 and parameter 7 sends TargetType 1, TargetId 40 and
// CallParameterId 7; with sub type 11 the last becomes 0.
int TRoutingStrategy::SentCallParameterId() const
{
    const bool used = FTargetType == rttCallParameter ||
                      (FStrategyTypeId == rstRouteRequest && (FSubType == 12 || FSubType == 14));
    return used ? GetIdOrZero(FCallParameter) : 0;
}

// A route request sends 0 whatever FMaxIterations holds; the field itself keeps its value for a
// later change of type.
int TRoutingStrategy::SentMaxIterations() const
{
    return FStrategyTypeId == rstRouteRequest ? 0 : FMaxIterations;
}

// Names and values alternate. The insert and the update share this list, so a field added here
// goes into both calls.
QVariantList TRoutingStrategy::FieldParams() const
{
    return {QStringLiteral("StrategyName"),    GuiName(),
            QStringLiteral("Description"),     FDescription,
            QStringLiteral("TargetType"),      FTargetType,
            QStringLiteral("TargetId"),        SentTargetId(),
            QStringLiteral("CallParameterId"), SentCallParameterId(),
            QStringLiteral("MaxIterations"),   SentMaxIterations(),
            QStringLiteral("ConnectMethod"),   FConnectMethod,
            QStringLiteral("StrategyTypeId"),  FStrategyTypeId,
            QStringLiteral("SubType"),         FSubType,
            QStringLiteral("MaxInQueue"),      FMaxInQueue,
            QStringLiteral("MaxWaitTime"),     FMaxWaitTime};
}

void TRoutingStrategy::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsRoutingStrategies_2"), FieldParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, {QStringLiteral("StrategyId"), QStringLiteral("INT")}});
}

// The insert returns the new id as an output parameter. It is taken over before the base
// completion runs; later updates and deletes name the row by it. After a failed call the id stays
// as it was, and the base still gets the call.
void TRoutingStrategy::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (Call.Succeeded() && Call.GetOutParamInt(QStringLiteral("StrategyId"), id))
        SetId(int(id)); // the standard completion settles the marks
    TXKQObject::BatchAddDone(Call);
}

void TRoutingStrategy::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdRoutingStrategies_2"),
                   QVariantList{QStringLiteral("StrategyId"), Id()} + FieldParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

void TRoutingStrategy::BatchDel(IBatchCallList *Batch)
{
    // 130231: it is gone already.
    Batch->AddCall(QStringLiteral("RQDelRoutingStrategies_2"), {QStringLiteral("StrategyId"), Id()}, QString(), 0,
                   nullptr, this, {130231}, {DBParam::FaultMessage});
}

// The fields are assigned directly: SetStrategyType would overwrite the target type the row
// brings. SetSaved comes last so that the strategy counts as unchanged after the read.
void TRoutingStrategy::ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols)
{
    SetId(int(Rows.Int(Row, Cols[stcId])));
    SetGuiName(Rows.Str(Row, Cols[stcName]));
    FStrategyTypeId = int(Rows.Int(Row, Cols[stcType]));
    FDescription = Rows.Str(Row, Cols[stcDescription]);
    FTargetType = int(Rows.Int(Row, Cols[stcTargetType]));
    FTargetId = int(Rows.Int(Row, Cols[stcTargetId]));
    const int param = int(Rows.Int(Row, Cols[stcParam]));
    FCallParameter = param > 0 && FList && FList->Store() ? FList->Store()->FindById(param) : nullptr;
    FMaxIterations = int(Rows.Int(Row, Cols[stcIterations]));
    FConnectMethod = int(Rows.Int(Row, Cols[stcConnect]));
    FSubType = int(Rows.Int(Row, Cols[stcSubType]));
    FMaxInQueue = int(Rows.Int(Row, Cols[stcInQueue]));
    FMaxWaitTime = int(Rows.Int(Row, Cols[stcWaitTime]));
    SetSaved();
}

// --- TRoutingStrategyList ---

TRoutingStrategyList::TRoutingStrategyList()
{
    SetSorted(true);
    SetShowMode(smGui);
}

TRoutingStrategyList::~TRoutingStrategyList()
{
    // The list is detached from its owner before its entries go, so that freeing them is not
    // reported as a change.
    SetOwner(nullptr);
    FreeObjects();
    // Strategies set aside by a reload whose reply never came are still here and need freeing too.
    if (FOld)
        FOld->FreeObjects();
}

void TRoutingStrategyList::Load(IBatchCallList *Batch)
{
    if (!FOld) {
        FOld = std::make_unique<TXKQObjectList>();
        FOld->SetSorted(false);
    }
    // Moved, not freed: loaded routing objects still point at these strategies, and a refused read
    // puts them back.
    while (Count() > 0)
        FOld->Add(ExtractByIndex(Count() - 1));
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetRoutingStrategies_2"),
                   {QStringLiteral("StrategyId"), 0, QStringLiteral("StrategyTypeId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    // With a caller's batch the list stays empty until the caller executes it and ReadRows runs.
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TRoutingStrategyList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded()) {
        // A refused read keeps what was there.
        while (FOld && FOld->Count() > 0)
            Add(FOld->ExtractByIndex(FOld->Count() - 1));
        return;
    }
    if (rows.MapColumns(StrategyColumns, c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            auto *strategy = new TRoutingStrategy(this);
            strategy->ReadRow(rows, r, c);
            Add(strategy);
        }
    }
    // Must run before the old strategies are freed, because RebindStrategy reads the id from the
    // old one.
    RebindRoutingObjects();
    if (FOld)
        FOld->FreeObjects();
}

void TRoutingStrategyList::RebindRoutingObjects()
{
    // On a first load nothing was set aside, so no routing object can hold an outdated pointer.
    if (!FFlows || !FOld || FOld->IsEmpty())
        return;
    for (int i = 0; i < FFlows->Count(); ++i) {
        TDialogFlow *flow = FFlows->GetItem(i);
        // Routing objects read later find their strategy in ReadDetails, so only loaded flows need
        // the walk.
        if (!flow->ObjectsLoaded())
            continue;
        TFlowObjectList *objects = flow->GetObjects();
        for (int k = 0; k < objects->Count(); ++k) {
            if (auto *routing = dynamic_cast<TRoutingObject *>(objects->GetItem(k)))
                routing->RebindStrategy(*this);
        }
    }
}

// --- TRoutingObject ---

TRoutingObject::TRoutingObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotRouting)
{
}

void TRoutingObject::RebindStrategy(const TRoutingStrategyList &Strategies)
{
    // The old strategy must still be alive here. Plain assignment instead of SetStrategy keeps the
    // object from being marked as changed.
    if (FStrategy)
        FStrategy = Strategies.GetById(FStrategy->Id());
}

bool TRoutingObject::ReadDetails(const TRowSet &Reply, int Row)
{
    const int strategy = Reply.Column(QStringLiteral("strategy_id"));
    // The column is checked before the base reads, so a reply without it leaves the object
    // untouched.
    if (strategy < 0 || !TFlowObject::ReadDetails(Reply, Row))
        return false;
    const int id = int(Reply.Int(Row, strategy));
    TDialogFlowList *flows = FlowList();
    // This may load the whole catalogue on first use. An id of 0 or an object without a flow list
    // gets no strategy.
    FStrategy = id > 0 && flows ? flows->GetRoutingStrategies().GetById(id) : nullptr;
    SetSaved();
    return true;
}

void TRoutingObject::BatchMod(IBatchCallList *Batch)
{
    // With nothing of its own to save, the object leaves the batch to the base alone; otherwise
    // its update goes in ahead of the base's calls.
    if (!IsNew() && !IsSelfChanged()) {
        TFlowObject::BatchMod(Batch);
        return;
    }
    Batch->AddCall(QStringLiteral("RQUpdRoutingObjects_2"),
                   {QStringLiteral("DialogFlowId"), FlowId(), QStringLiteral("DialogObjectId"), Id(),
                    QStringLiteral("DialogObjectName"), GuiName(), QStringLiteral("Description"), Description(),
                    QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0, QStringLiteral("StrategyId"),
                    GetIdOrZero(FStrategy)},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    TFlowObject::BatchMod(Batch);
}

void RegisterRoutingObjectClass()
{
    if (FlowObjectClass(fotRouting))
        return;
    RegisterFlowObjectClass(fotRouting, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TRoutingObject(Id, Flow, TypeName);
    });
}
