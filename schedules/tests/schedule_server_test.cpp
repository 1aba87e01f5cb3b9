/*
 * Tests how schedules, template days and their exception dates are loaded, edited and saved
 * through the test server. A test typically seeds rows with SQL, lets a manager load them, changes
 * the objects and saves, then compares both the requests the gateway received and the rows left in
 * the tables. A manager loads its schedules once, so rows have to be seeded before the first
 * getter is called. Request lists are compared exactly, so they are cleared just before the save.
 * Injected faults make a named server call fail, to show which state survives and what a second
 * save sends.
 */
#include "schedule.h"
#include "scheduleserver_helper.h"

#include "connection/vqconnection.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Stored rows of a case: schedules, their sub areas, week times, template days and exception dates.
void Seed(TSpHost &Host, const QStringList &Statements)
{
    for (const QString &s : Statements)
        Host.Exec(s);
}

// Supplies a session with two areas, North with two sub areas and one more with a single sub area.
// Boxes counts the error boxes asked for, so that tests can tell a raised error from one that was
// shown. Scope refers to Session and therefore stands after it.
class ScheduleServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        North = Session.AddArea(QStringLiteral("nor"), true,
                                {QStringLiteral("north_team1"), QStringLiteral("north_team2")});
        Session.AddArea(QStringLiteral("sou"), true, {QStringLiteral("south_team")});
        // The two levels differ on purpose of the check: were the manager to mix up its own and
        // its global access level, 3 and 2 would come out swapped.
        Session.Levels = {{ScheduleIvrFunction, 3}, {ScheduleIvrGlobFunction, 2}};
        SetRestErrorBox([this](const QString &) { ++Boxes; });
    }
    // The handler set in SetUp captures this fixture, so it has to be removed before the fixture
    // is destroyed.
    void TearDown() override { SetRestErrorBox({}); }

    // Loads the schedules if the manager hasn't done so yet. A null result means there is no
    // schedule of that name, so callers check it before use.
    TSchedule *ScheduleNamed(TScheduleManager &Manager, const QString &Name)
    {
        TScheduleList &list = Manager.GetSchedules();
        return dynamic_cast<TSchedule *>(list.GetByGuiName(Name));
    }
    TTemplateDay *TemplateNamed(TScheduleManager &Manager, const QString &Name)
    {
        return dynamic_cast<TTemplateDay *>(Manager.GetTemplateDays().GetByGuiName(Name));
    }
    QStringList Spans(TScheduleDay *Day)
    {
        QStringList spans;
        // Events come in pairs, an opening followed by its closing, so the loop moves by two. Four
        // events at 08:00, 12:00, 13:00 and 17:00 give "08:00-12:00" and "13:00-17:00"; an
        // unpaired last event is left out.
        for (int i = 0; i + 1 < Day->Count(); i += 2)
            spans << Day->GetEvent(i)->TimeText() + u'-' + Day->GetEvent(i + 1)->TimeText();
        return spans;
    }

    TScheduleServer Server;
    TScheduleSession Session;
    TScheduleSessionScope Scope{Session};
    TOrgArea *North = nullptr;
    int Boxes = 0;
};

