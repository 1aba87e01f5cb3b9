/*
 * Keeps an organisation area's escalation rules, each giving a queue and a delay in minutes for a
 * contact source type, either for one task type or as the default of that source type. Loading
 * reads the queues, then the task types, then the rules, which are resolved against the first two.
 * Edits only mark a rule as new, changed or deleted; SaveAll2DB then saves the unsaved ones, and
 * adding, changing and deleting all go through one Send method. Whether the server already has a
 * rule is tracked apart from its saved state, since it decides if choosing a queue means an add or
 * a change.
 */
#include "errandesc.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "model/appsrvwrite.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "routingcall.h"

namespace {

const QString EscModule = QStringLiteral("TErrandEscalationList");

} // namespace

// ---- TEscalation ------------------------------------------------------------------------------------

TEscalation::TEscalation(TOrgArea *OrgArea, int Delay, TBasicDomain *Queue, int SourceType, TTask *Task)
    : TRQObject(QString(), Task ? Task->DBName() : QString(), OrgArea, Task ? Task->GuiName() : QString(), true),
      FTask(Task), FSourceType(SourceType), FQueue(Queue), FDelay(Delay < MinDelay ? MinDelay : Delay)
{
}

QString TEscalation::GetLogName() const
{
    return FTask ? FTask->DBName() : QStringLiteral("[default]");
}

QString TEscalation::GetLogGuiDescription() const
{
    if (!FQueue)
        return {};
    return QStringLiteral("%1:%2 min").arg(FQueue->GuiName()).arg(FDelay);
}

void TEscalation::SetDelay(int Minutes)
{
    // Raised to the minimum before the comparison, so asking for less on a rule already at
    // MinDelay is no change.
    if (Minutes < MinDelay)
        Minutes = MinDelay;
    if (Minutes == FDelay)
        return;
    FDelay = Minutes;
    SetChanged();
}

void TEscalation::SetQueue(TBasicDomain *Queue)
{
    if (Queue == FQueue)
        return;
    TBasicDomain *old = FQueue;
    FQueue = Queue;
    // A rule can't exist without a queue, so clearing the queue is how a rule is deleted.
    if (!Queue) {
        SetDeleted(); // a rule the server never had simply becomes saved
        return;
    }
    if (old) {
        SetChanged();
    } else if (IsDeleted()) {
        // Chosen again before the delete went out: a change of the stored rule.
        SetNew();
        SetChanged();
    } else if (!FOnServer) {
        // The first queue of a rule the server doesn't have, such as an empty default made by
        // GetDef: saving it must add, not change.
        SetNew();
    } else {
        // The server has the rule although no queue was set here, as when its queue wasn't found
        // while loading. It is changed, not added a second time.
        SetChanged();
    }
}

void TEscalation::SetTask(TTask *Task)
{
    if (Task == FTask)
        return;
    FTask = Task;
    // The rule's own names follow its task, as in the constructor; without a task they are empty.
    SetDBName(Task ? Task->DBName() : QString());
    SetGuiName(Task ? Task->GuiName() : QString());
    SetChanged();
}

void TEscalation::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *other = dynamic_cast<const TEscalation *>(&Template)) {
        // Copied directly, so this part marks no change. FTask, FSourceType and FOnServer are not
        // copied here.
        FDelay = other->FDelay;
        FQueue = other->FQueue;
    }
}

void TEscalation::Send(const QString &Method, const QString &Operation, bool Delete)
{
    const QString area = OrgArea() ? OrgArea()->DBName() : QString();
    const QString id = FTask ? FTask->DBName() : QString();
    const QString type = DomainContactSourceTypeName(FSourceType);
    TAppSrvArgs args{area, id, type};
    QVariantList pairs{QStringLiteral("orgarea_name"), area, QStringLiteral("errand_id"), id,
                       QStringLiteral("contact_source_type"), type};
    // Area, task and source type identify the rule, and a delete sends just these three. The queue
    // and delay follow in this order for the other calls, in args as well as in the pairs for the
    // error text.
    if (!Delete) {
        const QString queue = FQueue ? FQueue->DBName() : QString();
        args << queue << FDelay;
        pairs << QStringLiteral("domain_name") << queue << QStringLiteral("escalation_delay_minutes") << FDelay;
    }
    try {
        RoutingCall::InvokeWithoutUser(this, Method, Operation, args, ArgsToText(pairs));
    } catch (const ERQDatabaseException &e) {
        // For a delete, code 2 counts as success: the method goes on to the log entry, and DelInDB
        // then clears FOnServer. Other codes, and code 2 from an add or change, are raised.
        if (!Delete || e.ErrorCode() != 2)
            throw;
        // The row is gone already.
    }
    ModelSession().LogObjectChange(this, QString());
}

void TEscalation::AddToDB()
{
    // An empty default rule has nothing to store, so it is passed over without an error and
    // FOnServer stays false.
    if (!FQueue)
        return;
    Send(QStringLiteral("AEscFromPredefAgentAdd"), QStringLiteral("AddToDB"), false);
    // Set only after Send returned, so a failed add is not taken for a stored rule.
    FOnServer = true;
}

void TEscalation::ChangeInDB()
{
    Send(QStringLiteral("AEscFromPredefAgentChange"), QStringLiteral("ChangeInDB"), false);
}

