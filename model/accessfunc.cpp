/*
 * Models access rights on object classes, the clients they apply to, and the roles that hold them.
 * The lists are filled by callbacks on batch replies, which match functions by their display names
 * and roles by their ids. Each role keeps its current rights next to the ones last loaded or
 * saved, and a save sends just the difference between the two. Role functions normally point into
 * a shared catalogue, so that must be read before the rights of the roles. Entries unknown to the
 * catalogue or the role list are kept as extra objects of the role list.
 */
#include "accessfunc.h"

#include "model/modelsession.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "callrows.h"
#include "connection/vqconnection.h"

namespace {

// The order is the ranking: a position in this list is the level of the right, from execute at 0
// to own at 3. Reordering would change what Allows grants.
const QStringList &RightNames()
{
    static const QStringList names{QStringLiteral("execute"), QStringLiteral("view"),
                                   QStringLiteral("modify"), QStringLiteral("own")};
    return names;
}

TRowSet Rows(IBatchCall &Call)
{
    return TRowSet::FromCall(Call);
}

// Builds the display name of a function and also the search key for it in ReadRoleAccessFunctions.
// Both must use the same format, or no catalogue entry would be found.
QString Key(const QString &RightText, const QString &ClassText)
{
    return QStringLiteral("%1 %2").arg(RightText, ClassText);
}

} // namespace

// The comparison is exact, and an unknown right gives -1, which Allows and HasLevel treat as no
// right at all.
int RightLevel(const QString &Right)
{
    return int(RightNames().indexOf(Right));
}

// Reverse of RightLevel. A level outside the list, such as -1, gives an empty name.
QString RightName(int Level)
{
    return (Level >= 0 && Level < RightNames().size()) ? RightNames().at(Level) : QString();
}

// --- TAccessFunction ---

TAccessFunction::TAccessFunction(const QString &Right, const QString &ObjectClass,
                                 const QString &RightGuiDescription, const QString &ObjectClassGuiDescription,
                                 bool AsNew)
    : TRQObject(Right, ObjectClass, nullptr, QString(), AsNew), FLevel(RightLevel(Right)),
      FObjectClassGuiDescription(ObjectClassGuiDescription), FRightGuiDescription(RightGuiDescription)
{
    RebuildGuiName();
    // The display name is part of the creation, not a change.
    SetSaved();
    // Marking the object as saved came after the base constructor had received AsNew, so the new
    // state is set once more.
    if (AsNew)
        SetState(ssNew);
}

// The level is stored beside the right, so both have to change here together.
void TAccessFunction::SetValue(const QString &Right)
{
    TRQObject::SetValue(Right);
    FLevel = RightLevel(Right);
}

void TAccessFunction::SetObjectClassGuiDescription(const QString &Text)
{
    FObjectClassGuiDescription = Text;
    RebuildGuiName();
}

void TAccessFunction::SetGuiText(const QString &Text)
{
    FRightGuiDescription = Text;
    RebuildGuiName();
}

void TAccessFunction::RebuildGuiName()
{
    SetGuiName(Key(FRightGuiDescription, FObjectClassGuiDescription));
}

// A stronger right includes the weaker ones: own (3) allows modify (2), but view (1) does not. If
// either right is unknown the answer is false, so two unknown rights never match each other.
bool TAccessFunction::Allows(const QString &Right) const
{
    const int wanted = RightLevel(Right);
    if (wanted < 0 || FLevel < 0)
        return false;
    return FLevel >= wanted;
}

// The first test matters for negative levels: without it, an unknown right at -1 would satisfy a
// wanted level of -1.
bool TAccessFunction::HasLevel(int Level) const
{
    return FLevel >= 0 && FLevel >= Level;
}

void TAccessFunction::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    // A template of another type passes on just its base part, and the level and texts here stay
    // as they were.
    if (const auto *f = dynamic_cast<const TAccessFunction *>(&Template)) {
        FLevel = f->FLevel;
        FObjectClassGuiDescription = f->FObjectClassGuiDescription;
        FRightGuiDescription = f->FRightGuiDescription;
    }
}

