/*
 * Drives the logger from its first entry to file rotation and compares the text it leaves on disk.
 * Entries collect in a buffer and a start-up file until InitLogToFile() picks a numbered file,
 * moves the buffer into it and lets later entries go straight there. The tests follow that path
 * through layout, level filter, file naming, reuse of old files, failing folders, masking and two
 * writing threads. LogError() and LogDebug() depend on the installed master, so tests that build a
 * master of their own call its logger directly.
 */
#include "logger_helper.h"

#include "exceptions.h"
#include "osinfo.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <thread>

#include <pwd.h>
#include <unistd.h>

namespace {

QString Name(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TEST_F(TLogTest, StartupEntriesReachTheLogFileInOrder)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    // The free functions below name no logger, so the test first makes sure that the current one
    // is the log just created.
    ASSERT_EQ(log, MyLog());
    EXPECT_TRUE(log->LogToBuffer());
    LogError(QStringLiteral("TMain"), QStringLiteral("Start"), QStringLiteral("first"));
    LogDebug(QStringLiteral("TMain"), QStringLiteral("Start"), QStringLiteral("second"),
             {QStringLiteral("p=1")});
    LogError(QStringLiteral("TMain"), QStringLiteral("Start"), QStringLiteral("third"));

    // The start-up file has them at once, after its header block.
    const QString startup = ReadAll(log->CrashDumpFileName());
    EXPECT_TRUE(startup.startsWith(QLatin1String("++++ <Time>: ")));
    QStringList entries = Entries(startup);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(Field(entries[1], QStringLiteral("Loglevel")), QStringLiteral("DEBUG"));
    EXPECT_EQ(Field(entries[1], QStringLiteral("Parameters")), QStringLiteral("p=1"));

    // From here the level is ERROR, yet the debug entry "second" is still expected in the file: it
    // was buffered before the start, and the buffer is written out without dropping it.
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("error"), 10, 500, LogFolder()));
    EXPECT_FALSE(log->LogToBuffer());
    EXPECT_TRUE(log->LogBuffer().isEmpty());
    LogError(QStringLiteral("TMain"), QStringLiteral("Run"), QStringLiteral("fourth"));

    const QString text = ReadAll(log->FileName());
    EXPECT_TRUE(text.startsWith(QLatin1String("++++ <Time>: ")));
    entries = Entries(text);
    // Three entries from the buffer and one written directly; their order in the file must be the
    // order of the calls.
    ASSERT_EQ(entries.size(), 4);
    const QStringList expected{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                               QStringLiteral("fourth")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Field(entries[i], QStringLiteral("Description")), expected[i]);
    // The header block comes right before the buffered entries.
    const qsizetype headerEnd = text.indexOf(QString(61, QLatin1Char('#')) + QStringLiteral("\r\n\r\n"));
    // 65 is the closing line of 61 number signs plus the four characters of two line ends, so
    // nothing may stand between the header and the first entry.
    EXPECT_EQ(text.indexOf(QLatin1String("<Loglevel>")), headerEnd + 65);
}