TEST_F(ScheduleServer, LoadingJoinsSubAreaRowsAndIgnoresUnknownOnes)
{
    // The sub-area rows cover several traps: 'ghost' is no known sub area, schedule 12 belongs to
    // an area the session lacks, and the row with object type 2 has the id 10 too but belongs to a
    // template day, so it must not reach Hotline.
    Seed(Server.Host(),
         {"INSERT INTO schedule (schedule_id, schedule_name, description, schedule_status, "
          "organisation_area) VALUES "
          "(10, 'Hotline', '  Day and night  ', 1, 'nor'), (11, 'Global', '', 0, ''), (12, 'Elsewhere', '', "
          "0, 'zzz'), "
          "(13, 'South', '', 0, ' sou ')",
          "INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, 10, "
          "'north_team1'), "
          "(1, 10, 'north_team2'), (1, 10, 'ghost'), (1, 12, 'north_team1'), (2, 10, 'south_team')"});
    TScheduleManager manager;
    TScheduleList &all = manager.GetSchedules();
    ASSERT_EQ(all.Count(), 4) << "one schedule per id, whatever its sub-area rows";
    TSchedule *hotline = ScheduleNamed(manager, QStringLiteral("Hotline"));
    ASSERT_NE(hotline, nullptr);
    EXPECT_EQ(hotline->GetSubAreas().Texts(), (QStringList{"north_team1", "north_team2"}))
        << "the unknown sub area is ignored";
    EXPECT_EQ(hotline->Description(), QStringLiteral("Day and night"));
    EXPECT_TRUE(hotline->FOpenNow);
    // No opening times are seeded for schedule 10, so being open at 0.1 of a day, 02:24, follows
    // from its status 1 and not from its week.
    EXPECT_TRUE(hotline->IsOpenAt(0.1));
    EXPECT_EQ(hotline->OrgArea(), North);
    // The kinds seen in this test are 0 for a global schedule, 1 for a whole area, 2 for an area
    // narrowed to sub areas and 255 for an area that the user doesn't have.
    EXPECT_EQ(hotline->AreaKind(), 2);
    EXPECT_TRUE(hotline->IsSaved());
    EXPECT_EQ(hotline->LoadedSubAreas().Count(), 2);

    struct Case
    {
        QString Name;
        int AreaKind;
        bool Global;
        bool Editable;
    } cases[] = {
        {"Global", 0, true, true},
        {"Elsewhere", 255, false, false}, // not one of the user's areas
        {"South", 1, false, true},        // trimmed area name
    };
    for (const Case &c : cases) {
        TSchedule *s = ScheduleNamed(manager, c.Name);
        ASSERT_NE(s, nullptr) << c.Name.toStdString();
        EXPECT_EQ(s->AreaKind(), c.AreaKind) << c.Name.toStdString();
        EXPECT_EQ(s->IsGlobal(), c.Global) << c.Name.toStdString();
        EXPECT_EQ(s->FEditable, c.Editable) << c.Name.toStdString();
    }
    EXPECT_EQ(manager.SchedulesOfArea(North).Count(), 1);
    EXPECT_EQ(manager.SchedulesOfArea(Session.None.get()).Count(), 1);
    EXPECT_EQ(manager.SchedulesState(), TScheduleManager::lsLoaded);
    EXPECT_EQ(manager.FAccessLevel, 3);
    EXPECT_EQ(manager.FGlobalAccessLevel, 2);

    // Loaded once per manager: rows added later are not seen by it.
    Seed(Server.Host(), {"INSERT INTO schedule (schedule_id, schedule_name) VALUES (14, 'Later')"});
    EXPECT_EQ(manager.GetSchedules().Count(), 4);
    TScheduleManager second;
    EXPECT_EQ(second.GetSchedules().Count(), 5);
}

// One shared sub area is enough to edit a schedule, so a user with team 1 may edit 'Both teams'.
// 'Whole north' names no sub area and therefore needs the whole area. Global schedules stay
// editable even for a user without any sub area.
TEST_F(ScheduleServer, EditabilityForAUserLimitedToSubAreas)
{
    Seed(
        Server.Host(),
        {"INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (30, 'Team one', "
         "'nor'), "
         "(31, 'Team two', 'nor'), (32, 'Both teams', 'nor'), (33, 'Whole north', 'nor'), (34, 'Global', '')",
         "INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, 30, "
         "'north_team1'), "
         "(1, 31, 'north_team2'), (1, 32, 'north_team1'), (1, 32, 'north_team2')"});
    struct Case
    {
        bool Whole;
        QStringList UserSubAreas;
        QStringList EditableNames;
    } cases[] = {
        {true,
         {"north_team1", "north_team2"},
         {"Both teams", "Global", "Team one", "Team two", "Whole north"}},
        {false, {"north_team1"}, {"Both teams", "Global", "Team one"}},
        {false, {}, {"Global"}},
    };
    for (const Case &c : cases) {
        // Each case replaces the user's areas, so North has to be assigned again; the earlier
        // pointer belongs to the cleared list.
        Session.Areas.Clear();
        North = Session.AddArea(QStringLiteral("nor"), c.Whole, c.UserSubAreas);
        // A manager keeps what it loaded, so each case needs a new one for its schedules to be
        // judged against the new areas.
        TScheduleManager manager;
        QStringList editable;
        TScheduleList &list = manager.GetSchedules();
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetSchedule(i)->FEditable)
                editable << list.GetSchedule(i)->GuiName();
        }
        // The expected names are in alphabetical order and not in the order of their ids, so this
        // also checks that the list is sorted by name.
        EXPECT_EQ(editable, c.EditableNames) << c.UserSubAreas.join(u',').toStdString();
    }
}

