/*
 * Loads nothing itself but saves, deletes, copies and compares organisation areas and their sub
 * areas. Saving has two roads: the Batch methods queue calls and the matching Done handlers settle
 * state, lists and log once results arrive, while AddToDB, ChangeInDB and DelInDB call the
 * application server at once. The area's property items know batch calls alone, so the direct road
 * runs a small batch for them inside its own transaction. A deletion goes to the application
 * server first and then to the second database, XKQ, whose connection is therefore checked
 * beforehand. An area keeps its member sub areas apart from extra ones, which move over when their
 * own add call succeeds.
 */
#include "orgarea.h"

#include "areaprops.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"
#include "modelsession.h"

namespace {

// The first placeholder takes the kind with its article, such as "The sub area", the second the
// display name.
const QString XKQUnavailable =
    QStringLiteral("%1 %2 cannot be deleted, since the  connection to XKQ is unavailable at the moment.");

const TCharSet &LowerLetters()
{
    static const TCharSet set({{'a', 'z'}});
    return set;
}

// A late-bound call with the exception rules of the direct road.
int CallAppServer(const QString &Method, QVariantList Args, TRQObject *Obj, const QString &Operation,
                  const QString &ParamText, const QString &Module)
{
    // The session puts the user it acts for first.
    try {
        return ModelSession().AppServerCall(Method, Args);
    } catch (const ERQException &) {
        // Passed on as it is, ahead of the general handler, so that it is not wrapped a second
        // time with another operation and method.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Module, Operation, Method, ParamText, Obj);
    }
}

// Shared by granting and revoking for both classes: the caller fills either the area name or the
// sub area name and leaves the other empty. AlsoOk is a second result code taken as success;
// passing 0 adds nothing, since 0 is accepted anyway.
void RunAccessCall(const QString &Method, TRQObject *Agent, const QString &OrgName, const QString &SubName,
                   TRQObject *Obj, const QString &Operation, const QString &Module, int AlsoOk)
{
    const QString agentName = TRQObject::SafeDBName(Agent);
    // The text for error messages names the active user, while the argument list of the call
    // leaves it out because the session adds it there.
    const QString params = ArgsToText(
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("agent_dbname"),
         agentName, QStringLiteral("orgarea_name"), OrgName, QStringLiteral("subarea_name"), SubName});
    const int code = CallAppServer(Method, {agentName, OrgName, SubName}, Obj, Operation, params, Module);
    if (code != 0 && code != AlsoOk)
        throw ERQDatabaseException::CreateByCode(code, Module, Operation, Method, params, Obj);
}

} // namespace

// --- TSubArea ---

TSubArea::TSubArea(const QString &DBName, TOrgArea *OrgArea, const QString &GuiName, bool AsNew)
    : TRQObject(QString(), DBName, OrgArea, GuiName, AsNew)
{
    for (auto &list : FObjects) {
        list = std::make_unique<TRQObjectList>();
        list->SetDuplicates(dupIgnore);
    }
    // This list frees what it holds. The lists per object type above are given no such ownership,
    // which is why CreateCopy can share their entries.
    FPlainObjects.SetOwnsObjects(true);
}

TSubArea::~TSubArea() = default;

// The caller owns the result. The copy holds the same object pointers as the template, not clones,
// and still refers to the template's area until someone sets another one. The plain objects are
// not carried over: both lists would own and free them.
TSubArea *TSubArea::CreateCopy(const TSubArea &Template)
{
    auto *copy = new TSubArea(Template.DBName(), Template.Area(), Template.GuiName(), false);
    copy->SetState(Template.Status());
    if (Template.IsSaved())
        copy->SetSaved();
    for (int t = 0; t < SubAreaObjectTypes; ++t) {
        for (TRQObject *o : *Template.FObjects[size_t(t)])
            copy->FObjects[size_t(t)]->Add(o);
    }
    return copy;
}

TOrgArea *TSubArea::Area() const
{
    // An unchecked cast, so whatever is set as the organisation area of a sub area has to be a
    // TOrgArea.
    return static_cast<TOrgArea *>(OrgArea());
}

QString TSubArea::GetDisplayText() const
{
    // Both names go in with one arg call, so a "%2" inside the first name is not taken for a
    // placeholder. "Sales" in "North" gives "Sales   ( North )".
    return QStringLiteral("%1   ( %2 )").arg(GuiName(), SafeGuiName(OrgArea()));
}