// Keeps one function per object class with the strongest right seen. Rows with view, modify and
// execute for one class leave modify: the second raises the entry and the third is already
// covered. The returned object is the one in the list.
TAccessFunction *MergeAccessFunction(TRQObjectList &Functions, const QString &Right,
                                     const QString &RightGuiDescription, const QString &ObjectClass,
                                     const QString &ObjectClassGuiDescription)
{
    auto *f = dynamic_cast<TAccessFunction *>(Functions.GetByDBName(ObjectClass));
    if (!f) {
        f = new TAccessFunction(Right, ObjectClass, RightGuiDescription, ObjectClassGuiDescription, false);
        Functions.Add(f);
        return f;
    }
    // A row with a right that has no level never lowers or replaces a known one.
    if (RightLevel(Right) >= 0 && !f->Allows(Right)) {
        // Right and text change together, otherwise the display name would go on showing the
        // weaker right.
        f->SetRight(Right);
        f->SetGuiText(RightGuiDescription);
    }
    return f;
}

// --- TRQClientList ---

TRQClientList::TRQClientList()
{
    SetOwnsObjects(false);
}

TRQClientList::~TRQClientList()
{
    // The list is set not to own its objects, so the clients have to be freed explicitly here.
    FreeObjects();
}

TRQClientList *TRQClientList::CreateFromDB(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TRQClientList"), QStringLiteral("CreateFromDB"));
    auto list = std::make_unique<TRQClientList>();
    // The callback holds a plain pointer to the list. If the caller's batch runs after this method
    // has returned, the list must still exist then.
    batch->AddCall(
        QStringLiteral("ClientTypeGet"), {}, QString(), 0,
        [l = list.get()](IBatchCall &call) { l->ReadClientTypes(Rows(call)); }, nullptr);
    batch.Run();
    return list.release();
}

// The client name becomes the database name of the object, which ReadClientAccessFunctions later
// searches for.
void TRQClientList::ReadClientTypes(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int client = Rows.Column(QStringLiteral("client"));
    const int gui = Rows.Column(QStringLiteral("gui_description"));
    for (int r = 0; r < Rows.RowCount(); ++r)
        Add(new TRQObject(QStringLiteral(" "), Rows.Str(r, client), nullptr, Rows.Str(r, gui), false));
}

// --- TClientAccessFunc ---

TRQObjectList &TClientAccessFunc::GetClients()
{
    // Created on first use, so functions without clients carry no list and callers still get a
    // valid reference.
    if (!FClients)
        FClients = std::make_unique<TRQObjectList>();
    return *FClients;
}

// --- TAccessFuncList ---

TAccessFuncList::TAccessFuncList() : FClients(std::make_unique<TRQClientList>())
{
}

TAccessFuncList::~TAccessFuncList()
{
    // Runs before the member FClients is destroyed, so the functions go first and the clients they
    // refer to go after them.
    FreeObjects();
}

TAccessFuncList *TAccessFuncList::CreateFromDB(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TAccessFuncList"), QStringLiteral("CreateFromDB"));
    auto list = std::make_unique<TAccessFuncList>();
    // The client call is queued first and the links between clients and functions last, because
    // those links are resolved by looking up objects that the two earlier replies create.
    list->FClients.reset(TRQClientList::CreateFromDB(batch.Get()));
    batch->AddCall(
        QStringLiteral("AccessFunctionGet"), {}, QString(), 0,
        [l = list.get()](IBatchCall &call) { l->ReadAccessFunctions(Rows(call)); }, nullptr);
    batch->AddCall(
        QStringLiteral("ClientAccessFunctionGet"), {}, QString(), 0,
        [l = list.get()](IBatchCall &call) { l->ReadClientAccessFunctions(Rows(call)); }, nullptr);
    if (batch.Run())
        list->SetAllSaved();
    return list.release();
}

TClientAccessFunc *TAccessFuncList::GetItem(int Index) const
{
    return dynamic_cast<TClientAccessFunc *>(GetRQObject(Index));
}

// Both parts are needed because one object class can appear with several rights. Gives null when
// there is no such pair.
TClientAccessFunc *TAccessFuncList::FindByRightAndClass(const QString &Right,
                                                        const QString &ObjectClass) const
{
    for (TRQObject *o : *this) {
        auto *f = dynamic_cast<TClientAccessFunc *>(o);
        if (f && f->Right() == Right && f->DBName() == ObjectClass)
            return f;
    }
    return nullptr;
}

