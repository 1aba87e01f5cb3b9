/*
 * Reads automatic services, their port pools and side exits from the server, and turns edits back
 * into insert, update and delete calls. Pools and services are read through batch calls whose
 * completions build the objects, while side exits and their extensions are read directly in the
 * list constructors. Pools have to be loaded before services, because a service looks up its pool
 * while its row is read. An insert runs in two stages: the parent's own call first, then, from its
 * completion, the parameter lists or extensions that need the returned ids. A failure met in that
 * second stage is kept in FFailure, and SaveToDB raises it once the base's save has returned.
 */
#include "autoservice.h"

#include "callparam.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "shell/core/phonesyntax.h"

namespace {

// The enum below indexes the column positions that MapColumns finds for these names, so both must
// keep the same order: ascPool is 10 and as_pool_id is the eleventh name.
const QStringList AutoServiceColumns = {
    QStringLiteral("automatic_service_id"), QStringLiteral("automatic_service_name"),
    QStringLiteral("description"),          QStringLiteral("est_call_time"),
    QStringLiteral("max_queue_time"),       QStringLiteral("start_string"),
    QStringLiteral("cp_event_id_in"),       QStringLiteral("cp_event_name_in"),
    QStringLiteral("cp_event_id_out"),      QStringLiteral("cp_event_name_out"),
    QStringLiteral("as_pool_id")};
enum { ascId, ascName, ascDescription, ascEstCallTime, ascMaxQueueTime, ascStartString, ascEventIn,
       ascEventNameIn, ascEventOut, ascEventNameOut, ascPool };

// Completions read these outputs back with GetOutParamInt under the same name, so the spelling
// must agree in both places.
TDBParamDef AutoServiceIntOut(const char *Name)
{
    return {QString::fromLatin1(Name), QStringLiteral("INT")};
}

} // namespace

// --- TASPoolList ---

void TASPoolList::Load(IBatchCallList *Batch)
{
    // The completion captures this list, so the list must outlive a batch passed in by the caller.
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TASPoolList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetASPools_2"), {QStringLiteral("ASPoolId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    // With a caller's batch nothing runs here, and the list keeps its present content until the
    // caller executes the batch.
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TASPoolList::ReadRows(IBatchCall &Call)
{
    // Clearing comes before the checks, so a refused read leaves an empty list;
    // TAutoServiceList::ReadRows keeps its old content in that case.
    Clear();
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("as_pool_id"), QStringLiteral("as_pool_name"), QStringLiteral("description")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(new TASPool(int(rows.Int(r, c[0])), rows.Str(r, c[1]), rows.Str(r, c[2])));
}

// --- TAutoService ---

TAutoService::TAutoService(TAutoServiceList *List, int Id, const QString &Name)
    : TXKQObject(QString(), Id > 0 ? QString::number(Id) : QString(), Name), FList(List),
      FInWatch([this] {
          // The mark makes the next save send this list, while SetChildChanged leaves the
          // service's own fields unmarked, so that BatchMod can skip the service's update when
          // only a list was edited.
          FInChanged = true;
          SetChildChanged();
      }),
      FOutWatch([this] {
          FOutChanged = true;
          SetChildChanged();
      })
{
}

// Defined here because deleting a TCallParamList through unique_ptr needs the complete type, which
// the header only forward-declares.
TAutoService::~TAutoService() = default;

// The list is made with the event id held at the first call and then reused; the service owns it,
// so callers must not delete it. A service outside a TAutoServiceList has no store and passes
// null.
TCallParamList *TAutoService::GetInParams()
{
    if (!FInParams)
        FInParams = MakeEventParamList(Id() > 0, FCPEventIdIn, FList ? FList->Store() : nullptr, FInWatch);
    return FInParams.get();
}

TCallParamList *TAutoService::GetOutParams()
{
    if (!FOutParams)
        FOutParams = MakeEventParamList(Id() > 0, FCPEventIdOut, FList ? FList->Store() : nullptr, FOutWatch);
    return FOutParams.get();
}

// Most fields are assigned directly rather than through their setters, which would mark the
// service as changed. SetSaved stands last so that the object ends up saved whatever the calls
// before it marked.
void TAutoService::ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols)
{
    SetId(int(Rows.Int(Row, Cols[ascId])));
    SetGuiName(Rows.Str(Row, Cols[ascName]));
    FDescription = Rows.Str(Row, Cols[ascDescription]);
    FEstCallTime = int(Rows.Int(Row, Cols[ascEstCallTime]));
    FMaxQueueTime = int(Rows.Int(Row, Cols[ascMaxQueueTime]));
    FStartString = Rows.Str(Row, Cols[ascStartString]);
    FCPEventIdIn = int(Rows.Int(Row, Cols[ascEventIn]));
    FCPEventNameIn = Rows.Str(Row, Cols[ascEventNameIn]);
    FCPEventIdOut = int(Rows.Int(Row, Cols[ascEventOut]));
    FCPEventNameOut = Rows.Str(Row, Cols[ascEventNameOut]);
    TASPoolList *pools = FList ? FList->Pools() : nullptr;
    // The service keeps a plain pointer into the pool list, which must therefore stay alive as
    // long as the service uses it.
    FPool = pools ? pools->GetById(int(Rows.Int(Row, Cols[ascPool]))) : nullptr;
    SetSaved();
}

