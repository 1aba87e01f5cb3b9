/*
 * Keeps telephone numbers, with their start object, call-parameter assignments and areas, in step
 * with the database. A-numbers belong to a B-number, which reads them on first request and frees
 * them. Saving runs through batches: BatchAdd, BatchMod and BatchDel only queue calls, and the
 * results are handled when the batch is executed. A new number needs the id from its insert before
 * its parts can be written, so BatchAddDone saves those in a second batch. BatchMod queues the
 * parts beside the number's own update and ends with an entry that settles the state.
 */
#include "accessnumber.h"

#include "assignment.h"
#include "callparam.h"
#include "dialogflow.h"
#include "flowobject.h"
#include "ivrpool.h"
#include "startobject.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/core/phonesyntax.h"

// --- TAccessNumber ---

TAccessNumber::TAccessNumber(const QString &Number, int Id, TDialogFlowList *FlowList)
    : TXKQObject(Number, QString::number(Id), Number), FFlowList(FlowList)
{
}

// FAreas goes before the placeholders, so that it does not hold pointers to freed objects. Only
// the placeholders are freed one by one: this number made them, whereas the TOrgArea objects in
// the same list came from ModelSession().
TAccessNumber::~TAccessNumber()
{
    delete FAssignments;
    delete FAreas;
    if (FPlaceholders) {
        // Runs backwards, so that taking an entry out does not shift the indexes still to be
        // visited.
        for (int i = FPlaceholders->Count() - 1; i >= 0; --i)
            delete FPlaceholders->ExtractByIndex(i);
        delete FPlaceholders;
    }
}

// The number serves as value and as GUI name, as in the constructor, so both are set together. An
// equal number returns early and does not mark the object changed.
void TAccessNumber::SetNumber(const QString &Number)
{
    if (Number == Value())
        return;
    SetValue(Number);
    SetGuiName(Number);
    SetChanged();
}

void TAccessNumber::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

// Takes over ids as read from the database without marking the number changed. The pointer is
// dropped, so GetStartObject goes by the ids from here on.
void TAccessNumber::SetStartIds(int FlowId, int ObjectId)
{
    FStartFlowId = FlowId;
    FStartObjectId = ObjectId;
    FStartObject = nullptr;
}

// Goes by the ids when both are positive and there is a flow list, otherwise by the stored
// pointer. After SetStartIds(12, 0), for instance, the second id is not positive and the pointer
// was cleared, so the result is null.
TFlowObject *TAccessNumber::GetStartObject()
{
    if (FStartFlowId > 0 && FStartObjectId > 0 && FFlowList) {
        // Found by its ids each time, never kept: the flow list frees a flow's objects (and the index its
        // own instances) when it reads them again.
        // A flow whose objects were not read: the start-object index's instance (the one the flow adopts
        // when it reads them); nothing is read for it.
        const TDialogFlow *flow = FFlowList->FindFlow(FStartFlowId);
        // The index is used only if it already exists, so asking for a start object does not build
        // it. A flow that is unknown, or whose start object is not in the index, falls through to
        // FindObject.
        if (flow && !flow->ObjectsLoaded() && FFlowList->HasStartObjects())
            if (TStartObject *indexed = FFlowList->GetStartObjects().GetStartObject(FStartFlowId, FStartObjectId))
                return indexed;
        return FFlowList->FindObject(FStartFlowId, FStartObjectId);
    }
    // An object without its ids yet, as it was set.
    return FStartObject;
}

void TAccessNumber::SetStartObject(TFlowObject *Object)
{
    if (Object == GetStartObject())
        return;
    FStartObject = Object;
    // A negative id becomes 0. An object with id -1 thus gives 0, GetStartObject falls back to the
    // pointer, and the object is still found. The ids are copied at this moment, and these copies
    // are what BatchAdd and BatchMod send.
    FStartObjectId = Object ? qMax(0, Object->Id()) : 0;
    FStartFlowId = Object ? qMax(0, Object->FlowId()) : 0;
    SetChanged();
}

