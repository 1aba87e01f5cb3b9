// Timers (cron jobs) of flow objects: a pattern of six fields (year, month,
// day of month, weekday, hour, minute) with an action that switches a phrase
// slot or a menu choice outlet on or off, their text form, the check of that
// text while it is typed, the firing times and the storage calls.
#pragma once

#include "base/datetime.h"
#include "model/xkqobject.h"

#include <QList>
#include <QString>

#include <array>
#include <vector>

class TFlowObject;

enum TCronField { cfYear = 0, cfMonth = 1, cfDay = 2, cfWDay = 3, cfHour = 4, cfMinute = 5 };
constexpr int CronFieldCount = 6;

struct TCronFieldRange
{
    int First = 0;
    int Last = 0;
};
// Year: the current year to five years on; month 1-12, day 1-31, weekday 1 (Monday) to 7, hour 0-23,
// minute 0-59.
TCronFieldRange CronFieldRange(TCronField Field);

// The outcome of checking a field's text: the kind and the 1-based position it concerns.
enum TCronTextKind { ctGood = 0, ctMissing = 1, ctTooLow = 2, ctTooHigh = 3 };
struct TCronTextCheck
{
    TCronTextKind Kind = ctGood;
    int Position = 0;
};
TCronTextCheck CheckCronFieldText(const QString &Text, TCronField Field);

// What the owner of a timer is.
enum TCronActionType { catPhraseSlot = 1, catMenuPhraseSlot = 2, catMenuOutlet = 3 };

class TCron : public TXKQObject
{
public:
    // A new timer: every day at 00:00, action 0 (deactivate), owner's id.
    TCron(TFlowObject *FlowObject = nullptr, int ActionType = 0, TRQObject *Owner = nullptr);
    // A timer read from the server, without an owner.
    static TCron *CreateFromRow(int Id, int ActionType, int OwnerId, TFlowObject *FlowObject);

    void Clear();

    bool GetHasVal(TCronField Field, int Value) const;
    void SetHasVal(TCronField Field, int Value, bool On);
    bool IsSet(TCronField Field) const { return FSetFields & (1 << Field); }
    QString GetFieldText(TCronField Field) const;
    void SetFieldText(TCronField Field, const QString &Text);
    QString GetDBFieldText(TCronField Field) const;
    const QList<quint16> &Years() const { return FYears; }

    int Action() const { return FAction; }
    void SetAction(int Value);
    int ActionType() const { return FActionType; }
    void SetActionType(int Value);
    int OwnerId() const { return FOwnerId; }
    TFlowObject *FlowObject() const { return FFlowObject; }
    void SetFlowObject(TFlowObject *Value) { FFlowObject = Value; }

    // The first firing at or after (last at or before) a moment; DateTimeNotSet when there is none.
    TDateTime NextTime(TDateTime Moment) const;
    TDateTime PrevTime(TDateTime Moment) const;
    // The timer fires on that day (an empty field counts as every value).
    bool FiresOnDay(const QDate &Day) const
    {
        return Day.isValid() && DayMatches(Day.year(), Day.month(), Day.day(), Day.dayOfWeek());
    }

    void SetOwner(TRQObject *Value) override;
    void Assign(const TRQObject &Template) override;
    QString GetCategory() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;

private:
    bool DayMatches(int Year, int Month, int Day, int WeekDay) const;
    // The first (last) minute of the day at or after (before) Minute that is on; -1.
    int FirstMinuteFrom(int Minute) const;
    int LastMinuteUpTo(int Minute) const;

    int FOwnerId = 0;
    TFlowObject *FFlowObject = nullptr;
    QList<quint16> FYears;
    std::array<std::vector<bool>, CronFieldCount> FValues; // index 0 (years) unused
    int FSetFields = 0;
    int FAction = 0;
    int FActionType = 0;
};

class TCronList : public TXKQObjectList
{
public:
    TCronList();
    TCron *GetItem(int Index) const { return static_cast<TCron *>(GetRQObject(Index)); }
    // Takes out the first timer of that owner and action type, which gets the owner; null.
    TCron *ExtractFor(TRQObject *Owner, int ActionType);
    // The timer that fires first at or after Moment (Moment becomes that time, DateTimeNotSet when none
    // fires); Conflict: the timer found last at that instant has another action than the one before it.
    // SkipDeleted leaves the timers marked deleted out.
    TCron *NextFiring(TDateTime &Moment, bool &Conflict, bool SkipDeleted = false) const;
    TCron *PrevFiring(TDateTime &Moment, bool &Conflict, bool SkipDeleted = false) const;
    // Every timer saved (deleted ones on the server).
    bool AllSaved() const;
};
