// Opening hours: the span rules of a day, and the whole model against the
// test server's application-server methods and named requests.
#include "base/exceptions.h"
#include "model/openhours.h"
#include "model/orgarea.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

using namespace OpenHours;

namespace {

// The modulo turns hour 24 into 0:00, since a time of day cannot be 24:00. At(10, 15) is minute
// 615 of 1440.
TDateTime At(int H, int M = 0)
{
    return EncodeTime(H % 24, M, 0);
}

using TSpans = std::vector<std::pair<int, int>>;

// Takes the spans as shown, after touching ones are joined, not the rows as they were stored.
TSpans SpansOf(const TOpenHourDay &Day)
{
    TSpans s;
    for (int i = 0; i < Day.Spans().Count(); ++i)
        s.emplace_back(Day.Spans().GetSpan(i).Start, Day.Spans().GetSpan(i).End);
    return s;
}

// One call of SetInterval on a loaded day. Changed is the expected state of both the day and its
// owner.
struct TIntervalCase
{
    const char *Label;
    TSpans Before; // minutes, loaded
    bool Open;
    int FromH, FromM, ToH, ToM;
    TSpans After;
    bool Changed;
};

class OpenHourDayIntervals : public ::testing::TestWithParam<TIntervalCase>
{
};

TEST_P(OpenHourDayIntervals, OpenAndClose)
{
    const TIntervalCase &c = GetParam();
    TRQObject owner;
    TOpenHourDay day(QStringLiteral("monday"), ikMenu, &owner);
    for (auto [s, e] : c.Before)
        day.AddLoadedSpan(s, e);
    // Loading leaves the day new, so day and owner are marked saved here. Whatever change shows up
    // later then comes from SetInterval alone.
    day.SetSaved();
    owner.SetSaved();
    day.SetInterval(c.Open, false, At(c.FromH, c.FromM), At(c.ToH, c.ToM));
    EXPECT_EQ(SpansOf(day), c.After) << c.Label;
    EXPECT_EQ(day.IsChanged(), c.Changed) << c.Label;
    EXPECT_EQ(owner.IsChildChanged(), c.Changed) << c.Label << ": the owner is told";
    // Each span counts as two events, its start and its end. For 540-600 and 780-840 that makes
    // four, the first two being 540 and 600.
    EXPECT_EQ(day.EventCount(), int(2 * c.After.size()));
    if (!c.After.empty()) {
        EXPECT_EQ(day.GetEvent(0), c.After.front().first);
        EXPECT_EQ(day.GetEvent(1), c.After.front().second);
    }
}

// In open_over_several, 510-780 covers two spans and touches the third at 780, giving 510-840. In
// close_inside, taking 600-660 out of 540-840 leaves two spans. An end of 0:00 counts as 1440, so
// 22:00 to 0:00 gives 1320-1440, while any other end at or before the start leaves the day
// untouched and unmarked.
INSTANTIATE_TEST_SUITE_P(
    Spans, OpenHourDayIntervals,
    ::testing::Values(
        TIntervalCase{"open_onto_following", {{720, 840}}, true, 9, 0, 12, 0, {{540, 840}}, true},
        TIntervalCase{"open_next_to", {{540, 840}}, true, 8, 0, 9, 0, {{480, 840}}, true},
        TIntervalCase{"open_over_several",
                      {{540, 600}, {660, 720}, {780, 840}},
                      true,
                      8,
                      30,
                      13,
                      0,
                      {{510, 840}},
                      true},
        TIntervalCase{"open_apart", {{540, 600}}, true, 13, 0, 14, 0, {{540, 600}, {780, 840}}, true},
        TIntervalCase{"close_inside", {{540, 840}}, false, 10, 0, 11, 0, {{540, 600}, {660, 840}}, true},
        TIntervalCase{"close_start", {{540, 840}}, false, 8, 0, 10, 0, {{600, 840}}, true},
        TIntervalCase{"close_over", {{540, 840}}, false, 8, 0, 15, 0, {}, true},
        TIntervalCase{"end_at_midnight", {}, true, 22, 0, 0, 0, {{1320, 1440}}, true},
        TIntervalCase{"end_before_start", {{540, 600}}, true, 14, 0, 13, 0, {{540, 600}}, false},
        TIntervalCase{"end_equals_start", {{540, 600}}, false, 9, 30, 9, 30, {{540, 600}}, false}),
    [](const auto &info) { return std::string(info.param.Label); });

// The day keeps two views: joined spans for display and the start of each stored row. A save
// deletes rows by their stored starts, so losing the 600 would leave that row behind.
TEST(OpenHourDay, TouchingStoredSpansShowAsOneAndKeepBothStarts)
{
    TOpenHourDay day(QStringLiteral("monday"), ikEntrance, nullptr);
    day.AddLoadedSpan(540, 600);
    day.AddLoadedSpan(600, 720);
    EXPECT_EQ(SpansOf(day), (TSpans{{540, 720}}));
    EXPECT_EQ(day.StoredStarts(), (QVector<qint32>{540, 600}));
    EXPECT_TRUE(day.IsNew()) << "loading marks nothing";
}

TEST(OpenHourDay, GetIntervalAt)
{
    TOpenHourDay day(QStringLiteral("monday"), ikMenu, nullptr);
    // Impossible values at first, so the checks prove that both bounds are written even when the
    // answer is "closed".
    TDateTime from = -1, to = -1;
    EXPECT_FALSE(day.GetIntervalAt(At(13), from, to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 1) << "an empty day is one closed gap";
    day.AddLoadedSpan(540, 720);
    day.AddLoadedSpan(840, 960);
    // The result says open or closed, and the bounds are those of the span or gap around the time,
    // as fractions of a day. 13:00 is minute 780, in the gap from 720 to 840.
    EXPECT_FALSE(day.GetIntervalAt(At(13), from, to));
    EXPECT_DOUBLE_EQ(from, 720 / 1440.0);
    EXPECT_DOUBLE_EQ(to, 840 / 1440.0);
    // 16:00 is minute 960, the end of the last span. The end is exclusive here, so the time falls
    // into the gap that runs to the end of the day.
    EXPECT_FALSE(day.GetIntervalAt(At(16), from, to)) << "the end of the last span is closed";
    EXPECT_DOUBLE_EQ(from, 960 / 1440.0);
    EXPECT_EQ(to, 1);
    EXPECT_TRUE(day.GetIntervalAt(At(10, 15), from, to));
    EXPECT_DOUBLE_EQ(from, 540 / 1440.0);
    EXPECT_DOUBLE_EQ(to, 720 / 1440.0);
    // Before the first span the gap begins at 0 and ends at that span's start, 540.
    EXPECT_FALSE(day.GetIntervalAt(At(7), from, to));
    EXPECT_EQ(from, 0);
    EXPECT_DOUBLE_EQ(to, 540 / 1440.0);
}

TEST(OpenHourTexts, WeekdaysStatusesAndClassNames)
{
    // Starts on another day than the expected one, so the check shows that d was written. "Sunday"
    // is accepted with a capital although WeekDayText gives lower case; status texts further down
    // are matched exactly, and unknown ones count as closed.
    OpenHours::TWeekDay d = wdMonday;
    EXPECT_TRUE(WeekDayOfText(QStringLiteral("Sunday"), d));
    EXPECT_EQ(d, wdSunday);
    EXPECT_FALSE(WeekDayOfText(QStringLiteral("someday"), d));
    EXPECT_EQ(WeekDayText(wdWednesday), "wednesday");
    EXPECT_EQ(StatusOfText(QStringLiteral("open")), isOpen);
    EXPECT_EQ(StatusOfText(QStringLiteral("schedule")), isSchedule);
    EXPECT_EQ(StatusOfText(QStringLiteral("Open")), isClosed) << "case counts";
    EXPECT_EQ(StatusOfText(QStringLiteral("whatever")), isClosed);
    EXPECT_EQ(StatusText(isSchedule), "schedule");
    // Both items differ in kind and key, with the same status; the log class name comes from the
    // kind.
    TOpenHourItem menu(nullptr, ikMenu, QStringLiteral("open"), QStringLiteral("m"));
    TOpenHourItem entrance(nullptr, ikEntrance, QStringLiteral("open"), QStringLiteral("e"));
    EXPECT_EQ(menu.GetLogClassName(), "scheduleMenu");
    EXPECT_EQ(entrance.GetLogClassName(), "scheduleEntrance");
}

// Googletest builds a new fixture for each test, so every test starts with its own server and
// loaded catalogues, and rows changed by one are not seen by the next.
class OpenHoursServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT ends SetUp and googletest skips the test body, so no test runs against a
        // half-built server. Hours and North are then still null, which TearDown tolerates.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("entrances.json")), &error))
            << error.toStdString();
        // The items are read through the session, so it must be attached before a test asks Hours
        // for anything.
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        North->SetSaved();
        Hours = std::make_unique<TOpenHours>(North.get());
    }
    // Hours was built on a plain pointer to North, so it goes first. Both go while the session and
    // the server are still in place.
    void TearDown() override
    {
        Hours.reset();
        North.reset();
    }
    // Returns null when no item has the key. The cast is unchecked, so pass only lists of
    // opening-hour items.
    TOpenHourItem *Item(TRQObjectList *List, const QString &Key)
    {
        for (TRQObject *o : *List)
            if (o->DBName() == Key)
                return static_cast<TOpenHourItem *>(o);
        return nullptr;
    }
    // The key is the date as eight digits, such as 20261231. Asking for the exception dates may
    // itself trigger their first read.
    TOpenHourXDay *Date(TOpenHourItem *Item, const QString &Key)
    {
        for (TRQObject *o : *Item->GetExceptionDates())
            if (o->DBName() == Key)
                return static_cast<TOpenHourXDay *>(o);
        return nullptr;
    }
    // The stored spans as "start-end" per row.
    QStringList WeekdayRows(const QString &Kind, const QString &Key, const QString &Day)
    {
        // A row holds start and length: 540 with 60 becomes "540-600", the form ModelRows
        // produces. The parentheses matter, because SQLite binds || tighter than +.
        return Server.Column(
            QStringLiteral("SELECT open_time || '-' || (open_time + duration_time) FROM "
                           "hours_weekday WHERE kind = :k AND item_key = :i AND weekday = :d "
                           "ORDER BY open_time"),
            {{QStringLiteral("k"), Kind}, {QStringLiteral("i"), Key}, {QStringLiteral("d"), Day}});
    }
    QStringList DateRows(const QString &Kind, const QString &Key, const QString &Date)
    {
        // The same form for exception dates, read from their own table and selected by the
        // eight-digit date.
        return Server.Column(
            QStringLiteral("SELECT open_time || '-' || (open_time + duration_time) FROM "
                           "hours_date_span WHERE kind = :k AND item_key = :i AND date = :d "
                           "ORDER BY open_time"),
            {{QStringLiteral("k"), Kind}, {QStringLiteral("i"), Key}, {QStringLiteral("d"), Date}});
    }
    // Formats the model's spans like the stored rows, so the two lists can be compared directly
    // after a save.
    static QStringList ModelRows(const TOpenHourDay &Day)
    {
        QStringList rows;
        for (int i = 0; i < Day.Spans().Count(); ++i)
            rows << QStringLiteral("%1-%2").arg(Day.Spans().GetSpan(i).Start).arg(Day.Spans().GetSpan(i).End);
        return rows;
    }