// The next free date is the day after the latest exception date, but not before today. Offsets
// {-1, 5} give 5 + 1 = 6, and {9, 2} give 10 although 2 was added last. With {-3, -1} it is today
// again.
TEST_F(ScheduleServer, NextFreeDate)
{
    const TDateTime today = EncodeDate(2026, 3, 10);
    // The clock stands at 15:30 while the expected dates are whole days, so a result that kept the
    // time of day would fail.
    SetDateTimeClock([] { return QDateTime(QDate(2026, 3, 10), QTime(15, 30)); });
    struct Case
    {
        const char *Name;
        QList<int> Offsets; // exception dates, days from today
        int Expected;
    } cases[] = {
        {"none", {}, 0},
        {"yesterday and in five days", {-1, 5}, 6},
        {"only past dates", {-3, -1}, 0},
        {"today", {0}, 1},
        {"not the last added but the latest", {9, 2}, 10},
    };
    for (const Case &c : cases) {
        TScheduleManager manager;
        TSchedule schedule(&manager, 1, QStringLiteral("S"), North);
        TTemplateDay closed(&manager, 2, QStringLiteral("Closed"), North);
        for (int offset : c.Offsets)
            schedule.AddExceptionDate(&closed, QString(), today + offset);
        EXPECT_EQ(schedule.NextFreeDate(), today + c.Expected) << c.Name;
    }
    SetDateTimeClock(nullptr);
}

// Loaded rows for the saving cases: schedule 40 in North restricted to team 1, with Monday and
// Wednesday times and two exception dates on template day 50.
void SeedStored(TSpHost &Host)
{
    // Template day 50 has no opening times, while 51 is open from 09:00 to 12:00. Both have an
    // empty area, which makes them global and usable for the schedule in North.
    Seed(Host,
         {"INSERT INTO schedule (schedule_id, schedule_name, description, organisation_area) VALUES (40, "
          "'Hotline', 'Old', 'nor')",
          "INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, 40, "
          "'north_team1')",
          "INSERT INTO schedule_opening_time (schedule_id, week_day_id, opening_time, closing_time) VALUES "
          "(40, 1, '08:00', '12:00'), (40, 1, '13:00', '17:00'), (40, 3, '09:00', '18:00')",
          "INSERT INTO template_day (template_day_id, template_day_name, organisation_area) VALUES (50, "
          "'Closed', ''), (51, 'Short', '')",
          "INSERT INTO td_opening_time (template_day_id, opening_time, closing_time) VALUES (51, '09:00', "
          "'12:00')",
          "INSERT INTO exception_date (schedule_id, exception_date, template_day_id, description) VALUES "
          "(40, '2026-12-24', 51, 'Eve'), (40, '2026-12-25', 50, 'Christmas')"});
}

