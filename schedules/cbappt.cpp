/*
 * Keeps an area's callback booking schedules in memory and moves them between the server and the
 * objects that edit them. LoadAll of the schedule list builds the schedules first, then hangs sub
 * areas, exception days and time spans on them by schedule name, and finally marks everything
 * saved. Edits mark the objects changed; Save of a schedule then writes its own row with the seven
 * week days, after it the exception days, and last the sub area links. A day is a list of minute
 * spans ordered by start, and an exception day takes the place of the week day of its date when a
 * bookable span is sought. Options, dates and the booking stop are held in encoded numbers that
 * are turned back into server texts on saving.
 */
#include "cbappt.h"

#include "campaigns/callrecord.h"

#include "base/constants.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/adminlog.h"
#include "connection/vqconnection.h"
#include "model/appsrvwrite.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "model/udata.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString CBApptModule = QStringLiteral("TCBApptSchedule");
const QString CBApptListModule = QStringLiteral("TCBApptScheduleList");
const QString CBApptAreaFilter = QStringLiteral("filterByOrgAndAccess");

// The position in this table is the stored option index. The last two entries share the text
// "all", and reading takes the first match, so the entry without feedback must stand before the
// one with it; present_time_option then decides between them.
const CBAppt::TChangeOption CBApptChangeOptions[CBAppt::ChangeOptionCount] = {
    {"onlyAccept", false, "None"},
    {"earlier", false, "Request earlier time"},
    {"later", false, "Request later time"},
    {"earlierAndLater", false, "Request earlier or later time"},
    {"all", false, "Enter arbitrary time"},
    {"all", true, "Enter arbitrary time - with verbal feedback"},
};

// The position is the stored index and the first text is what the server's cid_option holds, so
// order and texts must stay in step with the index constants.
const CBAppt::TCidOption CBApptCidOptions[CBAppt::CidOptionCount] = {
    {"none", "None"},
    {"socialNr10", "10 digit social security number"},
    {"socialNr12", "12 digit social security number"},
    {"cid", "Arbitrary customer ID"},
};

// Monday 0 of a day.
int CBApptWeekDay(TDateTime Date)
{
    // Qt counts Monday as 1 and Sunday as 7; minus 1 this fits the index of the week days, 0 to 6.
    return DateTimeToQDate(DateOf(Date)).dayOfWeek() - 1;
}

QString CBApptFieldText(const IProviderDataSet &Row, const QString &Name)
{
    // A null field and an empty text look the same to the callers.
    const QVariant v = Row.FieldValue(Name);
    return v.isNull() ? QString() : v.toString();
}

int CBApptFieldInt(const IProviderDataSet &Row, const QString &Name)
{
    // QVariant turns null and text that is no number into 0, so flags compared with 1 read as off
    // in both cases.
    return Row.FieldValue(Name).toInt();
}

} // namespace

// ---- CBAppt ------------------------------------------------------------------------------------------------

namespace CBAppt {

TSubAreaList::TSubAreaList()
{
    SetSorted(false);
    SetShowMode(smDB);
}

TSubArea *TSubAreaList::GetItem(int Index) const
{
    return static_cast<TSubArea *>(GetRQObject(Index));
}

const TChangeOption &ChangeOption(int Index)
{
    // Clamping makes any index valid for the table, but it also turns -1, an unknown option, into
    // entry 0. Callers that must keep an unknown text have to test for a negative index first, as
    // ChangeOptionText does.
    return CBApptChangeOptions[std::clamp(Index, 0, ChangeOptionCount - 1)];
}

const TCidOption &CidOption(int Index)
{
    // Same clamping as for the change options: -1 would give the entry "none".
    return CBApptCidOptions[std::clamp(Index, 0, CidOptionCount - 1)];
}

QString MinuteText(int Minute)
{
    // Both parts are padded to two digits: 545 becomes "09:05" and the end of the day, 1440,
    // becomes "24:00", which MinuteOfText reads back.
    return QStringLiteral("%1:%2")
        .arg(Minute / 60, 2, 10, QLatin1Char('0'))
        .arg(Minute % 60, 2, 10, QLatin1Char('0'));
}

// Gives the minute of the day, or -1 for text that is not hours and minutes. "24:00" is accepted
// as 1440 so that a span can end at midnight; "24:01" would be 1441 and is refused, as is
// "08:30:00" with its three parts.
int MinuteOfText(const QString &Text)
{
    const QStringList parts = Text.trimmed().split(u':');
    if (parts.size() != 2)
        return -1;
    bool okH = false, okM = false;
    const int h = parts.at(0).toInt(&okH);
    const int m = parts.at(1).toInt(&okM);
    if (!okH || !okM || h < 0 || m < 0 || m > 59 || h * 60 + m > 1440)
        return -1;
    return h * 60 + m;
}

} // namespace CBAppt

// ---- TCBApptSpan -------------------------------------------------------------------------------------------

TCBApptSpan::TCBApptSpan(TCBApptSpanList *List, int Start, int End, int SlotsInParallel, int BookingHorizon,
                         int SlotLength)
    : TMinuteSpan(List, Start, End, nullptr), FSlotsInParallel(SlotsInParallel),
      FBookingHorizon(BookingHorizon), FSlotLength(SlotLength)
{
}

TCBApptSpanList *TCBApptSpan::SpanList() const
{
    // The constructor takes a TCBApptSpanList, so the list behind the base class has this type.
    return static_cast<TCBApptSpanList *>(List());
}

void TCBApptSpan::SetSlotsInParallel(int Value)
{
    // An equal value returns early, so setting what is already there reports no change; the other
    // two setters keep the same rule.
    if (Value == FSlotsInParallel)
        return;
    FSlotsInParallel = Value;
    Changed();
}

void TCBApptSpan::SetBookingHorizon(int Value)
{
    if (Value == FBookingHorizon)
        return;
    FBookingHorizon = Value;
    Changed();
}

void TCBApptSpan::SetSlotLength(int Value)
{
    if (Value == FSlotLength)
        return;
    FSlotLength = Value;
    Changed();
}

// Counts whole slots only. A span from 08:00 to 09:50 with slots of 20 minutes has 110 / 20 = 5
// slots, and TrailingMinutes gives the 10 minutes left over. A slot length of 0 or less gives 0
// instead of a division by zero.
int TCBApptSpan::SlotCount() const
{
    return FSlotLength > 0 ? (End() - Start()) / FSlotLength : 0;
}

int TCBApptSpan::TrailingMinutes() const
{
    return FSlotLength > 0 ? (End() - Start()) % FSlotLength : 0;
}

// Five fields in a fixed order: slot length, start, end, slots in parallel, booking horizon, for
// example "20~08:00~12:00~2~14". A day joins its spans with the same separator, so the server can
// tell spans apart only by counting five fields each.
QString TCBApptSpan::DBString() const
{
    return QStringList{QString::number(FSlotLength), CBAppt::MinuteText(Start()), CBAppt::MinuteText(End()),
                       QString::number(FSlotsInParallel), QString::number(FBookingHorizon)}
        .join(u'~');
}

