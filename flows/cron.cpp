/*
 * Holds a timer as one set of allowed values per date or time field, turns the sets into text such
 * as 1-3,5 and back, and searches day by day for the moment the timer fires. A bit mask says which
 * fields hold a value; the setters keep it in step with the sets, and both the search and the
 * stored text consult it first. The check of typed text stands apart and touches no timer. Storing
 * runs through batch calls, and a new timer learns its id once its insert has succeeded. The list
 * asks its timers one by one and keeps the earliest or latest answer.
 */
#include "cron.h"

#include "connection/vqconnection.h"
#include "flowobject.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MaxYear = 9999;
// How far a firing is searched for when no year limits it: every pattern of days repeats within it.
constexpr int SearchYears = 12;

bool IsSep(QChar c)
{
    return c == u',' || c == u'-';
}

// The text form of ascending values: runs of three or more as "a-b".
QString RunsText(const QList<int> &Values)
{
    // The values 1, 2, 3, 5, 6 give "1-3,5,6": a run of two stays as single numbers, and an empty
    // list gives an empty text.
    QStringList parts;
    qsizetype i = 0;
    while (i < Values.size()) {
        qsizetype j = i;
        while (j + 1 < Values.size() && Values[j + 1] == Values[j] + 1)
            ++j;
        if (j - i >= 2) {
            parts << QStringLiteral("%1-%2").arg(Values[i]).arg(Values[j]);
        } else {
            for (qsizetype k = i; k <= j; ++k)
                parts << QString::number(Values[k]);
        }
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Takes digits only, with blanks around them allowed, so a sign, an inner blank or an empty text
// is refused. On false, Value keeps what it had.
bool ReadNumber(const QString &Text, int &Value)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        if (!c.isDigit())
            return false;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return false;
    // The cap makes the cast to int lossless and still lies above every field's last value, so
    // SetFieldText can cut an oversized range end down to the field's limit.
    Value = int(std::min<qint64>(v, 1000000));
    return true;
}

qint64 MillisOfDay(TDateTime Moment)
{
    // The time of day is a floating fraction of a day; rounding to whole milliseconds keeps a full
    // minute from landing just below itself and being divided into the minute before.
    return std::llround(TimeOf(Moment) * MSecsPerDay);
}

} // namespace

// The year range moves with the clock and serves only the check of typed text. SetHasVal and
// SetFieldText take years from 0 to MaxYear, so a timer can hold years outside it.
TCronFieldRange CronFieldRange(TCronField Field)
{
    switch (Field) {
    case cfYear: {
        const int year = CurrentYear();
        return {year, year + 5};
    }
    case cfMonth:
        return {1, 12};
    case cfDay:
        return {1, 31};
    case cfWDay:
        return {1, 7};
    case cfHour:
        return {0, 23};
    case cfMinute:
        return {0, 59};
    }
    return {0, 0};
}

// Reads the text once from the left and reports the first problem. Only hour and minute must be
// filled; the other fields may stay empty. In the hour field "25" gives ctTooHigh at position 2,
// since 2 is still good and 25 passes 23.
TCronTextCheck CheckCronFieldText(const QString &Text, TCronField Field)
{
    if (Text.isEmpty()) {
        if (Field == cfHour || Field == cfMinute)
            return {ctMissing, 0};
        return {ctGood, 0};
    }
    const TCronFieldRange range = CronFieldRange(Field);
    const int n = int(Text.size());
    int i = 0;
    bool afterDash = false;
    qint64 rangeStart = 0;
    for (;;) {
        // A number must start here.
        if (i >= n)
            return {ctMissing, i}; // the separator that ends the text
        if (IsSep(Text[i]) || !Text[i].isDigit())
            return {ctMissing, i + 1};
        const int start = i;
        qint64 value = 0;
        while (i < n && Text[i].isDigit()) {
            const qint64 next = value * 10 + Text[i].digitValue();
            // Testing before the digit is taken keeps value at or below the field's last value, so
            // a long row of digits cannot overflow it.
            if (next > range.Last)
                return {ctTooHigh, i + 1};
            value = next;
            ++i;
        }
        if (i < n && !IsSep(Text[i]))
            return {ctTooHigh, i + 1};
        // A number that ends the text is reported at its first digit, one followed by a separator
        // at that separator: for the month, "0" gives position 1 and "0," position 2.
        if (value < range.First)
            return {ctTooLow, i < n ? i + 1 : start + 1};
        // The order of a range is judged only when a comma closes it. In the month field "10-1"
        // passes, as it may still grow to 10-12, while "10-1," is too low at position 5.
        if (afterDash && i < n && Text[i] == u',' && value <= rangeStart)
            return {ctTooLow, i + 1};
        if (i >= n)
            return {ctGood, 0};
        afterDash = Text[i] == u'-';
        rangeStart = value;
        ++i;
    }
}

