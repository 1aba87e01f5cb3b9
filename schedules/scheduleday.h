// The day model of IVR schedules: the time events of one day (an opening or a
// closing at a time of day) and the day that keeps them sorted, answers
// whether it is open at a time, changes spans, packs itself into the
// alternating open/closed form and writes its open spans.
#pragma once

#include "model/xkqobject.h"

#include "base/batchcall.h"
#include "base/datetime.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One time event of a day: the time of day as a fraction (0.0 to 1.0, 1.0 being "24:00") and whether
// the day opens or closes then.
class TScheduleTime : public TRQDateTime
{
public:
    // A value above 1.0 is reduced to its fractional part.
    TScheduleTime(TDateTime Time, bool Open);
    // From "hh:nn" ("24:00" gives 1.0); another text raises EDateTimeError ("Invalid time '%s' (%s).").
    TScheduleTime(const QString &Time, bool Open);

    bool FOpen = false;

    TDateTime Time() const { return FValue; }
    // "hh:nn", "24:00" for 1.0.
    QString TimeText() const;
};

// A day fraction as "hh:nn" (whole minutes, rounded), "24:00" for 1.0.
QString ScheduleTimeText(TDateTime Time);

// The events of one day, sorted by time. The state at a time is the flag of the last event at or
// before it; closed without one. The day owns its events. Used as it is for the one day of a template
// day (its calls are the template day's); TWeekDay is the day of a schedule.
class TScheduleDay : public TXKQObject
{
public:
    TScheduleDay(const QString &DBName = QString(), const QString &GuiName = QString(),
                 TRQObject *Owner = nullptr);
    ~TScheduleDay() override;

    int Count() const { return int(FEvents.size()); }
    // Null outside 0..Count-1 (and for an empty entry).
    TScheduleTime *GetEvent(int Index) const;
    TScheduleTime *FirstEvent() const { return GetEvent(0); }
    void ClearEvents();
    // Puts the event (taken) at its place by time, after those of the same time, as it is: no span
    // logic, nothing marked.
    void AddEvent(TScheduleTime *Event);

    // Binary search: the index of an event at exactly T (Exact true) or of the first one later.
    int FindTime(TDateTime T, bool &Exact) const;
    // The index of the first event strictly later than T.
    int IndexAfter(TDateTime T) const;
    TScheduleTime *EventAtOrBefore(TDateTime T) const;
    TScheduleTime *NextEvent(TDateTime T) const;
    bool IsOpenAt(TDateTime T) const;
    bool IsOpenInSpan(TDateTime A, TDateTime B) const;

    // Makes [start, stop) open (an opening start event) or closed (a closing one), keeping the state
    // after the stop; takes both events (inserting or freeing them) and marks the day changed.
    void SetSpan(TScheduleTime *StartEvent, TScheduleTime *StopEvent);
    void SetInterval(bool Open, TDateTime Start, TDateTime Stop);
    // A stored open span: marks neither the day nor its owner changed.
    void AddOpeningTime(const QString &OpeningText, const QString &ClosingText);
    // Restores the alternating form: drops empty and redundant events and spans under a minute.
    void Pack();
    // Pack, then one BatchInsertSpan per open span.
    void BatchInsertSpans(IBatchCallList *Batch);

    bool LogsChanges() const override { return false; }

    // The call that removes every stored time of the day, and the one that stores one open span.
    virtual void BatchDeleteTimes(IBatchCallList *Batch);
    virtual void BatchInsertSpan(IBatchCallList *Batch, const QString &OpeningTime,
                                 const QString &ClosingTime);

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    void RemoveEmpty();
    void Insert(int Index, TScheduleTime *Event);
    void DeleteAt(int Index);
    void PackRecursion(int I, TScheduleTime *Previous);

    std::vector<std::unique_ptr<TScheduleTime>> FEvents;
};

namespace ScheduleU {

// A week day of a schedule: 1 Monday to 7 Sunday, its number as key name.
class TWeekDay : public TScheduleDay
{
public:
    TWeekDay(int Number, TRQObject *Schedule);

    int Number() const { return FNumber; }

    // RQDelScheduleOpeningTimes_2 (140101 counts as done).
    void BatchDeleteTimes(IBatchCallList *Batch) override;
    // RQInsScheduleOpeningTimes_2.
    void BatchInsertSpan(IBatchCallList *Batch, const QString &OpeningTime,
                         const QString &ClosingTime) override;

private:
    int FNumber;
};

} // namespace ScheduleU

// Result codes that count as done besides 0.
constexpr qint32 ScheduleTimesNotFound = 140101;    // RQDelScheduleOpeningTimes_2
constexpr qint32 TemplateDayTimesNotFound = 140131; // RQDelTdOpeningTimes_2
constexpr qint32 ExceptionDateNotFound = 140151;    // RQDelExceptionDates_2
constexpr qint32 ScheduleNotFound = 140261;         // RQDelSchedules_2
constexpr qint32 TemplateDayNotFound = 140281;      // RQDelTemplateDays_2