// Both rounds work on the same stored schedule, so the second starts from what the first saved.
// With exception dates involved, these go first in requests of their own and the log entry goes
// last on its own. When only days changed, everything including the log entry fits into one batch.
TEST_F(ScheduleServer, ChangedScheduleCallOrder)
{
    SeedStored(Server.Host());
    struct Case
    {
        const char *Name;
        bool Self;
        QStringList Requests;
    } cases[] = {
        {"schedule, sub areas, days and dates",
         true,
         {"v1/batch: RQDelExceptionDates_2", "v2/transaction: RQInsExceptionDates_2",
          "v1/batch: RQUpdSchedules_3, RQSetSubAreas_2, RQDelScheduleOpeningTimes_2, "
          "RQInsScheduleOpeningTimes_2, "
          "RQDelScheduleOpeningTimes_2, RQInsScheduleOpeningTimes_2, RQInsScheduleOpeningTimes_2",
          "v2/bundle: AdminLogAdd2"}},
        {"only days",
         false,
         {"v1/batch: RQDelScheduleOpeningTimes_2, RQInsScheduleOpeningTimes_2, RQDelScheduleOpeningTimes_2, "
          "RQInsScheduleOpeningTimes_2, RQInsScheduleOpeningTimes_2, AdminLogAdd2"}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduleManager manager;
        TSchedule *s = ScheduleNamed(manager, QStringLiteral("Hotline"));
        ASSERT_NE(s, nullptr);
        s->ReloadTimes();
        // Monday: one span once the first round joined its two.
        EXPECT_EQ(Spans(s->GetWeekDay(1)),
                  round == 0 ? (QStringList{"08:00-12:00", "13:00-17:00"}) : QStringList{"08:00-17:00"});
        // Times are fractions of a day, so 12 * 60 * minute is 0.5, which is noon.
        const TDateTime minute = 1 / 1440.0;
        if (c.Self) {
            TRQObjectList &dates = s->GetExceptionDates();
            ASSERT_EQ(dates.Count(), 2);
            // Of the stored dates, 25 December goes and 24 December stays, while 31 December is
            // added. The final check of the table therefore expects the 24th and the 31st.
            s->FindExceptionDate(EncodeDate(2026, 12, 25))->SetDeleted();
            s->AddExceptionDate(TemplateNamed(manager, QStringLiteral("Short")), QStringLiteral("New"),
                                EncodeDate(2026, 12, 31));
            s->SetDescription(QStringLiteral("New description"));
            s->GetSubAreas().Add(North->FindSubArea(QStringLiteral("north_team2")));
        }
        // Wednesday split, Monday joined (saved from Monday on), the other days untouched.
        s->GetWeekDay(3)->SetInterval(false, 12 * 60 * minute, 13 * 60 * minute);
        // In round 0 this opens 12:00 to 13:00 and closes the gap between Monday's two spans,
        // giving 08:00-17:00 and a single insert. In round 1 it opens 12:00 to 14:00 inside that
        // span, which alters no time, yet the day still counts as changed and is sent again.
        s->GetWeekDay(1)->SetInterval(true, 12 * 60 * minute, (13 + round) * 60 * minute);
        ASSERT_TRUE(s->IsChanged());
        // Loading went through the gateway as well; clearing here leaves only the requests of the
        // save to compare.
        Server.Gateway().ClearRequests();
        // Log entries of earlier rounds remain in the table. Their number, 0 in the first round
        // and 1 in the second, is skipped below, so only the entry of this save is compared.
        const int logBefore =
            Server.Column("SELECT COUNT(*) FROM admin_log WHERE object_name = '40'").value(0).toInt();
        s->SaveToDB();
        EXPECT_EQ(Server.Requests(), c.Requests);
        EXPECT_TRUE(s->IsSaved());
        EXPECT_EQ(Server.Column("SELECT operation FROM admin_log WHERE object_name = '40' ORDER BY id")
                      .mid(logBefore),
                  QStringList{"modify"})
            << "one entry, whichever way";
        EXPECT_EQ(Server.Column("SELECT opening_time || '-' || closing_time FROM schedule_opening_time WHERE "
                                "schedule_id = 40 AND week_day_id = 3 ORDER BY opening_time"),
                  (QStringList{"09:00-12:00", "13:00-18:00"}));
        ++round;
    }
    EXPECT_EQ(Server.Column("SELECT description FROM schedule WHERE schedule_id = 40"),
              QStringList{"New description"});
    EXPECT_EQ(
        Server.Column("SELECT sub_area FROM schedule_object_sub_area WHERE object_id = 40 ORDER BY sub_area"),
        (QStringList{"north_team1", "north_team2"}));
    EXPECT_EQ(Server.Column(
                  "SELECT exception_date FROM exception_date WHERE schedule_id = 40 ORDER BY exception_date"),
              (QStringList{"2026-12-24", "2026-12-31"}));
    EXPECT_EQ(Boxes, 0);
}

// The insert has to travel alone, because the sub areas, times and exception dates need the id
// that the server assigns to the new schedule. They follow in later requests, and the log entry
// comes last, when that id is known.
TEST_F(ScheduleServer, NewScheduleInsertAndFollowUp)
{
    SeedStored(Server.Host());
    TScheduleManager manager;
    // The stored schedules are loaded before the new one joins them, so the two expected in North
    // are Hotline and Fresh.
    manager.GetSchedules();
    // Id 0 stands for a schedule that the server doesn't have yet; saving it leads to an insert
    // instead of an update.
    auto *s = new TSchedule(&manager, 0, QStringLiteral("Fresh"), North);
    s->SetDescription(QStringLiteral("Made here"));
    s->GetSubAreas().Add(North->FindSubArea(QStringLiteral("north_team2")));
    // 1.0 is the end of the day, and it has to be stored as 24:00. Written as 00:00 it would lie
    // before the opening at 08:00.
    s->GetWeekDay(2)->SetInterval(true, 8 / 24.0, 1.0);
    s->AddExceptionDate(TemplateNamed(manager, QStringLiteral("Closed")), QStringLiteral("Off"),
                        EncodeDate(2027, 1, 1));
    manager.AddSchedule(s);
    EXPECT_EQ(manager.SchedulesOfArea(North).Count(), 2);
    Server.Gateway().ClearRequests();
    s->SaveToDB();
    EXPECT_EQ(
        Server.Requests(),
        (QStringList{"v1/batch: RQInsSchedules_3",
                     "v1/batch: RQSetSubAreas_2, RQDelScheduleOpeningTimes_2, RQInsScheduleOpeningTimes_2",
                     "v2/transaction: RQInsExceptionDates_2", "v2/bundle: AdminLogAdd2"}));
    const QString id =
        Server.Column("SELECT schedule_id FROM schedule WHERE schedule_name = 'Fresh'").value(0);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(s->DBName(), id);
    EXPECT_TRUE(s->IsSaved());
    EXPECT_TRUE(s->GetWeekDay(2)->IsSaved());
    const QVariantMap p{{"id", id}};
    EXPECT_EQ(Server.Column("SELECT opening_time || '-' || closing_time FROM schedule_opening_time WHERE "
                            "schedule_id = :id AND week_day_id = 2",
                            p),
              QStringList{"08:00-24:00"});
    EXPECT_EQ(
        Server.Column(
            "SELECT sub_area FROM schedule_object_sub_area WHERE object_type = 1 AND object_id = :id", p),
        QStringList{"north_team2"});
    EXPECT_EQ(
        Server.Column(
            "SELECT exception_date || ' ' || template_day_id FROM exception_date WHERE schedule_id = :id", p),
        QStringList{"2027-01-01 50"});
    EXPECT_EQ(Server.Column("SELECT operation FROM admin_log WHERE object_name = :id", p),
              QStringList{"new"});
}

// The insert succeeds and its follow-up batch fails, which leaves a schedule that exists on the
// server without its sub areas and times. It must remember its id and still count as unsaved, so
// that the next save updates the same row and completes it.
TEST_F(ScheduleServer, FailedInsertFollowUpLeavesTheScheduleUnsaved)
{
    TScheduleManager manager;
    manager.GetSchedules();
    auto *s = new TSchedule(&manager, 0, QStringLiteral("Fresh"), North);
    manager.AddSchedule(s);
    s->GetSubAreas().Add(North->FindSubArea(QStringLiteral("north_team1")));
    s->GetWeekDay(1)->SetInterval(true, 0.25, 0.5);
    TSpFault fault;
    fault.ResultCode = 140212;
    fault.FaultMessage = QStringLiteral("Unknown sub area");
    // The fault is used up by the first save, so the second one needs no clearing of faults.
    fault.Times = 1;
    Server.Host().InjectFault(QStringLiteral("RQSetSubAreas_2"), fault);
    try {
        s->SaveToDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), QStringLiteral("RQSetSubAreas_2"));
        EXPECT_EQ(e.ErrorCode(), 140212);
    }
    EXPECT_EQ(Boxes, 0) << "raised, not shown as well";
    const QString id =
        Server.Column("SELECT schedule_id FROM schedule WHERE schedule_name = 'Fresh'").value(0);
    EXPECT_EQ(s->DBName(), id) << "the new id is kept";
    EXPECT_FALSE(s->IsSaved());
    EXPECT_FALSE(s->IsNew()) << "stored: never inserted twice";
    // The day's calls stand behind the refused sub areas in the same batch, so the day has to stay
    // unsaved. Marked as saved, it would be left out of the next save and its times would be lost.
    EXPECT_FALSE(s->GetWeekDay(1)->IsSaved());

    // The next save sends the sub areas and the times again.
    Server.Gateway().ClearRequests();
    s->SaveToDB();
    EXPECT_EQ(Server.Requests(), (QStringList{"v1/batch: RQUpdSchedules_3, RQSetSubAreas_2, "
                                              "RQDelScheduleOpeningTimes_2, RQInsScheduleOpeningTimes_2",
                                              "v2/bundle: AdminLogAdd2"}));
    EXPECT_TRUE(s->IsSaved());
    // The host counts calls over the whole test, so 1 covers both saves: the second one used the
    // update.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQInsSchedules_3")), 1);
    EXPECT_EQ(
        Server.Column(
            "SELECT opening_time || '-' || closing_time FROM schedule_opening_time WHERE schedule_id = :id",
            {{"id", id}}),
        QStringList{"06:00-12:00"});
}

