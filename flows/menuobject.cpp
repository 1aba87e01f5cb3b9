/*
 * Reads, checks and saves a menu with its outlets and the call parameter assignments each outlet
 * owns. Outlets have to exist before assignments are read, because LoadAssignmentsOK hands each
 * row to the outlet whose id it names. Reads are queued in a batch, the caller's or an own one,
 * and the replies come back through the OK methods. An error met while assignments are read is
 * kept in FLoadError and raised by RaiseLoadError once the batch has run. On saving, an outlet
 * queues its own values and, along with its timers, its unsaved assignments.
 */
#include "menuobject.h"

#include "assignment.h"
#include "callparam.h"
#include "dialogflow.h"
#include "phrase.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"

// --- TMenuOutlet ---

TMenuOutlet::TMenuOutlet(int Id, const QString &Name)
    : TValueOutlet(QString::number(Id), Name), FAssignments(new TAssignmentList(this))
{
    // The base constructor gets the id only as text; the number that IsChoice and FindMenuOutlet
    // compare is set here.
    SetId(Id);
}

// Defined here and not in the header, where TAssignmentList is only forward declared: deleting the
// list needs the complete type.
TMenuOutlet::~TMenuOutlet()
{
    delete FAssignments;
}

void TMenuOutlet::SetChoice(const QString &Value)
{
    SetStringField(Value, FChoice);
}

void TMenuOutlet::SetChoiceEnabled(bool Value)
{
    // Setting the value it already has must not mark the outlet changed, or it would count as
    // edited without an edit.
    if (Value == FChoiceEnabled)
        return;
    FChoiceEnabled = Value;
    SetChanged();
}

// Only outlet 1004 can fail. An outlet 5 without a target is valid, an outlet 1004 without one is
// not.
bool TMenuOutlet::IsConnectionValid() const
{
    // The placeholder means "no destination" as much as a missing target does.
    return Id() != MenuCheckedOutletId || !IsDisconnected();
}

void TMenuOutlet::AssignmentsSaved()
{
    FAssignments->PurgeRemoved();
}

bool TMenuOutlet::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

// Err is overwritten on success too, so text the caller had in it is lost either way.
bool TMenuOutlet::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TMenuOutlet::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // The allowed set takes 9, 10, 13, 32, 127 and 173, which the visible set leaves out. A name
    // of three spaces therefore passes ValidateText and fails only at the second test. Both sets
    // are static and built once, at the first call.
    static const TCharSet allowed({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    static const TCharSet visible({{33, 126}, {161, 172}, {174, 255}});
    if (!ValidateText(Name, Err, 0, CodePageLatin1, allowed, false, 0))
        return false;
    // A result of 0 means that no character was found. The error then covers the whole text: for
    // three spaces, Index 1 and Count 3.
    if (FirstCharInSet(Name, visible) == 0) {
        Err.Msg = QStringLiteral("The string contains no visible characters.");
        Err.Index = 1;
        Err.Count = int(Name.size());
        return false;
    }
    return true;
}

void TMenuOutlet::AddValueCall(IBatchCallList *Batch)
{
    // The fixed outlets keep their names and have no key.
    if (!IsChoice())
        return;
    // The outlet's key goes in front of the values, so the call carries both the address of the
    // row and its new content. No reply handler is passed.
    Batch->AddCall(QStringLiteral("RQUpdMenuOutlets_2"),
                   OutletObjectKey() + QVariantList{QStringLiteral("MenuOutletId"), Id(),
                                                    QStringLiteral("MenuOutletName"), GuiName(),
                                                    QStringLiteral("Description"), Description(),
                                                    QStringLiteral("ChoiceEnabled"), FChoiceEnabled ? 1 : 0,
                                                    QStringLiteral("Choice"), FChoice},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// Assignments have no save hook of their own in this class, so they are queued here after the
// base's timers. A settled list adds no call.
void TMenuOutlet::BatchModTimers(IBatchCallList *Batch)
{
    TValueOutlet::BatchModTimers(Batch);
    if (!FAssignments->Settled())
        FAssignments->BatchSaveToDB(Batch);
}

// Purging comes first, so that the test sees only the assignments that remain. If some are still
// unsaved, the outlet is put in the child-changed state instead of being settled by the base, and
// the pending work stays noticeable.
void TMenuOutlet::Settle()
{
    AssignmentsSaved();
    if (FAssignments->Settled())
        TValueOutlet::Settle();
    else
        SetState(TStatus(ssChildChanged));
}

// --- TMenuObject ---

TMenuObject::TMenuObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TInputObjectBase(Id, Flow, TypeName, fotMenu)
{
}

// Outlets of another class are passed over by the cast, even when their id matches. Without an
// outlet list the loop does not run and the result is null.
TMenuOutlet *TMenuObject::FindMenuOutlet(int Id) const
{
    TOutletList *outlets = Outlets();
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        auto *o = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i));
        if (o && o->Id() == Id)
            return o;
    }
    return nullptr;
}

