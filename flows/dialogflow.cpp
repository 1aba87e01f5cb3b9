/*
 * Loads dialog flows and their objects through stored procedures, keeps them in one list, and
 * writes changes back in batches. Flows come first and objects are attached to them, either all in
 * the same batch or for a single flow when its objects are first asked for. Start objects may be
 * shared between a flow and the list's index, so the owner decides who frees them. The list also
 * holds the catalogues flows refer to, most of them built on first use. What points into another
 * structure has to be released or rebound before that structure goes.
 */
#include "dialogflow.h"

#include "accessnumber.h"
#include "assignment.h"
#include "branchobjects.h"
#include "callparam.h"
#include "flowcatalogues.h"
#include "ivrpool.h"
#include "jumpobjects.h"
#include "menuobject.h"
#include "phrase.h"
#include "phraseobject.h"
#include "querydata.h"
#include "queryexturl.h"
#include "queryobject.h"
#include "routingcatalogues.h"
#include "routingstrategy.h"
#include "startobject.h"
#include "switchobject.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "schedules/schedule.h"

#include <QHash>
#include <QSet>

namespace {

const QStringList FlowColumns = {
    QStringLiteral("dialog_flow_id"),     QStringLiteral("dialog_flow_name"),
    QStringLiteral("description"),        QStringLiteral("has_access_numbers"),
    QStringLiteral("is_hidden"),          QStringLiteral("dialog_flow_type_id"),
    QStringLiteral("dialog_template_id"), QStringLiteral("dialog_template_name")};
// These are positions in FlowColumns, used after MapAll has turned names into column numbers; the
// order of both must agree. The object columns below work the same way.
enum { fcId, fcName, fcDescription, fcAccess, fcHidden, fcType, fcTemplateId, fcTemplateName };

const QStringList ObjectColumns = {QStringLiteral("dialog_object_id"),
                                   QStringLiteral("dialog_object_name"),
                                   QStringLiteral("description"),
                                   QStringLiteral("dialog_object_type_id"),
                                   QStringLiteral("dialog_object_type_name"),
                                   QStringLiteral("has_cron"),
                                   QStringLiteral("has_access_numbers"),
                                   QStringLiteral("has_assignments"),
                                   QStringLiteral("ivr_statistics")};
enum { ocId, ocName, ocDescription, ocType, ocTypeName, ocCron, ocAccess, ocAssign, ocStats };

// The indexes of the named columns; false when one is missing.
bool MapAll(const TRowSet &Rows, const QStringList &Names, QList<int> &Cols)
{
    Cols.clear();
    for (const QString &n : Names)
        Cols << Rows.Column(n);
    // One missing column refuses the whole reply, so the readers do not index a row with -1.
    return !Cols.contains(-1);
}

TRowSet RowsOf(const TJSONHandle &Reply)
{
    return TRowSet(Reply.HasData, Reply.Columns, Reply.Rows);
}

// A flow id of 0 asks for all flows, as LoadFlows does; RefreshFlow passes a single id.
QVariantList FlowQuery(int FlowId)
{
    return {QStringLiteral("DialogFlowTypeId"), 0, QStringLiteral("DialogFlowId"), FlowId,
            QStringLiteral("HiddenFlows"),      0};
}

} // namespace

// --- TDialogFlow ---

TDialogFlow::TDialogFlow(int Id, TDialogFlowList *List, const QString &Description, const QString &Name)
    : TXKQObject(QString(), QString::number(Id), Name), FList(List), FDescription(Description)
{
}

TDialogFlow::~TDialogFlow()
{
    // The index's own start objects of this flow would outlive it: the next use rebuilds the index.
    if (FList && FList->HasStartObjects())
        FList->FreeStartObjects();
    SetTemplate(nullptr, false);
    FreeObjects();
}

void TDialogFlow::FreeObjects()
{
    // Without a list nothing has been loaded, and there is nothing to free.
    if (!FObjects)
        return;
    // Objects someone else answers for (start objects of the start-object index) are only taken out.
    for (int i = FObjects->Count() - 1; i >= 0; --i) {
        const TRQObject *o = FObjects->GetRQObject(i);
        if (o && o->Owner() && o->Owner() != this)
            FObjects->ExtractByIndex(i);
    }
    TRQObjectList::FreeAll(FObjects);
    // A null list means "not loaded": the next GetObjects reads the objects from the server again.
    FObjects = nullptr;
}

void TDialogFlow::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

void TDialogFlow::SetHidden(bool Value)
{
    if (Value == FIsHidden)
        return;
    FIsHidden = Value;
    SetChanged();
}

void TDialogFlow::SetTemplate(TXKQObject *Template, bool Owned)
{
    if (FOwnsTemplate && FTemplate != Template)
        delete FTemplate;
    FTemplate = Template;
    FOwnsTemplate = Template && Owned;
}

