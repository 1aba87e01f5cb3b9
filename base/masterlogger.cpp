/*
 * Finds the logger of a thread by asking the loggers in one list, and routes entries, thread
 * changes and the shutdown through that lookup. The recursive FLogCS guards the list; methods
 * whose names end in Locked expect it to be held already, while the names and the lock file have
 * mutexes of their own. WriteToLog passes entries only after InitIniFile has taken the lock file
 * and a log level is set. Shutdown does its work once: it waits for other threads, detaches the
 * rest, gives up the lock file and destroys the loggers.
 */
#include "masterlogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Null means that the built-in master is in use. The pointer is not owned here, so whoever
// installs a master keeps it alive until it is replaced.
std::atomic<TRQMasterLogger *> InstalledMaster{nullptr};

TRQMasterLogger &BuiltInMaster()
{
    // Built on the first call that finds no installed master, so the application name is read at
    // that moment; a name given to QCoreApplication later does not reach it.
    static TRQMasterLogger master;
    return master;
}

// openlog, syslog and closelog work on one state for the whole process, so one caller must finish
// all three before another begins.
std::mutex &SyslogLock()
{
    static std::mutex lock;
    return lock;
}

QString DefaultApplicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quor") : name;
}

} // namespace

TRQMasterLogger &MasterLogger()
{
    TRQMasterLogger *master = InstalledMaster.load();
    return master ? *master : BuiltInMaster();
}

TRQMasterLogger *InstallMasterLogger(TRQMasterLogger *master)
{
    return InstalledMaster.exchange(master);
}

TRQMasterLogger::TRQMasterLogger() : TRQMasterLogger(DefaultApplicationName())
{
}

TRQMasterLogger::TRQMasterLogger(const QString &applicationName)
    : FApplicationName(applicationName),
      FStartupFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/Quor"))
{
}

TRQMasterLogger::~TRQMasterLogger()
{
    Shutdown();
}

TRQLogger *TRQMasterLogger::CreateLog(const QString &moduleName)
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    // Lookup and creation share one lock. A thread that has a logger gets that one back, and
    // moduleName is then ignored.
    if (TRQLogger *log = LogOfThreadLocked(CurrentThreadId()))
        return log;
    auto *log = new TRQLogger(moduleName, this, StartupFolder());
    FLogs.append(log);
    return log;
}

TRQLogger *TRQMasterLogger::MyLog() const
{
    return LogOfThread(CurrentThreadId());
}

TRQLogger *TRQMasterLogger::LogOfThread(TLogThreadId threadId) const
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    return LogOfThreadLocked(threadId);
}

TRQLogger *TRQMasterLogger::LogOfThreadLocked(TLogThreadId threadId) const
{
    for (TRQLogger *log : FLogs)
        if (log->IsUsedByThread(threadId))
            return log;
    return nullptr;
}

void TRQMasterLogger::AddThreadToLog(TLogThreadId parentThreadId)
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    const TLogThreadId self = CurrentThreadId();
    // A thread that has a logger keeps it: with threads 100 and 101 on different loggers, a call
    // from 101 naming 100 changes nothing.
    if (LogOfThreadLocked(self))
        return;
    if (TRQLogger *log = LogOfThreadLocked(parentThreadId))
        log->AddThreadToLog(self);
}

void TRQMasterLogger::RemoveThreadFromLog()
{
    RemoveThreadFromLog(CurrentThreadId());
}

void TRQMasterLogger::RemoveThreadFromLog(TLogThreadId threadId)
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    RemoveThreadLocked(threadId);
}

void TRQMasterLogger::RemoveThreadLocked(TLogThreadId threadId)
{
    TRQLogger *log = LogOfThreadLocked(threadId);
    if (!log)
        return;
    log->RemoveThreadFromLog(threadId);
    // With threads 100 and 101 registered, removing 101 keeps the logger and removing 100 next
    // destroys it, so a caller must not use its logger pointer after this.
    if (log->ThreadCount() == 0) {
        FLogs.removeOne(log);
        delete log;
    }
}

bool TRQMasterLogger::InitIniFile(const QString &fileName)
{
    std::lock_guard<std::mutex> guard(FIniLock);
    if (FIniFd >= 0)
        return true; // this process holds the lock already
    // Without O_TRUNC, contents already in the file stay. O_CLOEXEC keeps a program started by
    // this process from inheriting the descriptor and with it the lock.
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        FWriteLog = false;
        return false;
    }
    // LOCK_NB makes this fail at once when another process holds the lock, instead of blocking.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        FWriteLog = false;
        return false;
    }
    FIniFd = fd;
    FIniFileName = fileName;
    FWriteLog = true;
    FIniTextFileCreated = true;
    return true;
}