bool TMenuObject::HasAssignedPhrases()
{
    // GetPhrases may read the slots on first use, which is why this method is not const. Deleted
    // slots do not count, even with a phrase still assigned.
    TPhraseList *list = GetPhrases();
    for (int i = 0; list && i < list->Count(); ++i) {
        if (!list->GetItem(i)->IsDeleted() && list->GetItem(i)->IvrItem())
            return true;
    }
    return false;
}

void TMenuObject::CreateDefaultOutlets(bool WithDefaults)
{
    TInputObjectBase::CreateDefaultOutlets(WithDefaults);
    // The factory supplies TMenuOutlet objects, the class that FindMenuOutlet and the assignment
    // code cast to.
    MakeTypedDefaultOutlets(this, [](int Id, const QString &Name) { return new TMenuOutlet(Id, Name); });
}

bool TMenuObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    // Both columns must be in the reply and the base must accept the row before anything is set
    // here. On failure FMenuDetailsRead keeps its value, so a menu never read does not pass as
    // fully loaded.
    if (!Reply.MapColumns({QStringLiteral("menu_enabled"), QStringLiteral("repetition_char")}, c) ||
        !TInputObjectBase::ReadDetails(Reply, Row))
        return false;
    SetEnabledAsRead(Reply.Int(Row, c[0]) != 0);
    FMenuDetailsRead = true;
    return true;
}

void TMenuObject::LoadOutletsOK(IBatchCall &Call)
{
    if (!Outlets())
        CreateDefaultOutlets(false);
    const TRowSet rows = TRowSet::FromCall(Call);
    ReadTypedOutlets(
        this, rows,
        {QStringLiteral("menu_outlet_id"), QStringLiteral("menu_outlet_name"), QStringLiteral("description"),
         QStringLiteral("choice_enabled"), QStringLiteral("choice"), QStringLiteral("next_flow_id"),
         QStringLiteral("next_object_id")},
        [&rows](int r, const QList<int> &c) {
            // The indexes in c follow the order of the column names above; a name inserted in that
            // list shifts the ones after it.
            auto *o = new TMenuOutlet(int(rows.Int(r, c[0])), rows.Str(r, c[1]));
            o->SetDescription(rows.Str(r, c[2]));
            o->SetChoiceEnabled(rows.Int(r, c[3]) != 0);
            o->SetChoice(rows.Str(r, c[4]));
            return o;
        },
        [this](int f, int o, int id) { return ReadOutletTarget(f, o, id); });
    // Filling outlets goes through the ordinary setters: a row with choice_enabled 0 differs from
    // the default true and calls SetChanged. Values just read are no edits, hence the saved state
    // at the end.
    SetSaved();
}

