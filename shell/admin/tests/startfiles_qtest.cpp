// What the Admin program leaves on disk after a real start against the three test servers: the
// start-up file in the log folder of the user's settings (not in the working folder), and the
// one-time ticket in no file at all, with the sensitive logging off as it is by default.
#include "shell/admin/tests/adminstart_helper.h"
#include "settings/rqregistry.h"
#include "testserver/fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TStartFilesTest : public QObject
{
    Q_OBJECT

    static QString AdminProgram()
    {
        return QDir(qEnvironmentVariable("QUOR_TEST_BINARY_DIR",
                                         QStringLiteral(QUOR_SOURCE_ROOT "/build/test")))
            .filePath(QStringLiteral("bin/Admin"));
    }

    // The files under Folder, relative to it.
    static QStringList FilesUnder(const QString &Folder)
    {
        QStringList files;
        QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(Folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

private slots:
    void ticketAndStartupFile()
    {
        QVERIFY2(QFile::exists(AdminProgram()), qPrintable(AdminProgram()));
        const QString ticket = QStringLiteral("TKT0815xyz");
        QTemporaryDir dir;
        const QString logs = dir.filePath(QStringLiteral("logs"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        qputenv("QUOR_USER_HIVE", dir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", dir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
        TRQRegistry().SetLogFilePath(logs);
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
        admin.setWorkingDirectory(work);
        admin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        admin.start(AdminProgram(), {QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin"),
                                     QStringLiteral("-t"), ticket});
        QVERIFY(admin.waitForStarted(30000));
        // Logged in with elevated access: the ticket went out with connectClient.
        QVERIFY(servers.Central().WaitForReceived(QStringLiteral("registerClient"), 1, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(servers.AppServer().CallCount(QStringLiteral("AXKQIsSQLServer")) >= 1 ||
                                     admin.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(admin.state(), QProcess::Running);
        const QStringList received = servers.Central().Received();
        QVERIFY(std::any_of(received.begin(), received.end(),
                            [&](const QString &m) { return m.contains(ticket); }));
        ::kill(pid_t(admin.processId()), SIGTERM);
        QVERIFY(admin.waitForFinished(60000));

        // The start-up file is in the log folder; the working folder stays empty.
        QCOMPARE(FilesUnder(work), QStringList());
        const QStringList logFiles = FilesUnder(logs);
        QVERIFY2(std::any_of(logFiles.begin(), logFiles.end(),
                             [](const QString &f) { return f.startsWith(QLatin1String("Admin")) && f.endsWith(".log"); }),
                 qPrintable(logFiles.join(QLatin1Char(' '))));
        // No file the program wrote holds the ticket.
        for (const QString &file : FilesUnder(dir.path())) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(ticket.toLatin1()), qPrintable(file));
        }
    }
};

QTEST_MAIN(TStartFilesTest)
#include "startfiles_qtest.moc"