void TEscalation::DelInDB()
{
    Send(QStringLiteral("AEscFromPredefAgentDel"), QStringLiteral("DelInDB"), true);
    FOnServer = false;
}

// ---- TErrandEscalationList --------------------------------------------------------------------------

TErrandEscalationList::TErrandEscalationList()
{
    SetOwnsObjects(true);
    for (TRQObjectList &queues : FQueues) {
        queues.SetOwnsObjects(true);
        queues.SetShowMode(smGui);
    }
}

TErrandEscalationList::~TErrandEscalationList()
{
    FreeAll();
}

void TErrandEscalationList::FreeAll()
{
    // These pointers refer to rules that the list itself owns, so they are cleared before the
    // rules are freed.
    FDefaults.fill(nullptr);
    // The rules go before the queues and tasks they point to.
    FreeObjects();
    for (TRQObjectList &queues : FQueues)
        queues.FreeObjects();
    FTasks.FreeObjects();
}

void TErrandEscalationList::LoadFromDB(TOrgArea *OrgArea)
{
    FOrgArea = OrgArea;
    // Loading again discards all rules, including edits not yet saved.
    FreeAll();
    // The queues and waiting lists, by contact source type.
    IProviderDataSet &ds = GetDomainCDS(OrgArea);
    try {
        for (; !ds.Eof(); ds.Next()) {
            const QString name = FieldStrDef(ds, QStringLiteral("domain_name"), QString());
            const QString type = FieldStrDef(ds, QStringLiteral("contact_source_type"), QString());
            const int cst = DomainContactSourceTypeFromName(type);
            // The type is used as an array index below, so values outside 0 to SourceTypeCount - 1
            // must not get past this point.
            if (cst < 0 || cst >= SourceTypeCount) {
                LogDebug(EscModule, QStringLiteral("LoadFromDB"), QStringLiteral("Queue of an unknown contact source type skipped."),
                         {name, type});
                continue;
            }
            FQueues[size_t(cst)].Add(
                new TBasicDomain(name, OrgArea, FieldStrDef(ds, QStringLiteral("gui_description"), name), false));
        }
    } catch (...) {
        ds.Close();
        throw;
    }
    ds.Close();
    FTasks.LoadFromDB(OrgArea);
    ReadProviderRows(
        QStringLiteral("cdsEscFromPredefAgentGet"), TCdsCaller(EscModule), QStringLiteral("LoadFromDB"), QString(),
        {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()}, [this, OrgArea](IProviderDataSet &Row) {
            const QString type = FieldStrDef(Row, QStringLiteral("contact_source_type"), QString());
            const QString id = FieldStrDef(Row, QStringLiteral("errand_id"), QString());
            const int cst = DomainContactSourceTypeFromName(type);
            if (cst < 0 || cst >= SourceTypeCount) {
                LogDebug(EscModule, QStringLiteral("LoadFromDB"),
                         QStringLiteral("Rule of an unknown contact source type skipped."), {id, type});
                return;
            }
            // An empty errand id marks the default rule of its source type and is no error, unlike
            // an id that no loaded task has.
            TTask *task = id.isEmpty() ? nullptr : static_cast<TTask *>(FTasks.GetByDBName(id));
            if (!id.isEmpty() && !task) {
                LogDebug(EscModule, QStringLiteral("LoadFromDB"), QStringLiteral("Rule of a missing task type skipped."),
                         {id, type});
                return;
            }
            // Searched only among the queues of the rule's own source type, so a queue of the same
            // name under another type doesn't match.
            auto *queue = static_cast<TBasicDomain *>(
                FQueues[size_t(cst)].GetByDBName(FieldStrDef(Row, QStringLiteral("domain_name"), QString())));
            // The constructor raises the delay to at least MinDelay, so a missing value, read as
            // 0, becomes MinDelay. As the rule is marked saved next, that correction alone sends
            // nothing.
            auto *rule = new TEscalation(OrgArea, FieldIntDef(Row, QStringLiteral("escalation_delay_minutes"), 0), queue,
                                         cst, task);
            rule->SetSaved();
            rule->SetOnServer(true);
            Add(rule);
            if (!task)
                FDefaults[size_t(cst)] = rule;
        });
}

TEscalation *TErrandEscalationList::GetDef(int SourceType)
{
    if (SourceType < 0 || SourceType >= SourceTypeCount)
        return nullptr;
    // A reference to the array slot, so the rule created below is remembered and the next call
    // returns the same one.
    TEscalation *&def = FDefaults[size_t(SourceType)];
    if (!def) {
        def = new TEscalation(FOrgArea, TEscalation::MinDelay, nullptr, SourceType, nullptr);
        // The list takes ownership and SaveAll2DB will see the rule, but while it has no queue
        // AddToDB sends nothing.
        Add(def);
    }
    return def;
}

TRQObjectList &TErrandEscalationList::GetDomains(int SourceType)
{
    // Clamps where GetDef returns null: -1 gives the queues of type 0, and a number too high those
    // of the last type.
    return FQueues.at(size_t(qBound(0, SourceType, SourceTypeCount - 1)));
}

void TErrandEscalationList::SaveAll2DB(bool MarkAsSaved)
{
    for (int i = 0; i < Count(); ++i) {
        TEscalation *rule = GetItem(i);
        // An exception ends the loop, so the rules after the failing one are not tried.
        if (!rule->IsSaved())
            rule->SaveToDB(MarkAsSaved);
    }
}