// --- TCron ---

TCron::TCron(TFlowObject *FlowObject, int ActionType, TRQObject *Owner)
    : TXKQObject(QString(), QStringLiteral("0")), FFlowObject(FlowObject), FActionType(ActionType)
{
    // Each set is one longer than its last value, so a value is its own index; slot 0 stays unused
    // for month, day and weekday. Years are left out because they live in FYears.
    for (int f = cfMonth; f < CronFieldCount; ++f) {
        const TCronFieldRange r = CronFieldRange(TCronField(f));
        FValues[size_t(f)].assign(size_t(r.Last + 1), false);
    }
    FValues[cfHour][0] = true;
    FValues[cfMinute][0] = true;
    FSetFields = (1 << cfHour) | (1 << cfMinute);
    if (Owner)
        SetOwner(Owner);
}

// Gives a new object that the caller has to own. The owner is known only by its id here, and
// TCronList::ExtractFor later matches that id to put in the real owner.
TCron *TCron::CreateFromRow(int Id, int ActionType, int OwnerId, TFlowObject *FlowObject)
{
    auto *cron = new TCron(FlowObject, ActionType, nullptr);
    cron->SetId(Id);
    cron->FOwnerId = OwnerId;
    return cron;
}

// Leaves the timer without hour and minute, so NextTime and PrevTime find nothing until both are
// filled again. Owner, flow object and action type stay, and SetChanged is not called.
void TCron::Clear()
{
    FAction = 0;
    FYears.clear();
    for (int f = cfMonth; f < CronFieldCount; ++f)
        std::fill(FValues[size_t(f)].begin(), FValues[size_t(f)].end(), false);
    FSetFields = 0;
}

bool TCron::GetHasVal(TCronField Field, int Value) const
{
    // The search needs FYears in ascending order. The cast wraps at 65536, so 67560 would match
    // 2024; the range test on the uncut Value rules that out.
    if (Field == cfYear)
        return std::binary_search(FYears.begin(), FYears.end(), quint16(Value)) && Value >= 0 &&
               Value <= MaxYear;
    const std::vector<bool> &v = FValues[size_t(Field)];
    return Value >= 0 && size_t(Value) < v.size() && v[size_t(Value)];
}

void TCron::SetHasVal(TCronField Field, int Value, bool On)
{
    // Past this point the value really changes: switching on cannot insert a year twice, and
    // switching off finds the year present, so lower_bound points at the very entry to erase.
    if (GetHasVal(Field, Value) == On)
        return;
    if (Field == cfYear) {
        if (Value < 0 || Value > MaxYear)
            return;
        const auto it = std::lower_bound(FYears.begin(), FYears.end(), quint16(Value));
        if (On)
            FYears.insert(it, quint16(Value));
        else
            FYears.erase(it);
        FSetFields = FYears.isEmpty() ? FSetFields & ~(1 << cfYear) : FSetFields | (1 << cfYear);
    } else {
        const TCronFieldRange r = CronFieldRange(Field);
        if (Value < r.First || Value > r.Last)
            return;
        std::vector<bool> &v = FValues[size_t(Field)];
        v[size_t(Value)] = On;
        // The field's bit must be on exactly while at least one value is on. Removing the last
        // value makes the field unset, which DayMatches reads as no restriction.
        const bool any = std::find(v.begin(), v.end(), true) != v.end();
        FSetFields = any ? FSetFields | (1 << Field) : FSetFields & ~(1 << Field);
    }
    SetChanged();
}

QString TCron::GetFieldText(TCronField Field) const
{
    QList<int> values;
    if (Field == cfYear) {
        for (quint16 y : FYears)
            values << int(y);
    } else {
        const std::vector<bool> &v = FValues[size_t(Field)];
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i])
                values << int(i);
        }
    }
    return RunsText(values);
}