TFlowObjectList *TDialogFlow::GetObjects()
{
    if (!FObjects)
        LoadObjects();
    return FObjects;
}

void TDialogFlow::LoadObjects()
{
    // The list must exist before rows are read: CreateFlowObject calls GetObjects for each row,
    // and with a null list that would start the load again from within itself.
    if (!FObjects)
        FObjects = new TFlowObjectList();
    TJSONHandle reply;
    const int code =
        ModelSession().CallSPOut(QStringLiteral("RQGetDialogObjects_4"),
                                 {QStringLiteral("DialogFlowId"), Id(), QStringLiteral("DialogObjectId"), 0},
                                 {DBParam::FaultMessage}, reply);
    if (code == 0)
        ReadObjects(RowsOf(reply));
}

// RowsOfFlow names the rows to read; null means all rows. An empty list of rows still creates
// FObjects, so the flow counts as loaded and has no objects. A reply without rows or with a
// missing column does the same.
void TDialogFlow::ReadObjects(const TRowSet &Rows, const QList<int> *RowsOfFlow)
{
    if (!FObjects)
        FObjects = new TFlowObjectList();
    QList<int> c;
    if (!Rows.HasRows() || !MapAll(Rows, ObjectColumns, c))
        return;
    const int flowCol = Rows.Column(QStringLiteral("dialog_flow_id"));
    const int count = RowsOfFlow ? int(RowsOfFlow->size()) : Rows.RowCount();
    // Reading is no change: a start object the index made and the flow adopts tells the flow of its
    // name being set; the flow stays saved unless an object keeps pending edits.
    const bool wasSaved = IsSaved();
    bool pendingEdits = false;
    for (int i = 0; i < count; ++i) {
        const int r = RowsOfFlow ? RowsOfFlow->at(i) : i;
        // If the reply has a flow column, rows of other flows are passed over; without one, all
        // rows are taken as this flow's.
        if (flowCol >= 0 && Rows.Int(r, flowCol) != Id())
            continue;
        // This may be an object the index already held, which is why its state is checked before
        // anything from the row is applied.
        TFlowObject *o = CreateFlowObject(int(Rows.Int(r, c[ocId])), int(Rows.Int(r, c[ocType])),
                                          Rows.Str(r, c[ocTypeName]));
        // A start object of the index edited before its flow was opened keeps its pending changes.
        const bool pending = !o->IsNew() && !o->IsSaved();
        // The three flags come from the server even for an object with pending changes, but its
        // statistics setting can be edited and is therefore kept.
        o->SetFlagsFromRow(Rows.Int(r, c[ocAccess]) != 0, Rows.Int(r, c[ocAssign]) != 0,
                           Rows.Int(r, c[ocCron]) != 0,
                           pending ? o->GetIvrStatistics() : Rows.Int(r, c[ocStats]) != 0);
        if (pending) {
            pendingEdits = true;
            continue;
        }
        o->SetGuiName(Rows.Str(r, c[ocName]));
        o->FDescription = Rows.Str(r, c[ocDescription]);
        // Comes after the name and description, since setting the name counts as a change.
        o->SetSaved();
    }
    // A flow that already had changes before the read keeps that state; only a change caused by
    // the read itself is undone.
    if (wasSaved && !pendingEdits && !IsSaved())
        SetSaved();
}

// Reads the outlets of all objects that lack them in one batch instead of one call per object. New
// objects are left out, as the server knows nothing of them, and so are objects belonging to
// another flow.
void TDialogFlow::LoadObjectOutlets()
{
    TFlowObjectList *objects = GetObjects();
    QList<TFlowObject *> unread;
    for (int i = 0; objects && i < objects->Count(); ++i) {
        TFlowObject *o = objects->GetItem(i);
        if (o->Flow() == this && !o->IsNew() && !o->OutletsLoaded())
            unread << o;
    }
    if (unread.size() < 2)
        return; // one object reads its own on first use
    // Reading keeps every object's state and the flow's.
    std::vector<std::unique_ptr<TFlowReadScope>> reading;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("LoadObjectOutlets"));
    for (TFlowObject *o : unread) {
        // The scopes stay alive until the method returns, so they cover the batch as well as the
        // clean-up after it.
        reading.push_back(std::make_unique<TFlowReadScope>(*o));
        o->LoadOutlets(batch.get());
    }
    try {
        batch->SetFailureRaisedByCaller(true);
        batch->Execute(bmBatch, true);
    } catch (const std::exception &e) {
        // A failure is only logged: this is a read ahead, and an object can still fetch its
        // outlets by itself.
        LogDebug(ClassName(), QStringLiteral("LoadObjectOutlets"), GetExceptionMessage(e));
    }
    // An object whose read did not complete reads its outlets again on its next use.
    QSet<TFlowObject *> failed;
    // Each call leads back to its object through OwnerObject. Entries without a name run no stored
    // procedure and are not checked.
    for (int i = 0; i < batch->Count(); ++i)
        if (IBatchCall *call = batch->GetItem(i); call && !call->Name().isEmpty() && !call->Succeeded())
            if (auto *o = dynamic_cast<TFlowObject *>(call->OwnerObject()))
                failed.insert(o);
    for (TFlowObject *o : unread)
        if (failed.contains(o) && o->FOutlets) {
            TRQObjectList::FreeAll(o->FOutlets);
            o->FOutlets = nullptr;
        }
}

