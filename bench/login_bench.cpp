// The whole log-in of Admin's session against the local test back end (central server, application
// server and REST gateway on loopback), several rounds: connection choice, socket and initRequest,
// connectClient, application server, registerClient and ARegister4, client parameters, log headers,
// REST client, roles and the second-database check. Prints the wall time of each round split into
// client time (processor time of the thread that logs in) and waiting (the rest: the servers, the
// socket thread and the network).
#include "rquser.h"

#include "connection/gui/scriptedloginui.h"
#include "fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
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
    };
    QList<TRound> results;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        TScriptedLoginUI ui;
        ui.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
        TSessionEnvironment env;
        env.UI = &ui;
        env.Version = QStringLiteral("1.0.0");
        env.Registered = [&servers](const QString &TimeStamp, const QByteArray &Key) {
            servers.SetGatewaySession(TimeStamp, Key);
        };
        QElapsedTimer clock;
        const double cpu0 = ThreadCpuMs();
        clock.start();
        {
            TAdminUser session(env);
            try {
                session.Create();
            } catch (const ERQException &e) {
                out << "log-in failed: " << e.Message() << '\n';
                return 1;
            }
            const double wall = double(clock.nsecsElapsed()) / 1e6;
            const double client = ThreadCpuMs() - cpu0;
            if (round > 0) {
                results.append({wall, client});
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
    out << QString("median: wall %1 ms, client %2 ms, waiting %3 ms\n")
               .arg(QString::number(median.Wall, 'f', 1), QString::number(median.Client, 'f', 1),
                    QString::number(median.Wall - median.Client, 'f', 1));
    out << QString("mean:   wall %1 ms, client %2 ms, waiting %3 ms\n")
               .arg(QString::number(wallSum / results.size(), 'f', 1),
                    QString::number(clientSum / results.size(), 'f', 1),
                    QString::number((wallSum - clientSum) / results.size(), 'f', 1));
    return 0;
}
