// Reading legacy .xls workbooks through the reader program, whole or converted to text as they are read.

#include "workbook.h"
#include "workbookreading.h"
#include "xlsreadproto.h"

#include "base/datetime.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace WorkbookDetail;

namespace {

// The reader program beside the running one or where the install puts it, else the one of the build.
QString XlsReaderProgram()
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!self.isEmpty()) {
        const QString beside = QFileInfo(self).absolutePath() + QStringLiteral("/quor-xlsread");
        if (QFileInfo(beside).isExecutable()) {
            return beside;
        }
        // Installed: the programs in bin, the reader in libexec/quor.
        const QString installed =
            QFileInfo(self).absolutePath() + QStringLiteral("/../libexec/quor/quor-xlsread");
        if (QFileInfo(installed).isExecutable()) {
            return QFileInfo(installed).canonicalFilePath();
        }
    }
#ifdef QUOR_XLSREAD_BUILT
    return QStringLiteral(QUOR_XLSREAD_BUILT);
#else
    return QString();
#endif
}

// The records of the reader program as they arrive; a record is taken whole or not at all.
class TXlsRecords
{
public:
    void Append(const char *data, qsizetype n) { FData.append(data, n); }
    // Drops what was taken.
    void Compact()
    {
        FData.remove(0, FPos);
        FPos = 0;
        FMark = 0;
    }
    bool AtEnd() const { return FPos >= FData.size(); }
    void Begin() { FMark = FPos; }
    void Rewind() { FPos = FMark; }
    bool U8(quint8 &v) { return Take(&v, 1); }
    template <typename T> bool Le(T &v) { return Take(&v, sizeof(T)); }
    // False when incomplete; Bad set when the length is beyond maxBytes.
    bool Text(QString &text, qint64 maxBytes)
    {
        quint32 n = 0;
        if (!Le(n)) {
            return false;
        }
        if (qint64(n) > maxBytes) {
            Bad = true;
            return false;
        }
        if (FData.size() - FPos < qsizetype(n)) {
            return false;
        }
        text = QString::fromUtf8(FData.constData() + FPos, qsizetype(n));
        FPos += qsizetype(n);
        return true;
    }
    bool Bad = false;

private:
    bool Take(void *out, qsizetype n)
    {
        if (FData.size() - FPos < n) {
            return false;
        }
        std::memcpy(out, FData.constData() + FPos, std::size_t(n));
        FPos += n;
        return true;
    }
    QByteArray FData;
    qsizetype FPos = 0;
    qsizetype FMark = 0;
};

// A text, date or time cell of the reader program as the workbook's cell; false for a text longer than
// a cell may hold.
bool XlsTextCell(quint8 kind, const QString &text, const TWorkbookLimits &limits, TWorkbookCell &cell)
{
    cell = TWorkbookCell();
    if (kind == XlsRead::xrTime) {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        if (t.isValid()) {
            cell.Type = wcDate;
            cell.Value = QTimeToDateTime(t);
        }
    } else if (kind == XlsRead::xrDate) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) {
            cell.Type = wcDate;
            cell.Value = QDateToDateTime(d);
        }
    } else if (kind == XlsRead::xrDateTime) {
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) {
            cell.Type = wcDate;
            cell.Value = QDateTimeToDateTime(dt);
        }
    }
    if (cell.Type == wcEmpty) {
        cell.Type = wcText;
        cell.Text = text;
        if (cell.Text.size() > limits.MaxCellChars) {
            return false;
        }
    }
    return true;
}

// The reader program started on a file with its output on a pipe; killed (when still running) and
// waited for when it goes.
class TXlsReaderProcess
{
public:
    // The file's descriptor becomes the program's standard input.
    TXlsReaderProcess(const QString &program, const QStringList &arguments, int file)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            FError = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        QList<QByteArray> args{QFile::encodeName(program)};
        for (const QString &a : arguments) {
            args.append(QFile::encodeName(a));
        }
        std::vector<char *> argv;
        for (QByteArray &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, file, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The reader needs nothing of the caller's environment (which may hold secrets).
        char *env[] = {nullptr};
        const int rc = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), env);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            FPid = -1;
            FError = QString::fromLocal8Bit(std::strerror(rc));
            return;
        }
        FOut = fds[0];
    }
    ~TXlsReaderProcess() { Finish(true); }
    TXlsReaderProcess(const TXlsReaderProcess &) = delete;
    TXlsReaderProcess &operator=(const TXlsReaderProcess &) = delete;

    bool Started() const { return FPid > 0; }
    QString Error() const { return FError; }
    // Reads what is there, waiting at most timeoutMs for it: the bytes read, 0 at the end, -1 when
    // nothing came in time.
    qsizetype Read(char *buffer, qsizetype size, int timeoutMs)
    {
        pollfd p{FOut, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return -1;
        }
        ssize_t n;
        do {
            n = read(FOut, buffer, std::size_t(size));
        } while (n < 0 && errno == EINTR);
        return n < 0 ? 0 : qsizetype(n);
    }
    // Ends the process (killed first when asked) and tells whether it ended well.
    bool Finish(bool kill)
    {
        if (FOut >= 0) {
            close(FOut);
            FOut = -1;
        }
        if (FPid <= 0) {
            return FExitedWell;
        }
        if (kill) {
            ::kill(FPid, SIGKILL);
        }
        int status = 0;
        while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
        FExitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return FExitedWell;
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    bool FExitedWell = false;
    QString FError;
};

