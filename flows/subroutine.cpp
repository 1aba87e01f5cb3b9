/*
 * Keeps the subroutines of a flow list with their start objects, org areas and labelled call
 * parameters, reads them from the database and writes them back. Load queues four reads; the
 * subroutine rows come first because the other replies look their subroutine up in the list. Edits
 * only set change flags, one for a subroutine's own fields and one for its areas and parameters,
 * and BatchMod chooses its calls by them. Save inserts new subroutines ahead of the rest to get
 * their ids and deletes them again if a later step is refused. Placeholder areas and parameters
 * are owned, real areas are not.
 */
#include "subroutine.h"

#include "callparam.h"
#include "dialogflow.h"
#include "startobject.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

#include <QHash>

namespace {

const QString RoutineInsProc = QStringLiteral("RQInsSubroutines");

// The first text met among those that occur most often.
template <class T> T RoutineMostFrequent(const QList<T> &Values)
{
    // Values must not be empty, since first() is read unchecked; SuggestParam returns before
    // calling this when it found nothing.
    QHash<T, int> counts;
    for (const T &v : Values)
        ++counts[v];
    T best = Values.first();
    int bestCount = 0;
    // Walking the list with a strict comparison gives a tie to the value met first: in 5, 9, 9, 5
    // both occur twice and 5 stays. Walking the hash instead would leave ties to its order.
    for (const T &v : Values) {
        if (counts.value(v) > bestCount) {
            best = v;
            bestCount = counts.value(v);
        }
    }
    return best;
}

// The named columns of a reply, -1 for each that is missing.
QList<int> RoutineColumns(const TRowSet &Rows, const QStringList &Names)
{
    // The result follows the order of Names, so a reader's c[0] is the first name it passed. A
    // missing column keeps its place as -1 and does not shift the others.
    QList<int> columns;
    for (const QString &n : Names)
        columns << Rows.Column(n);
    return columns;
}

// The readers drop the whole reply when a column is missing, rather than read a cell at column -1.
bool RoutineAllColumns(const QList<int> &Columns)
{
    for (int c : Columns)
        if (c < 0)
            return false;
    return true;
}

} // namespace

// --- TRoutineParam ---

TRoutineParam::TRoutineParam(TCallParameter *Param)
    : TRQObject(QString(), TRQObject::SafeDBName(Param), nullptr, TRQObject::SafeGuiName(Param)),
      FCallParameter(Param)
{
    // Only string parameters get these limits; for other types the members keep their defaults.
    if (Param && Param->DataType() == cpdString) {
        FMinLimit = 1;
        FMaxLimit = 255;
    }
}

void TRoutineParam::SetCallParameter(TCallParameter *Param)
{
    if (Param == FCallParameter)
        return;
    FCallParameter = Param;
    SetChanged();
    // DBItemString writes the database name as its first field, so it has to follow the new call
    // parameter.
    TRQObject::SetDBName(TRQObject::SafeDBName(Param));
}

void TRoutineParam::SetMandatory(bool Value)
{
    if (Value == FMandatory)
        return;
    FMandatory = Value;
    SetChanged();
}

void TRoutineParam::SetMinLimit(int Value)
{
    if (Value == FMinLimit)
        return;
    FMinLimit = Value;
    SetChanged();
}

void TRoutineParam::SetMaxLimit(int Value)
{
    if (Value == FMaxLimit)
        return;
    FMaxLimit = Value;
    SetChanged();
}

void TRoutineParam::SetLabel(const QString &Text)
{
    if (Text == GuiName())
        return;
    SetGuiName(Text);
    SetChanged();
}

void TRoutineParam::Assign(const TRQObject &Template)
{
    // The members are copied without the setters, so no change flag is set here. A template of
    // another class changes nothing.
    if (const auto *p = dynamic_cast<const TRoutineParam *>(&Template)) {
        FCallParameter = p->FCallParameter;
        FMandatory = p->FMandatory;
        FMaxLimit = p->FMaxLimit;
        FMinLimit = p->FMinLimit;
    }
}

// The field order is fixed: a mandatory string parameter with database name 12, label Name and the
// limits set by the constructor gives 12~Name~1~1~255. The label goes in as it stands, so a "~" in
// it would add a field; ValidGuiName refuses such labels.
QString TRoutineParam::DBItemString() const
{
    return QStringList{DBName(), GuiName(), FMandatory ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(FMinLimit), QString::number(FMaxLimit)}
        .join(QLatin1Char('~'));
}

