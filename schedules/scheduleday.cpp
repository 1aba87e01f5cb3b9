/*
 * Keeps the opening and closing events of a day sorted by time and turns them into batch calls.
 * FindTime is the base of the reading side: IndexAfter builds on it, and EventAtOrBefore,
 * NextEvent and IsOpenAt build on IndexAfter. SetSpan reads the neighbouring events to learn the
 * state outside the span, so it counts on opening and closing events alternating. Storing runs
 * Pack first, which works towards that form, and then two virtual calls that TWeekDay replaces to
 * address a week day of a schedule instead of a template day.
 */
#include "scheduleday.h"

#include "base/language.h"
#include "base/logger.h"

#include <cmath>

namespace {

constexpr double OneMinute = 1.0 / 1440.0;

} // namespace

QString ScheduleTimeText(TDateTime Time)
{
    // Rounding can reach the end of the day: 0.9999 is 1439.856 minutes, which becomes 1440 and so
    // "24:00". A negative time is shown as minute 0.
    const int minutes = int(std::lround(Time * 1440.0));
    if (minutes >= 1440)
        return QStringLiteral("24:00");
    return MinutesToTimeStr(qMax(0, minutes));
}

TScheduleTime::TScheduleTime(TDateTime Time, bool Open) : TRQDateTime(Time), FOpen(Open)
{
    // Exactly 1.0 must stay, because floor would turn the end of the day into its start. 1.25
    // becomes 0.25 and 2.0 becomes 0.0.
    if (FValue > 1.0)
        FValue -= std::floor(FValue);
}

TScheduleTime::TScheduleTime(const QString &Time, bool Open)
    : TRQDateTime(HourMinStrToTime(Time)), FOpen(Open)
{
}

QString TScheduleTime::TimeText() const
{
    return ScheduleTimeText(FValue);
}

// --- TScheduleDay ---

TScheduleDay::TScheduleDay(const QString &DBName, const QString &GuiName, TRQObject *Owner)
    : TXKQObject(QString(), DBName, GuiName)
{
    SetSaved();
    SetOwner(Owner);
}

TScheduleDay::~TScheduleDay() = default;

TScheduleTime *TScheduleDay::GetEvent(int Index) const
{
    // EventAtOrBefore relies on this check: before the first event it asks for index -1 and gets
    // null.
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FEvents[size_t(Index)].get();
}

void TScheduleDay::ClearEvents()
{
    FEvents.clear();
}

void TScheduleDay::AddEvent(TScheduleTime *Event)
{
    std::unique_ptr<TScheduleTime> event(Event);
    RemoveEmpty();
    int i = IndexAfter(event->Time());
    // With several events at the same time the binary search may stop at any of them. For three
    // events at 0.5 it hits index 1, IndexAfter gives 2, and this loop moves on to 3.
    while (i < Count() && FEvents[size_t(i)]->Time() <= event->Time())
        ++i;
    Insert(i, event.release());
}

void TScheduleDay::RemoveEmpty()
{
    std::erase_if(FEvents, [](const std::unique_ptr<TScheduleTime> &e) { return !e; });
}

void TScheduleDay::Insert(int Index, TScheduleTime *Event)
{
    FEvents.insert(FEvents.begin() + Index, std::unique_ptr<TScheduleTime>(Event));
}

// Frees the event, so raw pointers to it end here. Later events move down by one, which is why the
// deleting loops keep their index.
void TScheduleDay::DeleteAt(int Index)
{
    FEvents.erase(FEvents.begin() + Index);
}