TEST_F(TLogTest, EntryAndHeaderLayout)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    // A fixed clock makes the whole text predictable. The 45 milliseconds also show the padding,
    // as they must appear as ".045".
    log->SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45)); });
    log->SetHeader(QStringLiteral("Previous log file"), QStringLiteral("x.log"));
    log->LogAgent(LogEntryError, QStringLiteral("TPort"), QStringLiteral("Send"), QStringLiteral("c1"),
                  QString(), QStringLiteral("line one\r\nline two\t!"),
                  {QStringLiteral("a"), QStringLiteral("b")});
    // Line breaks and tabs inside the description are removed, not replaced: "line one", a line
    // break and "line two" become "line oneline two". Otherwise a text could break the
    // line-by-line form of an entry. An empty contact still gets its line, and the parameters
    // follow their colon without a blank.
    const QString expected = QStringLiteral("<Loglevel>: ERROR\r\n<Time>: 20240305 07:08:09.045\r\n"
                                            "<Module>: TPort\r\n<Function>: Send\r\n"
                                            "<Description>: line oneline two!\r\n"
                                            "<ContactId1>: c1\r\n<ContactId2>: \r\n<Parameters>:a, b\r\n"
                                            "<ThreadId>: %1\r\n\r\n")
                                 .arg(CurrentThreadId());
    EXPECT_TRUE(log->LogBuffer().endsWith(expected)) << log->LogBuffer().toStdString();

    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    const QString text = ReadAll(log->FileName());
    // The header block uses the same clock as the entries. Its first line has an empty
    // description, and the reason for the block, here "Startup", comes below the line of number
    // signs.
    EXPECT_TRUE(text.startsWith(QLatin1String("++++ <Time>: 20240305 07:08:09.045<Description>:\r\n") +
                                QString(61, QLatin1Char('#')) +
                                QStringLiteral("\r\n##   Startup \r\n##   System\t\t")));
    EXPECT_TRUE(text.contains(QLatin1String("\r\n##   Previous log file\tx.log\r\n")));

    EXPECT_TRUE(text.contains(QStringLiteral("\r\n##   Product\t\t%1\r\n##   Version\t\t%2\r\n")
                                  .arg(GetExeProductName(), GetExeFileVersion())));
    SetLogHeader(log, QStringLiteral("Previous log file"), QString()); // removes the entry
    EXPECT_EQ(log->Header().size(), 4);
    try {
        // Without a logger the call throws, and the message repeats the name and value that could
        // not be set.
        SetLogHeader(nullptr, QStringLiteral("User"), QStringLiteral("jane"));
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Trying to set header (Name=User, Value=jane) in an unassigned TRQLogger object"));
    }

    // Debug() writes one plain line with time and thread, not a block of labelled fields, so
    // Entries() would not find it.
    log->Debug(QStringLiteral("checkpoint"));
    EXPECT_TRUE(
        ReadAll(log->FileName())
            .endsWith(
                QStringLiteral("20240305 07:08:09.045 «DBG» [%1] checkpoint\r\n").arg(CurrentThreadId())));
}

TEST_F(TLogTest, LongParameterTextIsShortened)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    QString params;
    // The letters repeat every 26 characters, so a cut one place too early or too late changes the
    // text and fails the comparison.
    for (int i = 0; i < 500; ++i)
        params.append(QChar(u'a' + i % 26));
    log->Log(LogEntryDebug, QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("d"), {params}, 200, 0);
    log->Log(LogEntryDebug, QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("d"), {params}, 0, 0);
    const QStringList entries = Entries(log->LogBuffer());
    ASSERT_EQ(entries.size(), 2);
    // With a limit of 200, about two thirds are kept from the start (133) and one third from the
    // end (66). The 300 in the note is the full length of 500 less the limit.
    EXPECT_EQ(Field(entries[0], QStringLiteral("Parameters")),
              params.left(133) + QStringLiteral("...300 chars...") + params.right(66));
    // A limit of 0 means that nothing is shortened.
    EXPECT_EQ(Field(entries[1], QStringLiteral("Parameters")), params);
}

TEST_F(TLogTest, LevelFilterAndHistory)
{
    struct Case
    {
        const char *Level;
        bool DebugWritten;
        bool ErrorWritten;
    };
    // The level name is read without regard to case, as "Debug" shows, and an unknown name behaves
    // like NONE. In all four cases InitLogToFile() still reports success.
    const Case cases[] = {
        {"ERROR", false, true}, {"Debug", true, true}, {"NONE", false, false}, {"bogus", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Level);
        // A master for each case, with a folder of its own, keeps files and settings of one level
        // away from the next. It is not installed, so the entries go through log itself.
        auto master = NewMaster();
        const QString folder = Dir.filePath(QString::fromLatin1(c.Level));
        TRQLogger *log = master->CreateLog(QStringLiteral("Admin"));
        EXPECT_TRUE(log->InitLogToFile(QString::fromLatin1(c.Level), 10, 500, folder));
        for (int i = 1; i <= 3; ++i)
            log->Log(LogEntryDebug, QStringLiteral("TM"), QStringLiteral("Step"),
                     QStringLiteral("debug %1").arg(i));
        log->Log(LogEntryError, QStringLiteral("TM"), QStringLiteral("Fail"), QStringLiteral("the error"));

        const QString text = ReadAll(log->FileName());
        const QStringList entries = Entries(text);
        // Gives 1 for ERROR, 4 for Debug and 0 for the other two. Debug entries held back at ERROR
        // level do not count, because they appear as history lines and not as blocks.
        EXPECT_EQ(entries.size(), (c.DebugWritten ? 3 : 0) + (c.ErrorWritten ? 1 : 0));
        if (QLatin1String(c.Level) == QLatin1String("ERROR")) {
            // The three debug entries are kept and written just before the error entry.
            const qsizetype error = text.indexOf(QLatin1String("<Loglevel>: ERROR"));
            const QString before = text.left(error);
            QStringList lines = before.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            // The header comes before the history, so the last three lines that are not empty are
            // the ones to compare.
            lines = lines.mid(lines.size() - 3);
            ASSERT_EQ(lines.size(), 3);
            for (int i = 0; i < 3; ++i) {
                // A history line begins with a blank, unlike the "<" of an entry's fields, and
                // puts place and text on a single line.
                EXPECT_TRUE(lines[i].startsWith(QLatin1Char(' '))) << lines[i].toStdString();
                EXPECT_TRUE(lines[i].endsWith(QStringLiteral("\tTM\tStep --> debug %1").arg(i + 1)))
                    << lines[i].toStdString();
            }
        }
        if (!c.ErrorWritten) {
            // ReadAll() gives an empty text for a missing file, so this holds both when no file
            // was made and when there is one without entries.
            EXPECT_FALSE(QFileInfo::exists(log->FileName()) && !entries.isEmpty());
        }
    }
}

