// The Admin program itself, logged in against the three test servers, ended by the system's end
// requests: SIGTERM, SIGINT and SIGHUP close it as a user's close does (unregisterClient at the
// central server, the window position saved) and it exits with 0.
#include "settings/rqregistry.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the built Admin binary as a child process against servers held by the test, waits until a
// server has received a chosen message, sends the signal with kill, then judges the end by the
// child's exit and by what the servers counted. The three tests differ in the moment of the
// signal: after a complete log-in, around a dialog of the start, and after a forced log-out. Each
// row makes its own folder, servers and process, so no count carries over. The hive variables are
// put into the test's own environment first, because the child's environment is copied from it.
class TEndSignalTest : public QObject
{
    Q_OBJECT

    static QString AdminProgram()
    {
        // The default applies only when the variable is not set. With QUOR_TEST_BINARY_DIR=/tmp/b
        // the program is /tmp/b/bin/Admin.
        return QDir(qEnvironmentVariable("QUOR_TEST_BINARY_DIR",
                                         QStringLiteral(QUOR_SOURCE_ROOT "/build/test")))
            .filePath(QStringLiteral("bin/Admin"));
    }

private slots:
    void endRequestClosesLikeTheUser_data()
    {
        // The column type must be the very type streamed into it and fetched later, hence the int
        // casts in the rows.
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endRequestClosesLikeTheUser()
    {
        QFETCH(int, signalNumber);
        // Checked before anything is started, so that a program not yet built fails here with its
        // path instead of as a failed start.
        QVERIFY2(QFile::exists(AdminProgram()), qPrintable(AdminProgram()));
        // Declared before the servers and the process, so it is destroyed after them. When a check
        // fails and returns early, QProcess's destructor first kills the child, and only then does
        // the folder under it go.
        QTemporaryDir dir;
        const QString hive = dir.filePath(QStringLiteral("user.json"));
        qputenv("QUOR_USER_HIVE", hive.toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", dir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
        TQuorTestServers servers;
        servers.AddUser(TestAdmin());
        QString error;
        QVERIFY2(servers.LoadDemoData(&error), qPrintable(error));
        QVERIFY(servers.Start());
        servers.ConfigureConnection();

        QProcess admin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUOR_ADMIN_PASSWORD"), TestAdminPassword);
        // Each variable names a folder of its own inside the temporary one, such as XDG_DATA_HOME
        // in <dir>/XDG_DATA_HOME, so the child does not use the data of the person running the
        // test.
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            env.insert(QString::fromLatin1(name), folder);
        }
        admin.setProcessEnvironment(env);
        admin.setWorkingDirectory(dir.path());
        // What Admin writes to its error channel appears in the test's own output, which helps
        // when a row fails.
        admin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        admin.start(AdminProgram(),
                    {QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin")});
        QVERIFY(admin.waitForStarted(30000));

        // Logged in: rights and areas loaded, the service node connected and its kind asked.
        QVERIFY(servers.Central().WaitForReceived(QStringLiteral("registerClient"), 1, 60000));
        // The wait also ends when the process has died, so a crash during the start does not use
        // up the 60 seconds. The state compared next tells the two outcomes apart.
        QTRY_VERIFY_WITH_TIMEOUT(servers.AppServer().CallCount(QStringLiteral("AXKQIsSQLServer")) >= 1 ||
                                     admin.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(admin.state(), QProcess::Running);
        // None may have come before the signal, or the one awaited below would prove nothing about
        // it.
        QCOMPARE(servers.Central().ReceivedCount(QStringLiteral("unregisterClient")), 0);

        ::kill(pid_t(admin.processId()), signalNumber);
        QVERIFY(servers.Central().WaitForReceived(QStringLiteral("unregisterClient"), 1, 60000));
        QVERIFY(admin.waitForFinished(60000));
        // A process ended by the signal's default action would give CrashExit here, so this shows
        // that Admin handled the signal. The exit code has a meaning only after a normal exit.
        QCOMPARE(admin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(admin.exitCode(), 0);
        // The window's position is kept as on a user's close.
        QFile stored(hive);
        // Read only after the process has finished, when nothing more can be written. Just the
        // presence of the name is checked, not the position stored.
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll().contains("AdminXPosition"));
    }

    // A stop signal while a dialog of the start is up (or about to come up) ends the start at once:
    // no further box, no further step of the log-in, and unregisterClient exactly when
    // registerClient had succeeded.
    void endRequestDuringAStartDialog_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("dialog");
        // Two signals by four dialogs give eight rows; SIGINT is not among them.
        for (const int number : {int(SIGTERM), int(SIGHUP)}) {
            const char *name = number == SIGTERM ? "SIGTERM" : "SIGHUP";
            for (const char *dialog : {"forced password change", "ticket prompt", "connection failure",
                                       "area choice"}) {
                QTest::addRow("%s during the %s", name, dialog) << number << QString::fromLatin1(dialog);
            }
        }
    }
    void endRequestDuringAStartDialog()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, dialog);
        QVERIFY2(QFile::exists(AdminProgram()), qPrintable(AdminProgram()));
        QTemporaryDir dir;
        qputenv("QUOR_USER_HIVE", dir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", dir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
        TQuorTestServers servers;
        TFixtureUser user = TestAdmin();
        QStringList arguments{QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin")};
        // The message the dialog comes after, and whether the log-in was registered by then.
        QString after = QStringLiteral("registerClient");
        // Receiving registerClient is not the same as a registered log-in. For the area choice the
        // server gets the message but answers ssoMultipleAgents, so this stays false and no
        // unregisterClient is expected; for the expired password it is true and exactly one is.
        bool registered = false;
        if (dialog == QLatin1String("forced password change")) {
            user.CentralResult = QStringLiteral("passwordExpired");
            registered = true;
        } else if (dialog == QLatin1String("ticket prompt")) {
            arguments << QStringLiteral("-t"); // alone: asked for
            after = QStringLiteral("initRequest");
        } else if (dialog == QLatin1String("connection failure")) {
            after = QStringLiteral("initRequest");
        } else {
            // Two areas go with this answer, so there is something to choose between.
            user.CentralResult = QStringLiteral("ssoMultipleAgents");
            user.Areas = {{QStringLiteral("sal"), QStringLiteral("Sales")},
                          {QStringLiteral("sup"), QStringLiteral("Support")}};
        }
        servers.AddUser(user);
        QVERIFY(servers.Start());
        if (dialog == QLatin1String("connection failure"))
            servers.SetInitResult(0, QStringLiteral("refused")); // no endpoint answers: [14003]
        servers.ConfigureConnection();

        QProcess admin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUOR_ADMIN_PASSWORD"), TestAdminPassword);
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            env.insert(QString::fromLatin1(name), folder);
        }
        admin.setProcessEnvironment(env);
        admin.setWorkingDirectory(dir.path());
        admin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        admin.start(AdminProgram(), arguments);
        QVERIFY(admin.waitForStarted(30000));
        // This waits for the message at the server, not for the dialog, which the test cannot see.
        // The signal may therefore arrive shortly before the box opens or while it is open, and
        // the checks below must hold in both cases.
        QVERIFY(servers.Central().WaitForReceived(after, 1, 60000));
        QCOMPARE(admin.state(), QProcess::Running);

        ::kill(pid_t(admin.processId()), signalNumber);
        // Nobody is there to answer a dialog, so one left open shows up as this wait running out.
        QVERIFY2(admin.waitForFinished(30000), "the process waits for somebody");
        QCOMPARE(admin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(servers.Central().ReceivedCount(QStringLiteral("unregisterClient")), registered ? 1 : 0);
        // Only the ticket prompt and the connection failure come this early. In the other two rows
        // registerClient has already been received, so a count of zero could not hold.
        if (after == QLatin1String("initRequest")) {
            // The start went no further: no connectClient with an empty ticket, no log-in.
            QCOMPARE(servers.Central().ReceivedCount(QStringLiteral("connectClient")), 0);
            QCOMPARE(servers.Central().ReceivedCount(QStringLiteral("registerClient")), 0);
        }
        // The same call serves the other tests as the sign of a finished log-in; here it must be
        // missing in all rows.
        QCOMPARE(servers.AppServer().CallCount(QStringLiteral("AXKQIsSQLServer")), 0);
    }

    // A stop signal while the forced log-out's message is open: the message closes, the program ends
    // itself cleanly (exit 0, nothing reported by the sanitizers).
    void endRequestDuringTheForcedLogOut_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endRequestDuringTheForcedLogOut()
    {
        QFETCH(int, signalNumber);
        QVERIFY2(QFile::exists(AdminProgram()), qPrintable(AdminProgram()));
        QTemporaryDir dir;
        qputenv("QUOR_USER_HIVE", dir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", dir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
        const QString logs = dir.filePath(QStringLiteral("logs"));
        // The log settings must be stored after the hive variables are set and before Admin
        // starts, since the test later looks for the child's log under this folder.
        TRQRegistry().SetLogFilePath(logs);
        TRQRegistry().SetLogLevel(QStringLiteral("Debug"));
        TQuorTestServers servers;
        servers.AddUser(TestAdmin());
        QVERIFY(servers.Start());
        servers.ConfigureConnection();

        QProcess admin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUOR_ADMIN_PASSWORD"), TestAdminPassword);
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            env.insert(QString::fromLatin1(name), folder);
        }
        admin.setProcessEnvironment(env);
        admin.setWorkingDirectory(dir.path());
        // The error channel is not forwarded in this test: its output has to stay in the QProcess
        // to be read after the end.
        admin.start(AdminProgram(),
                    {QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin")});
        QVERIFY(admin.waitForStarted(30000));
        QVERIFY(servers.Central().WaitForReceived(QStringLiteral("registerClient"), 1, 60000));
        // The forced log-out must meet a complete log-in, so the start is awaited to its last
        // observed call first.
        QTRY_VERIFY_WITH_TIMEOUT(servers.AppServer().CallCount(QStringLiteral("AXKQIsSQLServer")) >= 1 ||
                                     admin.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(admin.state(), QProcess::Running);

        // The message is written to the log just before it is shown.
        servers.ForceUnregister();
        // Searches all files under the folder afresh at each poll, as the log grows meanwhile. A
        // folder not yet made or a file that cannot be opened counts as not logged yet.
        const auto logged = [&] {
            QDirIterator it(logs, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains("[14009]"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(logged() || admin.state() == QProcess::NotRunning, 60000);
        QCOMPARE(admin.state(), QProcess::Running);

        ::kill(pid_t(admin.processId()), signalNumber);
        QVERIFY2(admin.waitForFinished(60000), "the process waits for somebody");
        // Taken after the end, so the reports that sanitizers print on exit are included. They are
        // checked before the exit status so that a failure shows their text; in a build without
        // sanitizers neither phrase is expected.
        const QByteArray errors = admin.readAllStandardError();
        QVERIFY2(!errors.contains("runtime error:") && !errors.contains("ERROR: AddressSanitizer"),
                 errors.constData());
        QCOMPARE(admin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(admin.exitCode(), 0);
    }
};

QTEST_MAIN(TEndSignalTest)
#include "endsignal_qtest.moc"