QString TSubArea::GetLogClassName() const
{
    return QStringLiteral("subArea");
}

void TSubArea::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("SubareaSet"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("subarea_name"), DBName(),
                    QStringLiteral("gui_description"), GuiName()},
                   QString(), 0, {}, this);
}

void TSubArea::BatchMod(IBatchCallList *Batch)
{
    // The server's set call serves new and changed sub areas alike, so a change queues exactly
    // what an addition does.
    BatchAdd(Batch);
}

// Both checks raise before the call is queued, so a refused sub area adds nothing to the batch.
// The second database has to be reachable now because its own deletion follows only after the
// batch has run, in BatchDelDone.
void TSubArea::BatchDel(IBatchCallList *Batch)
{
    if (ModelSession().XKQConfigured() && !ModelSession().IsXKQConnected())
        throw ERQException(QStringLiteral("TSubArea"), QStringLiteral("BatchDel"),
                           XKQUnavailable.arg(QStringLiteral("The sub area"), GuiName()), this);
    // Asks for permission only. Without a configured XKQ the answer is true and the deletion goes
    // ahead.
    if (!DelInXKQDB(true))
        throw ERQException(
            QStringLiteral("TSubArea"), QStringLiteral("BatchDel"),
            QStringLiteral(
                "%1 %2 cannot be deleted, since that would violate schedule / template day access rules.")
                .arg(QStringLiteral("The sub area"), GuiName()),
            this);
    Batch->AddCall(QStringLiteral("SubareaDel"), {QStringLiteral("subarea_name"), DBName()}, QString(), 0, {},
                   this, {2});
}

void TSubArea::BatchModDone(IBatchCall &Call)
{
    // Logged before the base handler runs, as the entry depends on the state the object was saved
    // in and the base handler may settle that state.
    if (Call.Succeeded() && IsChanged())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchModDone(Call);
}

void TSubArea::BatchAddDone(IBatchCall &Call)
{
    if (Call.Succeeded() && IsNew())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchAddDone(Call);
    if (Call.Succeeded()) {
        // An extra sub area made by FindOrAddSubArea becomes a full member once the server has it.
        // It must leave the extra list at the same time, because the area's destructor frees the
        // objects of both lists.
        if (TOrgArea *area = Area(); area && !area->SubAreas().Contains(this)) {
            area->SubAreas().Add(this);
            area->ExtraSubAreas().Remove(this);
            SetNotMember(false);
        }
    }
}

void TSubArea::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded() && IsDeleted())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
    if (!Call.Succeeded())
        return;
    // A handler must not raise while the batch distributes its results.
    FXKQDeleteError.clear();
    try {
        DelInXKQDB(false);
    } catch (const ERQException &e) {
        // The sub area is already gone from the application server and that is not undone. The
        // message is kept on the object and logged instead of raised; it was cleared before the
        // attempt, so an empty text afterwards means no failure was caught.
        FXKQDeleteError = e.Message();
        LogError(QStringLiteral("TSubArea"), QStringLiteral("BatchDelDone"), e.Message(), {DBName()});
    }
}

// One stored procedure answers both questions. With CheckOnly the result is its IsAllowed output,
// so 0 gives false and BatchDel refuses; without it, a result code of 0 is enough for true. Any
// other code raises with the fault message of the reply.
bool TSubArea::DelInXKQDB(bool CheckOnly)
{
    if (!ModelSession().XKQConfigured())
        return true;
    TJSONHandle reply;
    const QVariantList in{QStringLiteral("SubArea"), DBName(), QStringLiteral("CheckOnly"), CheckOnly};
    const int code = ModelSession().CallSPOut(
        QStringLiteral("RQDelSubArea_2"), in,
        {DBParam::FaultMessage, {QStringLiteral("IsAllowed"), QStringLiteral("INT")}}, reply);
    if (code != 0)
        throw ERQDatabaseException::CreateWithText(code, TVQConnection::GetFaultMessage(reply),
                                                   QStringLiteral("TSubArea"), QStringLiteral("DelInXKQDB"),
                                                   QStringLiteral("RQDelSubArea_2"), ArgsToText(in), this);
    if (!CheckOnly)
        return true;
    return JSONValueToInt(reply.OutParams.value(QStringLiteral("IsAllowed"))) != 0;
}