bool TRoutineParam::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TRoutineParam::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

// The other two overloads end here. The base class checks first and its error stands; only a name
// it accepts is searched for "~". For a~b the message says position 2, counted from 1, while Index
// is 1, counted from 0.
bool TRoutineParam::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    if (!TRQObject::ValidGuiName(Name, Err))
        return false;
    const qsizetype at = Name.indexOf(QLatin1Char('~'));
    if (at < 0)
        return true;
    Err.Msg = QStringLiteral("The character \"~\" is not allowed in a label (position %1).").arg(at + 1);
    Err.Index = qint32(at);
    Err.Count = 1;
    return false;
}

TRoutineParamList::TRoutineParamList()
{
    // Unsorted, so the parameters stay in the order in which they were added.
    SetSorted(false);
    SetShowMode(smDB);
}

// --- TFlowRoutine ---

TFlowRoutine::TFlowRoutine(int Id, TStartObject *StartObject, const QString &Description, const QString &Name)
    : TRQObject(QString(), QString::number(Id), nullptr, Name), FDescription(Description),
      FStartObject(StartObject)
{
    FAreas.SetShowMode(smDB);
    FPlaceholders.SetShowMode(smDB);
    FEntranceAreas.SetShowMode(smDB);
    FParams.SetOwner(this);
}

TFlowRoutine::~TFlowRoutine()
{
    // FAreas also points to the placeholders, so it is emptied before FreeObjects deletes them.
    // Real areas are only let go.
    FAreas.Clear();
    FEntranceAreas.Clear();
    FPlaceholders.FreeObjects();
    FParams.FreeObjects();
}

// The id is never left empty: "0" stands for a subroutine without one, the same value UndoInserts
// puts back.
void TFlowRoutine::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value.isEmpty() ? QStringLiteral("0") : Value);
}

void TFlowRoutine::SetDescription(const QString &Text)
{
    if (Text == FDescription)
        return;
    FDescription = Text;
    SetChanged();
}

void TFlowRoutine::SetStartObject(TStartObject *Value)
{
    if (Value == FStartObject)
        return;
    FStartObject = Value;
    SetChanged();
}

// Without a start object this id and the object id are both 0, and the insert and update calls
// send them so.
int TFlowRoutine::GetStartFlowId() const
{
    return FStartObject ? FStartObject->FlowId() : 0;
}

int TFlowRoutine::GetStartObjectId() const
{
    return FStartObject ? FStartObject->Id() : 0;
}

bool TFlowRoutine::IsPlaceholder(const TRQObject *Area) const
{
    return FPlaceholders.Contains(Area);
}

// A null or an area already listed sets no change flag. AreaLoadOK adds to Areas() directly
// instead, so that reading does not mark the subroutine as changed.
void TFlowRoutine::AddArea(TRQObject *Area)
{
    if (!Area || FAreas.Contains(Area))
        return;
    FAreas.Add(Area);
    SetChildChanged();
}

void TFlowRoutine::RemoveArea(TRQObject *Area)
{
    if (!FAreas.Remove(Area))
        return;
    // An area that is no longer assigned must not remain an entrance area either. A placeholder is
    // owned here and deleted, so the caller's pointer to it is invalid afterwards; a real area
    // lives on.
    FEntranceAreas.Remove(Area);
    if (FPlaceholders.Remove(Area))
        delete Area;
    SetChildChanged();
}

// Stands in for an area name the session does not find. FPlaceholders owns the object, while its
// place in FAreas makes BatchMod send the name along, so saving the area set does not drop it. No
// change flag is set.
TRQObject *TFlowRoutine::AddPlaceholderArea(const QString &Name)
{
    auto *area = new TRQObject(QString(), Name, nullptr, Name, true);
    FPlaceholders.Add(area);
    FAreas.Add(area);
    return area;
}

// Takes ownership: the destructor frees the parameter, so it must be on the heap and in no other
// owning list.
void TFlowRoutine::AddParam(TRoutineParam *Param)
{
    Param->SetOwner(this);
    FParams.Add(Param);
    SetChildChanged();
}