// A number without a start object, or whose start object has no flow, gives false.
bool TAccessNumber::StartsInDedicatedFlow()
{
    const TFlowObject *start = GetStartObject();
    return start && start->Flow() && start->Flow()->FlowType() == dftAgentTool;
}

// Creates the list without reading it. The reading methods use this instead of GetAssignments,
// which would start another load.
TAssignmentList *TAccessNumber::EnsureAssignments()
{
    if (!FAssignments)
        FAssignments = new TAssignmentList(this);
    return FAssignments;
}

// Reads on the first request only. A new number gets an empty list, which is kept; otherwise
// LoadAssignments(nullptr) runs its own batch at once and can raise ERQException. Later calls
// return the list as it stands.
TAssignmentList *TAccessNumber::GetAssignments()
{
    if (FAssignments)
        return FAssignments;
    EnsureAssignments();
    if (!IsNew() && GetId() > 0)
        LoadAssignments(nullptr);
    return FAssignments;
}

// With a caller's batch the call is only queued: the list is filled when that batch runs, and a
// missing call parameter stays in FLoadError until RaiseLoadError is called. Without one, the
// method runs its own batch and raises the error itself.
void TAccessNumber::ReadAssignments(const QString &Procedure, const QString &IdParam, IBatchCallList *Batch)
{
    EnsureAssignments();
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadAssignments"));
    batch->AddCall(Procedure, {IdParam, GetId()}, QString(), 0, [this](IBatchCall &Call) { AssignmentsOK(Call); },
                   this, {}, {DBParam::FaultMessage});
    if (batch.Owned()) {
        batch->Execute(bmBatch, true);
        RaiseLoadError();
    }
}

// Rebuilds the list from the reply. The old entries go first, even if the call failed, so a failed
// read leaves the list empty.
void TAccessNumber::AssignmentsOK(IBatchCall &Call)
{
    EnsureAssignments();
    FLoadError.clear();
    // The status is put aside and restored at the end, so that reading the assignments of a number
    // with unsaved edits does not lose the mark of those edits. A number that had no status yet
    // becomes saved.
    const TStatus before = Status();
    // Filling the list must not mark the number changed.
    FAssignments->SetOwner(nullptr);
    for (int i = FAssignments->Count() - 1; i >= 0; --i)
        delete FAssignments->ExtractByIndex(i);
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (Call.Succeeded() && FFlowList &&
        rows.MapColumns({QStringLiteral("call_parameter_id"), QStringLiteral("call_parameter_name"),
                         QStringLiteral("call_parameter_value")},
                        c)) {
        TCallParamStore &store = FFlowList->CallParams();
        store.GetAll();
        for (int r = 0; r < rows.RowCount(); ++r) {
            TCallParameter *param = store.FindById(int(rows.Int(r, c[0])));
            if (!param) {
                // Raised after the batch: its other readers still run.
                FLoadError = QStringLiteral("In %1.%2: Missing call parameter (ID %3, name \"%4\"). Assignment to "
                                            "value \"%5\"")
                                 .arg(ClassName(), QStringLiteral("AssignmentsOK"), rows.Str(r, c[0]),
                                      rows.Str(r, c[1]), rows.Str(r, c[2]));
                // The rows already read stay in the list. If the third of five rows names an
                // unknown parameter, two assignments remain and the message describes the third.
                break;
            }
            auto *a = new TParamAssignment(param, CallParamDisplayValue(param, rows.Str(r, c[2])), this);
            a->SetSaved();
            FAssignments->Add(a);
        }
    }
    FAssignments->SetOwner(this);
    if (before == TStatus())
        SetSaved();
    else
        SetState(before);
}

// The message is cleared before the throw, so one failed read is reported once. Whoever passes a
// batch to LoadAssignments calls this after executing it.
void TAccessNumber::RaiseLoadError()
{
    if (FLoadError.isEmpty())
        return;
    const QString message = FLoadError;
    FLoadError.clear();
    throw ERQException(ClassName(), QStringLiteral("AssignmentsOK"), message, this);
}

