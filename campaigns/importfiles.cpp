/*
 * Makes private working copies of input files for reading and creates new, uniquely named text
 * files for output. An input handler copies its source on construction and again once the source's
 * time or size has changed; a workbook is also converted to tab-delimited text with rows of equal
 * width. Readers reach that text through GetTextFileName or ReadLines, which refresh the copy
 * first; ReadLines then pulls it through the line stream. Working files are also entered in a
 * process-wide table, from which exit and signal handlers remove those still held. Output handlers
 * reserve their name by creating the file at once, then append lines.
 */
#include "importfiles.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "shell/core/importlogic.h"
#include "shell/core/workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

const QString FilesModule = QStringLiteral("TInputFileHandler");

QString SystemMessage(int Code)
{
    return qt_error_string(Code);
}

// The extension with its dot (".csv"), empty when the name has none.
QString ExtensionOf(const QString &FileName)
{
    // Callers pass a bare file name or a path whose last part has a dot; otherwise a dot in a
    // folder name would be taken for the start of the extension.
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : FileName.mid(dot);
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The private working files this process holds, removed on every exit: by their handler, at a normal
// exit of the program, and on a fatal or terminating signal before the signal's previous handling runs
// (unlink is safe inside a signal handler). The paths are kept as bytes in fixed slots for that.
constexpr size_t WorkingFileSlots = 64;
constexpr size_t WorkingPathBytes = 4096;
// Path counts only while Used is set. It is filled in before Used is set, so a signal arriving
// between the two steps finds a free slot, not half a path.
struct TWorkingFileSlot
{
    std::atomic<bool> Used{false};
    char Path[WorkingPathBytes];
};
std::array<TWorkingFileSlot, WorkingFileSlots> WorkingFiles;
constexpr std::array<int, 9> ExitSignals{SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Runs parallel to ExitSignals: entry i keeps the handling that was in force for ExitSignals[i]
// before ours was installed.
std::array<struct sigaction, ExitSignals.size()> PreviousHandling{};

void RemoveAllWorkingFiles()
{
    for (TWorkingFileSlot &slot : WorkingFiles) {
        // The exchange claims the slot as it reads it, so a signal that interrupts the normal exit
        // does not unlink a path already claimed.
        if (slot.Used.exchange(false))
            ::unlink(slot.Path);
    }
}

// Cleans up first and then hands the signal on, because the earlier handling may end the process
// and not return here.
void OnExitSignal(int Signal, siginfo_t *Info, void *Context)
{
    RemoveAllWorkingFiles();
    for (size_t i = 0; i < ExitSignals.size(); ++i) {
        if (ExitSignals[i] != Signal)
            continue;
        const struct sigaction &previous = PreviousHandling[i];
        // The flag tells which member of the union is valid: with SA_SIGINFO the handler takes
        // three arguments, without it just the signal number.
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(Signal, Info, Context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(Signal);
        } else {
            // The default action once the handler returns (a fault recurs, the rest are delivered again).
            ::signal(Signal, SIG_DFL);
            ::raise(Signal);
        }
        return;
    }
}

void WatchExits()
{
    // Installing twice would store OnExitSignal as its own previous handling, and the hand-over
    // would then call itself without end.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(RemoveAllWorkingFiles);
        for (size_t i = 0; i < ExitSignals.size(); ++i) {
            struct sigaction current{};
            // An ignored signal stays ignored, as SIGHUP is under nohup; a handler here would make
            // it end the program.
            if (::sigaction(ExitSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
                continue;
            struct sigaction handling{};
            handling.sa_sigaction = OnExitSignal;
            // SA_ONSTACK runs the handler on the thread's alternate stack if one is set up, which
            // a fault from an exhausted stack needs.
            handling.sa_flags = SA_SIGINFO | SA_ONSTACK;
            // The mask adds no other signals, but the one being handled is still blocked until the
            // handler returns, so the raise in OnExitSignal takes effect only after that.
            sigemptyset(&handling.sa_mask);
            ::sigaction(ExitSignals[i], &handling, &PreviousHandling[i]);
        }
    });
}

// Enters a path for removal at exit. Holding the same path again changes nothing; an empty path,
// one too long for a slot, or one that finds the table full is not entered, and its removal is
// left to ReleaseWorkingFile.
void HoldWorkingFile(const QString &Path)
{
    if (Path.isEmpty())
        return;
    WatchExits();
    const QByteArray bytes = QFile::encodeName(Path);
    // The slot also needs the terminating zero, so 4095 bytes is the longest path that fits.
    if (size_t(bytes.size()) >= WorkingPathBytes)
        return;
    for (TWorkingFileSlot &slot : WorkingFiles) {
        if (slot.Used.load() && std::strcmp(slot.Path, bytes.constData()) == 0)
            return;
    }
    for (TWorkingFileSlot &slot : WorkingFiles) {
        if (!slot.Used.load()) {
            std::memcpy(slot.Path, bytes.constData(), size_t(bytes.size()) + 1);
            slot.Used.store(true);
            return;
        }
    }
}

// Deletes the file and frees its slot. It may be called for a file already gone or renamed away,
// where freeing the slot is all that remains to do.
void ReleaseWorkingFile(const QString &Path)
{
    if (Path.isEmpty())
        return;
    // The file goes before the slot is freed: a signal in between then just tries to unlink a
    // missing path, whereas the other order could leave the file behind.
    QFile::remove(Path);
    const QByteArray bytes = QFile::encodeName(Path);
    for (TWorkingFileSlot &slot : WorkingFiles) {
        if (slot.Used.load() && std::strcmp(slot.Path, bytes.constData()) == 0)
            slot.Used.store(false);
    }
}

// The fields of one line of converted workbook text (tab-delimited; a field that opens with a double quote
// runs to its closing quote, a doubled quote inside it being one).
int ConvertedFieldCount(QByteArrayView Line)
{
    // Counts the separators outside quotes, plus one. For a, tab, "b tab c" the second tab lies
    // inside quotes, so the result is 2; an empty line would give 1, which is why callers skip
    // empty lines.
    int count = 1;
    bool atStart = true;
    bool quoted = false;
    bool closing = false; // a quote met inside quotes: the end, unless another follows
    for (const char c : Line) {
        // A quote met inside quotes is settled by the next character. In "a""b" the second quote
        // of the pair reopens the field; any other character falls through and is handled as
        // unquoted text.
        if (closing) {
            closing = false;
            if (c == '"') {
                quoted = true;
                continue;
            }
        }
        if (quoted) {
            if (c == '"') {
                quoted = false;
                closing = true;
            }
            continue;
        }
        if (c == '\t') {
            ++count;
            atStart = true;
        } else {
            // A quote opens a quoted field only as its first character; in 5" pipe it is ordinary
            // text and does not hide the tabs after it.
            quoted = atStart && c == '"';
            atStart = false;
        }
    }
    return count;
}

// The result is a view into Line, so the array must outlive it.
QByteArrayView WithoutLineEnd(const QByteArray &Line)
{
    qsizetype end = Line.size();
    while (end > 0 && (Line[end - 1] == '\n' || Line[end - 1] == '\r'))
        --end;
    return QByteArrayView(Line).first(end);
}

// The byte order mark is dropped for counting only. Left in place it would hide an opening quote
// in the first field, and tabs inside that field would be counted as separators.
QByteArrayView WithoutBom(QByteArrayView Line, bool First)
{
    const QByteArrayView bom("\xEF\xBB\xBF");
    return First && Line.startsWith(bom) ? Line.sliced(bom.size()) : Line;
}

// Every line of the converted text as wide as the sheet's used columns: the conversion ends a row at its
// last cell, so a column empty at the end of some rows would be missing from them. Empty lines stay.
bool PadConvertedRows(const QString &Path, QString &Reason)
{
    // The first pass only measures, so a file whose rows already agree is left untouched. Rows of
    // 3, 5 and 5 fields give widest 5 and set uneven at the second row.
    int widest = 0;
    bool uneven = false;
    {
        QFile in(Path);
        if (!in.open(QIODevice::ReadOnly)) {
            Reason = in.errorString();
            return false;
        }
        for (bool first = true; !in.atEnd(); first = false) {
            const QByteArray raw = in.readLine();
            const QByteArrayView line = WithoutBom(WithoutLineEnd(raw), first);
            if (line.isEmpty())
                continue;
            const int fields = ConvertedFieldCount(line);
            uneven = uneven || (widest != 0 && fields != widest);
            widest = std::max(widest, fields);
        }
    }
    if (!uneven)
        return true;
    const QString padded = Path + QStringLiteral(".pad");
    // Held before it is created, so that an exit at any point of the second pass finds it in the
    // table.
    HoldWorkingFile(padded);
    QFile in(Path);
    QFile out(padded);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)) {
        Reason = in.isOpen() ? out.errorString() : in.errorString();
        ReleaseWorkingFile(padded);
        return false;
    }
    for (bool first = true; !in.atEnd(); first = false) {
        const QByteArray raw = in.readLine();
        const QByteArrayView line = WithoutLineEnd(raw);
        // The row is built from the line with its byte order mark, which thus stays in the output,
        // while the fields are counted without it. With widest 5, a row of 3 fields gets 2 tabs.
        QByteArray row = line.toByteArray();
        const QByteArrayView cells = WithoutBom(line, first);
        if (!cells.isEmpty())
            row += QByteArray(widest - ConvertedFieldCount(cells), '\t');
        // Puts back the line end exactly as it was read; a last line without one stays without
        // one.
        row += QByteArrayView(raw).sliced(line.size());
        if (out.write(row) != row.size()) {
            Reason = out.errorString();
            out.close();
            ReleaseWorkingFile(padded);
            return false;
        }
    }
    out.close();
    in.close();
    // QFile::rename does not replace an existing file, so the old text has to go first.
    QFile::remove(Path);
    const bool renamed = out.rename(Path);
    if (!renamed)
        Reason = out.errorString();
    // After a successful rename this only frees the slot; after a failed one it also deletes the
    // padded file. The entry for Path itself is not touched.
    ReleaseWorkingFile(padded);
    return renamed;
}

} // namespace

