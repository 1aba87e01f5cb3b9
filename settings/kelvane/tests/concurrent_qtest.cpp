// Two Kelvane processes on one hive: each save writes what its window changed onto what the hive holds
// now, so the other's saved changes stay; a value both changed is not written over without a word.
#include "kelvane_helper.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <memory>

namespace {

// Bound of every wait for a session; reached only when something hangs.
constexpr int SessionWaitMs = 120000;

const QString SessionConnKey = QStringLiteral("Software\\Quor\\Connections");
const QString SessionLogKey = QStringLiteral("Software\\Quor\\Logging");

// One Kelvane process, started and loaded.
class TSession
{
public:
    explicit TSession(const QString &mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(QUOR_KELVANE_SESSION), {mode});
        FStarted = FProcess.waitForStarted(SessionWaitMs) && ReadLine() == QLatin1String("ready");
    }
    ~TSession()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(SessionWaitMs))
            FProcess.kill();
    }
    bool Started() const { return FStarted; }

    // Sends one command and gives its answer.
    QString Ask(const QString &command)
    {
        FProcess.write(command.toUtf8() + '\n');
        return ReadLine();
    }

private:
    QString ReadLine()
    {
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(SessionWaitMs))
                return QStringLiteral("<no answer>");
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }

    QProcess FProcess;
    bool FStarted = false;
};

} // namespace

class ConcurrentTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { FHives = std::make_unique<TKelvaneHives>(); }
    void cleanup() { FHives.reset(); }

    // Both sessions load first, then A saves, then B saves.
    void bothSavesKept_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("changeA");
        QTest::addColumn<QString>("changeB");
        QTest::newRow("global, two new connections") << "global"
                                                     << "connection Alpha"
                                                     << "connection Beta";
        QTest::newRow("personal, a log level and a connection") << "personal"
                                                                << "loglevel Error"
                                                                << "connection Beta";
    }
    void bothSavesKept()
    {
        QFETCH(QString, mode);
        QFETCH(QString, changeA);
        QFETCH(QString, changeB);
        const TRootKey root = mode == QLatin1String("global") ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        TSession a(mode);
        TSession b(mode);
        QVERIFY(a.Started());
        QVERIFY(b.Started());
        QCOMPARE(a.Ask(changeA), QStringLiteral("ok"));
        QCOMPARE(b.Ask(changeB), QStringLiteral("ok"));
        QCOMPARE(a.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        QCOMPARE(a.Ask(QStringLiteral("asked")), QStringLiteral("asked"));
        QCOMPARE(b.Ask(QStringLiteral("asked")), QStringLiteral("asked"));

        QStringList connections;
        for (const QString &change : {changeA, changeB})
            if (change.startsWith(QLatin1String("connection ")))
                connections.append(change.section(QLatin1Char(' '), 1));
        QCOMPARE(TKelvaneHives::SubKeys(root, SessionConnKey), connections);
        if (changeA.startsWith(QLatin1String("loglevel ")))
            QCOMPARE(TKelvaneHives::GetString(root, SessionLogKey, QStringLiteral("LogLevel")),
                     changeA.section(QLatin1Char(' '), 1));
    }

    void aValueBothChangedIsNotWrittenOver()
    {
        TSession a(QStringLiteral("personal"));
        TSession b(QStringLiteral("personal"));
        QVERIFY(a.Started());
        QVERIFY(b.Started());
        QCOMPARE(a.Ask(QStringLiteral("loglevel Error")), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("loglevel None")), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("connection Other")), QStringLiteral("ok"));
        QCOMPARE(a.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        // The second is told which key another program changed and in which file, with the revert question
        // ("asked" gives a line break as \n); Cancel keeps all its changes, so every save asks again.
        const QString told = QStringLiteral("asked %1\\n%2\\nDo you want to revert to saved data and lose all your "
                                            "changes?")
                                 .arg(SessionLogKey, FHives->UserHive());
        QCOMPARE(b.Ask(QStringLiteral("answer cancel")), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 0"));
        QCOMPARE(b.Ask(QStringLiteral("asked")), told);
        QCOMPARE(b.Ask(QStringLiteral("answer cancel")), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 0"));
        // OK reverts to what the store holds, as File > Revert does: the first one's level, no new connection.
        QCOMPARE(b.Ask(QStringLiteral("answer ok")), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 0"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, SessionLogKey, QStringLiteral("LogLevel")),
                 QStringLiteral("Error"));
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, SessionConnKey), QStringList());
    }

private:
    std::unique_ptr<TKelvaneHives> FHives;
};

QTEST_MAIN(ConcurrentTest)
#include "concurrent_qtest.moc"
