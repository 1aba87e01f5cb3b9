// Access functions (one right on one object class), their catalogue with the
// client types they apply to, roles and the role tree.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "modelsession.h"

#include <QString>

#include <memory>

struct TJSONHandle;
class TRowSet;

// The level of a right name: "execute" 0, "view" 1, "modify" 2, "own" 3; -1 for any other text.
int RightLevel(const QString &Right);
// The right name of a level; empty for a level outside 0..3.
QString RightName(int Level);

class TAccessFunction : public TRQObject
{
public:
    TAccessFunction(const QString &Right = QString(), const QString &ObjectClass = QString(),
                    const QString &RightGuiDescription = QString(),
                    const QString &ObjectClassGuiDescription = QString(), bool AsNew = false);

    QString Right() const { return Value(); }
    // The value setter: the right name and its level.
    void SetValue(const QString &Right) override;
    void SetRight(const QString &Right) { SetValue(Right); }
    // The right's level, -1 when the right name has none.
    int Level() const { return FLevel; }
    QString ObjectClassGuiDescription() const { return FObjectClassGuiDescription; }
    void SetObjectClassGuiDescription(const QString &Text);
    QString RightGuiDescription() const { return FRightGuiDescription; }
    // Stores the right's display text and rebuilds the display name ("<right text> <class text>").
    void SetGuiText(const QString &Text);

    // This function's right is at least the requested one. A right name without a level, on either
    // side, allows nothing.
    bool Allows(const QString &Right) const;
    // The function's level is at least Level; false when its right has no level.
    bool HasLevel(int Level) const;

    void Assign(const TRQObject &Template) override;

private:
    void RebuildGuiName();

    int FLevel = -1;
    QString FObjectClassGuiDescription;
    QString FRightGuiDescription;
};

// A client type: key name the client, display name its text, value " ".
class TRQClientList : public TRQObjectList
{
public:
    TRQClientList();
    ~TRQClientList() override;
    // Appends ClientTypeGet to the batch; without one, makes, executes (bundle) and frees one.
    static TRQClientList *CreateFromDB(IBatchCallList *Batch);
    void ReadClientTypes(const TRowSet &Rows);
};

class TClientAccessFunc : public TAccessFunction
{
public:
    using TAccessFunction::TAccessFunction;
    // The client types the function applies to (catalogue objects, not owned), made on first use.
    TRQObjectList &GetClients();
    bool HasClients() const { return bool(FClients); }

private:
    std::unique_ptr<TRQObjectList> FClients;
};

// The catalogue of all access functions (owned) with the client types.
class TAccessFuncList : public TRQObjectList
{
public:
    TAccessFuncList();
    ~TAccessFuncList() override;
    // Adds ClientTypeGet, AccessFunctionGet and ClientAccessFunctionGet to the batch; without one,
    // executes its own (bundle) and marks every function saved.
    static TAccessFuncList *CreateFromDB(IBatchCallList *Batch);

    TClientAccessFunc *GetItem(int Index) const;
    TRQClientList &Clients() { return *FClients; }
    // Case-sensitive match of right name and object class name; null.
    TClientAccessFunc *FindByRightAndClass(const QString &Right, const QString &ObjectClass) const;

    void ReadAccessFunctions(const TRowSet &Rows);
    void ReadClientAccessFunctions(const TRowSet &Rows);

private:
    std::unique_ptr<TRQClientList> FClients;
};

class TRoleList;

class TRole : public TRQObject
{
public:
    TRole(const QString &RoleId = QString(), const QString &GuiDescription = QString(),
          bool IsPredefined = false, bool IsSa = false, bool AsNew = false);
    ~TRole() override;
    static TRole *CreateNew(const QString &GuiDescription);
    static TRole *CreateCopy(const TRole &Template);

    bool ViewStatistics() const { return FViewStatistics; }
    void SetViewStatistics(bool Value) { FViewStatistics = Value; }
    bool IsPredefined() const { return FIsPredefined; }
    void SetIsPredefined(bool Value) { FIsPredefined = Value; }
    bool IsSa() const { return FIsSa; }
    void SetIsSa(bool Value) { FIsSa = Value; }
    // The display name without a change mark (readers).
    void SetGuiNameDirect(const QString &Name);

    TRQObjectList &AccessFunctions() { return FAccessFunctions; }
    TRQObjectList &ManagedRoles() { return FManagedRoles; }
    TRQObjectList &LoadedAccessFunctions() { return FLoadedAccessFunctions; }
    TRQObjectList &LoadedManagedRoles() { return FLoadedManagedRoles; }

    void Assign(const TRQObject &Template) override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;
    QString GetLogClassName() const override { return QStringLiteral("role"); }
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

    void GrantAccessFunction(TAccessFunction *Function, IBatchCallList *Batch);
    void RevokeAccessFunction(TAccessFunction *Function, IBatchCallList *Batch);
    void GrantManagedRole(TRole *Managed, IBatchCallList *Batch);
    void RevokeManagedRole(TRole *Managed, IBatchCallList *Batch);
    // Adds the grant and revoke calls of the role's access functions and managed roles. Nothing in
    // the role's lists changes until CommitSavedLists after a successful reply.
    void SaveAccessFunctions(IBatchCallList *Batch);
    void SaveManagedRoles(IBatchCallList *Batch);
    // After the successful save: the loaded lists become the current ones.
    void CommitSavedLists();

private:
    friend class TRoleList;
    bool FViewStatistics = false;
    bool FIsPredefined = false;
    bool FIsSa = false;
    TRQObjectList FAccessFunctions;
    TRQObjectList FManagedRoles;
    TRQObjectList FLoadedAccessFunctions;
    TRQObjectList FLoadedManagedRoles;
};

class TRoleList : public TRQObjectList
{
public:
    TRoleList();
    ~TRoleList() override;
    // Appends RoleGet; without a batch makes, executes (bundle) and frees one.
    static TRoleList *CreateFromDB(IBatchCallList *Batch);

    TRole *GetItem(int Index) const;
    TRole *FindById(int Id) const;
    TRQObjectList &ExtraObjects() { return FExtraObjects; }

    // Empties the four lists of every role, frees the extra objects and appends RoleAccessFunctionGet
    // and RoleTreeGet (making the catalogue on the same batch when needed); without a batch executes
    // its own and marks every role saved.
    void LoadRights(IBatchCallList *Batch);
    // The catalogue, made on first use with that batch (or its own).
    TAccessFuncList *GetAccessFunctions(IBatchCallList *Batch);

    void ReadRoles(const TRowSet &Rows);
    void ReadRoleAccessFunctions(const TRowSet &Rows);
    void ReadRoleTree(const TRowSet &Rows);
    // Merges the rows of RoleTreeGetByCurrent.
    void ReadManagedRoles(const TRowSet &Rows);
    void ReadManagedRoles(const TJSONHandle &Reply);

    // Saves every role in two transactions: deletes and adds, then changes, grants and revokes.
    // A failure raises; what was not confirmed by the server stays as it was, so the next call sends
    // it again.
    using TRQObjectList::SaveAllInBatch;
    void SaveAllInBatch();

private:
    void FreeExtraObjects();
    TRQObjectList FExtraObjects;
    TAccessFuncList *FAccessFunctions = nullptr;
};

// The session's merge of one row of the user's rights: the function of that object class is created
// (saved) when absent, else raised to the row's right when it does not allow it already. Returns it.
TAccessFunction *MergeAccessFunction(TRQObjectList &Functions, const QString &Right,
                                     const QString &RightGuiDescription, const QString &ObjectClass,
                                     const QString &ObjectClassGuiDescription);
