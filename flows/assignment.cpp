/*
 * Keeps call-parameter assignments, each a call parameter paired with a value, and moves them
 * between memory and the database through batched calls. The list picks the kind of assignment
 * from its owner: those of flow objects and outlets are written by calls of their own, while an
 * access number's list is joined into one text. A flow object with assignments owns such a list,
 * fills it from a batch reply and queues the list's calls before those of its base class. Errors
 * found while reading a reply are held back and raised once the batch has run.
 */
#include "assignment.h"

#include "accessnumber.h"

#include "base/exceptions.h"
#include "callparam.h"
#include "connection/vqconnection.h"
#include "dialogflow.h"

namespace {

// The characters escaped inside a value in the list's text: "~" because it separates the fields,
// and the backslash because it is the escape character itself. Unescaped, either would make the
// text ambiguous to split.
const TCharSet &AsgEscaped()
{
    static const TCharSet chars({{'~', '~'}, {'\\', '\\'}});
    return chars;
}

} // namespace

// --- TParamAssignment ---

TParamAssignment::TParamAssignment(TCallParameter *Param, const QString &Value, TRQObject *Owner)
    : TXKQObject(Value, TRQObject::SafeDBName(Param), TRQObject::SafeGuiName(Param)), FParam(Param)
{
    SetOwner(Owner);
}

// Only a new assignment may change its parameter, because the update and delete calls find the
// stored row by the parameter's id. Setting the same parameter again returns early, without an
// exception or a change mark.
void TParamAssignment::SetCallParameter(TCallParameter *Param)
{
    if (Param == FParam)
        return;
    if (!IsNew())
        throw ERQException(ClassName(), QStringLiteral("SetCallParameter"),
                           QStringLiteral("The call parameter of a stored assignment cannot be changed."),
                           this);
    FParam = Param;
    // The state is put back after both names are set, so the renaming leaves no trace in it and
    // SetChanged alone decides what follows.
    const TStatus before = Status();
    SetDBName(TRQObject::SafeDBName(Param));
    SetGuiName(TRQObject::SafeGuiName(Param));
    SetState(before);
    SetChanged();
}

QString TParamAssignment::GetServerValue() const
{
    return CallParamServerValue(FParam, DisplayValue());
}

// Null when the owner is something other than a flow object, such as an access number; ObjectKey
// then refuses to build a key.
TFlowObject *TParamAssignment::FlowObject() const
{
    return dynamic_cast<TFlowObject *>(Owner());
}

// For a parameter with a value set, the value is looked up as a DB name and the entry's GUI name
// is returned. Without a set, or when the set lacks the value, the value comes back as it is.
QString TParamAssignment::GetValue() const
{
    const QString value = DisplayValue();
    if (FParam && FParam->ValueSetSource() != stNone) {
        if (TRQObjectList *values = FParam->GetValSet()) {
            if (TRQObject *v = values->GetByDBName(value))
                return v->GuiName();
        }
    }
    return value;
}

QString TParamAssignment::GetLogName() const
{
    const TFlowObject *o = FlowObject();
    return o ? o->GetLogName() : (Owner() ? Owner()->GetLogName() : QString());
}

QString TParamAssignment::GetLogGuiDescription() const
{
    return (FParam ? FParam->GetLogGuiDescription() : GuiName()) + QLatin1Char('=') + DisplayValue();
}

// The key parameters shared by the insert, update and delete calls. It is evaluated while the
// arguments of AddCall are built, so an assignment without a flow object throws before its call is
// queued. Operation only names the caller in the exception.
QVariantList TParamAssignment::ObjectKey(const QString &Operation) const
{
    const TFlowObject *o = FlowObject();
    if (!o)
        throw ERQException(
            ClassName(), Operation,
            QStringLiteral("%1: the assignment does not belong to a flow object.").arg(DBName()),
            const_cast<TParamAssignment *>(this));
    return {QStringLiteral("DialogFlowId"), o->FlowId(), QStringLiteral("DialogObjectId"), o->Id()};
}

// The value goes out in server form, not as displayed.
QVariantList TParamAssignment::ValueParams() const
{
    return {QStringLiteral("CallParameterId"), GetIdOrZero(FParam), QStringLiteral("CallParameterValue"),
            GetServerValue()};
}

void TParamAssignment::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsParameterAssignments_2"),
                   ObjectKey(QStringLiteral("BatchAdd")) + ValueParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

void TParamAssignment::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdParameterAssignments_2"),
                   ObjectKey(QStringLiteral("BatchMod")) + ValueParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

// The flow, the object and the parameter id identify the row, so no value is sent.
void TParamAssignment::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelParameterAssignments_2"),
                   ObjectKey(QStringLiteral("BatchDel")) +
                       QVariantList{QStringLiteral("CallParameterId"), GetIdOrZero(FParam)},
                   QString(), 0, nullptr, this, {140181}, {DBParam::FaultMessage});
}

// --- TOutletAssignment ---

TOutletAssignment::TOutletAssignment(TCallParameter *Param, const QString &Value, TOutlet *Outlet)
    : TParamAssignment(Param, Value, Outlet)
{
}