// Real areas are shared by pointer, but parameters are copied, because each subroutine frees its
// own. Placeholders are left out since the source owns them and will delete them.
void TFlowRoutine::Assign(const TRQObject &Template)
{
    const auto *source = dynamic_cast<const TFlowRoutine *>(&Template);
    if (!source)
        return;
    FAreas.Clear();
    FPlaceholders.FreeObjects();
    for (TRQObject *area : source->FAreas) {
        if (!source->IsPlaceholder(area))
            FAreas.Add(area);
    }
    FParams.FreeObjects();
    for (TRQObject *p : source->FParams)
        FParams.Add(TRQObject::CreateCopy(*static_cast<const TRoutineParam *>(p), this));
    FDescription = source->FDescription;
    FStartObject = source->FStartObject;
    // Entrances and use were read for the source and do not carry over to the copy.
    FEntranceAreas.Clear();
    FInUse = false;
}

// BatchMod sends the parameters as part of the subroutine, so their flags are reset together with
// its own.
void TFlowRoutine::SetSaved()
{
    for (TRQObject *p : FParams)
        p->SetSaved();
    TRQObject::SetSaved();
}

// Shared by BatchAdd and Save. Only the subroutine's own fields go along; areas and parameters
// need the new id, which comes back in the output parameter and is picked up by Save.
void TFlowRoutine::AddInsertCall(IBatchCallList *Batch)
{
    Batch->AddCall(RoutineInsProc,
                   {QStringLiteral("SubroutineName"), GuiName(), QStringLiteral("SubroutineDescription"), FDescription,
                    QStringLiteral("StartFlowId"), GetStartFlowId(), QStringLiteral("StartObjectId"),
                    GetStartObjectId()},
                   QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, {QStringLiteral("@SubroutineId"), QStringLiteral("INT")}});
}

void TFlowRoutine::BatchAdd(IBatchCallList *Batch)
{
    AddInsertCall(Batch);
}

void TFlowRoutine::BatchMod(IBatchCallList *Batch)
{
    // The two flags are independent: a new description alone sends just this update, a new area
    // alone just the two sets below.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdSubroutines"),
                       {QStringLiteral("SubroutineId"), Id(), QStringLiteral("SubroutineName"), GuiName(),
                        QStringLiteral("SubroutineDescription"), FDescription, QStringLiteral("StartFlowId"),
                        GetStartFlowId(), QStringLiteral("StartObjectId"), GetStartObjectId()},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    // One flag covers areas and parameters, so a change to either sends both sets in full. With no
    // areas left, their value list is an empty text.
    if (IsChildChanged()) {
        Batch->AddCall(QStringLiteral("RQSetSubroutineAreas"),
                       {QStringLiteral("SubroutineId"), Id(), QStringLiteral("ValueList"),
                        FAreas.Texts().join(QLatin1Char('~'))},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
        Batch->AddCall(QStringLiteral("RQSetSubroutineParameters"),
                       {QStringLiteral("SubroutineId"), Id(), QStringLiteral("ValueList"), FParams.AsDBString(false)},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    }
}

void TFlowRoutine::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelSubroutines"), {QStringLiteral("SubroutineId"), Id()}, QString(), 0, nullptr,
                   this, {}, {DBParam::FaultMessage});
}

// --- TFlowRoutines ---

TFlowRoutines::TFlowRoutines(TDialogFlowList *FlowList) : FFlowList(FlowList)
{
    // Duplicates are accepted so that two subroutines with the same name both stay in the sorted
    // list; FindRoutine goes by id.
    SetShowMode(smGui);
    SetSorted(true);
    SetDuplicates(dupAccept);
}

TFlowRoutines::~TFlowRoutines()
{
    FreeObjects();
}

void TFlowRoutines::Load(IBatchCallList *Batch)
{
    // What the readers look up, read before the batch runs.
    if (FFlowList) {
        FFlowList->GetStartObjects();
        FFlowList->CallParams().GetAll();
    }
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("Load"));
    const QList<TDBParamDef> out{DBParam::FaultMessage};
    batch->AddCall(QStringLiteral("RQGetSubroutines"), {}, QString(), 0,
                   [this](IBatchCall &Call) { RoutinesOK(Call); }, nullptr, {}, out);
    batch->AddCall(QStringLiteral("RQGetSubroutineAreas"), {}, QString(), 0,
                   [this](IBatchCall &Call) { AreaLoadOK(Call); }, nullptr, {}, out);
    batch->AddCall(QStringLiteral("RQGetSubroutineParameters"), {}, QString(), 0,
                   [this](IBatchCall &Call) { ParamsFromJSON(Call); }, nullptr, {}, out);
    // Queued after the areas, because the entrance rows are matched against the areas each
    // subroutine already has.
    batch->AddCall(QStringLiteral("RQGetCallFlowSubroutineEntrances"), {}, QString(), 0,
                   [this](IBatchCall &Call) { EntrancesFromJSON(Call); }, nullptr, {}, out);
    // In a caller's batch the calls are only queued at this point and the list is filled when that
    // batch runs, so there is nothing to mark as saved yet.
    if (batch.Owned()) {
        batch.Run();
        SetAllSaved();
    }
}

