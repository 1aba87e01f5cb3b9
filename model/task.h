// Task types (errands on the server) of an organisation area: a short key,
// a description, how many days their data and their recordings are kept,
// and the sub-areas they belong to. Written through REST batches; the
// sub-area connections through the application server after the task type's
// own call succeeded.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "base/textutils.h"
#include "relationlist.h"

#include <QStringList>

class IBatchCall;
class IBatchCallList;
class TCallFlowTaskList;
class TEntranceList;
class TOrgArea;
class TSubArea;
class TTaskList;

class TTask : public TRQObject
{
public:
    TTask() = default;
    TTask(const QString &ErrandId, const QString &ErrandDesc, TOrgArea *OrgArea, TTaskList *TaskList,
          int DataStorageDays, int MediaStorageDays, bool AsNew);
    // Leaves the task-type list of each of its current sub-areas.
    ~TTask() override;
    // The virtual constructor.
    virtual TTask *CreateTask(const QString &ErrandId, const QString &ErrandDesc, TOrgArea *OrgArea,
                              TTaskList *TaskList, int DataStorageDays, int MediaStorageDays,
                              bool AsNew) const;

    QString ClassName() const override { return QStringLiteral("TTask"); }
    QString GetLogClassName() const override { return QStringLiteral("errand"); }

    TOrgArea *Area() const;
    TTaskList *TaskList() const { return FTaskList; }
    int DataStorageDays() const { return FDataStorageDays; }
    int MediaStorageDays() const { return FMediaStorageDays; }
    int LoadedDataStorageDays() const { return FLoadedDataStorageDays; }
    int LoadedMediaStorageDays() const { return FLoadedMediaStorageDays; }
    // Mark the task type changed when the value differs.
    void SetDataStorageDays(int Days);
    void SetMediaStorageDays(int Days);

    // The sub-areas the task type belongs to now, and as loaded (TSubArea, not owned); each
    // connection keeps its own state in the relation.
    QList<TRQObject *> SubAreas() const { return FSubAreas.Objects(); }
    QList<TRQObject *> LoadedSubAreas() const;
    const TRelationList &SubAreaRelation() const { return FSubAreas; }
    // A loaded sub-area (saved, nobody told).
    void AddLoadedSubArea(TSubArea *SubArea);
    // The new set of sub-areas: when it differs the task type is child-changed and moves between the
    // sub-areas' task-type lists. Without a new list nothing changes.
    void SetSubAreas(const QList<TRQObject *> &NewSubAreas);
    void SetSubAreas() {}
    // Connects the new and disconnects the dropped sub-areas in one application-server transaction
    // (code 2 drops the connection, 5 is tolerated); "Sub area list" in the log when something changed.
    void SaveSubAreasToDB();

    bool UsedInCallFlow() const { return FUsedInCallFlow; }
    void SetUsedInCallFlow(bool Value) { FUsedInCallFlow = Value; }
    // Whether some IVR flow leads to this task type (asked of the server; "used" when the question
    // fails); stored and returned.
    bool CheckCallFlowUse();

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // Never raise: a failed sub-area save is handed to the task-type list and the task type stays
    // child-changed.
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;

    // Key: 1 to 3 characters of 0-9, A-Z, _, a-z. Description: 1 to 16 characters of codes 32-126 and
    // 161-255, not beginning with white space.
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);

private:
    void AddCall(IBatchCallList *Batch, const QString &Proc, bool Full);
    void SaveDone(IBatchCall &Call);

    TTaskList *FTaskList = nullptr;
    int FDataStorageDays = 0;
    int FMediaStorageDays = 0;
    int FLoadedDataStorageDays = 0;
    int FLoadedMediaStorageDays = 0;
    bool FUsedInCallFlow = false;
    TRelationList FSubAreas{this};
};

class TTaskList : public TRQObjectList
{
public:
    // Owning, empty.
    TTaskList();
    TTask *GetItem(int Index) const { return static_cast<TTask *>(GetRQObject(Index)); }
    TOrgArea *OrgArea() const { return FOrgArea; }
    TEntranceList *EntranceList() const { return FEntranceList; }

    // Frees the current task types, then GetAllErrands and the area's sub-area rows of class errand in
    // the caller's batch, or in an own bundle executed at once.
    void LoadFromDB(TOrgArea *OrgArea, IBatchCallList *Batch = nullptr);
    void ReadErrands(IBatchCall &Call);
    void AddLoadedSubArea(TRQObject *Task, TSubArea *SubArea);
    // Remembers Entrances; marks the task types a flow reaches through one of those entrances.
    void MarkCallFlowUse(const TCallFlowTaskList *CallFlowTasks, TEntranceList *Entrances);
    void LinkSubAreas();

    // Every changed task type in one bundle; the sub-area saves that failed in the completions are
    // raised together afterwards (ERQException).
    void SaveAll2DB(bool MarkAsSaved) override;
    void SaveAll2DB() { SaveAll2DB(true); }
    // A task type's completion reports a failed sub-area save here.
    void AddSubAreaFailure(TTask *Task, const QString &Text);
    // Every changed task type in one bundle as SaveAll2DB does, raising nothing: each failed call and
    // each failed sub-area save is handed back with its task type.
    void SaveAllCollecting(TSaveFailures &Failures);

private:
    TOrgArea *FOrgArea = nullptr;
    TEntranceList *FEntranceList = nullptr;
    QStringList FSubAreaFailures;
    TSaveFailures *FCollecting = nullptr;
};