QString TRQMasterLogger::IniFileName() const
{
    std::lock_guard<std::mutex> guard(FIniLock);
    return FIniFileName;
}

void TRQMasterLogger::WriteToLog(const QString &module, TLogLevel msgType, const QString &msg)
{
    if (!FWriteLog)
        return;
    int entry = -1;
    // At LOG_LVL_ERROR errors and infos pass while warnings and traces are dropped; at
    // LOG_LVL_DEBUG all four pass. Any other level, the initial LOG_LVL_NONE included, leaves
    // entry at -1 and writes nothing.
    switch (Loglevel()) {
    case LOG_LVL_ERROR:
        if (msgType == LOG_LVL_ERROR)
            entry = LogEntryError;
        else if (msgType == LOG_LVL_INFO)
            entry = LogEntryDebug;
        break;
    case LOG_LVL_DEBUG:
        if (msgType == LOG_LVL_ERROR)
            entry = LogEntryError;
        else if (msgType == LOG_LVL_WARNING || msgType == LOG_LVL_TRACE || msgType == LOG_LVL_INFO)
            entry = LogEntryDebug;
        break;
    default:
        break;
    }
    if (entry >= 0)
        LogThroughMyLog(entry, module, QStringLiteral("TLog.WriteToLog"), msg);
}

void TRQMasterLogger::LogThroughMyLog(int level, const QString &module, const QString &functionName,
                                      const QString &description, const QStringList &params)
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    if (TRQLogger *log = LogOfThreadLocked(CurrentThreadId()))
        log->Log(level, module, functionName, description, params);
}

void TRQMasterLogger::WriteToEventLog(const QString &application, quint32 event, int eventType,
                                      const QStringList &info)
{
    // A failed report must not disturb the caller, so exceptions end here, those of the sink
    // included.
    try {
        if (FEventSink) {
            FEventSink(application, event, eventType, info);
            return;
        }
        int priority = LOG_ERR;
        if (eventType == EVENTLOG_WARNING_TYPE)
            priority = LOG_WARNING;
        else if (eventType == EVENTLOG_INFORMATION_TYPE)
            priority = LOG_INFO;
        const QByteArray ident = application.toUtf8();
        const QByteArray text = (QStringLiteral("[event 0x%1] ").arg(event, 8, 16, QLatin1Char('0')) +
                                 info.join(QStringLiteral("; ")))
                                    .toUtf8();
        // ident has to outlive closelog, because openlog may keep the pointer rather than a copy.
        std::lock_guard<std::mutex> guard(SyslogLock());
        openlog(ident.constData(), LOG_PID, LOG_USER);
        syslog(priority, "%s", text.constData());
        closelog();
    } catch (...) {
    }
}

void TRQMasterLogger::Debug(const QString &text)
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    if (TRQLogger *log = LogOfThreadLocked(CurrentThreadId()))
        log->Debug(text);
}

bool TRQMasterLogger::ProcessThreads(QList<TLogThreadId> &ids)
{
    ids.clear();
    const QDir dir(QStringLiteral("/proc/self/task"));
    if (!dir.exists())
        return false;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const TLogThreadId id = name.toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    // The calling thread at least should be listed, so an empty list counts as a failure, not as a
    // process without threads.
    return !ids.isEmpty();
}

QString TRQMasterLogger::LiveThreads()
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    return LiveThreadsLocked(CurrentThreadId());
}

QString TRQMasterLogger::LiveThreadsLocked(TLogThreadId caller)
{
    QList<TLogThreadId> running;
    // Cleared first so that an old error is not logged as the reason for a failed snapshot.
    errno = 0;
    const bool ok = FSnapshot ? FSnapshot(running) : ProcessThreads(running);
    if (!ok) {
        if (errno != 0)
            Debug(QString::fromLocal8Bit(std::strerror(errno)));
        // Without a snapshot no thread is judged dead, and the empty text makes Shutdown stop
        // waiting.
        return QString();
    }
    QStringList alive;
    // A copy, because RemoveThreadLocked below can take a logger out of FLogs and delete it during
    // the loop.
    const QList<TRQLogger *> logs = FLogs;
    for (TRQLogger *log : logs) {
        const QList<TLogThreadId> threads = log->Threads();
        for (TLogThreadId id : threads) {
            if (id == caller)
                continue;
            if (running.contains(id)) {
                alive.append(QString::number(id));
            } else {
                // Debug locks FLogCS again, which works because the mutex is recursive.
                Debug(QStringLiteral("Thread %1 is dead:").arg(id));
                RemoveThreadLocked(id);
            }
        }
    }
    return alive.join(QStringLiteral(", "));
}

