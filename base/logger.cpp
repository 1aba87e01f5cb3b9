/*
 * Collects log entries per logger and decides where each one goes. Until InitLogToFile runs,
 * entries gather in a memory buffer and, if it could be opened, a start-up file; afterwards they
 * go to a numbered log file, or into a short history that the next error writes out ahead of
 * itself. Descriptions and parameters pass through the masking functions at the end before they
 * are stored anywhere. The logger's changing state is guarded by one recursive mutex, while the
 * log level and the permission to write are asked of the master logger.
 */
#include "logger.h"

#include "exceptions.h"
#include "masterlogger.h"
#include "osinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");
constexpr int HistoryMaxLines = 500;
constexpr qint64 HistoryKeepMs = 5 * 60 * 1000;
// The largest limit is about 1.1e15 bytes, while a qint64 holds about 9.2e18.
constexpr qint64 MaxFileSizeUnits = qint64(1) << 40; // keeps FileSize * 1000 far from overflow

QString Stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"));
}

// Drops the control characters (codes below 32).
QString WithoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32)
            out.append(c);
    return out;
}

QString ShortenParamText(const QString &text, int maxLength, int shownLength)
{
    if (shownLength < 10 || shownLength > maxLength)
        shownLength = maxLength;
    // The three texts go into one arg() call, which fills all places in a single pass, so a "%1"
    // inside the logged text is not taken for a place.
    if (maxLength > 10 && text.size() > maxLength)
        return QStringLiteral("%1...%2 chars...%3")
            .arg(text.left(shownLength * 2 / 3), QString::number(text.size() - shownLength),
                 text.right(shownLength / 3));
    return text;
}

// Falls back on the account of the effective user id when USER is not set, as can happen for
// services; the result is empty if both fail.
QString OsUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) {
        if (const passwd *pw = getpwuid(geteuid()))
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    return name;
}

// write() may take fewer bytes than offered or be interrupted by a signal, so it is repeated until
// all is out. On another error the part already written stays in the file.
bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Accepts a name only if it cannot lead out of its folder: no separators of either kind, no "." or
// "..", no control characters. The length check asks for something before the extension, so ".log"
// alone is refused.
bool IsBareLogName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c.unicode() < 32)
            return false;
    return name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive) && name.size() > 4;
}

} // namespace

// The state behind TRQLogger. The methods here take no lock themselves: whoever calls them must
// already hold LogCS.
struct TRQLogger::Private
{
    // Recursive because locked code calls methods that lock again: InitLogToFile calls
    // NameOfLogFile, and RemoveThreadFromLog and the destructor call Debug.
    mutable std::recursive_mutex LogCS;
    TRQMasterLogger *Master = nullptr;
    QString Module;     // as given
    QString FileModule; // as it goes into file names
    QString CrashDumpFileName;
    // Open descriptor of the start-up file, -1 for none. It also carries the file lock, so the
    // lock lasts as long as this stays open.
    int CrashDumpFd = -1;
    QString FileName;
    // Bytes in the current file, counted along with the writes so that the size need not be asked
    // of the file system for each entry.
    qint64 FileSize = 0;
    qint64 MaxFileSize = 0;
    int MaxFileCount = 10;
    int Digits = 2;
    QList<QPair<QString, QString>> Header;
    QList<TLogLine> History;
    QString LogBuffer;
    // Goes from true to false when logging to file is set up, whether or not that succeeds, and is
    // not set back.
    bool LogToBuffer = true;
    // Bookkeeping only: entries from threads that are not listed here are logged all the same.
    QList<TLogThreadId> Threads;
    bool ReportedFailure = false;
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    QString HeaderBlock() const;
    QString Entry(int level, const QString &module, const QString &functionName, const QString &contactId1,
                  const QString &contactId2, const QString &description, const QString &params,
                  TLogThreadId threadId) const;
    QString HistoryLine(const QString &module, const QString &functionName, const QString &description,
                        const QStringList &params, int maxLength, int shownLength,
                        TLogThreadId threadId) const;
    void ToBuffer(const QString &entry, bool isError);
    void AddHistory(const QString &line);
    bool ToFile(const QString &entry, bool isError);
    bool AppendToFile(const QString &text);
    void NextFile();
    void SetHeaderLocked(const QString &name, const QString &value);
    void CloseCrashDump();
    void StoreFileName(const QString &path, const QString &name);
    QString SettingsFileName(const QString &path) const;
    QString NumberedName(int n) const;
    void ReportFailure(const QString &what, const QString &path);
};

QString TRQLogger::Private::HeaderBlock() const
{
    const QString hashes(61, QLatin1Char('#'));
    QString text = QStringLiteral("++++ <Time>: ") + Stamp(Clock()) + QStringLiteral("<Description>:") + CRLF;
    text += hashes + CRLF;
    for (const auto &entry : Header) {
        QString tabs;
        // Names shorter than 12 characters get a second tab so that the values line up; the
        // nameless line, which tells why the file was begun, gets none.
        if (!entry.first.isEmpty())
            tabs = entry.first.size() < 12 ? QStringLiteral("\t\t") : QStringLiteral("\t");
        text += QStringLiteral("##   ") + entry.first + tabs + entry.second + CRLF;
    }
    text += hashes + CRLF + CRLF;
    return text;
}

