// The registry layer between processes: concurrent writers, a writer killed mid-write, and the
// machine-wide hive seen by a user without rights on it. The second process is the hivewriter
// helper program.
#include "hive_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bound of every wait for a helper process; reached only when something hangs.
constexpr int ProcessWaitMs = 180000;

// The helper program writes under this same key; if the two differ, TestValues finds nothing and
// the counts fail.
const QString TestKey = QStringLiteral("Software\\Quor\\Test");

// The test process and its helpers share nothing but the hive files and the helper's output, so
// each check reads the file again through TestValues.
class RegistryProcessTest : public THiveTest
{
protected:
    // The macro has to expand to a plain string literal with the path of the helper, as
    // QStringLiteral accepts nothing else.
    static QString Helper() { return QStringLiteral(QUOR_HIVEWRITER); }

    // A failed ASSERT_TRUE leaves only this function, not the test that called it; the caller then
    // fails at its own wait for the process.
    static void Start(QProcess &p, const QStringList &args)
    {
        // The child gets the environment as it is at this moment, so it works on the same hive
        // files as the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Turns off the leak check of AddressSanitizer in the child. An ASAN_OPTIONS already set
        // is replaced as a whole, not extended.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        p.setProcessEnvironment(env);
        // Standard output is parsed line by line, so error text must not be mixed into it; it is
        // read apart for the failure messages.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(Helper(), args);
        ASSERT_TRUE(p.waitForStarted(ProcessWaitMs)) << p.errorString().toStdString();
    }

    // Values under the test key: name -> number.
    static QMap<QString, qint32> TestValues()
    {
        QMap<QString, qint32> result;
        TRegistry reg(KEY_READ);
        // A missing key gives an empty map, the same as a key without values.
        if (!reg.OpenKey(TestKey, false))
            return result;
        // ReadInteger raises on a text, so whatever stands under the test key has to be a number.
        for (const QString &name : reg.GetValueNames())
            result.insert(name, reg.ReadInteger(name));
        return result;
    }
};

} // namespace

// Each write replaces a hive that both processes share. If one process saved from a state read
// before the other's save, that other value would vanish and the total would fall below 400.
TEST_F(RegistryProcessTest, TwoProcessesWriting200TimesEachLoseNoWrite)
{
    constexpr int Count = 200;
    QProcess first, second;
    Start(first, {QStringLiteral("write"), QStringLiteral("A"), QString::number(Count)});
    Start(second, {QStringLiteral("write"), QStringLiteral("B"), QString::number(Count)});
    ASSERT_TRUE(first.waitForFinished(ProcessWaitMs));
    ASSERT_TRUE(second.waitForFinished(ProcessWaitMs));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    const QMap<QString, qint32> values = TestValues();
    EXPECT_EQ(values.size(), 2 * Count);
    // The names run from A0 to A199 and B0 to B199, each holding its own number. The default -1
    // equals no valid number, so a missing name fails as well.
    for (const char *prefix : {"A", "B"})
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(values.value(QLatin1String(prefix) + QString::number(i), -1), i) << prefix << i;
    EXPECT_TRUE(FDamageReports.isEmpty());
}