// Replaces the whole field. Reading stops at the first item that does not start with a number and
// keeps the items before it: "1,2,x,4" leaves 1 and 2. An empty text leaves the field unset.
void TCron::SetFieldText(TCronField Field, const QString &Text)
{
    if (Text == GetFieldText(Field))
        return;
    int first = 0;
    int last = MaxYear;
    if (Field == cfYear) {
        FYears.clear();
    } else {
        const TCronFieldRange r = CronFieldRange(Field);
        first = r.First;
        last = r.Last;
        std::fill(FValues[size_t(Field)].begin(), FValues[size_t(Field)].end(), false);
    }
    for (const QString &item : Text.split(QLatin1Char(','))) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        int a = 0;
        if (!ReadNumber(dash < 0 ? item : item.left(dash), a))
            break;
        // An unreadable range end falls back to the start, so "5-" means 5, and a reversed range
        // is turned round, so "7-3" means 3 to 7. The loop then cuts to the field's limits: hours
        // "20-99" become 20 to 23.
        int b = a;
        if (dash >= 0 && !ReadNumber(item.mid(dash + 1), b))
            b = a;
        if (b < a)
            std::swap(a, b);
        for (int v = std::max(a, first); v <= std::min(b, last); ++v) {
            if (Field == cfYear)
                FYears.append(quint16(v));
            else
                FValues[size_t(Field)][size_t(v)] = true;
        }
    }
    // Overlapping items such as "2024-2026,2025" append a year twice. GetHasVal and the year
    // limits of the search rely on an ascending list without duplicates; the other fields are
    // flags and need no such step.
    if (Field == cfYear) {
        std::sort(FYears.begin(), FYears.end());
        FYears.erase(std::unique(FYears.begin(), FYears.end()), FYears.end());
    }
    const bool any = Field == cfYear ? !FYears.isEmpty()
                                     : std::find(FValues[size_t(Field)].begin(), FValues[size_t(Field)].end(),
                                                 true) != FValues[size_t(Field)].end();
    FSetFields = any ? FSetFields | (1 << Field) : FSetFields & ~(1 << Field);
    SetChanged();
}

// Spells out an unset field as its full range, apart from the year, which stays empty. If only one
// of day and weekday is set, the other stays empty too: DayMatches joins the two with "or", so a
// full weekday range beside day 15 would match every day.
QString TCron::GetDBFieldText(TCronField Field) const
{
    if (IsSet(Field))
        return GetFieldText(Field);
    if (Field == cfYear)
        return QString();
    if (Field == cfDay && IsSet(cfWDay))
        return QString();
    if (Field == cfWDay && IsSet(cfDay))
        return QString();
    const TCronFieldRange r = CronFieldRange(Field);
    return QStringLiteral("%1-%2").arg(r.First).arg(r.Last);
}

void TCron::SetAction(int Value)
{
    if (Value == FAction)
        return;
    FAction = Value;
    SetChanged();
}

void TCron::SetActionType(int Value)
{
    if (Value == FActionType)
        return;
    FActionType = Value;
    SetChanged();
}

bool TCron::DayMatches(int Year, int Month, int Day, int WeekDay) const
{
    if (IsSet(cfYear) && !GetHasVal(cfYear, Year))
        return false;
    if (IsSet(cfMonth) && !GetHasVal(cfMonth, Month))
        return false;
    const bool days = IsSet(cfDay);
    const bool weekDays = IsSet(cfWDay);
    // With both set, either one is enough: day 13 with weekday 5 fires on every 13th and on every
    // Friday. Weekdays count from Monday as 1, as QDate does.
    if (days && weekDays)
        return GetHasVal(cfDay, Day) || GetHasVal(cfWDay, WeekDay);
    if (days)
        return GetHasVal(cfDay, Day);
    if (weekDays)
        return GetHasVal(cfWDay, WeekDay);
    return true;
}

// Minute counts from midnight. With hour 8 and minutes 0 and 30 on, 495 (08:15) gives 510 (08:30),
// and 511 gives -1 as no later hour is on. Only the starting hour begins at its minute part; later
// hours begin at 0.
int TCron::FirstMinuteFrom(int Minute) const
{
    for (int h = Minute / 60; h < 24; ++h) {
        if (!GetHasVal(cfHour, h))
            continue;
        for (int m = h == Minute / 60 ? Minute % 60 : 0; m < 60; ++m) {
            if (GetHasVal(cfMinute, m))
                return h * 60 + m;
        }
    }
    return -1;
}

// Mirror of FirstMinuteFrom: with hour 8 and minutes 0 and 30 on, 495 gives 480. Earlier hours are
// searched from minute 59 down.
int TCron::LastMinuteUpTo(int Minute) const
{
    for (int h = Minute / 60; h >= 0; --h) {
        if (!GetHasVal(cfHour, h))
            continue;
        for (int m = h == Minute / 60 ? Minute % 60 : 59; m >= 0; --m) {
            if (GetHasVal(cfMinute, m))
                return h * 60 + m;
        }
    }
    return -1;
}

