// User accounts of a large area: TAgentList::Create (one REST bundle of six
// reads) for 10,000 agents, each with 3 groups, 3 skills, 2 sub-areas, an
// access area and an alias. Each round also posts the same bundle and reads
// every cell of its rows without the list's readers; the ratio shows what
// building the agents, their combinations, access areas, sub-areas and
// aliases adds to the transfer.
#include "benchmain.h"
#include "benchtools.h"
#include "model/agentlist.h"
#include "model/callrows.h"
#include "model/groupskill.h"

#include "gatewaytestbed.h"

#include "batchcalls.h"
#include "vqconnection.h"

#include <QTextStream>

#include <algorithm>

namespace agentlist_bench {

namespace {

// Fills the test database: two sub-areas, 30 groups, 30 skills, and for each agent 12 INSERTs,
// which makes 120,000 statements for 10,000 agents. The area name 'nor' and the sub-area names
// must match those used in RawBundle and Main.
void Fill(TSpHost &host, int agents)
{
    host.Exec(QStringLiteral("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES "
                             "('bench_a', 'nor', 'Bench A'), ('bench_b', 'nor', 'Bench B')"));
    // The test bed's own user gets a row for the area without a sub-area, unlike the agents below,
    // whose rows name bench_a.
    host.Exec(
        QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                       "(:u, 'nor', 'North')"),
        {{QStringLiteral("u"), TestBedUser}});
    // One transaction around all the rows; otherwise each INSERT would be committed on its own,
    // which is far slower at this number.
    host.Exec(QStringLiteral("BEGIN"));
    for (int g = 0; g < 30; ++g) {
        // Two digits with a leading zero give bg00 to bg29 and bs00 to bs29. The agent loop builds
        // the same names again, so both formats must stay alike.
        const QVariantMap p{{QStringLiteral("g"), QStringLiteral("bg%1").arg(g, 2, 10, QLatin1Char('0'))},
                            {QStringLiteral("s"), QStringLiteral("bs%1").arg(g, 2, 10, QLatin1Char('0'))}};
        host.Exec(QStringLiteral("INSERT INTO grp_group VALUES (:g, 'nor', 'Group ' || :g)"), p);
        host.Exec(QStringLiteral("INSERT INTO grp_skill VALUES (:s, 'nor', 'Skill ' || :s)"), p);
    }
    for (int a = 0; a < agents; ++a) {
        // Agent names are b00000, b00001 and so on. Beyond 99999 they grow by a digit but stay
        // unique.
        const QVariantMap p{{QStringLiteral("a"), QStringLiteral("b%1").arg(a, 5, 10, QLatin1Char('0'))}};
        host.Exec(
            QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) VALUES (:a, 'Bench', :a)"),
            p);
        host.Exec(
            QStringLiteral("INSERT INTO agent_detail (agent_name, orgarea_name, email_account) VALUES (:a, "
                           "'nor', :a || '@quor.test')"),
            p);
        // substr counts from 1, so substr(:a, 2) drops the leading 'b': agent b00042 gets the
        // number 468700042.
        host.Exec(QStringLiteral("INSERT INTO agent_setting (agent_name, did_number, primary_subarea_name, "
                                 "last_login_time) VALUES (:a, '4687' || substr(:a, 2), 'bench_a', '20261201 "
                                 "08:00:00')"),
                  p);
        // Each agent belongs to both sub-areas, with bench_a also being the primary one in
        // agent_setting.
        host.Exec(
            QStringLiteral("INSERT INTO subarea_object VALUES ('bench_a', 'agent', :a), ('bench_b', 'agent', "
                           ":a)"),
            p);
        host.Exec(
            QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                           "subarea_name, subarea_gui_description) VALUES (:a, 'nor', 'North', 'bench_a', "
                           "'Bench A')"),
            p);
        host.Exec(QStringLiteral("INSERT INTO agent_cas_user_id VALUES (:a, 'Lync', :a || '@uc.quor.test')"),
                  p);
        for (int k = 0; k < 3; ++k) {
            // The offsets 0, 11 and 22 differ modulo 30, so an agent always gets three different
            // groups and skills. Agent 5 gets 5, 16 and 27. As 7 and 30 share no factor, 30 agents
            // in a row start at 30 different groups.
            const int g = (a * 7 + k * 11) % 30;
            QVariantMap q = p;
            q.insert(QStringLiteral("g"), QStringLiteral("bg%1").arg(g, 2, 10, QLatin1Char('0')));
            q.insert(QStringLiteral("s"), QStringLiteral("bs%1").arg(g, 2, 10, QLatin1Char('0')));
            // Skill levels run from 1 to 9; agent 5 gets 6, 7 and 8.
            q.insert(QStringLiteral("l"), 1 + (a + k) % 9);
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO grp_agent_group VALUES (:a, :g)"), q);
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO grp_agent_skill VALUES (:a, :s, :l)"), q);
        }
    }
    host.Exec(QStringLiteral("COMMIT"));
}