// Deleting a template day takes the exception dates that use it out of each schedule, in memory as
// well as on the server. The schedules are marked as changed, but have no deletes to send for
// these dates.
TEST_F(ScheduleServer, DeletedTemplateDayTakesItsExceptionDatesAlong)
{
    SeedStored(Server.Host());
    Seed(Server.Host(),
         {"INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (41, 'Other', '')",
          "INSERT INTO exception_date (schedule_id, exception_date, template_day_id, description) VALUES "
          "(41, '2026-12-25', 50, '')"});
    TScheduleManager manager;
    TSchedule *hotline = ScheduleNamed(manager, QStringLiteral("Hotline"));
    TSchedule *other = ScheduleNamed(manager, QStringLiteral("Other"));
    ASSERT_TRUE(hotline && other);
    // The exception dates of both schedules are fetched before the users are counted. The two
    // users expected below are the dates on 25 December, one in each schedule.
    ASSERT_EQ(hotline->GetExceptionDates().Count(), 2);
    ASSERT_EQ(other->GetExceptionDates().Count(), 1);
    TTemplateDay *closed = TemplateNamed(manager, QStringLiteral("Closed"));
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->FUsers.Count(), 2);
    closed->SetDeleted();
    closed->SaveToDB();
    EXPECT_TRUE(closed->IsRemoved());
    EXPECT_EQ(closed->FUsers.Count(), 0);
    EXPECT_TRUE(hotline->IsChanged());
    EXPECT_TRUE(other->IsChanged());
    // Until this call the removed template day stays in the manager's list. Only 'Short' is left
    // afterwards, and the pointer closed must not be used any more.
    manager.DropRemovedTemplateDays();
    EXPECT_EQ(manager.GetTemplateDays().Count(), 1);

    hotline->SaveToDB();
    other->SaveToDB();
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQDelExceptionDates_2")), 0) << "no delete per date";
    // Hotline keeps the date on 24 December, which uses the other template day.
    EXPECT_EQ(hotline->ExceptionDates().Texts().size(), 1);
    EXPECT_EQ(other->ExceptionDates().Count(), 0);
    EXPECT_EQ(Server.Column("SELECT exception_date FROM exception_date ORDER BY schedule_id, exception_date"),
              QStringList{"2026-12-24"});
    EXPECT_TRUE(hotline->IsSaved());
}

