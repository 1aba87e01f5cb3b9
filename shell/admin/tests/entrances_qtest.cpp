// Entrances, menu choices, task types and opening hours through Admin's own
// start: the logged-in session reads them over the application server and
// the REST road and writes them back, with their administration-log rows.
#include "shell/admin/mainfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/openhours.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/standardform.h"
#include "testserver/fixture.h"

#include <QTemporaryDir>
#include <QTest>

// Takes one logged-in session through reading, adding and saving for the North area, and checks
// the result with SQL on the servers' database rather than through the objects that wrote it. The
// steps share that database and end in one check of the log, so their order matters. The expected
// counts rest on the rows the test bed supplies.
class TEntrancesStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
    }
    void init()
    {
        QVERIFY(FBed.Begin());
        // Granted between Begin and Start, so that the log-in already finds these rights.
        FBed.GrantNorthTeams();
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void readsAndWritesThroughTheSession()
    {
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);

        TEntranceList entrances(north);
        QCOMPARE(entrances.Count(), 3);
        auto *added = new TEntrance(north, QStringLiteral("Lobby entrance"), QString());
        entrances.Add(added);
        added->SaveToDB(true);
        // No status is set here; a new entrance is expected to be closed.
        QCOMPARE(added->Status(), QStringLiteral("closed"));
        TMenuList menus(north);
        QCOMPARE(menus.Count(), 2);

        TTaskList tasks;
        tasks.LoadFromDB(north);
        QCOMPARE(tasks.Count(), 2);
        auto *night =
            new TTask(QStringLiteral("N1"), QStringLiteral("Night order"), north, &tasks, 60, 20, true);
        tasks.Add(night);
        // Set before SaveAll2DB, which thus stores the task and its sub area together.
        night->SetSubAreas({north->FindSubArea(QStringLiteral("north_team1"))});
        tasks.SaveAll2DB();
        QCOMPARE(FBed.Column("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'errand' AND "
                             "object_name = 'N1'"),
                 QStringList{QStringLiteral("north_team1")});

        OpenHours::TOpenHours hours(north);
        auto *sales = static_cast<OpenHours::TOpenHourItem *>(hours.GetMenuItems()->GetRQObject(0));
        QCOMPARE(sales->DBName(), QStringLiteral("Sales menu"));
        // The row holds minutes: 10:00 is 10 * 60 = 600, and up to 12:00 it lasts 720 - 600 = 120,
        // hence "600+120" below.
        sales->GetDay(OpenHours::wdSunday)
            ->SetInterval(true, false, EncodeTime(10, 0, 0), EncodeTime(12, 0, 0));
        hours.SaveToDB(false);
        QCOMPARE(
            FBed.Column("SELECT open_time || '+' || duration_time FROM hours_weekday WHERE kind = 'menu' AND "
                        "weekday = 'sunday'"),
            QStringList{QStringLiteral("600+120")});
        // Sorted by id to give the order of writing. The task accounts for two of the four rows,
        // one for itself and one for its sub area list.
        QCOMPARE(FBed.Column(
                     "SELECT object_class_name || '/' || object_category FROM admin_log WHERE object_name IN "
                     "('Lobby entrance', 'N1', 'Sales menu') ORDER BY id"),
                 (QStringList{QStringLiteral("entrance/"), QStringLiteral("errand/"),
                              QStringLiteral("errand/Sub area list"),
                              QStringLiteral("scheduleMenu/Regular hours")}));
    }
};

QTEST_MAIN(TEntrancesStartTest)
#include "entrances_qtest.moc"