TDateTime TCron::NextTime(TDateTime Moment) const
{
    if (!IsSet(cfHour) || !IsSet(cfMinute) || !IsValidDateTime(Moment))
        return DateTimeNotSet;
    QDate date = DateTimeToQDate(Moment);
    // Rounds up to a full minute, so a firing is not reported before Moment: 08:15:00.000 stays
    // 495 and 08:15:00.001 becomes 496. After 23:59:00 the result is 1440, which moves on to the
    // next day at 0.
    int minute = int((MillisOfDay(Moment) + 59999) / 60000);
    if (minute >= 24 * 60) {
        date = date.addDays(1);
        minute = 0;
    }
    QDate limit = date.addYears(SearchYears);
    // The bit guarantees that FYears is not empty, so first() and last() may be used. The years
    // then replace the default limit, and a start before the first year jumps to its 1 January at
    // 00:00.
    if (IsSet(cfYear)) {
        if (FYears.last() < date.year())
            return DateTimeNotSet;
        limit = QDate(FYears.last(), 12, 31);
        if (date.year() < FYears.first()) {
            date = QDate(FYears.first(), 1, 1);
            minute = 0;
        }
    }
    // Only the first day starts at the given minute; the loop step resets it to 0 also after a
    // continue. A pattern without a real day, such as 30 February, ends at the limit.
    for (; date.isValid() && date <= limit; date = date.addDays(1), minute = 0) {
        if (!DayMatches(date.year(), date.month(), date.day(), date.dayOfWeek()))
            continue;
        const int m = FirstMinuteFrom(minute);
        if (m >= 0)
            return ComposeDateTime(QDateToDateTime(date), m / 1440.0);
    }
    return DateTimeNotSet;
}

TDateTime TCron::PrevTime(TDateTime Moment) const
{
    if (!IsSet(cfHour) || !IsSet(cfMinute) || !IsValidDateTime(Moment))
        return DateTimeNotSet;
    QDate date = DateTimeToQDate(Moment);
    // Rounds down, so 08:15:59 still counts as 08:15. If the time rounds up to 24:00, minute is
    // 1440 and its hour 24 is off in GetHasVal, so the search begins at 23:59.
    int minute = int(MillisOfDay(Moment) / 60000);
    QDate limit = date.addYears(-SearchYears);
    if (IsSet(cfYear)) {
        if (FYears.first() > date.year())
            return DateTimeNotSet;
        limit = QDate(FYears.first(), 1, 1);
        if (date.year() > FYears.last()) {
            date = QDate(FYears.last(), 12, 31);
            minute = 24 * 60 - 1;
        }
    }
    for (; date.isValid() && date >= limit; date = date.addDays(-1), minute = 24 * 60 - 1) {
        if (!DayMatches(date.year(), date.month(), date.day(), date.dayOfWeek()))
            continue;
        const int m = LastMinuteUpTo(minute);
        if (m >= 0)
            return ComposeDateTime(QDateToDateTime(date), m / 1440.0);
    }
    return DateTimeNotSet;
}

void TCron::SetOwner(TRQObject *Value)
{
    TXKQObject::SetOwner(Value);
    FOwnerId = Value ? Value->Id() : 0;
}

void TCron::Assign(const TRQObject &Template)
{
    const auto *other = dynamic_cast<const TCron *>(&Template);
    if (!other)
        return;
    // A timer that already has an owner keeps that owner's id; otherwise the template's id is
    // taken over. The timer's own id is not copied, and an object of another class changes
    // nothing.
    FOwnerId = Owner() ? Owner()->Id() : other->FOwnerId;
    FFlowObject = other->FFlowObject;
    FSetFields = other->FSetFields;
    FAction = other->FAction;
    FActionType = other->FActionType;
    FYears = other->FYears;
    FValues = other->FValues;
}

QString TCron::GetCategory() const
{
    return QStringLiteral("Timers");
}

void TCron::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsCronJobs_2"),
                   {QStringLiteral("Year"),
                    GetDBFieldText(cfYear),
                    QStringLiteral("Month"),
                    GetDBFieldText(cfMonth),
                    QStringLiteral("Day"),
                    GetDBFieldText(cfDay),
                    QStringLiteral("Weekday"),
                    GetDBFieldText(cfWDay),
                    QStringLiteral("Hour"),
                    GetDBFieldText(cfHour),
                    QStringLiteral("Minute"),
                    GetDBFieldText(cfMinute),
                    QStringLiteral("ActionType"),
                    FActionType,
                    QStringLiteral("Action"),
                    FAction,
                    QStringLiteral("DialogFlowId"),
                    FFlowObject ? FFlowObject->FlowId() : 0,
                    QStringLiteral("DialogObjectId"),
                    GetIdOrZero(FFlowObject),
                    QStringLiteral("ObjectSubId"),
                    FOwnerId},
                   QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, {QStringLiteral("CronJobId"), QStringLiteral("INT")}});
}

