/*
 * Tests how threads join, share and leave the logs of a master logger, and what the log files then
 * contain. One thread creates a log and others join it by naming that thread's id, so the tests
 * need threads that stay alive and act on demand, which TWorker gives them. Do blocks its caller
 * until the step has run, so steps follow one another strictly and tasks may write to the test's
 * local variables. The shutdown tests replace the master's wait function, which lets them end a
 * thread at a chosen pass instead of sleeping.
 */
#include "logger_helper.h"

#include <QFileInfo>

#include <condition_variable>
#include <thread>

namespace {

// A worker thread that runs a task on request and ends when told to.
class TWorker
{
public:
    // The start function runs on the new thread, so its effects can be relied on only after a
    // first Do or Id has returned.
    explicit TWorker(std::function<void()> start) : FThread([this, start] { Run(start); }) {}
    ~TWorker() { Stop(); }

    // Hands over one task and sleeps until Run sets FDone; the wait gives up FLock, which lets the
    // worker take the task. There is room for one task only, so calls must come from one thread at
    // a time. A call from inside a task, or after Stop, would wait forever because nobody is left
    // to set FDone.
    void Do(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FTask = std::move(task);
        FDone = false;
        FWake.notify_all();
        FWake.wait(lock, [this] { return FDone; });
    }
    // The inner block releases FLock before the join, since Run needs it to see FStop; joining
    // with the lock held would hang. A second call finds joinable() false and skips the join.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
            FWake.notify_all();
        }
        if (FThread.joinable())
            FThread.join();
    }
    // Asks on the worker itself, because CurrentThreadId answers for the thread that calls it. Run
    // serves tasks only after its start function, so an answer also proves that the start function
    // has finished.
    TLogThreadId Id()
    {
        TLogThreadId id = 0;
        Do([&] { id = CurrentThreadId(); });
        return id;
    }

private:
    void Run(const std::function<void()> &start)
    {
        start();
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            // The condition is tested before sleeping, so a task handed over while the start
            // function was still running is found although its notification came too early.
            FWake.wait(lock, [this] { return FStop || FTask; });
            // A waiting task goes before a stop request, so work already handed over is still done
            // before the thread ends.
            if (FTask) {
                auto task = std::move(FTask);
                // A moved-from std::function is left in an unspecified state; without this reset
                // the loop could take the same task again.
                FTask = nullptr;
                // The task runs without the lock. Do stays asleep meanwhile because FDone is still
                // false.
                lock.unlock();
                task();
                lock.lock();
                FDone = true;
                FWake.notify_all();
            } else if (FStop) {
                return;
            }
        }
    }

    std::mutex FLock;
    // Used in both directions: Run waits on it for work and Do waits on it for the result.
    std::condition_variable FWake;
    std::function<void()> FTask;
    bool FDone = false;
    bool FStop = false;
    // Must stay the last member: members are initialised in this order, and the thread uses the
    // lock, the flags and FTask as soon as it starts.
    std::thread FThread;
};

// A joined thread can stay listed in /proc for a moment while the kernel
// finishes it; wait until it is gone.
void WaitUntilGone(TLogThreadId id)
{
    // The loop below has no time limit, so the id must belong to a thread that has ended or is
    // about to.
    const QString path = QStringLiteral("/proc/self/task/%1").arg(id);
    while (QFileInfo::exists(path))
        std::this_thread::yield();
}

} // namespace

