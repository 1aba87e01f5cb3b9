/*
 * Keeps the opening hours of menus and entrances (a status, spans for the seven weekdays and spans
 * for single exception dates) and exchanges them with the application server through
 * ModelSession(). TOpenHours holds the items of one area, an item holds its weekdays and dates,
 * and a date holds one day object for its spans. Lists, weekdays and date spans are read on first
 * access, and a changed day tells its owner. Times are held as whole minutes after midnight.
 * Stored spans are deleted by their start, so a day remembers the stored starts, and a save
 * deletes those before it adds the current spans.
 */
#include "openhours.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "modelsession.h"

#include <algorithm>

namespace OpenHours {

namespace {

// The order must match TWeekDay, since the index is cast to the enum and back. The texts also
// serve as the key names of the weekday objects and go to the server.
const char *const WeekDayNames[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                     "friday", "saturday", "sunday"};

// Drops the date part and cuts off the seconds: 08:30:59 gives 510.
int MinutesOf(TDateTime Time)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(TimeOf(Time), h, m, s, ms);
    return h * 60 + m;
}

// The time as a fraction of a day: 720 gives 0.5, and 1440 gives 1, the end of the day.
TDateTime TimeOfMinutes(int Minutes)
{
    return Minutes / 1440.0;
}

// The late-bound calls of a day save: every call is made, one line per failure.
class TFailureLines
{
public:
    // Pairs alternates names and values. The names appear only in the failure text; the server
    // gets the values by position, so their order matters. A failure never leaves this method as
    // an exception, which lets the caller go on with the next span and ask Failed() at the end.
    void Call(const QString &Method, const QVariantList &Pairs)
    {
        TAppSrvArgs args;
        // Starts at 1 and steps by 2 to take the values only: from "weekday", "monday",
        // "open_time", 480 it sends "monday" and 480.
        for (qsizetype i = 1; i < Pairs.size(); i += 2)
            args << Pairs.at(i);
        // The active user is added to the text only, because AppServerInvoke puts it before the
        // arguments itself.
        const QString text =
            ArgsToText(QVariantList{QStringLiteral("active_user"), ModelSession().ActiveUser()} + Pairs);
        try {
            const int code = ModelSession().AppServerInvoke(Method, args);
            if (code != 0)
                FText += QStringLiteral("%1(%2) = %3 : \"%4\"\r\n")
                             .arg(Method, text)
                             .arg(code)
                             .arg(ErrorCodeText(Method, code));
        } catch (const std::exception &e) {
            FText += QStringLiteral("%1(%2) = \"%3\"\r\n").arg(Method, text, GetExceptionMessage(e));
        }
    }
    bool Failed() const { return !FText.isEmpty(); }
    QString Text() const { return FText; }

private:
    QString FText;
};

// The parameter name that goes with an item's key, used in dataset requests and failure texts.
QString OpenLine(TItemKind Kind)
{
    return Kind == ikMenu ? QStringLiteral("menu_desc") : QStringLiteral("entrance_desc");
}

} // namespace

QString WeekDayText(TWeekDay Day)
{
    return QString::fromLatin1(WeekDayNames[int(Day)]);
}

// Ignores case. Day is left untouched when the text is no weekday, so the result must be checked
// first.
bool WeekDayOfText(const QString &Text, TWeekDay &Day)
{
    for (int i = 0; i < 7; ++i) {
        if (Text.compare(QLatin1String(WeekDayNames[i]), Qt::CaseInsensitive) == 0) {
            Day = TWeekDay(i);
            return true;
        }
    }
    return false;
}

QString StatusText(TItemStatus Status)
{
    switch (Status) {
    case isOpen:
        return QStringLiteral("open");
    case isSchedule:
        return QStringLiteral("schedule");
    case isClosed:
        break;
    }
    return QStringLiteral("closed");
}

// The comparison is case-sensitive, and a text that is neither "open" nor "schedule", an empty one
// included, counts as closed.
TItemStatus StatusOfText(const QString &Text)
{
    if (Text == QLatin1String("open"))
        return isOpen;
    if (Text == QLatin1String("schedule"))
        return isSchedule;
    return isClosed;
}