// Names and values alternate, shared by the insert and the update; the update puts the service's
// id pair in front. The event ids are not sent, since the server assigns them on insert.
QVariantList TAutoService::FieldParams() const
{
    return {QStringLiteral("AutomaticServiceName"), GuiName(),       QStringLiteral("Description"), FDescription,
            QStringLiteral("EstCallTime"),          FEstCallTime,    QStringLiteral("MaxQueueTime"), FMaxQueueTime,
            QStringLiteral("StartString"),          FStartString,    QStringLiteral("ASPoolId"),
            TNamedObject::GetId(FPool)};
}

// Runs its own bundle at once, independent of any batch the service is being saved in. Each
// completion clears only its own list's mark, so one list can be accepted while the other stays
// pending.
bool TAutoService::SaveParamLists()
{
    if (!FInChanged && !FOutChanged)
        return true;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveParamLists"));
    if (FInChanged)
        GetInParams()->SetDistOrder(FCPEventIdIn, batch.get(),
                                    [this](IBatchCall &Call) { ListSaved(Call, FInChanged); }, this);
    if (FOutChanged)
        GetOutParams()->SetDistOrder(FCPEventIdOut, batch.get(),
                                     [this](IBatchCall &Call) { ListSaved(Call, FOutChanged); }, this);
    return ExecuteOwnBundle(*batch, ClassName(), QStringLiteral("SaveParamLists"), this, FFailure);
}

// Changed refers to the service's own FInChanged or FOutChanged, which lets one handler settle
// either list.
void TAutoService::ListSaved(IBatchCall &Call, bool &Changed)
{
    // The mark goes only with an accepted list: a refused one is sent again by the next save.
    if (!Call.Succeeded())
        return;
    Changed = false;
    // FSaving is still set only when BatchMod saves the lists alone; AddDone and ModDone clear it
    // before sending them. Clearing it here keeps the log to one entry when both lists are
    // accepted.
    if (IsChanged() && FSaving) {
        AddAdminLog(QStringLiteral("modify"));
        FSaving = false;
    }
}

// Clearing first drops a failure left from an earlier save. Raising waits until the base's save is
// over, so an error in a completion does not interrupt the batch.
void TAutoService::SaveToDB(bool Reset)
{
    FFailure.Clear();
    TXKQObject::SaveToDB(Reset);
    FFailure.Raise();
}

void TAutoService::BatchAdd(IBatchCallList *Batch)
{
    FSaving = true;
    Batch->AddCall(QStringLiteral("RQInsAutomaticServices_2"), FieldParams(), QString(), 0,
                   [this](IBatchCall &Call) { AddDone(Call); }, this, {},
                   {DBParam::FaultMessage, AutoServiceIntOut("AutomaticServiceId"), AutoServiceIntOut("CPEventIdIn"),
                    AutoServiceIntOut("CPEventIdOut")});
}

void TAutoService::AddDone(IBatchCall &Call)
{
    FSaving = false;
    // A completion that meets an already saved service does nothing, so the lists are not sent
    // twice.
    if (!Call.Succeeded() || IsSaved())
        return;
    qint64 id = 0, in = 0, out = 0;
    // All three ids are needed before any is stored. If one is missing, the service keeps its old
    // id and marks, and the message waits in FFailure for SaveToDB.
    if (!Call.GetOutParamInt(QStringLiteral("AutomaticServiceId"), id) ||
        !Call.GetOutParamInt(QStringLiteral("CPEventIdIn"), in) ||
        !Call.GetOutParamInt(QStringLiteral("CPEventIdOut"), out)) {
        FFailure.KeepMessage(ClassName(), QStringLiteral("AddToDB"),
                             QStringLiteral("%1: The server did not return the new service's identifiers.")
                                 .arg(GuiName()),
                             this);
        return;
    }
    SetId(int(id)); // the standard completion below settles the marks
    // The event ids must be in place before SaveListsAndSettle, because SetDistOrder addresses
    // each list by its event.
    FCPEventIdIn = int(in);
    FCPEventIdOut = int(out);
    SaveListsAndSettle(Call, true);
}