QString FileErrorText(const TFileHandler &Handler)
{
    // A file that could not be made keeps its own error; one that is gone reads "not found".
    if (Handler.ErrorCode() == ENOENT || (Handler.ErrorCode() == 0 && !QFileInfo::exists(Handler.DBName())))
        return SystemMessage(ENOENT);
    // An empty text means no error: the code is 0 and the file exists.
    if (Handler.ErrorCode() == 0)
        return QString();
    const QString why =
        Handler.ErrorCode() == FileErrorWithReason ? Handler.ErrorReason() : SystemMessage(Handler.ErrorCode());
    return Handler.GuiName() + QStringLiteral(": ") + why;
}

bool ExcelAvailable()
{
    return true;
}

// --- Lines of a working file ---

TImportLineStream::TImportLineStream() = default;
TImportLineStream::~TImportLineStream() = default;

bool TImportLineStream::Open(const QString &FileName, QString &Error)
{
    // The old reader goes before the source it was made from is replaced, and clearing the error
    // lets Next work again after an earlier failure.
    FReader.reset();
    FError.clear();
    FSource = std::make_unique<TImportSource>();
    if (!FSource->Open(FileName, ftAny, Error)) {
        FSource.reset();
        return false;
    }
    TImportSplit split;
    split.Quote = QChar(); // lines as they stand
    FReader = std::make_unique<TDelimitedReader>(FSource->Reader(split));
    return true;
}

