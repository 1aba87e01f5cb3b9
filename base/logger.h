// Diagnostic log of the programs: one logger per group of threads, owned by
// the process-wide master logger (masterlogger.h).
//
// Until the session calls InitLogToFile after log-in, every entry goes to a
// start-up file and a memory buffer; afterwards the logger writes a rotating
// set of log files. Logging never throws to its caller.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// Id of an operating-system thread (the kernel's thread id on Linux, as listed
// in /proc/self/task).
using TLogThreadId = qint64;
TLogThreadId CurrentThreadId();

// Levels of the master logger, in this order.
enum TLogLevel { LOG_LVL_NONE, LOG_LVL_ERROR, LOG_LVL_WARNING, LOG_LVL_TRACE, LOG_LVL_INFO, LOG_LVL_DEBUG };

// The level argument of TRQLogger::Log: 0 is an error entry, 1 a debug entry.
constexpr int LogEntryError = 0;
constexpr int LogEntryDebug = 1;

class TRQMasterLogger;

// A debug entry that was not written (kept for the next error entry).
struct TLogLine
{
    QDateTime Time;
    QString Text;
};

class TRQLogger
{
public:
    TRQLogger(const QString &moduleName, TRQMasterLogger *master, const QString &startupFolder = QString());
    ~TRQLogger();
    TRQLogger(const TRQLogger &) = delete;
    TRQLogger &operator=(const TRQLogger &) = delete;

    void Log(int level, const QString &module, const QString &functionName, const QString &description,
             const QStringList &params = {}, int maxLength = 0, int shownLength = 0);
    void LogAgent(int level, const QString &module, const QString &functionName, const QString &contactId1,
                  const QString &contactId2, const QString &description, const QStringList &params = {},
                  int maxLength = 0, int shownLength = 0);
    // One "«DBG»" line in the current log file, when there is one.
    void Debug(const QString &text);
    // Sets (or, with an empty value, removes) an entry of the file header block.
    void SetHeader(const QString &name, const QString &value);
    // Starts the log files after log-in. fileSize is in units of 1000 bytes.
    bool InitLogToFile(const QString &logLevel, int fileCount, qint64 fileSize, const QString &path);
    // Full path of the current log file (takes the master's lock file); empty on failure.
    QString NameOfLogFile(const QString &path);

    void AddThreadToLog(TLogThreadId threadId);
    void RemoveThreadFromLog(TLogThreadId threadId);
    bool IsUsedByThread(TLogThreadId threadId) const;

    bool LogToBuffer() const;
    int ThreadCount() const;
    QString Module() const;
    QString FileName() const;
    QString CrashDumpFileName() const;
    QString LogBuffer() const;
    QList<TLogThreadId> Threads() const;
    // Header entries in order (name, value).
    QList<QPair<QString, QString>> Header() const;

    // Clock of the entries; replaceable for tests.
    void SetClock(std::function<QDateTime()> clock);

private:
    friend class TRQMasterLogger;
    struct Private;
    std::unique_ptr<Private> d;
};

// The logger of the calling thread, or nullptr when the thread has none.
TRQLogger *MyLog();

// Nil-safe entry points: nothing happens when log is nullptr.
void LogTo(TRQLogger *log, int level, const QString &module, const QString &functionName,
           const QString &description, const QStringList &params = {}, int maxLength = 0,
           int shownLength = 0);
void LogAgentTo(TRQLogger *log, int level, const QString &module, const QString &functionName,
                const QString &contactId1, const QString &contactId2, const QString &description,
                const QStringList &params = {}, int maxLength = 0, int shownLength = 0);

// SetHeader that throws ERQException on a nil logger.
void SetLogHeader(TRQLogger *log, const QString &name, const QString &value);

// Entries through the calling thread's logger (nothing when it has none).
void LogError(const QString &module, const QString &function, const QString &description,
              const QStringList &params = {});
void LogDebug(const QString &module, const QString &function, const QString &description,
              const QStringList &params = {});

// A text made fit for a file name: "/", "\", ":", control characters and
// *?"<>| become "_", and a part that is "." or ".." becomes "_".
QString SafeFileNamePart(const QString &part);

// ---- Masking of secrets in logged texts ----------------------------------
//
// The logger applies MaskSecrets to every description and parameter it
// writes; callers that put texts elsewhere (exception messages, screens) call
// these themselves.

// Field names whose values are masked in protocol messages:
// userName, password, encryptionKey, ssoCodeChallenge, ssoCode and the one-time ticket.
QStringList SensitiveProtocolKeys();
// True for a parameter name that holds a password or key (case-insensitive;
// a leading "@" is ignored): the protocol keys above and any name containing
// "password", "passwd", "pwd" or "secret".
bool IsSensitiveName(const QString &name);
// Protocol-message text: the value of every "name=value" pair whose name is
// in keys (exact comparison) becomes ***** (a quoted literal "*****").
QString MaskProtocolFields(const QString &text, const QStringList &keys = SensitiveProtocolKeys());
// JSON text: the string value of every member named in keys becomes
// "*******". Empty keys mask every member that IsSensitiveName accepts.
QString MaskJsonPasswords(const QString &json, const QStringList &keys = {});
// Parameter texts "@name=value" / "name=value" / "name=\"value\"" separated by
// "," or ", ": the value of every sensitive name becomes *******.
QString MaskParamPasswords(const QString &text);
// All of the above with the default keys.
QString MaskSecrets(const QString &text);