void TSubArea::GrantAccess(TSubArea *SubArea, TRQObject *Agent)
{
    // The area name stays empty and the sub area name alone picks the target;
    // TOrgArea::GrantAccess does the reverse.
    RunAccessCall(QStringLiteral("AAreaAccessGrant"), Agent, QString(), SafeDBName(SubArea), SubArea,
                  QStringLiteral("GrantAccess"), QStringLiteral("TSubArea"), 0);
}

void TSubArea::RevokeAccess(TSubArea *SubArea, TRQObject *Agent)
{
    RunAccessCall(QStringLiteral("AAreaAccessRevoke"), Agent, QString(), SafeDBName(SubArea), SubArea,
                  QStringLiteral("RevokeAccess"), QStringLiteral("TSubArea"), 0);
}

bool TSubArea::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TSubArea::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    // Overwritten on success as well, so callers must go by the result and not by the text.
    Err = err.Msg;
    return ok;
}

bool TSubArea::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // Sub area names may use the key name characters, whereas area names are held to the letters a
    // to z.
    return ValidateText(Name, Err, 4, CodePageNone, KeyNameChars(), false, 16);
}

// --- TOrgArea ---

TOrgArea::TOrgArea(const QString &DBName, const QString &GuiName, bool AsNew)
    : TRQObject(QString(), DBName, nullptr, GuiName, AsNew),
      FAllSubArea(std::make_unique<TSubArea>(AllSubAreaName, this, AllSubAreaText, true)),
      FNoSubArea(std::make_unique<TSubArea>(NoSubAreaName, this, NoSubAreaText, true))
{
    FSubAreas.SetOwner(this);
    FLoadedAgents.SetOwnsObjects(true);
}

TOrgArea::~TOrgArea()
{
    // Items are not owned by the area; they must not point at it any longer.
    if (FADSyncItem)
        FADSyncItem->SetOrgArea(nullptr);
    if (FURLOverride)
        FURLOverride->SetOrgArea(nullptr);
    if (FOTokOverride)
        FOTokOverride->SetOrgArea(nullptr);
    // The links to the area are cut before anything is freed: first the list's owner, then each
    // sub area's. A sub area that tells its owner something while it is destroyed would otherwise
    // reach an area that is half taken apart.
    FSubAreas.SetOwner(nullptr);
    for (TRQObject *o : FSubAreas)
        o->SetOwner(nullptr);
    FSubAreas.FreeObjects();
    FExtraSubAreas.FreeObjects();
    // These two are members and go away by themselves after this body. They are emptied before the
    // loaded agents are freed, so that no pointer to a freed agent can stay in them.
    FAllSubArea->ClearObjects();
    FNoSubArea->ClearObjects();
    FLoadedAgents.FreeObjects();
}

// Copies the names, the all-sub-areas flag and the member sub areas with their states. Extra sub
// areas, property items and loaded agents stay with the template. The caller owns the copy.
TOrgArea *TOrgArea::CreateCopy(const TOrgArea &Template)
{
    auto *copy = new TOrgArea(Template.DBName(), Template.GuiName(), false);
    // Set directly, since SetAllSubAreas would mark the copy as changed.
    copy->FAllSubAreas = Template.FAllSubAreas;
    for (TRQObject *o : Template.FSubAreas) {
        TSubArea *sub = TSubArea::CreateCopy(*static_cast<TSubArea *>(o));
        // The fresh copy still points at the template's area, so both its area and its owner are
        // moved to the new one.
        sub->SetOrgArea(copy);
        sub->SetOwner(copy);
        copy->FSubAreas.Add(sub);
        // SetOrgArea marks a change; the copy keeps the template's status.
        if (o->IsSaved())
            sub->SetSaved();
    }
    // The state is set after the sub areas are in, so that a change mark caused by adding them
    // does not outlast the copying.
    copy->SetState(Template.Status());
    if (Template.IsSaved())
        copy->SetSaved();
    return copy;
}

void TOrgArea::SetAllSubAreas(bool Value)
{
    if (FAllSubAreas == Value)
        return;
    FAllSubAreas = Value;
    SetChanged();
}

TSubArea *TOrgArea::GetSubArea(int Index) const
{
    return static_cast<TSubArea *>(FSubAreas.GetRQObject(Index));
}