void TAccessFuncList::ReadAccessFunctions(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int right = Rows.Column(QStringLiteral("right_name"));
    const int rightGui = Rows.Column(QStringLiteral("right_gui_description"));
    const int cls = Rows.Column(QStringLiteral("object_class_name"));
    const int clsGui = Rows.Column(QStringLiteral("object_class_gui_description"));
    for (int r = 0; r < Rows.RowCount(); ++r)
        Add(new TClientAccessFunc(Rows.Str(r, right), Rows.Str(r, cls), Rows.Str(r, rightGui),
                                  Rows.Str(r, clsGui), false));
    // Done here as well as in CreateFromDB, so the entries count as saved as soon as the reply is
    // read.
    SetAllSaved();
}

// Connects objects that already exist and creates none: a row whose function or client is not
// loaded is dropped. The client objects stay in FClients, and several functions can point to the
// same one.
void TAccessFuncList::ReadClientAccessFunctions(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int right = Rows.Column(QStringLiteral("right_name"));
    const int cls = Rows.Column(QStringLiteral("object_class_name"));
    const int client = Rows.Column(QStringLiteral("client"));
    for (int r = 0; r < Rows.RowCount(); ++r) {
        TClientAccessFunc *f = FindByRightAndClass(Rows.Str(r, right), Rows.Str(r, cls));
        TRQObject *c = FClients->GetByDBName(Rows.Str(r, client));
        if (f && c)
            f->GetClients().Add(c);
    }
}

// --- TRole ---

TRole::TRole(const QString &RoleId, const QString &GuiDescription, bool IsPredefined, bool IsSa, bool AsNew)
    : TRQObject(QString(), RoleId, nullptr, GuiDescription, AsNew), FIsPredefined(IsPredefined), FIsSa(IsSa)
{
    // Just the two current lists get the role as owner. The loaded lists are merely the state to
    // compare with when saving.
    FAccessFunctions.SetOwner(this);
    FManagedRoles.SetOwner(this);
}

TRole::~TRole() = default;

TRole *TRole::CreateNew(const QString &GuiDescription)
{
    // The identifier stays empty until BatchAddDone receives one from the server.
    return new TRole(QString(), GuiDescription, false, false, true);
}

TRole *TRole::CreateCopy(const TRole &Template)
{
    // Always new: the copy has no identifier yet, whatever the template's state.
    TRole *role = CreateNew(Template.GuiName());
    role->Assign(Template);
    return role;
}

// Sets the name without making an unchanged role look changed. If the role already had pending
// changes its status is left alone, because marking it saved would lose them.
void TRole::SetGuiNameDirect(const QString &Name)
{
    const TStatus before = Status();
    SetGuiName(Name);
    if (before == TStatus())
        SetSaved();
}

// A copy is an ordinary role, so the predefined and sa marks are not taken over. The lists share
// the function and role objects with the template. The loaded lists are not copied, so a save of
// the copy grants everything it holds.
void TRole::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *r = dynamic_cast<const TRole *>(&Template)) {
        FViewStatistics = r->FViewStatistics;
        FIsPredefined = false;
        FIsSa = false;
        FAccessFunctions.Clear();
        for (TRQObject *f : r->FAccessFunctions)
            FAccessFunctions.Add(f);
        FManagedRoles.Clear();
        for (TRQObject *m : r->FManagedRoles)
            FManagedRoles.Add(m);
    }
}

void TRole::BatchAdd(IBatchCallList *Batch)
{
    // The role is passed as owner of the call, which is how SaveAllInBatch finds the role again
    // for the reply.
    Batch->AddCall(QStringLiteral("RoleAdd"), {QStringLiteral("gui_description"), GuiName()}, QString(), 0,
                   {}, this, {}, {DBParam::role_id});
}

void TRole::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // On a failed call or a missing id the role stays new, so the next save tries to add it again.
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("role_id"), id))
        return;
    SetId(int(id));
    // Logged after the id is set but before the role is marked saved, so the log call sees the
    // final id and the new state.
    ModelSession().LogObjectChange(this, QString());
    SetSaved();
    // Must follow SetSaved. It marks the role as changed in its lists, so the second step of
    // SaveAllInBatch grants its functions and managed roles.
    SetChildChanged(nullptr);
}

// The log entry is made first, while the role is still in its deleted state, and then the base
// class handles the reply.
void TRole::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded() && IsDeleted())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