TEST_F(RegistryProcessTest, AWriterKilledInTheMiddleLeavesTheOldOrTheNewFile)
{
    // Three kills at different moments; after each, the file is whole and holds every write the
    // writer had finished (it may hold one more, written but not yet announced).
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The hive lives on from round to round, so each round counts only the names with its own
        // prefix: R0_, R1_, R2_.
        const QString prefix = QStringLiteral("R%1_").arg(round);
        QProcess writer;
        Start(writer, {QStringLiteral("loop"), prefix});
        int lastDone = -1;
        QByteArray pending;
        // The rounds go on until at least write 20, 35 and 50 has been announced, so the kills
        // meet hives of different sizes.
        while (lastDone < 20 + 15 * round) {
            ASSERT_TRUE(writer.waitForReadyRead(ProcessWaitMs))
                << writer.readAllStandardError().toStdString();
            pending += writer.readAllStandardOutput();
            const int end = pending.lastIndexOf('\n');
            // Output arrives in arbitrary pieces, and a number counts only once its line is
            // complete. From "19\n20\n2" lastDone becomes 20 and the "2" waits in pending for the
            // rest.
            if (end < 0)
                continue;
            const QList<QByteArray> lines = pending.left(end).split('\n');
            lastDone = lines.last().toInt();
            pending = pending.mid(end + 1);
        }
        // On Unix this is SIGKILL: the writer gets no chance to finish its save or tidy up. The
        // wait that follows makes sure it is gone before the hive is read.
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(ProcessWaitMs));

        const QMap<QString, qint32> values = TestValues();
        EXPECT_TRUE(FDamageReports.isEmpty()) << FDamageReports.join(QLatin1Char('\n')).toStdString();
        int written = 0;
        for (auto it = values.begin(); it != values.end(); ++it)
            written += it.key().startsWith(prefix) ? 1 : 0;
        // Numbering starts at 0, so with lastDone 20 there are 21 announced values, and 22 with
        // the one not yet announced.
        EXPECT_GE(written, lastDone + 1);
        EXPECT_LE(written, lastDone + 2);
        for (int i = 0; i <= lastDone; ++i)
            EXPECT_EQ(values.value(prefix + QString::number(i), -1), i);
    }
}

