// The schedule model in Admin's own session, logged in through the main window against the test
// servers: the areas, sub areas and schedule rights the application server gives the user decide
// what is editable, saves go out under that user, and the demo's schedules arrive filled.
#include "schedule.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/standardform.h"
#include "testserver/fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TScheduleStartTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
    }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    // A user limited to one sub area of North and with the whole of South: the schedules of the other
    // North sub area are not editable; a drawn span is saved with the administration-log entry.
    void rightsOfTheSessionUser()
    {
        TSpHost &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                  "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', 'Modify', "
                  "'scheduleIvr', 'Schedules'), ('admin', 'view', 'View', 'scheduleIvrGlob', 'Schedules of "
                  "all areas')");
        host.Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', 'north_team1', 'North team 1'), "
            "('admin', 'sou', 'South', '', '')");
        host.Exec(
            "INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (1, 'Team one', "
            "'nor'), "
            "(2, 'Team two', 'nor'), (3, 'South', 'sou'), (4, 'Global', ''), (5, 'Whole north', 'nor')");
        host.Exec("INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, 1, "
                  "'north_team1'), "
                  "(1, 2, 'north_team2')");
        host.Exec(
            "INSERT INTO schedule_opening_time (schedule_id, week_day_id, opening_time, closing_time) VALUES "
            "(1, 1, '08:00', '12:00')");
        QVERIFY(FBed.Start());

        TScheduleManager manager;
        QCOMPARE(manager.FAccessLevel, 2);
        QCOMPARE(manager.FGlobalAccessLevel, 1);
        TScheduleList &list = manager.GetSchedules();
        QCOMPARE(list.Count(), 5);
        QStringList editable;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetSchedule(i)->FEditable)
                editable << list.GetSchedule(i)->GuiName();
        }
        QCOMPARE(editable, (QStringList{"Global", "South", "Team one"}));

        auto *teamOne = dynamic_cast<TSchedule *>(list.GetByGuiName(QStringLiteral("Team one")));
        QVERIFY(teamOne);
        QCOMPARE(teamOne->GetSubAreas().Texts(), QStringList{"north_team1"});
        teamOne->ReloadTimes();
        teamOne->GetWeekDay(1)->SetInterval(true, 12 / 24.0, 14 / 24.0);
        teamOne->SaveToDB();
        QVERIFY(teamOne->IsSaved());
        QCOMPARE(FBed.Column("SELECT opening_time || '-' || closing_time FROM schedule_opening_time WHERE "
                             "schedule_id = 1"),
                 QStringList{"08:00-14:00"});
        QCOMPARE(
            FBed.Column(
                "SELECT agent_name || ' ' || object_class_name || ' ' || object_category || ' ' || operation "
                "FROM admin_log WHERE object_name = '1'"),
            QStringList{"admin scheduleIvr Schedule modify"});
    }

    // The demo's schedules: every one with week times, the template days with their spans, the
    // exception dates on them, and the flow objects that use a schedule.
    void demoSchedulesArriveFilled()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        TScheduleManager manager;
        TScheduleList &list = manager.GetSchedules();
        // Four of the demo's own and the billing line's "Billing hours".
        QCOMPARE(list.Count(), 5);
        int dates = 0;
        for (int i = 0; i < list.Count(); ++i) {
            TSchedule *s = list.GetSchedule(i);
            QVERIFY2(s->FEditable, qPrintable(s->GuiName()));
            s->ReloadTimes();
            int spans = 0;
            for (int d = 1; d <= 7; ++d)
                spans += s->GetWeekDay(d)->Count() / 2;
            QVERIFY2(spans > 0, qPrintable(s->GuiName()));
            dates += s->GetExceptionDates().Count();
        }
        QCOMPARE(dates, 6);
        TTemplateDayList &days = manager.GetTemplateDays();
        QCOMPARE(days.Count(), 4);
        QCOMPARE(days.GetTemplate(0)->GetDay(0)->Count() + days.GetTemplate(1)->GetDay(0)->Count() +
                     days.GetTemplate(2)->GetDay(0)->Count() + days.GetTemplate(3)->GetDay(0)->Count(),
                 6);
        auto *office = dynamic_cast<TSchedule *>(list.GetByGuiName(QStringLiteral("Office hours")));
        QVERIFY(office);
        QVERIFY(office->IsGlobal());
        QCOMPARE(office->GetReferences().Count(), 1);
    }
};

QTEST_MAIN(TScheduleStartTest)
#include "schedulestart_qtest.moc"