// ---- TSpanList -------------------------------------------------------------------------------------

int TSpanList::IndexBefore(int Minute) const
{
    // Searches from the end for the last span that starts strictly before Minute; -1 when there is
    // none. The spans must be sorted by start.
    int i = Count() - 1;
    while (i >= 0 && FSpans.at(i).Start >= Minute)
        --i;
    return i;
}

// Adds a span and keeps the list sorted, merging what overlaps or touches. With 480-720 and
// 780-1020, opening 700-800 puts the new span between them; the first one then takes in both
// followers and the list is 480-1020.
void TSpanList::OpenInterval(int Start, int End)
{
    const int i = IndexBefore(Start);
    FSpans.insert(i + 1, TIntPair{Start, End});
    // The earlier span takes over when it reaches the new start, touching included (End equal to
    // Start); otherwise the new span itself collects the followers.
    const int target = i >= 0 && FSpans.at(i).End >= Start ? i : i + 1;
    TIntPair &t = FSpans[target];
    while (target + 1 < Count() && FSpans.at(target + 1).Start <= t.End) {
        // The larger end counts, because a follower may lie wholly inside the growing span.
        t.End = std::max(t.End, FSpans.at(target + 1).End);
        FSpans.removeAt(target + 1);
    }
}

// Cuts a range out of the open spans. Closing 720-780 in 480-1020 leaves 480-720 and 780-1020. The
// part before Start and the part from End on stay open.
void TSpanList::CloseInterval(int Start, int End)
{
    const int i = IndexBefore(Start);
    int j = i + 1;
    if (i >= 0) {
        // The rest behind the gap has to be inserted before the earlier span is shortened, since
        // its old end is lost afterwards.
        if (End < FSpans.at(i).End)
            FSpans.insert(j, TIntPair{End, FSpans.at(i).End});
        if (Start < FSpans.at(i).End)
            FSpans[i].End = Start;
    }
    // The spans that start inside the closed range: those ending within it are removed, and the
    // one that reaches beyond it now starts at End. After that one no later span can begin inside
    // the range, so the loop stops.
    while (j < Count() && FSpans.at(j).Start < End) {
        if (End < FSpans.at(j).End) {
            FSpans[j].Start = End;
            break;
        }
        FSpans.removeAt(j);
    }
}

// ---- TOpenHourDay ----------------------------------------------------------------------------------

TOpenHourDay::TOpenHourDay(const QString &DBName, TItemKind Kind, TRQObject *Owner)
    : TRQObject(QString(), DBName, nullptr, DBName, true), FKind(Kind)
{
    SetOwner(Owner);
}

// Opens or closes a range of the day. With Loading the start is noted as stored on the server and
// the day does not become changed; otherwise the day and its owner are marked as changed.
void TOpenHourDay::SetInterval(bool Open, bool Loading, TDateTime StartTime, TDateTime EndTime)
{
    const int start = MinutesOf(StartTime);
    int end = MinutesOf(EndTime);
    // An end at midnight means the end of the day: 22:00 to 00:00 becomes 1320-1440, and 00:00 to
    // 00:00 the whole day. A range running past midnight, such as 22:00 to 02:00, is ignored by
    // the next check.
    if (end == 0)
        end = 1440;
    if (end <= start)
        return; // no empty or reversed span
    if (Open)
        FSpans.OpenInterval(start, end);
    else
        FSpans.CloseInterval(start, end);
    if (Loading) {
        FStoredStarts << start;
    } else {
        SetChanged();
        if (Owner())
            Owner()->SetChildChanged(this);
    }
}

// A null day is ignored.
void SetOpenHourInterval(TOpenHourDay *Day, bool Open, bool Loading, TDateTime StartTime, TDateTime EndTime)
{
    if (Day)
        Day->SetInterval(Open, Loading, StartTime, EndTime);
}

// Loaded spans may merge in FSpans, but each stored start is kept: 480-720 and 720-900 become one
// span with the two starts 480 and 720, so that a later save deletes both on the server.
void TOpenHourDay::AddLoadedSpan(int Start, int End)
{
    FSpans.OpenInterval(Start, End);
    FStoredStarts << Start;
}