int TScheduleDay::FindTime(TDateTime T, bool &Exact) const
{
    Exact = false;
    int low = 0;
    int high = Count();
    // Events before low are earlier than T and those from high on are later. With 0.25, 0.5, 0.75
    // and T = 0.6, middle 1 sets low to 2, middle 2 sets high to 2, and 2 is returned with Exact
    // false.
    while (low != high) {
        const int middle = (low + high) / 2;
        if (middle == Count())
            break;
        const TScheduleTime *e = FEvents[size_t(middle)].get();
        // An empty entry counts as earlier than any time of day, so the search passes to its
        // right.
        const TDateTime t = e ? e->Time() : -1.0;
        if (T < t) {
            high = middle;
        } else if (T == t) {
            Exact = true;
            return middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

int TScheduleDay::IndexAfter(TDateTime T) const
{
    bool exact = false;
    const int i = FindTime(T, exact);
    return exact ? i + 1 : i;
}

TScheduleTime *TScheduleDay::EventAtOrBefore(TDateTime T) const
{
    return GetEvent(IndexAfter(T) - 1);
}

TScheduleTime *TScheduleDay::NextEvent(TDateTime T) const
{
    return GetEvent(IndexAfter(T));
}

bool TScheduleDay::IsOpenAt(TDateTime T) const
{
    const TScheduleTime *e = EventAtOrBefore(T);
    return e && e->FOpen;
}

bool TScheduleDay::IsOpenInSpan(TDateTime A, TDateTime B) const
{
    // Only the midpoint is tested, so the answer holds for the whole span only if no event lies
    // inside it.
    return IsOpenAt((A + B) / 2);
}

void TScheduleDay::SetSpan(TScheduleTime *StartEvent, TScheduleTime *StopEvent)
{
    std::unique_ptr<TScheduleTime> start(StartEvent);
    std::unique_ptr<TScheduleTime> stop(StopEvent);
    const bool open = start->FOpen;
    RemoveEmpty();
    bool exact = false;
    int i = FindTime(start->Time(), exact);
    // The state just before the span. If it already equals the wanted one, a start event would be
    // redundant and is freed instead of inserted.
    const bool before = i > 0 && FEvents[size_t(i - 1)]->FOpen;
    if (before != open) {
        Insert(i, start.release());
        ++i;
    }
    // Removes an event exactly at the stop too. Opening 0.4 to 0.75 on a day open from 0.25 to 0.5
    // drops the closing at 0.5 and adds one at 0.75.
    while (i < Count() && stop->Time() >= FEvents[size_t(i)]->Time())
        DeleteAt(i);
    const TScheduleTime *at = GetEvent(i);
    // The next event reveals the state after the stop: one that opens, or none, means closed
    // there, and one that closes means open. The stop event goes in only where that state differs
    // from the span's.
    const bool insertStop = open ? (!at || at->FOpen) : (at && !at->FOpen);
    if (insertStop)
        Insert(i, stop.release());
    SetChanged();
}

void TScheduleDay::SetInterval(bool Open, TDateTime Start, TDateTime Stop)
{
    SetSpan(new TScheduleTime(Start, Open), new TScheduleTime(Stop, !Open));
}

void TScheduleDay::AddOpeningTime(const QString &OpeningText, const QString &ClosingText)
{
    // Parse both before anything changes: a malformed text raises and leaves the day as it was.
    auto opening = std::make_unique<TScheduleTime>(OpeningText, true);
    auto closing = std::make_unique<TScheduleTime>(ClosingText, false);
    TRQObject *owner = Owner();
    // SetSpan marks the day changed. Without an owner that mark cannot travel upwards, and
    // SetSaved clears it on the day before the owner returns.
    SetOwner(nullptr);
    SetSpan(opening.release(), closing.release());
    SetSaved();
    SetOwner(owner);
}

void TScheduleDay::Pack()
{
    RemoveEmpty();
    if (Count() >= 2)
        PackRecursion(1, FEvents[0].get());
}

void TScheduleDay::PackRecursion(int I, TScheduleTime *Previous)
{
    const QString module = ClassName();
    const QString method = QStringLiteral("Pack");
    // Previous is the event at I - 1, and the events up to it already alternate.
    while (I < Count()) {
        TScheduleTime *current = FEvents[size_t(I)].get();
        if (!current) {
            LogError(module, method, QStringLiteral("Empty index deleted by packRecursion"),
                     {DBName(), QString::number(I)});
            DeleteAt(I);
            continue;
        }
        if (current->FOpen == Previous->FOpen) {
            LogError(module, method, QStringLiteral("Redundant index deleted by packRecursion"),
                     {DBName(), Previous->TimeText(), current->TimeText()});
            DeleteAt(I);
            continue;
        }
        if (current->Time() - Previous->Time() < OneMinute && I >= 2) {
            LogDebug(module, method, QStringLiteral("Time span too short. Both times deleted"),
                     {DBName(), Previous->TimeText(), current->TimeText()});
            // The later one goes first, so that I - 1 still points to the earlier one.
            DeleteAt(I);
            DeleteAt(I - 1);
            I = I - 1;
            Previous = FEvents[size_t(I - 1)].get();
            continue;
        }
        Previous = current;
        ++I;
    }
}

void TScheduleDay::BatchInsertSpans(IBatchCallList *Batch)
{
    Pack();
    // After Pack the event following an opening is its closing. An opening that comes last has no
    // partner and is not written.
    for (int i = 0; i + 1 < Count(); ++i) {
        const TScheduleTime *e = FEvents[size_t(i)].get();
        if (e->FOpen)
            BatchInsertSpan(Batch, e->TimeText(), FEvents[size_t(i + 1)]->TimeText());
    }
}

void TScheduleDay::BatchDeleteTimes(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelTdOpeningTimes_2"),
                   {QStringLiteral("TemplateDayId"), GetIdOrZero(Owner())}, QString(), 0, nullptr, this,
                   {TemplateDayTimesNotFound});
}

void TScheduleDay::BatchInsertSpan(IBatchCallList *Batch, const QString &OpeningTime,
                                   const QString &ClosingTime)
{
    Batch->AddCall(QStringLiteral("RQInsTdOpeningTimes_2"),
                   {QStringLiteral("TemplateDayId"), GetIdOrZero(Owner()), QStringLiteral("OpeningTime"),
                    OpeningTime, QStringLiteral("ClosingTime"), ClosingTime},
                   QString(), 0, nullptr, this);
}

void TScheduleDay::BatchAdd(IBatchCallList *Batch)
{
    BatchInsertSpans(Batch);
}

void TScheduleDay::BatchMod(IBatchCallList *Batch)
{
    // The stored times are replaced as a whole. The delete must come first, or it would take the
    // new spans with it.
    BatchDeleteTimes(Batch);
    BatchInsertSpans(Batch);
}

void TScheduleDay::BatchDel(IBatchCallList *Batch)
{
    BatchDeleteTimes(Batch);
}

// --- TWeekDay ---

namespace ScheduleU {

TWeekDay::TWeekDay(int Number, TRQObject *Schedule)
    : TScheduleDay(QString::number(Number), WeekdayName(Number), Schedule), FNumber(Number)
{
}

void TWeekDay::BatchDeleteTimes(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelScheduleOpeningTimes_2"),
                   {QStringLiteral("ScheduleId"), GetIdOrZero(Owner()), QStringLiteral("WeekDayId"), FNumber},
                   QString(), 0, nullptr, this, {ScheduleTimesNotFound});
}

void TWeekDay::BatchInsertSpan(IBatchCallList *Batch, const QString &OpeningTime, const QString &ClosingTime)
{
    Batch->AddCall(QStringLiteral("RQInsScheduleOpeningTimes_2"),
                   {QStringLiteral("ScheduleId"), GetIdOrZero(Owner()), QStringLiteral("WeekDayId"), FNumber,
                    QStringLiteral("OpeningTime"), OpeningTime, QStringLiteral("ClosingTime"), ClosingTime},
                   QString(), 0, nullptr, this);
}

} // namespace ScheduleU