TOutlet *TOutletAssignment::Outlet() const
{
    return dynamic_cast<TOutlet *>(Owner());
}

// The owner here is the outlet, so the flow object is reached through it; null without an outlet.
TFlowObject *TOutletAssignment::FlowObject() const
{
    const TOutlet *outlet = Outlet();
    return outlet ? outlet->Object() : nullptr;
}

// An outlet's row needs the outlet id on top of the flow and object ids.
QVariantList TOutletAssignment::OutletKey(const QString &Operation) const
{
    return ObjectKey(Operation) + QVariantList{QStringLiteral("MenuOutletId"), GetIdOrZero(Outlet())};
}

void TOutletAssignment::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsOutletAssignments_2"),
                   OutletKey(QStringLiteral("BatchAdd")) + ValueParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

void TOutletAssignment::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdOutletAssignments_2"),
                   OutletKey(QStringLiteral("BatchMod")) + ValueParams(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage});
}

void TOutletAssignment::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelOutletAssignments_2"),
                   OutletKey(QStringLiteral("BatchDel")) +
                       QVariantList{QStringLiteral("CallParameterId"), GetIdOrZero(CallParameter())},
                   QString(), 0, nullptr, this, {140241}, {DBParam::FaultMessage});
}

// --- TAssignmentList ---

TAssignmentList::TAssignmentList(TRQObject *Owner)
{
    // Unsorted, so the assignments keep the order in which they were added, which is also their
    // order in AsDBString.
    SetSorted(false);
    SetShowMode(smDB);
    SetOwner(Owner);
}

// The list owns its assignments; pointers taken from it are invalid afterwards.
TAssignmentList::~TAssignmentList()
{
    for (int i = Count() - 1; i >= 0; --i)
        delete GetRQObject(i);
}

// Outlets are tested before the general case so that their assignments get the kind that sends the
// outlet id. An unsuitable or null owner throws before anything is created or added.
TParamAssignment *TAssignmentList::AddAssignment(TCallParameter *Param, const QString &Value)
{
    TRQObject *owner = Owner();
    TParamAssignment *a = nullptr;
    if (auto *outlet = dynamic_cast<TOutlet *>(owner))
        a = new TOutletAssignment(Param, Value, outlet);
    else if (dynamic_cast<TXKQObject *>(owner))
        a = new TParamAssignment(Param, Value, owner);
    else
        throw ERQException(ClassName(), QStringLiteral("AddAssignment"),
                           QStringLiteral("Invalid assignment owner type: ") +
                               (owner ? owner->ClassName() : QStringLiteral("nil")));
    Add(a);
    // Flow objects and outlets save the assignment itself; any other owner (an access number) stores
    // its list as its own text and so changes itself.
    // An access number writes the text apart from its own fields: a child change of it.
    if (dynamic_cast<TAccessNumber *>(owner))
        owner->SetChildChanged(a);
    else if (!dynamic_cast<TFlowObject *>(owner) && !dynamic_cast<TOutlet *>(owner))
        owner->SetChanged();
    // Marked new last, so that the assignment is still to be inserted whatever adding it to the
    // list did to its state.
    a->SetNew();
    return a;
}

// True when each assignment is either saved or removed, so also for an empty list.
bool TAssignmentList::Settled() const
{
    for (int i = 0; i < Count(); ++i) {
        const TRQObject *a = GetRQObject(i);
        if (!a->IsSaved() && !a->IsRemoved())
            return false;
    }
    return true;
}

// Counts down because extracting an entry shifts those behind it, which have been visited by then.
// Entries whose deletion is still pending stay.
void TAssignmentList::PurgeRemoved()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (GetRQObject(i)->IsRemoved())
            delete ExtractByIndex(i);
    }
}

// Builds "id~value" pairs joined by "~", leaving out deleted assignments. Parameter 12 with "a~b"
// and parameter 15 with "c" give "12~a\~b~15~c".
QString TAssignmentList::AsDBString(bool) const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        const TParamAssignment *a = GetAssignment(i);
        if (a->IsDeleted())
            continue;
        text += QLatin1Char('~') + QString::number(GetIdOrZero(a->CallParameter())) + QLatin1Char('~') +
                EscapeChars(a->GetServerValue(), AsgEscaped(), u'\\');
    }
    // Each pair was added with a leading "~", so the first one is cut off; an empty list gives an
    // empty text.
    return text.mid(1);
}

// --- TAssignmentObjectBase ---

TAssignmentObjectBase::TAssignmentObjectBase(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId)
    : TFlowObject(Id, Flow, TypeName, TypeId), FAssignments(new TAssignmentList(this))
{
}

TAssignmentObjectBase::~TAssignmentObjectBase()
{
    delete FAssignments;
}

// With a caller's batch the read is only queued, and the caller has to call RaiseLoadError after
// executing it. The reply handler keeps a pointer to this object, which must therefore outlive the
// batch.
void TAssignmentObjectBase::LoadAssignments(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadAssignments"));
    batch->AddCall(QStringLiteral("RQGetParameterAssignments_3"),
                   {QStringLiteral("DialogFlowId"), FlowId(), QStringLiteral("DialogObjectId"), Id()},
                   QString(), 0, [this](IBatchCall &Call) { AssignmentsLoadOK(Call); }, this, {},
                   {DBParam::FaultMessage});
    if (batch.Owned()) {
        batch->Execute(bmBatch, true);
        RaiseLoadError();
    }
}