// The stored starts stay, because the next save needs them to delete the spans on the server.
void TOpenHourDay::ClearSpans()
{
    FSpans.Clear();
    SetChanged();
    if (Owner())
        Owner()->SetChildChanged(this);
}

// Numbers the changes of the day through all spans, even for an opening and odd for a closing:
// event 3 is the end of the second span.
int TOpenHourDay::GetEvent(int Index) const
{
    const TIntPair p = FSpans.GetSpan(Index / 2);
    return Index % 2 == 0 ? p.Start : p.End;
}

// Returns whether the day is open at Time and gives the bounds of the open span or of the closed
// gap around it. With 480-720 and 780-1020, 12:10 (730) returns false with 12:00 to 13:00. A day
// without spans gives the whole day, 0 to 1.
bool TOpenHourDay::GetIntervalAt(TDateTime Time, TDateTime &From, TDateTime &To) const
{
    From = 0;
    To = 1;
    const int m = MinutesOf(Time);
    // One minute more, because IndexBefore looks for a strictly smaller start and a span beginning
    // exactly at m must be found.
    const int i = FSpans.IndexBefore(m + 1);
    if (i < 0) {
        if (FSpans.Count() > 0)
            To = TimeOfMinutes(FSpans.GetSpan(0).Start);
        return false;
    }
    const TIntPair p = FSpans.GetSpan(i);
    // The end does not belong to the span: at 720 a span 480-720 is already closed.
    if (m < p.End) {
        From = TimeOfMinutes(p.Start);
        To = TimeOfMinutes(p.End);
        return true;
    }
    From = TimeOfMinutes(p.End);
    if (i + 1 < FSpans.Count())
        To = TimeOfMinutes(FSpans.GetSpan(i + 1).Start);
    return false;
}

void TOpenHourDay::SetReadIncomplete(const QString &Reason)
{
    FReadIncomplete = true;
    FIncompleteReason = Reason;
}

// Refuses to write a day of which only some spans were read. Its stored starts and spans are both
// partial then, so a save could not replace the server's hours properly.
void TOpenHourDay::CheckComplete(const QString &Operation) const
{
    if (FReadIncomplete)
        throw ERQException(
            ClassName(), Operation,
            QStringLiteral("The opening hours were not read completely, so they cannot be saved: %1")
                .arg(FIncompleteReason));
}

// A weekday belongs to the item directly, the hours of an exception date belong to the date, which
// leads on to the item. Null when the owner is neither.
TOpenHourItem *TOpenHourDay::Item() const
{
    if (auto *item = dynamic_cast<TOpenHourItem *>(Owner()))
        return item;
    if (auto *date = dynamic_cast<TOpenHourXDay *>(Owner()))
        return date->Item();
    return nullptr;
}

// To be called once the server holds exactly the current spans; the next deletion works from these
// starts.
void TOpenHourDay::SettleStoredStarts()
{
    FStoredStarts.clear();
    for (int i = 0; i < FSpans.Count(); ++i)
        FStoredStarts << FSpans.GetSpan(i).Start;
}

// Sends one call per span with start and length, so 480-720 goes out as 480 and 240. All failures
// are gathered into one exception, and only a full success settles the stored starts and marks the
// day saved.
void TOpenHourDay::AddToDB()
{
    CheckComplete(QStringLiteral("AddToDB"));
    TOpenHourItem *item = Item();
    const QString key = item ? item->DBName() : QString();
    const QString method = item ? item->Method("AAddWeekdayMenu", "AAddWeekdayEntrance") : QString();
    TFailureLines lines;
    for (int i = 0; i < FSpans.Count(); ++i) {
        const TIntPair p = FSpans.GetSpan(i);
        lines.Call(method,
                   {QStringLiteral("weekday"), DBName(), OpenLine(FKind), key, QStringLiteral("open_time"),
                    p.Start, QStringLiteral("duration_time"), p.End - p.Start});
    }
    if (lines.Failed())
        throw ERQException(ClassName(), QStringLiteral("AddToDB"), lines.Text(), this);
    SettleStoredStarts();
    SetSaved();
}