TEST_F(RegistryProcessTest, TheNextWriterRemovesTheTemporaryFilesOfKilledWriters)
{
    // Writers killed at different moments; a temporary copy such a kill leaves is planted as well (a
    // kill between mkostemp and rename is not certain to happen), together with files beside the
    // hive that only look alike and must stay.
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        Start(writer, {QStringLiteral("loop"), QStringLiteral("K%1_").arg(round)});
        // One announced write is enough here; the kill then falls somewhere in the writes that
        // follow.
        ASSERT_TRUE(writer.waitForReadyRead(ProcessWaitMs)) << writer.readAllStandardError().toStdString();
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(ProcessWaitMs));
    }
    const QString folder = QFileInfo(UserHive()).absolutePath();
    // mkostemp overwrites the six X in place with letters and digits, which is why it needs a
    // buffer of its own and not a constant.
    QByteArray planted = QFile::encodeName(UserHive()) + ".XXXXXX";
    const int fd = ::mkostemp(planted.data(), O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "{\"Soft", 6), 6);
    ::close(fd);
    // Each name misses the pattern in one way: "keep" is too short, "ab-123" has six characters
    // but one is a hyphen, and the last has a fitting ending after another file's name.
    const QStringList lookAlikes = {QFileInfo(UserHive()).fileName() + QStringLiteral(".keep"),
                                    QFileInfo(UserHive()).fileName() + QStringLiteral(".ab-123"),
                                    QStringLiteral("other.json.Ab12Cd")};
    for (const QString &name : lookAlikes)
        WriteFile(folder + u'/' + name, "kept");

    // An ordinary save is the only trigger used; no separate clean-up call is made.
    PutInteger(HKEY_CURRENT_USER, TestKey, QStringLiteral("after"), 1);

    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QString hiveName = QFileInfo(UserHive()).fileName();
    QStringList expected = lookAlikes;
    // The lock file is no leftover: it stays beside the hive between writes.
    expected << hiveName << hiveName + QStringLiteral(".lock");
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, TestKey, QStringLiteral("after")), 1);
    EXPECT_TRUE(FDamageReports.isEmpty()) << FDamageReports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RegistryProcessTest, AWriterKilledBetweenItsCopyAndTheRenameLeavesTheCopyToTheNextWriter)
{
    // Gives the hive a known content first, so that an untouched file can be told from one the
    // stalled writer has replaced.
    PutInteger(HKEY_CURRENT_USER, TestKey, QStringLiteral("before"), 1);
    QProcess writer;
    Start(writer, {QStringLiteral("stall"), QStringLiteral("S")});
    // The announcement may come in pieces, so reading waits for a whole line.
    while (!writer.canReadLine())
        ASSERT_TRUE(writer.waitForReadyRead(ProcessWaitMs)) << writer.readAllStandardError().toStdString();
    const QByteArray line = writer.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("temporary ")) << line.toStdString();
    const QString temporary = QFile::decodeName(line.mid(int(qstrlen("temporary "))));
    const QString hiveName = QFileInfo(UserHive()).fileName();
    // The copy must share the hive's folder, because rename replaces a file in one step only
    // within the same file system.
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(UserHive()).absolutePath());
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(hiveName + u'.'));
    const QMap<QString, qint32> before{{QStringLiteral("before"), 1}};
    // Stopped before its rename, the writer's copy is whole beside the hive, which has none of it yet.
    EXPECT_TRUE(QFileInfo::exists(temporary));
    // The writer is still alive and halfway through its save, so this read must neither wait for
    // it nor pick up its copy.
    EXPECT_EQ(TestValues(), before);

    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(ProcessWaitMs));
    EXPECT_TRUE(QFileInfo::exists(temporary));
    EXPECT_EQ(TestValues(), before);

    // This save must get past whatever the dead writer held, and it starts from the hive, not from
    // the abandoned copy, so only "before" and "after" remain.
    PutInteger(HKEY_CURRENT_USER, TestKey, QStringLiteral("after"), 2);
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(TestValues(),
              (QMap<QString, qint32>{{QStringLiteral("before"), 1}, {QStringLiteral("after"), 2}}));
    const QString folder = QFileInfo(UserHive()).absolutePath();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{hiveName, hiveName + QStringLiteral(".lock")}));
    EXPECT_TRUE(FDamageReports.isEmpty()) << FDamageReports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RegistryProcessTest, AUserWithoutRightsReadsTheMachineHiveButCannotWriteIt)
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root to run the helper as another user";
    PutString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quor"), QStringLiteral("Probe"),
              QStringLiteral("visible"));
    // Without search rights on this folder the other user could not reach the hive at all, and the
    // probe would fail for the wrong reason.
    ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0755), 0);

    // Clearing the supplementary groups matters as much as the two ids: groups kept from root
    // could still grant rights on the file.
    const QStringList runAsNobody = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"), Helper(), QStringLiteral("probe")};
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("/usr/bin/setpriv"), runAsNobody);
    ASSERT_TRUE(probe.waitForFinished(ProcessWaitMs));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // The probe prints two words: whether it may write the machine-wide hive, then the value it
    // read there.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
              QStringLiteral("read-only visible"));

    // A folder the user may write does not make the file writable: the file's own rights hold.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(MachineHive()).path()).constData(), 0777), 0);
    // On Unix, replacing a file by rename asks only for rights on its folder, which this user now
    // has. A check of the folder alone would therefore report the hive as writable.
    QProcess inOpenFolder;
    inOpenFolder.setProcessEnvironment(env);
    inOpenFolder.start(QStringLiteral("/usr/bin/setpriv"), runAsNobody);
    ASSERT_TRUE(inOpenFolder.waitForFinished(ProcessWaitMs));
    ASSERT_EQ(inOpenFolder.exitCode(), 0) << inOpenFolder.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(inOpenFolder.readAllStandardOutput()).trimmed(),
              QStringLiteral("read-only visible"));
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quor"), QStringLiteral("Probe")),
              QStringLiteral("visible"));

    // The same program as root may write it.
    QProcess asRoot;
    // The counterpart to the two runs above: with the same helper and environment, only the user
    // differs, so the refusal came from the user's rights.
    asRoot.setProcessEnvironment(env);
    asRoot.start(Helper(), {QStringLiteral("probe")});
    ASSERT_TRUE(asRoot.waitForFinished(ProcessWaitMs));
    EXPECT_EQ(QString::fromUtf8(asRoot.readAllStandardOutput()).trimmed(),
              QStringLiteral("writable visible"));
}