// Spans may be merged only when these three numbers agree, since a merged span can carry just one
// set of them.
bool TCBApptSpan::SameNumbers(const TCBApptSpan &Other) const
{
    return FSlotsInParallel == Other.FSlotsInParallel && FBookingHorizon == Other.FBookingHorizon &&
           FSlotLength == Other.FSlotLength;
}

// Merges touching neighbours with equal numbers into this span, so the caller's pointer stays the
// surviving one; AddSpan by contrast may keep the neighbour. With 480-600 before and 720-780
// after, a span 600-720 ends up as 480-780. Neighbours that leave a gap are not joined.
void TCBApptSpan::JoinNeighbours()
{
    TCBApptSpanList *list = SpanList();
    if (!list)
        return;
    int i = list->IndexOfSpan(this);
    if (i < 0)
        return;
    if (i > 0) {
        TCBApptSpan *prev = list->GetSpan(i - 1);
        if (prev->SameNumbers(*this) && prev->End() == Start()) {
            SetStart(prev->Start());
            list->RemoveSpan(i - 1);
            // Removing the previous span moved this one down by one place, and the search for the
            // next neighbour counts from here.
            --i;
        }
    }
    if (i + 1 < list->Count()) {
        TCBApptSpan *next = list->GetSpan(i + 1);
        if (next->SameNumbers(*this) && next->Start() == End()) {
            SetEnd(next->End());
            list->RemoveSpan(i + 1);
        }
    }
}

// ---- TCBApptSpanList ---------------------------------------------------------------------------------------

TCBApptSpan *TCBApptSpanList::GetSpan(int Index) const
{
    return static_cast<TCBApptSpan *>(TSpanList::GetSpan(Index));
}

MinuteSpans::TMinuteSpan *TCBApptSpanList::CreateSpan(int Start, int End, TRQObject *)
{
    return new TCBApptSpan(this, Start, End);
}

// Compares pointers, not contents, so an equal span in another list is not found; the result is
// then -1.
int TCBApptSpanList::IndexOfSpan(const TCBApptSpan *Span) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetSpan(i) == Span)
            return i;
    }
    return -1;
}

// Frees the minutes from Start to End and keeps what lies outside with its numbers. Cutting
// 540-600 out of 480-720 leaves 480-540 and 600-720. It relies on the spans being ordered by start
// and not overlapping.
void TCBApptSpanList::CutSpans(int Start, int End)
{
    const int c = LastStartingBefore(Start);
    int i = c + 1;
    if (c >= 0) {
        TCBApptSpan *span = GetSpan(c);
        // The span reaches beyond the range on both sides, so its right part becomes a span of its
        // own. This has to happen before the end is shortened below, because the old end is read
        // here.
        if (End < span->End()) {
            Insert(i, new TCBApptSpan(this, End, span->End(), span->SlotsInParallel(), span->BookingHorizon(),
                                      span->SlotLength()));
        }
        if (Start < span->End())
            span->SetEnd(Start);
    }
    // The spans that start inside the range: one that reaches past it keeps its tail and ends the
    // search, the others go. The index stays put after a removal because the next span moves into
    // its place.
    while (i < Count() && GetSpan(i)->Start() < End) {
        TCBApptSpan *span = GetSpan(i);
        if (End < span->End()) {
            span->SetStart(End);
            break;
        }
        RemoveAt(i);
    }
}

void TCBApptSpanList::ClearRange(int A, int B)
{
    // An empty or reversed range clears nothing; AddSpan therefore puts its bounds in order before
    // calling this.
    if (A < B)
        CutSpans(A, B);
}

// Puts a span over whatever was there and merges it with touching neighbours of equal numbers. The
// result may be the earlier neighbour, grown, and not the new span, so callers must go on with the
// returned pointer. Equal bounds add nothing and return null; reversed bounds are swapped.
TCBApptSpan *TCBApptSpanList::AddSpan(int A, int B, int SlotsInParallel, int BookingHorizon, int SlotLength)
{
    if (A == B)
        return nullptr;
    if (B < A)
        std::swap(A, B);
    ClearRange(A, B);
    // Looked up after clearing, since clearing can remove or split spans and so shift the
    // positions.
    const int at = LastStartingBefore(A) + 1;
    auto *added = new TCBApptSpan(this, A, B, SlotsInParallel, BookingHorizon, SlotLength);
    Insert(at, added);
    TCBApptSpan *growing = added;
    int i = at + 1;
    if (at > 0) {
        TCBApptSpan *prev = GetSpan(at - 1);
        // The previous span swallows the new one. With 480-600 present, adding 600-720 leaves
        // 480-720; the new span is taken out again and must not be used after this, which is why
        // growing changes over to the previous span.
        if (prev->End() == A && prev->SameNumbers(*added)) {
            prev->SetEnd(B);
            RemoveAt(at);
            growing = prev;
            i = at;
        }
    }
    // Continues with the spans to the right as long as they touch. If 720-780 with equal numbers
    // follows in the example above, the result is 480-780. A gap or a different number ends the
    // merge.
    while (i < Count()) {
        TCBApptSpan *next = GetSpan(i);
        if (next->Start() > growing->End() || !next->SameNumbers(*growing))
            break;
        if (next->End() > growing->End())
            growing->SetEnd(next->End());
        RemoveAt(i);
    }
    return growing;
}

// Adds at the end without clearing, ordering or joining, so the caller must supply spans in start
// order and without overlap; CutSpans depends on that order.
TCBApptSpan *TCBApptSpanList::AppendSpan(int A, int B, int SlotsInParallel, int BookingHorizon, int SlotLength)
{
    auto *span = new TCBApptSpan(this, A, B, SlotsInParallel, BookingHorizon, SlotLength);
    Insert(Count(), span);
    return span;
}

void TCBApptSpanList::CopyFrom(const TCBApptSpanList &List)
{
    // Emptied before reading, so the source must be a different list. Spans are appended one by
    // one, which keeps touching spans with equal numbers apart just as they are in the source.
    Clear();
    for (int i = 0; i < List.Count(); ++i) {
        const TCBApptSpan *s = List.GetSpan(i);
        AppendSpan(s->Start(), s->End(), s->SlotsInParallel(), s->BookingHorizon(), s->SlotLength());
    }
}

// ---- TCBApptDay --------------------------------------------------------------------------------------------

TCBApptDay::TCBApptDay(TRQObject *Owner)
    : TRQObject(QString(), QString(), Owner ? Owner->OrgArea() : nullptr, QString(), true),
      FSpans(std::make_unique<TCBApptSpanList>(this))
{
    SetOwner(Owner);
}

TCBApptDay::~TCBApptDay() = default;

TCBApptSchedule *TCBApptDay::Schedule() const
{
    // Null when there is no owner or the owner is not a schedule; callers have to test it.
    return dynamic_cast<TCBApptSchedule *>(Owner());
}

// A day without spans gives an empty text.
QString TCBApptDay::DBString() const
{
    QStringList parts;
    for (int i = 0; i < FSpans->Count(); ++i)
        parts << FSpans->GetSpan(i)->DBString();
    return parts.join(u'~');
}