void TCron::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdCronJobs_2"),
                   {QStringLiteral("CronJobId"), Id(), QStringLiteral("Year"), GetDBFieldText(cfYear),
                    QStringLiteral("Month"), GetDBFieldText(cfMonth), QStringLiteral("Day"),
                    GetDBFieldText(cfDay), QStringLiteral("Weekday"), GetDBFieldText(cfWDay),
                    QStringLiteral("Hour"), GetDBFieldText(cfHour), QStringLiteral("Minute"),
                    GetDBFieldText(cfMinute), QStringLiteral("Action"), FAction},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TCron::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelCronJobs_2"), {QStringLiteral("CronJobId"), Id()}, QString(), 0,
                   nullptr, this, {140311}, {DBParam::FaultMessage});
}

// CronJobId is the output parameter requested in BatchAdd. It is stored before the base class
// finishes, because BatchMod and BatchDel address the row by it; a failed insert leaves the id as
// it was.
void TCron::BatchAddDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    qint64 id = 0;
    if (Call.GetOutParamInt(QStringLiteral("CronJobId"), id))
        SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

// --- TCronList ---

TCronList::TCronList()
{
    // List order matters here: ExtractFor takes the first match, and of timers firing at the same
    // instant the last one wins.
    SetSorted(false);
    SetShowMode(smDB);
}

// The caller gets the timer out of the list and takes it over. Calling until null collects all
// timers of one owner and action type. The method returns right after the extraction, so the
// shifted indexes do no harm.
TCron *TCronList::ExtractFor(TRQObject *Owner, int ActionType)
{
    const int ownerId = Owner ? Owner->Id() : 0;
    for (int i = 0; i < Count(); ++i) {
        TCron *cron = GetItem(i);
        if (cron && cron->OwnerId() == ownerId && cron->ActionType() == ActionType) {
            ExtractByIndex(i);
            cron->SetOwner(Owner);
            return cron;
        }
    }
    return nullptr;
}

// Moment is both question and answer, so it is overwritten only after the loop: every timer must
// be asked from the same start. If two timers fire at 08:00 with actions 1 and 0, the second is
// returned and Conflict is true.
TCron *TCronList::NextFiring(TDateTime &Moment, bool &Conflict, bool SkipDeleted) const
{
    TCron *found = nullptr;
    TDateTime best = DateTimeNotSet;
    Conflict = false;
    for (int i = 0; i < Count(); ++i) {
        TCron *cron = GetItem(i);
        if (SkipDeleted && cron->IsDeleted())
            continue;
        const TDateTime t = cron->NextTime(Moment);
        if (!IsValidDateTime(t))
            continue;
        if (!found || t < best) {
            Conflict = false;
            found = cron;
            // Comparing for equality works because both times are built the same way from a date
            // and a whole minute.
            best = t;
        } else if (t == best) {
            Conflict = cron->Action() != found->Action();
            found = cron;
        }
    }
    Moment = found ? best : DateTimeNotSet;
    return found;
}

TCron *TCronList::PrevFiring(TDateTime &Moment, bool &Conflict, bool SkipDeleted) const
{
    TCron *found = nullptr;
    TDateTime best = DateTimeNotSet;
    Conflict = false;
    for (int i = 0; i < Count(); ++i) {
        TCron *cron = GetItem(i);
        if (SkipDeleted && cron->IsDeleted())
            continue;
        const TDateTime t = cron->PrevTime(Moment);
        if (!IsValidDateTime(t))
            continue;
        if (!found || t > best) {
            Conflict = false;
            found = cron;
            best = t;
        } else if (t == best) {
            Conflict = cron->Action() != found->Action();
            found = cron;
        }
    }
    Moment = found ? best : DateTimeNotSet;
    return found;
}

bool TCronList::AllSaved() const
{
    for (int i = 0; i < Count(); ++i) {
        const TRQObject *o = GetRQObject(i);
        // Removed timers do not count as unsaved, nor do empty entries.
        if (o && !o->IsSaved() && !o->IsRemoved())
            return false;
    }
    return true;
}