// The cells of an .xls workbook as the reader program sends them: onSheet(name) where a sheet begins
// (false: the records are taken as damaged), then onCell(row, col, cell, error) for each of its cells, row
// by row as the program reads them (false stops the reading with the error set). False with the reason in
// why for anything that stops the reading.
template <typename SheetStart, typename CellSink>
bool ReadXlsCells(const QString &fileName, const TWorkbookLimits &limits, int onlySheet, QString &why,
                  SheetStart &&onSheet, CellSink &&onCell)
{
    const QString notReadable =
        QStringLiteral("The file %1 is not a readable Excel 97-2003 workbook (error %2)");
    const QString program = XlsReaderProgram();
    if (program.isEmpty()) {
        why = QStringLiteral("The reader of Excel 97-2003 workbooks is missing");
        return false;
    }
    // The file is opened here and handed over open, so the reader reads what the caller named.
    const int file = open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        why =
            QStringLiteral("Cannot open %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct TFileCloser
    {
        int Fd;
        ~TFileCloser() { close(Fd); }
    } fileCloser{file};
    // A text of MaxCellChars characters takes at most three bytes of UTF-8 for each.
    const qint64 maxCellBytes = limits.MaxCellChars * 3;
    TXlsReaderProcess reader(program,
                             {QString::number(limits.MaxCells), QString::number(maxCellBytes),
                              QString::number(onlySheet)},
                             file);
    if (!reader.Started()) {
        why =
            QStringLiteral("The reader of Excel 97-2003 workbooks cannot be started: %1").arg(reader.Error());
        return false;
    }
    auto fail = [&](const QString &text) {
        reader.Finish(true);
        why = text;
        return false;
    };
    const QString damaged = notReadable.arg(fileName, QStringLiteral("-1"));

    TXlsRecords records;
    bool inSheet = false;
    bool ended = false;
    std::vector<char> buffer(1 << 16);
    QString text;
    QString cellError;
    // A reader that says nothing for a minute is taken as hung.
    constexpr int QuietMs = 60000;
    while (!ended) {
        const qsizetype n = reader.Read(buffer.data(), qsizetype(buffer.size()), QuietMs);
        if (n < 0) {
            return fail(QStringLiteral("The workbook %1 could not be read in time").arg(fileName));
        }
        if (n == 0) {
            break;
        }
        records.Append(buffer.data(), n);
        for (;;) {
            records.Begin();
            quint8 kind = 0;
            if (!records.U8(kind)) {
                break;
            }
            bool complete = true;
            if (kind == 'N') {
                quint32 count = 0;
                complete = records.Le(count);
            } else if (kind == 'S') {
                quint32 index = 0;
                complete = records.Le(index) && records.Text(text, 4096);
                if (complete) {
                    if (!onSheet(text)) {
                        return fail(damaged);
                    }
                    inSheet = true;
                }
            } else if (kind == 'I' || kind == 'F' || kind == 'T') {
                quint32 row = 0;
                quint16 col = 0;
                TWorkbookCell cell;
                if (!records.Le(row) || !records.Le(col)) {
                    complete = false;
                } else if (kind == 'I') {
                    qint64 v = 0;
                    complete = records.Le(v);
                    cell.Type = wcNumber;
                    cell.Value = double(v);
                } else if (kind == 'F') {
                    double v = 0;
                    complete = records.Le(v);
                    cell.Type = wcNumber;
                    cell.Value = v;
                } else {
                    quint8 textKind = 0;
                    complete = records.U8(textKind) && records.Text(text, maxCellBytes);
                    if (complete && !XlsTextCell(textKind, text, limits, cell)) {
                        return fail(CellTooLong(limits.MaxCellChars));
                    }
                }
                if (complete) {
                    if (!inSheet || row >= quint32(MaxSheetRows)) {
                        return fail(damaged);
                    }
                    if (!onCell(int(row), int(col), cell, cellError)) {
                        return fail(cellError);
                    }
                }
            } else if (kind == 'E') {
                quint32 code = 0;
                complete = records.Le(code) && records.Text(text, 4096);
                if (complete) {
                    switch (code) {
                    case XlsRead::xrNoSheetList:
                        return fail(QStringLiteral("The workbook %1 has no sheet list").arg(fileName));
                    case XlsRead::xrNoSheet:
                        return fail(QStringLiteral("The workbook %1 has no sheet %2").arg(fileName, text));
                    case XlsRead::xrSheetFailed:
                        return fail(QStringLiteral("The sheet %1 cannot be read").arg(text));
                    case XlsRead::xrTooManyCells:
                        return fail(QStringLiteral("The workbook has too many cells"));
                    case XlsRead::xrCellTooLong:
                        return fail(CellTooLong(limits.MaxCellChars));
                    default:
                        return fail(notReadable.arg(fileName, text));
                    }
                }
            } else if (kind == 'Z') {
                ended = true;
                break;
            } else {
                return fail(damaged);
            }
            if (records.Bad) {
                return fail(damaged);
            }
            if (!complete) {
                records.Rewind();
                break;
            }
        }
        records.Compact();
    }
    // A reader that stopped without its end mark, or did not end well, was stopped by the file (the
    // parsing library failed on it).
    const bool exitedWell = reader.Finish(false);
    if (!ended || !exitedWell || !records.AtEnd()) {
        return fail(damaged);
    }
    return true;
}

} // namespace