    // The order matters at destruction, which runs backwards: Scope uninstalls the session before
    // Session goes, and Session, which points into Server's connection, goes before Server.
    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
    std::unique_ptr<TOpenHours> Hours;
};

TEST_F(OpenHoursServer, ItemsWeekdaysAndExceptionDatesAreReadOnFirstUse)
{
    TRQObjectList *menus = Hours->GetMenuItems();
    ASSERT_EQ(menus->Count(), 2);
    TOpenHourItem *sales = Item(menus, QStringLiteral("Sales menu"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->Status(), isOpen);
    EXPECT_EQ(Item(menus, QStringLiteral("Support menu"))->Status(), isClosed);
    EXPECT_TRUE(sales->IsSaved());
    // Reading the items does not read their days; the first GetDay below does that.
    EXPECT_FALSE(sales->DaysLoaded());
    EXPECT_EQ(ModelRows(*sales->GetDay(wdMonday)), QStringList{"480-960"});
    EXPECT_EQ(ModelRows(*sales->GetDay(wdSaturday)), QStringList{"600-840"});
    EXPECT_EQ(sales->GetDay(wdSunday)->Spans().Count(), 0);
    // Spans filled in by a read must not look like edits, or the next save would write them back.
    // The same is checked for the whole item after its exception dates are read.
    EXPECT_TRUE(sales->GetDay(wdMonday)->IsSaved());
    TOpenHourXDay *eve = Date(sales, QStringLiteral("20261231"));
    ASSERT_NE(eve, nullptr);
    EXPECT_EQ(eve->Comment(), "New Year's Eve");
    EXPECT_EQ(eve->GuiName(), "2026-12-31");
    EXPECT_EQ(ModelRows(*eve->GetHours()), QStringList{"480-720"});
    EXPECT_TRUE(sales->IsSaved());

    TOpenHourItem *entrance = Item(Hours->GetEntranceItems(), QStringLiteral("Sales entrance"));
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(ModelRows(*entrance->GetDay(wdFriday)), QStringList({"540-720", "780-1020"}));
}

TEST_F(OpenHoursServer, WeekdayAndDateIntervalsSavedTwiceWithoutReloadingEqualTheServersRows)
{
    TOpenHourItem *entrance = Item(Hours->GetEntranceItems(), QStringLiteral("Sales entrance"));
    TOpenHourDay *monday = entrance->GetDay(wdMonday);
    monday->SetInterval(true, false, At(12), At(13));  // joins both spans: 540-1020
    monday->SetInterval(false, false, At(10), At(11)); // 540-600, 660-1020
    EXPECT_TRUE(entrance->IsChildChanged());
    TOpenHourXDay *eve = Date(entrance, QStringLiteral("20261224"));
    eve->GetHours()->SetInterval(true, false, At(13), At(15));
    eve->SetComment(QStringLiteral("Closes early"));
    entrance->SetStatus(isSchedule);
    // One call writes the weekday spans, the date's spans, its comment and the item's status. The
    // checks below query the tables directly, so they don't depend on the model's own view.
    Hours->SaveToDB(false);
    EXPECT_EQ(WeekdayRows("entrance", "Sales entrance", "monday"), ModelRows(*monday));
    EXPECT_EQ(DateRows("entrance", "Sales entrance", "20261224"), ModelRows(*eve->GetHours()));
    EXPECT_EQ(DateRows("entrance", "Sales entrance", "20261224"), QStringList({"540-720", "780-900"}));
    EXPECT_EQ(Server.Column("SELECT comment FROM hours_exception_date WHERE date = '20261224'"),
              QStringList{"Closes early"});
    EXPECT_EQ(Server.Column("SELECT status FROM entrance WHERE entrance_desc = 'Sales entrance'"),
              QStringList{"schedule"});
    EXPECT_TRUE(entrance->IsSaved());

    // Again, without reading anything anew: the stored starts are the saved ones.
    monday->SetInterval(false, false, At(8), At(10));
    // Closing 480-600 removed the span 540-600, and 1080-1140 stands apart from 660-1020, so two
    // rows are expected. The first save left rows starting at 540 and 660; a second save that
    // still deleted by the original starts 540 and 780 would miss the row at 660.
    monday->SetInterval(true, false, At(18), At(19));
    eve->GetHours()->SetInterval(false, false, At(9), At(10));
    Hours->SaveToDB(false);
    EXPECT_EQ(WeekdayRows("entrance", "Sales entrance", "monday"), QStringList({"660-1020", "1080-1140"}));
    EXPECT_EQ(WeekdayRows("entrance", "Sales entrance", "monday"), ModelRows(*monday));
    EXPECT_EQ(DateRows("entrance", "Sales entrance", "20261224"), ModelRows(*eve->GetHours()));

    // A third save of nothing sends nothing.
    const int adds = Server.Host().CallCount(QStringLiteral("AAddWeekdayEntrance"));
    // Earlier saves have already called the method, so the count is compared with its value just
    // before this save.
    Hours->SaveToDB(false);
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AAddWeekdayEntrance")), adds);
}

TEST_F(OpenHoursServer, TouchingStoredSpansAreBothDeletedByTheSave)
{
    // Written straight into the table before the item's days are first read, as the model would
    // join such spans itself. The rows are 540-600 and 600-720.
    Server.Host().Exec(
        QStringLiteral("INSERT INTO hours_weekday (kind, item_key, weekday, open_time, duration_time) "
                       "VALUES ('menu', 'Support menu', 'tuesday', 540, 60), ('menu', 'Support "
                       "menu', 'tuesday', 600, 120)"));
    TOpenHourItem *support = Item(Hours->GetMenuItems(), QStringLiteral("Support menu"));
    TOpenHourDay *tuesday = support->GetDay(wdTuesday);
    EXPECT_EQ(ModelRows(*tuesday), QStringList{"540-720"});
    // Opening 720-780 extends the joined span to 540-780. Finding exactly one row after the save
    // proves that both old rows went; a leftover one at 600 would show as a second row.
    tuesday->SetInterval(true, false, At(12), At(13));
    Hours->SaveToDB(false);
    EXPECT_EQ(WeekdayRows("menu", "Support menu", "tuesday"), QStringList{"540-780"});
    support->GetDay(wdWednesday)->ClearSpans();
    EXPECT_TRUE(support->IsChildChanged()) << "a cleared day is a change";
}

TEST_F(OpenHoursServer, AFailedWeekdayReadRefusesTheSave)
{
    TSpFault fault;
    fault.ResultCode = 9;
    fault.FaultMessage = QStringLiteral("Read refused by the test");
    // Only one call fails, and the fault has to be in place before GetDay, since that is when the
    // read happens. The later exception therefore comes from the day remembering its incomplete
    // read, not from a second failure.
    fault.Times = 1;
    Server.Host().InjectFault(QStringLiteral("AGetWeekdayMenuForMenuProvider"), fault);
    TOpenHourItem *sales = Item(Hours->GetMenuItems(), QStringLiteral("Sales menu"));
    TOpenHourDay *monday = sales->GetDay(wdMonday);
    EXPECT_TRUE(monday->ReadIncomplete());
    monday->SetInterval(true, false, At(18), At(19));
    // A save replaces the stored rows by the starts it has read. With an incomplete read it could
    // drop or miss rows, so it refuses before touching any.
    EXPECT_THROW(Hours->SaveToDB(false), ERQException);
    EXPECT_EQ(WeekdayRows("menu", "Sales menu", "monday"), QStringList{"480-960"}) << "nothing was deleted";
    Server.Host().ClearFaults();
}

TEST_F(OpenHoursServer, TheFailuresOfOneDaySaveAreRaisedTogetherAndRolledBack)
{
    TOpenHourItem *sales = Item(Hours->GetMenuItems(), QStringLiteral("Sales menu"));
    TOpenHourDay *monday = sales->GetDay(wdMonday);
    monday->SetInterval(false, false, At(12), At(13)); // 480-720, 780-960
    TSpFault fault;
    fault.ResultCode = 7;
    fault.FaultMessage = QStringLiteral("Refused by the test");
    Server.Host().InjectFault(QStringLiteral("AAddWeekdayMenu"), fault);
    // A plain EXPECT_THROW would not do, because the text of the exception is examined.
    try {
        Hours->SaveToDB(false);
        FAIL() << "the refused adds must raise";
    } catch (const ERQException &e) {
        // The save goes on after the first refused add and raises one message with a line per
        // failure. The two lines match the two spans: 480-720 has a duration of 240, and 780-960
        // one of 180.
        const QStringList lines = e.Message().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << e.Message().toStdString();
        EXPECT_TRUE(
            lines[0].startsWith(QStringLiteral("AAddWeekdayMenu(")) &&
            lines[0].contains(QStringLiteral(
                "weekday=\"monday\", menu_desc=\"Sales menu\", open_time=480, duration_time=240) = 7 : \"")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("open_time=780, duration_time=180) = 7 : \"")))
            << lines[1].toStdString();
    }
    Server.Host().ClearFaults();
    // The old row is back although its replacements were refused, so deleting and adding share one
    // transaction.
    EXPECT_EQ(WeekdayRows("menu", "Sales menu", "monday"), QStringList{"480-960"}) << "rolled back";
    // The day has to stay unsaved after the rollback, otherwise the repeated save would skip it.
    // The repeat deletes the old row and adds both spans without the day being edited again.
    EXPECT_FALSE(monday->IsSaved());
    Hours->SaveToDB(false);
    EXPECT_EQ(WeekdayRows("menu", "Sales menu", "monday"), QStringList({"480-720", "780-960"}));
}

TEST_F(OpenHoursServer, ExceptionDatesAddedTheServerHasAlreadyAndDeleted)
{
    TOpenHourItem *sales = Item(Hours->GetMenuItems(), QStringLiteral("Sales menu"));
    TRQObjectList *dates = sales->GetExceptionDates();
    // The server already has this date for the sales menu, so the list now holds two objects for
    // one date. Naming sales as the parent does not put the object in the list; Add does that.
    auto *again =
        TOpenHourXDay::CreateForDate(EncodeDate(2026, 12, 31), QStringLiteral("Stored twice"), sales);
    dates->Add(again);
    auto *midsummer =
        TOpenHourXDay::CreateForDate(EncodeDate(2027, 6, 25), QStringLiteral("Midsummer"), sales);
    dates->Add(midsummer);
    midsummer->GetHours()->SetInterval(true, false, At(10), At(14));
    Hours->SaveToDB(false);
    EXPECT_TRUE(again->IsSaved()) << "a date the server has counts as added";
    // The row that was already there has taken the new comment, so the duplicate is more than
    // ignored.
    EXPECT_EQ(
        Server.Column("SELECT comment FROM hours_exception_date WHERE kind = 'menu' AND date = '20261231'"),
        QStringList{"Stored twice"});
    EXPECT_EQ(DateRows("menu", "Sales menu", "20270625"), QStringList{"600-840"});
    ASSERT_FALSE(Session.Logged.isEmpty());

    // This only marks the object; the row and the list entry disappear with the next save.
    midsummer->SetDeleted();
    Hours->SaveToDB(false);
    EXPECT_TRUE(Server.Column("SELECT date FROM hours_exception_date WHERE date = '20270625'").isEmpty());
    // From here on the pointer serves for comparison only, as the save has taken the object out of
    // the list.
    EXPECT_EQ(dates->IndexOfObject(midsummer), -1) << "the deleted date left the list";
}

} // namespace
