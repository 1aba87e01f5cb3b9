// Queues through Admin's own start: the logged-in session reads an area's queues with their
// services, sub areas and partners, limited to what the administrator may administer, and saves a
// new pair of queues and a deletion.
#include "shell/admin/mainfrm.h"

#include "base/logger.h"
#include "base/masterlogger.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/services.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTemporaryDir>
#include <QTest>

// Each test writes its rows and grants into the test servers' database between Begin and Start, so
// they are there when Admin logs in. It then finds the area "nor" in the model session and builds
// a TDomainList for it, which reads the queues. The reading tests check the list's objects, while
// the saving test also queries the table to see what was written. FreeObjects ends each test,
// after the last use of pointers taken from the list.
class TQueuesStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    // Sorted, so the comparison does not depend on the list's order; expected names have to be
    // written in sorted order too.
    static QStringList QueueNames(const TDomainList &List)
    {
        QStringList names;
        for (int i = 0; i < List.Count(); ++i)
            names << List.GetItem(i)->DBName();
        names.sort();
        return names;
    }

    // The administrator's access to North as a whole.
    void GrantNorth()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
            "'North')");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    void readsTheQueuesTheAdministratorMayAdminister_data()
    {
        QTest::addColumn<bool>("northTeams");
        QTest::addColumn<QStringList>("queues");
        QTest::newRow("the whole area") << false
                                        << QStringList{"nchat", "ndial", "nin_pull", "nin_sales", "nmail",
                                                       "nout_sales"};
        // Limited to North's two teams: the queues connected to one of them or to none, not the chat
        // queue of the night shift.
        QTest::newRow("two sub areas") << true
                                       << QStringList{"ndial", "nin_pull", "nin_sales", "nmail", "nout_sales"};
    }
    void readsTheQueuesTheAdministratorMayAdminister()
    {
        QFETCH(bool, northTeams);
        QFETCH(QStringList, queues);
        FBed.Servers->Host().Exec(
            "INSERT OR IGNORE INTO subarea (subarea_name, orgarea_name, gui_description) VALUES ('north_night', "
            "'nor', 'North night shift')");
        // Done for both data rows, so the grant alone makes the difference: six queues with the
        // whole area, five without nchat when limited to the teams.
        FBed.Servers->Host().Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) "
                                  "VALUES ('north_night', 'domain', 'nchat')");
        if (northTeams)
            FBed.GrantNorthTeams();
        else
            GrantNorth();
        QVERIFY(FBed.Start());
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        std::unique_ptr<TDomainList> list(TDomainList::CreateForOrgArea(north));
        // Checked before the names, so a failed read reports its own text and not just a differing
        // list.
        QCOMPARE(list->ReadError(), QString());
        QCOMPARE(QueueNames(*list), queues);
        TDomain *sales = list->FindDomain(QStringLiteral("nin_sales"));
        QVERIFY(sales);
        QCOMPARE(sales->SubAreas().ObjectCount(), 2);
        if (!northTeams) {
            TDomain *callbacks = list->FindDomain(QStringLiteral("nout_sales"));
            QVERIFY(callbacks);
            // Compares pointers: the partner has to be the very object in this list, not a second
            // one of the same name.
            QCOMPARE(callbacks->CollaboratingDomain(), sales);
        }
        list->FreeObjects();
    }

    // The demo's queues read as the program reads them: every skill combination parses, nothing of
    // the parser is logged, and the combination is the one stored.
    void demoQueuesReadWithoutParseErrors()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        GrantNorth();
        QVERIFY(FBed.Start());
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        QTemporaryDir logs;
        // Declared after the folder it logs to, so it is destroyed before the folder is removed.
        TRQMasterLogger capture(QStringLiteral("QueuesTest"));
        capture.SetStartupFolder(logs.path());
        // Replaces the logger's waiting with nothing, so the test is not held up by it.
        capture.SetWaitFunction([](int) {});
        TRQMasterLogger *previous = InstallMasterLogger(&capture);
        TRQLogger *log = capture.CreateLog(QStringLiteral("QueuesTest"));
        // The list is read while the capturing logger is installed, so whatever the parser logs
        // lands in the buffer checked below.
        std::unique_ptr<TDomainList> list(TDomainList::CreateForOrgArea(north));
        const QString logged = log->LogBuffer();
        capture.RemoveThreadFromLog();
        // Put back before the first check: a failing QCOMPARE returns from the test at once and
        // would leave the program's logger pointing at the destroyed local one.
        InstallMasterLogger(previous);
        QCOMPARE(list->ReadError(), QString());
        QVERIFY2(!logged.contains(QLatin1String("PARSE ERROR")), qPrintable(logged));
        TDomain *support = list->FindDomain(QStringLiteral("nin_support"));
        QVERIFY(support);
        // The text is compared as well, since a combination could lose a term without anything
        // being logged.
        QCOMPARE(support->GetSkillCombText(), QStringLiteral("{OR,{North sales,0},{Finnish,2}}"));
        list->FreeObjects();
    }

    void savesANewPairAndADeletion()
    {
        GrantNorth();
        QVERIFY(FBed.Start());
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        std::unique_ptr<TDomainList> list(TDomainList::CreateForOrgArea(north));
        auto *in = new TDomain(QStringLiteral("nin_new"), north, QStringLiteral("North new line"), true);
        in->SetService(list->GetServices().Find(1, 1, 1));
        list->Add(in);
        auto *out = new TDomain(QStringLiteral("nout_new"), north, QStringLiteral("North new callbacks"), true);
        out->SetService(list->GetServices().Find(1, 2, 1));
        list->Add(out);
        // The link is set on the incoming queue only, yet the table is expected to hold it in the
        // outgoing queue's row.
        in->SetCollaboratingDomain(out);
        // Only marks the queue; the table changes with BatchSaveToDB, which writes the two new
        // queues in the same call.
        list->FindDomain(QStringLiteral("nchat"))->SetDeleted();
        list->BatchSaveToDB();
        QVERIFY(in->IsSaved());
        QVERIFY(out->IsSaved());
        // Joining with || also shows that the incoming queue's partner is stored as an empty text:
        // with NULL the whole expression would be NULL and not "nin_new/".
        QCOMPARE(FBed.Column("SELECT domain_name || '/' || collaborating_domain_name FROM dom_domain "
                             "WHERE domain_name IN ('nin_new', 'nout_new') ORDER BY 1"),
                 (QStringList{"nin_new/", "nout_new/nin_new"})); // the pair is kept on the outgoing side
        // A deleted queue keeps its row and is flagged in it, so the test looks for the flag and
        // not for a missing row.
        QCOMPARE(FBed.Column("SELECT deleted FROM dom_domain WHERE domain_name = 'nchat'"), QStringList{"1"});
        list->FreeObjects();
    }
};

QTEST_MAIN(TQueuesStartTest)
#include "queues_qtest.moc"