TEST_F(TLogTest, WorkerThreadWritesIntoItsCreatorsLog)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    // Taken here because the lambda below runs on the worker, where the same call would give the
    // worker's own id.
    const TLogThreadId parent = CurrentThreadId();

    TWorker joined([&] { Master->AddThreadToLog(parent); });
    TRQLogger *seen = nullptr;
    joined.Do([&] {
        seen = MyLog();
        LogDebug(QStringLiteral("TPortThread"), QStringLiteral("Execute"), QStringLiteral("from the worker"));
    });
    EXPECT_EQ(seen, log);
    EXPECT_EQ(log->ThreadCount(), 2);

    // A thread started by a thread without a logger logs nothing.
    TWorker orphanParent([] {});
    const TLogThreadId orphanId = orphanParent.Id();
    TWorker orphan([&] { Master->AddThreadToLog(orphanId); });
    // Here seen still holds log from the step before, so a null afterwards must come from MyLog on
    // this thread.
    orphan.Do([&] {
        seen = MyLog();
        LogError(QStringLiteral("TOrphan"), QStringLiteral("Run"), QStringLiteral("lost"));
    });
    EXPECT_EQ(seen, nullptr);

    const QString text = ReadAll(log->FileName());
    EXPECT_TRUE(text.contains(QLatin1String("<Description>: from the worker")));
    EXPECT_FALSE(text.contains(QLatin1String("lost")));
    const QStringList entries = Entries(text);
    // One entry in all: the orphan's error added none. The id in it must be the worker's, not that
    // of the thread that created the log.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(Field(entries[0], QStringLiteral("ThreadId")), QString::number(joined.Id()));

    // Leaving the logger: the last thread out destroys it.
    joined.Do([&] { Master->RemoveThreadFromLog(); });
    EXPECT_EQ(log->ThreadCount(), 1);
    // The creating thread is still registered, so log can still be asked for its file. After the
    // next removal log must not be used.
    EXPECT_TRUE(ReadAll(log->FileName()).contains(QStringLiteral("Removing thread %1...").arg(joined.Id())));
    Master->RemoveThreadFromLog();
    EXPECT_EQ(Master->LogCount(), 0);
    EXPECT_EQ(MyLog(), nullptr);
}

TEST_F(TLogTest, WriteToLogFiltersByLevel)
{
    struct Case
    {
        const char *Level;
        TLogLevel Type;
        const char *Entry; // "ERROR", "DEBUG" or nullptr for none
    };
    // Level is what the log is set to, Type is what the message carries. At ERROR an INFO message
    // is held back until the next error, while WARNING and TRACE vanish; at DEBUG all three are
    // written at once. LOG_LVL_DEBUG and LOG_LVL_NONE leave nothing even at DEBUG.
    const Case cases[] = {
        {"ERROR", LOG_LVL_ERROR, "ERROR"},   {"ERROR", LOG_LVL_INFO, "DEBUG"},
        {"ERROR", LOG_LVL_WARNING, nullptr}, {"ERROR", LOG_LVL_TRACE, nullptr},
        {"ERROR", LOG_LVL_DEBUG, nullptr},   {"DEBUG", LOG_LVL_ERROR, "ERROR"},
        {"DEBUG", LOG_LVL_WARNING, "DEBUG"}, {"DEBUG", LOG_LVL_TRACE, "DEBUG"},
        {"DEBUG", LOG_LVL_INFO, "DEBUG"},    {"DEBUG", LOG_LVL_NONE, nullptr},
        {"DEBUG", LOG_LVL_DEBUG, nullptr},   {"NONE", LOG_LVL_ERROR, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2")
                         .arg(QString::fromLatin1(c.Level), QString::number(c.Type))
                         .toStdString());
        // A new master and a new folder for each case, w1 to w12, keep the history and files of
        // one case out of the next.
        auto master = NewMaster();
        TRQLogger *log = master->CreateLog(QStringLiteral("Admin"));
        const QString folder = Dir.filePath(QStringLiteral("w%1").arg(++n));
        log->InitLogToFile(QString::fromLatin1(c.Level), 10, 500, folder);
        master->WriteToLog(QStringLiteral("TSession"), c.Type, QStringLiteral("the message"));
        // An error entry writes whatever the history holds.
        log->Log(LogEntryError, QStringLiteral("TTest"), QStringLiteral("Flush"), QStringLiteral("flush"));

        const QString text = ReadAll(log->FileName());
        const QStringList entries = Entries(text);
        // The flush entry comes from module TTest, so a first entry from TSession means that the
        // message got an entry of its own before it. The test for an empty list protects
        // entries[0].
        const bool written =
            !entries.isEmpty() && Field(entries[0], QStringLiteral("Module")) == QLatin1String("TSession");
        // The null test has to come first, as the next branches build strings from Entry.
        if (!c.Entry) {
            EXPECT_FALSE(text.contains(QLatin1String("the message")));
        } else if (QLatin1String(c.Entry) == QLatin1String("DEBUG") &&
                   QLatin1String(c.Level) == QLatin1String("ERROR")) {
            // Kept in the history and written as its line before the next error.
            EXPECT_FALSE(written);
            EXPECT_TRUE(text.contains(QLatin1String("\tTSession\tTLog.WriteToLog --> the message\r\n")));
        } else {
            ASSERT_TRUE(written);
            EXPECT_EQ(Field(entries[0], QStringLiteral("Loglevel")), QLatin1String(c.Entry));
            EXPECT_EQ(Field(entries[0], QStringLiteral("Function")), QStringLiteral("TLog.WriteToLog"));
            EXPECT_EQ(Field(entries[0], QStringLiteral("Description")), QStringLiteral("the message"));
        }
    }
}