// Adds up parallel slots times whole slots: a span with 5 slots and 2 in parallel plus one with 6
// slots and 1 in parallel give 10 + 6 = 16. Trailing minutes do not count.
int TCBApptDay::Capacity() const
{
    int sum = 0;
    for (int i = 0; i < FSpans->Count(); ++i)
        sum += FSpans->GetSpan(i)->SlotsInParallel() * FSpans->GetSpan(i)->SlotCount();
    return sum;
}

void TCBApptDay::Assign(const TRQObject &Source)
{
    // Copies the spans alone; a source of another type is ignored without a message.
    if (const auto *d = dynamic_cast<const TCBApptDay *>(&Source))
        FSpans->CopyFrom(*d->FSpans);
}

void TCBApptDay::ReadFromDataSet(const IProviderDataSet &)
{
    // No value is taken from the row. Its arrival just marks the day saved; the spans follow in
    // ReadIntervals.
    SetSaved();
}

// ---- TCBApptXDay -------------------------------------------------------------------------------------------

TCBApptXDay::TCBApptXDay(TRQObject *Owner) : TCBApptDay(Owner) {}

// Makes a new exception day that starts with the spans of its week day. It is not put into the
// schedule's list here, so the caller has to add it or delete it.
TCBApptXDay *TCBApptXDay::Create(TCBApptSchedule *Schedule, const QString &Description, TDateTime Date)
{
    auto *x = new TCBApptXDay(Schedule);
    const TDateTime day = DateOf(Date);
    x->SetDBName(DateToDBStr(day));
    x->FStoredDate = day;
    x->FDescription = Description;
    // SetDate returns early for an unchanged date and would then copy no spans. A value that
    // surely differs is set first: 0 for a normal day, otherwise the day before.
    x->FDate = day > 0 ? 0 : day - 1;
    x->SetDate(day);
    return x;
}

// Makes the date both the current and the stored one, so that saving sees no move. The database
// name must be this date in database form, since ReadIntervals finds the day by it. Unlike SetDate
// this copies no week day spans and marks nothing changed.
void TCBApptXDay::SetLoadedDate(TDateTime Date)
{
    FStoredDate = FDate = DateOf(Date);
    SetDBName(DateToDBStr(FDate));
    SetGuiName(DateToIsoStr(FDate));
}

// Moves the day. The stored date and the database name stay as they were, because saving needs
// them to delete the row under its old date.
void TCBApptXDay::SetDate(TDateTime Date)
{
    const TDateTime day = DateOf(Date);
    if (day == FDate)
        return;
    FDate = day;
    SetGuiName(DateToIsoStr(FDate));
    TCBApptSchedule *schedule = Schedule();
    // Only a new day whose spans nobody has touched follows the week day of its new date. Moving
    // it from a Monday to a Tuesday replaces the Monday spans with the Tuesday ones; once spans
    // were edited, or for a stored day, they are kept.
    if (IsNew() && !IsChildChanged() && schedule) {
        Spans().CopyFrom(schedule->GetDay(CBApptWeekDay(FDate))->Spans());
        // The copy does not count as the administrator's change of the spans: back to plain new.
        TRQObject::SetSaved();
        SetNew();
    }
    SetChanged();
}

void TCBApptXDay::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

// The stored date is copied along with the current one, so a copy of a moved day still knows which
// row it has to replace.
void TCBApptXDay::Assign(const TRQObject &Source)
{
    TCBApptDay::Assign(Source);
    if (const auto *x = dynamic_cast<const TCBApptXDay *>(&Source)) {
        FStoredDate = x->FStoredDate;
        FDate = x->FDate;
        FDescription = x->FDescription;
        SetDBName(x->DBName());
        SetGuiName(x->GuiName());
    }
}

// Log entries of an exception day carry the name of its schedule, and the date goes into the
// description.
QString TCBApptXDay::GetLogName() const
{
    const TCBApptSchedule *s = Schedule();
    return s ? s->GetLogName() : QString();
}

QString TCBApptXDay::GetLogGuiDescription() const
{
    return DateToIsoStr(FDate);
}

// ---- TCBApptXDayList ---------------------------------------------------------------------------------------

TCBApptXDayList::TCBApptXDayList()
{
    SetSorted(false);
}

void TCBApptXDayList::SortByDate()
{
    CustomSort([](const TRQObject *a, const TRQObject *b) {
        return DateOf(static_cast<const TCBApptXDay *>(a)->Date()) <
               DateOf(static_cast<const TCBApptXDay *>(b)->Date());
    });
}

// Compares whole days and ignores the time. The search runs from the end, so of two entries with
// the same date the later one in the list is found.
int TCBApptXDayList::IndexOfDate(TDateTime Date) const
{
    const TDateTime day = DateOf(Date);
    for (int i = Count() - 1; i >= 0; --i) {
        if (DateOf(GetItem(i)->Date()) == day)
            return i;
    }
    return -1;
}

// Finds the first date from Date on that no other exception day occupies. With days on 10, 11 and
// 13, starting at 10 gives 12. The list is left sorted by date, which the walk needs, and Skip
// lets a day being edited keep its own date.
TDateTime TCBApptXDayList::FirstFreeDate(const TCBApptXDay *Skip, TDateTime Date)
{
    SortByDate();
    TDateTime candidate = DateOf(Date);
    for (int i = 0; i < Count(); ++i) {
        const TCBApptXDay *x = GetItem(i);
        if (x == Skip)
            continue;
        const TDateTime day = DateOf(x->Date());
        // The days ascend, so the first one after the candidate proves the candidate is free.
        if (candidate > 0 && day > candidate)
            break;
        // Dates before the candidate never take it back.
        if (candidate > 0 && day < candidate)
            continue;
        // The day is taken, or there is no valid candidate yet: go on with the day after it. A
        // start of 0 therefore leads to the day after the first exception day.
        candidate = day + 1;
    }
    return candidate;
}

// ---- TCBAppt -----------------------------------------------------------------------------------------------

TCBAppt::TCBAppt(TCallRecord *Record) : FRecord(Record)
{
    // Without a record the appointment stays empty and is not marked saved.
    if (!FRecord)
        return;
    try {
        FStart = DBStrToDateTime(FRecord->FieldValue(QStringLiteral("dateTimeStart")));
        const TDateTime stop = DBStrToDateTime(FRecord->FieldValue(QStringLiteral("dateTimeStop")));
        // The duration needs both times. The difference is in days, so 1440 turns it into minutes,
        // and rounding absorbs the inexact fraction: half an hour is about 0.0208333 days and
        // gives 30.
        if (FStart > DateTimeNotSet && stop > DateTimeNotSet)
            FDuration = int(std::lround((stop - FStart) * 1440.0));
    } catch (const std::exception &e) {
        // A time that cannot be read is only logged. The appointment still exists with what was
        // read before, so one bad record does not stop the loading of the others.
        LogDebug(QStringLiteral("TCBAppt"), QStringLiteral("Create"), GetExceptionMessage(e));
    }
    SetDBName(FRecord->DBName());
    SetSaved();
}

TCBAppt::~TCBAppt()
{
    // The appointment owns its call record, which LoadAppointments takes out of the record list
    // for it.
    delete FRecord;
}

// ---- TCBApptList -------------------------------------------------------------------------------------------

TCBApptList::TCBApptList()
{
    SetSorted(false);
}

TCBApptList::~TCBApptList()
{
    FreeObjects();
}

