// Groups and skills of a large area: LoadFromDB (two SubareaObjectGet reads in
// one REST bundle) and LoadMembers (the member datasets of the application
// server) for 10,000 agents in 200 groups and 200 skills, each agent in three
// of each (60,000 member rows). Each round also runs the same requests and
// reads their rows without the model's readers; the ratio shows what building
// the groups, skills, members and sub-area lists adds to the transfer.
#include "benchmain.h"
#include "benchtools.h"
#include "benchappserver.h"
#include "connection/session/rights.h"
#include "model/callrows.h"
#include "model/groupskill.h"

#include "appserver.h"
#include "gatewaytestbed.h"

#include "appsrvconn.h"
#include "base/provider.h"
#include "batchcalls.h"
#include "vqconnection.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace groupskill_bench {

namespace {

// Puts one group and one skill per index into org area nor, then adds three memberships of each
// kind per agent. The sub-areas are stored first because the subarea_object rows name them.
void Fill(TSpHost &host, int agents, int groups)
{
    host.Exec(QStringLiteral("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES "
                             "('bench_a', 'nor', 'Bench A'), ('bench_b', 'nor', 'Bench B')"));
    // One transaction spans the loops; without it SQLite would commit each insert on its own,
    // 70,600 of them at the default size.
    host.Exec(QStringLiteral("BEGIN"));
    for (int g = 0; g < groups; ++g) {
        // Padded to three digits, index 7 gives bg007 and bs007; the agent loop below must build
        // the same names. Odd indexes put their group in bench_a and even ones in bench_b, while
        // the skills all go to bench_a.
        const QVariantMap p{
            {QStringLiteral("g"), QStringLiteral("bg%1").arg(g, 3, 10, QLatin1Char('0'))},
            {QStringLiteral("s"), QStringLiteral("bs%1").arg(g, 3, 10, QLatin1Char('0'))},
            {QStringLiteral("sub"), g % 2 ? QStringLiteral("bench_a") : QStringLiteral("bench_b")}};
        host.Exec(QStringLiteral("INSERT INTO grp_group VALUES (:g, 'nor', 'Group ' || :g)"), p);
        host.Exec(QStringLiteral("INSERT INTO grp_skill VALUES (:s, 'nor', 'Skill ' || :s)"), p);
        host.Exec(
            QStringLiteral("INSERT INTO subarea_object VALUES (:sub, 'group', :g), ('bench_a', 'skill', :s)"),
            p);
    }
    for (int a = 0; a < agents; ++a) {
        const QString name = QStringLiteral("b%1").arg(a, 5, 10, QLatin1Char('0'));
        host.Exec(
            QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) VALUES (:a, 'Bench', :a)"),
            {{QStringLiteral("a"), name}});
        for (int k = 0; k < 3; ++k) {
            // Spreads agents over the groups: with 200 groups agent 0 gets 0, 67 and 134, agent 1
            // gets 7, 74 and 141. The three stay distinct unless the group count divides 67 or
            // 134; then the inserts below repeat a pair, which is where OR IGNORE matters.
            const int g = (a * 7 + k * 67) % groups;
            const QVariantMap p{{QStringLiteral("a"), name},
                                {QStringLiteral("g"), QStringLiteral("bg%1").arg(g, 3, 10, QLatin1Char('0'))},
                                {QStringLiteral("s"), QStringLiteral("bs%1").arg(g, 3, 10, QLatin1Char('0'))},
                                {QStringLiteral("l"), 1 + (a + k) % 9}};
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO grp_agent_group VALUES (:a, :g)"), p);
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO grp_agent_skill VALUES (:a, :s, :l)"), p);
        }
    }
    host.Exec(QStringLiteral("COMMIT"));
}

// Reading also restarts the clock, so a second call would measure only the time since the first.
double Ms(QElapsedTimer &clock)
{
    const double ms = clock.nsecsElapsed() / 1e6;
    clock.restart();
    return ms;
}

// The two reads of LoadFromDB with the rows only touched.
int RawObjects(TVQConnection &conn)
{
    TBatchCallList list;
    for (const char *cls : {"group", "skill"})
        list.AddCall(QStringLiteral("SubareaObjectGet"),
                     {QStringLiteral("orgarea_name"), QStringLiteral("nor"), QStringLiteral("subarea_name"),
                      QString(), QStringLiteral("area_filter"), QStringLiteral("filterByOrg"),
                      QStringLiteral("object_class_name"), QString::fromLatin1(cls)},
                     QString(), 0, nullptr, nullptr);
    list.ExecuteOn(conn, bmBundle, false);
    int cells = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TRowSet rows = TRowSet::FromCall(*list.Call(i));
        // Summing the lengths makes the floor include fetching two values from each row, not just
        // receiving the reply. Main drops the sum.
        for (int r = 0; r < rows.RowCount(); ++r)
            cells += rows.Str(r, 0).size() + rows.Str(r, 2).size();
    }
    return cells;
}