TEST_F(TLogTest, SecondInstanceWritesNoLogFiles)
{
    TRQLogger *first = Master->CreateLog(QStringLiteral("Admin"));
    LogError(QStringLiteral("TMain"), QStringLiteral("Start"), QStringLiteral("first instance"));
    // Before InitLogToFile the error goes to the crash dump file. Its content is kept to show
    // later that the second instance left it alone.
    const QString firstStartup = ReadAll(first->CrashDumpFileName());
    ASSERT_TRUE(firstStartup.contains(QLatin1String("first instance")));

    // Another process would open the same files; flock locks are per open file, so a
    // second master in this process stands for it.
    TRQMasterLogger second(QStringLiteral("Admin"));
    second.SetStartupFolder(StartupFolder());
    second.SetAgent(QStringLiteral("bob"));
    second.SetWaitFunction([](int) {});
    // CreateLog has to run on the worker, so that MyLog finds the log from that thread. The worker
    // is declared after second and is therefore joined before second is destroyed.
    TWorker other([&] { second.CreateLog(QStringLiteral("Admin")); });
    TRQLogger *secondLog = nullptr;
    other.Do([&] { secondLog = second.MyLog(); });
    ASSERT_NE(secondLog, nullptr);
    EXPECT_EQ(secondLog->CrashDumpFileName(), first->CrashDumpFileName());
    EXPECT_EQ(ReadAll(first->CrashDumpFileName()), firstStartup); // not truncated

    // The first instance claims the log folder here; the same call by the second one below must
    // leave that one without a file.
    ASSERT_TRUE(first->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    EXPECT_TRUE(Master->WriteLog());
    EXPECT_TRUE(Master->IniTextFileCreated());
    // One error on each side of InitLogToFile: the one held before it and the one logged after it
    // must both be dropped.
    other.Do([&] {
        second.MyLog()->Log(LogEntryError, QStringLiteral("TMain"), QStringLiteral("Start"),
                            QStringLiteral("second"));
        second.MyLog()->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder());
        second.MyLog()->Log(LogEntryError, QStringLiteral("TMain"), QStringLiteral("Run"),
                            QStringLiteral("second run"));
    });
    EXPECT_FALSE(second.WriteLog());
    EXPECT_FALSE(second.IniTextFileCreated());
    EXPECT_FALSE(secondLog->LogToBuffer());
    EXPECT_TRUE(secondLog->LogBuffer().isEmpty()); // discarded
    EXPECT_TRUE(secondLog->FileName().isEmpty());
    // Both messages of the second instance contain the word "second", so one search per file
    // covers them.
    for (const QString &name : QDir(LogFolder()).entryList({QStringLiteral("*.log")}))
        EXPECT_FALSE(ReadAll(QDir(LogFolder()).filePath(name)).contains(QLatin1String("second")))
            << name.toStdString();
    // The only thread of this log leaves it, so secondLog must not be used from here on.
    other.Do([&] { second.RemoveThreadFromLog(); });

    // The lock file goes at shutdown.
    const QString lockFile = Master->IniFileName();
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    Master->Shutdown();
    EXPECT_FALSE(QFileInfo::exists(lockFile));
}

