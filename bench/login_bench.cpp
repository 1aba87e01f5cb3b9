// The whole log-in of Admin's session against the local test back end (central server, application
// server and REST gateway on loopback), several rounds: connection choice, socket and initRequest,
// connectClient, application server, registerClient and ARegister4, client parameters, log headers,
// REST client, roles, then what the start does next (rights and areas, the service node and the kind
// of the second database, the system parameters). Prints the median wall time of the rounds with their
// spread, split into client time (processor time of every client thread: the one that logs in, the socket
// thread, the REST client's network thread) and waiting (the rest: the servers and the network); the wall
// time has no floor to be measured against, so no ratio is printed. Every connection goes through a
// counting relay (the central server, the application server, the gateway, each told to the client as the
// servers tell it): the network turns and connections of each and of all together, next to the fewest the
// log-in needs.
#include "benchmain.h"
#include "benchtools.h"
#include "rquser.h"

#include "connection/gui/scriptedloginui.h"
#include "fixture.h"
#include "loginrelays.h"
#include "model/sysparams.h"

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
    TLoginRelays relays(servers);
    if (!relays.Start()) {
        out << "the relays did not start\n";
        return 1;
    }
    servers.ConfigureConnection();

    struct TRound
    {
        double Wall, Client;
        TRoadCount Central, AppServer, Rest;
        int Requests;
    };
    QList<TRound> results;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        TScriptedLoginUI ui;
        ui.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
        TSessionEnvironment env;
        env.UI = &ui;
        env.Version = QStringLiteral("1.0.0");
        relays.Reset();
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
                results.append({wall, client, relays.Central(), relays.AppServer(), relays.Gateway(),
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
    for (qsizetype i = std::max<qsizetype>(0, requests.size() - results.last().Requests); i < requests.size();
         ++i)
        served << requests.at(i).Procedures.join(QLatin1Char('+'));
    out << "REST requests of the last round: " << served.join(QStringLiteral(", ")) << '\n';
    out << "wall (no floor): " << BenchStatText(BenchStatOf(wall)) << '\n';
    out << "client: " << BenchStatText(BenchStatOf(client)) << '\n';
    out << "waiting: " << BenchStatText(BenchStatOf(waiting)) << '\n';
    // The counts are the same every round unless something retries: the highest of the rounds is shown.
    const auto most = [&](TRoadCount TRound::*Road) {
        TRoadCount m;
        for (const TRound &r : results) {
            m.Turns = std::max(m.Turns, (r.*Road).Turns);
            m.Connections = std::max(m.Connections, (r.*Road).Connections);
        }
        return m;
    };
    const TRoadCount central = most(&TRound::Central), appServer = most(&TRound::AppServer),
                     rest = most(&TRound::Rest);
    // The fewest a log-in needs: initRequest, connectClient, registerClient at the central server;
    // AConnect2, ARegister4, the application's parameters, AXKQIsConfigured, ACreateServiceNodeToken on
    // the administration module's connection and AConnectServiceNode, AXKQIsSQLServer on the service
    // node's (each open and the provider's parameter names riding with the first call); at the gateway
    // the handshake, then the roles, the bundle of rights and areas and the system parameters.
    const auto line = [&](const char *name, const TRoadCount &c, int fewestTurns, int fewestConnections) {
        out << QString("  %1: %2 turns on %3 connections (fewest %4 on %5)\n")
                   .arg(QLatin1String(name))
                   .arg(c.Turns)
                   .arg(c.Connections)
                   .arg(fewestTurns)
                   .arg(fewestConnections);
    };
    out << "network turns through the relays (most of a round):\n";
    line("central server", central, 3, 1);
    line("application server", appServer, 7, 2);
    line("REST gateway", rest, 4, 1);
    line("total",
         {central.Turns + appServer.Turns + rest.Turns,
          central.Connections + appServer.Connections + rest.Connections},
         14, 4);
    return 0;
}

} // namespace login_bench

QUOR_BENCH_MAIN(login_bench)
