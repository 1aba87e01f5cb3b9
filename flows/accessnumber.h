// Access numbers: the telephone numbers through which calls enter the
// dialogue flows. A B-number is a dialled number with its line and ring
// settings; an indirect B-number tells its calls apart by the calling number,
// each of its A-numbers naming a start object of its own. Both carry a start
// object, the call-parameter assignments made when a call arrives, and the
// organisation areas in which the number is used.
#pragma once

#include "model/xkqobject.h"

#include <QString>

class TAssignmentList;
class TANumberList;
class TDialogFlowList;
class TFlowObject;
class TIvrPool;

class TAccessNumber : public TXKQObject
{
public:
    TAccessNumber(const QString &Number = QString(), int Id = 0, TDialogFlowList *FlowList = nullptr);
    ~TAccessNumber() override;

    TDialogFlowList *FlowList() const { return FFlowList; }
    void SetFlowList(TDialogFlowList *List) { FFlowList = List; }
    // The number itself (the value, also the display name).
    QString Number() const { return Value(); }
    void SetNumber(const QString &Number);
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    int StartFlowId() const { return FStartFlowId; }
    int StartObjectId() const { return FStartObjectId; }
    // The ids as read (no change mark; the cached start object is forgotten).
    void SetStartIds(int FlowId, int ObjectId);
    // The start object, looked up in the flow list on first use; null.
    TFlowObject *GetStartObject();
    void SetStartObject(TFlowObject *Object);
    // The start object is in a flow of the agent tool.
    bool StartsInDedicatedFlow();

    // 1 for an A-number, 0 for a B-number (the kind sent with areas and assignments).
    virtual int NumberType() const = 0;

    // --- Assignments ---
    // The list, made on first use and (unless the number is new) read at once.
    TAssignmentList *GetAssignments();
    TAssignmentList *Assignments() const { return FAssignments; }
    // Adds the read of the assignments; without a batch one of its own runs at once as "v1/batch" and a
    // missing call parameter is raised after it.
    virtual void LoadAssignments(IBatchCallList *Batch) = 0;
    // The rows of an assignment read; a missing call parameter stops the reading (raised after the batch).
    void AssignmentsOK(IBatchCall &Call);
    // Raises the last read's missing call parameter (and forgets it); nothing without one.
    void RaiseLoadError();

    // --- Areas ---
    // The areas: the session's organisation areas by the names of AreasText, a placeholder (new, owned by
    // the number) for a name the session does not know.
    TRQObjectList *GetAreas();
    TRQObjectList *Areas() const { return FAreas; }
    QString AreasText() const { return FAreasText; }
    void SetAreasText(const QString &Text) { FAreasText = Text; }

    // --- Saving of the areas and the assignments as texts ---
    // Nothing unless the texts changed; without a batch one of its own runs at once as "v1/batch".
    static void SaveAreas(TAccessNumber *Number, IBatchCallList *Batch);
    static void SaveAssignments(TAccessNumber *Number, IBatchCallList *Batch);
    bool AreasPending() const;
    bool AssignmentsPending() const;

    QString GetDisplayText() const override { return Value(); }
    QString GetCategory() const override { return QStringLiteral("Access number"); }
    QString GetLogName() const override { return Value(); }
    QString GetLogGuiDescription() const override { return Value(); }
    // The number in canonical form: "+", then more than five digits, the first of them not 0.
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

protected:
    // The calls of the number's own batch failed for none of its named calls.
    bool OwnCallsSucceeded(const IBatchCallList *Batch) const;
    // Assignments and areas in a batch of their own ("v2/bundle") right after an insert.
    void SaveDependantsAfterInsert();
    // Whether the number's parts other than its own fields are still to be written.
    virtual bool PartsPending() const;
    // After the batch: the number is saved when its calls succeeded and nothing is pending.
    void Settle(bool Logged, const IBatchCallList *Batch);
    void AddSettleEntry(IBatchCallList *Batch, bool Logged);
    // The read of the assignments by the number's own procedure and id parameter.
    void ReadAssignments(const QString &Procedure, const QString &IdParam, IBatchCallList *Batch);
    TAssignmentList *EnsureAssignments();

private:
    TDialogFlowList *FFlowList;
    QString FDescription;
    TFlowObject *FStartObject = nullptr; // used only while the object has no ids yet (a new one)
    int FStartFlowId = 0;
    int FStartObjectId = 0;
    TAssignmentList *FAssignments = nullptr;
    TRQObjectList *FAreas = nullptr;
    TRQObjectList *FPlaceholders = nullptr;
    QString FAreasText;
    QString FLoadError;
};