TEST_F(TLogTest, FileNamesOfLoggerSettingsAndLock)
{
    struct Case
    {
        QString Agent;
        QString Module;
        QString LogName;
        int Count;
    };
    // The number is as wide as the file count needs: one digit for 9, two for 10, three for 100
    // and 250. An empty module drops out together with its underscore. In the last case ".." and
    // "." each turn into one "_", which with the three separators gives the five underscores
    // before 001.
    const Case cases[] = {
        {QStringLiteral("bob"), QStringLiteral("Admin"), QStringLiteral("Admin_bob_Admin_01.log"), 10},
        {QStringLiteral("bob"), QString(), QStringLiteral("Admin_bob_1.log"), 9},
        {QStringLiteral("a/b:c*?"), QStringLiteral("M<>|"), QStringLiteral("Admin_a_b_c___M____001.log"),
         100},
        {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("Admin_____001.log"), 250},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.LogName.toStdString());
        auto master = NewMaster();
        // Replaces the name set by NewMaster(); it must be in place before the log starts, as the
        // file names are built from it.
        master->SetAgent(c.Agent);
        const QString folder = Dir.filePath(QStringLiteral("n%1").arg(++n));
        TRQLogger *log = master->CreateLog(c.Module);
        ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), c.Count, 500, folder));
        EXPECT_EQ(log->FileName(), QDir(folder).filePath(c.LogName));
        EXPECT_TRUE(QFileInfo::exists(log->FileName()));
        // The settings file belongs to the agent and has no module in its name; the module is part
        // of the key instead, so several modules can keep their current file names side by side.
        const QString settingsName =
            QStringLiteral("Admin_") + SafeFileNamePart(c.Agent) + QStringLiteral("_log.ini");
        QSettings settings(QDir(folder).filePath(settingsName), QSettings::IniFormat);
        const QString key = QStringLiteral("DEBUG/Logfilename") +
                            (c.Module.isEmpty() ? QString() : SafeFileNamePart(c.Module));
        EXPECT_EQ(settings.value(key).toString(), c.LogName);
        // The first two characters are replaced, not added to: "Admin_bob_log.ini" becomes
        // "~$min_bob_log.ini".
        EXPECT_EQ(master->IniFileName(), QDir(folder).filePath(QStringLiteral("~$") + settingsName.mid(2)));
        EXPECT_TRUE(QFileInfo::exists(master->IniFileName()));
        EXPECT_TRUE(master->WriteLog());
    }
}