bool TImportLineStream::Next(QString &Line)
{
    // Once an error is recorded each further call returns false until Open is called again. False
    // alone can also mean the end of the text; the stored error tells the two apart.
    if (!FReader || !FError.isEmpty())
        return false;
    if (!FReader->ReadLine(Line)) {
        FError = FReader->Error();
        return false;
    }
    // A line can be delivered and still carry a fault; it is then reported as a failure, not
    // passed on as good text.
    if (FReader->Fault() != TRecordFault::None) {
        FError = FReader->FaultText();
        return false;
    }
    return true;
}

// --- Input ---

TInputFileHandler::TInputFileHandler(const QString &Path)
{
    SetDBName(Path);
    SetGuiName(QFileInfo(Path).fileName());
    Refresh();
}

TInputFileHandler::~TInputFileHandler()
{
    ReleaseWorkingFile(FWorkingFile);
    ReleaseWorkingFile(FWorkbookCopy);
}

bool TInputFileHandler::IsWorkbookName(const QString &Path)
{
    const QString ext = ExtensionOf(QFileInfo(Path).fileName()).toLower();
    return ext == QLatin1String(".xls") || ext == QLatin1String(".xlsx");
}

void TInputFileHandler::RemoveWorkingFiles()
{
    ReleaseWorkingFile(FWorkingFile);
    ReleaseWorkingFile(FWorkbookCopy);
    FWorkingFile.clear();
    FWorkbookCopy.clear();
    FCopied = false;
}