// The date is part of an exception date's key, so moving one means deleting the old row and
// inserting a new one. Both have to succeed or fail together, or a refused insert would lose the
// stored date.
TEST_F(ScheduleServer, RefusedInsertOfAMovedDateKeepsTheStoredOne)
{
    SeedStored(Server.Host());
    TScheduleManager manager;
    TSchedule *s = ScheduleNamed(manager, QStringLiteral("Hotline"));
    // Called for its loading only: FindExceptionDate needs the dates in memory.
    s->GetExceptionDates();
    TExceptionDay *eve = s->FindExceptionDate(EncodeDate(2026, 12, 24));
    ASSERT_NE(eve, nullptr);
    // The object now shows the 23rd, but DBName stays at the 24th until a save succeeds, because
    // the delete has to name the row that is stored.
    eve->SetDate(EncodeDate(2026, 12, 23));
    TSpFault fault;
    fault.ResultCode = 140153;
    fault.FaultMessage = QStringLiteral("The schedule has an exception on that date");
    Server.Host().InjectFault(QStringLiteral("RQInsExceptionDates_2"), fault);
    EXPECT_THROW(s->SaveExceptionDates(), ERQDatabaseException);
    EXPECT_EQ(Server.Column(
                  "SELECT exception_date FROM exception_date WHERE schedule_id = 40 ORDER BY exception_date"),
              (QStringList{"2026-12-24", "2026-12-25"}))
        << "the delete of the moved date was rolled back with the refused insert";
    EXPECT_TRUE(eve->IsChanged()) << "still pending";
    EXPECT_EQ(eve->DBName(), QStringLiteral("2026-12-24")) << "the stored key";
    Server.Host().ClearFaults();
    // The retry needs no new change. The date was still pending under its old key, so the same
    // delete and insert are sent, and the key moves to the 23rd.
    s->SaveExceptionDates();
    EXPECT_TRUE(eve->IsSaved());
    EXPECT_EQ(eve->DBName(), QStringLiteral("2026-12-23"));
    EXPECT_EQ(Server.Column(
                  "SELECT exception_date FROM exception_date WHERE schedule_id = 40 ORDER BY exception_date"),
              (QStringList{"2026-12-23", "2026-12-25"}));
}

// Unlike a moved date, plain deletes don't stand or fall together: the one that passed stays done,
// and only the refused one waits for the next save.
TEST_F(ScheduleServer, RefusedDeleteKeepsTheDateMarkedDeleted)
{
    SeedStored(Server.Host());
    TScheduleManager manager;
    TSchedule *s = ScheduleNamed(manager, QStringLiteral("Hotline"));
    s->GetExceptionDates();
    TExceptionDay *eve = s->FindExceptionDate(EncodeDate(2026, 12, 24));
    TExceptionDay *christmas = s->FindExceptionDate(EncodeDate(2026, 12, 25));
    eve->SetDeleted();
    christmas->SetDeleted();
    TSpFault fault;
    fault.ResultCode = 5;
    fault.FaultMessage = QStringLiteral("Locked");
    fault.Skip = 1; // the first delete passes
    Server.Host().InjectFault(QStringLiteral("RQDelExceptionDates_2"), fault);
    try {
        s->SaveToDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), QStringLiteral("RQDelExceptionDates_2"));
        EXPECT_EQ(e.ErrorCode(), 5);
        EXPECT_EQ(e.Message(), QStringLiteral("Locked"));
    }
    EXPECT_EQ(Boxes, 0);
    ASSERT_EQ(s->ExceptionDates().Count(), 1) << "only the deleted one is freed";
    // Compares the pointer, so the remaining date is the very object marked before and not a
    // reloaded copy. The object behind eve is gone by now and must not be touched.
    EXPECT_EQ(s->ExceptionDates().GetRQObject(0), christmas);
    EXPECT_TRUE(christmas->IsDeleted());
    EXPECT_FALSE(s->IsSaved());
    EXPECT_EQ(Server.Column("SELECT exception_date FROM exception_date WHERE schedule_id = 40"),
              QStringList{"2026-12-25"});
    Server.Host().ClearFaults();
    // Sends the one delete still outstanding; the schedule was left unsaved above for this reason.
    s->SaveToDB();
    EXPECT_EQ(s->ExceptionDates().Count(), 0);
    EXPECT_TRUE(Server.Column("SELECT exception_date FROM exception_date WHERE schedule_id = 40").isEmpty());
}

