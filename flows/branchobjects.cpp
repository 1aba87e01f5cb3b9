/*
 * Loads, edits and saves the objects that branch by percentage, pass count or call parameter, plus
 * the delay object. Reply rows become typed outlets marked as saved, and the numeric setters flag
 * a change when the value differs. The BatchMod methods then queue the calls for what changed,
 * except that the delay object's own call is queued every time. New outlets, counters and delays
 * finish with a marker that settles them behind their calls. An object needs an outlet list before
 * rows are read into it, and the parameter object also tracks whether its default outlet already
 * belongs to that list.
 */
#include "branchobjects.h"

#include "callparam.h"
#include "dialogflow.h"

#include "connection/vqconnection.h"

#include <functional>

namespace {

// Names and values alternate in one flat list, so callers append their own pairs with +, for
// example {DialogFlowId, 7, DialogObjectId, 3} followed by a name and its value.
QVariantList BoKey(int FlowId, int ObjectId)
{
    return {QStringLiteral("DialogFlowId"), FlowId, QStringLiteral("DialogObjectId"), ObjectId};
}

// Every named column is in the reply.
bool BoHasColumns(const TRowSet &Reply, const QStringList &Names, QList<int> &Columns)
{
    // Clearing first keeps Columns[i] the reply's index for Names[i]. With initial_value found at
    // 4 and reset_flag at 2, the names in that order give {4, 2}.
    Columns.clear();
    for (const QString &n : Names) {
        const int c = Reply.Column(n);
        // Columns then holds just the names found before the missing one, so callers must not use
        // it after false.
        if (c < 0)
            return false;
        Columns << c;
    }
    return true;
}

} // namespace

// --- TValueOutlet ---

TValueOutlet::TValueOutlet(const QString &IdText, const QString &Name) : TOutlet(IdText, Name)
{
}

// An outlet without an object gets 0 for both ids, so the owner has to be set before calls are
// queued if they are to carry real ids.
QVariantList TValueOutlet::OutletObjectKey() const
{
    return BoKey(Object() ? Object()->FlowId() : 0, Object() ? Object()->Id() : 0);
}

void TValueOutlet::BatchAdd(IBatchCallList *Batch)
{
    int nextFlow = 0;
    int nextObject = 0;
    QString type;
    // The type text is needed for this call but is not sent; the insert takes just the two target
    // ids.
    GetTargetParams(nextFlow, nextObject, type);
    // The insert (its completion logs "new"), then the type's value in the same batch; the marker at the
    // end settles the outlet when both succeeded, a failed insert leaves it new.
    Batch->AddCall(QStringLiteral("RQInsDialogOutlets"),
                   OutletObjectKey() + QVariantList{QStringLiteral("DialogObjectOutletId"), Id(),
                                                    QStringLiteral("NextFlowId"), nextFlow,
                                                    QStringLiteral("NextObjectId"), nextObject},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    AddValueCall(Batch);
    BatchModTimers(Batch);
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &Call) {
            // When the insert succeeded but the value call failed, the outlet is no longer new and
            // still must not be settled, because its value did not reach the server.
            if (!TFlowObject::HasFailedOwnCall(Call.Batch(), this) && !IsNew())
                Settle();
        },
        this);
}

void TValueOutlet::BatchMod(IBatchCallList *Batch)
{
    // The value call depends on the outlet's own change flag, while the base class runs either way
    // to add its share.
    if (IsSelfChanged())
        AddValueCall(Batch);
    TOutlet::BatchMod(Batch);
}

// --- TPercentOutlet ---

TPercentOutlet::TPercentOutlet(int Id, const QString &Name) : TValueOutlet(QString::number(Id), Name)
{
    // The base class receives the id as text; the number that Id() puts into the calls is set
    // separately.
    SetId(Id);
}

// Setting the current value again leaves the change flag alone, so BatchMod queues no value call
// for it. A new outlet left at 0 still has its 0 written, because BatchAdd queues the value call
// without testing the flag.
void TPercentOutlet::SetPercentage(int Value)
{
    if (Value == FPercentage)
        return;
    FPercentage = Value;
    SetChanged();
}