TEST_F(TLogTest, ShutdownWaitsForThreadsThatEnd)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    // Kept as a copy, because Shutdown removes the log and the pointer is of no use afterwards.
    const QString fileName = log->FileName();
    const TLogThreadId parent = CurrentThreadId();

    // Held by pointer so that the wait function can end this thread in the middle of Shutdown.
    auto ending = std::make_unique<TWorker>([&] { Master->AddThreadToLog(parent); });
    const TLogThreadId endingId = ending->Id(); // registered once it answers
    // Registered second, and its id is expected second in the list of waiting threads. It lives
    // until the test ends, so Shutdown never sees it go.
    TWorker lingering([&] { Master->AddThreadToLog(parent); });
    const TLogThreadId lingeringId = lingering.Id();
    EXPECT_EQ(log->ThreadCount(), 3);

    int passes = 0;
    // Replaces the 500 ms wait, so ten passes cost no real time. Pass 1 follows the line "10...",
    // pass 2 follows "9..." and ends one thread, so the line "8..." names only the other.
    Master->SetWaitFunction([&](int ms) {
        EXPECT_EQ(ms, 500);
        if (++passes == 2) {
            ending.reset(); // ends without leaving its logger
            WaitUntilGone(endingId);
        }
    });
    Master->Shutdown();

    const QString text = ReadAll(fileName);
    const QString both =
        QStringLiteral("%1, %2").arg(QString::number(endingId), QString::number(lingeringId));
    EXPECT_TRUE(text.contains(QStringLiteral("10... (Waiting for threads: %1)").arg(both)))
        << text.toStdString();
    // No ids are expected on this line, because the list has not changed since the line before.
    EXPECT_TRUE(text.contains(QLatin1String("]  9...\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Thread %1 is dead:").arg(endingId)));
    EXPECT_TRUE(text.contains(QStringLiteral(" 8... (Waiting for threads: %1)").arg(lingeringId)));
    EXPECT_FALSE(text.contains(QStringLiteral("Thread %1 is dead:").arg(lingeringId)));
    EXPECT_EQ(passes, 10); // the lingering thread never leaves
    // A thread that is still alive at the end is removed all the same, but it must not be reported
    // as dead.
    EXPECT_TRUE(text.contains(QStringLiteral("Removing thread %1...").arg(lingeringId)));
    EXPECT_TRUE(text.contains(QLatin1String("Releasing Self from log:")));
    EXPECT_EQ(Master->LogCount(), 0);
}

TEST_F(TLogTest, ShutdownStopsWaitingWhenThreadsAreGone)
{
    TRQLogger *log = Master->CreateLog(QStringLiteral("Admin"));
    ASSERT_TRUE(log->InitLogToFile(QStringLiteral("DEBUG"), 10, 500, LogFolder()));
    const QString fileName = log->FileName();
    const TLogThreadId parent = CurrentThreadId();
    auto worker = std::make_unique<TWorker>([&] { Master->AddThreadToLog(parent); });
    const TLogThreadId workerId = worker->Id();
    int passes = 0;
    // The only other thread ends in the first pass. Without WaitUntilGone the kernel could still
    // list it at the next check, and a second pass might follow.
    Master->SetWaitFunction([&](int) {
        ++passes;
        worker.reset();
        WaitUntilGone(workerId);
    });
    Master->Shutdown();
    EXPECT_EQ(passes, 1);
    const QString text = ReadAll(fileName);
    EXPECT_TRUE(text.contains(QStringLiteral("Thread %1 is dead:").arg(workerId)));
    EXPECT_FALSE(text.contains(QStringLiteral("Releasing lingering thread %1").arg(workerId)));
}

TEST(TMasterLoggerTest, ProcessThreadsListsTheCallingThread)
{
    QList<TLogThreadId> ids;
    ASSERT_TRUE(TRQMasterLogger::ProcessThreads(ids));
    EXPECT_TRUE(ids.contains(CurrentThreadId()));
    TLogThreadId workerId = 0;
    bool listed = false;
    // The worker looks for itself while it is running, since its id may be gone from the list
    // after the join. The join also makes its results visible to this thread.
    std::thread worker([&] {
        workerId = CurrentThreadId();
        QList<TLogThreadId> now;
        listed = TRQMasterLogger::ProcessThreads(now) && now.contains(workerId);
    });
    worker.join();
    EXPECT_TRUE(listed);
}
