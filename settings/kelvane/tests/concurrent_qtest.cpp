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

    // A and B change one value; B changes another too. A saves first, so B's save meets A's value. Main is
    // there from the start, at location HQ.
    void aValueBothChangedIsNotWrittenOver_data()
    {
        QTest::addColumn<QStringList>("changesA");
        QTest::addColumn<QStringList>("changesB");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("answer");
        // What the store holds after B's next save.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QStringList>("connections");
        const QStringList mainOnly{QStringLiteral("Main")};
        const QStringList withOther{QStringLiteral("Main"), QStringLiteral("Other")};
        const QString mainKey = SessionConnKey + QStringLiteral("\\Main");
        const QStringList levelAndOther{QStringLiteral("loglevel None"), QStringLiteral("connection Other")};
        const QStringList locationAndLevel{QStringLiteral("location Main Beta"),
                                           QStringLiteral("loglevel Error")};
        const QStringList removedAndLevel{QStringLiteral("remove Main"), QStringLiteral("loglevel Error")};
        const QStringList otherAsDefault{QStringLiteral("connection Other"), QStringLiteral("default Other")};
        // OK takes the store's value of that key alone; Cancel keeps B's, written by B's next save.
        QTest::newRow("log level, OK")
            << QStringList{QStringLiteral("loglevel Error")} << levelAndOther << SessionLogKey << "ok"
            << "HQ"
            << "Error" << QString() << withOther;
        QTest::newRow("log level, Cancel")
            << QStringList{QStringLiteral("loglevel Error")} << levelAndOther << SessionLogKey << "cancel"
            << "HQ"
            << "None" << QString() << withOther;
        QTest::newRow("a connection's location, OK")
            << QStringList{QStringLiteral("location Main Alpha")} << locationAndLevel << mainKey << "ok"
            << "Alpha"
            << "Error" << QString() << mainOnly;
        QTest::newRow("a connection's location, Cancel")
            << QStringList{QStringLiteral("location Main Alpha")} << locationAndLevel << mainKey << "cancel"
            << "Beta"
            << "Error" << QString() << mainOnly;
        QTest::newRow("a connection removed here and changed there, OK")
            << QStringList{QStringLiteral("location Main Alpha")} << removedAndLevel << mainKey << "ok"
            << "Alpha"
            << "Error" << QString() << mainOnly;
        QTest::newRow("a connection removed here and changed there, Cancel")
            << QStringList{QStringLiteral("location Main Alpha")} << removedAndLevel << mainKey << "cancel"
            << QString() << "Error" << QString() << QStringList();
        QTest::newRow("the default, OK")
            << QStringList{QStringLiteral("default Main")} << otherAsDefault << SessionConnKey << "ok"
            << "HQ"
            << "Debug"
            << "Main" << withOther;
        QTest::newRow("the default, Cancel")
            << QStringList{QStringLiteral("default Main")} << otherAsDefault << SessionConnKey << "cancel"
            << "HQ"
            << "Debug"
            << "Other" << withOther;
    }
    void aValueBothChangedIsNotWrittenOver()
    {
        QFETCH(QStringList, changesA);
        QFETCH(QStringList, changesB);
        QFETCH(QString, key);
        QFETCH(QString, answer);
        QFETCH(QString, location);
        QFETCH(QString, level);
        QFETCH(QString, defaultName);
        QFETCH(QStringList, connections);
        const QString mainKey = SessionConnKey + QStringLiteral("\\Main");
        TKelvaneHives::PutString(HKEY_CURRENT_USER, mainKey, QStringLiteral("LocationName"),
                                 QStringLiteral("HQ"));
        TKelvaneHives::PutString(HKEY_CURRENT_USER, SessionLogKey, QStringLiteral("LogLevel"),
                                 QStringLiteral("Debug"));
        TSession a(QStringLiteral("personal"));
        TSession b(QStringLiteral("personal"));
        QVERIFY(a.Started());
        QVERIFY(b.Started());
        for (const QString &change : changesA)
            QCOMPARE(a.Ask(change), QStringLiteral("ok"));
        for (const QString &change : changesB)
            QCOMPARE(b.Ask(change), QStringLiteral("ok"));
        QCOMPARE(a.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        // B is told which key another program changed and in which file ("asked" gives a line break as \n),
        // and nothing is written until it answered.
        QCOMPARE(b.Ask(QStringLiteral("answer ") + answer), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 0"));
        const QString told =
            QStringLiteral("asked %1\\n%2\\nRevert to saved changes").arg(key, FHives->UserHive());
        QCOMPARE(b.Ask(QStringLiteral("asked")), told);
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, SessionConnKey),
                 QStringList{QStringLiteral("Main")});
        // The next save writes B's other changes, and B's value of that key after Cancel, without asking
        // again.
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        QCOMPARE(b.Ask(QStringLiteral("asked")), told);
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, mainKey, QStringLiteral("LocationName")),
                 location);
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, SessionLogKey, QStringLiteral("LogLevel")),
                 level);
        QCOMPARE(
            TKelvaneHives::GetString(HKEY_CURRENT_USER, SessionConnKey, QStringLiteral("DefaultConnection")),
            defaultName);
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, SessionConnKey), connections);
    }

private:
    std::unique_ptr<TKelvaneHives> FHives;
};

QTEST_MAIN(ConcurrentTest)
#include "concurrent_qtest.moc"