// Turns the "~"-separated text into a list once. "North~~South" gives two entries; a name the
// session does not know becomes a placeholder, so it is not lost from the list.
TRQObjectList *TAccessNumber::GetAreas()
{
    if (FAreas)
        return FAreas;
    FAreas = new TRQObjectList();
    // Not sorted, because AreasPending compares the list's text with FAreasText and another order
    // would look like a change.
    FAreas->SetSorted(false);
    FAreas->SetShowMode(smDB);
    // Every name counts: an empty piece between two "~" is skipped, not the end of the list.
    for (const QString &name : FAreasText.split(QLatin1Char('~'), Qt::SkipEmptyParts)) {
        if (TOrgArea *area = ModelSession().FindArea(name)) {
            FAreas->Add(area);
            continue;
        }
        if (!FPlaceholders) {
            FPlaceholders = new TRQObjectList();
            FPlaceholders->SetSorted(false);
        }
        // A placeholder sits in two lists: FAreas presents it, and FPlaceholders records what the
        // destructor has to free, even if the entry has since been taken out of FAreas.
        auto *placeholder = new TRQObject(QString(), name, nullptr, name);
        placeholder->SetNew();
        placeholder->SetOwner(this);
        FPlaceholders->Add(placeholder);
        FAreas->Add(placeholder);
    }
    // The owner is set after filling, so that adding the entries does not mark the number changed.
    FAreas->SetOwner(this);
    return FAreas;
}

// Compares texts instead of keeping a flag, so an area that is added and then removed again leaves
// nothing to save. Areas that were not requested cannot be pending.
bool TAccessNumber::AreasPending() const
{
    return FAreas && FAreas->AsDBStringAll() != FAreasText;
}

bool TAccessNumber::AssignmentsPending() const
{
    return FAssignments && !FAssignments->Settled();
}