TEST_F(TLogTest, StartupFileNameAndUnsafeParts)
{
    // The start-up file carries the system user's name, not the agent's. USER is tried first, then
    // the account of the effective user id, for environments where the variable is not set.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    user = SafeFileNamePart(user);
    TRQLogger *log = Master->CreateLog(QString());
    EXPECT_EQ(Name(log->CrashDumpFileName()), QStringLiteral("AdminQuor_") + user + QStringLiteral(".log"));
    EXPECT_TRUE(QFileInfo::exists(log->CrashDumpFileName()));

    // Each unsafe character becomes one underscore, so the length stays the same. "." and ".." as
    // whole names stand for folders and become a single "_", while dots within a longer name such
    // as "...ok" may stay.
    const struct
    {
        QString In, Out;
    } parts[] = {{QStringLiteral("a\\b/c:d"), QStringLiteral("a_b_c_d")},
                 {QStringLiteral("x\ny\tz"), QStringLiteral("x_y_z")},
                 {QStringLiteral("*?\"<>|"), QStringLiteral("______")},
                 {QStringLiteral("."), QStringLiteral("_")},
                 {QStringLiteral(".."), QStringLiteral("_")},
                 {QStringLiteral("...ok"), QStringLiteral("...ok")}};
    for (const auto &p : parts)
        EXPECT_EQ(SafeFileNamePart(p.In), p.Out) << p.In.toStdString();
}

TEST_F(TLogTest, SettingsFileNameIsCheckedBeforeUse)
{
    struct Case
    {
        QString Stored;
        bool CreateIt;
        QString Expected;
    };
    // The stored name is followed only if it is a plain log file name and the file exists. A path
    // is refused, and so is "notes.txt" although that file is there; the log then starts with
    // number 01.
    const Case cases[] = {
        {QStringLiteral("Admin_bob_Admin_07.log"), true, QStringLiteral("Admin_bob_Admin_07.log")},
        {QStringLiteral("Admin_bob_Admin_07.log"), false, QStringLiteral("Admin_bob_Admin_01.log")},
        {QStringLiteral("../escape.log"), false, QStringLiteral("Admin_bob_Admin_01.log")},
        {QStringLiteral("/tmp/abs.log"), false, QStringLiteral("Admin_bob_Admin_01.log")},
        {QStringLiteral("notes.txt"), true, QStringLiteral("Admin_bob_Admin_01.log")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        const QString folder = Dir.filePath(QStringLiteral("s%1").arg(++n));
        QDir().mkpath(folder);
        {
            // The inner block matters: QSettings writes its changes at the latest when it is
            // destroyed, so they are on disk before the logger reads them.
            QSettings settings(QDir(folder).filePath(QStringLiteral("Admin_bob_log.ini")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("DEBUG/LogfilenameAdmin"), c.Stored);
            settings.setValue(QStringLiteral("DEBUG/LogfilenameOther"), QStringLiteral("Other.log"));
        }
        if (c.CreateIt) {
            QFile file(QDir(folder).filePath(c.Stored));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        auto master = NewMaster();
        TRQLogger *log = master->CreateLog(QStringLiteral("Admin"));
        ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, folder));
        EXPECT_EQ(Name(log->FileName()), c.Expected);
        QSettings settings(QDir(folder).filePath(QStringLiteral("Admin_bob_log.ini")), QSettings::IniFormat);
        // The name in use is written back, so a refused or outdated value does not come up again
        // at the next start.
        EXPECT_EQ(settings.value(QStringLiteral("DEBUG/LogfilenameAdmin")).toString(), c.Expected);
        // A stored file that is gone clears the whole section.
        EXPECT_EQ(settings.contains(QStringLiteral("DEBUG/LogfilenameOther")), n != 2);
    }
}

TEST_F(TLogTest, RotationOverTheNumberedFiles)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 3, 1, LogFolder())); // 1000 bytes a file
    const QDir dir(LogFolder());
    // With over 300 bytes an entry, three at most fit into 1000 bytes. Twelve entries therefore
    // need at least four files, one more than the three allowed, which forces a reuse.
    const QString padding(300, QLatin1Char('x'));
    QStringList seen{Name(log->FileName())};
    for (int i = 0; i < 12; ++i) {
        LogDebug(QStringLiteral("TM"), QStringLiteral("F"), QStringLiteral("entry %1 ").arg(i) + padding);
        // Notes a name only when it changes, so seen holds the order of the files and not one name
        // for each entry.
        if (seen.last() != Name(log->FileName()))
            seen.append(Name(log->FileName()));
    }
    // One digit for three files; after _3 the oldest (_1) is emptied and reused.
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(
        seen.mid(0, 4),
        (QStringList{QStringLiteral("Admin_bob_Admin_1.log"), QStringLiteral("Admin_bob_Admin_2.log"),
                     QStringLiteral("Admin_bob_Admin_3.log"), QStringLiteral("Admin_bob_Admin_1.log")}));
    EXPECT_EQ(dir.entryList({QStringLiteral("*.log")}).size(), 3);
    for (const QString &name : dir.entryList({QStringLiteral("*.log")})) {
        const QString text = ReadAll(dir.filePath(name));
        // A reused file must have been emptied first; otherwise it would hold the entries of two
        // rounds and exceed three.
        EXPECT_LE(Entries(text).size(), 3) << name.toStdString();
        EXPECT_GE(Entries(text).size(), 1) << name.toStdString();
    }
    const QString current = ReadAll(log->FileName());
    // A header written by rotation says "New file" where the first one says "Startup", and it
    // names the file before it, so the log can be followed backwards.
    EXPECT_TRUE(current.contains(QLatin1String("##   New file\r\n")));
    EXPECT_TRUE(current.contains(QLatin1String("##   Previous log file\t")));
    QSettings settings(dir.filePath(QStringLiteral("Admin_bob_log.ini")), QSettings::IniFormat);
    // The settings move along with each change of file, so that a restart goes on in the current
    // file and not in the first.
    EXPECT_EQ(settings.value(QStringLiteral("DEBUG/LogfilenameAdmin")).toString(), Name(log->FileName()));
    // Every entry is somewhere: the last ones in the current file.
    EXPECT_TRUE(current.contains(QLatin1String("entry 11 ")));
}