void TRole::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RoleChange"),
                   {QStringLiteral("role_id"), Id(), QStringLiteral("gui_description"), GuiName()}, QString(),
                   0, {}, this);
}

void TRole::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RoleDel"), {QStringLiteral("role_id"), Id()}, QString(), 0, {}, this);
}

// The server is given the function by its two display texts, not by right and class names, so
// these texts must be the ones the database knows. The lists of the role are not touched here.
void TRole::GrantAccessFunction(TAccessFunction *Function, IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RoleAccessFunctionGrant"),
                   {QStringLiteral("role_id"), Id(), QStringLiteral("right_gui_description"),
                    Function->RightGuiDescription(), QStringLiteral("object_class_gui_description"),
                    Function->ObjectClassGuiDescription()},
                   QString(), 0, {}, this, {4});
}

void TRole::RevokeAccessFunction(TAccessFunction *Function, IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RoleAccessFunctionRevoke"),
                   {QStringLiteral("role_id"), Id(), QStringLiteral("right_gui_description"),
                    Function->RightGuiDescription(), QStringLiteral("object_class_gui_description"),
                    Function->ObjectClassGuiDescription()},
                   QString(), 0, {}, this, {2, 3, 4});
}

// Both ids must be known by now, so a role created in the same save can be granted only after the
// first batch has returned its id.
void TRole::GrantManagedRole(TRole *Managed, IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("RoleTreeGrant"),
        {QStringLiteral("managing_role_id"), Id(), QStringLiteral("managed_role_id"), Managed->Id()},
        QString(), 0, {}, this, {4});
}

void TRole::RevokeManagedRole(TRole *Managed, IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("RoleTreeRevoke"),
        {QStringLiteral("managing_role_id"), Id(), QStringLiteral("managed_role_id"), Managed->Id()},
        QString(), 0, {}, this, {2, 3, 4});
}

void TRole::SaveAccessFunctions(IBatchCallList *Batch)
{
    // Grants first, in the order of the current list, then the revokes of the loaded functions it no
    // longer holds (they follow the current list, in the loaded order): the server relies on that order.
    // The lists stay as they are until the server confirmed the whole save.
    const bool isNew = IsNew();
    // With A and B loaded and B and C current, this grants C and the loop below revokes A, while B
    // causes no call. A new role has nothing on the server yet, so all its functions are granted.
    for (TRQObject *o : FAccessFunctions) {
        if (isNew || !FLoadedAccessFunctions.Contains(o))
            GrantAccessFunction(static_cast<TAccessFunction *>(o), Batch);
    }
    for (TRQObject *o : FLoadedAccessFunctions) {
        if (!FAccessFunctions.Contains(o))
            RevokeAccessFunction(static_cast<TAccessFunction *>(o), Batch);
    }
}

// Works in the opposite order to SaveAccessFunctions: revokes first, from the end of the loaded
// list, then grants. Deleted roles are left out of both, since their own deletion is sent as a
// separate call.
void TRole::SaveManagedRoles(IBatchCallList *Batch)
{
    for (int i = FLoadedManagedRoles.Count() - 1; i >= 0; --i) {
        TRQObject *o = FLoadedManagedRoles.GetRQObject(i);
        if (!o->IsDeleted() && !FManagedRoles.Contains(o))
            RevokeManagedRole(static_cast<TRole *>(o), Batch);
    }
    for (TRQObject *o : FManagedRoles) {
        if (!o->IsDeleted() && !FLoadedManagedRoles.Contains(o))
            GrantManagedRole(static_cast<TRole *>(o), Batch);
    }
}

// Makes the current lists the new basis for comparison. Call it only after a save has been
// answered: done earlier, a failed save would leave no difference to send again.
void TRole::CommitSavedLists()
{
    FLoadedAccessFunctions.Clear();
    for (TRQObject *o : FAccessFunctions) {
        FLoadedAccessFunctions.Add(o);
        o->SetSaved();
    }
    // Runs backwards because deleting an entry moves the later ones down, and a forward loop would
    // skip the one after it. Deleted roles stay in the loaded list, as the save did not revoke
    // them either.
    for (int i = FLoadedManagedRoles.Count() - 1; i >= 0; --i) {
        TRQObject *o = FLoadedManagedRoles.GetRQObject(i);
        if (!o->IsDeleted() && !FManagedRoles.Contains(o))
            FLoadedManagedRoles.DeleteIndex(i);
    }
    for (TRQObject *o : FManagedRoles) {
        if (!o->IsDeleted() && !FLoadedManagedRoles.Contains(o))
            FLoadedManagedRoles.Add(o);
    }
}