// Does nothing without an id, since the call addresses the number by it. With a caller's batch the
// handler runs later and uses the raw pointer, so the number must outlive that batch.
void TAccessNumber::SaveAreas(TAccessNumber *Number, IBatchCallList *Batch)
{
    if (!Number || !Number->FAreas || Number->GetId() <= 0 || !Number->AreasPending())
        return;
    TCallerOrOwnBatch batch(Batch, Number->ClassName(), QStringLiteral("SaveAreas"));
    // The handler stores exactly the text that was sent. If the call fails, FAreasText keeps the
    // old text, AreasPending stays true and the next save sends the areas again.
    const QString text = Number->FAreas->AsDBStringAll();
    batch->AddCall(QStringLiteral("RQSetNumberAreas_2"),
                   {QStringLiteral("Id"), Number->GetId(), QStringLiteral("NumberType"), Number->NumberType(),
                    QStringLiteral("ValueList"), text},
                   QString(), 0,
                   [Number, text](IBatchCall &Call) {
                       if (Call.Succeeded())
                           Number->FAreasText = text;
                   },
                   Number, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Sends the whole list as one text, not the single changes. Like SaveAreas, it needs an id and a
// number that lives until the batch has run.
void TAccessNumber::SaveAssignments(TAccessNumber *Number, IBatchCallList *Batch)
{
    if (!Number || !Number->AssignmentsPending() || Number->GetId() <= 0)
        return;
    TCallerOrOwnBatch batch(Batch, Number->ClassName(), QStringLiteral("SaveAssignments"));
    batch->AddCall(QStringLiteral("RQSetNumberAssignments_2"),
                   {QStringLiteral("Id"), Number->GetId(), QStringLiteral("NumberType"), Number->NumberType(),
                    QStringLiteral("ParamValList"), Number->FAssignments->AsDBString()},
                   QString(), 0,
                   [Number](IBatchCall &Call) {
                       // After a failure the list keeps its deleted and changed entries, so they
                       // are still there to be sent by the next save.
                       if (!Call.Succeeded())
                           return;
                       // The deleted assignments are gone with the text: they leave the list.
                       TAssignmentList *list = Number->FAssignments;
                       for (int i = list->Count() - 1; i >= 0; --i) {
                           TRQObject *a = list->GetRQObject(i);
                           if (a->IsDeleted())
                               delete list->ExtractByIndex(i);
                           else
                               a->SetSaved();
                       }
                   },
                   Number, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// The number passes itself, the same object its save calls are queued with.
bool TAccessNumber::OwnCallsSucceeded(const IBatchCallList *Batch) const
{
    return !TFlowObject::HasFailedOwnCall(Batch, this);
}

bool TAccessNumber::PartsPending() const
{
    return AreasPending() || AssignmentsPending();
}

// Must run after SetId: SaveAssignments and SaveAreas skip a number without an id, and new
// A-numbers send the id of their B-number. It uses a batch of its own because it is called from a
// result handler, when the insert has already been made.
void TAccessNumber::SaveDependantsAfterInsert()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("BatchAddDone"));
    SaveAssignments(this, batch.get());
    SaveAreas(this, batch.get());
    if (auto *b = dynamic_cast<TBNumber *>(this))
        b->SaveANumbers(batch.get());
    if (batch->HasCalls())
        batch->Execute(bmBundle, true);
    // Only after Execute, because the queued calls point to the A-numbers that are freed here.
    if (auto *b = dynamic_cast<TBNumber *>(this))
        b->PurgeRemovedANumbers();
}

// Sets the state after a modification. If one of the number's own calls failed, the state is left
// alone and the changes still count as unsaved.
void TAccessNumber::Settle(bool Logged, const IBatchCallList *Batch)
{
    if (IsNew() || IsDeleted() || !OwnCallsSucceeded(Batch))
        return;
    // Logged is true when the number's own fields were updated, and then no entry is added here.
    // If only the areas changed, BatchMod passes false and "modify" is logged at this point.
    if (!Logged && LogsChanges())
        AddAdminLog(QStringLiteral("modify"));
    if (PartsPending())
        SetState(TStatus(ssChildChanged));
    else
        SetSaved();
}

// An entry without a procedure name, which serves only to run its handler. It has to be queued
// after the save calls, because Settle looks at the pending state that their handlers update.
void TAccessNumber::AddSettleEntry(IBatchCallList *Batch, bool Logged)
{
    Batch->AddCall(QString(), {}, QString(), 0, [this, Logged](IBatchCall &Call) { Settle(Logged, Call.Batch()); },
                   this);
}

// The three overloads share one check and differ in what they tell the caller: nothing more, the
// message, or the whole error record.
bool TAccessNumber::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TAccessNumber::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    // Overwritten on success too, so no text from an earlier check is left in Err.
    Err = err.Msg;
    return ok;
}

bool TAccessNumber::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    return CheckCanonicalPhoneNumber(Value, Err);
}

// --- TANumber ---

TANumber::TANumber(const QString &Number, int Id, TDialogFlowList *FlowList) : TAccessNumber(Number, Id, FlowList) {}

void TANumber::LoadAssignments(IBatchCallList *Batch)
{
    ReadAssignments(QStringLiteral("RQGetANumberAssignments_2"), QStringLiteral("ANoId"), Batch);
}

// The owner's id is read when the call is queued, so the B-number must have been inserted before.
// The new id comes back in the output parameter ANoId.
void TANumber::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsANumbers_2"),
                   {QStringLiteral("ANo"), Number(), QStringLiteral("Description"), Description(),
                    QStringLiteral("StartFlowId"), StartFlowId(), QStringLiteral("StartObjectId"), StartObjectId(),
                    QStringLiteral("BNoId"), GetIdOrZero(Owner())},
                   QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, {QStringLiteral("ANoId"), QStringLiteral("INT")}});
}

// The order matters: the id first, then the parts that need it, then the inherited handling.
// Without a positive id nothing is done.
void TANumber::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("ANoId"), id) || id <= 0)
        return; // stays new
    SetId(int(id));
    SaveDependantsAfterInsert();
    TAccessNumber::BatchAddDone(Call);
    // If the insert succeeded but the call for the areas failed, the number would count as saved
    // with areas still to be written. This state keeps them due.
    if (IsSaved() && PartsPending())
        SetState(TStatus(ssChildChanged));
}