QString TRQLogger::Private::Entry(int level, const QString &module, const QString &functionName,
                                  const QString &contactId1, const QString &contactId2,
                                  const QString &description, const QString &params,
                                  TLogThreadId threadId) const
{
    QString text;
    text += QStringLiteral("<Loglevel>: ") +
            (level == LogEntryError ? QStringLiteral("ERROR") : QStringLiteral("DEBUG")) + CRLF;
    text += QStringLiteral("<Time>: ") + Stamp(Clock()) + CRLF;
    // Control characters are dropped from each field because a line break inside a text would
    // start a new line and break up the entry.
    text += QStringLiteral("<Module>: ") + WithoutControls(module) + CRLF;
    text += QStringLiteral("<Function>: ") + WithoutControls(functionName) + CRLF;
    text += QStringLiteral("<Description>: ") + WithoutControls(description) + CRLF;
    // The two contact lines are written as a pair as soon as one of them is set, so one of them
    // may be empty.
    if (!contactId1.isEmpty() || !contactId2.isEmpty()) {
        text += QStringLiteral("<ContactId1>: ") + WithoutControls(contactId1) + CRLF;
        text += QStringLiteral("<ContactId2>: ") + WithoutControls(contactId2) + CRLF;
    }
    // Parameters are inserted as they come: LogAgent has already masked, cleaned and shortened
    // them.
    if (!params.isEmpty())
        text += QStringLiteral("<Parameters>:") + params + CRLF;
    text += QStringLiteral("<ThreadId>: ") + QString::number(threadId) + CRLF;
    return text;
}

// The compact one-line form of an entry. It has no level, as it is meant to be read as the lead-up
// to an error, and the parameters stand in brackets after the function.
QString TRQLogger::Private::HistoryLine(const QString &module, const QString &functionName,
                                        const QString &description, const QStringList &params, int maxLength,
                                        int shownLength, TLogThreadId threadId) const
{
    QString line = QStringLiteral(" ") + Clock().toString(QStringLiteral("HH:mm:ss.zzz")) +
                   QStringLiteral(" #") + QString::number(threadId) + QLatin1Char('\t') +
                   WithoutControls(module) + QLatin1Char('\t') + WithoutControls(functionName);
    if (!params.isEmpty())
        line += QLatin1Char('(') +
                ShortenParamText(WithoutControls(params.join(QLatin1Char(','))), maxLength, shownLength) +
                QLatin1Char(')');
    line += QStringLiteral(" --> ") + WithoutControls(description);
    return line;
}

void TRQLogger::Private::ToBuffer(const QString &entry, bool isError)
{
    QString text = entry;
    if (isError) {
        for (const TLogLine &line : std::as_const(History))
            text += line.Text + CRLF;
        History.clear();
    }
    text += CRLF;
    LogBuffer += text;
    // The same text goes straight to the descriptor, with no buffer of the program's own in
    // between, so what was logged before a crash is already with the system.
    if (CrashDumpFd >= 0)
        WriteAll(CrashDumpFd, text.toUtf8());
}

void TRQLogger::Private::AddHistory(const QString &line)
{
    const QDateTime now = Clock();
    // Lines older than five minutes before the new one are no longer of use.
    qsizetype drop = 0;
    // The list is in order of arrival, so expired lines sit at its front and the search can stop
    // at the first one still young enough. A line exactly five minutes old stays.
    while (drop < History.size() && History.at(drop).Time.msecsTo(now) > HistoryKeepMs)
        ++drop;
    // Makes room for the new line: with 500 lines and none expired, drop becomes 1, which leaves
    // 499 and brings the list back to 500 after the append.
    if (History.size() - drop >= HistoryMaxLines)
        drop = History.size() - HistoryMaxLines + 1;
    History.remove(0, drop);
    History.append(TLogLine{now, line});
}

// Opens and closes the file for each call, so no handle is held between entries and a removed file
// is simply created again.
bool TRQLogger::Private::AppendToFile(const QString &text)
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    // A short text can still sit in QFile's buffer after write(), so a full disk may show only
    // when close() flushes it; hence the second look at the error.
    return ok && file.error() == QFileDevice::NoError;
}