TFlowRoutine *TFlowRoutines::FindRoutine(const QString &Id) const
{
    const int i = IndexOfDBName(Id);
    return i >= 0 ? GetItem(i) : nullptr;
}

void TFlowRoutines::RoutinesOK(IBatchCall &Call)
{
    // The old entries are freed before the reply is checked: after a failed read the list is
    // empty, and pointers to earlier subroutines are invalid either way.
    FreeObjects();
    const TRowSet rows = TRowSet::FromCall(Call);
    const QList<int> c = RoutineColumns(rows, {QStringLiteral("subroutine_id"), QStringLiteral("subroutine_name"),
                                               QStringLiteral("start_flow_id"), QStringLiteral("start_object_id"),
                                               QStringLiteral("subroutine_description"), QStringLiteral("in_use")});
    if (!Call.Succeeded() || !RoutineAllColumns(c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // A start object the index does not know gives null, and the subroutine is listed all the
        // same.
        TStartObject *start = FFlowList ? FFlowList->GetStartObjects().GetStartObject(int(rows.Int(r, c[2])),
                                                                                       int(rows.Int(r, c[3])))
                                        : nullptr;
        auto *routine = new TFlowRoutine(int(rows.Int(r, c[0])), start, rows.Str(r, c[4]), rows.Str(r, c[1]));
        routine->SetInUse(rows.Int(r, c[5]) != 0);
        routine->SetSaved();
        Add(routine);
    }
}

void TFlowRoutines::AreaLoadOK(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    const QList<int> c = RoutineColumns(rows, {QStringLiteral("subroutine_id"), QStringLiteral("orgarea_name")});
    if (!Call.Succeeded() || !RoutineAllColumns(c))
        return;
    TFlowRoutine *routine = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString id = rows.Str(r, c[0]);
        const QString name = rows.Str(r, c[1]);
        // Neighbouring rows of one subroutine share a single look-up. Rows in any other order
        // still work, with more look-ups.
        if (!routine || routine->DBName() != id)
            routine = FindRoutine(id);
        if (!routine) {
            LogError(ClassName(), QStringLiteral("AreaLoadOK"),
                     QStringLiteral("Missing subroutine ID %1, ignoring org area %2").arg(id, name));
            continue;
        }
        if (TRQObject *area = ModelSession().FindArea(name))
            routine->Areas().Add(area);
        else
            routine->AddPlaceholderArea(name);
    }
}

void TFlowRoutines::ParamsFromJSON(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    const QList<int> c = RoutineColumns(rows, {QStringLiteral("subroutine_id"), QStringLiteral("call_parameter_id"),
                                               QStringLiteral("gui_description"), QStringLiteral("mandatory"),
                                               QStringLiteral("min_limit"), QStringLiteral("max_limit")});
    if (!Call.Succeeded() || !RoutineAllColumns(c))
        return;
    TCallParamList *all = FFlowList ? FFlowList->CallParams().GetAll() : nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString routineId = rows.Str(r, c[0]);
        const QString paramId = rows.Str(r, c[1]);
        const int paramNo = int(rows.Int(r, c[1]));
        auto *param = all ? static_cast<TCallParameter *>(all->GetByDBName(paramId)) : nullptr;
        if (!param) {
            LogError(ClassName(), QStringLiteral("ParamsFromJSON"),
                     QStringLiteral("Unknown call parameter ID %1, ignoring parameter ID %2")
                         .arg(paramId, QString::number(paramNo)));
            continue;
        }
        TFlowRoutine *routine = FindRoutine(routineId);
        if (!routine) {
            LogError(ClassName(), QStringLiteral("ParamsFromJSON"),
                     QStringLiteral("Missing subroutine ID %1, ignoring parameter ID %2")
                         .arg(routineId, QString::number(paramNo)));
            continue;
        }
        auto *p = new TRoutineParam(param);
        p->SetGuiName(rows.Str(r, c[2]));
        p->SetMandatory(rows.Int(r, c[3]) == 1);
        p->SetMinLimit(int(rows.Int(r, c[4])));
        p->SetMaxLimit(int(rows.Int(r, c[5])));
        // Comes after the setters, because they mark the parameter as changed when a value differs
        // from the one it was built with.
        p->SetSaved();
        p->SetOwner(routine);
        routine->Params().Add(p);
    }
}