// Updates the number's row only if its own fields changed; the parts decide for themselves whether
// they have something to send. The settle entry comes last.
void TANumber::BatchMod(IBatchCallList *Batch)
{
    const bool self = IsSelfChanged();
    if (self)
        Batch->AddCall(QStringLiteral("RQUpdANumbers_2"),
                       {QStringLiteral("ANoId"), GetId(), QStringLiteral("ANo"), Number(),
                        QStringLiteral("Description"), Description(), QStringLiteral("StartFlowId"), StartFlowId(),
                        QStringLiteral("StartObjectId"), StartObjectId()},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    SaveAssignments(this, Batch);
    SaveAreas(this, Batch);
    AddSettleEntry(Batch, self);
}

void TANumber::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelANumbers_2"), {QStringLiteral("ANoId"), GetId()}, QString(), 0, nullptr,
                   this, {}, {DBParam::FaultMessage});
}

// --- TBNumber ---

TBNumber::TBNumber(const QString &Number, int Id, TDialogFlowList *FlowList) : TAccessNumber(Number, Id, FlowList) {}

TBNumber::~TBNumber()
{
    if (FANumbers) {
        FANumbers->FreeItems();
        delete FANumbers;
    }
}

// Like the setters below, ignores an equal value, so that the number is not marked for saving
// without need.
void TBNumber::SetActivated(bool Value)
{
    if (Value == FActivated)
        return;
    FActivated = Value;
    SetChanged();
}

void TBNumber::SetAliasNo(const QString &Value)
{
    SetStringField(Value, FAliasNo);
}

void TBNumber::SetIvrPool(TIvrPool *Pool)
{
    SetObjectField(Pool, FIvrPool);
}

void TBNumber::SetReservedLines(int Value)
{
    if (Value == FReservedLines)
        return;
    FReservedLines = Value;
    SetChanged();
}

void TBNumber::SetRedirectNo(const QString &Value)
{
    SetStringField(Value, FRedirectNo);
}

void TBNumber::SetActivateRedirectNo(bool Value)
{
    if (Value == FActivateRedirectNo)
        return;
    FActivateRedirectNo = Value;
    SetChanged();
}

void TBNumber::SetCallRingTime(int Value)
{
    if (Value == FCallRingTime)
        return;
    FCallRingTime = Value;
    SetChanged();
}

void TBNumber::SetExternalRingTime(int Value)
{
    if (Value == FExternalRingTime)
        return;
    FExternalRingTime = Value;
    SetChanged();
}

// Writes the fields directly instead of through the setters, so that a number just read is not
// marked changed.
void TBNumber::SetRead(bool Activated, const QString &AliasNo, bool IndirectAccess, TIvrPool *Pool,
                       int ReservedLines, const QString &RedirectNo, bool ActivateRedirectNo, int CallRingTime,
                       int ExternalRingTime)
{
    FActivated = Activated;
    FAliasNo = AliasNo;
    FIndirectAccess = IndirectAccess;
    FIvrPool = Pool;
    FReservedLines = ReservedLines;
    FRedirectNo = RedirectNo;
    FActivateRedirectNo = ActivateRedirectNo;
    FCallRingTime = CallRingTime;
    FExternalRingTime = ExternalRingTime;
}

void TBNumber::LoadAssignments(IBatchCallList *Batch)
{
    ReadAssignments(QStringLiteral("RQGetBNumberAssignments_2"), QStringLiteral("BNoId"), Batch);
}

// Reads on the first request and waits for the reply. A B-number without an id gets an empty list
// and sends no request. The list is created before the call because ReadANumbers adds to it.
TANumberList *TBNumber::GetANumbers()
{
    if (FANumbers)
        return FANumbers;
    FANumbers = new TANumberList();
    if (GetId() <= 0)
        return FANumbers;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("GetANumbers"));
    batch->AddCall(QStringLiteral("RQGetANumbers_2"), {QStringLiteral("ANoId"), 0, QStringLiteral("BNoId"), GetId()},
                   QString(), 0, [this](IBatchCall &Call) { ReadANumbers(Call); }, nullptr, {},
                   {DBParam::FaultMessage});
    batch->Execute(bmBatch, true);
    return FANumbers;
}