// Looks at FObjects directly and so does not trigger a load; a flow whose objects were not read
// has none pending.
bool TDialogFlow::ObjectsPending() const
{
    for (int i = 0; FObjects && i < FObjects->Count(); ++i)
        if (!FObjects->GetItem(i)->IsSaved())
            return true;
    return false;
}

void TDialogFlow::SettleAfterRead()
{
    // Applies only when the flow's sole change is that of its objects. A flow with its own edits
    // keeps its status, and so does one with an object still unsaved.
    if (Status() == TStatus(ssChildChanged) && !ObjectsPending())
        SetSaved();
}

// Returns the object for an id and adds it to the flow's list. For a start object the existing
// index is asked first, so that flow and index share one instance. The flow's own list is not
// searched for other types, so calling twice with one id adds two objects.
TFlowObject *TDialogFlow::CreateFlowObject(int Id, int TypeId, const QString &TypeName)
{
    QString name = TypeName;
    if (name.isEmpty()) {
        // The server's type name wins; only an empty one is replaced by the name from the type
        // table.
        if (const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(TypeId))
            name = QString::fromLatin1(info->LongName);
    }
    TFlowObjectList *objects = GetObjects();
    // Uses the index only if it already exists. GetStartObjects would create it, and reading a
    // flow should not cause that.
    TStartObjectList *index = TypeId == fotStart && FList && FList->HasStartObjects() ? &FList->GetStartObjects()
                                                                                       : nullptr;
    if (index) {
        // The index's instance: one the flow holds already is returned as it is, any other is adopted.
        if (TStartObject *known = index->GetStartObject(this->Id(), Id)) {
            if (known->Owner() == this && objects->Contains(known))
                return known;
            index->Adopt(known, this, name);
            objects->Add(known);
            return known;
        }
    }
    const TFlowObjectMaker maker = FlowObjectClass(TypeId);
    // A type without a registered maker still becomes a plain object carrying its type id, so no
    // row is lost.
    TFlowObject *o = maker ? maker(Id, this, name) : new TFlowObject(Id, this, name, TypeId);
    objects->Add(o);
    if (index) {
        if (auto *so = dynamic_cast<TStartObject *>(o)) {
            // A start object made here is entered in the index as well, after its categories have
            // been ensured, so later lookups find this instance.
            so->EnsureCategories();
            index->Add(so);
        }
    }
    return o;
}

// Starts just above After, or at 1 without it, and goes up to the first id not in use. With ids 1,
// 2, 3 and 5 and After being 2, 3 is taken and 4 is returned.
int TDialogFlow::NextFreeObjectId(const TFlowObject *After)
{
    // Objects the editor appended break the server's ascending order: test against every id.
    QSet<int> ids;
    const TFlowObjectList *objects = GetObjects();
    for (int i = 0; i < objects->Count(); ++i)
        ids.insert(objects->GetItem(i)->Id());
    int candidate = After ? After->Id() + 1 : 1;
    while (ids.contains(candidate))
        ++candidate;
    return candidate;
}

// Distinguishes three cases: the flow's own data changed, only objects still unsaved, or nothing
// left to store. Only the first sends a call for the flow itself.
void TDialogFlow::BatchMod(IBatchCallList *Batch)
{
    if (IsSelfChanged()) {
        Batch->AddCall(QStringLiteral("RQUpdDialogFlows_3"),
                       {QStringLiteral("DialogFlowId"), DBName(), QStringLiteral("DialogFlowName"), GuiName(),
                        QStringLiteral("Description"), FDescription, QStringLiteral("IsHidden"), FIsHidden},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
        return;
    }
    // Only objects changed: they store themselves; the flow is settled once they are (at once when their
    // editors stored them already: a batch with nothing for the server runs no entry).
    if (!ObjectsPending()) {
        SetSaved();
        return;
    }
    // The empty procedure name makes this an entry with a callback only. It has to run after the
    // entries of the objects, whose results it looks at.
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &) {
            // An object still changed at this point keeps the flow unsettled too, so the flow is
            // offered for saving again.
            if (FObjects && FObjects->HasChanged())
                return;
            SetSaved();
        },
        this);
}

void TDialogFlow::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelDialogFlows_2"), {QStringLiteral("DialogFlowId"), DBName()},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// --- TDialogFlowList ---