bool TRQLogger::Private::ToFile(const QString &entry, bool isError)
{
    const QByteArray entryBytes = entry.toUtf8();
    // A file that is still empty is not left, so an entry larger than the limit is written and
    // does not cause one switch after another. With a limit of 1000 and 900 bytes used, an entry
    // of 100 stays and one of 101 moves on.
    if (FileSize > 0 && FileSize + entryBytes.size() > MaxFileSize) {
        NextFile();
        // The empty name addresses the nameless header line, so "Startup " is replaced and the new
        // file's header says why it was begun.
        SetHeaderLocked(QString(), QStringLiteral("New file"));
        AppendToFile(HeaderBlock());
    }
    QString text;
    if (isError) {
        // The lines the log level held back go in before the error, so the file reads in order of
        // time; clearing them keeps the next error from repeating them.
        for (const TLogLine &line : std::as_const(History))
            text += line.Text + CRLF;
        History.clear();
    }
    text += entry + CRLF;
    if (!AppendToFile(text)) {
        ReportFailure(QStringLiteral("Cannot write the log file"), FileName);
        return false;
    }
    FileSize += text.toUtf8().size();
    return true;
}

QString TRQLogger::Private::NumberedName(int n) const
{
    QString name = SafeFileNamePart(Master->ApplicationName()) + QLatin1Char('_') +
                   SafeFileNamePart(Master->Agent()) + QLatin1Char('_');
    if (!FileModule.isEmpty())
        name += FileModule + QLatin1Char('_');
    // Pads the number with zeros to Digits places: for application "App", agent "a1", module
    // "Mail" and number 1 with two digits, the name is "App_a1_Mail_01.log".
    return name + QStringLiteral("%1").arg(n, Digits, 10, QLatin1Char('0')) + QStringLiteral(".log");
}

QString TRQLogger::Private::SettingsFileName(const QString &path) const
{
    return QDir(path).filePath(SafeFileNamePart(Master->ApplicationName()) + QLatin1Char('_') +
                               SafeFileNamePart(Master->Agent()) + QStringLiteral("_log.ini"));
}

void TRQLogger::Private::StoreFileName(const QString &path, const QString &name)
{
    QSettings settings(SettingsFileName(path), QSettings::IniFormat);
    // The module is part of the key, so several loggers can share one settings file and each finds
    // its own last file at the next start.
    settings.setValue(QStringLiteral("DEBUG/Logfilename") + FileModule, name);
    settings.sync();
}

