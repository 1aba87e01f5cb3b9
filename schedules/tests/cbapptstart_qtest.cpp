// Callback appointment schedules in Admin's own session against the test servers: loading an area,
// the saves as the server records them, the exception-date batch as one transaction and the
// appointment search with names the constraint must carry safely.
#include "cbappt.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "campaigns/callrecord.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTest>

// Qt Test calls initTestCase once and init and cleanup around each test, so the shared bed is
// begun and ended anew for each of them. The tests put their rows in before FBed.Start, so that
// the session loads them.
class TCBApptStartTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    void Seed()
    {
        TSpHost &host = FBed.Servers->Host();
        // The admin gets the area "nor" alone. The schedule "Elsewhere" belongs to "sou" and must
        // therefore not turn up in the lists.
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // "Mornings" is the full case: spans on Monday and Wednesday, and booking disabled with 14
        // March as the last stopped day. "Evenings" is its plain counterpart, with no spans and
        // booking enabled.
        host.Exec("INSERT INTO appt_schedule (appt_schedule_name, orgarea_name, errand_id, change_option, "
                  "present_time_option, cid_option, schedule_weekday1, schedule_weekday3, booking_enabled, "
                  "booking_disabled_last_date) VALUES "
                  "('Mornings', 'nor', '5', 'all', 1, 'socialNr10', '15~08:00~12:00~2~14~30~13:00~24:00~1~7', "
                  "'20~09:00~11:50~3~14', 0, '20270314'), "
                  "('Evenings', 'nor', '7', 'later', 0, 'none', '', '', 1, ''), "
                  "('Elsewhere', 'sou', 'S1', 'later', 0, 'none', '', '', 1, '')");
        host.Exec("INSERT INTO appt_exception (appt_schedule_name, exception_date, schedule, description) VALUES "
                  "('Mornings', '20270501', '30~10:00~11:00~1~0', 'May Day')");
        // The link to a sub area goes by class name and object name, so the name here must match
        // that of the schedule.
        host.Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                  "('north_team1', 'apptSchedule', 'Mornings')");
    }

    TOrgArea *North()
    {
        return ModelSession().FindArea(QStringLiteral("nor"));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup()
    {
        // Adds to each test the check that the server met no malformed call, whatever the test
        // itself looks at.
        QCOMPARE(FBed.Servers->Host().MalformedCalls().size(), 0);
        FBed.End();
    }

    void loadsAnAreaWithWeeksExceptionDatesIntervalsAndSubAreas()
    {
        Seed();
        QVERIFY(FBed.Start());
        QVERIFY(North());
        TCBApptScheduleList list;
        list.SetOrgArea(North());
        // The names come back in alphabetical order, although "Mornings" was inserted first.
        QCOMPARE(list.Texts(), (QStringList{"Evenings", "Mornings"}));
        TCBApptSchedule *m = list.FindSchedule(QStringLiteral("Mornings"));
        QVERIFY(m && m->IsSaved());
        // The server keeps this option in two columns, "all" and a present time of 1, which
        // together are option 5.
        QCOMPARE(m->ChangeOption(), 5);
        QCOMPARE(m->CidOption(), 1);
        QVERIFY(m->Task());
        QCOMPARE(m->Task()->DBName(), QStringLiteral("5"));
        // Stopped until 15 March: the server keeps the last stopped day.
        QCOMPARE(DateToDBStr(m->StopValue()), QStringLiteral("20270315"));
        QCOMPARE(m->StopDateText(), QStringLiteral("20270314"));
        QCOMPARE(m->GetDay(0)->DBString(), QStringLiteral("15~08:00~12:00~2~14~30~13:00~24:00~1~7"));
        QCOMPARE(m->GetDay(0)->Spans().GetSpan(1)->End(), 1440);
        // 09:00 to 11:50 is 170 minutes, which holds eight whole slots of 20 minutes, each with
        // three in parallel.
        QCOMPARE(m->GetDay(2)->Capacity(), 3 * 8);
        QCOMPARE(m->GetDay(1)->Spans().Count(), 0);
        QCOMPARE(m->ExceptionDays().Count(), 1);
        TCBApptXDay *may = m->ExceptionDays().GetItem(0);
        QCOMPARE(may->GuiName(), QStringLiteral("2027-05-01"));
        QCOMPARE(may->Description(), QStringLiteral("May Day"));
        QCOMPARE(may->DBString(), QStringLiteral("30~10:00~11:00~1~0"));
        QCOMPARE(m->SubAreas().Texts(), QStringList{"north_team1"});
        QCOMPARE(m->StoredSubAreas().Texts(), QStringList{"north_team1"});
        // Booking is enabled for this one, which reads as a negative stop value.
        QVERIFY(list.FindSchedule(QStringLiteral("Evenings"))->StopValue() < 0);
    }

    void savesAsTheServerRecordsThem()
    {
        Seed();
        QVERIFY(FBed.Start());
        TSpHost &host = FBed.Servers->Host();
        TCBApptScheduleList list;
        list.SetOrgArea(North());
        TCBApptSchedule *m = list.FindSchedule(QStringLiteral("Mornings"));
        TCBApptSchedule *e = list.FindSchedule(QStringLiteral("Evenings"));

        // Only a sub area: connected, no schedule change.
        host.ClearCallLog();
        TSubArea *team2 = North()->FindOrAddSubArea(QStringLiteral("north_team2"), QStringLiteral("North team 2"));
        QVERIFY(team2);
        e->AddSubArea(team2, false);
        QVERIFY(!e->IsSaved());
        e->Save();
        QVERIFY(!host.CallLog().contains(QStringLiteral("ApptScheduleChange4")));
        QCOMPARE(FBed.Column("SELECT subarea_name FROM subarea_object WHERE object_name = 'Evenings'"),
                 QStringList{"north_team2"});
        // The sub area change also has to leave an entry in the admin log.
        QVERIFY(FBed.Column("SELECT object_category FROM admin_log WHERE object_name = 'Evenings'")
                    .contains(QStringLiteral("Sub area list")));

        // Change option 5 and the stop date written back; the moved date a delete and an add.
        m->SetComment(QStringLiteral("Changed"));
        // The date moves from 1 to 2 May while the spans read from the server stay, as the row
        // compared below shows.
        m->ExceptionDays().GetItem(0)->SetDate(DBStrToDate(QStringLiteral("20270502")));
        host.ClearCallLog();
        m->Save();
        m->SetSaved();
        // The text checks the way back of the loaded values: option 5 becomes "all" and 1, and the
        // stop value of 15 March becomes 14 March again.
        QCOMPARE(FBed.Column("SELECT change_option || ' ' || present_time_option || ' ' || booking_enabled || "
                             "' ' || booking_disabled_last_date || ' ' || comment FROM appt_schedule WHERE "
                             "appt_schedule_name = 'Mornings'"),
                 QStringList{"all 1 0 20270314 Changed"});
        QCOMPARE(FBed.Column("SELECT exception_date || ' ' || schedule FROM appt_exception"),
                 QStringList{"20270502 30~10:00~11:00~1~0"});
        const QStringList log = host.CallLog();
        QVERIFY(log.indexOf(QStringLiteral("ApptScheduleExceptionDel2")) <
                log.indexOf(QStringLiteral("ApptScheduleExceptionAdd2")));
        // After the save the key name follows the new date. Until then it keeps the stored one,
        // which the delete needs.
        QCOMPARE(m->ExceptionDays().GetItem(0)->DBName(), QStringLiteral("20270502"));

        // Stopped until further notice: booking_enabled 0 and no date.
        m->SetStopped(false);
        m->SetStopped(true);
        m->SetStopDate(0.5);
        m->Save();
        QCOMPARE(FBed.Column("SELECT booking_enabled || '/' || booking_disabled_last_date FROM appt_schedule "
                             "WHERE appt_schedule_name = 'Mornings'"),
                 QStringList{"0/"});

        // A deleted schedule: the delete alone.
        host.ClearCallLog();
        e->SetDeleted();
        e->Save();
        // The filter keeps the calls with "Appt" in their name, so an additional change or
        // exception call would show here.
        QCOMPARE(host.CallLog().filter(QStringLiteral("Appt")), QStringList{"AApptScheduleDel"});
        QVERIFY(FBed.Column("SELECT appt_schedule_name FROM appt_schedule WHERE appt_schedule_name = "
                            "'Evenings'")
                    .isEmpty());
    }

    void aNewScheduleWithAnEmptyWeekday()
    {
        Seed();
        QVERIFY(FBed.Start());
        TCBApptScheduleList list;
        list.SetOrgArea(North());
        auto *s = new TCBApptSchedule(&list);
        s->SetGuiName(QStringLiteral("Nights"));
        s->SetDBName(QStringLiteral("Nights"));
        // The task comes from the list's own tasks and is found by its key, which is stored as the
        // errand id.
        s->SetTask(static_cast<TTask *>(list.Tasks()->GetByDBName(QStringLiteral("7"))));
        // Days count from 0 for Monday, so 4 is Friday and ends up in schedule_weekday5. The span
        // from 1380 to 1440 reaches the end of the day and must be stored as "24:00", not "00:00".
        s->GetDay(4)->Spans().AddSpan(1380, 1440, 1, 0, 30);
        list.Add(s);
        s->Save();
        // The unused Monday must be stored as an empty text: in SQL, joining with NULL would make
        // the whole result NULL. The final 1 shows that a new schedule is active.
        QCOMPARE(FBed.Column("SELECT errand_id || '|' || schedule_weekday1 || '|' || schedule_weekday5 || '|' "
                             "|| booking_enabled FROM appt_schedule WHERE appt_schedule_name = 'Nights'"),
                 QStringList{"7||30~23:00~24:00~1~0|1"});
    }

    // A refused add of the moved date leaves the stored date on the server.
    void aRefusedAddOfAMovedDateKeepsTheStoredDate()
    {
        Seed();
        QVERIFY(FBed.Start());
        TSpHost &host = FBed.Servers->Host();
        TCBApptScheduleList list;
        list.SetOrgArea(North());
        TCBApptSchedule *m = list.FindSchedule(QStringLiteral("Mornings"));
        m->ExceptionDays().GetItem(0)->SetDate(DBStrToDate(QStringLiteral("20270502")));
        TSpFault fault;
        fault.ResultCode = 3;
        fault.FaultMessage = QStringLiteral("The name already exists.");
        // Only the add is refused. The delete of 1 May that goes before it is accepted and has to
        // be undone together with it.
        host.InjectFault(QStringLiteral("ApptScheduleExceptionAdd2"), fault);
        QVERIFY_THROWS_EXCEPTION(ERQException, m->Save());
        host.ClearFaults();
        QCOMPARE(FBed.Column("SELECT exception_date FROM appt_exception"), QStringList{"20270501"});
        // The exception date stays unsaved, so the move is still pending after the failure.
        QVERIFY(!m->ExceptionDays().GetItem(0)->IsSaved());
    }

    void appointmentsOfNamesWithSpecialCharacters()
    {
        // These characters have a meaning in SQL: a quote ends a text, a percent sign is a
        // wildcard in LIKE and two dashes begin a comment. "Plain" is the control case.
        const QStringList names{"O'Brien", "Back\\slash", "100%", "Dash--dash", "Plain"};
        Seed();
        TSpHost &host = FBed.Servers->Host();
        // Tomorrow from 09:00 to 09:30, computed from the current day so that the appointments lie
        // ahead whenever the test runs.
        const QString start = DateTimeToDBStr(DateOf(Now()) + 1 + 9.0 / 24);
        const QString stop = DateTimeToDBStr(DateOf(Now()) + 1 + 9.5 / 24);
        for (const QString &n : names) {
            // The names are bound as parameters, so the characters under test cannot disturb the
            // seeding itself.
            host.Exec(QStringLiteral("INSERT INTO appt_schedule (appt_schedule_name, orgarea_name, errand_id) "
                                     "VALUES (:n, 'nor', '5')"),
                      {{"n", n}});
            // Each name gets an open and a closed record. The single appointment expected below
            // must be the open one.
            host.Exec(QStringLiteral("INSERT INTO callback_record (orgarea_name, appointment_schedule_name, "
                                     "date_time_start, date_time_stop, record_status, outgoing_address) VALUES "
                                     "('nor', :n, :s, :t, 'open', :a), ('nor', :n, :s, :t, 'closed', 'x')"),
                      {{"n", n}, {"s", start}, {"t", stop}, {"a", n + "-phone"}});
        }
        // Yesterday's and another kind's records are not appointments.
        host.Exec(QStringLiteral("INSERT INTO callback_record (orgarea_name, appointment_schedule_name, "
                                 "date_time_start, record_status, contact_source_type) VALUES ('nor', 'Plain', "
                                 "'20200101 10:00:00', 'open', 'callback'), ('nor', 'Plain', :s, 'active', "
                                 "'campaign')"),
                  {{"s", start}});
        QVERIFY(FBed.Start());
        TCBApptScheduleList list;
        list.SetOrgArea(North());
        for (const QString &n : names) {
            TCBApptSchedule *s = list.FindSchedule(n);
            QVERIFY2(s, qPrintable(n));
            QVERIFY2(s->LoadAppointments(), qPrintable(n));
            QCOMPARE(s->Appointments().Count(), 1);
            TCBAppt *a = s->Appointments().GetItem(0);
            // The address contains the schedule's name, so a record found for another schedule
            // would be noticed.
            QCOMPARE(a->Record()->FieldValue(QStringLiteral("outgoingAddress")), n + "-phone");
            QCOMPARE(a->Duration(), 30);
            // The order of the fields matters too: the start comes first, then the address.
            QCOMPARE(a->Record()->Fields().GetRQObject(0)->DBName(), QStringLiteral("dateTimeStart"));
            QCOMPARE(a->Record()->Fields().GetRQObject(1)->DBName(), QStringLiteral("outgoingAddress"));
        }
        // A failed search empties the list.
        TCBApptSchedule *plain = list.FindSchedule(QStringLiteral("Plain"));
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("Search failed");
        host.InjectFault(QStringLiteral("APreviewGetSearchResultProvider"), fault);
        // The failure is reported by the return value and not by an exception. The appointment
        // loaded in the loop above must be gone afterwards.
        QVERIFY(!plain->LoadAppointments());
        QCOMPARE(plain->Appointments().Count(), 0);
        host.ClearFaults();
    }

    void aConstraintTooLongIsNotSent()
    {
        Seed();
        QVERIFY(FBed.Start());
        TCBApptScheduleList list;
        list.SetOrgArea(North());
        TCallRecordList *records = list.CallRecords();
        // Cleared after the list is set up, so the log can only hold what the search itself sends.
        FBed.Servers->Host().ClearCallLog();
        // The constraint of 2000 characters is refused with an exception on the client side. The
        // log below proves that no search call went out.
        QVERIFY_THROWS_EXCEPTION(ERQException, records->SearchFromDB(QString(2000, u'x'), 10));
        QVERIFY(!FBed.Servers->Host().CallLog().contains(QStringLiteral("APreviewGetSearchResultProvider")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TCBApptStartTest)
#include "cbapptstart_qtest.moc"