bool ReadXlsWorkbook(const QString &fileName, TWorkbookData &book, QString *error,
                     const TWorkbookLimits &limits, int onlySheet)
{
    book.Sheets.clear();
    qint64 budget = limits.MaxCells;
    TWorkbookSheet sheet;
    std::unique_ptr<TSheetBuilder> builder;
    auto endSheet = [&] {
        if (builder) {
            builder->Finish();
            builder.reset();
            book.Sheets.append(std::move(sheet));
            sheet = TWorkbookSheet();
        }
    };
    QString why;
    const bool read = ReadXlsCells(
        fileName, limits, onlySheet, why,
        [&](const QString &name) {
            endSheet();
            sheet.Name = name;
            builder = std::make_unique<TSheetBuilder>(sheet, budget);
            return true;
        },
        [&](int row, int col, const TWorkbookCell &cell, QString &e) {
            if (!builder->Put(row, col, cell)) {
                e = QStringLiteral("The workbook has too many cells");
                return false;
            }
            return true;
        });
    if (!read) {
        book.Sheets.clear();
        return SetError(error, why);
    }
    endSheet();
    if (book.Sheets.isEmpty()) {
        return SetError(error, QStringLiteral("The workbook %1 has no sheet").arg(fileName));
    }
    return true;
}

namespace WorkbookDetail {

// The conversion of an .xls sheet as the reader program sends its cells (see TRowStreamer): the program
// reads a sheet row by row, so the rows always come in order and any target takes the text as it comes.
// NotStreamed, with nothing written, for a file that is no .xls workbook.
TStreamed StreamXlsSheet(const QString &source, QIODevice &target, const QString &delimiter,
                         const TWorkbookLimits &limits, qint64 maxRecords, int sheetIndex,
                         const TWorkbookTextForm &form, QString &why)
{
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly) || !in.peek(8).startsWith(XlsSignature)) {
            return TStreamed::NotStreamed;
        }
    }
    if (target.write("\xEF\xBB\xBF", 3) != 3) {
        why = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
        return TStreamed::Failed;
    }
    qint64 budget = limits.MaxCells;
    std::optional<TRowStreamer> rows;
    const bool read = ReadXlsCells(
        source, limits, sheetIndex, why,
        [&](const QString &name) {
            if (rows) {
                return false; // one sheet was asked for
            }
            rows.emplace(target, delimiter, limits, maxRecords, budget, form);
            rows->SheetName = name;
            return true;
        },
        [&rows](int row, int col, const TWorkbookCell &cell, QString &e) {
            return rows->Put(row, col, cell, e);
        });
    if (!read) {
        return TStreamed::Failed;
    }
    if (!rows) {
        why = QStringLiteral("The workbook %1 has no sheet").arg(source);
        return TStreamed::Failed;
    }
    return rows->Finish(why) ? TStreamed::Done : TStreamed::Failed;
}

} // namespace WorkbookDetail