// Moves on to the next log file: the lowest number not yet in use, or else the file written
// longest ago, which is emptied. With three files allowed and 02 current, an absent 01 is taken
// first; if 01 and 03 both exist, the older of them is reused. The caller must hold the lock and
// write the header afterwards.
void TRQLogger::Private::NextFile()
{
    const QFileInfo current(FileName);
    if (!current.exists())
        return;
    QString base = current.fileName();
    if (base.endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
        base.chop(4);
    // Never destroyed, so that a switch of files while statics are torn down still finds the
    // pattern.
    static const QRegularExpression &number = *new QRegularExpression(QStringLiteral("_\\d+$"));
    // Cuts the current number off, so "App_a1_02" gives the base "App_a1", to which each candidate
    // number is added.
    base.remove(number);
    const QDir dir = current.absoluteDir();
    QString chosen;
    QString oldestFile;
    struct timespec oldest = {0, 0};
    for (int n = 1; n <= MaxFileCount; ++n) {
        const QString candidate =
            dir.filePath(base + QLatin1Char('_') + QStringLiteral("%1").arg(n, Digits, 10, QLatin1Char('0')) +
                         QStringLiteral(".log"));
        struct stat info;
        if (::stat(QFile::encodeName(candidate).constData(), &info) != 0) {
            chosen = candidate;
            break;
        }
        // The file being left is never the oldest one: it was written last.
        if (QFileInfo(candidate) == current && MaxFileCount > 1)
            continue;
        // Nanoseconds decide between files last written within the same second, which small size
        // limits can bring about.
        if (oldestFile.isEmpty() || info.st_mtim.tv_sec < oldest.tv_sec ||
            (info.st_mtim.tv_sec == oldest.tv_sec && info.st_mtim.tv_nsec < oldest.tv_nsec)) {
            oldest = info.st_mtim;
            oldestFile = candidate;
        }
    }
    // With a single file allowed, the current file is its own only candidate, so it ends up here
    // and is emptied and used again.
    if (chosen.isEmpty())
        chosen = oldestFile;
    if (chosen.isEmpty())
        return;
    // Must come before FileName changes below, as it records the file being left for the next
    // header block.
    SetHeaderLocked(QStringLiteral("Previous log file"), FileName);
    QFile file(chosen);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
    // Stored at once, so that a restart goes on in this file and not in the one before it.
    StoreFileName(dir.absolutePath(), QFileInfo(chosen).fileName());
    FileName = chosen;
    FileSize = 0;
}

// Sets, replaces or removes one header line. An empty value removes the line, a known name keeps
// its position, and a new name goes to the end. The caller holds the lock.
void TRQLogger::Private::SetHeaderLocked(const QString &name, const QString &value)
{
    for (qsizetype i = 0; i < Header.size(); ++i) {
        if (Header.at(i).first == name) {
            if (value.isEmpty())
                Header.removeAt(i);
            else
                Header[i].second = value;
            return;
        }
    }
    if (!value.isEmpty())
        Header.append({name, value});
}

void TRQLogger::Private::CloseCrashDump()
{
    if (CrashDumpFd >= 0) {
        ::close(CrashDumpFd); // also releases its lock
        CrashDumpFd = -1;
    }
}

// Reports only the first failure of a logger, so a full disk does not flood the event log with one
// record per entry. The text is added to LogBuffer directly, since logging it the usual way would
// lead back to the file that has just failed.
void TRQLogger::Private::ReportFailure(const QString &what, const QString &path)
{
    if (ReportedFailure)
        return;
    ReportedFailure = true;
    const QStringList info{what, path};
    Master->WriteToEventLog(Master->ApplicationName(), LogStartFailedEventId, EVENTLOG_ERROR_TYPE, info);
    LogBuffer += Entry(LogEntryError, QStringLiteral("TRQLogger"), QStringLiteral("ReportFailure"), QString(),
                       QString(), what + QStringLiteral(": ") + path, QString(), CurrentThreadId()) +
                 CRLF;
}

// ---------------------------------------------------------------------------

TLogThreadId CurrentThreadId()
{
    // The kernel's thread number, the one that system tools show, and not a pointer-like handle.
    return TLogThreadId(gettid());
}

// Registers the creating thread, prepares the header and tries to open the start-up file. None of
// the failures on the way is fatal: the logger then works with its memory buffer alone.
TRQLogger::TRQLogger(const QString &moduleName, TRQMasterLogger *master, const QString &startupFolder)
    : d(new Private)
{
    Q_ASSERT(master);
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    d->Master = master;
    d->Threads.append(CurrentThreadId());
    d->Module = moduleName;
    d->FileModule = moduleName.isEmpty() ? QString() : SafeFileNamePart(moduleName);
    d->Header = {{QString(), QStringLiteral("Startup ")},
                 {QStringLiteral("System"), GetOSVersionText()},
                 {QStringLiteral("Product"), GetExeProductName()},
                 {QStringLiteral("Version"), GetExeFileVersion()}};

    // A folder given by the caller goes before the master's; if both are empty, there is no
    // start-up file.
    const QString folder = startupFolder.isEmpty() ? master->StartupFolder() : startupFolder;
    if (folder.isEmpty())
        return;
    const QString app = SafeFileNamePart(master->ApplicationName());
    const QString user = SafeFileNamePart(OsUserName());
    const QString name =
        d->FileModule.isEmpty()
            ? app + QStringLiteral("Quor_") + user + QStringLiteral(".log")
            : app + QLatin1Char('_') + user + QLatin1Char('_') + d->FileModule + QStringLiteral(".log");
    d->CrashDumpFileName = QDir(folder).filePath(name);
    if (!QDir().mkpath(folder)) {
        d->ReportFailure(QStringLiteral("Cannot create the log folder"), folder);
        return;
    }
    // Opened without O_TRUNC because another instance may be writing this very file: it may be
    // emptied only after the lock below has been obtained. O_CLOEXEC keeps started programs from
    // inheriting the descriptor and, with it, the lock.
    const int fd =
        ::open(QFile::encodeName(d->CrashDumpFileName).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        d->ReportFailure(QStringLiteral("Cannot write the start-up log file"), d->CrashDumpFileName);
        return;
    }
    // Another instance writing this file keeps it; this logger then has no start-up file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    d->CrashDumpFd = fd;
    // The header goes to the file only and not to LogBuffer, because InitLogToFile puts a header
    // of its own before the buffered text.
    WriteAll(fd, d->HeaderBlock().toUtf8());
}

// The Debug calls take the lock again, which the recursive mutex allows, and they write nothing
// unless a log file has been set.
TRQLogger::~TRQLogger()
{
    Debug(QStringLiteral("Destroying %1 object...").arg(QStringLiteral("TRQLogger")));
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    Debug(QStringLiteral("Freeing FThreads..."));
    // Only names the threads still registered; the threads themselves are not touched, just the
    // list is cleared.
    for (TLogThreadId id : std::as_const(d->Threads))
        Debug(QStringLiteral(" Releasing lingering thread %1 by force...").arg(id));
    d->Threads.clear();
    d->History.clear();
    if (d->CrashDumpFd >= 0) {
        d->CloseCrashDump();
        Debug(QStringLiteral("Closed FCrashDumpFile."));
    }
    Debug(QStringLiteral("Entering inherited destructor for %1...").arg(QStringLiteral("TRQLogger")));
}

void TRQLogger::Log(int level, const QString &module, const QString &functionName, const QString &description,
                    const QStringList &params, int maxLength, int shownLength)
{
    LogAgent(level, module, functionName, QString(), QString(), description, params, maxLength, shownLength);
}

// The way of every entry. Secrets are masked first; then, under the lock, the entry goes to the
// buffer, is dropped because the master forbids writing, is kept as a history line, or is written
// to the file.
void TRQLogger::LogAgent(int level, const QString &module, const QString &functionName,
                         const QString &contactId1, const QString &contactId2, const QString &description,
                         const QStringList &params, int maxLength, int shownLength)
{
    try {
        const bool isError = level == LogEntryError;
        const TLogThreadId threadId = CurrentThreadId();
        // Masking comes before shortening, since a cut could part a name from its value and leave
        // the value unrecognised. It uses no shared state, so it also runs before the lock is
        // taken.
        const QString maskedDescription = MaskSecrets(description);
        QStringList maskedParams;
        maskedParams.reserve(params.size());
        for (const QString &p : params)
            maskedParams.append(MaskSecrets(p));

        std::lock_guard<std::recursive_mutex> guard(d->LogCS);
        // Built only on demand, as an entry that goes to the history needs the one-line form
        // instead.
        auto entry = [&] {
            const QString joined = ShortenParamText(WithoutControls(maskedParams.join(QStringLiteral(", "))),
                                                    maxLength, shownLength);
            return d->Entry(level, module, functionName, contactId1, contactId2, maskedDescription, joined,
                            threadId);
        };
        if (d->LogToBuffer) {
            d->ToBuffer(entry(), isError);
            return;
        }
        if (!d->Master->WriteLog())
            return;
        // At error level a debug entry is not lost: it waits in the history, and the next error
        // writes it out if it has not expired by then. With no level or no file name, errors go to
        // the history too.
        const TLogLevel masterLevel = d->Master->Loglevel();
        if (masterLevel == LOG_LVL_NONE || d->FileName.isEmpty() ||
            (masterLevel == LOG_LVL_ERROR && !isError))
            d->AddHistory(d->HistoryLine(module, functionName, maskedDescription, maskedParams, maxLength,
                                         shownLength, threadId));
        else
            d->ToFile(entry(), isError);
    } catch (...) {
        // Logging never disturbs its caller.
    }
}

// Writes a line about the logger itself straight to the file, whatever the log level, and without
// touching the history. Before a file name is set, such lines are dropped and not buffered.
void TRQLogger::Debug(const QString &text)
{
    try {
        std::lock_guard<std::recursive_mutex> guard(d->LogCS);
        if (d->FileName.isEmpty() || !d->Master->WriteLog())
            return;
        const QString line = QStringLiteral("%1 «DBG» [%2] %3")
                                 .arg(Stamp(d->Clock()), QString::number(CurrentThreadId()),
                                      WithoutControls(MaskSecrets(text))) +
                             CRLF;
        if (d->AppendToFile(line))
            d->FileSize += line.toUtf8().size();
    } catch (...) {
    }
}

// Unlike LogTo, which ignores a null logger, this one throws.
void SetLogHeader(TRQLogger *log, const QString &name, const QString &value)
{
    if (!log)
        throw ERQException(
            QStringLiteral("TRQLogger"), QStringLiteral("SetHeader"),
            QStringLiteral("Trying to set header (Name=%1, Value=%2) in an unassigned TRQLogger object")
                .arg(name, value));
    log->SetHeader(name, value);
}

// Takes effect in header blocks written from now on; those already in a file stay as they are.
void TRQLogger::SetHeader(const QString &name, const QString &value)
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    d->SetHeaderLocked(name, value);
}