// Replaces the whole list: the old assignments are freed first, so pointers to them do not survive
// a reload, and a reply without rows leaves the list empty.
void TAssignmentObjectBase::AssignmentsLoadOK(IBatchCall &Call)
{
    FLoadError.clear();
    for (int i = FAssignments->Count() - 1; i >= 0; --i)
        delete FAssignments->ExtractByIndex(i);
    const TRowSet rows = TRowSet::FromCall(Call);
    const int id = rows.Column(QStringLiteral("call_parameter_id"));
    const int name = rows.Column(QStringLiteral("call_parameter_name"));
    const int value = rows.Column(QStringLiteral("call_parameter_value"));
    TDialogFlowList *flows = FlowList();
    if (Call.Succeeded() && rows.HasRows() && id >= 0 && name >= 0 && value >= 0 && flows) {
        TCallParamStore &store = flows->CallParams();
        store.GetList(-1);
        for (int r = 0; r < rows.RowCount(); ++r) {
            TCallParameter *param = store.FindById(int(rows.Int(r, id)));
            if (!param) {
                // Raised after the batch: the batch's other readers still run.
                FLoadError =
                    QStringLiteral("In %1.%2: Missing call parameter (ID %3, name \"%4\"). Assignment "
                                   "to value \"%5\"")
                        .arg(ClassName(), QStringLiteral("AssignmentsLoadOK"), rows.Str(r, id),
                             rows.Str(r, name), rows.Str(r, value));
                // Rows read so far stay in the list and the rest are skipped, so the message names
                // the first missing parameter.
                break;
            }
            // Built directly rather than through AddAssignment, which would mark it new. The
            // stored value is turned into display form, the counterpart of GetServerValue.
            auto *a = new TParamAssignment(param, CallParamDisplayValue(param, rows.Str(r, value)), this);
            a->SetSaved();
            FAssignments->Add(a);
        }
    }
    SetHasAssignments(!FAssignments->IsEmpty());
    SetSaved();
}

// The message is cleared before the throw, so one failed read is raised once and a later call does
// nothing.
void TAssignmentObjectBase::RaiseLoadError()
{
    if (FLoadError.isEmpty())
        return;
    const QString message = FLoadError;
    FLoadError.clear();
    throw ERQException(ClassName(), QStringLiteral("AssignmentsLoadOK"), message, this);
}

// A new object has nothing stored to read. Both reads share one batch; since LoadAssignments is
// handed that batch, it neither executes nor raises, and both are done here when the batch is
// owned.
void TAssignmentObjectBase::ReloadDetails(IBatchCallList *Batch)
{
    if (IsNew())
        return;
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("ReloadDetails"));
    TFlowObject::ReloadDetails(batch.Get());
    LoadAssignments(batch.Get());
    if (batch.Owned()) {
        batch->Execute(bmBatch, true);
        RaiseLoadError();
    }
}

void TAssignmentObjectBase::BatchMod(IBatchCallList *Batch)
{
    FAssignments->BatchSaveToDB(Batch);
    TFlowObject::BatchMod(Batch);
}

// Removed assignments are purged first, so that the flag set at the end reflects only those that
// remain.
void TAssignmentObjectBase::UpdateFlags()
{
    FAssignments->PurgeRemoved();
    TFlowObject::UpdateFlags();
    SetHasAssignments(!FAssignments->IsEmpty());
}

bool TAssignmentObjectBase::ChildrenSaved() const
{
    return TFlowObject::ChildrenSaved() && FAssignments->Settled();
}

// An object whose assignments are not all settled falls back to "child changed", so their pending
// changes are not hidden behind a saved state.
void TAssignmentObjectBase::SetSaved()
{
    TFlowObject::SetSaved();
    if (FAssignments && !FAssignments->Settled())
        SetState(TStatus(ssChildChanged));
}

// --- TAssignmentObject ---

TAssignmentObject::TAssignmentObject(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId)
    : TAssignmentObjectBase(Id, Flow, TypeName, TypeId)
{
}

// When only assignments changed, the object's own update is left out and just the calls of the
// base classes are queued.
void TAssignmentObject::BatchMod(IBatchCallList *Batch)
{
    // The own update first: the marker of the children's calls settles the object after it.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdAssignmentObjects"),
                       {QStringLiteral("DialogFlowId"), FlowId(), QStringLiteral("DialogObjectId"), Id(),
                        QStringLiteral("DialogObjectName"), GuiName(), QStringLiteral("Description"),
                        Description(), QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    TAssignmentObjectBase::BatchMod(Batch);
}

// Can be called repeatedly: once the class is registered, further calls return at once.
void RegisterAssignmentObjectClass()
{
    if (FlowObjectClass(fotAssignment))
        return;
    RegisterFlowObjectClass(fotAssignment, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TAssignmentObject(Id, Flow, TypeName);
    });
}