TSubArea *TOrgArea::FindSubArea(const QString &Name) const
{
    // Finds a sub area marked as deleted too, as long as it is in the list; HasSubArea is the test
    // that leaves those out.
    return static_cast<TSubArea *>(FSubAreas.GetByDBName(Name));
}

bool TOrgArea::HasSubArea(const QString &Name) const
{
    const TSubArea *s = FindSubArea(Name);
    return s && !s->IsDeleted();
}

void TOrgArea::AddSubArea(TSubArea *SubArea)
{
    // A null sub area stands for all of them and sets the flag instead of adding an entry.
    if (!SubArea) {
        SetAllSubAreas(true);
        return;
    }
    if (!FSubAreas.Contains(SubArea))
        FSubAreas.Add(SubArea);
    SubArea->SetOrgArea(this);
    SubArea->SetOwner(this);
    // Comes last because SetOrgArea marks a change, and the sub area has to end up as new. This
    // also holds for one that was in the list already.
    SubArea->SetNew();
}

// Looks among the members, then among the extras, and only then makes a new extra one marked as
// not a member. GuiName counts only in that last case: a second call with the same name and
// another GuiName returns the first object unchanged. The area keeps ownership.
TSubArea *TOrgArea::FindOrAddSubArea(const QString &Name, const QString &GuiName)
{
    if (TSubArea *s = FindSubArea(Name))
        return s;
    if (auto *s = static_cast<TSubArea *>(FExtraSubAreas.GetByDBName(Name)))
        return s;
    auto *s = new TSubArea(Name, this, GuiName, true);
    s->SetNotMember(true);
    FExtraSubAreas.Add(s);
    return s;
}

void TOrgArea::SetADSyncItem(TADSyncItem *Item)
{
    if (Item == FADSyncItem)
        return;
    // The area does not own the item, so a replaced one is not freed here.
    FADSyncItem = Item;
    // Marked as a child's change, unlike the two overrides, which mark the area itself. BatchMod
    // and ChangeInDB send the area's own change call only when IsSelfChanged holds.
    SetChildChanged(nullptr);
}

void TOrgArea::SetURLOverride(TURLOverride *Item)
{
    if (Item == FURLOverride)
        return;
    FURLOverride = Item;
    SetChanged();
}

void TOrgArea::SetOTokOverride(TOTokOverride *Item)
{
    if (Item == FOTokOverride)
        return;
    FOTokOverride = Item;
    SetChanged();
}

// Queues a call for each item that is set and not yet saved; absent and saved items are skipped.
// BatchMod is used whether the item is new or changed.
void TOrgArea::BatchSaveProperties(IBatchCallList *Batch)
{
    for (TAreaPropertyBaseItem *item : {static_cast<TAreaPropertyBaseItem *>(FADSyncItem),
                                        static_cast<TAreaPropertyBaseItem *>(FOTokOverride),
                                        static_cast<TAreaPropertyBaseItem *>(FURLOverride)}) {
        if (item && !item->IsSaved())
            item->BatchMod(Batch);
    }
}

// Tells the direct road whether it needs a transaction around several calls. AddToDB asks about
// the AD sync item alone, ChangeInDB about all three items.
bool TOrgArea::HasUnsavedProperties(bool OnlyADSync) const
{
    if (FADSyncItem && !FADSyncItem->IsSaved())
        return true;
    if (OnlyADSync)
        return false;
    return (FURLOverride && !FURLOverride->IsSaved()) || (FOTokOverride && !FOTokOverride->IsSaved());
}

QString TOrgArea::GetLogClassName() const
{
    return QStringLiteral("orgArea");
}

void TOrgArea::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("OrgareaAdd"),
                   {QStringLiteral("orgarea_name"), DBName(), QStringLiteral("gui_description"), GuiName(),
                    QStringLiteral("template_orgarea_name"), Value()},
                   QString(), 0, {}, this);
    // Queued after the area's own call, so the area is added before the items that belong to it.
    BatchSaveProperties(Batch);
}

void TOrgArea::BatchMod(IBatchCallList *Batch)
{
    // If only a property item differs, the batch gets the item's call and none for the area.
    if (IsSelfChanged())
        Batch->AddCall(
            QStringLiteral("OrgareaChange"),
            {QStringLiteral("orgarea_name"), DBName(), QStringLiteral("gui_description"), GuiName()},
            QString(), 0, {}, this);
    BatchSaveProperties(Batch);
}