TDialogFlowList::TDialogFlowList()
    : FPlaceholder(std::make_unique<TFlowObject>(0, nullptr, QString(), -1)),
      FCallParams(std::make_unique<TCallParamStore>())
{
    // The classes must be registered before the first row is read: CreateFlowObject looks up the
    // maker by type and would otherwise build plain objects. The placeholder is built directly and
    // does not need them.
    RegisterAssignmentObjectClass();
    RegisterStartObjectClass();
    RegisterBranchObjectClasses();
    RegisterPhraseObjectClass();
    RegisterMenuInputObjectClasses();
    RegisterJumpObjectClasses();
    RegisterSwitchObjectClass();
    RegisterQueryObjectClass();
    RegisterRoutingObjectClass();
    SetSorted(true);
    // Flows that compare equal in the sort order are both kept.
    SetDuplicates(dupAccept);
    SetCaseSensitive(false);
    FPlaceholder->SetSaved();
}

// Releases users before what they use: flows before the catalogues, access numbers before the
// pools they point to, and the filtered schedules before the manager that owns them.
TDialogFlowList::~TDialogFlowList()
{
    // The index first: the start objects it created belong to no flow's list.
    FStartObjects.reset();
    FreeObjects();
    FRouting.reset();
    // The numbers are freed explicitly before their list is released; the phrase entries below are
    // treated likewise.
    if (FBNumbers)
        FBNumbers->FreeItems();
    FBNumbers.reset();
    if (FPhraseDirectory) {
        for (int i = FPhraseDirectory->Count() - 1; i >= 0; --i)
            delete FPhraseDirectory->ExtractByIndex(i);
    }
    FPhraseDirectory.reset();
    FStartCategories.reset();
    FDropMethods.reset();
    FQueryData.reset(); // the rows before their tables
    FQueryDataTables.reset();
    FQueryCallExtUrls.reset();
    FQueryCalls.reset();
    FIvrSchedules.reset();
    FScheduleManager.reset();
    FCallParams.reset();
    FIvrPools.reset();
}

void TDialogFlowList::ReloadCallParams()
{
    FCallParams->ResetKeyValueSets();
}

TIvrPoolList &TDialogFlowList::GetIvrPools()
{
    if (!FIvrPools)
        FIvrPools = std::make_unique<TIvrPoolList>(nullptr);
    return *FIvrPools;
}

// True when the schedule has a real area, reports no sub areas, and the session's own entry for
// that area is the same object and reports all sub areas. GetIvrSchedules withholds such schedules
// from users without the global right.
bool IsOwnAreaWide(const TScheduleBase &Schedule)
{
    const TRQObject *area = Schedule.OrgArea();
    if (!area || Schedule.HasSubAreas() || area == ModelSession().NoneArea())
        return false;
    const TOrgArea *own = ModelSession().FindArea(area->DBName());
    return own == area && own->AllSubAreas();
}

TScheduleManager &TDialogFlowList::GetScheduleManager()
{
    if (!FScheduleManager)
        FScheduleManager = std::make_unique<TScheduleManager>(nullptr);
    return *FScheduleManager;
}

TScheduleList &TDialogFlowList::GetSchedules()
{
    return GetScheduleManager().GetSchedules();
}

// Filters the manager's schedules once and keeps the result. A schedule without an area is left
// out for everyone; with the global right all others are in. The entries are the manager's
// objects, so this list must go before the manager does.
TScheduleList &TDialogFlowList::GetIvrSchedules()
{
    if (FIvrSchedules)
        return *FIvrSchedules;
    TScheduleList &all = GetSchedules();
    auto list = std::make_unique<TScheduleList>();
    const bool global = ModelSession().HasAccess(alModify, ScheduleIvrGlobFunction);
    for (int i = 0; i < all.Count(); ++i) {
        TSchedule *schedule = all.GetSchedule(i);
        if (!schedule || !schedule->OrgArea())
            continue;
        if (global || !IsOwnAreaWide(*schedule))
            list->Add(schedule);
    }
    // Stored only when complete: an exception on the way leaves no half-filled list behind for the
    // next call.
    FIvrSchedules = std::move(list);
    return *FIvrSchedules;
}

// Does nothing if no schedules were loaded yet, since the first use reads them fresh anyway.
void TDialogFlowList::ReloadSchedules()
{
    if (!FScheduleManager)
        return;
    FIvrSchedules.reset();
    // Moving the old manager out makes GetSchedules build a new one, while the old schedules stay
    // alive for the switch objects that still point to them.
    std::unique_ptr<TScheduleManager> old = std::move(FScheduleManager);
    TScheduleList &schedules = GetSchedules();
    for (int i = 0; i < Count(); ++i) {
        TDialogFlow *flow = GetItem(i);
        // Flows not loaded hold no switch objects to rebind, and calling GetObjects on them would
        // read them from the server.
        if (!flow->ObjectsLoaded())
            continue;
        TFlowObjectList *objects = flow->GetObjects();
        for (int k = 0; k < objects->Count(); ++k) {
            if (objects->GetItem(k)->TypeId() == fotSwitch)
                objects->GetItem(k)->RebindSchedule(schedules);
        }
    }
    // Only now does no loaded switch object refer to the old schedules any more, so they can be
    // freed.
    old.reset();
}