// Deletes by the stored starts, not by the current spans, which may have been edited or merged
// since the read.
void TOpenHourDay::DelInDB()
{
    CheckComplete(QStringLiteral("DelInDB"));
    TOpenHourItem *item = Item();
    const QString key = item ? item->DBName() : QString();
    const QString method = item ? item->Method("ADelWeekdayMenu", "ADelWeekdayEntrance") : QString();
    TFailureLines lines;
    for (qint32 start : std::as_const(FStoredStarts))
        lines.Call(method, {QStringLiteral("weekday"), DBName(), OpenLine(FKind), key,
                            QStringLiteral("open_time"), start});
    if (lines.Failed())
        throw ERQException(ClassName(), QStringLiteral("DelInDB"), lines.Text(), this);
    FStoredStarts.clear();
}

// Replaces the day's spans as a whole inside one transaction. Deleting comes first, because a span
// is deleted by its start and would otherwise take away a new one with the same start.
void TOpenHourDay::ChangeInDB()
{
    // Checked before the transaction begins, so that a refusal leaves none open.
    CheckComplete(QStringLiteral("ChangeInDB"));
    ModelSession().BeginTransaction();
    // DelInDB empties the list when it succeeds, so a copy is needed in case AddToDB or the commit
    // fails afterwards.
    const QVector<qint32> stored = FStoredStarts;
    try {
        DelInDB();
        AddToDB();
        ModelSession().CommitTransaction();
    } catch (...) {
        FStoredStarts = stored; // rolled back: the server still holds them
        ModelSession().RollbackTransaction();
        throw;
    }
}

// ---- TOpenHourXDay ---------------------------------------------------------------------------------

TOpenHourXDay::TOpenHourXDay(const QString &DateText, const QString &Comment, TOpenHourItem *Item)
    : TRQObject(QString(), DateText, Item ? Item->OrgArea() : nullptr, QString(), true), FItem(Item),
      FComment(Comment), FKind(Item ? Item->Kind() : ikMenu)
{
    FDate = DBStrToDate(DateText);
    SetGuiName(DateToIsoStr(FDate));
    SetValue(DateToIsoStr(FDate));
    SetOwner(Item);
}

// Turns the date into the database text that the constructor parses and uses as key. The caller
// receives the new object.
TOpenHourXDay *TOpenHourXDay::CreateForDate(TDateTime Date, const QString &Comment, TOpenHourItem *Item)
{
    return new TOpenHourXDay(DateToDBStr(Date), Comment, Item);
}

TOpenHourXDay::~TOpenHourXDay() = default;

// Only a new date can be moved, as the date is also the key on the server. Key, display name and
// value follow it together.
void TOpenHourXDay::SetDate(TDateTime Date)
{
    if (!IsNew() || DateToDBStr(Date) == DateToDBStr(FDate))
        return;
    FDate = DateOf(Date);
    SetDBName(DateToDBStr(FDate));
    SetGuiName(DateToIsoStr(FDate));
    SetValue(DateToIsoStr(FDate));
}

void TOpenHourXDay::SetComment(const QString &Text)
{
    if (Text == FComment)
        return;
    FComment = Text;
    SetChanged();
}

// Creates the day object on first use. A new date is not read from the server and starts without
// spans.
TOpenHourDay *TOpenHourXDay::GetHours()
{
    if (!FHours) {
        FHours = std::make_unique<TOpenHourDay>(QString(), FKind, this);
        if (!IsNew())
            LoadHoursFromDB();
    }
    return FHours.get();
}

