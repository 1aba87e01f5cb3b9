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
// What the question says happened, and what its two answers do ("\\n" a line break, as "asked" gives it).
const QString ConflictExplained = QStringLiteral(
    "Another program has changed these settings since they were read here.\\n"
    "OK: Revert to saved changes: these settings take the values the other program stored.\\n"
    "Cancel: the values shown here stay; the next save writes them over the other program's.");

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
        // A global save tells that every user's own settings give way to it at the next start.
        const QString told = mode == QLatin1String("global")
                                 ? QStringLiteral("asked The machine-wide settings were saved. At the next start of a "
                                                  "Quor program, every user's own connections and log settings are "
                                                  "replaced by them.")
                                 : QStringLiteral("asked");
        QCOMPARE(a.Ask(QStringLiteral("asked")), told);
        QCOMPARE(b.Ask(QStringLiteral("asked")), told);

        QStringList connections;
        for (const QString &change : {changeA, changeB})
            if (change.startsWith(QLatin1String("connection ")))
                connections.append(change.section(QLatin1Char(' '), 1));
        QCOMPARE(TKelvaneHives::SubKeys(root, SessionConnKey), connections);
        if (changeA.startsWith(QLatin1String("loglevel ")))
            QCOMPARE(TKelvaneHives::GetString(root, SessionLogKey, QStringLiteral("LogLevel")),
                     changeA.section(QLatin1Char(' '), 1));
    }

    // A and B change one value; B changes others too. A saves first, so B's save meets A's value. Main is
    // there from the start, at location HQ with the endpoint srv1 at port 14711, and the log level is Debug.
    void aValueBothChangedIsNotWrittenOver_data()
    {
        QTest::addColumn<QStringList>("changesA");
        QTest::addColumn<QStringList>("changesB");
        // Where B is told that value is, below Software\Quor.
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("answer");
        // What the store holds after B's next save: "<key below Software\Quor>|<value name>|<value>".
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("connections");
        const QStringList mainOnly{QStringLiteral("Main")};
        const QStringList withOther{QStringLiteral("Main"), QStringLiteral("Other")};
        const QStringList levelAndOther{QStringLiteral("loglevel None"), QStringLiteral("connection Other")};
        const QStringList locationAndMore{QStringLiteral("location Main Beta"),
                                          QStringLiteral("click Main rbNoSave"),
                                          QStringLiteral("loglevel Error")};
        const QStringList removedAndLevel{QStringLiteral("click Main btnRemoveConnection"),
                                          QStringLiteral("loglevel Error")};
        const QStringList otherAsDefault{QStringLiteral("connection Other"),
                                         QStringLiteral("click Other btnSetDefaultConnection")};
        const QStringList locationAlpha{QStringLiteral("location Main Alpha")};
        const QStringList portAndLevel{QStringLiteral("port Main 2002"), QStringLiteral("loglevel Error")};
        // OK takes the store's value alone; Cancel keeps B's, written by B's next save.
        QTest::newRow("a location alone, OK")
            << locationAlpha << QStringList{QStringLiteral("location Main Beta")}
            << "Connections\\Main\\LocationName"
            << "ok" << QStringList{QStringLiteral("Connections\\Main|LocationName|Alpha")} << mainOnly;
        QTest::newRow("log level, OK")
            << QStringList{QStringLiteral("loglevel Error")} << levelAndOther << "Logging\\LogLevel"
            << "ok" << QStringList{QStringLiteral("Logging|LogLevel|Error")} << withOther;
        QTest::newRow("log level, Cancel")
            << QStringList{QStringLiteral("loglevel Error")} << levelAndOther << "Logging\\LogLevel"
            << "cancel" << QStringList{QStringLiteral("Logging|LogLevel|None")} << withOther;
        QTest::newRow("a location beside another value of its connection, OK")
            << locationAlpha << locationAndMore << "Connections\\Main\\LocationName"
            << "ok"
            << QStringList{QStringLiteral("Connections\\Main|LocationName|Alpha"),
                           QStringLiteral("Connections\\Main|DnStorage|none"),
                           QStringLiteral("Logging|LogLevel|Error")}
            << mainOnly;
        QTest::newRow("a location beside another value of its connection, Cancel")
            << locationAlpha << locationAndMore << "Connections\\Main\\LocationName"
            << "cancel"
            << QStringList{QStringLiteral("Connections\\Main|LocationName|Beta"),
                           QStringLiteral("Connections\\Main|DnStorage|none"),
                           QStringLiteral("Logging|LogLevel|Error")}
            << mainOnly;
        QTest::newRow("a connection removed here and changed there, OK")
            << locationAlpha << removedAndLevel << "Connections\\Main"
            << "ok"
            << QStringList{QStringLiteral("Connections\\Main|LocationName|Alpha"),
                           QStringLiteral("Logging|LogLevel|Error")}
            << mainOnly;
        QTest::newRow("a connection removed here and changed there, Cancel")
            << locationAlpha << removedAndLevel << "Connections\\Main"
            << "cancel" << QStringList{QStringLiteral("Logging|LogLevel|Error")} << QStringList();
        QTest::newRow("an endpoint's port, OK")
            << QStringList{QStringLiteral("port Main 2001")} << portAndLevel << "Connections\\Main\\srv1"
            << "ok"
            << QStringList{QStringLiteral("Connections\\Main\\srv1|Port|2001"),
                           QStringLiteral("Logging|LogLevel|Error")}
            << mainOnly;
        QTest::newRow("an endpoint's port, Cancel")
            << QStringList{QStringLiteral("port Main 2001")} << portAndLevel << "Connections\\Main\\srv1"
            << "cancel"
            << QStringList{QStringLiteral("Connections\\Main\\srv1|Port|2002"),
                           QStringLiteral("Logging|LogLevel|Error")}
            << mainOnly;
        QTest::newRow("the default, OK") << QStringList{QStringLiteral("click Main btnSetDefaultConnection")}
                                         << otherAsDefault << "Connections\\DefaultConnection"
                                         << "ok"
                                         << QStringList{QStringLiteral("Connections|DefaultConnection|Main"),
                                                        QStringLiteral("Logging|LogLevel|Debug")}
                                         << withOther;
        QTest::newRow("the default, Cancel")
            << QStringList{QStringLiteral("click Main btnSetDefaultConnection")} << otherAsDefault
            << "Connections\\DefaultConnection"
            << "cancel"
            << QStringList{QStringLiteral("Connections|DefaultConnection|Other"),
                           QStringLiteral("Logging|LogLevel|Debug")}
            << withOther;
    }
    void aValueBothChangedIsNotWrittenOver()
    {
        QFETCH(QStringList, changesA);
        QFETCH(QStringList, changesB);
        QFETCH(QString, told);
        QFETCH(QString, answer);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, connections);
        const QString quor = QStringLiteral("Software\\Quor\\");
        TKelvaneHives::PutString(HKEY_CURRENT_USER, SessionConnKey + QStringLiteral("\\Main"),
                                 QStringLiteral("LocationName"), QStringLiteral("HQ"));
        TKelvaneHives::PutInteger(HKEY_CURRENT_USER, SessionConnKey + QStringLiteral("\\Main\\srv1"),
                                  QStringLiteral("Port"), 14711);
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
        // B is told where the value another program changed is, in which file ("asked" gives a line break as
        // \n), and nothing is written until it answered.
        const QString askedText =
            QStringLiteral("asked %1\\n%2\\n%3").arg(quor + told, FHives->UserHive(), ConflictExplained);
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        QCOMPARE(b.Ask(QStringLiteral("answer ") + answer), QStringLiteral("ok"));
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 0"));
        QCOMPARE(b.Ask(QStringLiteral("asked")), askedText);
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
        // Changes are left to save (the caption's mark) unless OK took the only one.
        const bool onlyChangeTaken = answer == QLatin1String("ok") && changesB.size() == 1;
        QCOMPARE(b.Ask(QStringLiteral("caption")).endsWith(QLatin1String(" *")), !onlyChangeTaken);
        // The next save writes B's other changes, and B's value after Cancel, without asking again.
        QCOMPARE(b.Ask(QStringLiteral("save")), QStringLiteral("saved 1"));
        QCOMPARE(b.Ask(QStringLiteral("asked")), askedText);
        // A text value, else a number.
        auto storedText = [&quor](const QString &key, const QString &name) {
            const QString text = TKelvaneHives::GetString(HKEY_CURRENT_USER, quor + key, name);
            const qint32 number = TKelvaneHives::GetInteger(HKEY_CURRENT_USER, quor + key, name);
            return text.isEmpty() && number >= 0 ? QString::number(number) : text;
        };
        for (const QString &value : stored)
            QCOMPARE(storedText(value.section(QLatin1Char('|'), 0, 0), value.section(QLatin1Char('|'), 1, 1)),
                     value.section(QLatin1Char('|'), 2));
        QCOMPARE(TKelvaneHives::SubKeys(HKEY_CURRENT_USER, SessionConnKey), connections);
    }

private:
    std::unique_ptr<TKelvaneHives> FHives;
};

QTEST_MAIN(ConcurrentTest)
#include "concurrent_qtest.moc"