// The caller owns the list. If loading fails, the partly filled list is deleted and the exception
// passed on, so the caller gets either a complete list or none.
TDialogFlowList *TDialogFlowList::CreateFromDB(bool WithObjects)
{
    auto *list = new TDialogFlowList();
    try {
        list->LoadFlows(WithObjects);
    } catch (...) {
        delete list;
        throw;
    }
    list->SetAllSaved();
    return list;
}

void TDialogFlowList::LoadFlows(bool WithObjects)
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("LoadFlows"));
    // This call has to come before the one for the objects: ReadAllObjects only fills flows that
    // ReadFlows has already put in the list.
    batch->AddCall(QStringLiteral("RQGetDialogFlows_4"), FlowQuery(0), QString(), 0,
                   [this](IBatchCall &Call) { ReadFlows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (WithObjects)
        batch->AddCall(QStringLiteral("RQGetDialogObjects_4"),
                       {QStringLiteral("DialogFlowId"), 0, QStringLiteral("DialogObjectId"), 0}, QString(), 0,
                       [this](IBatchCall &Call) { ReadAllObjects(Call); }, nullptr, {},
                       {DBParam::FaultMessage});
    // A refused read is the caller's failure, not an empty list.
    batch->SetFailureRaisedByCaller(true);
    const int result = batch->Execute(bmBatch, true);
    RaiseFailedCall(*batch, result, ClassName(), QStringLiteral("LoadFlows"), nullptr);
}

void TDialogFlowList::ReadFlowRow(TDialogFlow *Flow, const TRowSet &Rows, int Row, const QList<int> &Cols)
{
    Flow->SetHasAccessNumbers(Rows.Int(Row, Cols[fcAccess]) != 0);
    Flow->FIsHidden = Rows.Int(Row, Cols[fcHidden]) != 0;
    Flow->SetFlowType(int(Rows.Int(Row, Cols[fcType])));
    if (Flow->FlowType() == dftTemplate) {
        Flow->SetTemplate(nullptr, false);
    } else {
        const int templateId = int(Rows.Int(Row, Cols[fcTemplateId]));
        const QString templateName = Rows.Str(Row, Cols[fcTemplateName]);
        TDialogFlow *found = templateId != 0 ? FindFlow(templateId) : nullptr;
        if (found && found != Flow) {
            Flow->SetTemplate(found, false);
        } else if (!templateName.isEmpty()) {
            TXKQObject *proxy = TXKQObject::CreateById(QString(), templateId, templateName);
            proxy->SetOwner(Flow);
            proxy->SetSaved();
            Flow->SetTemplate(proxy, true);
        } else {
            Flow->SetTemplate(nullptr, false);
        }
    }
    Flow->SetSaved();
}

void TDialogFlowList::ReadFlows(IBatchCall &Call)
{
    // Index and old flows go before the reply is examined, so an unusable reply leaves an empty
    // list. The index goes first, while the flows it refers to still exist.
    FreeStartObjects();
    FreeObjects();
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!rows.HasRows() || !MapAll(rows, FlowColumns, c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *flow = new TDialogFlow(int(rows.Int(r, c[fcId])), this, rows.Str(r, c[fcDescription]),
                                     rows.Str(r, c[fcName]));
        ReadFlowRow(flow, rows, r, c);
        Add(flow);
    }
}

void TDialogFlowList::ReadAllObjects(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    const int flowCol = rows.Column(QStringLiteral("dialog_flow_id"));
    if (!rows.HasRows() || flowCol < 0 || !MapAll(rows, ObjectColumns, c))
        return;
    // Row numbers are grouped by flow in one pass. With 200 flows and 5000 rows this takes 5000
    // steps, where letting each flow scan all rows would take a million.
    QHash<int, QList<int>> rowsByFlow;
    for (int r = 0; r < rows.RowCount(); ++r)
        rowsByFlow[int(rows.Int(r, flowCol))].append(r);
    for (int i = 0; i < Count(); ++i) {
        TDialogFlow *flow = GetItem(i);
        if (!flow->ObjectsLoaded()) {
            const QList<int> none;
            const auto it = rowsByFlow.constFind(flow->Id());
            // A flow without rows gets an empty list rather than null: null would mean scanning
            // every row, while this marks the flow as loaded without objects.
            flow->ReadObjects(rows, it != rowsByFlow.constEnd() ? &*it : &none);
        }
    }
}

// Updates a known flow in place, so pointers to it stay valid, or adds a new one. Its objects are
// not read again. On an error or an empty reply the flow is returned as the list has it, which is
// null for an unknown id.
TDialogFlow *TDialogFlowList::RefreshFlow(int Id)
{
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(QStringLiteral("RQGetDialogFlows_4"), FlowQuery(Id),
                                              {DBParam::FaultMessage}, reply);
    const TRowSet rows = RowsOf(reply);
    QList<int> c;
    TDialogFlow *flow = FindFlow(Id);
    if (code != 0 || !rows.HasRows() || !MapAll(rows, FlowColumns, c))
        return flow;
    if (flow) {
        // The list is sorted, so the flow is taken out before its name changes and added again
        // afterwards to land in its proper place. Remove does not free it.
        Remove(flow);
        flow->SetGuiName(rows.Str(0, c[fcName]));
        flow->FDescription = rows.Str(0, c[fcDescription]);
    } else {
        flow = new TDialogFlow(int(rows.Int(0, c[fcId])), this, rows.Str(0, c[fcDescription]),
                               rows.Str(0, c[fcName]));
    }
    ReadFlowRow(flow, rows, 0, c);
    Add(flow);
    return flow;
}

// Redirects the outlets of other flows that lead into Flow to the placeholder, so they do not keep
// pointers to its objects. Flows whose objects are not loaded have no such outlets in memory and
// are skipped. The flow's own outlets are left alone.
void TDialogFlowList::ForgetTargetsIn(const TDialogFlow *Flow)
{
    if (!Flow)
        return;
    for (int f = 0; f < Count(); ++f) {
        TDialogFlow *other = GetItem(f);
        if (other == Flow || !other->ObjectsLoaded())
            continue;
        TFlowObjectList *objects = other->GetObjects();
        for (int i = 0; i < objects->Count(); ++i) {
            TOutletList *outlets = objects->GetItem(i)->Outlets();
            for (int k = 0; outlets && k < outlets->Count(); ++k) {
                TOutlet *outlet = outlets->GetItem(k);
                if (outlet->Target() && outlet->Target() != Placeholder() && outlet->Target()->Flow() == Flow)
                    outlet->SetStoredTarget(Placeholder());
            }
        }
    }
}

TDialogFlow *TDialogFlowList::FindFlow(int Id) const
{
    return static_cast<TDialogFlow *>(GetById(Id));
}

TFlowObject *TDialogFlowList::FindObject(int FlowId, int ObjectId) const
{
    TDialogFlow *flow = FindFlow(FlowId);
    // May read the flow's objects from the server on first use, although the method is const. An
    // unknown flow gives null.
    return flow ? flow->GetObjects()->GetById(ObjectId) : nullptr;
}

TFlowObject *TDialogFlowList::FindObjectByKey(const QString &FlowKey, const QString &ObjectKey) const
{
    auto *flow = static_cast<TDialogFlow *>(GetByDBName(FlowKey));
    return flow ? static_cast<TFlowObject *>(flow->GetObjects()->GetByDBName(ObjectKey)) : nullptr;
}

// The server makes the copy and returns the new id; the flow's row is then read into the list, and
// its objects follow on first use. Every failure of the copy is raised as ERQDatabaseException
// with procedure and parameters.
TDialogFlow *TDialogFlowList::DuplFlowInDB(TDialogFlow *Source, const QString &NewName,
                                           const QString &Description, bool IsHidden,
                                           bool KeepParameterReferences, bool KeepPhrases,
                                           bool KeepExternalGoToSub, bool KeepTimeControl,
                                           bool KeepStrategies)
{
    const QString proc = QStringLiteral("RQCreateDialogFlow_2");
    const QString method = QStringLiteral("DuplFlowInDB");
    const QVariantList in = {QStringLiteral("DialogFlowId"),
                             GetIdOrZero(Source),
                             QStringLiteral("DialogFlowName"),
                             NewName,
                             QStringLiteral("Description"),
                             Description,
                             QStringLiteral("IsHidden"),
                             IsHidden,
                             QStringLiteral("KeepParameterReferences"),
                             KeepParameterReferences ? 1 : 0,
                             QStringLiteral("KeepPhrases"),
                             KeepPhrases ? 1 : 0,
                             QStringLiteral("KeepExternalGoToSub"),
                             KeepExternalGoToSub ? 1 : 0,
                             QStringLiteral("KeepTimeControl"),
                             KeepTimeControl ? 1 : 0,
                             QStringLiteral("KeepStrategies"),
                             KeepStrategies ? 1 : 0};
    const QString paramText = ArgsToText(in);
    TJSONHandle reply;
    int code = 0;
    try {
        code = ModelSession().CallSPOut(
            proc, in, {DBParam::FaultMessage, {QStringLiteral("NewDialogFlowId"), QStringLiteral("INT")}},
            reply);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), method, proc, paramText);
    }
    // Keeps the last five digits of the code: 250007 becomes 50007, and a multiple of 100000
    // counts as success. A negative code keeps its sign.
    code %= 100000;
    if (code != 0) {
        // The server's own message comes first, then the text for the code. Only a positive code
        // is appended, as in " [50007]".
        QString message = TVQConnection::GetFaultMessage(reply);
        if (message.isEmpty())
            message = ErrorCodeText(proc, code);
        if (code > 0)
            message += QStringLiteral(" [%1]").arg(code);
        throw ERQDatabaseException::CreateWithText(code, message, ClassName(), method, proc, paramText);
    }
    const int newId = int(JSONValueToInt(reply.OutParams.value(QStringLiteral("NewDialogFlowId"))));
    TDialogFlow *flow = RefreshFlow(newId);
    // The copy can exist on the server while its row could not be read; then there is no flow to
    // log for and null is returned.
    if (flow)
        flow->AddAdminLog(QStringLiteral("new"));
    // The next use of the index reads the new flow's start objects too.
    FreeStartObjects();
    return flow;
}