// Brings the working copy in line with the source. It is cheap when nothing has changed, so
// GetTextFileName can call it each time.
void TInputFileHandler::Refresh()
{
    if (!QFileInfo::exists(DBName())) {
        // This clears the names too, so if the source reappears the next call starts with fresh
        // working files.
        RemoveWorkingFiles();
        SetError(ENOENT);
        return;
    }
    SetError(0);
    if (FWorkingFile.isEmpty()) {
        MakeWorkingFileName();
        // If no name could be made, FWorkingFile is still empty and Copy returns at once, which
        // keeps the error just set.
        Copy();
    } else if (!QFileInfo::exists(FWorkingFile) || SourceIsNewer()) {
        Copy();
    }
}

QString TInputFileHandler::GetTextFileName()
{
    Refresh();
    return FWorkingFile;
}

// True for any difference, not just a later time: a source replaced by an older file is copied
// again as well. So is one whose last copy failed, since FCopied is then false.
bool TInputFileHandler::SourceIsNewer() const
{
    const QFileInfo source(DBName());
    const QDateTime time = source.lastModified();
    if (!source.exists() || !time.isValid())
        return true;
    if (!FCopied)
        return true;
    return time != FCopiedTime || source.size() != FCopiedSize;
}

void TInputFileHandler::MakeWorkingFileName()
{
    // A unique file, owner-only, that stays after the temporary-file object is gone.
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/RQAXXXXXX.tmp"));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        SetError(FileErrorWithReason, temp.errorString());
        return;
    }
    QString name = QFileInfo(temp.fileName()).absoluteFilePath();
    HoldWorkingFile(name);
    temp.close();
    const QString ext = ExtensionOf(QFileInfo(DBName()).fileName());
    // A rename never replaces a file of that name.
    if (!ext.isEmpty() && QFile::rename(name, name + ext)) {
        // The old name no longer exists here; this frees its slot before the new name is entered.
        ReleaseWorkingFile(name);
        name += ext;
        HoldWorkingFile(name);
    }
    FIsWorkbook = IsWorkbookName(DBName()) && ExcelAvailable();
    if (FIsWorkbook) {
        FWorkbookCopy = name;
        // A source list.xlsx may give RQAabcdef.tmp.xlsx for the copy and RQAabcdef.tmp.txt for
        // the text. Only the copy exists at this point; Copy creates the text file.
        FWorkingFile = name.left(name.size() - ExtensionOf(name).size()) + QStringLiteral(".txt");
        HoldWorkingFile(FWorkingFile);
    } else {
        FWorkingFile = name;
    }
}

bool TInputFileHandler::CopySource(const QString &Target, QString &Reason)
{
    QFile in(DBName());
    if (!in.open(QIODevice::ReadOnly)) {
        Reason = in.errorString();
        return false;
    }
    QFile out(Target);
    // The target is our own owner-only file: written over, never made anew.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)) {
        Reason = out.errorString();
        return false;
    }
    QByteArray chunk;
    // An empty chunk means either the end of the file or a read error, hence the check of
    // in.error() after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            Reason = out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        Reason = in.errorString();
        return false;
    }
    return true;
}

