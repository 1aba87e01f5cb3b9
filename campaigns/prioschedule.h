// A campaign's priority strategies and their weekly schedule: the strategies that temporarily change the
// priority of the records their selection rules match, the rules, the seven day lists of half-hour
// spans in which each strategy is active, and the concurrency check over every campaign's schedule.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/minutespans.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class IBatchCall;
class IBatchCallList;
class TCampaign;
class TPrioSchedule;
class TPrioStrategy;
class TUdata;

// One record selection rule: a contact-data key of the campaign, an operator and a value.
class TKeySelector : public TRQObject
{
public:
    TKeySelector(TUdata *Key = nullptr, const QString &Operator = QString(), const QString &Value = QString());
    QString ClassName() const override { return QStringLiteral("TKeySelector"); }
    // The operators: "", "=", "<", ">", "<>".
    static const QStringList &Operators();

    TUdata *Udata() const { return FUdata; }
    void SetUdata(TUdata *Key);
    QString Operator() const { return FOperator; }
    void SetOperator(const QString &Operator);
    // "key~operator~value" (the key empty without one).
    QString Text() const;
    void Assign(const TRQObject &Template) override;

    // A value may not hold "~" (the rules' text has no escape for it).
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

private:
    TUdata *FUdata = nullptr;
    QString FOperator;
};

// The rules of one strategy: unsorted, owning, keyed by key name, owner the strategy (or none).
class TKeySelectorList : public TRQObjectList
{
public:
    TKeySelectorList();
    QString ClassName() const override { return QStringLiteral("TKeySelectorList"); }
    TKeySelector *GetRule(int Index) const { return static_cast<TKeySelector *>(GetRQObject(Index)); }
    // The texts of the rules not deleted, "~"-joined; empty without rules.
    QString GetTextStr() const;
    // Empties the list, then appends a new rule per triplet whose key the owning strategy's campaign
    // has (the others are dropped; without an owning strategy every triplet is).
    void SetTextStr(const QString &Text);
};

// A day of the schedule: a span list whose spans carry strategies.
class TPrioDay : public MinuteSpans::TSpanList
{
public:
    using MinuteSpans::TSpanList::TSpanList;
    // Removes and frees every span that carries the object.
    void RemoveSpansOf(const TRQObject *Object);
};

// One strategy of a campaign: id as key name ("0" while new), its name, the priority change, the comment,
// the logical operator of its rules (0 OR, 1 AND) and its rules.
class TPrioStrategy : public TRQObject
{
public:
    TPrioStrategy(int Id = 0, TPrioSchedule *Schedule = nullptr, const QString &Name = QString());
    ~TPrioStrategy() override;
    QString ClassName() const override { return QStringLiteral("TPrioStrategy"); }
    TPrioSchedule *Schedule() const;
    int GetId() const override { return DBName().toInt(); }
    void SetId(int Id) override { SetDBName(QString::number(Id)); }

    int PrioDelta() const { return FPrioDelta; }
    void SetPrioDelta(int Delta);
    QString Comment() const { return FComment; }
    void SetComment(const QString &Comment);
    int LogicalOp() const { return FLogicalOp; }
    void SetLogicalOp(int Op);
    // "OR" or "AND".
    static QString LogicalOpText(int Op);

    // The rules, made on first use: a new strategy gets an empty list without owner, a stored one makes
    // the schedule read every strategy's rules.
    TKeySelectorList &GetRules();
    bool HasRuleList() const { return FRules != nullptr; }
    // New or changed, not deleted, and without a rule that is not deleted.
    bool LacksRules();

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;
    void Assign(const TRQObject &Template) override;

private:
    friend class TPrioSchedule;
    // After a successful add or change: deleted rules leave and are freed, the others are saved.
    void SettleRules();
    QString RulesText() const;

    int FPrioDelta = 0;
    QString FComment;
    int FLogicalOp = 1;
    std::unique_ptr<TKeySelectorList> FRules;
};

// The weekly schedule of one campaign (key, name and area of the campaign; owner the campaign).
class TPrioSchedule : public TRQObject
{
public:
    explicit TPrioSchedule(TCampaign *Campaign = nullptr);
    ~TPrioSchedule() override;
    QString ClassName() const override { return QStringLiteral("TPrioSchedule"); }
    TCampaign *Campaign() const { return FCampaign; }

    // The day list of a weekday, 0 Monday .. 6 Sunday.
    TPrioDay &GetDay(int WeekDay) const;
    // The strategies (owned), sorted by display name.
    TRQObjectList &Strategies() { return FStrategies; }
    const TRQObjectList &Strategies() const { return FStrategies; }
    TPrioStrategy *FindStrategy(const QString &Id) const;

    // CampaignPrioStrategyGet2, then CampaignPrioStrategyScheduleGet2, into the batch or an own bundle.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void LoadStrategies(const IBatchCall &Call);
    void LoadSpans(const IBatchCall &Call);
    // The stored rules of every strategy read again (unsaved rules kept).
    void LoadConstraints(IBatchCallList *Batch = nullptr);
    void LoadConstraintRows(const IBatchCall &Call);

    // "id~start~end-1~weekday+1" per span of a strategy not deleted ("strategy_id" for a new one).
    QString GetScheduleText() const;

    // The new strategies' adds first (a bundle of their own, for their ids), the other strategy calls
    // and the schedule's change into the batch; without one into an own bundle whose failure raises.
    void BatchSaveToDB(IBatchCallList *Batch) override;
    using TRQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void Assign(const TRQObject &Template) override;

private:
    void SettleAfter(const IBatchCallList &Batch, int ScheduleCall);

    TCampaign *FCampaign;
    std::array<std::unique_ptr<TPrioDay>, 7> FDays;
    TRQObjectList FStrategies;
};

// The concurrency check over every campaign's schedule: 7 weekdays x 48 half-hours of events.
struct TPrioHeat
{
    qint32 Events = 0;
    qint32 Activities = 0;
    qint32 Records = 0;
};

struct TPrioEvent
{
    QString OrgArea;
    int Minutes = 0;
    // 0 .. 6; -1 for a row outside the week.
    int WeekDay = -1;
    int Activities = 0;
    int Records = 0;
};

class TPrioHeatMap
{
public:
    TPrioHeatMap() = default;
    // Cleared, then CampaignPrioStrategyScheduleCheck2 into the batch or an own bundle.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void LoadRows(const IBatchCall &Call);
    // Each loads the map first when it was never loaded.
    TPrioHeat GetCell(int WeekDay, int HalfHour);
    int GetCount();
    const TPrioEvent &GetItem(int Index);
    bool Loaded() const { return FEvents != nullptr; }
    void Clear();

private:
    void EnsureLoaded();

    TPrioHeat FCells[7][48] = {};
    std::unique_ptr<QList<TPrioEvent>> FEvents;
};