TEntranceList &TFlowRoutines::EntrancesOf(TRQObject *Area)
{
    // The first request for an area makes an empty entry and fills it, so an area used by several
    // subroutines has its entrance list built once per reply. The returned reference holds until
    // EntrancesFromJSON clears the cache.
    std::unique_ptr<TEntranceList> &list = FEntranceCache[Area];
    if (!list)
        list = std::make_unique<TEntranceList>(Area);
    return *list;
}

void TFlowRoutines::EntrancesFromJSON(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    const QList<int> c = RoutineColumns(rows, {QStringLiteral("subroutine_id"), QStringLiteral("entrance_desc")});
    if (Call.Succeeded() && RoutineAllColumns(c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            const int id = int(rows.Int(r, c[0]));
            const QString entrance = rows.Str(r, c[1]);
            TFlowRoutine *routine = FindRoutine(QString::number(id));
            if (!routine) {
                LogError(ClassName(), QStringLiteral("EntrancesFromJSON"),
                         QStringLiteral("Missing subroutine ID %1, ignoring entrances").arg(id));
                continue;
            }
            // A row gives a subroutine and an entrance text but no area, so the subroutine's areas
            // are searched for an entrance of that name. Placeholders have no real area to search,
            // and an area already found needs no second look.
            for (TRQObject *area : routine->Areas()) {
                if (routine->IsPlaceholder(area) || routine->EntranceAreas().Contains(area))
                    continue;
                const TEntranceList &entrances = EntrancesOf(area);
                for (int k = 0; k < entrances.Count(); ++k) {
                    if (entrances.GetItem(k)->GuiName() == entrance) {
                        routine->EntranceAreas().Add(area);
                        break;
                    }
                }
            }
        }
    }
    // Also cleared after a failed reply: the cache is keyed by area pointers, and the next load
    // builds its entrance lists afresh.
    FEntranceCache.clear();
}

void TFlowRoutines::Save()
{
    // 1. The inserts of the new subroutines, in one bundle.
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("Save"));
    QList<TFlowRoutine *> inserted;
    for (int i = 0; i < Count(); ++i) {
        TFlowRoutine *routine = GetItem(i);
        // A subroutine added and deleted again before the save is not inserted.
        if (routine->IsNew() && !routine->IsDeleted()) {
            routine->AddInsertCall(batch.get());
            inserted << routine;
        }
    }
    if (!inserted.isEmpty()) {
        // The results are checked one by one below, where Save chooses the exception itself.
        batch->SetFailureRaisedByCaller(true);
        batch->Execute(bmBundle, true);
        // 2. Each takes its id; the first refusal stops the save, and the ones stored beside it are deleted
        //    again.
        int k = 0;
        QList<TFlowRoutine *> stored;
        IBatchCall *refused = nullptr;
        TFlowRoutine *refusedRoutine = nullptr;
        for (int i = 0; i < batch->Count(); ++i) {
            IBatchCall *call = batch->GetItem(i);
            // k moves on only at insert calls, so the nth insert meets the nth entry of inserted
            // even if the batch holds other calls.
            if (!call || call->Name() != RoutineInsProc)
                continue;
            TFlowRoutine *routine = inserted.value(k++);
            if (!call->Succeeded()) {
                // The loop goes on after a refusal to find each insert that succeeded. If the
                // second of three is refused, the first and third end up in stored and are deleted
                // again.
                if (!refused) {
                    refused = call;
                    refusedRoutine = routine;
                }
                continue;
            }
            qint64 id = 0;
            if (!call->GetOutParamInt(QStringLiteral("SubroutineId"), id))
                call->GetOutParamInt(QStringLiteral("@SubroutineId"), id);
            // The id must be in place before step 3, because BatchMod passes it with the area and
            // parameter sets.
            routine->SetDBName(QString::number(id));
            routine->SetSaved();
            // Its areas and parameters follow with the list.
            routine->SetChildChanged();
            stored << routine;
        }
        if (refused) {
            // UndoInserts works with a batch of its own, so the refused call in this one can still
            // be read for its error text.
            UndoInserts(stored);
            const QString text = refused->ErrorText();
            if (text.isEmpty())
                throw ERQDatabaseException::CreateByCode(refused->ResultCode(), ClassName(), QStringLiteral("Save"),
                                                         RoutineInsProc, RoutineInsProc, refusedRoutine);
            throw ERQDatabaseException::CreateWithText(refused->ResultCode(), text, ClassName(),
                                                       QStringLiteral("Save"), RoutineInsProc, RoutineInsProc,
                                                       refusedRoutine);
        }
        inserted = stored;
    }
    // 3. The list: deletes, changes, the area and parameter sets, in one transaction. When it is refused the
    //    subroutines inserted above are deleted again and wait as new ones: a refused save leaves nothing.
    TSaveFailures failures;
    // A refusal can arrive as an exception or as entries in failures; on both ways the inserts are
    // taken back before the error goes on.
    try {
        SaveAllInBatch(true, &failures);
    } catch (...) {
        UndoInserts(inserted);
        throw;
    }
    if (!failures.isEmpty()) {
        UndoInserts(inserted);
        throw ERQException(ClassName(), QStringLiteral("Save"), FailureMessage(failures));
    }
    // 4. The deleted ones are gone; the rest is saved.
    for (int i = Count() - 1; i >= 0; --i) {
        TFlowRoutine *routine = GetItem(i);
        if (routine->IsDeleted()) {
            // Going backwards keeps the indexes still to be visited valid. The entry leaves the
            // list before it is deleted, so the list holds no dead pointer.
            DeleteIndex(i);
            delete routine;
        }
    }
    SetAllSaved();
}