void TCBApptList::SortByStart()
{
    CustomSort([](const TRQObject *a, const TRQObject *b) {
        return static_cast<const TCBAppt *>(a)->Start() < static_cast<const TCBAppt *>(b)->Start();
    });
}

// Binary search for the appointment at a time or, failing that, the last one before it; -1 when
// none starts that early. With starts at 9:00, 10:00 and 11:00, 10:30 gives index 1. The list must
// have been sorted with SortByStart.
int TCBApptList::IndexOfTime(TDateTime DateTime) const
{
    int lo = 0, hi = Count() - 1, found = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const TDateTime start = GetItem(mid)->Start();
        if (start == DateTime)
            return mid;
        if (start < DateTime) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// ---- TCBApptSchedule ---------------------------------------------------------------------------------------

TCBApptSchedule::TCBApptSchedule(TCBApptScheduleList *List)
    : TRQObject(QString(), QString(), List ? List->Area() : nullptr, QString(), true), FList(List)
{
    // The seven days exist from the start, so the day accessors and the saving code need no null
    // tests.
    for (auto &d : FDays)
        d = std::make_unique<TCBApptDay>(this);
    FXDays.SetOwner(this);
}

TCBApptSchedule::~TCBApptSchedule()
{
    // The sub areas hold pointers to this schedule and must drop them before it goes. Both lists
    // are walked, since a sub area taken off but not yet saved is found only among the stored
    // ones.
    for (CBAppt::TSubAreaList *l : {&FSubAreas, &FStoredSubAreas}) {
        for (int i = 0; i < l->Count(); ++i)
            l->GetItem(i)->Objects(otCbAppt).Remove(this);
    }
    FXDays.FreeObjects();
    FAppts.FreeObjects();
}

QString TCBApptSchedule::ChangeOptionText() const
{
    // An index of -1 stands for a server text that is not in the table; that text is sent back as
    // it came, so saving does not lose it.
    return FChangeOption < 0 ? FUnknownChangeOption
                             : QString::fromLatin1(CBAppt::ChangeOption(FChangeOption).DBText);
}

QString TCBApptSchedule::CidOptionText() const
{
    return FCidOption < 0 ? FUnknownCidOption : QString::fromLatin1(CBAppt::CidOption(FCidOption).DBText);
}

void TCBApptSchedule::SetCancellingEnabled(bool Value)
{
    if (Value == FCancellingEnabled)
        return;
    FCancellingEnabled = Value;
    SetChanged();
}

void TCBApptSchedule::SetRebookingEnabled(bool Value)
{
    if (Value == FRebookingEnabled)
        return;
    FRebookingEnabled = Value;
    SetChanged();
}

void TCBApptSchedule::SetFreePrehandledSlots(bool Value)
{
    if (Value == FFreePrehandledSlots)
        return;
    FFreePrehandledSlots = Value;
    SetChanged();
}

void TCBApptSchedule::SetChangeOption(int Value)
{
    // Values outside the table are ignored, so an unknown option can be replaced only by a known
    // one and nobody can set -1 from outside.
    if (Value == FChangeOption || Value < 0 || Value >= CBAppt::ChangeOptionCount)
        return;
    FChangeOption = Value;
    SetChanged();
}

void TCBApptSchedule::SetCidOption(int Value)
{
    if (Value == FCidOption || Value < 0 || Value >= CBAppt::CidOptionCount)
        return;
    FCidOption = Value;
    SetChanged();
}

void TCBApptSchedule::SetComment(const QString &Value)
{
    SetStringField(Value, FComment);
}

void TCBApptSchedule::SetTask(TTask *Value)
{
    SetObjectField(Value, FTask);
}

// The sign of the stop value says whether booking is stopped, the size keeps the date. 45001 means
// stopped with last date 45000; reopening makes it -45001, and stopping again brings the same date
// back. The size 0.5 stands for no last date and gives the value a sign even then.
void TCBApptSchedule::SetStopped(bool On)
{
    if (On == (FStopValue > 0))
        return;
    FStopValue = -FStopValue;
    SetChanged();
}

// Value comes in the stored form, the last date plus 1, or 0.5 for no date. It is ignored while
// booking is open, since a positive value would stop it.
void TCBApptSchedule::SetStopDate(TDateTime Value)
{
    if (Value < 0 || FStopValue < 0 || Value == FStopValue)
        return;
    FStopValue = Value;
    SetChanged();
}

QString TCBApptSchedule::StopDateText() const
{
    // Undoes the plus 1 of the stored form: 45001 gives date 45000. Without a last date (0.5) and
    // while booking is open (negative) the text is empty.
    return FStopValue >= 1 ? DateToDBStr(FStopValue - 1) : QString();
}

// Fills the schedule from its row, setting the fields directly so that nothing is marked changed.
// The task is looked up in Tasks, which must therefore be loaded before and outlive its use here.
void TCBApptSchedule::ReadFromDataSet(const IProviderDataSet &Row, TTaskList *Tasks)
{
    SetSaved();
    const QString change = CBApptFieldText(Row, QStringLiteral("change_option"));
    FChangeOption = -1;
    for (int i = 0; i < CBAppt::ChangeOptionCount; ++i) {
        if (change == QString::fromLatin1(CBApptChangeOptions[i].DBText)) {
            FChangeOption = i;
            break;
        }
    }
    FComment = CBApptFieldText(Row, QStringLiteral("comment"));
    const QString name = CBApptFieldText(Row, QStringLiteral("appt_schedule_name"));
    SetDBName(name);
    SetGuiName(name);
    const QString cid = CBApptFieldText(Row, QStringLiteral("cid_option"));
    FCidOption = -1;
    for (int i = 0; i < CBAppt::CidOptionCount; ++i) {
        if (cid == QString::fromLatin1(CBApptCidOptions[i].DBText)) {
            FCidOption = i;
            break;
        }
    }
    if (FChangeOption < 0) {
        // The text is kept beside the index -1 so that ChangeOptionText can send it back.
        FUnknownChangeOption = change;
        LogDebug(ClassName(), QStringLiteral("ReadFromDataSet"),
                 QStringLiteral("%1: unknown change option \"%2\" kept as it is").arg(name, change));
    }
    if (FCidOption < 0) {
        FUnknownCidOption = cid;
        LogDebug(ClassName(), QStringLiteral("ReadFromDataSet"),
                 QStringLiteral("%1: unknown caller identification option \"%2\" kept as it is").arg(name, cid));
    }
    const QString errand = CBApptFieldText(Row, QStringLiteral("errand_id"));
    FTask = Tasks && !errand.isEmpty() ? static_cast<TTask *>(Tasks->GetByDBName(errand)) : nullptr;
    FFreePrehandledSlots = CBApptFieldInt(Row, QStringLiteral("free_prehandled_slots")) == 1;
    FCancellingEnabled = CBApptFieldInt(Row, QStringLiteral("cancelling_enabled")) == 1;
    FRebookingEnabled = CBApptFieldInt(Row, QStringLiteral("rebooking_enabled")) == 1;
    // The text search above always stops at the first "all" entry; the separate flag selects the
    // entry with verbal feedback.
    if (FChangeOption == CBAppt::ChangeOptionAll && CBApptFieldInt(Row, QStringLiteral("present_time_option")) == 1)
        FChangeOption = CBAppt::ChangeOptionAllPresentTime;
    if (CBApptFieldInt(Row, QStringLiteral("booking_enabled")) == 1) {
        // Booking is open; the negative half is the counterpart of a stop without a last date, so
        // SetStopped can simply turn the sign.
        FStopValue = -0.5;
    } else {
        FStopValue = 0.5;
        const QString last = CBApptFieldText(Row, QStringLiteral("booking_disabled_last_date")).trimmed();
        if (!last.isEmpty()) {
            bool read = false;
            try {
                const TDateTime d = DBStrToDate(last);
                if (d > 0) {
                    // One day is added so that the value is at least 1 and cannot be mistaken for
                    // 0.5: date 45000 is stored as 45001.
                    FStopValue = DateOf(d) + 1;
                    read = true;
                }
            } catch (const std::exception &) {
            }
            // An unreadable date leaves the 0.5 set above, so booking stays stopped without an end
            // rather than being opened.
            if (!read)
                LogDebug(ClassName(), QStringLiteral("ReadFromDataSet"),
                         QStringLiteral("Invalid date string: %1, defaulting to infinite stop").arg(last));
        }
    }
}

// Monday first; SaveSchedule sends them as schedule_weekday1 to schedule_weekday7.
QStringList TCBApptSchedule::DayTexts() const
{
    QStringList texts;
    for (const auto &d : FDays)
        texts << d->DBString();
    return texts;
}

void TCBApptSchedule::SaveSchedule()
{
    const bool isNew = IsNew();
    // The week days travel with the schedule's own row, so a changed day is enough to send it.
    // Changes in exception days or sub areas alone send nothing here.
    if (!isNew && !IsSelfChanged() && !DaysChanged())
        return;
    const QString proc = isNew ? QStringLiteral("ApptScheduleAdd4") : QStringLiteral("ApptScheduleChange4");
    const QString operation = isNew ? QStringLiteral("AddToDB") : QStringLiteral("ChangeInDB");
    // Names and values alternate in this list, so each name must be followed directly by its
    // value.
    QVariantList params;
    if (isNew)
        params << QStringLiteral("orgarea_name") << OrgName();
    params << QStringLiteral("appt_schedule_name") << GuiName() << QStringLiteral("errand_id")
           << (FTask ? FTask->DBName() : QString()) << QStringLiteral("present_time_option") << PresentTime()
           << QStringLiteral("change_option") << ChangeOptionText() << QStringLiteral("cid_option")
           << CidOptionText() << QStringLiteral("duplicate_option") << QStringLiteral("allowNewNumber")
           << QStringLiteral("comment") << FComment;
    const QStringList days = DayTexts();
    for (int i = 0; i < 7; ++i)
        params << QStringLiteral("schedule_weekday%1").arg(i + 1) << days.at(i);
    // The sign of the stop value becomes the flag. While booking is open the date text is empty,
    // so a remembered last date is not sent.
    params << QStringLiteral("booking_enabled") << (FStopValue > 0 ? 0 : 1)
           << QStringLiteral("booking_disabled_last_date") << StopDateText()
           << QStringLiteral("free_prehandled_slots") << FFreePrehandledSlots
           << QStringLiteral("rebooking_enabled") << FRebookingEnabled << QStringLiteral("cancelling_enabled")
           << FCancellingEnabled;
    const QString text = ArgsToText(params);
    int code = 0;
    try {
        TJSONHandle reply;
        code = isNew ? ModelSession().CallSPOut(QStringLiteral("ApptScheduleAdd4"), params, {}, reply)
                     : ModelSession().CallSPOut(QStringLiteral("ApptScheduleChange4"), params, {}, reply);
    } catch (const ERQDatabaseException &) {
        // Passed on unchanged to keep its error code; other exceptions are wrapped below with the
        // procedure and its arguments.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), operation, proc, text, this);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), operation, proc, text, this);
}

// Collects the exception day changes and their log entries in one batch. A day that is both new
// and deleted was never on the server and sends nothing.
void TCBApptSchedule::SaveExceptionDays()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveExceptionDays"));
    TVQConnection *conn = VQConnection();
    // The work place comes from the connection's log queue when there is a connection, otherwise
    // from the model session.
    const QString workPlace = conn ? conn->AdminLogQueue().WorkPlaceId() : ModelSession().WorkPlaceId();
    // The log entry goes into the same batch as the change it describes, so both belong to one
    // transaction.
    auto addLog = [&](TCBApptXDay *x, const QString &Operation) {
        TAdminLogEntry entry = AdminLogEntryOf(x, false);
        entry.Operation = Operation;
        batch->AddCall(QStringLiteral("AdminLogAdd2"), AdminLogParams(entry, workPlace), QString(), 0, nullptr, x);
    };
    auto addAdd = [&](TCBApptXDay *x) {
        batch->AddCall(QStringLiteral("ApptScheduleExceptionAdd2"),
                       {QStringLiteral("appt_schedule_name"), GuiName(), QStringLiteral("exception_date"),
                        DateToDBStr(x->Date()), QStringLiteral("schedule"), x->DBString(),
                        QStringLiteral("description"), x->Description()},
                       QString(), 0, nullptr, x);
        addLog(x, QStringLiteral("new"));
    };
    // Names the row by its stored date, not the current one, since a moved day is still filed
    // under the old date.
    auto addDel = [&](TCBApptXDay *x) {
        batch->AddCall(QStringLiteral("ApptScheduleExceptionDel2"),
                       {QStringLiteral("appt_schedule_name"), GuiName(), QStringLiteral("exception_date"),
                        DateToDBStr(x->StoredDate())},
                       QString(), 0, nullptr, x, {4});
        addLog(x, QStringLiteral("delete"));
    };
    for (int i = 0; i < FXDays.Count(); ++i) {
        TCBApptXDay *x = FXDays.GetItem(i);
        if (x->IsNew()) {
            if (!x->IsDeleted())
                addAdd(x);
        } else if (x->IsDeleted()) {
            addDel(x);
        } else if (x->IsChanged()) {
            // The date is the key of the row, so a move is a delete of the old date followed by an
            // add of the new one. A day moved from the 10th to the 12th sends both, with a log
            // entry for each.
            if (DateOf(x->Date()) != DateOf(x->StoredDate())) {
                addDel(x);
                addAdd(x);
            } else {
                batch->AddCall(QStringLiteral("ApptScheduleExceptionChange2"),
                               {QStringLiteral("appt_schedule_name"), GuiName(), QStringLiteral("exception_date"),
                                x->DBName(), QStringLiteral("schedule"), x->DBString(),
                                QStringLiteral("description"), x->Description()},
                               QString(), 0, nullptr, x);
                addLog(x, QStringLiteral("modify"));
            }
        }
    }
    // One transaction: a refused add of a moved date never leaves its stored date deleted.
    if (batch->HasCalls())
        batch->Execute(bmTransaction, true);
    // Reached only when the batch raised nothing, so a failed save keeps the deleted and changed
    // marks for another attempt. Walking backwards keeps the positions still to come valid while
    // days are taken out.
    for (int i = FXDays.Count() - 1; i >= 0; --i) {
        TCBApptXDay *x = FXDays.GetItem(i);
        if (x->IsDeleted()) {
            FXDays.DeleteIndex(i);
            delete x;
            continue;
        }
        // The stored date is now the current one.
        x->SetLoadedDate(x->Date());
        x->SetSaved();
    }
}

// Compares the current with the stored sub areas by database name and sends the differences in one
// transaction. The lists in memory are adjusted only after the commit, so a rollback leaves the
// differences in place.
void TCBApptSchedule::SaveSubAreas()
{
    QList<TSubArea *> added, removed;
    for (int i = 0; i < FSubAreas.Count(); ++i) {
        if (FStoredSubAreas.IndexOfDBName(FSubAreas.GetItem(i)->DBName()) < 0)
            added << FSubAreas.GetItem(i);
    }
    for (int i = 0; i < FStoredSubAreas.Count(); ++i) {
        if (FSubAreas.IndexOfDBName(FStoredSubAreas.GetItem(i)->DBName()) < 0)
            removed << FStoredSubAreas.GetItem(i);
    }
    if (added.isEmpty() && removed.isEmpty())
        return;
    QList<TSubArea *> gone; // connects answered "the sub area does not exist"
    ModelSession().BeginTransaction();
    try {
        for (TSubArea *s : added) {
            try {
                TSubArea::ConnectObject(s, this, otCbAppt, nullptr);
            } catch (const ERQDatabaseException &e) {
                // A sub area that no longer exists is noted and dropped after the commit; code 5
                // is accepted and the sub area stays in the list. Any other error rolls everything
                // back.
                if (e.ErrorCode() == 2)
                    gone << s;
                else if (e.ErrorCode() != 5)
                    throw;
            }
        }
        for (TSubArea *s : removed) {
            try {
                TSubArea::DisconnectObject(s, this, otCbAppt, nullptr);
            } catch (const ERQDatabaseException &e) {
                // For a disconnect both codes are accepted, and the sub area counts as removed.
                if (e.ErrorCode() != 2 && e.ErrorCode() != 5)
                    throw;
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Sub areas that turned out not to exist leave the list before it becomes the stored one, and
    // they drop their pointer to this schedule.
    for (TSubArea *s : gone) {
        FSubAreas.Remove(s);
        s->Objects(otCbAppt).Remove(this);
    }
    for (TSubArea *s : removed)
        s->Objects(otCbAppt).Remove(this);
    FStoredSubAreas.Clear();
    for (int i = 0; i < FSubAreas.Count(); ++i)
        FStoredSubAreas.Add(FSubAreas.GetItem(i));
    // One entry covers the whole list, however many sub areas were added or removed.
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), QStringLiteral("Sub area list"),
                               QStringLiteral("apptSchedule"));
}

// Writes whatever has changed. The schedule itself goes first because exception days and sub area
// links refer to it on the server, and a new one does not exist there before. A failure raises and
// skips the later steps and the change log.
void TCBApptSchedule::Save()
{
    if (IsSaved())
        return;
    if (IsDeleted()) {
        DelInDB();
        return;
    }
    SaveSchedule();
    SaveExceptionDays();
    SaveSubAreas();
    ModelSession().LogObjectChange(this, GetCategory());
}

void TCBApptSchedule::DelInDB()
{
    try {
        AppServerWrite(this, QStringLiteral("AApptScheduleDel"), QStringLiteral("DelInDB"),
                       {QStringLiteral("appt_schedule_name"), GuiName()});
    } catch (const ERQDatabaseException &e) {
        // Already gone counts as deleted.
        if (e.ErrorCode() != 3)
            throw;
    }
    // Logged even when the server answered that the schedule was already gone.
    ModelSession().LogObjectChange(this, GetCategory());
}

// Links a sub area both ways. A loaded one enters the stored list as well, so SaveSubAreas sees no
// difference; one added by hand enters only the current list and marks the schedule changed. Null
// and a name already present are ignored.
void TCBApptSchedule::AddSubArea(TSubArea *SubArea, bool Loaded)
{
    if (!SubArea || FSubAreas.IndexOfDBName(SubArea->DBName()) >= 0)
        return;
    FSubAreas.Add(SubArea);
    if (Loaded)
        FStoredSubAreas.Add(SubArea);
    else
        SetChildChanged(nullptr);
    if (!SubArea->Objects(otCbAppt).Contains(this))
        SubArea->Objects(otCbAppt).Add(this);
}

// A schedule needs a task and a valid display name.
bool TCBApptSchedule::IsValid() const
{
    return FTask && ValidGuiName(GuiName());
}

bool TCBApptSchedule::DaysChanged() const
{
    for (const auto &d : FDays) {
        if (!d->IsSaved())
            return true;
    }
    return false;
}

// An exception day, even one without spans, replaces the week day of its date.
TCBApptDay *TCBApptSchedule::DayForDate(TDateTime Date)
{
    const int x = FXDays.IndexOfDate(Date);
    if (x >= 0)
        return FXDays.GetItem(x);
    return GetDay(CBApptWeekDay(Date));
}

// Looks for the span that covers a time or, with SearchAhead, the next one that is not over yet.
// DaysAhead tells how many days later it lies, and IsException whether it comes from an exception
// day. Null means nothing was found.
TCBApptSpan *TCBApptSchedule::FindBookableSpan(TDateTime DateTime, bool SearchAhead, bool &IsException,
                                               int &DaysAhead)
{
    DaysAhead = 0;
    TDateTime day = DateOf(DateTime);
    // Rounded, because the fraction of a day is inexact and cutting it off could give a minute too
    // few.
    int minute = int(std::lround((DateTime - day) * 1440.0));
    int weekday = CBApptWeekDay(day);
    for (;;) {
        const int x = FXDays.IndexOfDate(day);
        const TCBApptSpanList &spans = x >= 0 ? FXDays.GetItem(x)->Spans() : GetDay(weekday)->Spans();
        int i = spans.IndexOfMinute(minute);
        // A span that ends at the minute is over.
        if (i >= 0 && spans.GetSpan(i)->End() <= minute)
            ++i;
        TCBApptSpan *found = nullptr;
        // Without SearchAhead a span that begins only after the minute does not count.
        if (i >= 0 && i < spans.Count() && (SearchAhead || minute >= spans.GetSpan(i)->Start()))
            found = spans.GetSpan(i);
        IsException = x >= 0 && found;
        // The search ends after looking 7 days ahead, which includes the same week day once more.
        // If Monday 08:00 to 12:00 is the only span, a search from Monday 15:00 finds it with
        // DaysAhead 7.
        if (found || DaysAhead > 6 || !SearchAhead)
            return found;
        day += 1;
        // On the following days the search starts at midnight, so that a morning span is not
        // passed over.
        minute = 0;
        weekday = (weekday + 1) % 7;
        ++DaysAhead;
    }
}

QString TCBApptSchedule::AppointmentConstraint() const
{
    QString name = GuiName();
    // Quotes are doubled so that a name such as Kid's stays a single text inside the condition.
    name.replace(QStringLiteral("'"), QStringLiteral("''"));
    // Later than yesterday 23:59:59 means from today's midnight on, so appointments earlier today
    // are still included.
    const QString yesterday = DateToDBStr(DateOf(Now()) - 1);
    return QStringLiteral("appointmentScheduleName = '") + name + QStringLiteral("'") + QStringLiteral(" AND ") +
           QStringLiteral("dateTimeStart") + QStringLiteral(" > '") + yesterday + QStringLiteral(" 23:59:59'") +
           QStringLiteral(" AND ") + QStringLiteral("contactSourceType") + QStringLiteral(" = 'callback'") +
           QStringLiteral(" AND ") + QStringLiteral("( ") + QStringLiteral("recordStatus") +
           QStringLiteral(" = 'active'") + QStringLiteral(" OR ") + QStringLiteral("recordStatus") +
           QStringLiteral(" = 'open'") + QStringLiteral(" )");
}

// Replaces the appointments with the active and open callbacks from today on. Errors are not
// raised: they are logged, the list is left empty and the result is false.
bool TCBApptSchedule::LoadAppointments()
{
    try {
        TCallRecordList *records = FList ? FList->CallRecords() : nullptr;
        if (!records)
            throw ERQException(ClassName(), QStringLiteral("LoadAppointments"),
                               QStringLiteral("The schedule belongs to no schedule list."));
        records->SearchFromDB(AppointmentConstraint(), 2147483647);
        FAppts.FreeObjects();
        while (records->Count() > 0) {
            // Taking the record out of the shared list hands it to the appointment, which deletes
            // it later; left in the list it would have two owners.
            auto *record = static_cast<TCallRecord *>(records->ExtractByIndex(0));
            TRQObjectList &fields = record->Fields();
            // Moves start time and outgoing address to the first two places. The order of the
            // pairs matters: place 0 is filled before place 1, so the second move does not push
            // the first field away.
            for (const auto &[key, at] : {std::pair{QStringLiteral("dateTimeStart"), 0},
                                          std::pair{QStringLiteral("outgoingAddress"), 1}}) {
                const int i = fields.IndexOfDBName(key);
                if (i >= 0 && at < fields.Count())
                    fields.Move(i, at);
            }
            FAppts.Add(new TCBAppt(record));
        }
        // IndexOfTime works only on a sorted list.
        FAppts.SortByStart();
        FAppts.SetRefreshTime(Now());
        return true;
    } catch (const std::exception &e) {
        FAppts.FreeObjects();
        LogError(ClassName(), QStringLiteral("LoadAppointments"),
                 QStringLiteral("The appointments of %1 could not be read: %2").arg(GuiName(), GetExceptionMessage(e)));
        return false;
    }
}

// Passes the state on to the week and exception days, because they keep marks of their own that
// SaveSchedule and SaveExceptionDays ask for.
void TCBApptSchedule::SetSaved()
{
    TRQObject::SetSaved();
    for (auto &d : FDays)
        d->SetSaved();
    for (int i = 0; i < FXDays.Count(); ++i)
        FXDays.GetItem(i)->SetSaved();
}

// Fields are set directly, so the setters mark nothing changed. The unknown option texts go along
// with their index of -1; without them the copy would send an empty text.
void TCBApptSchedule::Assign(const TRQObject &Source)
{
    const auto *s = dynamic_cast<const TCBApptSchedule *>(&Source);
    if (!s)
        return;
    FChangeOption = s->FChangeOption;
    FUnknownChangeOption = s->FUnknownChangeOption;
    FComment = s->FComment;
    FCidOption = s->FCidOption;
    FUnknownCidOption = s->FUnknownCidOption;
    FStopValue = s->FStopValue;
    FFreePrehandledSlots = s->FFreePrehandledSlots;
    FCancellingEnabled = s->FCancellingEnabled;
    FRebookingEnabled = s->FRebookingEnabled;
    FXDays.FreeObjects();
    // The exception days are copied as objects of their own with this schedule as owner, so edits
    // to the copy do not reach the source.
    for (int i = 0; i < s->FXDays.Count(); ++i)
        FXDays.Add(TRQObject::CreateCopy(*s->FXDays.GetItem(i), this));
}

// ---- TCBApptScheduleList -----------------------------------------------------------------------------------

TCBApptScheduleList::TCBApptScheduleList()
{
    SetShowMode(smGui);
}

TCBApptScheduleList::~TCBApptScheduleList()
{
    // The call records were created with a pointer to the list freed last, so the order is
    // schedules, records, then that list.
    FreeSchedules();
    FCallRecords.reset();
    // Frees the keys and the list.
    TRQObjectList::FreeAll(FUdataList.release());
}

void TCBApptScheduleList::FreeSchedules()
{
    FreeObjects();
}

TUdataList *TCBApptScheduleList::UdataList()
{
    if (!FUdataList)
        FUdataList = std::make_unique<TUdataList>();
    return FUdataList.get();
}

TCBApptSchedule *TCBApptScheduleList::FindSchedule(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Name)
            return GetItem(i);
    }
    return nullptr;
}