TEST_F(TLogTest, RotationReusesTheOldestFileWhenAllExist)
{
    QDir().mkpath(LogFolder());
    const QDir dir(LogFolder());
    const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
    // _01 .. _10 exist; _04 is the oldest.
    for (int i = 1; i <= 10; ++i) {
        QFile file(dir.filePath(QStringLiteral("Admin_bob_Admin_%1.log").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The limit below is 4, that is 4000 bytes, so the 5000 bytes of _01 are already over it
        // while the other files are nearly empty.
        file.write(i == 1 ? QByteArray(5000, 'o') : QByteArray("stale-content\r\n"));
        file.flush();
        // The time is set after the flush because a later write would change it again. _04 gets
        // 11:00 and the others 12:01 to 12:10, so the choice must go by time and not by number.
        file.setFileTime(base.addSecs(i == 4 ? -3600 : i * 60), QFileDevice::FileModificationTime);
    }
    {
        QSettings settings(dir.filePath(QStringLiteral("Admin_bob_log.ini")), QSettings::IniFormat);
        // Points the logger at _01, so it has to find that file full before it looks for another.
        settings.setValue(QStringLiteral("DEBUG/LogfilenameAdmin"), QStringLiteral("Admin_bob_Admin_01.log"));
    }
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    LogError(QStringLiteral("TM"), QStringLiteral("F"), QStringLiteral("buffered"));
    // _01 is full already, so the log starts in the oldest file, emptied.
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 4, LogFolder()));
    EXPECT_EQ(Name(log->FileName()), QStringLiteral("Admin_bob_Admin_04.log"));
    const QString text = ReadAll(log->FileName());
    EXPECT_FALSE(text.contains(QLatin1String("stale-content")));
    // The buffered entry must follow the log into the file finally chosen, and be written there
    // once.
    EXPECT_EQ(Entries(text).size(), 1);
    // The full file is left as it was; the one taken for reuse is the only one emptied.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("Admin_bob_Admin_01.log"))).size(), 5000);
}

TEST_F(TLogTest, LargeLogSizeDoesNotOverflow)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    // 3,000,000 times 1000 is 3,000,000,000, more than the 2,147,483,647 a 32-bit int can hold. A
    // product wrapped to a negative number would make every file look full and start a new one
    // with each entry.
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 3000000, LogFolder())); // 3 GB
    const QString first = log->FileName();
    for (int i = 0; i < 5; ++i)
        LogDebug(QStringLiteral("TM"), QStringLiteral("F"), QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(log->FileName(), first);
    EXPECT_EQ(Entries(ReadAll(first)).size(), 5);
    EXPECT_EQ(QDir(LogFolder()).entryList({QStringLiteral("*.log")}).size(), 1);
}