// --- TRoleList ---

TRoleList::TRoleList() = default;

TRoleList::~TRoleList()
{
    // Extra objects go first because this call also removes them from the lists of the roles. The
    // catalogue is freed after that.
    FreeExtraObjects();
    TRQObjectList::FreeAll(FAccessFunctions);
    FAccessFunctions = nullptr;
}

void TRoleList::FreeExtraObjects()
{
    // Roles of the list may refer to extra objects; clear those references first.
    for (TRQObject *o : *this) {
        auto *role = static_cast<TRole *>(o);
        // An extra object can be a function or a role and may stand in current and loaded lists
        // alike, so it is removed from all four.
        for (TRQObject *extra : FExtraObjects) {
            role->FAccessFunctions.Remove(extra);
            role->FLoadedAccessFunctions.Remove(extra);
            role->FManagedRoles.Remove(extra);
            role->FLoadedManagedRoles.Remove(extra);
        }
    }
    FExtraObjects.FreeObjects();
}

TRoleList *TRoleList::CreateFromDB(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TRoleList"), QStringLiteral("CreateFromDB"));
    // The deleter goes through FreeAll, so an exception before the release does not leave roles
    // behind that were already read.
    const auto freeAll = [](TRoleList *l) { TRQObjectList::FreeAll(l); };
    std::unique_ptr<TRoleList, decltype(freeAll)> list(new TRoleList(), freeAll);
    batch->AddCall(
        QStringLiteral("RoleGet"), {}, QString(), 0,
        [l = list.get()](IBatchCall &call) { l->ReadRoles(Rows(call)); }, nullptr);
    batch.Run();
    return list.release();
}

TRole *TRoleList::GetItem(int Index) const
{
    return static_cast<TRole *>(GetRQObject(Index));
}

// Searches from the start and gives null for an unknown id. ForEachRoleRow avoids repeating this
// search for neighbouring rows.
TRole *TRoleList::FindById(int Id) const
{
    for (TRQObject *o : *this) {
        if (o->Id() == Id)
            return static_cast<TRole *>(o);
    }
    return nullptr;
}

// Loaded on the first call and kept until the list is destroyed. Later calls return the same
// catalogue and do not use their batch. Callers must not free it.
TAccessFuncList *TRoleList::GetAccessFunctions(IBatchCallList *Batch)
{
    if (!FAccessFunctions)
        FAccessFunctions = TAccessFuncList::CreateFromDB(Batch);
    return FAccessFunctions;
}

void TRoleList::LoadRights(IBatchCallList *Batch)
{
    // All four lists are emptied before the extra objects are freed, so no role keeps a pointer to
    // one of them.
    for (TRQObject *o : *this) {
        auto *role = static_cast<TRole *>(o);
        role->FAccessFunctions.Clear();
        role->FLoadedAccessFunctions.Clear();
        role->FManagedRoles.Clear();
        role->FLoadedManagedRoles.Clear();
    }
    FreeExtraObjects();
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TRoleList"), QStringLiteral("LoadRights"));
    // Queues the catalogue, if it is not there yet, ahead of the role rights. Their reply looks
    // functions up in it, and with an empty catalogue each of them would become an extra object.
    GetAccessFunctions(batch.Get());
    batch->AddCall(
        QStringLiteral("RoleAccessFunctionGet"), {}, QString(), 0,
        [this](IBatchCall &call) { ReadRoleAccessFunctions(Rows(call)); }, nullptr);
    batch->AddCall(
        QStringLiteral("RoleTreeGet"), {}, QString(), 0,
        [this](IBatchCall &call) { ReadRoleTree(Rows(call)); }, nullptr);
    if (batch.Run())
        SetAllSaved();
}

void TRoleList::ReadRoles(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int id = Rows.Column(QStringLiteral("role_id"));
    const int gui = Rows.Column(QStringLiteral("gui_description"));
    const int pre = Rows.Column(QStringLiteral("is_predefined"));
    const int sa = Rows.Column(QStringLiteral("is_sa"));
    for (int r = 0; r < Rows.RowCount(); ++r)
        Add(new TRole(QString::number(Rows.Int(r, id)), Rows.Str(r, gui), Rows.Int(r, pre) > 0,
                      Rows.Int(r, sa) > 0, false));
}