void TCBApptScheduleList::SetOrgArea(TOrgArea *Area)
{
    // Choosing the same area again does not reload; LoadAll has to be called for that.
    if (Area == FArea)
        return;
    FArea = Area;
    // These entries point to fields that belong to the call records, so they go first. Both are
    // built again for the new area when next asked for.
    FAppointmentFields.reset();
    FCallRecords.reset();
    LoadAll();
}

// Created on first use for the current area and shared by the schedules of the list.
TCallRecordList *TCBApptScheduleList::CallRecords()
{
    if (!FCallRecords)
        FCallRecords = std::make_unique<TCallRecordList>(FArea, UdataList());
    return FCallRecords.get();
}

// Picks six of the call record fields. The list refers to the same field objects, not to copies,
// and keeps the order of the record's field list, not that of the keys.
TRQObjectList *TCBApptScheduleList::AppointmentFields()
{
    if (!FAppointmentFields) {
        FAppointmentFields = std::make_unique<TRQObjectList>();
        FAppointmentFields->SetSorted(false);
        static const QStringList keys{QStringLiteral("dateTimeStart"), QStringLiteral("outgoingAddress"),
                                      QStringLiteral("comment"),       QStringLiteral("latestFeedback"),
                                      QStringLiteral("Entrance"),      QStringLiteral("Errand")};
        TRQObjectList &fields = CallRecords()->FieldList();
        for (int i = 0; i < fields.Count(); ++i) {
            if (keys.contains(fields.GetRQObject(i)->DBName()))
                FAppointmentFields->Add(fields.GetRQObject(i));
        }
    }
    return FAppointmentFields.get();
}