// Ends the start-up phase: works out the level and the file, writes the header and the buffered
// entries, and closes the start-up file. It returns false when the folder, the file or the
// settings cannot be used.
bool TRQLogger::InitLogToFile(const QString &logLevel, int fileCount, qint64 fileSize, const QString &path)
{
    TLogLevel level = LOG_LVL_NONE;
    if (logLevel.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
        level = LOG_LVL_ERROR;
    else if (logLevel.compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0)
        level = LOG_LVL_DEBUG;
    // The level is held by the master, so it applies to all loggers that share it. Any word other
    // than ERROR or DEBUG, in upper or lower case, means no logging.
    d->Master->SetLoglevel(level);

    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    bool result = true;
    try {
        if (level != LOG_LVL_NONE) {
            const bool usable = !path.isEmpty() && QDir::isAbsolutePath(path) &&
                                (QFileInfo(path).isDir() || QDir().mkpath(path));
            if (!usable) {
                result = false;
                d->ReportFailure(QStringLiteral("Cannot create the log folder"), path);
            } else {
                // The exception is caught at the end of this method, which turns the level off and
                // tells the event log.
                if (fileCount < 1)
                    throw std::invalid_argument("file count");
                d->MaxFileCount = fileCount;
                // Enough places for the highest number: 9 files need 1 digit, 10 need 2 and 100
                // need 3, so the names sort in order of their numbers.
                d->Digits = int(std::log10(double(fileCount))) + 1;
                d->FileName = NameOfLogFile(path);
                // An empty name means that another instance owns the files. That does not count as
                // a failure, so the result stays true.
                if (d->Master->WriteLog() && !d->FileName.isEmpty()) {
                    const QFileInfo info(d->FileName);
                    d->FileSize = info.exists() ? info.size() : 0;
                    // The size is given in units of 1000 bytes, so 5000 means 5,000,000 bytes; a
                    // negative size counts as 0.
                    d->MaxFileSize = std::clamp<qint64>(fileSize, 0, MaxFileSizeUnits) * 1000;
                    const QByteArray buffered = d->LogBuffer.toUtf8();
                    // If the start-up entries would fill the old file, they go into a fresh one
                    // from the start.
                    if (d->FileSize > 0 && buffered.size() + d->FileSize >= d->MaxFileSize)
                        d->NextFile();
                    if (!d->AppendToFile(d->HeaderBlock() + d->LogBuffer)) {
                        d->ReportFailure(QStringLiteral("Cannot write the log file"), d->FileName);
                        // Without a name, LogAgent keeps later entries in the history and does not
                        // try the failing file again.
                        d->FileName.clear();
                        result = false;
                    } else {
                        d->FileSize += buffered.size();
                        // Cleared only once the text is in the file; after a failure it can still
                        // be read through LogBuffer().
                        d->LogBuffer.clear();
                    }
                }
            }
        }
    } catch (...) {
        result = false;
        d->Master->SetLoglevel(LOG_LVL_NONE);
        d->Master->WriteToEventLog(d->Master->ApplicationName(), LogStartFailedEventId, EVENTLOG_ERROR_TYPE,
                                   {d->FileName, path});
    }
    // Happens on success and failure alike: the buffer would otherwise grow for as long as the
    // program runs, and the start-up file would stay locked.
    d->LogToBuffer = false;
    d->CloseCrashDump();
    return result;
}

// Finds the file to go on writing: the one named in the settings file if it is still there,
// otherwise number 1. The lock on the settings comes first, so that two instances do not write
// into the same files.
QString TRQLogger::NameOfLogFile(const QString &path)
{
    try {
        std::lock_guard<std::recursive_mutex> guard(d->LogCS);
        const QString settingsName = d->SettingsFileName(path);
        // Replaces the first two characters of the settings file's name by "~$": "App_a1_log.ini"
        // gives "~$p_a1_log.ini".
        const QString lockName = QStringLiteral("~$") + QFileInfo(settingsName).fileName().mid(2);
        if (!d->Master->InitIniFile(QDir(path).filePath(lockName))) {
            // Another instance writes these files: this one writes none.
            d->LogToBuffer = false;
            d->LogBuffer.clear();
            d->CloseCrashDump();
            return QString();
        }
        const QString key = QStringLiteral("DEBUG/Logfilename") + d->FileModule;
        QSettings settings(settingsName, QSettings::IniFormat);
        QString name = settings.value(key, QStringLiteral("NONE")).toString();
        if (name != QLatin1String("NONE")) {
            // The settings file can be edited by hand, so a stored name counts only if it is a
            // bare log file name; a path in it could make the logger write elsewhere.
            if (!IsBareLogName(name)) {
                name = QStringLiteral("NONE");
            } else if (!QFileInfo::exists(QDir(path).filePath(name))) {
                settings.remove(QStringLiteral("DEBUG"));
                name = QStringLiteral("NONE");
            }
        }
        if (name == QLatin1String("NONE"))
            name = d->NumberedName(1);
        // Written back in each case, so that the first start records its choice as well.
        settings.setValue(key, name);
        settings.sync();
        return QDir(path).filePath(name);
    } catch (...) {
        return QString();
    }
}

void TRQLogger::AddThreadToLog(TLogThreadId threadId)
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    // Each id is kept once, which is why RemoveThreadFromLog needs to remove only one.
    if (!d->Threads.contains(threadId))
        d->Threads.append(threadId);
}