void TOrgArea::CheckXKQForDelete(const QString &What) const
{
    // Checked before the application server is asked to delete anything, as the clean-up in XKQ
    // could not follow without a connection. An installation without XKQ passes.
    if (ModelSession().XKQConfigured() && !ModelSession().IsXKQConnected())
        throw ERQException(QStringLiteral("TOrgArea"), QStringLiteral("BatchDel"),
                           XKQUnavailable.arg(What, GuiName()), const_cast<TOrgArea *>(this));
}

void TOrgArea::BatchDel(IBatchCallList *Batch)
{
    CheckXKQForDelete(QStringLiteral("The organisation area"));
    // The trailing 3 is the code DelInDB also accepts for an area that no longer exists;
    // BatchDelDone cleans up the second database for it as well.
    Batch->AddCall(QStringLiteral("OrgareaDel"), {QStringLiteral("orgarea_name"), DBName()}, QString(), 0, {},
                   this, {3});
}

// Looks at the area's own calls and those of its property items, and ignores failures of other
// objects sharing the batch. It needs the results of the whole batch to be in place, including
// calls queued after the one being handled.
bool TOrgArea::AllOwnCallsSucceeded(const IBatchCallList &Batch) const
{
    for (int i = 0; i < Batch.Count(); ++i) {
        const IBatchCall *call = Batch.GetItem(i);
        if (!call || call->Succeeded())
            continue;
        const TRQObject *owner = call->OwnerObject();
        if (owner == this)
            return false;
        if (const auto *item = dynamic_cast<const TAreaPropertyBaseItem *>(owner);
            item && item->Area() == this)
            return false;
    }
    return true;
}

void TOrgArea::BatchAddDone(IBatchCall &Call)
{
    // A failed call leaves the state untouched, so the area still counts as unsaved and can be
    // saved again.
    if (!Call.Succeeded())
        return;
    ModelSession().LogObjectChange(this, QString()); // new or modify, by the state it was saved in
    if (!Call.Batch() || AllOwnCallsSucceeded(*Call.Batch())) {
        SetSaved();
    } else {
        // The area itself is on the server; an item is still to be saved.
        SetSaved();
        // Set after SetSaved so that the mark is not wiped. The next save then repeats the failed
        // item's call without sending the area's own change again.
        SetChildChanged(nullptr);
    }
}

void TOrgArea::BatchModDone(IBatchCall &Call)
{
    // The same handling fits because the log entry tells new from modified by the object's state.
    BatchAddDone(Call);
}

void TOrgArea::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded() && IsDeleted())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
    // Stricter than the sub area's handler: besides success, the code has to be 0 or 3 before the
    // second database is touched.
    if (!Call.Succeeded() || (Call.ResultCode() != 0 && Call.ResultCode() != 3))
        return;
    // A handler must not raise while the batch distributes its results.
    FXKQDeleteError.clear();
    try {
        DelInXKQDB();
    } catch (const ERQException &e) {
        FXKQDeleteError = e.Message();
        LogError(QStringLiteral("TOrgArea"), QStringLiteral("BatchDelDone"), e.Message(), {DBName()});
    }
}

// Does nothing without a configured XKQ and raises on any code but 0. BatchDelDone catches that
// and keeps the text, while DelInDB lets it through to its caller.
void TOrgArea::DelInXKQDB()
{
    if (!ModelSession().XKQConfigured())
        return;
    TJSONHandle reply;
    const QVariantList in{QStringLiteral("OrgArea"), DBName()};
    const int code =
        ModelSession().CallSPOut(QStringLiteral("RQDelOrgArea_2"), in, {DBParam::FaultMessage}, reply);
    if (code != 0)
        throw ERQDatabaseException::CreateWithText(code, TVQConnection::GetFaultMessage(reply),
                                                   QStringLiteral("TOrgArea"), QStringLiteral("DelInXKQDB"),
                                                   QStringLiteral("RQDelOrgArea_2"), ArgsToText(in), this);
}

