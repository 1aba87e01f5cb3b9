// Flow objects and their outlets: the numbered objects of a dialogue flow,
// the type table of the seventeen object types, the outlets that join the
// objects into the flow's graph, and the storage protocol every type shares
// (insert, change, delete, lazy reading of details, outlets and timers).
#pragma once

#include "cron.h"
#include "model/callrows.h"
#include "model/xkqobject.h"

#include <QString>
#include <QStringList>

#include <functional>

class TCallParamList;
class TCallParameter;
class TDialogFlow;
class TDialogFlowList;
class TFlowObject;
class TScheduleList;

// Type ids of the object types.
enum TFlowObjectType {
    fotPlaceholder = -1,
    fotStart = 1,
    fotDrop = 2,
    fotGosub = 3,
    fotGoto = 4,
    fotSwitch = 5,
    fotCounter = 6,
    fotParameter = 7,
    fotPhrase = 8,
    fotMenu = 9,
    fotInput = 10,
    fotRouting = 11,
    fotDelay = 12,
    fotQuery = 13,
    fotReturn = 14,
    fotAssignment = 15,
    fotPercent = 16,
    fotCustomer = 17
};
constexpr int FlowObjectTypeCount = 17;

// One row of the type table.
struct TFlowObjectTypeInfo
{
    int TypeId = 0;
    const char *ClassName = "";
    const char *ShortName = "";
    const char *LongName = "";
    const char *DetailsProc = "";
    const char *UpdateProc = "";
    bool IvrStatistics = false;
    bool CanAddOutlets = false;
};
// The row of a type id 1-17; null for any other.
const TFlowObjectTypeInfo *FlowObjectTypeInfo(int TypeId);

// The names of the default outlets of a type (ids 1, 2, ... unless the type says otherwise).
struct TDefaultOutlet
{
    int Id;
    QString Name;
};
QList<TDefaultOutlet> DefaultOutletsOfType(int TypeId);
// The type text an outlet update carries, by owner type and outlet id.
QString OutletTypeText(int OwnerTypeId, int OutletId);
// The resource text of the parameter object's default outlet and its key.
QString ParameterDefaultOutletName();
inline const QString ParameterDefaultOutletKey = QStringLiteral("-");

class TOutlet : public TXKQObject
{
public:
    explicit TOutlet(const QString &IdText = QString(), const QString &Name = QString());
    static TOutlet *CreateById(int Id, const QString &Name);
    ~TOutlet() override;

    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    TFlowObject *Target() const { return FTarget; }
    // Assigns when different, marks the outlet changed and remembers the target change.
    void SetTarget(TFlowObject *Target);
    // The target as the server holds it: no change mark.
    void SetStoredTarget(TFlowObject *Target)
    {
        FTarget = Target;
        FTargetChanged = false;
    }
    bool TargetChanged() const { return FTargetChanged; }
    // The owning flow object (null until the owner is one).
    TFlowObject *Object() const { return FObject; }

    // The target's flow id and id (0, 0 without target and for the placeholder) and the type text.
    void GetTargetParams(int &NextFlowId, int &NextObjectId, QString &OutletType) const;
    static bool IsDisconnected(const TOutlet *Outlet);
    bool IsDisconnected() const { return IsDisconnected(this); }
    // Where a Goto target leads: its first outlet's target; null.
    TFlowObject *GetGotoTarget() const;
    virtual bool CanBeDeleted() const;
    // The outlet's timers (menu outlets only; any other raises once and then gives the empty list).
    TCronList *GetTimers();
    TCronList *Timers() const { return FTimers; }
    // The outlet and its timers are saved.
    bool IsFullySaved() const;

    QString GetDisplayText() const override;
    void SetOwner(TRQObject *Value) override;
    QString GetCategory() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;

protected:
    // The timers' pending saves (and those of any other children a kind of outlet has).
    virtual void BatchModTimers(IBatchCallList *Batch);
    // Saved when the own call and the timers are; otherwise only the child mark stays.
    virtual void Settle();

private:
    friend class TFlowObject;
    QString FDescription;
    TFlowObject *FTarget = nullptr;
    TFlowObject *FObject = nullptr;
    TCronList *FTimers = nullptr;
    bool FTargetChanged = false;
};

class TOutletList : public TXKQObjectList
{
public:
    TOutletList();
    TOutlet *GetItem(int Index) const { return static_cast<TOutlet *>(GetRQObject(Index)); }
};