void TMenuObject::LoadAssignments(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadAssignments"));
    // The assignments go to the outlets: without them every row would be dropped.
    if (!Outlets() && !IsNew())
        LoadOutlets(batch.Get());
    // One call fetches the rows for all outlets; LoadAssignmentsOK distributes them by
    // object_outlet_id.
    batch->AddCall(QStringLiteral("RQGetOutletAssignments_2"),
                   {QStringLiteral("DialogFlowId"), FlowId(), QStringLiteral("DialogObjectId"), Id(),
                    QStringLiteral("MenuOutletId"), 0, QStringLiteral("CallParameterId"), 0},
                   QString(), 0, [this](IBatchCall &Call) { LoadAssignmentsOK(Call); }, this, {},
                   {DBParam::FaultMessage});
    // With a caller's batch nothing has run yet at this point, so the caller has to call
    // RaiseLoadError after executing it, as ReloadDetails does.
    if (batch.Owned()) {
        batch->Execute(bmBatch, true);
        RaiseLoadError();
    }
}

void TMenuObject::LoadAssignmentsOK(IBatchCall &Call)
{
    FLoadError.clear();
    TOutletList *outlets = Outlets();
    // The old assignments go first, otherwise a second read would add every row again. Counting
    // down keeps the remaining indexes right while items are extracted.
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        if (auto *o = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i))) {
            TAssignmentList *list = o->Assignments();
            for (int a = list->Count() - 1; a >= 0; --a)
                delete list->ExtractByIndex(a);
        }
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    TDialogFlowList *flows = FlowList();
    if (Call.Succeeded() && flows &&
        rows.MapColumns({QStringLiteral("object_outlet_id"), QStringLiteral("call_parameter_id"),
                         QStringLiteral("call_parameter_value"), QStringLiteral("call_parameter_name")},
                        c)) {
        TCallParamStore &store = flows->CallParams();
        store.GetList(-1);
        for (int r = 0; r < rows.RowCount(); ++r) {
            TCallParameter *param = store.FindById(int(rows.Int(r, c[1])));
            if (!param) {
                // Raised after the batch: its other readers still run.
                FLoadError = QStringLiteral("In %1.%2: Missing call parameter (ID %3, name \"%4\"). Assignment to "
                                            "value \"%5\"")
                                 .arg(ClassName(), QStringLiteral("LoadAssignmentsOK"), rows.Str(r, c[1]),
                                      rows.Str(r, c[3]), rows.Str(r, c[2]));
                // The rows after this one are not read, while earlier ones stay on their outlets:
                // if the third of five rows fails, two assignments remain. The menu is then not
                // marked saved.
                break;
            }
            const int outletId = int(rows.Int(r, c[0]));
            TMenuOutlet *outlet = FindMenuOutlet(outletId);
            if (!outlet) {
                LogError(ClassName(), QStringLiteral("LoadAssignmentsOK"),
                         QStringLiteral("Unknown outlet id %1.").arg(outletId));
                // Unlike a missing parameter, an unknown outlet costs only its own row; it is
                // logged and reading goes on.
                continue;
            }
            auto *a = new TOutletAssignment(param, CallParamDisplayValue(param, rows.Str(r, c[2])), outlet);
            a->SetSaved();
            // Read, not changed: the outlet is not told.
            TAssignmentList *list = outlet->Assignments();
            list->SetOwner(nullptr);
            list->Add(a);
            // The owner is put back at once, so that later edits of the list reach the outlet
            // again.
            list->SetOwner(outlet);
        }
    }
    if (FLoadError.isEmpty())
        SetSaved();
}

void TMenuObject::RaiseLoadError()
{
    if (FLoadError.isEmpty())
        return;
    // The message is copied before the field is cleared, so the exception still carries it and a
    // second call raises nothing.
    const QString message = FLoadError;
    FLoadError.clear();
    throw ERQException(ClassName(), QStringLiteral("LoadAssignmentsOK"), message, this);
}