namespace {

// Calls Fn(row, role) for every row whose role exists; rows come grouped by role, so the role is looked up
// once per run of equal ids.
template <typename Fn> void ForEachRoleRow(const TRoleList &List, const TRowSet &Rows, int IdColumn, Fn Body)
{
    TRole *role = nullptr;
    qint64 lastId = 0;
    // Needed because 0 could be a real id: without this flag a first row with role id 0 would be
    // taken as already looked up.
    bool haveLast = false;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const qint64 roleId = Rows.Int(r, IdColumn);
        // Rows 5, 5, 7 need two searches. An unknown id is remembered as well, so its following
        // rows are skipped without a new search. Ungrouped rows still give the right result, just
        // with more searches.
        if (!haveLast || roleId != lastId) {
            role = List.FindById(int(roleId));
            lastId = roleId;
            haveLast = true;
        }
        if (role)
            Body(r, role);
    }
}

} // namespace

void TRoleList::ReadRoleAccessFunctions(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int id = Rows.Column(QStringLiteral("role_id"));
    const int rightGui = Rows.Column(QStringLiteral("right_gui_description"));
    const int clsGui = Rows.Column(QStringLiteral("object_class_gui_description"));
    TAccessFuncList *catalogue = FAccessFunctions;
    ForEachRoleRow(*this, Rows, id, [&](int r, TRole *role) {
        const QString rightText = Rows.Str(r, rightGui);
        const QString classText = Rows.Str(r, clsGui);
        // The reply carries display texts only, so the search uses the combined display name that
        // TAccessFunction builds for itself.
        TRQObject *f = catalogue ? catalogue->GetByGuiName(Key(rightText, classText)) : nullptr;
        if (!f) {
            // With no names in the reply, the texts stand in for right and class too. Unless the
            // text equals one of the right names the level is -1, and Allows answers false for
            // this function.
            f = new TClientAccessFunc(rightText, classText, rightText, classText, false);
            FExtraObjects.Add(f);
        }
        // Entered in both lists, so current and loaded state agree and a later save sends nothing
        // for this function.
        role->FAccessFunctions.Add(f);
        role->FLoadedAccessFunctions.Add(f);
        // Reading from the database is no edit, so any change noted while filling the lists is
        // cleared.
        role->SetSaved();
    });
}

void TRoleList::ReadRoleTree(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int managing = Rows.Column(QStringLiteral("managing_role_id"));
    const int managed = Rows.Column(QStringLiteral("managed_role_id"));
    const int gui = Rows.Column(QStringLiteral("managed_gui_description"));
    ForEachRoleRow(*this, Rows, managing, [&](int r, TRole *role) {
        const int managedId = int(Rows.Int(r, managed));
        TRole *m = FindById(managedId);
        if (!m) {
            // Several roles can manage the same unlisted role. Reusing its extra object keeps one
            // object per id. The type check is needed because extra functions are in the same
            // list.
            for (TRQObject *o : FExtraObjects) {
                if (dynamic_cast<TRole *>(o) && o->Id() == managedId) {
                    m = static_cast<TRole *>(o);
                    break;
                }
            }
        }
        if (!m) {
            // Stands for a role that is not in this list. Just its id and name are known from the
            // row, so both marks are false.
            m = new TRole(QString::number(managedId), Rows.Str(r, gui), false, false, false);
            FExtraObjects.Add(m);
        }
        role->FManagedRoles.Add(m);
        role->FLoadedManagedRoles.Add(m);
        role->SetSaved();
    });
}

void TRoleList::ReadManagedRoles(const TJSONHandle &Reply)
{
    ReadManagedRoles(TRowSet(Reply.HasData, Reply.Columns, Reply.Rows));
}