TEST_F(TLogTest, UnusableFolderIsReportedOnceAndLoggingGoesOn)
{
    const QString blocker = Dir.filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = blocker + QStringLiteral("/logs"); // below a plain file: cannot be created
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    LogError(QStringLiteral("TM"), QStringLiteral("F"), QStringLiteral("before"));
    EXPECT_FALSE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, folder));
    // Failing again on the same folder must return false without a second event; the relative path
    // after it is refused too, and is just as quiet.
    EXPECT_FALSE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, folder));
    EXPECT_FALSE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, QStringLiteral("relative/logs")));
    ASSERT_EQ(Events.size(), 1);
    EXPECT_EQ(Events[0].App, QStringLiteral("Admin"));
    EXPECT_EQ(Events[0].Id, LogStartFailedEventId);
    EXPECT_EQ(Events[0].Type, int(EVENTLOG_ERROR_TYPE));
    EXPECT_EQ(Events[0].Info.value(1), folder);
    const QStringList entries = Entries(log->LogBuffer());
    // One entry is "before", the other the message about the folder. The repeated attempts add
    // nothing, and the buffer is kept although the log could not start.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(Field(entries[1], QStringLiteral("Description")),
              QStringLiteral("Cannot create the log folder: ") + folder);
    LogError(QStringLiteral("TM"), QStringLiteral("F"), QStringLiteral("after")); // no crash, nothing thrown

    // A file count below one is the failure of the log start itself.
    auto master = NewMaster();
    // A new master reports its own first failure, and its sink fills the same Events list, so the
    // total rises to 2. The level drops to NONE, so this log writes nothing more.
    TRQLogger *other = master->CreateLog(QStringLiteral("Admin"));
    EXPECT_FALSE(other->InitLogToFile(QStringLiteral("DEBUG"), 0, 500, LogFolder()));
    EXPECT_EQ(master->Loglevel(), LOG_LVL_NONE);
    EXPECT_EQ(Events.size(), 2);
}