void TAutoService::SaveListsAndSettle(IBatchCall &Call, bool Added)
{
    // The result is not needed here: the two marks show what is still pending, and the failure is
    // already kept in FFailure.
    SaveParamLists();
    if (Added)
        TXKQObject::BatchAddDone(Call);
    else
        TXKQObject::BatchModDone(Call);
    // The standard completion would hide a refused list behind the saved state. If the in list is
    // accepted and the out list refused, FOutChanged stays true and the service becomes
    // child-changed, so the next save takes the lists-only path and sends just the out list.
    if (IsSaved() && (FInChanged || FOutChanged))
        SetState(TStatus(ssChildChanged));
}

// With changed fields, the update goes into the batch and the lists follow from ModDone after it
// is accepted. Without them, the lists are sent immediately, before the caller executes its batch.
void TAutoService::BatchMod(IBatchCallList *Batch)
{
    FSaving = true;
    if (!IsSelfChanged()) {
        // Only the lists: their own bundle, nothing in the batch.
        const bool ok = SaveParamLists();
        // Reset before the possible raise below, so that a failed save does not leave the flag
        // set.
        FSaving = false;
        if (!FInChanged && !FOutChanged)
            SetSaved();
        // Raised here as well as in SaveToDB, so a caller that uses BatchMod directly also learns
        // of the failure.
        if (!ok)
            FFailure.Raise();
        return;
    }
    Batch->AddCall(QStringLiteral("RQUpdAutomaticServices_2"),
                   QVariantList{QStringLiteral("AutomaticServiceId"), Id()} + FieldParams(), QString(), 0,
                   [this](IBatchCall &Call) { ModDone(Call); }, this, {}, {DBParam::FaultMessage});
}

void TAutoService::ModDone(IBatchCall &Call)
{
    FSaving = false;
    // A refused update leaves both list marks alone, so the next save sends the fields and the
    // lists again.
    if (!Call.Succeeded() || IsSaved())
        return;
    SaveListsAndSettle(Call, false);
}

void TAutoService::BatchDel(IBatchCallList *Batch)
{
    FSaving = true;
    Batch->AddCall(QStringLiteral("RQDelAutomaticServices_2"), {QStringLiteral("AutomaticServiceId"), Id()},
                   QString(), 0, [this](IBatchCall &Call) { DelDone(Call); }, this, {}, {DBParam::FaultMessage});
}

// Failed calls are passed on to the base completion too, unlike in AddDone and ModDone; only a
// service already removed is skipped.
void TAutoService::DelDone(IBatchCall &Call)
{
    if (IsRemoved())
        return;
    FSaving = false;
    TXKQObject::BatchDelDone(Call);
}

// --- TAutoServiceList ---

TAutoServiceList::TAutoServiceList()
{
    SetSorted(true);
    SetShowMode(smGui);
}

TAutoServiceList::~TAutoServiceList()
{
    SetOwner(nullptr);
    FreeObjects();
}

void TAutoServiceList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetAutomaticServices_2"), {QStringLiteral("AutomaticServiceId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    batch.Run();
}

void TAutoServiceList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() || !rows.MapColumns(AutoServiceColumns, c))
        return;
    // The old services are freed only once the new rows are known to be usable, so a refused read
    // keeps them. After a successful one, pointers to earlier services are invalid.
    FreeObjects();
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *service = new TAutoService(this);
        // Filled before it is added, so the sorted list receives a service that already has its
        // name.
        service->ReadRow(rows, r, c);
        Add(service);
    }
}

// --- TSideExit ---

TSideExit::TSideExit(int Id, const QString &Name)
    : TXKQObject(QString(), Id > 0 ? QString::number(Id) : QString(), Name)
{
}

TSideExit::~TSideExit() = default;

