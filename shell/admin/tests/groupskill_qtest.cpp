// Groups and skills through Admin's own start: the logged-in session reads an
// area's groups, skills and members over both roads and writes through the
// application server, whose transactions hold back the administration log.
#include "shell/admin/mainfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/groupskill.h"
#include "model/modelsession.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/standardform.h"
#include "testserver/fixture.h"

#include <QTemporaryDir>
#include <QTest>

// Runs one scenario against a fresh Admin session per test method, changing groups through the
// model objects and then reading the database tables directly to see what was really stored. The
// scenario first reads an area's list, then builds a new group from an existing group's members,
// and last makes a save fail. The steps share one list and one database, so the later ones rely on
// the agents loaded by the earlier ones.
class TGroupSkillStartTest : public QObject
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
        // The grant is made between Begin and Start, so it is already in place when Admin logs in.
        FBed.GrantNorthTeams();
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void readsAndWritesThroughTheSession()
    {
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        std::unique_ptr<TGroupSkillList> list(TGroupSkillList::CreateFromDB(north));
        // Members come with a call of their own, needed before the counts below and before the
        // agents of nsales are reused for other groups.
        list->LoadMembers();
        TGroup *sales = list->FindGroup(QStringLiteral("nsales"));
        QVERIFY(sales);
        QCOMPARE(sales->SubAreas().ObjectCount(), 2);
        QCOMPARE(sales->Members().ObjectCount(), 2);
        QCOMPARE(list->FindSkill(QStringLiteral("nfin"))->Members().ObjectCount(), 1);

        // A new group through the late-bound road, then its members in one transaction.
        TGroup *added = list->AddGroup(QStringLiteral("nnew"), QStringLiteral("North new"));
        added->SaveToDB();
        QCOMPARE(FBed.Column("SELECT gui_description FROM grp_group WHERE group_name = 'nnew'"),
                 QStringList{QStringLiteral("North new")});
        for (TRQObject *agent : sales->Members().Objects())
            added->Members().Add(agent);
        added->SubAreas().Add(north->FindSubArea(QStringLiteral("north_team2")));
        // An empty string means the save succeeded; a database failure arrives as an exception
        // instead, as the last step shows.
        QCOMPARE(added->SaveMembers(), QString());
        QCOMPARE(added->SaveSubAreas(), QString());
        QCOMPARE(FBed.Column("SELECT agent_name FROM grp_agent_group WHERE group_name = 'nnew' ORDER BY 1"),
                 (QStringList{QStringLiteral("admin"), QStringLiteral("agent1")}));
        QCOMPARE(FBed.Column("SELECT subarea_name FROM subarea_object WHERE object_name = 'nnew'"),
                 QStringList{QStringLiteral("north_team2")});
        // Ordering by id checks the sequence too: creation with an empty category, then members,
        // then sub-areas, matching the three saves above.
        QCOMPARE(FBed.Column(
                     "SELECT operation || '/' || object_category FROM admin_log WHERE object_name = 'nnew' "
                     "ORDER BY id"),
                 (QStringList{QStringLiteral("new/"), QStringLiteral("modify/Agents"),
                              QStringLiteral("modify/Sub area list")}));

        // A failed member save rolls the whole transaction back and logs nothing.
        TSpFault fault;
        fault.ResultCode = 7;
        FBed.Servers->Host().InjectFault(QStringLiteral("AAgentGroupDisconnect"), fault);
        TGroup *service = list->FindGroup(QStringLiteral("nservice"));
        // The pointer is taken before Remove, because the loop below still compares against it to
        // skip this agent.
        TRQObject *agent1 = service->Members().At(0).Object;
        service->Members().Remove(agent1);
        for (TRQObject *agent : sales->Members().Objects()) {
            if (agent != agent1)
                service->Members().Add(agent); // admin: connected first, then rolled back
        }
        QVERIFY_THROWS_EXCEPTION(ERQDatabaseException, service->SaveMembers());
        // Neither half of the change may remain: agent1 is still connected and admin is not.
        QCOMPARE(
            FBed.Column("SELECT agent_name FROM grp_agent_group WHERE group_name = 'nservice' ORDER BY 1"),
            QStringList{QStringLiteral("agent1")});
        QCOMPARE(FBed.Column("SELECT 1 FROM admin_log WHERE object_name = 'nservice'"), QStringList());
    }
};

QTEST_MAIN(TGroupSkillStartTest)
#include "groupskill_qtest.moc"
