// The whole log-in of Admin's session against the local test back end (central server, application
// server and REST gateway on loopback), several rounds: connection choice, socket and initRequest,
// connectClient, application server, registerClient and ARegister4, client parameters, log headers,
// REST client, roles, then what the start does next (rights and areas, the service node and the kind
// of the second database, the system parameters). Prints the wall time of each round split into client time
// (processor time of every client thread: the one that logs in, the socket thread, the REST client's network
// thread) and waiting (the rest: the servers and the network), and the round trips each server saw next to
// the fewest a log-in needs.
#include "benchmain.h"
#include "rquser.h"

#include "connection/gui/scriptedloginui.h"
#include "fixture.h"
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

// Calls the application server answered, all methods of a start together.
int AppServerCalls(const TQuorTestServers &servers)
{
    int n = 0;
    for (const char *m : {"AConnect2", "ARegister4", "APing", "AXKQIsConfigured", "ACreateServiceNodeToken",
                          "AConnectServiceNode", "AXKQIsSQLServer"})
        n += const_cast<TQuorTestServers &>(servers).AppServer().CallCount(QString::fromLatin1(m));
    return n;
}

} // namespace

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20;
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

    struct TRound
    {
        double Wall, Client;
        int Central, AppServer, Rest;
    };
    QList<TRound> results;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        TScriptedLoginUI ui;
        ui.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
        TSessionEnvironment env;
        env.UI = &ui;
        env.Version = QStringLiteral("1.0.0");
        const int central0 = servers.Central().Received().size();
        const int appServer0 = AppServerCalls(servers);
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
                                AppServerCalls(servers) - appServer0,
                                servers.Gateway().RequestCount() - rest0});
            }
            session.UnregisterClient();
        }
    }
    std::sort(results.begin(), results.end(),
              [](const TRound &a, const TRound &b) { return a.Wall < b.Wall; });
    const TRound median = results.at(results.size() / 2);
    double wallSum = 0, clientSum = 0;
    for (const TRound &r : results) {
        wallSum += r.Wall;
        clientSum += r.Client;
    }
    out << "log-in rounds: " << results.size() << '\n';
    // What the gateway served in the last round, for a look at the REST round trips.
    QStringList served;
    const QList<TGatewayRequest> requests = servers.Gateway().Requests();
    for (qsizetype i = std::max<qsizetype>(0, requests.size() - results.last().Rest); i < requests.size();
         ++i)
        served << requests.at(i).Procedures.join(QLatin1Char('+'));
    out << "REST requests of the last round: " << served.join(QStringLiteral(", ")) << '\n';
    out << QString("median: wall %1 ms, client %2 ms, waiting %3 ms\n")
               .arg(QString::number(median.Wall, 'f', 1), QString::number(median.Client, 'f', 1),
                    QString::number(median.Wall - median.Client, 'f', 1));
    out << QString("mean:   wall %1 ms, client %2 ms, waiting %3 ms\n")
               .arg(QString::number(wallSum / results.size(), 'f', 1),
                    QString::number(clientSum / results.size(), 'f', 1),
                    QString::number((wallSum - clientSum) / results.size(), 'f', 1));
    // The fewest a log-in needs: initRequest, connectClient, registerClient at the central server;
    // AConnect2, ARegister4, AXKQIsConfigured, ACreateServiceNodeToken, AConnectServiceNode and
    // AXKQIsSQLServer at the application server (the second database configured); the roles and the
    // bundle of rights and areas, and the system parameters at the REST gateway.
    out << QString("round trips (median round): central %1 (fewest 3), application server %2 (fewest 6), "
                   "REST %3 (fewest 3)\n")
               .arg(median.Central)
               .arg(median.AppServer)
               .arg(median.Rest);
    return 0;
}

} // namespace login_bench

QUOR_BENCH_MAIN(login_bench)