// Saving the times replaces the stored ones, delete first and then insert. Saving a template day
// whose times failed to load would therefore wipe them, so such a save has to leave the times
// alone.
TEST_F(ScheduleServer, FailedTemplateTimesLoadIsRetriedAndNeverOverwritten)
{
    SeedStored(Server.Host());
    TScheduleManager manager;
    TTemplateDay *shortDay = TemplateNamed(manager, QStringLiteral("Short"));
    ASSERT_NE(shortDay, nullptr);
    TSpFault fault;
    fault.ResultCode = 2000;
    fault.Times = 1;
    Server.Host().InjectFault(QStringLiteral("RQGetTdOpeningTimes_2"), fault);
    // The times are fetched when a day is first asked for, so the injected fault comes out of
    // GetDay. The state stays at not loaded, which lets the next GetDay try again.
    EXPECT_THROW(shortDay->GetDay(0), ERQDatabaseException);
    EXPECT_FALSE(shortDay->FTimesLoaded);
    EXPECT_EQ(manager.TemplateDayTimesState(), TScheduleManager::lsNotLoaded);

    // A change of the name only: the times that never arrived are not touched.
    shortDay->SetGuiName(QStringLiteral("Shorter"));
    shortDay->SaveToDB();
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQDelTdOpeningTimes_2")), 0);
    EXPECT_EQ(Server.Column("SELECT template_day_name FROM template_day WHERE template_day_id = 51"),
              QStringList{"Shorter"});

    TScheduleDay *day = shortDay->GetDay(0);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(Spans(day), QStringList{"09:00-12:00"}) << "the retry shows the stored spans";
    EXPECT_TRUE(shortDay->FTimesLoaded);
    // Adds 14:00-15:00 to the loaded span. Both spans in the table afterwards show that the save
    // wrote the loaded times together with the new one.
    day->SetInterval(true, 14 / 24.0, 15 / 24.0);
    shortDay->SaveToDB();
    EXPECT_EQ(Server.Column("SELECT opening_time || '-' || closing_time FROM td_opening_time WHERE "
                            "template_day_id = 51 ORDER BY opening_time"),
              (QStringList{"09:00-12:00", "14:00-15:00"}));
}