// Updates known roles in place and adds unknown ones, so existing pointers stay valid. Roles
// missing from the reply are kept.
void TRoleList::ReadManagedRoles(const TRowSet &Rows)
{
    if (!Rows.HasRows())
        return;
    const int id = Rows.Column(QStringLiteral("managed_role_id"));
    const int gui = Rows.Column(QStringLiteral("managed_gui_description"));
    const int pre = Rows.Column(QStringLiteral("is_predefined"));
    const int sa = Rows.Column(QStringLiteral("is_sa"));
    const int stats = Rows.Column(QStringLiteral("role_function_view_statistics"));
    // All columns are checked before the first row, so an incomplete reply leaves the list
    // entirely unchanged.
    if (id < 0 || gui < 0 || pre < 0 || sa < 0 || stats < 0) {
        LogDebug(QStringLiteral("TRoleList"), QStringLiteral("ReadManagedRoles"),
                 QStringLiteral("Missing columns"));
        return;
    }
    // Sorting is off while roles are added and renamed, and switching it back on at the end puts
    // the final names in order.
    SetSorted(false);
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const int roleId = int(Rows.Int(r, id));
        TRole *role = FindById(roleId);
        if (!role) {
            // Created without a name, which is then set below in the same way as for a known role.
            role = new TRole(QString::number(roleId), QString(), false, false, false);
            Add(role);
        }
        role->SetGuiNameDirect(Rows.Str(r, gui));
        role->SetIsPredefined(Rows.Int(r, pre) > 0);
        role->SetIsSa(Rows.Int(r, sa) > 0);
        role->SetViewStatistics(Rows.Int(r, stats) > 0);
        role->SetSaved();
    }
    SetSorted(true);
}

// Saves in two batches because the grants of a new role need the id that only the reply to its add
// can bring. Each batch runs as a transaction of its own, so the adds and deletes of the first can
// stand even if the second fails.
void TRoleList::SaveAllInBatch()
{
    // Step 1: deletes, then adds.
    {
        std::unique_ptr<IBatchCallList> batch =
            NewOwnBatch(QStringLiteral("TRoleList"), QStringLiteral("SaveAllInBatch"));
        for (TRQObject *o : *this) {
            // A role that was created and deleted before any save is unknown to the server and
            // needs no call. Roles already removed are not deleted twice.
            if (o->IsDeleted() && !o->IsRemoved() && !o->IsNew())
                static_cast<TRole *>(o)->BatchDel(batch.get());
        }
        for (TRQObject *o : *this) {
            if (o->IsNew() && !o->IsDeleted())
                static_cast<TRole *>(o)->BatchAdd(batch.get());
        }
        if (batch->HasCalls()) {
            batch->Execute(bmTransaction, true);
            if (batch->HasReply()) {
                for (int i = 0; i < batch->Count(); ++i) {
                    IBatchCall *call = batch->GetItem(i);
                    // Replies are matched to roles through the owner of the call, not by position,
                    // since deletes and adds are mixed in one batch.
                    auto *role = dynamic_cast<TRole *>(call->OwnerObject());
                    if (!role || !call->Succeeded())
                        continue;
                    if (role->IsDeleted())
                        role->BatchDelDone(*call);
                    else if (role->IsNew())
                        role->BatchAddDone(*call);
                }
            }
        }
    }
    // Step 2: changes, grants and revokes.
    std::unique_ptr<IBatchCallList> batch =
        NewOwnBatch(QStringLiteral("TRoleList"), QStringLiteral("SaveAllInBatch"));
    // Remembers which roles were put into the batch, so that exactly these are committed after the
    // reply.
    QList<TRole *> changed;
    for (TRQObject *o : *this) {
        auto *role = static_cast<TRole *>(o);
        // A role whose add failed is still new and has no id, so its rights wait for a later save.
        // An added role passes, because BatchAddDone marked its lists as changed.
        if (role->IsDeleted() || role->IsNew() || !role->IsChanged())
            continue;
        changed << role;
        if (role->IsSelfChanged())
            role->BatchMod(batch.get());
        if (role->IsChildChanged()) {
            role->SaveAccessFunctions(batch.get());
            role->SaveManagedRoles(batch.get());
        }
    }
    if (batch->HasCalls()) {
        batch->Execute(bmTransaction, true);
        // Without a reply the roles keep their changed state and their loaded lists, so the next
        // save works out the same calls again.
        if (!batch->HasReply())
            return;
    }
    // Only now, with the server's confirmation, do the loaded lists follow.
    for (TRole *role : std::as_const(changed)) {
        // Logged before SetSaved clears the change state of the role.
        ModelSession().LogObjectChange(role, QString());
        role->CommitSavedLists();
        role->SetSaved();
    }
}