// Reads the area anew. The order matters: old schedules go before their tasks are reloaded, tasks
// come before the schedules that look them up, and schedules before the rows that are attached by
// schedule name.
void TCBApptScheduleList::LoadAll()
{
    FreeSchedules();
    if (FArea) {
        if (!FTasks)
            FTasks = std::make_unique<TTaskList>();
        FTasks->LoadFromDB(FArea);
    }
    const QString area = FArea ? FArea->DBName() : QString();
    const QVariantList params{QStringLiteral("active_user"), ModelSession().ActiveUser(),
                              QStringLiteral("orgarea_name"), area, QStringLiteral("subarea_name"), QVariant(),
                              QStringLiteral("area_filter"), CBApptAreaFilter};
    ReadProviderRows(QStringLiteral("cdsApptScheduleGet"), TCdsCaller(CBApptListModule), QStringLiteral("LoadAll"),
                     QString(), params, [this](IProviderDataSet &Row) {
                         auto *s = new TCBApptSchedule(this);
                         s->ReadFromDataSet(Row, FTasks.get());
                         Add(s);
                     });
    if (FArea) {
        FArea->LoadSubAreaObjects(this, otCbAppt, [](TRQObject *Object, TSubArea *SubArea) {
            static_cast<TCBApptSchedule *>(Object)->AddSubArea(SubArea, true);
        });
    }
    // Rows ordered by schedule name: the schedule is looked up anew only when the name changes.
    auto bySchedule = [this, &params](const QString &DataSet, const QString &Function,
                                      const std::function<void(TCBApptSchedule &, IProviderDataSet &)> &Row) {
        TCBApptSchedule *s = nullptr;
        QString previous;
        ReadProviderRows(DataSet, TCdsCaller(CBApptListModule), Function, QStringLiteral("appt_schedule_name"), params,
                         [&](IProviderDataSet &Ds) {
                             const QString name = CBApptFieldText(Ds, QStringLiteral("appt_schedule_name"));
                             // A name without a schedule leaves the pointer null, so it is looked
                             // up again for the next row, and its rows are skipped.
                             if (!s || name != previous) {
                                 s = FindSchedule(name);
                                 previous = name;
                             }
                             if (s)
                                 Row(*s, Ds);
                         });
    };
    bySchedule(QStringLiteral("cdsApptScheduleGetWeek"), QStringLiteral("LoadWeeks"),
               [](TCBApptSchedule &S, IProviderDataSet &Ds) {
                   const int weekday = CBApptFieldInt(Ds, QStringLiteral("weekday_no"));
                   // The server counts week days from 1 and the schedule from 0; other numbers are
                   // dropped before they become an index.
                   if (weekday >= 1 && weekday <= 7)
                       S.GetDay(weekday - 1)->ReadFromDataSet(Ds);
               });
    bySchedule(QStringLiteral("cdsApptScheduleGetExceptionDate"), QStringLiteral("LoadXDays"),
               [this](TCBApptSchedule &S, IProviderDataSet &Ds) {
                   const QString date = CBApptFieldText(Ds, QStringLiteral("exception_date"));
                   TDateTime d = DateTimeNotSet;
                   try {
                       d = DBStrToDate(date);
                   } catch (const std::exception &) {
                   }
                   // The row is logged and skipped, and loading goes on with the next one.
                   if (d <= 0) {
                       LogDebug(ClassName(), QStringLiteral("LoadAll"),
                                QStringLiteral("%1: exception date \"%2\" skipped").arg(S.GuiName(), date));
                       return;
                   }
                   auto *x = new TCBApptXDay(&S);
                   // SetDate would fill the new day with the spans of its week day, and
                   // ReadIntervals would then append the stored intervals to them. This call
                   // leaves the spans empty and sets the name by which the day is found there.
                   x->SetLoadedDate(d);
                   x->SetDescription(CBApptFieldText(Ds, QStringLiteral("description")));
                   x->SetSaved();
                   S.ExceptionDays().Add(x);
               });
    // Must follow the exception days, since their intervals are attached to days already in the
    // list.
    ReadIntervals();
    if (FTasks)
        FTasks->LinkSubAreas();
    // Adding spans and descriptions may have marked objects changed; from here on only the user's
    // edits count.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSaved();
}