void TOrgArea::SavePropertiesDirect()
{
    // The items have batch calls only: one batch of their own, inside the caller's transaction.
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    // No batch means no server connection. Raising here makes AddToDB or ChangeInDB roll back the
    // area's call made just before.
    if (!batch)
        throw ERQException(QStringLiteral("TOrgArea"), QStringLiteral("SavePropertiesDirect"),
                           DBName() + QStringLiteral(": No server connection for batch calls!"), this);
    BatchSaveProperties(batch.get());
    for (int i = 0; i < batch->Count(); ++i) {
        IBatchCall *call = batch->GetItem(i);
        auto *item = dynamic_cast<TAreaPropertyBaseItem *>(call->OwnerObject());
        // A handler that is already set is kept. The one added here holds a bare pointer, so the
        // item has to live until the batch has run; it is what lets the item settle its state
        // after the save.
        if (item && !call->HasCompletionHandler())
            call->SetCompletionHandler([item](IBatchCall &c) { item->BatchModDone(c); });
    }
    batch->Execute(bmTransaction, true);
}

void TOrgArea::AddToDB()
{
    // One call needs no transaction; it is opened only when an AD sync item has to be saved
    // together with the area.
    const bool transaction = HasUnsavedProperties(true);
    const QString params = ArgsToText(
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"), DBName(),
         QStringLiteral("gui_description"), GuiName(), QStringLiteral("value"), Value()});
    // Begun outside the try block, so a failed begin does not lead to a rollback of a transaction
    // that was never opened.
    if (transaction)
        ModelSession().BeginTransaction();
    try {
        // The third argument is what BatchAdd sends as template_orgarea_name.
        const int code = CallAppServer(QStringLiteral("AOrgAreaAdd"), {DBName(), GuiName(), Value()}, this,
                                       QStringLiteral("AddToDB"), params, QStringLiteral("TOrgArea"));
        if (code != 0)
            throw ERQDatabaseException::CreateByCode(code, QStringLiteral("TOrgArea"),
                                                     QStringLiteral("AddToDB"), QStringLiteral("AOrgAreaAdd"),
                                                     params, this);
        if (transaction) {
            SavePropertiesDirect();
            ModelSession().CommitTransaction();
        }
    } catch (...) {
        // Catches everything, so that an error from the call, the items or the commit ends the
        // transaction; the original exception is then passed on.
        if (transaction)
            ModelSession().RollbackTransaction();
        throw;
    }
    if (!transaction)
        ModelSession().LogObjectChange(this, QString());
}

void TOrgArea::ChangeInDB()
{
    const bool transaction = HasUnsavedProperties(false);
    const QString params =
        ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                    QStringLiteral("orgarea_name"), DBName(), QStringLiteral("gui_description"), GuiName()});
    if (transaction)
        ModelSession().BeginTransaction();
    try {
        // With only items changed, the area's call is skipped and the transaction holds just the
        // items' batch.
        if (IsSelfChanged()) {
            const int code = CallAppServer(QStringLiteral("AOrgAreaChange"), {DBName(), GuiName()}, this,
                                           QStringLiteral("ChangeInDB"), params, QStringLiteral("TOrgArea"));
            if (code != 0)
                throw ERQDatabaseException::CreateByCode(code, QStringLiteral("TOrgArea"),
                                                         QStringLiteral("ChangeInDB"),
                                                         QStringLiteral("AOrgAreaChange"), params, this);
        }
        if (transaction) {
            SavePropertiesDirect();
            ModelSession().CommitTransaction();
        }
    } catch (...) {
        if (transaction)
            ModelSession().RollbackTransaction();
        throw;
    }
    if (!transaction)
        ModelSession().LogObjectChange(this, QString());
}

void TOrgArea::DelInDB()
{
    CheckXKQForDelete(QStringLiteral("The organisation area"));
    const QString params = ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                                       QStringLiteral("orgarea_name"), DBName()});
    const int code = CallAppServer(QStringLiteral("AOrgAreaDel"), {DBName()}, this, QStringLiteral("DelInDB"),
                                   params, QStringLiteral("TOrgArea"));
    // 3: the area does not exist (any more); the second database is cleaned up all the same.
    if (code != 0 && code != 3)
        throw ERQDatabaseException::CreateByCode(code, QStringLiteral("TOrgArea"), QStringLiteral("DelInDB"),
                                                 QStringLiteral("AOrgAreaDel"), params, this);
    ModelSession().LogObjectChange(this, QString());
    // Runs last: if it raises, the area is already deleted on the application server and logged.
    DelInXKQDB();
}