class TFlowObject : public TXKQObject
{
public:
    TFlowObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString(), int TypeId = 0);
    ~TFlowObject() override;

    TDialogFlow *Flow() const { return FFlow; }
    void SetFlow(TDialogFlow *Flow) { FFlow = Flow; }
    int FlowId() const;
    // The flow list of the object's flow; null for the placeholder.
    TDialogFlowList *FlowList() const;
    int TypeId() const { return FTypeId; }
    QString TypeName() const { return FTypeName; }
    void SetTypeName(const QString &Value) { FTypeName = Value; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    bool GetIvrStatistics() const;
    void SetIvrStatistics(bool Value);
    bool HasCron() const { return FHasCron; }
    void SetHasCron(bool Value) { FHasCron = Value; }
    bool HasAssignments() const { return FHasAssignments; }
    bool HasAccessNumbers() const { return FHasAccessNumbers; }
    bool CanAddOutlets() const;

    // --- Outlets ---
    TOutletList *GetOutlets();
    TOutletList *Outlets() const { return FOutlets; }
    virtual void CreateDefaultOutlets(bool WithDefaults);
    TOutlet *AddDefaultOutlet(int Id, const QString &Name);
    void AddDefaultOutlets(const QStringList &Names);
    TOutlet *AddNextOutlet(const QString &Name);
    bool HasDisconnectedExits() const;
    // An object of the own flow when FlowId is the own flow's id, else of the flow list; null.
    TFlowObject *FindTarget(int FlowId, int ObjectId) const;

    // --- Timers ---
    TCronList *Timers() const { return FTimers; }
    void LoadTimers(IBatchCallList *Batch);
    void EnsureTimers();
    void CollectTimers(TRQObject *Outlet, int ActionType, TCronList *List);
    void ReadTimers(IBatchCall &Call);

    // --- Call parameters ---
    // Those objects of this type may use, from the flow list's store; null without one.
    TCallParamList *GetCallParameters() const;
    // The parameter the object itself is bound to (types with one say which); none in the base.
    virtual TCallParameter *GetCallParameter() const { return nullptr; }

    // --- Access numbers (filled by the access-number catalogue) ---
    // The B-numbers that start here (filled when the object and its flow have access numbers).
    TRQObjectList *GetAccessNumbers();
    // The B-numbers are read again: the list lets go of them.
    void ForgetAccessNumbers();

    // --- Reading ---
    virtual bool HasTimers() const;
    virtual bool IsFullyLoaded() const;
    virtual bool OutletsLoaded() const { return FOutlets != nullptr; }
    virtual bool SupportsIvrStatistics() const;
    virtual void UpdateFlags();
    virtual QString GetDetailsProcName() const;
    virtual QString GetOutletsProcName() const;
    virtual QString GetTypeName() const;
    virtual QString GetShortTypeName() const;
    virtual void ReadDetailsReply(IBatchCall &Call);
    virtual void LoadOutletsOK(IBatchCall &Call);
    virtual void LoadOutlets(IBatchCallList *Batch);
    virtual void BatchModTimers(IBatchCallList *Batch);
    virtual void BatchModOutlets(IBatchCallList *Batch);
    virtual void LoadDetails(IBatchCallList *Batch);
    virtual bool ReadDetails(const TRowSet &Reply, int Row);
    virtual void ReloadDetails(IBatchCallList *Batch);
    // Referenced by an outlet of any flow object; a failed question counts as referenced.
    bool IsReferenced();
    // Every outlet (with its timers) and timer saved.
    virtual bool ChildrenSaved() const;
    // The schedule manager was replaced: an object that uses a schedule takes the one of the same key
    // from Schedules (none when it is gone). Nothing in the base.
    virtual void RebindSchedule(const TScheduleList &Schedules) {}

    // --- Saving and texts ---
    using TXKQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    QString GetDisplayText() const override;
    QString GetCategory() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    // The first named call of the batch owned by Obj that did not succeed.
    static bool HasFailedOwnCall(const IBatchCallList *Batch, const TRQObject *Obj);

protected:
    // The flags of a row of RQGetDialogObjects_4 (and its like) when all their columns are present.
    void ReadFlags(const TRowSet &Reply, int Row);
    // The target of an outlet row: FindTarget, else the placeholder (the miss logged).
    TFlowObject *ReadOutletTarget(int NextFlowId, int NextObjectId, int OutletId) const;
    // An entry at the end of the batch that settles the object once the calls before it completed.
    void AddSettleMarker(IBatchCallList *Batch);
    void SetFlagsFromRow(bool HasAccessNumbers, bool HasAssignments, bool HasCron, bool IvrStatistics);
    void SetHasAssignments(bool Value) { FHasAssignments = Value; }
    // After a read on first use: the status the object had before it (saved when it had none).
    void KeepStatus(TStatus Before);
    friend class TFlowReadScope;

private:
    friend class TDialogFlow;
    TDialogFlow *FFlow = nullptr;
    int FTypeId = 0;
    QString FTypeName;
    QString FDescription;
    TOutletList *FOutlets = nullptr;
    TCronList *FTimers = nullptr;
    TRQObjectList *FAccessNumbers = nullptr;
    bool FIvrStatistics = false;
    bool FHasCron = false;
    bool FHasAssignments = false;
    bool FHasAccessNumbers = false;
};

// Reading an object's parts on first use is no change: while the scope lasts the object may take what it
// reads; when it ends the object has the status it had before, and a flow that was settled stays settled
// unless one of its objects holds a change.
class TFlowReadScope
{
public:
    explicit TFlowReadScope(TFlowObject &Object);
    ~TFlowReadScope();
    TFlowReadScope(const TFlowReadScope &) = delete;
    TFlowReadScope &operator=(const TFlowReadScope &) = delete;

private:
    TFlowObject &FObject;
    TStatus FBefore;
    bool FFlowSaved = false;
};

class TFlowObjectList : public TXKQObjectList
{
public:
    TFlowObjectList();
    TFlowObject *GetItem(int Index) const { return static_cast<TFlowObject *>(GetRQObject(Index)); }
    TFlowObject *GetById(int Id) const { return static_cast<TFlowObject *>(TXKQObjectList::GetById(Id)); }
};

// The classes of the object types: a type whose class is registered is made by its maker, any other
// as a plain flow object with its type id, type name and default outlets.
using TFlowObjectMaker = std::function<TFlowObject *(int Id, TDialogFlow *Flow, const QString &TypeName)>;
void RegisterFlowObjectClass(int TypeId, TFlowObjectMaker Maker);
TFlowObjectMaker FlowObjectClass(int TypeId);
// Registers T, made as T(Id, Flow, TypeName), for TypeId unless a class is registered for it already.
template <class T> void RegisterFlowObjectClassOnce(int TypeId)
{
    if (!FlowObjectClass(TypeId))
        RegisterFlowObjectClass(TypeId, [](int Id, TDialogFlow *Flow, const QString &TypeName) -> TFlowObject * {
            return new T(Id, Flow, TypeName);
        });
}