void TPercentOutlet::AddValueCall(IBatchCallList *Batch)
{
    // The outlet passes itself as the call's owner, which lets the marker in BatchAdd recognise a
    // failure of this call. Without it a failed value would be settled as if stored.
    Batch->AddCall(QStringLiteral("RQUpdPercentageOutlets_2"),
                   OutletObjectKey() + QVariantList{QStringLiteral("PercentageOutletId"), Id(),
                                                    QStringLiteral("PercentageOutletName"), GuiName(),
                                                    QStringLiteral("Percentage"), FPercentage},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// --- TCounterOutlet ---

TCounterOutlet::TCounterOutlet(int Id, const QString &Name) : TValueOutlet(QString::number(Id), Name)
{
    SetId(Id);
}

void TCounterOutlet::SetMaxNoOfPasses(int Value)
{
    if (Value == FMaxNoOfPasses)
        return;
    FMaxNoOfPasses = Value;
    SetChanged();
}

void TCounterOutlet::AddValueCall(IBatchCallList *Batch)
{
    // Unlike the percentage and parameter calls, this one sends no outlet name.
    Batch->AddCall(QStringLiteral("RQUpdCounterOutlets_2"),
                   OutletObjectKey() + QVariantList{QStringLiteral("CounterOutletId"), Id(),
                                                    QStringLiteral("MaxNoOfPasses"), FMaxNoOfPasses},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// --- TParameterOutlet ---

TParameterOutlet::TParameterOutlet(int Id, const QString &Name) : TValueOutlet(QString::number(Id), Name)
{
    SetId(Id);
}

void TParameterOutlet::SetConditionDescription(const QString &Text)
{
    SetStringField(Text, FCondition);
}

void TParameterOutlet::AddValueCall(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdParameterOutlets_2"),
                   OutletObjectKey() + QVariantList{QStringLiteral("ParameterOutletId"), Id(),
                                                    QStringLiteral("ParameterOutletName"), GuiName(),
                                                    QStringLiteral("ConditionDescription"), FCondition},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// --- typed outlets ---

void ReadTypedOutlets(TFlowObject *Object, const TRowSet &Rows, const QStringList &Columns,
                      const std::function<TOutlet *(int Row, const QList<int> &C)> &Make,
                      const std::function<TFlowObject *(int NextFlowId, int NextObjectId, int OutletId)> &Target)
{
    // Used below without a null check, so callers make sure the object has a list first.
    TOutletList *outlets = Object->Outlets();
    QList<int> c;
    // With no rows or a missing column the list stays as it is and no error is raised; the callers
    // still carry out their own closing steps.
    if (!Rows.HasRows() || !BoHasColumns(Rows, Columns, c))
        return;
    // The target columns are the last two whatever comes before them: six percentage columns put
    // them at c[4] and c[5], four counter columns at c[2] and c[3].
    const int n = int(c.size());
    for (int r = 0; r < Rows.RowCount(); ++r) {
        TOutlet *outlet = Make(r, c);
        outlet->SetStoredTarget(Target(int(Rows.Int(r, c[n - 2])), int(Rows.Int(r, c[n - 1])), outlet->Id()));
        outlet->SetOwner(Object);
        // Has to follow Make, whose setters mark the outlet changed; otherwise a mere load would
        // queue value calls at the next save.
        outlet->SetSaved();
        outlets->Add(outlet);
    }
}

void MakeTypedDefaultOutlets(TFlowObject *Object, const std::function<TOutlet *(int Id, const QString &Name)> &Make)
{
    TOutletList *outlets = Object->Outlets();
    for (int i = 0; i < outlets->Count(); ++i) {
        TOutlet *plain = outlets->GetItem(i);
        // The fixed exit has no value of the type. As a typed outlet it would queue a value call
        // on saving.
        if (plain->DBName() == ParameterDefaultOutletKey)
            continue;
        TOutlet *typed = Make(plain->Id(), plain->GuiName());
        typed->SetStoredTarget(plain->Target());
        typed->SetOwner(Object);
        typed->SetSaved();
        // The typed outlet takes the same index, so the order and the count the loop relies on
        // stay the same: {A, B} becomes {typed A, B}, then {typed A, typed B}. The plain outlet is
        // deleted last, after its id, name and target have been copied.
        outlets->ExtractByIndex(i);
        outlets->Insert(i, typed);
        delete plain;
    }
}

// --- TPercentObject ---

TPercentObject::TPercentObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotPercent)
{
}

void TPercentObject::CreateDefaultOutlets(bool WithDefaults)
{
    // The base class runs first because the conversion works on the plain outlets it leaves in the
    // list.
    TFlowObject::CreateDefaultOutlets(WithDefaults);
    MakeTypedDefaultOutlets(this, [](int Id, const QString &Name) { return new TPercentOutlet(Id, Name); });
}

// Returns the bare total and leaves judging it to the caller: 30, 50 and 10 give 90. Outlets of
// another class are skipped, and a missing list gives 0.
int TPercentObject::GetPercentSum()
{
    TOutletList *outlets = GetOutlets();
    int sum = 0;
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        if (auto *o = dynamic_cast<TPercentOutlet *>(outlets->GetItem(i)))
            sum += o->Percentage();
    }
    return sum;
}

void TPercentObject::LoadOutletsOK(IBatchCall &Call)
{
    // ReadTypedOutlets needs a list to add to. The call is virtual, so outlets made by the base
    // class here are converted to percentage outlets too.
    if (!Outlets())
        CreateDefaultOutlets(false);
    const TRowSet rows = TRowSet::FromCall(Call);
    ReadTypedOutlets(
        this, rows,
        {QStringLiteral("object_outlet_id"), QStringLiteral("object_outlet_name"), QStringLiteral("description"),
         QStringLiteral("percentage"), QStringLiteral("next_flow_id"), QStringLiteral("next_object_id")},
        [&rows](int r, const QList<int> &c) {
            // The indexes follow the order of the column names above: id, name, description,
            // percentage. A column inserted there shifts these numbers.
            auto *o = new TPercentOutlet(int(rows.Int(r, c[0])), rows.Str(r, c[1]));
            o->SetDescription(rows.Str(r, c[2]));
            o->SetPercentage(int(rows.Int(r, c[3])));
            return o;
        },
        [this](int f, int o, int id) { return ReadOutletTarget(f, o, id); });
    // Done last, so the object counts as saved after a load with or without rows.
    SetSaved();
}

void TPercentObject::BatchMod(IBatchCallList *Batch)
{
    // The object's row is sent when its own fields changed; the base class is called regardless,
    // so it can add its own part.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdPercentageObjects"),
                       BoKey(FlowId(), Id()) + QVariantList{QStringLiteral("DialogObjectName"), GuiName(),
                                                            QStringLiteral("Description"), Description(),
                                                            QStringLiteral("IvrStatistics"),
                                                            GetIvrStatistics() ? 1 : 0},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    TFlowObject::BatchMod(Batch);
}

// --- TCounterObject ---

TCounterObject::TCounterObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotCounter)
{
}

void TCounterObject::SetInitialValue(int Value)
{
    if (Value == FInitialValue)
        return;
    FInitialValue = Value;
    SetChanged();
}

void TCounterObject::SetResetFlag(bool Value)
{
    if (Value == FResetFlag)
        return;
    FResetFlag = Value;
    SetChanged();
}

void TCounterObject::CreateDefaultOutlets(bool WithDefaults)
{
    TFlowObject::CreateDefaultOutlets(WithDefaults);
    MakeTypedDefaultOutlets(this, [](int Id, const QString &Name) { return new TCounterOutlet(Id, Name); });
}

bool TCounterObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    // The columns are checked before the base class reads, so a reply lacking one is refused
    // before this object takes anything from it.
    if (!BoHasColumns(Reply, {QStringLiteral("initial_value"), QStringLiteral("reset_flag")}, c) ||
        !TFlowObject::ReadDetails(Reply, Row))
        return false;
    // Assigned directly, since the setters would mark a freshly read object as changed.
    FInitialValue = int(Reply.Int(Row, c[0]));
    // A nonzero number of whatever size reads as true and is written back as 1.
    FResetFlag = Reply.Int(Row, c[1]) != 0;
    return true;
}

void TCounterObject::LoadOutletsOK(IBatchCall &Call)
{
    if (!Outlets())
        CreateDefaultOutlets(false);
    const TRowSet rows = TRowSet::FromCall(Call);
    ReadTypedOutlets(
        this, rows,
        {QStringLiteral("counter_outlet_id"), QStringLiteral("max_no_of_passes"), QStringLiteral("next_flow_id"),
         QStringLiteral("next_object_id")},
        [&rows](int r, const QList<int> &c) {
            auto *o = new TCounterOutlet(int(rows.Int(r, c[0])));
            o->SetMaxNoOfPasses(int(rows.Int(r, c[1])));
            return o;
        },
        [this](int f, int o, int id) {
            TFlowObject *target = ReadOutletTarget(f, o, id);
            // A Goto's jump target must be known to show where the counter leads.
            if (target && target->TypeId() == fotGoto)
                target->ReloadDetails(nullptr);
            return target;
        });
}

void TCounterObject::BatchMod(IBatchCallList *Batch)
{
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdCounterObjects_2"),
                       BoKey(FlowId(), Id()) + QVariantList{QStringLiteral("DialogObjectName"), GuiName(),
                                                            QStringLiteral("Description"), Description(),
                                                            QStringLiteral("IvrStatistics"),
                                                            GetIvrStatistics() ? 1 : 0, QStringLiteral("ResetFlag"),
                                                            FResetFlag ? 1 : 0, QStringLiteral("InitialValue"),
                                                            FInitialValue},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    // Counters have no timers.
    BatchModOutlets(Batch);
    // The base class BatchMod is bypassed here, so the marker has to be queued explicitly, and
    // behind the outlet calls so that it comes after their results.
    AddSettleMarker(Batch);
}

// --- TParameterObject ---

TParameterObject::TParameterObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotParameter)
{
}