void TBNumber::ReadANumbers(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("a_no_id"), QStringLiteral("a_no"), QStringLiteral("description"),
                          QStringLiteral("start_flow_id"), QStringLiteral("start_object_id"),
                          QStringLiteral("a_no_areas")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *a = new TANumber(rows.Str(r, c[1]), int(rows.Int(r, c[0])), FlowList());
        a->SetDescription(rows.Str(r, c[2]));
        a->SetStartIds(int(rows.Int(r, c[3])), int(rows.Int(r, c[4])));
        a->SetAreasText(rows.Str(r, c[5]));
        // Follows the setters, so that a change mark left by them is wiped. The owner is still
        // unset, so filling the fields cannot affect the B-number's state.
        a->SetSaved();
        a->SetOwner(this);
        FANumbers->Add(a);
    }
}

// Does not trigger a read: until the A-numbers are loaded, the flag from SetRead answers.
// Afterwards the list counts, without entries marked deleted, so three A-numbers all marked
// deleted give false.
bool TBNumber::HasANumbers()
{
    if (!FANumbers)
        return FIndirectAccess;
    for (int i = 0; i < FANumbers->Count(); ++i) {
        if (!FANumbers->GetRQObject(i)->IsDeleted())
            return true;
    }
    return false;
}

// With a caller's batch the calls are only queued, and PurgeRemovedANumbers is left to the caller
// once the batch has run. Without one, the method executes and purges itself. A list that was not
// loaded has nothing to save.
void TBNumber::SaveANumbers(IBatchCallList *Batch)
{
    if (!FANumbers)
        return;
    if (Batch) {
        FANumbers->BatchSaveToDB(Batch);
        return;
    }
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveANumbers"));
    FANumbers->BatchSaveToDB(batch.get());
    if (batch->HasCalls())
        batch->Execute(bmBundle, true);
    PurgeRemovedANumbers();
}

// To be called after the batch has been executed, since its calls refer to the A-numbers by
// pointer.
void TBNumber::PurgeRemovedANumbers()
{
    if (!FANumbers)
        return;
    for (int i = FANumbers->Count() - 1; i >= 0; --i) {
        if (FANumbers->GetRQObject(i)->IsRemoved())
            delete FANumbers->ExtractByIndex(i);
    }
}

// Adds the A-numbers to the inherited check: one that is not saved is enough. A list that was not
// loaded counts as nothing pending.
bool TBNumber::PartsPending() const
{
    if (TAccessNumber::PartsPending())
        return true;
    for (int i = 0; FANumbers && i < FANumbers->Count(); ++i) {
        if (!FANumbers->GetRQObject(i)->IsSaved())
            return true;
    }
    return false;
}

// Names and values alternate, so a new field needs both entries. Insert and update share the list;
// the update puts BNoId in front. Flags travel as 1 or 0, and a missing pool as id 0.
QVariantList TBNumber::FieldParams() const
{
    return {QStringLiteral("BNo"),
            Number(),
            QStringLiteral("AliasNo"),
            FAliasNo,
            QStringLiteral("Description"),
            Description(),
            QStringLiteral("ReservedLines"),
            FReservedLines,
            QStringLiteral("Activated"),
            FActivated ? 1 : 0,
            QStringLiteral("StartFlowId"),
            StartFlowId(),
            QStringLiteral("StartObjectId"),
            StartObjectId(),
            QStringLiteral("IvrPoolId"),
            GetIdOrZero(FIvrPool),
            QStringLiteral("RedirectNo"),
            FRedirectNo,
            QStringLiteral("ActivateRedirectNo"),
            FActivateRedirectNo ? 1 : 0,
            QStringLiteral("CallRingTime"),
            FCallRingTime,
            QStringLiteral("ExternalRingTime"),
            FExternalRingTime};
}