void TRQMasterLogger::Shutdown()
{
    {
        std::lock_guard<std::recursive_mutex> guard(FLogCS);
        if (FShutDown)
            return;
        FShutDown = true;
    }
    const TLogThreadId caller = CurrentThreadId();
    QString previous;
    // Ten passes of 500 ms, so about five seconds of waiting at most. The lock is dropped between
    // passes; otherwise other threads could not unregister.
    for (int pass = 10; pass >= 1; --pass) {
        QString live;
        {
            std::lock_guard<std::recursive_mutex> guard(FLogCS);
            live = LiveThreadsLocked(caller);
        }
        if (live.isEmpty())
            break;
        // The list of threads is written only when it changed: first 10... (Waiting for threads:
        // 1234), then just 9... while 1234 still runs.
        if (live != previous)
            Debug(QStringLiteral("%1... (Waiting for threads: %2)")
                      .arg(QStringLiteral("%1").arg(pass, 2), live));
        else
            Debug(QStringLiteral("%1...").arg(pass, 2));
        previous = live;
        if (FWait)
            FWait(500);
        else
            QThread::msleep(500);
    }

    // From here the lock is kept to the end. Threads that are still running lose their logger, so
    // their later entries through this master find none.
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    const QList<TRQLogger *> logs = FLogs;
    for (TRQLogger *log : logs) {
        const QList<TLogThreadId> threads = log->Threads();
        for (TLogThreadId id : threads)
            if (id != caller)
                RemoveThreadLocked(id);
    }
    {
        std::lock_guard<std::mutex> iniGuard(FIniLock);
        // The name is removed while the lock is still held; closing first would let another
        // process lock the file and then lose its name to this unlink.
        if (FIniFd >= 0) {
            ::unlink(QFile::encodeName(FIniFileName).constData());
            ::close(FIniFd);
            FIniFd = -1;
        }
    }
    // The caller's logger is released after the others so that the steps above can still write to
    // it.
    Debug(QStringLiteral("Releasing Self from log:"));
    RemoveThreadLocked(caller);
    qDeleteAll(FLogs);
    FLogs.clear();
    FWriteLog = false;
}

QString TRQMasterLogger::Agent() const
{
    std::lock_guard<std::mutex> guard(FNamesLock);
    return FAgent;
}

void TRQMasterLogger::SetAgent(const QString &agent)
{
    std::lock_guard<std::mutex> guard(FNamesLock);
    FAgent = agent;
}

QString TRQMasterLogger::ApplicationName() const
{
    std::lock_guard<std::mutex> guard(FNamesLock);
    return FApplicationName;
}

void TRQMasterLogger::SetApplicationName(const QString &name)
{
    std::lock_guard<std::mutex> guard(FNamesLock);
    FApplicationName = name;
}

QString TRQMasterLogger::StartupFolder() const
{
    std::lock_guard<std::mutex> guard(FNamesLock);
    return FStartupFolder;
}

void TRQMasterLogger::SetStartupFolder(const QString &folder)
{
    std::lock_guard<std::mutex> guard(FNamesLock);
    FStartupFolder = folder;
}

int TRQMasterLogger::LogCount() const
{
    std::lock_guard<std::recursive_mutex> guard(FLogCS);
    return int(FLogs.size());
}

void TRQMasterLogger::SetWaitFunction(std::function<void(int)> wait)
{
    // Not guarded by a lock, so set it before other threads use the master. An empty function
    // brings back the built-in pause.
    FWait = std::move(wait);
}

void TRQMasterLogger::SetThreadSnapshot(std::function<bool(QList<TLogThreadId> &)> snapshot)
{
    FSnapshot = std::move(snapshot);
}

void TRQMasterLogger::SetEventLogSink(
    std::function<void(const QString &, quint32, int, const QStringList &)> sink)
{
    FEventSink = std::move(sink);
}