TEST_F(TLogTest, SecretsAreMaskedInTheFile)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    // A protocol message in which secret fields stand between harmless ones: the landing page must
    // come through unchanged.
    const QString registerClient = QStringLiteral(
        "{[request~ok~F]~registerClient=[(userName=\"jane.doe\"~password="
        "\"5f4dcc3b5aa765d61d8327deb882cf99\"~"
        "encryptionKey=\"12345678901234567890\"~ssoCode=\"sso-c0de\"~ssoLandingPage=\"https://x/land\")]}");
    LogDebug(QStringLiteral("PortU.TPortThread"), QStringLiteral("Execute"),
             QStringLiteral("Message from Owner received"), {registerClient});
    // The password contains an escaped quote. Masking that stopped there would leave the rest of
    // the value readable, which is why the part after the quote is searched for separately below.
    const QString body = QStringLiteral("{\"inParams\":{\"AgentId\":17,\"Password\":\"S3cr\\\"et!\","
                                        "\"decrypted_password\":\"plain\"},\"resultFormat\":\"flatList\"}");
    // Here the body is passed as the description, while the calls around it use the parameter
    // list; both places have to be masked.
    LogDebug(QStringLiteral("VQConn"), QStringLiteral("CallSP"), body);
    LogError(QStringLiteral("TAgent"), QStringLiteral("SaveToDB"), QStringLiteral("failed"),
             {QStringLiteral("@UserId=17, @NewPassword=\"hunter2\", @Name=\"Jane\"")});

    const QString text = ReadAll(log->FileName());
    for (const char *secret :
         {"jane.doe", "5f4dcc3b", "1234567890", "sso-c0de", "S3cr", "et!", "plain", "hunter2"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    // Protocol fields are masked with five asterisks, JSON and parameter texts with seven, so the
    // expected texts differ.
    EXPECT_TRUE(text.contains(QLatin1String("(userName=\"*****\"~password=\"*****\"~encryptionKey=\"*****\"~"
                                            "ssoCode=\"*****\"~ssoLandingPage=\"https://x/land\")")));
    EXPECT_TRUE(text.contains(QLatin1String(
        "{\"inParams\":{\"AgentId\":17,\"Password\":\"*******\",\"decrypted_password\":\"*******\"},")));
    EXPECT_TRUE(text.contains(QLatin1String("@UserId=17, @NewPassword=\"*******\", @Name=\"Jane\"")));
}

TEST(TMaskTest, MaskingFunctions)
{
    struct Case
    {
        QString In, Out;
    };
    // Field names must match in case and from their beginning, so "oldpassword" and "Password"
    // stay, yet "ssoCodeChallenge" is masked along with "ssoCode". Inside quotes, an escaped or
    // doubled quote does not end the value. A name followed by a list, as in "userName=[(", has no
    // plain value to mask.
    const Case protocol[] = {
        {QStringLiteral("(password=abc~x=1)"), QStringLiteral("(password=*****~x=1)")},
        {QStringLiteral("(password=\"a\\\"b\\}c\"~x=1)"), QStringLiteral("(password=\"*****\"~x=1)")},
        {QStringLiteral("(password=\"a\"\"b\")"), QStringLiteral("(password=\"*****\")")},
        {QStringLiteral("(oldpassword=abc~Password=x)"), QStringLiteral("(oldpassword=abc~Password=x)")},
        {QStringLiteral("userName=[(a=1)]"), QStringLiteral("userName=[(a=1)]")},
        {QStringLiteral("(ssoCodeChallenge=q~ssoCode=r)"),
         QStringLiteral("(ssoCodeChallenge=*****~ssoCode=*****)")},
        // The one-time ticket of connectClient is a secret too; a flag that names it is not.
        {QStringLiteral("connectClient=[(ticket=\"T1\")]"), QStringLiteral("connectClient=[(ticket=\"*****\")]")},
        {QStringLiteral("(required_ticket=1~ticket=T-2)"), QStringLiteral("(required_ticket=1~ticket=*****)")},
        // A REST request's log line: the user name in the query is masked up to the next "&" or the
        // end of the query; the body (and a bundle's procedure names) stay.
        {QStringLiteral("POST https://gw/callSP/v2/spName/AgentGet?company=Q&userName=jane.doe "
                        "{\"spName\":\"AgentGet\",\"inParams\":{\"@id\":\"7\"}}"),
         QStringLiteral("POST https://gw/callSP/v2/spName/AgentGet?company=Q&userName=***** "
                        "{\"spName\":\"AgentGet\",\"inParams\":{\"@id\":\"7\"}}")},
        {QStringLiteral("POST https://gw/callSP/bundle/?company=Q&userName=a~b,c&x=1 "
                        "{\"spCallList\":[{\"spName\":\"First\"},{\"spName\":\"Second\"}]}"),
         QStringLiteral("POST https://gw/callSP/bundle/?company=Q&userName=*****&x=1 "
                        "{\"spCallList\":[{\"spName\":\"First\"},{\"spName\":\"Second\"}]}")},
        {QStringLiteral("GET https://gw/x?userName=j%40d#frag"),
         QStringLiteral("GET https://gw/x?userName=*****#frag")},
        {QStringLiteral("GET https://gw/x?userName="), QStringLiteral("GET https://gw/x?userName=")},
    };
    for (const Case &c : protocol)
        EXPECT_EQ(MaskProtocolFields(c.In), c.Out) << c.In.toStdString();

    // The list passed in replaces the usual names instead of adding to them, so "password" keeps
    // its value here.
    EXPECT_EQ(MaskJsonPasswords(QStringLiteral("{\"decrypted_password\":\"x\",\"password\":\"y\"}"),
                                {QStringLiteral("decrypted_password")}),
              QStringLiteral("{\"decrypted_password\":\"*******\",\"password\":\"y\"}"));
    // "password" is a value in this text, not a key, and stays. The second value ends in an
    // escaped backslash, so the quote after it does close the value.
    EXPECT_EQ(MaskJsonPasswords(QStringLiteral("{\"a\" : \"password\", \"pwd\" : \"x\\\\\"}")),
              QStringLiteral("{\"a\" : \"password\", \"pwd\" : \"*******\"}"));

    // A quoted value is masked to its closing quote, even across a comma. "userPwd" counts as a
    // password but "PwdValidDays" does not, so finding "Pwd" somewhere in a name is not enough.
    const Case params[] = {
        {QStringLiteral("@password=secret"), QStringLiteral("@password=*******")},
        {QStringLiteral("Name=\"a\", Password=\"p, q\", Id=3"),
         QStringLiteral("Name=\"a\", Password=\"*******\", Id=3")},
        {QStringLiteral("@PwdValidDays=30, @userPwd=x"),
         QStringLiteral("@PwdValidDays=30, @userPwd=*******")},
        {QStringLiteral("no pairs here"), QStringLiteral("no pairs here")},
    };
    for (const Case &c : params)
        EXPECT_EQ(MaskParamPasswords(c.In), c.Out) << c.In.toStdString();
}

// Entries written while the program's statics are torn down (a logger flushing at exit) are still
// masked: the masking must not rely on objects destroyed before them.
TEST(MaskingDeathTest, MasksWhileStaticsAreDestroyedAtExit)
{
    // This style starts the test program anew for the child process. Masking calls made by earlier
    // tests therefore have not yet created the statics, whose order of creation is the point here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // exit() runs the destructors of static objects, which abort() or _exit() would skip. The
    // asterisks are escaped because the expected output is a regular expression.
    EXPECT_EXIT(
        {
            struct TLateWriter {
                // Statics are destroyed in reverse order of creation. late is created before the
                // first masking call, so by the time this destructor runs, statics with a
                // destructor made during that call are already gone.
                ~TLateWriter()
                {
                    const QByteArray line = MaskParamPasswords(QStringLiteral("@password=secret")).toUtf8();
                    fprintf(stderr, "late: %s\n", line.constData());
                }
            };
            static TLateWriter late;
            (void)MaskParamPasswords(QStringLiteral("@password=first")); // its statics come after late
            exit(0);
        },
        ::testing::ExitedWithCode(0), "late: @password=\\*\\*\\*\\*\\*\\*\\*");
}

TEST_F(TLogTest, TwoThreadsWriteWholeEntries)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    // A limit of 100 MB keeps all 800 entries in one file, so no rotation disturbs the count.
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 100000, LogFolder()));
    const TLogThreadId parent = CurrentThreadId();
    constexpr int PerThread = 400;
    auto writer = [&](const QString &tag) {
        // Runs on the worker thread and ties it to the log of the thread that created it. It has
        // to come before the first LogDebug(), which is given no logger and must find one for its
        // own thread.
        Master->AddThreadToLog(parent);
        for (int i = 0; i < PerThread; ++i)
            LogDebug(QStringLiteral("TWorker"), QStringLiteral("Run"),
                     QStringLiteral("%1 %2").arg(tag, QString::number(i)), {QString(50, tag.at(0))});
        Master->RemoveThreadFromLog();
    };
    std::thread a(writer, QStringLiteral("A"));
    std::thread b(writer, QStringLiteral("B"));
    // Both threads must have ended before the file is read, or entries could still be missing.
    a.join();
    b.join();

    const QStringList entries = Entries(ReadAll(log->FileName()));
    ASSERT_EQ(entries.size(), 2 * PerThread);
    // The next number expected from each thread. The two may mix freely in the file, but each
    // thread's own entries must keep their order without gaps.
    int next[2] = {0, 0};
    QSet<QString> threadIds;
    for (const QString &entry : entries) {
        const QStringList lines = entry.split(QStringLiteral("\r\n"));
        // Level, time, module, function, description, parameters and thread id make seven lines,
        // as there are no contacts. Two entries written into each other would give another number.
        ASSERT_EQ(lines.size(), 7) << entry.toStdString();
        const QString description = Field(entry, QStringLiteral("Description"));
        const int who = description.startsWith(QLatin1Char('A')) ? 0 : 1;
        const QChar tag = who ? u'B' : u'A';
        EXPECT_EQ(description, QStringLiteral("%1 %2").arg(QString(tag), QString::number(next[who])));
        // Fifty equal letters from one thread: a single letter of the other would show that the
        // writes had mixed.
        EXPECT_EQ(Field(entry, QStringLiteral("Parameters")), QString(50, tag));
        ++next[who];
        threadIds.insert(Field(entry, QStringLiteral("ThreadId")));
    }
    EXPECT_EQ(next[0], PerThread);
    EXPECT_EQ(next[1], PerThread);
    EXPECT_EQ(threadIds.size(), 2);
}