void TFlowRoutines::UndoInserts(const QList<TFlowRoutine *> &Inserted)
{
    if (Inserted.isEmpty())
        return;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("Save"));
    // BatchDel passes the id, so the deletes are queued before the ids are set back to 0 below.
    for (TFlowRoutine *routine : Inserted)
        routine->BatchDel(batch.get());
    // A failure here is logged and not thrown on, so the caller gets the error that made the undo
    // necessary.
    try {
        batch->SetFailureRaisedByCaller(true);
        batch->Execute(bmBundle, true);
    } catch (const std::exception &e) {
        LogError(ClassName(), QStringLiteral("Save"), QStringLiteral("Inserted subroutines not deleted again"),
                 {GetExceptionMessage(e)});
    }
    for (TFlowRoutine *routine : Inserted) {
        // With id 0 and the new state these are inserted again by the next Save. SetNew comes last
        // so that SetSaved does not end that state.
        routine->SetDBName(QStringLiteral("0"));
        routine->SetSaved();
        routine->SetNew();
    }
}

// Start objects are compared by pointer. Routine itself is passed over, so its present choice
// counts as unique, and a deleted subroutine gives its start object free even before the save.
// Null is compared like any other value.
bool TFlowRoutines::StartObjectUnique(const TFlowRoutine *Routine, const TStartObject *StartObject) const
{
    for (int i = 0; i < Count(); ++i) {
        const TFlowRoutine *other = GetItem(i);
        if (other != Routine && !other->IsDeleted() && other->StartObject() == StartObject)
            return false;
    }
    return true;
}

// Label, minimum and maximum are each put to a vote of their own, so the suggested combination
// need not occur in any subroutine. Without a use of the call parameter, or with a null Param,
// nothing is changed.
bool TFlowRoutines::SuggestParam(const TCallParameter *CallParameter, TRoutineParam *Param) const
{
    QList<QString> labels;
    QList<int> mins;
    QList<int> maxes;
    int mandatory = 0;
    for (int i = 0; i < Count(); ++i) {
        const TRoutineParamList &params = GetItem(i)->Params();
        for (int k = 0; k < params.Count(); ++k) {
            const TRoutineParam *p = params.GetItem(k);
            if (p->IsDeleted() || p->CallParameter() != CallParameter)
                continue;
            labels << p->GuiName();
            mins << p->MinLimit();
            maxes << p->MaxLimit();
            if (p->Mandatory())
                ++mandatory;
            // One vote per subroutine: its first match counts and the rest are not looked at.
            break;
        }
    }
    if (labels.isEmpty() || !Param)
        return false;
    Param->SetLabel(RoutineMostFrequent(labels));
    Param->SetMinLimit(RoutineMostFrequent(mins));
    Param->SetMaxLimit(RoutineMostFrequent(maxes));
    // More than half must be mandatory: 2 of 3 is enough, since 3 / 2 gives 1, but 2 of 4 is not.
    Param->SetMandatory(mandatory > int(labels.size()) / 2);
    return true;
}