// Reads the intervals of week days and exception days in one batch and turns each row into a span.
// When a call fails or its columns cannot be mapped, that kind of day is left without spans and
// the other kind is still read.
void TCBApptScheduleList::ReadIntervals()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("LoadAll"));
    const QVariantList params{QStringLiteral("orgarea_name"), FArea ? FArea->DBName() : QString(),
                              QStringLiteral("subarea_name"), QString(), QStringLiteral("area_filter"),
                              CBApptAreaFilter};
    const int week = batch->AddCall(QStringLiteral("ApptScheduleGetWeekInterval2"), params, QString(), 0, nullptr,
                                    nullptr);
    const int xdays = batch->AddCall(QStringLiteral("ApptScheduleGetExceptionDateInterval2"), params, QString(),
                                     0, nullptr, nullptr);
    batch->Execute(bmBundle, true);
    for (const bool weekRows : {true, false}) {
        const IBatchCall *call = batch->GetItem(weekRows ? week : xdays);
        if (!call || !call->Succeeded())
            continue;
        const TRowSet rows = TRowSet::FromCall(*call);
        QList<int> c;
        const QString dayColumn = weekRows ? QStringLiteral("weekday_no") : QStringLiteral("exception_date");
        // The positions follow the order of these names: 0 the schedule, 1 the day, 2 and 3 the
        // times, 4 the parallel slots, 5 the slot length, 6 the horizon.
        if (!rows.MapColumns({QStringLiteral("appt_schedule_name"), dayColumn, QStringLiteral("start_time"),
                              QStringLiteral("stop_time"), QStringLiteral("slots_in_parallel"),
                              QStringLiteral("slot_minutes"), QStringLiteral("bookable_days_in_advance")},
                             c))
            continue;
        for (int r = 0; r < rows.RowCount(); ++r) {
            const QString name = rows.Str(r, c[0]);
            TCBApptSchedule *s = FindSchedule(name);
            const int start = CBAppt::MinuteOfText(rows.Str(r, c[2]));
            const int stop = CBAppt::MinuteOfText(rows.Str(r, c[3]));
            if (!s || start < 0 || stop < 0) {
                LogDebug(ClassName(), QStringLiteral("LoadAll"),
                         QStringLiteral("An interval of \"%1\" was skipped: no such schedule or time").arg(name));
                continue;
            }
            const int parallel = int(rows.Int(r, c[4]));
            const int length = int(rows.Int(r, c[5]));
            // The columns give the slot length before the horizon, while AddSpan and AppendSpan
            // take the horizon first; both are plain numbers, so a mix-up would compile.
            const int horizon = int(rows.Int(r, c[6]));
            if (weekRows) {
                const int weekday = int(rows.Int(r, c[1]));
                if (weekday < 1 || weekday > 7)
                    continue;
                // Week day rows go through AddSpan: they may come in any order, touching rows with
                // equal numbers become one span, and a later row wins where two overlap.
                s->GetDay(weekday - 1)->Spans().AddSpan(start, stop, parallel, horizon, length);
                continue;
            }
            const QString date = rows.Str(r, c[1]);
            // Matches the server's date text against the name set by SetLoadedDate, so both must
            // have the same date format.
            auto *x = static_cast<TCBApptXDay *>(s->ExceptionDays().GetByDBName(date));
            if (!x) {
                LogDebug(ClassName(), QStringLiteral("LoadAll"),
                         QStringLiteral("An interval of \"%1\" on %2 was skipped: no such exception date")
                             .arg(name, date));
                continue;
            }
            // Exception day rows are taken over one by one in the order received, without joining.
            x->Spans().AppendSpan(start, stop, parallel, horizon, length);
        }
    }
}