// The first call on a saved side exit makes a server call. The save methods test FExtensions
// instead of calling this, so saving a side exit whose extensions were never opened does not load
// them.
TSideExitExtList *TSideExit::GetExtensions()
{
    if (!FExtensions)
        FExtensions = std::make_unique<TSideExitExtList>(this, !IsNew());
    return FExtensions.get();
}

int TSideExit::GetPercentSum()
{
    int sum = 0;
    TSideExitExtList *extensions = GetExtensions();
    for (int i = 0; i < extensions->Count(); ++i) {
        // Extensions marked for deletion no longer count: 60, 30 and a deleted 10 give 90, which
        // leaves room for a replacement before the save.
        if (!extensions->GetItem(i)->IsDeleted())
            sum += extensions->GetItem(i)->Percentage();
    }
    return sum;
}

// New, changed and not yet deleted extensions all count as pending. A list that was never built
// gives false.
bool TSideExit::ExtensionsPending()
{
    for (int i = 0; FExtensions && i < FExtensions->Count(); ++i) {
        const TSideExitExt *ext = FExtensions->GetItem(i);
        if (!ext->IsSaved() && !ext->IsRemoved())
            return true;
    }
    return false;
}

void TSideExit::SaveToDB(bool Reset)
{
    FFailure.Clear();
    TXKQObject::SaveToDB(Reset);
    FFailure.Raise();
}

// The extensions are left out of this batch because their inserts need the id that this call
// returns; AddDone saves them.
void TSideExit::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsSideExits_2"),
                   {QStringLiteral("SideExitName"), GuiName(), QStringLiteral("Description"), FDescription}, QString(),
                   0, [this](IBatchCall &Call) { AddDone(Call); }, this, {},
                   {DBParam::FaultMessage, AutoServiceIntOut("SideExitId")});
}

void TSideExit::AddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("SideExitId"), id))
        return;
    SetId(int(id)); // the standard completion below settles the marks
    // The id and the standard completion come before the extensions are saved, since each
    // extension reads its parent's id while building its call and would otherwise send the old
    // one.
    TXKQObject::BatchAddDone(Call);
    if (!FExtensions)
        return;
    // Now that they can refer to the new id; what the server refused stays pending.
    TSaveFailures failures;
    FExtensions->SaveAllInBatch(false, &failures);
    if (ExtensionsPending())
        SetState(TStatus(ssChildChanged));
    else
        SetSaved();
    // This runs inside a completion, so the collected failures are kept for SaveToDB to raise; the
    // side exit itself remains inserted.
    if (!failures.isEmpty())
        FFailure.KeepMessage(ClassName(), QStringLiteral("AddToDB"), TRQObjectList::FailureMessage(failures), this);
}

void TSideExit::BatchMod(IBatchCallList *Batch)
{
    // A side exit that is only child-changed sends no update of its own.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdSideExits_2"),
                       {QStringLiteral("SideExitId"), Id(), QStringLiteral("SideExitName"), GuiName(),
                        QStringLiteral("Description"), FDescription},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    // These calls must be queued before the closing entry below, whose completion judges the state
    // they ended in.
    if (FExtensions)
        FExtensions->BatchSaveToDB(Batch);
    // Settles the side exit once its own call and the extensions' calls completed.
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &) {
            // A side exit that is new or marked deleted keeps that state instead of being settled
            // as saved.
            if (IsNew() || IsDeleted())
                return;
            const bool pending = ExtensionsPending();
            if (IsSelfChanged())
                return; // its own call failed
            // If the update succeeds but one extension is refused, the side exit becomes
            // child-changed, and the next BatchMod omits its own update.
            if (pending)
                SetState(TStatus(ssChildChanged));
            else
                SetSaved();
        },
        this);
}

void TSideExit::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelSideExits_2"), {QStringLiteral("SideExitId"), Id()}, QString(), 0, nullptr,
                   this, {}, {DBParam::FaultMessage});
}

// --- TSideExitExt ---

TSideExitExt::TSideExitExt(TSideExit *SideExit, int Id, const QString &Number)
    : TXKQObject(Number, Id > 0 ? QString::number(Id) : QString(), Number)
{
    // The owner link is the only reference to the side exit; SideExit() and the calls' SideExitId
    // depend on it.
    SetOwner(SideExit);
}

// Gives null when there is no owner or the owner is not a side exit.
TSideExit *TSideExitExt::SideExit() const
{
    return dynamic_cast<TSideExit *>(Owner());
}