void TOpenHourXDay::LoadHoursFromDB()
{
    // Read on first use, perhaps after the comment was typed: a change made before stays a change.
    const bool saved = IsSaved();
    const QString key = FItem ? FItem->DBName() : QString();
    try {
        IProviderDataSet &ds = ModelSession().DataSet(FKind == ikMenu ? QStringLiteral("cdsGetDateMenu")
                                                                      : QStringLiteral("cdsGetDateEntrance"));
        OpenCds(ds, TCdsCaller(this), QStringLiteral("LoadHoursFromDB"), QString(),
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("date"), DBName(),
                 OpenLine(FKind), key});
        for (; !ds.Eof(); ds.Next()) {
            const int open = FieldIntDef(ds, QStringLiteral("open_time"), 0);
            FHours->AddLoadedSpan(open, open + FieldIntDef(ds, QStringLiteral("duration_time"), 0));
        }
    } catch (const std::exception &e) {
        LogError(ClassName(), QStringLiteral("LoadHoursFromDB"),
                 QStringLiteral("The spans of %1 %2 could not be read: %3")
                     .arg(key, DBName(), GetExceptionMessage(e)));
        // The failure is not raised here: the spans read so far can be shown, but CheckComplete
        // refuses to save them.
        FHours->SetReadIncomplete(GetExceptionMessage(e));
    }
    // Done after a failed read too, so that reading alone does not make the hours due for saving.
    FHours->SetSaved();
    if (saved)
        SetSaved();
}

// Makes one server call and raises when it fails. Names belong to Args by position and serve the
// error text only. With TwoIsOk, result code 2 counts as success, as when a date is added or
// deleted.
void TOpenHourXDay::Call(const QString &Method, const QVariantList &Args, const QStringList &Names,
                         const QString &Operation, bool TwoIsOk)
{
    QVariantList pairs{QStringLiteral("active_user"), ModelSession().ActiveUser()};
    TAppSrvArgs args;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        pairs << Names.value(i) << Args.at(i);
        args << Args.at(i);
    }
    const QString text = ArgsToText(pairs);
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), Operation, Method, text, this);
    }
    if (code != 0 && !(TwoIsOk && code == 2))
        throw ERQDatabaseException::CreateByCode(code, ClassName(), Operation, Method, text, this);
}

// The date goes first, then its comment, then its hours, since the later calls name the date. Code
// 2 is accepted for the date alone, and its comment is then written all the same.
void TOpenHourXDay::AddToDB()
{
    const QString key = FItem ? FItem->DBName() : QString();
    const QString date = DateToDBStr(FDate);
    const QString keyName = OpenLine(FKind);
    Call(FItem->Method("AAddExceptionDateMenu", "AAddExceptionDateEntrance"), {key, date},
         {keyName, QStringLiteral("date")}, QStringLiteral("AddToDB"), true);
    SetDBName(date);
    Call(FItem->Method("ASetExceptionDateMenuCom", "ASetExceptionDateEntranceCom"), {key, date, FComment},
         {keyName, QStringLiteral("date"), QStringLiteral("comment")}, QStringLiteral("AddToDB"), false);
    // Hours that were never asked for, or have no change, cause no calls.
    if (FHours && !FHours->IsSaved())
        SaveHoursToDB();
    SetSaved();
}

void TOpenHourXDay::ChangeInDB()
{
    if (DateToDBStr(FDate) != DBName()) {
        DelInDB();
        AddToDB();
        return;
    }
    if (!IsChanged())
        return;
    // A change in the hours alone makes IsChanged() true but not this test, so the comment is sent
    // only when the date itself changed.
    if (IsSelfChanged())
        Call(FItem->Method("ASetExceptionDateMenuCom", "ASetExceptionDateEntranceCom"),
             {FItem->DBName(), DBName(), FComment},
             {OpenLine(FKind), QStringLiteral("date"), QStringLiteral("comment")},
             QStringLiteral("ChangeInDB"), false);
    if (FHours && !FHours->IsSaved())
        SaveHoursToDB();
    SetSaved();
}

void TOpenHourXDay::DelInDB()
{
    Call(FItem->Method("ADelExceptionDateMenu", "ADelExceptionDateEntrance"), {FItem->DBName(), DBName()},
         {OpenLine(FKind), QStringLiteral("date")}, QStringLiteral("DelInDB"), true);
}