void TInputFileHandler::Copy()
{
    if (FWorkingFile.isEmpty())
        return;
    const QFileInfo source(DBName());
    // Time and size are taken before the copying starts, so a source that changes meanwhile
    // differs from the recorded values and is copied again at the next refresh.
    const QDateTime time = source.lastModified();
    const qint64 size = source.size();
    QString reason;
    // Stays false on each early return below, which makes the next refresh try again.
    FCopied = false;
    if (!FIsWorkbook) {
        if (!QFileInfo::exists(FWorkingFile)) {
            QFile make(FWorkingFile);
            if (!make.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)) {
                SetError(FileErrorWithReason, make.errorString());
                return;
            }
        }
        if (!CopySource(FWorkingFile, reason)) {
            // A partly written copy must not be read as if it were the whole input.
            QFile::remove(FWorkingFile);
            SetError(FileErrorWithReason, reason);
            return;
        }
    } else {
        if (!QFileInfo::exists(FWorkbookCopy)) {
            QFile make(FWorkbookCopy);
            if (!make.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)) {
                SetError(FileErrorWithReason, make.errorString());
                return;
            }
        }
        // The text of the previous conversion goes first, so a failure further down does not leave
        // outdated rows, and NewOnly below needs the name to be free.
        QFile::remove(FWorkingFile);
        if (!CopySource(FWorkbookCopy, reason)) {
            SetError(FileErrorWithReason, reason);
            return;
        }
        QFile text(FWorkingFile);
        if (!text.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)) {
            SetError(FileErrorWithReason, text.errorString());
            return;
        }
        // One line per row: a line break inside a cell becomes a blank. A date cell becomes the
        // server's date-time, which the start time and the date-time fields read.
        bool converted = WorkbookToDelimitedText(FWorkbookCopy, text, &reason, 0, QStringLiteral("\t"),
                                                 TWorkbookLimits(), -1, TWorkbookTextForm{true, wdServer}) &&
                         text.flush();
        // Padding reopens the file by name and may replace it, so this handle is closed first; the
        // flush before it has already brought out write errors.
        text.close();
        converted = converted && PadConvertedRows(FWorkingFile, reason);
        if (!converted) {
            if (reason.isEmpty())
                reason = text.errorString();
            // The user knows the file chosen, not its private copy.
            reason.replace(FWorkbookCopy, DBName());
            reason.replace(FWorkingFile, DBName());
            QFile::remove(FWorkingFile);
            SetError(FileErrorWithReason, reason);
            LogError(FilesModule, QStringLiteral("Copy"), reason, {DBName()});
            return;
        }
    }
    FCopied = true;
    FCopiedTime = time;
    FCopiedSize = size;
}

// Reads up to Limit lines after the first Skip. False means no line was delivered, which covers an
// empty file, Skip reaching past the end, and a failure; lines read before an error are kept and
// still give true.
bool TInputFileHandler::ReadLines(int Skip, int Limit, QStringList &Lines, QString *Error)
{
    Lines.clear();
    const QString file = GetTextFileName();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    TImportLineStream stream;
    QString error;
    if (stream.Open(file, error)) {
        QString line;
        for (int i = 0; i < Skip && stream.Next(line); ++i) {
        }
        // The size is tested first, so no line beyond Limit is read and a fault further down the
        // file does not show up here.
        while (Lines.size() < Limit && stream.Next(line))
            Lines << line;
        error = stream.Error();
    }
    if (Error)
        *Error = error;
    return !Lines.isEmpty();
}

QString TInputFileHandler::GetSkippedLines(int Count)
{
    QStringList lines;
    ReadLines(0, Count, lines);
    return lines.join(QStringLiteral("\r\n"));
}

// --- Output ---

QString OutputFileStamp(TDateTime RunStart)
{
    // The constructor below reverses this replacement when it looks for a stamp in an input name.
    return DateTimeToDBStr(RunStart).replace(u':', u'.');
}

namespace {

// Removes Excess characters from the middle of Base and puts the ellipsis in their place (see the
// output naming); false when fewer than two characters would be left.
bool ShortenMiddle(QString &Base, qsizetype Excess)
{
    const qsizetype b = Base.size();
    if (b - Excess < 2)
        return false;
    // With abcdefghij and Excess 4, p is 3: cdef is removed, then the g that moved into its place
    // becomes the ellipsis, giving ab…hij. The result is exactly Excess characters shorter.
    const qsizetype p = (b - Excess) / 2; // 1-based
    Base.remove(p - 1, Excess);
    Base[p - 1] = QChar(0x2026);
    return true;
}

} // namespace