void TBNumber::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsBNumbers_3"), FieldParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, {QStringLiteral("BNoId"), QStringLiteral("INT")}});
}

void TBNumber::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("BNoId"), id) || id <= 0)
        return; // stays new
    SetId(int(id));
    // The parts could not be written before the id was known.
    SaveDependantsAfterInsert();
    TAccessNumber::BatchAddDone(Call);
    // If one of two new A-numbers was rejected, it is still unsaved here, so the B-number is
    // marked as having changed children instead of saved.
    if (IsSaved() && PartsPending())
        SetState(TStatus(ssChildChanged));
}

void TBNumber::BatchMod(IBatchCallList *Batch)
{
    const bool self = IsSelfChanged();
    if (self)
        Batch->AddCall(QStringLiteral("RQUpdBNumbers_3"), QVariantList{QStringLiteral("BNoId"), GetId()} + FieldParams(),
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    SaveAssignments(this, Batch);
    SaveAreas(this, Batch);
    // Queued before the settle entry, because the state of the A-numbers decides whether the
    // B-number ends as saved.
    SaveANumbers(Batch);
    AddSettleEntry(Batch, self);
}

void TBNumber::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelBNumbers_2"), {QStringLiteral("BNoId"), GetId()}, QString(), 0, nullptr, this,
                   {}, {DBParam::FaultMessage});
}

// --- Lists ---

TAccessNumberList::TAccessNumberList()
{
    SetSorted(false);
}

TAccessNumberList::~TAccessNumberList() = default;

// Deletes the numbers themselves. The owner calls this before it deletes the list, as the
// destructor of TBNumber does.
void TAccessNumberList::FreeItems()
{
    for (int i = Count() - 1; i >= 0; --i)
        delete ExtractByIndex(i);
}

// Checks the numbers, the redirect numbers and the A-numbers of B-numbers. Skip is left out
// together with its own redirect number and A-numbers.
bool TAccessNumberList::IsNumberUnique(const QString &Number, const TAccessNumber *Skip)
{
    for (int i = 0; i < Count(); ++i) {
        TAccessNumber *n = GetNumber(i);
        if (n == Skip)
            continue;
        if (n->Number() == Number)
            return false;
        if (auto *b = dynamic_cast<TBNumber *>(n)) {
            // The redirect number is compared first, because GetANumbers may have to ask the
            // database. With many unread B-numbers that can mean one blocking request for each.
            if (b->RedirectNo() == Number || !b->GetANumbers()->IsNumberUnique(Number, Skip))
                return false;
        }
    }
    return true;
}

// Numbers are compared as plain text, so "+49 301" and "+49301" count as different.
bool TANumberList::IsNumberUnique(const QString &Number, const TAccessNumber *Skip)
{
    for (int i = 0; i < Count(); ++i) {
        const TAccessNumber *n = GetNumber(i);
        if (n != Skip && n->Number() == Number)
            return false;
    }
    return true;
}

// Unlike the check of the base list, this one consults A-numbers only where they are already
// loaded, and so sends no request for them.
bool TBNumberList::IsNumberUnique(const QString &Number, const TAccessNumber *Skip)
{
    for (int i = 0; i < Count(); ++i) {
        TBNumber *b = GetItem(i);
        if (b == Skip)
            continue;
        if (b->Number() == Number || b->RedirectNo() == Number)
            return false;
        if (b->ANumbersLoaded() && !b->ANumbers()->IsNumberUnique(Number, Skip))
            return false;
    }
    return true;
}

// An empty alias means none is set, so several B-numbers may have it. Skip keeps a number from
// clashing with its own alias.
bool TBNumberList::IsAliasUnique(const QString &Alias, const TAccessNumber *Skip) const
{
    if (Alias.isEmpty())
        return true;
    for (int i = 0; i < Count(); ++i) {
        const TBNumber *b = GetItem(i);
        if (b != Skip && b->AliasNo() == Alias)
            return false;
    }
    return true;
}