// The bundle of TAgentList::Create with every cell of its rows read as text.
qint64 RawBundle(TVQConnection &conn)
{
    // Parameters are a flat list of name, value, name, value. Five of the six reads share this
    // one.
    const QVariantList area{QStringLiteral("orgarea_name"), QStringLiteral("nor"),
                            QStringLiteral("subarea_name"), QString(),
                            QStringLiteral("area_filter"),  QStringLiteral("filterByOrgAndAccess")};
    TBatchCallList list;
    for (const char *sp : {"AgentGet", "AreaAccessGet"})
        list.AddCall(QString::fromLatin1(sp), area, QString(), 0, nullptr, nullptr);
    // This read differs from the others: it filters by area only and asks for objects of the class
    // agent.
    list.AddCall(QStringLiteral("SubareaObjectGet"),
                 {QStringLiteral("orgarea_name"), QStringLiteral("nor"), QStringLiteral("subarea_name"),
                  QString(), QStringLiteral("area_filter"), QStringLiteral("filterByOrg"),
                  QStringLiteral("object_class_name"), QStringLiteral("agent")},
                 QString(), 0, nullptr, nullptr);
    for (const char *sp : {"AgentGroupGet", "AgentSkillGet", "AgentCasUserIdGet"})
        list.AddCall(QString::fromLatin1(sp), area, QString(), 0, nullptr, nullptr);
    // Sends the six calls together as one bundle, so the transfer has the same shape as in
    // TAgentList::Create. The rows are read from the calls afterwards.
    list.ExecuteOn(conn, bmBundle, false);
    qint64 cells = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TRowSet rows = TRowSet::FromCall(*list.Call(i));
        for (int r = 0; r < rows.RowCount(); ++r)
            for (int c = 0; c < 40; ++c)
                cells += rows.Str(r, c).size();
    }
    return cells;
}

} // namespace

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The first argument is the number of agents. Text that is not a number gives 0.
    const int agents = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    // At least 5 rounds are run: an argument of 3 becomes 5, while 8 stays 8.
    const int rounds = std::max(5, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5);
    QTextStream out(stdout);

    TGatewayTestBed bed;
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }
    // Filled once before the rounds, so the time for the INSERTs is not in either figure and both
    // sides read the same data.
    Fill(bed.Host(), agents);
    auto vq = bed.Connect();
    // TAgentList::Create takes no connection as an argument, so the program-wide one has to be set
    // before the first round.
    SetVQConnection(vq.get());

    // Set to 0 again in each round, so the report shows the count of the last round and not a sum
    // over all of them.
    int terms = 0;
    // The list made (and freed) for an area of two sub-areas, alternating with the same bundle read bare.
    const auto [create, raw] = BenchAlternate(
        rounds,
        [&] {
            // The area and its two sub-areas are built inside the lambda, so their small cost is
            // part of each round. The names match the rows written by Fill.
            TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
            for (const char *s : {"bench_a", "bench_b"})
                area.AddSubArea(new TSubArea(QString::fromLatin1(s), &area, QString::fromLatin1(s), false));
            std::unique_ptr<TAgentList> list(TAgentList::Create(&area, 1));
            terms = 0;
            for (TRQObject *o : *list) {
                // The list hands out its items as TRQObject; the cast relies on each of them being
                // a TAgent.
                auto *a = static_cast<TAgent *>(o);
                // Fill writes 3 groups, 3 skills, 2 sub-areas, 1 access area and 1 alias per
                // agent, so 10,000 agents account for 100,000. A much smaller figure in the report
                // means that rows did not reach the agents.
                terms += a->SkillComb().Groups().Count() + a->SkillComb().Skills().Count() +
                         a->SubAreas().Count() + a->AccessAreas().Count() + a->ExtIds().Count();
            }
            // release gives up the pointer first, so FreeAll alone frees the list with its agents
            // and the unique_ptr does not delete it again.
            TRQObjectList::FreeAll(list.release());
        },
        [&] { RawBundle(*vq); });
    out << "user accounts: " << agents << " agents, " << terms
        << " groups, skills, sub-areas, access areas and aliases, medians of alternating rounds\n";
    out << "TAgentList::Create against the same bundle without readers: " << BenchVersusText(create, raw)
        << "\n";
    // Cleared while vq still exists, because vq is destroyed on return and the program-wide
    // pointer would otherwise be left dangling.
    SetVQConnection(nullptr);
    return 0;
}

} // namespace agentlist_bench

QUOR_BENCH_MAIN(agentlist_bench)