class TANumber : public TAccessNumber
{
public:
    TANumber(const QString &Number = QString(), int Id = 0, TDialogFlowList *FlowList = nullptr);
    QString ClassName() const override { return QStringLiteral("TANumber"); }
    int NumberType() const override { return 1; }
    void LoadAssignments(IBatchCallList *Batch) override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
};

class TBNumber : public TAccessNumber
{
public:
    TBNumber(const QString &Number = QString(), int Id = 0, TDialogFlowList *FlowList = nullptr);
    ~TBNumber() override;
    QString ClassName() const override { return QStringLiteral("TBNumber"); }
    int NumberType() const override { return 0; }
    void LoadAssignments(IBatchCallList *Batch) override;

    bool Activated() const { return FActivated; }
    void SetActivated(bool Value);
    QString AliasNo() const { return FAliasNo; }
    void SetAliasNo(const QString &Value);
    bool IndirectAccess() const { return FIndirectAccess; }
    TIvrPool *IvrPool() const { return FIvrPool; }
    void SetIvrPool(TIvrPool *Pool);
    int ReservedLines() const { return FReservedLines; }
    void SetReservedLines(int Value);
    QString RedirectNo() const { return FRedirectNo; }
    void SetRedirectNo(const QString &Value);
    bool ActivateRedirectNo() const { return FActivateRedirectNo; }
    void SetActivateRedirectNo(bool Value);
    int CallRingTime() const { return FCallRingTime; }
    void SetCallRingTime(int Value);
    int ExternalRingTime() const { return FExternalRingTime; }
    void SetExternalRingTime(int Value);

    // What the reader fills in (no change marks).
    void SetRead(bool Activated, const QString &AliasNo, bool IndirectAccess, TIvrPool *Pool, int ReservedLines,
                 const QString &RedirectNo, bool ActivateRedirectNo, int CallRingTime, int ExternalRingTime);

    // --- A-numbers ---
    // The list, made on first use and (when the B-number has an id) read at once.
    TANumberList *GetANumbers();
    TANumberList *ANumbers() const { return FANumbers; }
    bool HasANumbers();
    bool ANumbersLoaded() const { return FANumbers != nullptr; }
    // The A-numbers' calls; without a batch one of its own ("v2/bundle"), after which the deleted
    // A-numbers leave the list.
    void SaveANumbers(IBatchCallList *Batch);
    // Takes the A-numbers whose delete succeeded out of the list and frees them.
    void PurgeRemovedANumbers();

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;

protected:
    bool PartsPending() const override;

private:
    QVariantList FieldParams() const;
    void ReadANumbers(IBatchCall &Call);

    bool FActivated = false;
    QString FAliasNo;
    TANumberList *FANumbers = nullptr;
    bool FIndirectAccess = false;
    TIvrPool *FIvrPool = nullptr;
    int FReservedLines = 0;
    QString FRedirectNo;
    bool FActivateRedirectNo = false;
    int FCallRingTime = 30;
    int FExternalRingTime = 120;
};

class TAccessNumberList : public TXKQObjectList
{
public:
    TAccessNumberList();
    ~TAccessNumberList() override;
    TAccessNumber *GetNumber(int Index) const { return static_cast<TAccessNumber *>(GetRQObject(Index)); }
    // No number of the list but Skip has Number (the B-number list also looks at redirect numbers and
    // loaded A-numbers; this base loads the A-numbers of every B-number it meets).
    virtual bool IsNumberUnique(const QString &Number, const TAccessNumber *Skip);
    void FreeItems();
};

class TANumberList : public TAccessNumberList
{
public:
    TANumber *GetItem(int Index) const { return static_cast<TANumber *>(GetRQObject(Index)); }
    bool IsNumberUnique(const QString &Number, const TAccessNumber *Skip) override;
};

class TBNumberList : public TAccessNumberList
{
public:
    TBNumber *GetItem(int Index) const { return static_cast<TBNumber *>(GetRQObject(Index)); }
    bool IsNumberUnique(const QString &Number, const TAccessNumber *Skip) override;
    // True for an empty alias; else no B-number but Skip has it.
    bool IsAliasUnique(const QString &Alias, const TAccessNumber *Skip) const;
};