// The two member datasets of LoadMembers with each row's fields read.
int RawMembers(TSessionRights &session)
{
    int cells = 0;
    for (const char *name : {"cdsAgentGroupGet", "cdsAgentSkillGet"}) {
        // The session hands out a reference, so nothing here owns the dataset; the Close after the
        // loop ends this use before the next round opens it.
        IProviderDataSet &ds = session.DataSet(QString::fromLatin1(name));
        OpenCds(ds, "Bench", "Raw", QStringLiteral("agent_name"),
                {QStringLiteral("active_user"), session.ActiveUser(), QStringLiteral("orgarea_name"),
                 QStringLiteral("nor"), QStringLiteral("subarea_name"), QString(),
                 QStringLiteral("area_filter"), QStringLiteral("filterByOrg")});
        for (; !ds.Eof(); ds.Next()) {
            cells += FieldStrDef(ds, QStringLiteral("agent_name"), QString()).size();
            cells += FieldStrDef(ds, QStringLiteral("first_name"), QString()).size();
            cells += FieldStrDef(ds, QStringLiteral("last_name"), QString()).size();
            cells += FieldStrDef(ds, QStringLiteral("group_name"), QString()).size();
            cells += FieldStrDef(ds, QStringLiteral("skill_name"), QString()).size();
            cells += FieldIntDef(ds, QStringLiteral("skill_level"), 0);
        }
        ds.Close();
    }
    return cells;
}

} // namespace

// The set-up order matters: the catalogues and rows are in place before the first read, and the
// connection and model session are installed before the timed calls. Returns 1 if a catalogue or
// the servers fail.
int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int agents = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int rounds = std::max(5, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5);
    QTextStream out(stdout);

    TGatewayTestBed bed;
    QString error;
    for (const char *cat : {":/catalogue/model.json", ":/catalogue/groups.json"}) {
        // The catalogue's name is cut from its path: groups.json at the end becomes groups. If the
        // host already has it, the && stops there and LoadCatalogue is not called.
        if (!bed.Host().Catalogues().contains(
                QString::fromLatin1(cat).section(u'/', -1).section(u'.', 0, 0)) &&
            !bed.Host().LoadCatalogue(QString::fromLatin1(cat), &error)) {
            out << "catalogue not loaded: " << error << '\n';
            return 1;
        }
    }
    Fill(bed.Host(), agents, 200);
    auto vq = bed.Connect();
    // Only the raw pointer is installed and vq keeps the ownership, so the end of Main sets it
    // back to null before vq is destroyed.
    SetVQConnection(vq.get());
    TBenchAppServer appServer(bed);
    if (!appServer.Started()) {
        out << "servers did not start\n";
        return 1;
    }
    TSessionRights &session = appServer.InstallModelSession();

    struct TRound
    {
        double Load, LoadRaw, Members, MembersRaw;
    };
    QList<TRound> results;
    int members = 0;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        // A new area each round, so no round starts with an area that the one before has already
        // used.
        TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
        for (const char *s : {"bench_a", "bench_b"})
            area.AddSubArea(new TSubArea(QString::fromLatin1(s), &area, QString::fromLatin1(s), false));
        // Which side goes first alternates.
        const bool bareFirst = round % 2 == 0;
        QElapsedTimer clock;
        double loadRaw = 0, load = 0, membersRaw = 0, memberTime = 0;
        std::unique_ptr<TGroupSkillList> list;
        // Each side runs once in the two passes. In round 2 bareFirst is true, so pass 0 reads
        // bare and pass 1 builds the model; in round 3 the model goes first. Neither side can then
        // profit every time from what the other has just warmed up.
        for (int k = 0; k < 2; ++k) {
            clock.start();
            if ((k == 0) == bareFirst) {
                RawObjects(*vq);
                loadRaw = Ms(clock);
            } else {
                list.reset(TGroupSkillList::CreateFromDB(&area));
                load = Ms(clock);
            }
        }
        // Has to follow the loop above, because LoadMembers works on the list made there,
        // whichever side went first.
        for (int k = 0; k < 2; ++k) {
            clock.start();
            if ((k == 0) == bareFirst) {
                RawMembers(session);
                membersRaw = Ms(clock);
            } else {
                list->LoadMembers();
                memberTime = Ms(clock);
            }
        }
        // Counted afresh each round, so the last round's number is printed. An agent in three
        // groups and three skills counts six times, which gives 60,000 for 10,000 agents.
        members = 0;
        for (TRQObject *g : list->Groups())
            members += static_cast<TGroupSkill *>(g)->Members().Count();
        for (TRQObject *s : list->Skills())
            members += static_cast<TGroupSkill *>(s)->Members().Count();
        // The values follow the order of TRound's fields; all are doubles, so a swap would compile
        // and mix up the figures.
        if (round > 0)
            results << TRound{load, loadRaw, memberTime, membersRaw};
        // Frees the list while its area still exists, and after the last clock reading, so freeing
        // is in none of the times.
        list.reset();
    }
    SetModelSession(nullptr);
    // The pointer to member picks one field of TRound, so the same lambda gathers each of the four
    // columns over the kept rounds.
    auto stat = [&results](double TRound::*field) {
        QList<double> v;
        for (const TRound &r : results)
            v << r.*field;
        return BenchStatOf(v);
    };
    out << "groups and skills: " << agents << " agents, 200 groups, 200 skills, " << members
        << " member rows, medians of alternating rounds\n";
    out << "LoadFromDB against the same reads without readers: "
        << BenchVersusText(stat(&TRound::Load), stat(&TRound::LoadRaw)) << "\n";
    out << "LoadMembers against the same datasets without readers: "
        << BenchVersusText(stat(&TRound::Members), stat(&TRound::MembersRaw)) << "\n";
    appServer.Connection().Disconnect();
    SetVQConnection(nullptr);
    return 0;
}

} // namespace groupskill_bench

QUOR_BENCH_MAIN(groupskill_bench)
