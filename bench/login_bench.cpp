// The whole log-in of Admin's session against the local test back end (central server, application
// server and REST gateway on loopback), several rounds: connection choice, socket and initRequest,
// connectClient, application server, registerClient and ARegister4, client parameters, log headers,
// REST client, roles, then what the start does next (rights and areas, the service node and the kind
// of the second database, the system parameters). Prints the median wall time of the rounds with their
// spread, split into client time (processor time of every client thread: the one that logs in, the socket
// thread, the REST client's network thread) and waiting (the rest: the servers and the network); the wall
// time has no floor to be measured against, so no ratio is printed. The application server is reached
// through a counting relay, which gives its network turns and connections; the central server's and the
// gateway's requests are counted at the servers. Each is printed next to the fewest the log-in needs.
#include "benchmain.h"
#include "benchtools.h"
#include "rquser.h"

#include "connection/gui/scriptedloginui.h"
#include "fixture.h"
#include "model/sysparams.h"
#include "turnrelay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace login_bench {

namespace {

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Processor time so far of the session's own threads other than the calling one: the socket thread
// (named after its class by Qt) and the REST client's network thread. They are made by each session,
// so their whole time belongs to the round. The servers' threads are not counted.
double SessionThreadsCpuMs()
{
    double ms = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name != "TAdminPort" && name != "VQConnNet")
            continue;
        // The first field of schedstat: nanoseconds on a processor.
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            ms += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return ms;
}

} // namespace

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(5, argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20);
    QTextStream out(stdout);
    QTemporaryDir dir;
    qputenv("QUOR_USER_HIVE", dir.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", dir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    qputenv("CLIENTNAME", "127.0.0.1");

    TQuorTestServers servers;
    TFixtureUser user;
    user.Name = QStringLiteral("admin");
    user.Password = QStringLiteral("secret");
    servers.AddUser(user);
    if (!servers.Start()) {
        out << "test servers did not start\n";
        return 1;
    }
    servers.ConfigureConnection();
    TTurnRelay relay(QStringLiteral("127.0.0.1"), servers.AppServer().Port());
    if (!relay.Start()) {
        out << "the relay did not start\n";
        return 1;
    }
    servers.Central().SetAppSrvPort(relay.Port());

    struct TRound
    {
        double Wall, Client;
        int Central, AppServer, AppConnections, Rest;
    };
    QList<TRound> results;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        TScriptedLoginUI ui;
        ui.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
        TSessionEnvironment env;
        env.UI = &ui;
        env.Version = QStringLiteral("1.0.0");
        const int central0 = servers.Central().Received().size();
        relay.Reset();
        const int rest0 = servers.Gateway().RequestCount();
        QElapsedTimer clock;
        const double cpu0 = ThreadCpuMs();
        clock.start();
        {
            TAdminUser session(env);
            try {
                session.Create();
                // What the start does next: rights and areas, the second database's kind, the
                // system type of the rules.
                session.LoadAccess();
                session.XKQIsNotSQLServer();
                session.XKQIsSQLServer();
                TRQObjectList::FreeAll(TSystemParamList::CreateFromDB());
            } catch (const ERQException &e) {
                out << "log-in failed: " << e.Message() << '\n';
                return 1;
            }
            const double wall = double(clock.nsecsElapsed()) / 1e6;
            const double client = ThreadCpuMs() - cpu0 + SessionThreadsCpuMs();
            if (round > 0) {
                results.append({wall, client, int(servers.Central().Received().size()) - central0,
                                relay.Turns(), relay.Connections(),
                                servers.Gateway().RequestCount() - rest0});
            }
            session.UnregisterClient();
        }
    }
    QList<double> wall, client, waiting;
    for (const TRound &r : results) {
        wall << r.Wall;
        client << r.Client;
        waiting << r.Wall - r.Client;
    }
    out << "log-in rounds: " << results.size() << '\n';
    // What the gateway served in the last round, for a look at the REST round trips.
    QStringList served;
    const QList<TGatewayRequest> requests = servers.Gateway().Requests();
    for (qsizetype i = std::max<qsizetype>(0, requests.size() - results.last().Rest); i < requests.size();
         ++i)
        served << requests.at(i).Procedures.join(QLatin1Char('+'));
    out << "REST requests of the last round: " << served.join(QStringLiteral(", ")) << '\n';
    out << "wall (no floor): " << BenchStatText(BenchStatOf(wall)) << '\n';
    out << "client: " << BenchStatText(BenchStatOf(client)) << '\n';
    out << "waiting: " << BenchStatText(BenchStatOf(waiting)) << '\n';
    // The counts are the same every round unless something retries: the highest of the rounds is shown.
    TRound most{0, 0, 0, 0, 0, 0};
    for (const TRound &r : results) {
        most.Central = std::max(most.Central, r.Central);
        most.AppServer = std::max(most.AppServer, r.AppServer);
        most.AppConnections = std::max(most.AppConnections, r.AppConnections);
        most.Rest = std::max(most.Rest, r.Rest);
    }
    // The fewest a log-in needs: initRequest, connectClient, registerClient at the central server;
    // AConnect2, ARegister4, the application's parameters, AXKQIsConfigured, ACreateServiceNodeToken on
    // the administration module's connection and AConnectServiceNode, AXKQIsSQLServer on the service
    // node's (each open and the provider's parameter names riding with the first call); the roles, the
    // bundle of rights and areas and the system parameters at the REST gateway.
    out << QString("turns (most of a round): central %1 (fewest 3), application server %2 on %3 connections "
                   "(fewest 7 on 2, through the relay), REST %4 (fewest 3)\n")
               .arg(most.Central)
               .arg(most.AppServer)
               .arg(most.AppConnections)
               .arg(most.Rest);
    return 0;
}

} // namespace login_bench

QUOR_BENCH_MAIN(login_bench)