// --- Start categories and start objects ---

TStartCategoryList &TDialogFlowList::GetStartCategories()
{
    if (!FStartCategories) {
        FStartCategories = std::make_unique<TStartCategoryList>();
        TStartCategoryList::Load(FStartCategories.get(), nullptr);
    }
    return *FStartCategories;
}

TStartObjectList &TDialogFlowList::GetStartObjects()
{
    // Once the index exists, CreateFlowObject and the flow's destructor take part in keeping it up
    // to date, so it is built only when asked for.
    if (!FStartObjects)
        FStartObjects = std::make_unique<TStartObjectList>(this);
    return *FStartObjects;
}

void TDialogFlowList::FreeStartObjects()
{
    // The callback runs while the index still exists, so that users can let go of its objects in
    // time. Without an index there is no call.
    if (FStartObjects && OnStartObjectsFreeing)
        OnStartObjectsFreeing();
    FStartObjects.reset();
}

// --- Access numbers ---

TBNumberList &TDialogFlowList::GetBNumbers()
{
    if (!FBNumbers) {
        FBNumbers = std::make_unique<TBNumberList>();
        // The empty list is stored first, so there is something to return even if the read brings
        // no rows.
        LoadBNumbers(nullptr);
    }
    return *FBNumbers;
}

void TDialogFlowList::LoadBNumbers(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadBNumbers"));
    batch->AddCall(QStringLiteral("RQGetBNumbers_2"), {QStringLiteral("BNoId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadBNumbers(Call); }, nullptr, {}, {DBParam::FaultMessage});
    // With the caller's batch the call is only queued, and the numbers arrive when the caller
    // executes it; this list must still exist then. Only a batch made here is executed at once.
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TDialogFlowList::ReadBNumbers(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    // c follows the order of these names, so c[0] is b_no_id and c[14] is b_no_areas; a new column
    // belongs at the end. If one is missing, the numbers read earlier stay as they are.
    if (!rows.MapColumns({QStringLiteral("b_no_id"), QStringLiteral("b_no"), QStringLiteral("alias_no"),
                          QStringLiteral("description"), QStringLiteral("activated"),
                          QStringLiteral("indirect_access"), QStringLiteral("start_flow_id"),
                          QStringLiteral("start_object_id"), QStringLiteral("reserved_lines"),
                          QStringLiteral("redirect_no"), QStringLiteral("activate_redirect_no"),
                          QStringLiteral("ivr_pool_id"), QStringLiteral("call_ring_time"),
                          QStringLiteral("external_ring_time"), QStringLiteral("b_no_areas")},
                         c))
        return;
    if (!FBNumbers) {
        FBNumbers = std::make_unique<TBNumberList>();
    } else {
        // The objects' lists of their numbers let go of the numbers about to be freed.
        for (int i = 0; i < Count(); ++i) {
            TDialogFlow *flow = GetItem(i);
            // ObjectsLoaded is tested before GetObjects, which would otherwise read every unopened
            // flow from the server just to clear nothing.
            for (int k = 0; flow->ObjectsLoaded() && k < flow->GetObjects()->Count(); ++k)
                flow->GetObjects()->GetItem(k)->ForgetAccessNumbers();
        }
        // The index can hold start objects of flows not opened yet, which the loop over the flows
        // does not reach.
        if (FStartObjects) {
            for (TStartObject *so : FStartObjects->Items())
                so->ForgetAccessNumbers();
        }
        FBNumbers->FreeItems();
    }
    TIvrPoolList &pools = GetIvrPools();
    const auto noBlanks = [](QString Text) { return Text.remove(QLatin1Char(' ')); };
    for (int r = 0; r < rows.RowCount(); ++r) {
        // Blanks are taken out of the number, so "12 34 5" is kept as "12345"; the redirect number
        // is treated the same way.
        auto *b = new TBNumber(noBlanks(rows.Str(r, c[1])), int(rows.Int(r, c[0])), this);
        b->SetDescription(rows.Str(r, c[3]));
        // Start flow and start object are kept as ids, so reading numbers does not need the
        // objects loaded.
        b->SetStartIds(int(rows.Int(r, c[6])), int(rows.Int(r, c[7])));
        b->SetRead(rows.Int(r, c[4]) != 0, rows.Str(r, c[2]), rows.Int(r, c[5]) != 0,
                   pools.FindPool(int(rows.Int(r, c[11]))), int(rows.Int(r, c[8])), noBlanks(rows.Str(r, c[9])),
                   rows.Int(r, c[10]) != 0, int(rows.Int(r, c[12])), int(rows.Int(r, c[13])));
        b->SetAreasText(rows.Str(r, c[14]));
        // Last, because the row's values are no changes to be stored.
        b->SetSaved();
        FBNumbers->Add(b);
    }
}

// --- Phrase directory ---

TIvrItemList &TDialogFlowList::GetPhraseDirectory()
{
    if (!FPhraseDirectory) {
        FPhraseDirectory = std::make_unique<TIvrItemList>();
        LoadPhraseDirectory(nullptr);
    }
    return *FPhraseDirectory;
}

void TDialogFlowList::LoadPhraseDirectory(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadPhraseDirectory"));
    batch->AddCall(QStringLiteral("RQGetPhraseDirectory_2"),
                   {QStringLiteral("PhraseId"), 0, QStringLiteral("ManuscriptAsBinary"), 1}, QString(), 0,
                   [this](IBatchCall &Call) { ReadPhraseDirectory(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TDialogFlowList::ReadPhraseDirectory(IBatchCall &Call)
{
    if (!FPhraseDirectory) {
        FPhraseDirectory = std::make_unique<TIvrItemList>();
    } else {
        // Unlike the access numbers, the old entries go before the columns are checked, so an
        // unusable reply leaves an empty directory. Going backwards keeps the remaining indexes
        // valid.
        for (int i = FPhraseDirectory->Count() - 1; i >= 0; --i)
            delete FPhraseDirectory->ExtractByIndex(i);
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!rows.MapColumns(
            {QStringLiteral("phrase_id"), QStringLiteral("phrase_name"), QStringLiteral("description"),
             QStringLiteral("source_phrase_file"), QStringLiteral("target_phrase_file"),
             QStringLiteral("no_of_references"), QStringLiteral("manuscript_binary_1"),
             QStringLiteral("manuscript_binary_2"), QStringLiteral("allow_ivr_recording"),
             QStringLiteral("source_phrase_file_format"), QStringLiteral("source_phrase_file_source"),
             QStringLiteral("source_phrase_file_changed_by_agent"), QStringLiteral("source_phrase_file_changed_by_ivr"),
             QStringLiteral("source_phrase_file_changed_time"), QStringLiteral("tts_template_id")},
            c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *item = new TIvrItem(int(rows.Int(r, c[0])), rows.Str(r, c[1]), FPhraseDirectory.get());
        item->SetSourcePhraseFile(rows.Str(r, c[3]).trimmed());
        item->SetDescription(rows.Str(r, c[2]).trimmed());
        const QString byAgent = rows.Str(r, c[11]);
        const QString byIvr = rows.Str(r, c[12]);
        // If both an agent and the IVR are named as the last to change the file, the agent wins.
        // The kind matches the name: pcbAgent, pcbIvr, or pcbNone when both are empty.
        const bool agent = !byAgent.isEmpty();
        // The manuscript comes as hexadecimal text in two columns, joined before it is decoded as
        // one piece. A change time in any other layout than the one given yields an invalid
        // QDateTime.
        item->SetRead(rows.Str(r, c[4]), PhraseFormatFromText(rows.Str(r, c[9])),
                      PhraseSourceFromText(rows.Str(r, c[10])), rows.Int(r, c[8]) != 0,
                      HexToText(rows.Str(r, c[6]) + rows.Str(r, c[7])), agent ? byAgent : byIvr,
                      agent ? pcbAgent : (byIvr.isEmpty() ? pcbNone : pcbIvr),
                      QDateTime::fromString(rows.Str(r, c[13]), QStringLiteral("yyyyMMdd hh:mm:ss")),
                      int(rows.Int(r, c[14])), int(rows.Int(r, c[5])));
        item->SetSaved();
        FPhraseDirectory->Add(item);
    }
}

// --- Drop methods ---

TDropMethodList &TDialogFlowList::GetDropMethods()
{
    // The list belongs to this object and is made on the first call; callers get a reference and
    // must not hold it beyond this object's life.
    if (!FDropMethods)
        FDropMethods = std::make_unique<TDropMethodList>(nullptr);
    return *FDropMethods;
}

TCustomerList &TDialogFlowList::GetCustomers()
{
    if (!FCustomers)
        FCustomers = std::make_unique<TCustomerList>(nullptr);
    return *FCustomers;
}