TParameterObject::~TParameterObject()
{
    DropPendingDefault();
}

// There are three states. Null with false means no default outlet is held, a pointer with false is
// a pending outlet this object must free, and a pointer with true is one the list frees. Deleting
// in the third state would free it twice, while deleting null in the first does nothing.
void TParameterObject::DropPendingDefault()
{
    if (!FDefaultJoined)
        delete FDefaultOutlet;
    FDefaultOutlet = nullptr;
    FDefaultJoined = false;
}

void TParameterObject::CreateDefaultOutlets(bool WithDefaults)
{
    TFlowObject::CreateDefaultOutlets(WithDefaults);
    MakeTypedDefaultOutlets(this, [](int Id, const QString &Name) { return new TParameterOutlet(Id, Name); });
}

// The parameter is referenced, not owned: neither this setter nor the destructor deletes it, so it
// must outlive its use here. The comparison is by pointer, not by content.
void TParameterObject::SetCallParameter(TCallParameter *Param)
{
    if (Param == FCallParameter)
        return;
    FCallParameter = Param;
    SetChanged();
}

bool TParameterObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    if (!BoHasColumns(Reply,
                      {QStringLiteral("call_parameter_id"), QStringLiteral("default_next_flow_id"),
                       QStringLiteral("default_next_object_id")},
                      c) ||
        !TFlowObject::ReadDetails(Reply, Row))
        return false;
    // Frees a default outlet from an earlier detail read that never reached the list, as when
    // details are read twice in a row; the assignment below would otherwise leak it.
    if (!FDefaultJoined)
        DropPendingDefault();
    // A default outlet already in the list stays there until the outlets are read again.
    FDefaultOutlet = new TOutlet(ParameterDefaultOutletKey, ParameterDefaultOutletName());
    FDefaultJoined = false;
    const TDialogFlowList *flows = FlowList();
    TFlowObject *target = flows ? flows->FindObject(int(Reply.Int(Row, c[1])), int(Reply.Int(Row, c[2]))) : nullptr;
    // A target that cannot be found becomes the placeholder; without a flow list it stays null.
    FDefaultOutlet->SetTarget(target ? target : (flows ? flows->Placeholder() : nullptr));
    // Current and stored target start out the same, as the detail row is what the server holds.
    FDefaultOutlet->SetStoredTarget(FDefaultOutlet->Target());
    FDefaultOutlet->SetOwner(this);
    FDefaultOutlet->SetSaved();
    // The whole store: a parameter outside the list offered to the type must not read as none.
    const int paramId = int(Reply.Int(Row, c[0]));
    FCallParameter = paramId > 0 && flows ? flows->CallParams().FindById(paramId) : nullptr;
    return true;
}