// Replaces the spans of the date in one transaction, with the date methods instead of the weekday
// ones. The stored starts are only read until the commit, so a rollback needs no restoring of
// them.
void TOpenHourXDay::SaveHoursToDB()
{
    TOpenHourDay *hours = FHours.get();
    if (!hours)
        return;
    // Raises before the transaction is opened, so nothing has to be rolled back.
    hours->CheckComplete(QStringLiteral("SaveHoursToDB"));
    const QString key = FItem->DBName();
    const QString date = DateToDBStr(FDate);
    TFailureLines lines;
    ModelSession().BeginTransaction();
    try {
        for (qint32 start : std::as_const(hours->FStoredStarts))
            lines.Call(
                FItem->Method("ADelDateMenu", "ADelDateEntrance"),
                {QStringLiteral("date"), date, OpenLine(FKind), key, QStringLiteral("open_time"), start});
        for (int i = 0; i < hours->Spans().Count(); ++i) {
            const TIntPair p = hours->Spans().GetSpan(i);
            lines.Call(FItem->Method("AAddDateMenu", "AAddDateEntrance"),
                       {QStringLiteral("date"), date, OpenLine(FKind), key, QStringLiteral("open_time"),
                        p.Start, QStringLiteral("duration_time"), p.End - p.Start});
        }
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Failed calls are collected and not thrown, so the catch above does not see them and the
    // rollback is done here.
    if (lines.Failed()) {
        ModelSession().RollbackTransaction();
        throw ERQException(ClassName(), QStringLiteral("SaveHoursToDB"), lines.Text(), this);
    }
    ModelSession().CommitTransaction();
    hours->SettleStoredStarts();
    hours->SetSaved();
}

// ---- TOpenHourItem ---------------------------------------------------------------------------------

TOpenHourItem::TOpenHourItem(TOpenHours *Hours, TItemKind Kind, const QString &StatusText, const QString &Key)
    : TRQObject(QString(), Key, Hours ? Hours->OrgArea() : nullptr, Key, true), FKind(Kind),
      FStatus(StatusOfText(StatusText))
{
    // The weekday objects exist from the start and are filled by LoadDaysFromDB, so FDays has no
    // null entry.
    for (int i = 0; i < 7; ++i)
        FDays[size_t(i)] = std::make_unique<TOpenHourDay>(WeekDayText(TWeekDay(i)), Kind, this);
}

TOpenHourItem::~TOpenHourItem()
{
    if (FXDays)
        FXDays->FreeObjects();
}

QString TOpenHourItem::GetLogClassName() const
{
    return FKind == ikMenu ? QStringLiteral("scheduleMenu") : QStringLiteral("scheduleEntrance");
}

QString TOpenHourItem::KeyParam() const
{
    return OpenLine(FKind);
}

// Picks the server method for the item's kind; both names must stand for the same operation with
// the same arguments.
QString TOpenHourItem::Method(const char *MenuName, const char *EntranceName) const
{
    return QString::fromLatin1(FKind == ikMenu ? MenuName : EntranceName);
}

void TOpenHourItem::SetStatus(TItemStatus Status)
{
    if (Status == FStatus)
        return;
    FStatus = Status;
    SetChanged();
}

TOpenHourDay *TOpenHourItem::GetDay(TWeekDay Day)
{
    if (!FDaysLoaded)
        LoadDaysFromDB();
    return FDays[size_t(Day)].get();
}

// Reads the spans of all seven weekdays in one request and sorts them into FDays by weekday name.
void TOpenHourItem::LoadDaysFromDB()
{
    // Set before reading, so that a failed read is not repeated at each GetDay; the days are
    // marked incomplete instead.
    FDaysLoaded = true;
    try {
        IProviderDataSet &ds =
            ModelSession().DataSet(FKind == ikMenu ? QStringLiteral("cdsGetWeekdayMenuForMenu")
                                                   : QStringLiteral("cdsGetWeekdayEntranceForEntrance"));
        OpenCds(ds, TCdsCaller(this), QStringLiteral("LoadDaysFromDB"), QString(),
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), KeyParam(), DBName()});
        for (; !ds.Eof(); ds.Next()) {
            const QString name = FieldStrDef(ds, QStringLiteral("weekday"), QString());
            TWeekDay day = wdMonday;
            if (!WeekDayOfText(name, day)) {
                LogError(ClassName(), QStringLiteral("LoadDaysFromDB"),
                         QStringLiteral("%1: a span of the unknown weekday \"%2\" was skipped.")
                             .arg(DBName(), name));
                // Only this row is left out; the days stay complete and can be saved.
                continue;
            }
            const int open = FieldIntDef(ds, QStringLiteral("open_time"), 0);
            FDays[size_t(day)]->AddLoadedSpan(open,
                                              open + FieldIntDef(ds, QStringLiteral("duration_time"), 0));
        }
    } catch (const std::exception &e) {
        LogError(
            ClassName(), QStringLiteral("LoadDaysFromDB"),
            QStringLiteral("The weekdays of %1 could not be read: %2").arg(DBName(), GetExceptionMessage(e)));
        // All seven are marked, because after a broken read it is not known which day lacks spans.
        for (auto &d : FDays)
            d->SetReadIncomplete(GetExceptionMessage(e));
    }
    for (auto &d : FDays) {
        d->SetSaved();
        d->SetOwner(this);
    }
}