void TMenuObject::UpdateAssignmentFlag()
{
    TOutletList *outlets = Outlets();
    if (!outlets)
        return;
    // Both loops stop at the first assignment that is not deleted. When all are deleted the flag
    // becomes false, even though the lists are not yet purged.
    bool any = false;
    for (int i = 0; i < outlets->Count() && !any; ++i) {
        auto *o = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i));
        TAssignmentList *list = o ? o->Assignments() : nullptr;
        for (int a = 0; list && a < list->Count() && !any; ++a)
            any = !list->GetRQObject(a)->IsDeleted();
    }
    SetHasAssignments(any);
}

// Timers of the menu itself are asked first, then those of each outlet; deleted ones do not count.
bool TMenuObject::HasTimers() const
{
    if (TInputObjectBase::HasTimers())
        return true;
    TOutletList *outlets = Outlets();
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        TCronList *timers = outlets->GetItem(i)->GetTimers();
        for (int t = 0; timers && t < timers->Count(); ++t) {
            if (!timers->GetRQObject(t)->IsDeleted())
                return true;
        }
    }
    return false;
}

bool TMenuObject::IsFullyLoaded() const
{
    // Details, phrases and the menu's own columns arrive separately, so each has to be confirmed.
    return TInputObjectBase::IsFullyLoaded() && PhrasesLoaded() && FMenuDetailsRead;
}

void TMenuObject::UpdateFlags()
{
    UpdateAssignmentFlag();
    TInputObjectBase::UpdateFlags();
}

void TMenuObject::ReloadDetails(IBatchCallList *Batch)
{
    // A new object has nothing stored to go back to, so its edits are kept.
    if (IsNew())
        return;
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("ReloadDetails"));
    TInputObjectBase::ReloadDetails(batch.Get());
    // Queued after the base's reads, so the assignments are attached to the outlets read again.
    // LoadAssignments does not own this batch and leaves running it and raising the error to the
    // code below.
    LoadAssignments(batch.Get());
    // Edits of the slots are given up with the rest; slots as stored stay.
    if (!SlotsSaved())
        FreePhrases();
    if (batch.Owned()) {
        batch->Execute(bmBatch, true);
        RaiseLoadError();
    }
    SetSaved();
}

void TMenuObject::AddUpdateCall(IBatchCallList *Batch)
{
    // Flags are sent as 1 or 0, and a menu without a call parameter sends 0 as its id.
    Batch->AddCall(QStringLiteral("RQUpdMenuObjects_5"),
                   QVariantList{QStringLiteral("DialogFlowId"),
                                FlowId(),
                                QStringLiteral("DialogObjectId"),
                                Id(),
                                QStringLiteral("DialogObjectName"),
                                GuiName(),
                                QStringLiteral("Description"),
                                Description(),
                                QStringLiteral("MenuEnabled"),
                                Enabled() ? 1 : 0,
                                QStringLiteral("MaxTimeFirstChar"),
                                MaxTimeFirstChar(),
                                QStringLiteral("MaxTimeBetweenChars"),
                                MaxTimeBetweenChars(),
                                QStringLiteral("MaxNoOfChars"),
                                MaxNoOfChars(),
                                QStringLiteral("StopChar"),
                                StopChar(),
                                QStringLiteral("RepetitionChar"),
                                RepetitionChar(),
                                QStringLiteral("CallParameterId"),
                                GetIdOrZero(GetCallParameter()),
                                QStringLiteral("IvrStatistics"),
                                GetIvrStatistics() ? 1 : 0,
                                QStringLiteral("FlushDtmf"),
                                FlushDtmf() ? 1 : 0} +
                       ErrorParams(),
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void RegisterMenuInputObjectClasses()
{
    RegisterInputObjectClass();
    // A class already registered for the type is kept, so calling this again does not replace it.
    if (FlowObjectClass(fotMenu))
        return;
    RegisterFlowObjectClass(fotMenu, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TMenuObject(Id, Flow, TypeName);
    });
}