// A schedule may use global template days, those of its whole area and those sharing a sub area
// with it. For a schedule in North with team 1 this leaves three of the five.
TEST_F(ScheduleServer, UsableTemplateDaysAndReferences)
{
    Seed(Server.Host(), {"INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (60, "
                         "'Team one', 'nor')",
                         "INSERT INTO template_day (template_day_id, template_day_name, organisation_area) "
                         "VALUES (70, 'Global', ''), "
                         "(71, 'North', 'nor'), (72, 'North team 1', 'nor'), (73, 'North team 2', 'nor'), "
                         "(74, 'South', 'sou')",
                         "INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, "
                         "60, 'north_team1'), "
                         "(2, 72, 'north_team1'), (2, 73, 'north_team2')",
                         "INSERT INTO schedule_reference (dialog_flow_id, dialog_object_id, "
                         "dialog_object_name, schedule_id) VALUES "
                         "(3, 31, 'Open?', 60), (3, 32, 'Still open?', 60)"});
    TScheduleManager manager;
    TSchedule *s = ScheduleNamed(manager, QStringLiteral("Team one"));
    ASSERT_NE(s, nullptr);
    // Not "North team 2" (no shared sub area) nor "South" (another area); sorted by name.
    EXPECT_EQ(s->GetUsableTemplateDays().Texts(), (QStringList{"Global", "North", "North team 1"}));
    TRQObjectList &refs = s->GetReferences();
    ASSERT_EQ(refs.Count(), 2);
    auto *first = dynamic_cast<TSimpleFlowObject *>(refs.GetRQObject(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FFlowId, 3);
    EXPECT_EQ(first->FObjectId, 31);
    EXPECT_EQ(first->GuiName(), QStringLiteral("Open?"));
    // The references are read again on each call, so the list has to be emptied first; otherwise a
    // second call would give 4.
    EXPECT_EQ(s->GetReferences().Count(), 2) << "refilled, not added to";
}

// Follows one template day and one schedule through a chain of changes in which each part builds
// on the one before: the new day is saved first, because the exception date pointed to it later
// stores its id.
TEST_F(ScheduleServer, TemplateDayInsertAreasAndDeletes)
{
    SeedStored(Server.Host());
    TScheduleManager manager;
    TSchedule *hotline = ScheduleNamed(manager, QStringLiteral("Hotline"));
    ASSERT_NE(hotline, nullptr);

    // A new template day: its insert, then the sub areas and the span in a follow-up.
    auto *late = new TTemplateDay(&manager, 0, QStringLiteral("Late"), North);
    manager.AddTemplateDay(late);
    late->GetSubAreas().Add(North->FindSubArea(QStringLiteral("north_team1")));
    // 18 / 24.0 is 0.75 of a day, so the span runs from 18:00 to the end of the day.
    late->GetDay(0)->SetInterval(true, 18 / 24.0, 1.0);
    Server.Gateway().ClearRequests();
    late->SaveToDB();
    EXPECT_EQ(Server.Requests(),
              (QStringList{"v1/batch: RQInsTemplateDays_3",
                           "v1/batch: RQSetSubAreas_2, RQDelTdOpeningTimes_2, RQInsTdOpeningTimes_2",
                           "v2/bundle: AdminLogAdd2"}));
    EXPECT_TRUE(late->IsSaved());
    const QVariantMap p{{"id", late->DBName()}};
    EXPECT_EQ(
        Server.Column(
            "SELECT opening_time || '-' || closing_time FROM td_opening_time WHERE template_day_id = :id", p),
        QStringList{"18:00-24:00"});
    EXPECT_EQ(
        Server.Column(
            "SELECT sub_area FROM schedule_object_sub_area WHERE object_type = 2 AND object_id = :id", p),
        QStringList{"north_team1"});
    EXPECT_TRUE(hotline->GetUsableTemplateDays().Contains(late)) << "shares the schedule's sub area";

    // An exception date pointed to the new template day: users follow, the row is replaced.
    hotline->GetExceptionDates();
    TExceptionDay *eve = hotline->FindExceptionDate(EncodeDate(2026, 12, 24));
    TTemplateDay *shortDay = TemplateNamed(manager, QStringLiteral("Short"));
    ASSERT_TRUE(eve && shortDay);
    EXPECT_TRUE(shortDay->FUsers.Contains(eve));
    // Has to move the date from one template day's users to the other's. A date left behind would
    // be taken along if its former template day were deleted.
    eve->SetTemplateDay(late);
    EXPECT_FALSE(shortDay->FUsers.Contains(eve));
    EXPECT_TRUE(late->FUsers.Contains(eve));
    EXPECT_TRUE(hotline->IsChildChanged());
    // The date itself is unchanged, so the row keeps its key of 24 December and only its template
    // day differs.
    hotline->SaveExceptionDates();
    EXPECT_EQ(Server.Column("SELECT template_day_id FROM exception_date WHERE schedule_id = 40 AND "
                            "exception_date = '2026-12-24'"),
              QStringList{late->DBName()});

    // Moved to another area: its manager's groups follow.
    TOrgArea *south = Session.FindArea(QStringLiteral("sou"));
    // Hotline was the only schedule in North, so that group has to become empty at once, without
    // saving or reloading.
    hotline->SetOrgArea(south);
    EXPECT_EQ(manager.SchedulesOfArea(North).Count(), 0);
    EXPECT_EQ(manager.SchedulesOfArea(south).Count(), 1);

    // Deleted, also when the server has it no more; dropped from the manager afterwards.
    Server.Host().Exec("DELETE FROM schedule WHERE schedule_id = 40");
    hotline->SetDeleted();
    hotline->SaveToDB();
    EXPECT_TRUE(hotline->IsRemoved()) << "140261 counts as deleted";
    // Frees the schedule together with its exception dates, so neither hotline nor eve may be used
    // from here on. The template day late remains, and its list of users must no longer point to
    // the freed date.
    manager.DropRemovedSchedules();
    EXPECT_EQ(manager.GetSchedules().Count(), 0);
    EXPECT_EQ(manager.SchedulesOfArea(south).Count(), 0);
    EXPECT_EQ(late->FUsers.Count(), 0) << "the freed schedule's dates left their template day";
}

} // namespace