void TSideExitExt::SetNumber(const QString &Number)
{
    // Setting the same number again returns early, so it does not mark the extension as changed.
    if (Number == Value())
        return;
    SetValue(Number);
    SetGuiName(Number);
}

// Assigns without marking a change, for filling an extension from a row; edits go through the
// setters.
void TSideExitExt::ReadFields(const QString &Description, int Percentage)
{
    FDescription = Description;
    FPercentage = Percentage;
}

bool TSideExitExt::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TSideExitExt::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    // Err is overwritten on success too, so callers should go by the result.
    Err = err.Msg;
    return ok;
}

bool TSideExitExt::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    return CheckCanonicalPhoneNumber(Value, Err);
}

QVariantList TSideExitExt::FieldParams() const
{
    return {QStringLiteral("CNumber"), Value(), QStringLiteral("Description"), FDescription,
            QStringLiteral("Percentage"), FPercentage};
}

void TSideExitExt::BatchAdd(IBatchCallList *Batch)
{
    // The parent's id is read when the call is built, not when it runs, so the side exit must have
    // been inserted already.
    Batch->AddCall(QStringLiteral("RQInsSideExitExtensions_2"),
                   QVariantList{QStringLiteral("SideExitId"), GetIdOrZero(SideExit())} + FieldParams(), QString(), 0,
                   nullptr, this, {}, {DBParam::FaultMessage, AutoServiceIntOut("ExtensionId")});
}

// The new id is stored before the base completion settles the state, so later updates and deletes
// can address this row. A failed call keeps the old id and still reaches the base.
void TSideExitExt::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (Call.Succeeded() && Call.GetOutParamInt(QStringLiteral("ExtensionId"), id))
        SetId(int(id)); // the standard completion below settles the marks
    TXKQObject::BatchAddDone(Call);
}

void TSideExitExt::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdSideExitExtensions_2"),
                   QVariantList{QStringLiteral("SideExitId"), GetIdOrZero(SideExit()), QStringLiteral("ExtensionId"),
                                Id()} +
                       FieldParams(),
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TSideExitExt::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelSideExitExtensions_2"),
                   {QStringLiteral("SideExitId"), GetIdOrZero(SideExit()), QStringLiteral("ExtensionId"), Id()},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// --- TSideExitList, TSideExitExtList ---

TSideExitList::TSideExitList()
{
    SetSorted(true);
    SetShowMode(smGui);
    // The constructor waits for the server's answer, so creating this list costs a round trip.
    const TRowSet rows = DirectCallRows(QStringLiteral("RQGetSideExits_2"), {QStringLiteral("SideExitId"), 0});
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("side_exit_id"), QStringLiteral("side_exit_name"),
                          QStringLiteral("description")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *exit = new TSideExit(int(rows.Int(r, c[0])), rows.Str(r, c[1]));
        exit->SetDescription(rows.Str(r, c[2]));
        // SetDescription marks a change, so SetSaved has to follow it; otherwise a freshly read
        // side exit would look edited.
        exit->SetSaved();
        Add(exit);
    }
}

TSideExitList::~TSideExitList()
{
    SetOwner(nullptr);
    FreeObjects();
}

TSideExitExtList::TSideExitExtList(TSideExit *SideExit, bool Read)
{
    SetSorted(false);
    if (Read && SideExit) {
        const TRowSet rows =
            DirectCallRows(QStringLiteral("RQGetSideExitExtensions_2"),
                                  {QStringLiteral("SideExitId"), SideExit->Id(), QStringLiteral("ExtensionId"), 0});
        QList<int> c;
        if (rows.MapColumns({QStringLiteral("side_exit_id"), QStringLiteral("extension_id"), QStringLiteral("c_no"),
                             QStringLiteral("description"), QStringLiteral("percentage")},
                            c)) {
            for (int r = 0; r < rows.RowCount(); ++r) {
                // Reading starts at c[1] because c[0] is the side exit's own id, which is already
                // known.
                auto *ext = new TSideExitExt(SideExit, int(rows.Int(r, c[1])), rows.Str(r, c[2]));
                ext->ReadFields(rows.Str(r, c[3]), int(rows.Int(r, c[4])));
                ext->SetSaved();
                Add(ext);
            }
        }
    }
    SetOwner(SideExit);
}

TSideExitExtList::~TSideExitExtList()
{
    // The list is a member of its side exit and may be destroyed along with it, so the link to the
    // owner is cut before the extensions are freed.
    SetOwner(nullptr);
    FreeObjects();
}