void TRQLogger::RemoveThreadFromLog(TLogThreadId threadId)
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    if (d->Threads.removeOne(threadId))
        Debug(QStringLiteral("Removing thread %1...").arg(threadId));
    else
        Debug(QStringLiteral("Thread %1 not found.").arg(threadId));
}

bool TRQLogger::IsUsedByThread(TLogThreadId threadId) const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->Threads.contains(threadId);
}

bool TRQLogger::LogToBuffer() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->LogToBuffer;
}

int TRQLogger::ThreadCount() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return int(d->Threads.size());
}

// Needs no lock because the module name is set in the constructor and not changed afterwards.
QString TRQLogger::Module() const
{
    return d->Module;
}

QString TRQLogger::FileName() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->FileName;
}

QString TRQLogger::CrashDumpFileName() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->CrashDumpFileName;
}

QString TRQLogger::LogBuffer() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->LogBuffer;
}

// Returns a copy taken under the lock, so the caller can walk through it while other threads
// register or leave.
QList<TLogThreadId> TRQLogger::Threads() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->Threads;
}

QList<QPair<QString, QString>> TRQLogger::Header() const
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    return d->Header;
}

// Replaces the source of time for stamps and for the age of history lines, so that a test can set
// it. An empty function brings back the system clock, so Clock can always be called.
void TRQLogger::SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::recursive_mutex> guard(d->LogCS);
    d->Clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

// ---------------------------------------------------------------------------

TRQLogger *MyLog()
{
    return MasterLogger().MyLog();
}

