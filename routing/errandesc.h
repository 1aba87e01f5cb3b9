// Escalation of contacts (callbacks, e-mails) waiting in the personal queue of a predefined user: per
// contact source type a default rule and rules for single task types, each naming the queue the contact
// moves to and after how many minutes. Read through a named request of the application server, written
// through its late-bound methods (which take no active user).
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/task.h"

#include <array>
#include <memory>

class TBasicDomain;
class TOrgArea;

class TEscalation : public TRQObject
{
public:
    // The shortest delay in minutes.
    static constexpr int MinDelay = 5;

    // A new rule (Task null: the default of its contact source type).
    TEscalation(TOrgArea *OrgArea, int Delay, TBasicDomain *Queue, int SourceType, TTask *Task);

    QString ClassName() const override { return QStringLiteral("TEscalation"); }
    QString GetCategory() const override { return QStringLiteral("Escalation"); }
    QString GetLogClassName() const override { return QStringLiteral("errand"); }
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    TTask *Task() const { return FTask; }
    int SourceType() const { return FSourceType; }
    TBasicDomain *Queue() const { return FQueue; }
    int Delay() const { return FDelay; }
    // Values below the shortest delay are stored as it; changed when the value differs.
    void SetDelay(int Minutes);
    // No queue marks a saved rule deleted (a new one simply becomes saved); a queue again takes the delete
    // marks off and a rule the server never had becomes new again.
    void SetQueue(TBasicDomain *Queue);
    // Takes the task type's id and name; changed when it differs.
    void SetTask(TTask *Task);
    void Assign(const TRQObject &Template) override;
    // The server holds the rule (read from it, or added since).
    bool OnServer() const { return FOnServer; }
    void SetOnServer(bool Value) { FOnServer = Value; }

    // AEscFromPredefAgentAdd (only with a queue), AEscFromPredefAgentChange, AEscFromPredefAgentDel (2 counts
    // as done: the row is gone already).
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    void Send(const QString &Method, const QString &Operation, bool Delete);

    TTask *FTask = nullptr;
    int FSourceType = 0;
    TBasicDomain *FQueue = nullptr;
    int FDelay = MinDelay;
    bool FOnServer = false;
};

class TErrandEscalationList : public TRQObjectList
{
public:
    static constexpr int SourceTypeCount = 11;

    TErrandEscalationList();
    ~TErrandEscalationList() override;

    TEscalation *GetItem(int Index) const { return static_cast<TEscalation *>(GetRQObject(Index)); }
    TOrgArea *OrgArea() const { return FOrgArea; }
    TTaskList &Tasks() { return FTasks; }

    // The area's queues (by contact source type), task types and rules; rows of contact source types
    // outside the table, and rules of task types that are gone, are left out with a log line.
    void LoadFromDB(TOrgArea *OrgArea);
    // The default rule of a contact source type, made (no queue, the shortest delay) when there is none.
    TEscalation *GetDef(int SourceType);
    // The queues of a contact source type.
    TRQObjectList &GetDomains(int SourceType);
    // Every rule in list order; the first failure raises, the rules before it stay saved.
    void SaveAll2DB(bool MarkAsSaved) override;

private:
    void FreeAll();

    TOrgArea *FOrgArea = nullptr;
    TTaskList FTasks;
    std::array<TRQObjectList, SourceTypeCount> FQueues;
    std::array<TEscalation *, SourceTypeCount> FDefaults{};
};