void TOrgArea::GrantAccess(TOrgArea *Area, TRQObject *Agent)
{
    RunAccessCall(QStringLiteral("AAreaAccessGrant"), Agent, SafeDBName(Area), QString(), Area,
                  QStringLiteral("GrantAccess"), QStringLiteral("TOrgArea"), 0);
}

void TOrgArea::RevokeAccess(TOrgArea *Area, TRQObject *Agent)
{
    // Code 6 counts as success when access to an area is revoked; the sub area version accepts 0
    // alone.
    RunAccessCall(QStringLiteral("AAreaAccessRevoke"), Agent, SafeDBName(Area), QString(), Area,
                  QStringLiteral("RevokeAccess"), QStringLiteral("TOrgArea"), 6);
}

bool TOrgArea::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TOrgArea::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TOrgArea::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 3, CodePageNone, LowerLetters(), false, 3);
}

QString TOrgArea::DBNameChars()
{
    // The readable form of LowerLetters, which ValidDBName checks against; the two have to be kept
    // in step.
    return QStringLiteral("\"a\"..\"z\"");
}

TOrgArea *CreatePseudoArea(const QString &Text)
{
    auto *area = new TOrgArea(QString(), Text, false);
    area->SetAllSubAreas(true);
    // SetAllSubAreas has just marked a change, so the saved state is set after it; otherwise the
    // pseudo area would look like one that needs saving. The caller owns it.
    area->SetSaved();
    return area;
}

// --- TOrgAreaList ---

TOrgArea *TOrgAreaList::GetItem(int Index) const
{
    return static_cast<TOrgArea *>(GetRQObject(Index));
}

TOrgArea *TOrgAreaList::FindArea(const QString &Name) const
{
    const int i = IndexOfDBName(Name);
    return i >= 0 ? GetItem(i) : nullptr;
}

// True when each area of Other has a counterpart here with the same DBName that reaches at least
// as far. An empty Other is covered by any list.
bool TOrgAreaList::Covers(const TOrgAreaList &Other) const
{
    for (TRQObject *o : Other) {
        const auto *theirs = static_cast<const TOrgArea *>(o);
        const TOrgArea *mine = nullptr;
        for (TRQObject *m : *this) {
            if (m->DBName() == theirs->DBName()) {
                mine = static_cast<const TOrgArea *>(m);
                break;
            }
        }
        if (!mine)
            return false;
        // The whole area is held here, so the other side's sub areas need no look.
        if (mine->AllSubAreas())
            continue;
        // A list of single sub areas does not cover a whole area, however many it names: "abc"
        // with two sub areas here against all of "abc" there gives false.
        if (theirs->AllSubAreas())
            return false;
        for (TRQObject *s : theirs->SubAreas()) {
            if (!mine->SubAreas().GetByDBName(s->DBName()))
                return false;
        }
    }
    return true;
}

bool TOrgAreaList::ADSyncNameInUse(const QString &Name, const TADSyncItem *Item) const
{
    for (TRQObject *o : *this) {
        const TADSyncItem *other = static_cast<TOrgArea *>(o)->ADSyncItem();
        // The item itself is left out by pointer, so its own name is no clash. The comparison is
        // exact, with case counting.
        if (other && other != Item && other->Value() == Name)
            return true;
    }
    return false;
}

bool TOrgAreaList::ADSyncNameInUse(const TADSyncItem *Item) const
{
    return Item && ADSyncNameInUse(Item->Value(), Item);
}

bool TOrgAreaList::URLCompanyNameInUse(const QString &Name, const TOrgArea *Area) const
{
    for (TRQObject *o : *this) {
        const auto *area = static_cast<TOrgArea *>(o);
        // The area is skipped by pointer and also by name, so an edited copy from CreateCopy does
        // not clash with its original in the list. With a null Area no entry is skipped.
        if (area == Area || (Area && area->DBName() == Area->DBName()))
            continue;
        if (area->URLOverride() && area->URLOverride()->Value() == Name)
            return true;
    }
    return false;
}

bool TOrgAreaList::URLCompanyNameInUse(const TURLOverride *Item) const
{
    return Item && URLCompanyNameInUse(Item->Value(), Item->Area());
}