// A null logger is allowed and means that nothing is logged, which spares callers the check.
void LogTo(TRQLogger *log, int level, const QString &module, const QString &functionName,
           const QString &description, const QStringList &params, int maxLength, int shownLength)
{
    if (log)
        log->Log(level, module, functionName, description, params, maxLength, shownLength);
}

void LogAgentTo(TRQLogger *log, int level, const QString &module, const QString &functionName,
                const QString &contactId1, const QString &contactId2, const QString &description,
                const QStringList &params, int maxLength, int shownLength)
{
    if (log)
        log->LogAgent(level, module, functionName, contactId1, contactId2, description, params, maxLength,
                      shownLength);
}

void LogError(const QString &module, const QString &function, const QString &description,
              const QStringList &params)
{
    MasterLogger().LogThroughMyLog(LogEntryError, module, function, description, params);
}

void LogDebug(const QString &module, const QString &function, const QString &description,
              const QStringList &params)
{
    MasterLogger().LogThroughMyLog(LogEntryDebug, module, function, description, params);
}

// Replaces each character that file names on common systems do not allow by one underscore:
// "a/b:c" becomes "a_b_c". Different names can become equal this way, as "a/b" and "a:b" do. "."
// and ".." are handled apart, since their characters alone are allowed.
QString SafeFileNamePart(const QString &part)
{
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        return QStringLiteral("_");
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    QString out = part;
    for (QChar &c : out)
        if (c.unicode() < 32 || c.unicode() == 127 || bad.contains(c))
            c = QLatin1Char('_');
    return out;
}

// ---- Masking ---------------------------------------------------------------

namespace {

const QString ProtocolMask = QStringLiteral("*****");
const QString PasswordMask = QStringLiteral("*******");

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// End (one past) of a quoted value starting at text[start] == '"'. Handles
// backslash escapes and doubled quotes; -1 when it does not close.
qsizetype QuotedEnd(const QString &text, qsizetype start, bool doubledQuotes)
{
    // For the text "a\"b" with its quotes, the backslash skips the inner quote and the result is
    // 6, one past the closing quote.
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            // Two quotes in a row stand for one inside the value when doubledQuotes is set: "a""b"
            // then ends at 6, but at 3 without it, as in JSON, where a doubled quote is no escape.
            if (doubledQuotes && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                ++i;
            else
                return i + 1;
        }
    }
    return -1;
}

// Replaces the value that starts at pos (a quoted literal or a bare atom
// ending at one of stops) by mask; returns the position after the new value.
qsizetype MaskValueAt(QString &text, qsizetype pos, const QString &mask, const QString &stops)
{
    if (pos >= text.size())
        return pos;
    if (text.at(pos) == QLatin1Char('"')) {
        // A quoted value that does not close, for instance in a cut-off text, is masked to the
        // very end, so no rest of it is left showing.
        qsizetype end = QuotedEnd(text, pos, true);
        if (end < 0)
            end = text.size();
        const QString quoted = QLatin1Char('"') + mask + QLatin1Char('"');
        text.replace(pos, end - pos, quoted);
        return pos + quoted.size();
    }
    qsizetype end = pos;
    while (end < text.size() && !stops.contains(text.at(end)) && text.at(end).unicode() >= 32)
        ++end;
    // An empty value gets no mask, so the log still shows that nothing was given.
    if (end == pos)
        return pos;
    text.replace(pos, end - pos, mask);
    // The position after the mask lets the caller go on without scanning the mask itself.
    return pos + mask.size();
}

} // namespace

// Not the same set as in IsSensitiveName: userName is listed only here, sessionkey only there.
QStringList SensitiveProtocolKeys()
{
    return {QStringLiteral("userName"),         QStringLiteral("password"), QStringLiteral("encryptionKey"),
            QStringLiteral("ssoCodeChallenge"), QStringLiteral("ssoCode"),  QStringLiteral("ticket")};
}

// Ignores case and a leading "@", as parameter names may have one. Parts such as "password" count
// anywhere in the name, "pwd" only at its end, and "ticket" only as the whole name, so "userPwd"
// matches but "ticketId" does not.
bool IsSensitiveName(const QString &name)
{
    QString n = name.startsWith(QLatin1Char('@')) ? name.mid(1) : name;
    n = n.toLower();
    return n.contains(QLatin1String("password")) || n.contains(QLatin1String("passwd")) ||
           n.endsWith(QLatin1String("pwd")) || n.contains(QLatin1String("secret")) ||
           n == QLatin1String("encryptionkey") || n == QLatin1String("ssocode") ||
           n == QLatin1String("ssocodechallenge") || n == QLatin1String("sessionkey") ||
           n == QLatin1String("ticket");
}

