// The process-wide owner of the loggers: the log level, the names that go
// into log file names, the lock file that lets one process write the log
// files, and the map from each thread to the logger it writes to.
//
// Lock order: the master's lock before a logger's lock, never the reverse.
#pragma once

#include "logger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

// Event types of WriteToEventLog.
enum TEventLogType { EVENTLOG_ERROR_TYPE = 1, EVENTLOG_WARNING_TYPE = 2, EVENTLOG_INFORMATION_TYPE = 4 };

// Event id of the report that the log files could not be started.
constexpr quint32 LogStartFailedEventId = 0xC000000A;

class TRQMasterLogger
{
public:
    // The application name defaults to the application's name.
    TRQMasterLogger();
    explicit TRQMasterLogger(const QString &applicationName);
    ~TRQMasterLogger();
    TRQMasterLogger(const TRQMasterLogger &) = delete;
    TRQMasterLogger &operator=(const TRQMasterLogger &) = delete;

    // A logger for the calling thread unless it already has one; returns the
    // calling thread's logger. The start-up file goes to StartupFolder().
    TRQLogger *CreateLog(const QString &moduleName);
    // The logger whose thread list holds the calling thread (or the given
    // thread), nullptr when none.
    TRQLogger *MyLog() const;
    TRQLogger *LogOfThread(TLogThreadId threadId) const;
    // The calling thread joins the logger of parentThreadId, if that thread
    // has one.
    void AddThreadToLog(TLogThreadId parentThreadId);
    // Removes the thread from its logger; a logger left without threads is
    // destroyed.
    void RemoveThreadFromLog();
    void RemoveThreadFromLog(TLogThreadId threadId);

    // Takes the lock file (flock, held until shutdown). True when this
    // process holds it.
    bool InitIniFile(const QString &fileName);
    // Level-filtered entry for code that logs by message type.
    void WriteToLog(const QString &module, TLogLevel msgType, const QString &msg);
    // One entry in the system log (syslog: the application as ident).
    void WriteToEventLog(const QString &application, quint32 event, int eventType, const QStringList &info);
    // An entry through the calling thread's logger, the master's lock held
    // (so the logger cannot be released meanwhile); nothing when it has none.
    void LogThroughMyLog(int level, const QString &module, const QString &functionName,
                         const QString &description, const QStringList &params = {});
    // Debug of the calling thread's logger.
    void Debug(const QString &text);

    // The registered threads (other than the caller) that still run, joined
    // by ", "; threads that ended are reported and removed from their logger.
    QString LiveThreads();
    // Waits for other threads to leave their loggers, releases the rest, and
    // removes the lock file. Run by the destructor when not called before.
    void Shutdown();

    QString Agent() const;
    void SetAgent(const QString &agent);
    QString ApplicationName() const;
    void SetApplicationName(const QString &name);
    // Folder of the start-up files of loggers created from now on.
    QString StartupFolder() const;
    void SetStartupFolder(const QString &folder);
    bool IniTextFileCreated() const { return FIniTextFileCreated.load(); }
    QString IniFileName() const;
    bool WriteLog() const { return FWriteLog.load(); }
    TLogLevel Loglevel() const { return TLogLevel(FLoglevel.load()); }
    void SetLoglevel(TLogLevel level) { FLoglevel.store(int(level)); }
    int LogCount() const;

    // Hooks for tests: the pause between the shutdown passes (500 ms), the
    // thread snapshot (/proc/self/task), and the system log.
    void SetWaitFunction(std::function<void(int ms)> wait);
    void SetThreadSnapshot(std::function<bool(QList<TLogThreadId> &ids)> snapshot);
    void SetEventLogSink(
        std::function<void(const QString &app, quint32 event, int type, const QStringList &info)> sink);

    // The threads of this process from /proc/self/task; false when they
    // cannot be listed.
    static bool ProcessThreads(QList<TLogThreadId> &ids);

private:
    TRQLogger *LogOfThreadLocked(TLogThreadId threadId) const;
    void RemoveThreadLocked(TLogThreadId threadId);
    QString LiveThreadsLocked(TLogThreadId caller);

    mutable std::recursive_mutex FLogCS;
    QList<TRQLogger *> FLogs;

    mutable std::mutex FNamesLock; // guards the three names only; taken last
    QString FAgent;
    QString FApplicationName;
    QString FStartupFolder;

    mutable std::mutex FIniLock; // guards the lock file only; taken last
    int FIniFd = -1;
    QString FIniFileName;

    std::atomic<bool> FWriteLog{false};
    std::atomic<bool> FIniTextFileCreated{false};
    std::atomic<int> FLoglevel{LOG_LVL_NONE};
    bool FShutDown = false;

    std::function<void(int)> FWait;
    std::function<bool(QList<TLogThreadId> &)> FSnapshot;
    std::function<void(const QString &, quint32, int, const QStringList &)> FEventSink;
};

// The master logger of the process.
TRQMasterLogger &MasterLogger();
// Makes another master the process's one (nullptr: the built-in one again);
// returns the previous. For tests.
TRQMasterLogger *InstallMasterLogger(TRQMasterLogger *master);