// A null FXDays means the dates were never asked for. ChangeInDB relies on this and leaves them
// alone.
TRQObjectList *TOpenHourItem::GetExceptionDates()
{
    if (!FXDays) {
        FXDays = std::make_unique<TRQObjectList>();
        FXDays->SetOwner(this);
        LoadXDaysFromDB();
    }
    return FXDays.get();
}

void TOpenHourItem::LoadXDaysFromDB()
{
    // Remembered so that filling the list does not leave a saved item marked as changed, while a
    // change made earlier is kept.
    const bool wasSaved = IsSaved();
    try {
        IProviderDataSet &ds =
            ModelSession().DataSet(FKind == ikMenu ? QStringLiteral("cdsGetExceptionDateMenuForMenu")
                                                   : QStringLiteral("cdsGetExceptionDateEntranceForEnt"));
        OpenCds(ds, TCdsCaller(this), QStringLiteral("LoadXDaysFromDB"), QString(),
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), KeyParam(), DBName()});
        for (; !ds.Eof(); ds.Next()) {
            auto *x = new TOpenHourXDay(FieldStrDef(ds, QStringLiteral("date"), QString()),
                                        FieldStrDef(ds, QStringLiteral("comment"), QString()), this);
            x->SetSaved();
            FXDays->Add(x);
        }
    } catch (const std::exception &e) {
        LogError(ClassName(), QStringLiteral("LoadXDaysFromDB"),
                 QStringLiteral("The exception dates of %1 could not be read: %2")
                     .arg(DBName(), GetExceptionMessage(e)));
        // A reason here blocks SaveExceptionDates; the dates read before the failure remain in the
        // list.
        FXDaysIncomplete = GetExceptionMessage(e);
    }
    if (wasSaved)
        SetSaved();
}

// Saves the weekdays that are not saved and tells whether there was one, which decides about the
// log entry in ChangeInDB.
bool TOpenHourItem::SaveDays()
{
    bool any = false;
    for (auto &d : FDays) {
        if (d->IsSaved())
            continue;
        any = true;
        d->SaveToDB(false);
    }
    return any;
}

void TOpenHourItem::SaveStatusToDB()
{
    TAppSrvArgs args{DBName(), StatusText(FStatus)};
    const QString method = Method("ASetMenuStatus", "ASetEntranceStatus");
    const QString text = ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(), KeyParam(),
                                     DBName(), QStringLiteral("status"), StatusText(FStatus)});
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("SaveModeToDB"),
                                                        method, text, this);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("SaveModeToDB"), method,
                                                 text, this);
}

// Saves the exception dates and writes their own log entry. FXDays must exist, which ChangeInDB
// checks before the call.
void TOpenHourItem::SaveExceptionDates()
{
    if (!FXDaysIncomplete.isEmpty())
        throw ERQException(
            ClassName(), QStringLiteral("SaveExceptionDates"),
            QStringLiteral("The exception dates were not read completely, so they cannot be saved: %1")
                .arg(FXDaysIncomplete),
            this);
    FXDays->SaveAll2DB(false);
    // Backwards, because removing an entry moves the later ones down. Deleted dates are freed only
    // now, after SaveAll2DB has worked on them.
    for (int i = FXDays->Count() - 1; i >= 0; --i) {
        TRQObject *x = FXDays->GetRQObject(i);
        if (x->IsDeleted()) {
            FXDays->DeleteIndex(i);
            delete x;
        }
    }
    FXDays->SetAllSaved();
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), QStringLiteral("Exception"), GetLogClassName());
}