// Masks the value after each "key=" in turn. For the keys userName and password,
// "[userName=joe~password=x]" becomes "[userName=*****~password=*****]".
QString MaskProtocolFields(const QString &text, const QStringList &keys)
{
    QString out = text;
    for (const QString &key : keys) {
        if (key.isEmpty())
            continue;
        // The "=" belongs to the pattern, so that "ssoCode" does not match inside
        // "ssoCodeChallenge=".
        const QString pattern = key + QLatin1Char('=');
        qsizetype from = 0;
        while ((from = out.indexOf(pattern, from)) >= 0) {
            const qsizetype valuePos = from + pattern.size();
            // A letter, digit or underscore before the key means that it is only the tail of a
            // longer name, so this place is passed over.
            if (from > 0 && IsNameChar(out.at(from - 1))) {
                from = valuePos;
                continue;
            }
            // In a URL's query (after "?" or "&") the value ends at the next "&", or where the
            // query ends (white space, "#"): what follows in the line (a request's body) stays.
            if (from > 0 && (out.at(from - 1) == QLatin1Char('?') || out.at(from - 1) == QLatin1Char('&'))) {
                // For the key ticket, "?ticket=abc&x=1" becomes "?ticket=*****&x=1"; the rest of
                // the query stays readable.
                qsizetype end = valuePos;
                while (end < out.size() && !QStringLiteral("&# ").contains(out.at(end)) &&
                       !out.at(end).isSpace() && out.at(end).unicode() >= 32)
                    ++end;
                if (end > valuePos)
                    out.replace(valuePos, end - valuePos, ProtocolMask);
                from = valuePos + (end > valuePos ? ProtocolMask.size() : 0);
                continue;
            }
            if (valuePos < out.size() && QStringLiteral("[<(").contains(out.at(valuePos))) {
                from = valuePos; // a nested list, not an atom
                continue;
            }
            from = MaskValueAt(out, valuePos, ProtocolMask, QStringLiteral("~)]}>,"));
        }
    }
    return out;
}

// Walks from quote to quote without a JSON parser, so it also works on text that only contains
// JSON or is cut off. Only string values are masked. An empty key list means that IsSensitiveName
// decides; otherwise the name must equal one of the keys exactly.
QString MaskJsonPasswords(const QString &json, const QStringList &keys)
{
    QString out = json;
    qsizetype i = 0;
    while ((i = out.indexOf(QLatin1Char('"'), i)) >= 0) {
        const qsizetype nameEnd = QuotedEnd(out, i, false);
        if (nameEnd < 0)
            break;
        // Leaves out both quotes: in {"pwd":"x"} i is 1 and nameEnd is 6, which gives 3
        // characters, "pwd".
        const QString name = out.mid(i + 1, nameEnd - i - 2);
        qsizetype j = nameEnd;
        while (j < out.size() && out.at(j).isSpace())
            ++j;
        if (j >= out.size() || out.at(j) != QLatin1Char(':')) {
            i = nameEnd; // a string value, not a member name
            continue;
        }
        ++j;
        while (j < out.size() && out.at(j).isSpace())
            ++j;
        const bool wanted = keys.isEmpty() ? IsSensitiveName(name) : keys.contains(name);
        if (!wanted || j >= out.size() || out.at(j) != QLatin1Char('"')) {
            // Goes on at the value and not behind it, so members inside a nested object are looked
            // at too.
            i = j;
            continue;
        }
        qsizetype valueEnd = QuotedEnd(out, j, false);
        if (valueEnd < 0)
            valueEnd = out.size();
        const QString masked = QLatin1Char('"') + PasswordMask + QLatin1Char('"');
        out.replace(j, valueEnd - j, masked);
        i = j + masked.size();
    }
    return out;
}

// Masks values written as "name = value", as in parameter lists: "@Password = abc, x=1" becomes
// "@Password = *******, x=1". The pattern asks for the start of the text or a separator before the
// name, so it does not begin in the middle of a word.
QString MaskParamPasswords(const QString &text)
{
    // Kept for the whole process, never destroyed: entries logged while statics are torn down at
    // exit must still be masked.
    static const QRegularExpression &pair = *new QRegularExpression(
        QStringLiteral("(?:^|(?<=[\\s,;(~?&]))(@?[A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*"));
    QString out = text;
    qsizetype from = 0;
    while (from < out.size()) {
        const QRegularExpressionMatch m = pair.match(out, from);
        if (!m.hasMatch())
            break;
        const qsizetype valuePos = m.capturedEnd(0);
        const bool masked = out.mid(valuePos, 2).contains(QLatin1Char('*'));
        if (!masked && IsSensitiveName(m.captured(1)))
            from = MaskValueAt(out, valuePos, PasswordMask, QStringLiteral(",;~)]&\t "));
        else
            from = valuePos > m.capturedStart(0) ? valuePos : m.capturedStart(0) + 1;
    }
    return out;
}

QString MaskSecrets(const QString &text)
{
    // Each form that is masked needs a "=" or a ":", so most plain texts leave here without the
    // cost of the three passes.
    if (!text.contains(QLatin1Char('=')) && !text.contains(QLatin1Char(':')))
        return text;
    // Runs from the inside out: protocol fields first, then JSON members, then name and value
    // pairs, each pass working on the text the one before has already masked.
    return MaskParamPasswords(MaskJsonPasswords(MaskProtocolFields(text)));
}