// Guarantees a default outlet for the coming load. On a reload the joined one is forgotten and the
// detail call queued again for a fresh one; if details were read just before and their outlet is
// still pending, that extra call is spared.
void TParameterObject::LoadOutlets(IBatchCallList *Batch)
{
    if (FDefaultJoined) {
        // The list frees it with the other outlets.
        FDefaultOutlet = nullptr;
        FDefaultJoined = false;
    }
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadOutlets"));
    if (!FDefaultOutlet)
        LoadDetails(batch.Get()); // the default outlet comes with the detail row
    // Queued behind the details, so the default outlet exists by the time LoadOutletsOK looks for
    // it.
    TFlowObject::LoadOutlets(batch.Get());
    // A batch passed in is left for the caller to run; one created here must be executed here or
    // nothing would load.
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TParameterObject::LoadOutletsOK(IBatchCall &Call)
{
    if (!Outlets())
        CreateDefaultOutlets(false);
    const TRowSet rows = TRowSet::FromCall(Call);
    ReadTypedOutlets(
        this, rows,
        {QStringLiteral("parameter_outlet_id"), QStringLiteral("parameter_outlet_name"),
         QStringLiteral("condition_description"), QStringLiteral("next_flow_id"), QStringLiteral("next_object_id")},
        [&rows](int r, const QList<int> &c) {
            auto *o = new TParameterOutlet(int(rows.Int(r, c[0])), rows.Str(r, c[1]));
            o->SetConditionDescription(rows.Str(r, c[2]));
            return o;
        },
        [this](int f, int o, int id) { return ReadOutletTarget(f, o, id); });
    // Reached even without typed rows, so the default exit is still added, and after them, so it
    // comes last. The flag hands ownership to the list and keeps a repeated reply from adding the
    // same outlet twice.
    if (FDefaultOutlet && !FDefaultJoined) {
        Outlets()->Add(FDefaultOutlet);
        FDefaultJoined = true;
    }
    SetSaved();
}

void TParameterObject::BatchMod(IBatchCallList *Batch)
{
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdParameterObjects_2"),
                       BoKey(FlowId(), Id()) +
                           QVariantList{QStringLiteral("DialogObjectName"), GuiName(), QStringLiteral("Description"),
                                        Description(), QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0,
                                        QStringLiteral("CallParameterId"), GetIdOrZero(FCallParameter)},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    TFlowObject::BatchMod(Batch);
}

// --- TDelayObject ---

TDelayObject::TDelayObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TAssignmentObject(Id, Flow, TypeName, fotDelay)
{
}

void TDelayObject::SetDelay(int Value)
{
    if (Value == FDelay)
        return;
    FDelay = Value;
    SetChanged();
}

bool TDelayObject::ReadDetails(const TRowSet &Reply, int Row)
{
    const int delay = Reply.Column(QStringLiteral("delay"));
    // A negative index means the column is absent, and it is tested ahead of the base class read
    // so that such a reply changes nothing.
    if (delay < 0 || !TAssignmentObject::ReadDetails(Reply, Row))
        return false;
    FDelay = int(Reply.Int(Row, delay));
    return true;
}

void TDelayObject::BatchMod(IBatchCallList *Batch)
{
    // Always the own update (it carries the delay), then the outlets; no timers, no assignments.
    Batch->AddCall(QStringLiteral("RQUpdDelayObjects_3"),
                   BoKey(FlowId(), Id()) + QVariantList{QStringLiteral("DialogObjectName"), GuiName(),
                                                        QStringLiteral("Description"), Description(),
                                                        QStringLiteral("Delay"), FDelay,
                                                        QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    BatchModOutlets(Batch);
    AddSettleMarker(Batch);
}

// --- registration ---

void RegisterBranchObjectClasses()
{
    // Each constant has to match the one the class's constructor passes to its base, or an object
    // created for a type would carry a different one.
    RegisterFlowObjectClassOnce<TPercentObject>(fotPercent);
    RegisterFlowObjectClassOnce<TCounterObject>(fotCounter);
    RegisterFlowObjectClassOnce<TParameterObject>(fotParameter);
    RegisterFlowObjectClassOnce<TDelayObject>(fotDelay);
}