// Saves weekdays, exception dates and status in this order. Weekdays and status share one log
// entry, the dates have their own. An exception in one part skips the rest, and SetSaved is not
// reached.
void TOpenHourItem::ChangeInDB()
{
    const bool days = SaveDays();
    // Taken before the saves and used twice below, for the status call and for the log entry.
    const bool self = IsSelfChanged();
    if (FXDays) {
        bool allSaved = true;
        for (TRQObject *x : *FXDays)
            allSaved = allSaved && x->IsSaved();
        if (!allSaved)
            SaveExceptionDates();
    }
    if (self)
        SaveStatusToDB();
    if (days || self)
        ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                                   QStringLiteral("modify"), QStringLiteral("Regular hours"),
                                   GetLogClassName());
    SetSaved();
}

// ---- TOpenHours ------------------------------------------------------------------------------------

TOpenHours::TOpenHours(TRQObject *OrgArea) : TRQObject(QString(), QString(), OrgArea, QString(), false)
{
}

TOpenHours::~TOpenHours()
{
    if (FMenus)
        FMenus->FreeObjects();
    if (FEntrances)
        FEntrances->FreeObjects();
}

// Another area makes the loaded items useless, so they are freed and the next access reads the new
// area's. Item pointers taken earlier must not be used after that. The same area keeps the lists,
// with any unsaved changes.
void TOpenHours::SetOrgArea(TRQObject *Value)
{
    if (Value != OrgArea()) {
        if (FMenus)
            FMenus->FreeObjects();
        if (FEntrances)
            FEntrances->FreeObjects();
        FMenus.reset();
        FEntrances.reset();
    }
    TRQObject::SetOrgArea(Value);
}

TRQObjectList *TOpenHours::GetMenuItems()
{
    // The list is created before the read, so a failed read leaves an empty list, and no new
    // attempt follows until the area changes.
    if (!FMenus) {
        FMenus = std::make_unique<TRQObjectList>();
        LoadItems(QStringLiteral("cdsMenuGetAll"), ikMenu, *FMenus);
    }
    return FMenus.get();
}

TRQObjectList *TOpenHours::GetEntranceItems()
{
    if (!FEntrances) {
        FEntrances = std::make_unique<TRQObjectList>();
        LoadItems(QStringLiteral("cdsEntranceGetAll"), ikEntrance, *FEntrances);
    }
    return FEntrances.get();
}

// Fills the list with the items of the current area, or with an empty area name when none is set.
// When the request fails, the list stays empty. Days and dates of the items are not read here.
void TOpenHours::LoadItems(const QString &DataSetName, TItemKind Kind, TRQObjectList &List)
{
    List.FreeObjects();
    List.SetOwner(this);
    const QString key = Kind == ikMenu ? QStringLiteral("menu_desc") : QStringLiteral("entrance_desc");
    IProviderDataSet &ds = ModelSession().DataSet(DataSetName);
    QString fault;
    if (OpenCdsResult(ds, TCdsCaller(this), QStringLiteral("LoadItems"), key, fault,
                      {QStringLiteral("active_user"), ModelSession().ActiveUser(),
                       QStringLiteral("orgarea_name"), OrgArea() ? OrgArea()->DBName() : QString()}) != 0)
        return;
    for (; !ds.Eof(); ds.Next()) {
        auto *item = new TOpenHourItem(this, Kind, FieldStrDef(ds, QStringLiteral("status"), QString()),
                                       FieldStrDef(ds, key, QString()));
        // Fresh from the server, so the item starts as saved and only later edits count as
        // changes.
        item->SetSaved();
        item->SetOwner(this);
        List.Add(item);
    }
}

// Lists that were never read cannot hold changes and are skipped without loading them.
void TOpenHours::SaveToDB(bool Reset)
{
    if (FMenus)
        FMenus->SaveAll2DB(Reset);
    if (FEntrances)
        FEntrances->SaveAll2DB(Reset);
}

} // namespace OpenHours