TOutputFileHandler::TOutputFileHandler(const QString &InputPath, const QString &Stamp, const QString &Kind)
    : FInputPath(InputPath), FStamp(Stamp), FKind(Kind)
{
    const QFileInfo input(InputPath);
    QString fileName = input.fileName();
    const QString folder = input.absolutePath() + u'/';
    const QString ext = ExtensionOf(fileName);
    // An error file of an earlier run names its outputs after the input it came from.
    const qsizetype at = fileName.lastIndexOf(QLatin1String(".err."));
    if (at >= 0) {
        // Skips the 5 characters of ".err." and takes the 17 of the stamp. The name is cut back
        // only if these parse as a date-time, so an ordinary name that happens to contain ".err."
        // is kept whole.
        QString stampText = fileName.mid(at + 5, 17);
        stampText.replace(u'.', u':');
        TDateTime when;
        if (stampText.size() == 17 && TryDBStrToDateTime(stampText, when))
            fileName = fileName.left(at) + ext;
    }
    QString base = fileName.left(fileName.size() - ExtensionOf(fileName).size());
    const QString txt = QStringLiteral(".txt");
    for (int n = 0; n < 100000; ++n) {
        const QString suffix = QStringLiteral(".%1.%2(%3)").arg(Kind, Stamp, QString::number(n));
        const qsizetype total = folder.size() + base.size() + suffix.size() + txt.size();
        // The path limit counts characters and the name limit counts UTF-8 bytes, so they are
        // checked separately. A shortened base is kept for the following values of n.
        bool fits = total <= MaxPathChars || ShortenMiddle(base, total - MaxPathChars);
        while (fits && (base + suffix + txt).toUtf8().size() > MaxNameBytes) {
            const qsizetype over = (base + suffix + txt).toUtf8().size() - MaxNameBytes;
            // A UTF-16 unit takes at most 3 bytes in UTF-8, so 30 bytes too many means cutting 10
            // units and measuring again. The minimum of 1 makes each pass shorten the base, so the
            // loop ends.
            fits = ShortenMiddle(base, std::max<qsizetype>(1, over / 3));
        }
        const QString name = base + suffix + txt;
        // The names are set before the outcome is known, so that an error text can say which file
        // failed.
        SetDBName(folder + name);
        SetGuiName(name);
        if (!fits) {
            SetError(ENAMETOOLONG);
            return;
        }
        // Created new, never over another file: the first n free at this moment.
        const QByteArray path = QFile::encodeName(folder + name);
        // O_EXCL makes the test for an existing file and the creation one step, so two runs that
        // try the same name cannot both get it.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            SetError(errno);
            return;
        }
        if (!FFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            SetError(EIO);
            return;
        }
        SetError(0);
        return;
    }
    SetError(EEXIST);
}

TOutputFileHandler::~TOutputFileHandler()
{
    CloseFile();
}

void TOutputFileHandler::WriteLine(const QString &Text)
{
    if (!FFile.isOpen())
        throw ERQException(ClassName(), QStringLiteral("WriteLine"),
                           QStringLiteral("%1: %2").arg(GuiName(), SystemMessage(EBADF)), this);
    const QByteArray bytes = (Text + QStringLiteral("\r\n")).toUtf8();
    // QFile buffers, so a full disk may not show here but only at a later write or in Flush.
    if (FFile.write(bytes) != bytes.size()) {
        SetError(EIO);
        throw ERQException(ClassName(), QStringLiteral("WriteLine"),
                           QStringLiteral("%1: %2").arg(GuiName(), FFile.errorString()), this);
    }
}

void TOutputFileHandler::Flush()
{
    SetError(0);
    if (FFile.isOpen() && !FFile.flush())
        SetError(EIO);
}

void TOutputFileHandler::CloseFile()
{
    if (FFile.isOpen())
        FFile.close();
}
