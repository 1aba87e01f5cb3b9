#include "workbook.h"

#include "delimited.h"
#include "xlsreadproto.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int MaxSheetRows = 1048576;
// The first bytes of a compound file, the container of a legacy .xls workbook.
constexpr char XlsSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr int MaxSheetColumns = 16384;
constexpr int MaxCellChars = 32767;

[[noreturn]] void WorkbookFail(const QString &function, const QString &message)
{
    throw ERQException(QStringLiteral("TExcelWorkbook"), function, message);
}

QString LxwErrorText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

// --- Writing ----------------------------------------------------------------------------------------

TExcelWorkbook::TExcelWorkbook()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quor-workbook-XXXXXX"));
    if (!dir.isValid()) {
        WorkbookFail(QStringLiteral("Create"),
                     QStringLiteral("Cannot create a temporary folder: %1").arg(dir.errorString()));
    }
    dir.setAutoRemove(false);
    FTempDir = dir.path();
    FTempName = FTempDir + QStringLiteral("/book.xlsx");
    const QByteArray name = QFile::encodeName(FTempName);
    QByteArray tmp = QFile::encodeName(FTempDir);
    lxw_workbook_options options;
    std::memset(&options, 0, sizeof options);
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    FBook = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = FBook ? workbook_add_worksheet(FBook, nullptr) : nullptr;
    if (!sheet) {
        if (FBook) {
            workbook_close(FBook);
            FBook = nullptr;
        }
        QDir(FTempDir).removeRecursively();
        WorkbookFail(QStringLiteral("Create"), QStringLiteral("Cannot create a workbook"));
    }
    FSheet.reset(new TExcelSheet(this, sheet));
}

TExcelWorkbook::~TExcelWorkbook()
{
    if (FBook && !FFinished) {
        workbook_close(FBook);
    }
    FBook = nullptr;
    if (!FTempDir.isEmpty()) {
        QDir(FTempDir).removeRecursively();
    }
}

TExcelSheet *TExcelWorkbook::GetSheet(int index)
{
    return index == 0 ? FSheet.get() : nullptr;
}

lxw_format *TExcelWorkbook::BoldFormat()
{
    if (!FBold) {
        FBold = workbook_add_format(FBook);
        format_set_bold(FBold);
    }
    return FBold;
}

void TExcelWorkbook::Finish()
{
    if (FFinished) {
        return;
    }
    FFinished = true;
    const lxw_error error = workbook_close(FBook);
    FBook = nullptr;
    if (error != LXW_NO_ERROR) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot write the workbook: %1").arg(LxwErrorText(error)));
    }
}

void TExcelWorkbook::SaveTo(QIODevice &device)
{
    Finish();
    QFile file(FTempName);
    if (!file.open(QIODevice::ReadOnly)) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot read the workbook: %1").arg(file.errorString()));
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            WorkbookFail(QStringLiteral("SaveAs"),
                         QStringLiteral("Cannot read the workbook: %1").arg(file.errorString()));
        }
        if (n == 0) {
            break;
        }
        if (device.write(buffer, n) != n) {
            WorkbookFail(QStringLiteral("SaveAs"),
                         QStringLiteral("Cannot write the workbook: %1").arg(device.errorString()));
        }
    }
}

void TExcelWorkbook::SaveAs(const QString &fileName, TExcelFileFormat fileFormat)
{
    const int number = ExcelFileFormatNumber(fileFormat, fileName);
    if (number != xlFormatXLSX) {
        WorkbookFail(
            QStringLiteral("SaveAs"),
            QStringLiteral("Workbooks can only be saved as Open XML workbooks (.xlsx): %1").arg(fileName));
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    }
    SaveTo(file);
    if (!file.commit()) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    }
}

namespace {

// The number a cell's text stands for when the sheet would take it typed as a number and show the same
// text again ("5", "-12", "1.5"); NaN for any other text (a leading zero or sign, as phone numbers and codes
// have, a trailing zero of a fraction, more than 15 digits), which stays a text.
double SheetNumberOf(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{0,14}[1-9])?$"));
    if (text.size() > 17 || !plain.match(text).hasMatch()) {
        return std::nan("");
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && QString::number(value, 'g', 15) == text ? value : std::nan("");
}

} // namespace

void TExcelSheet::PutRow(const QStringList &texts, int &rowNumber, bool bold)
{
    if (!texts.isEmpty()) {
        if (FBook->FFinished) {
            WorkbookFail(QStringLiteral("PutRow"), QStringLiteral("The workbook is saved already"));
        }
        if (rowNumber < 1 || rowNumber > MaxSheetRows || texts.size() > MaxSheetColumns) {
            WorkbookFail(QStringLiteral("PutRow"),
                         QStringLiteral("Row %1 with %2 cells does not fit in a sheet")
                             .arg(QString::number(rowNumber), QString::number(texts.size())));
        }
        if (rowNumber <= FLastRow) {
            WorkbookFail(QStringLiteral("PutRow"),
                         QStringLiteral("Row %1 comes after row %2")
                             .arg(QString::number(rowNumber), QString::number(FLastRow)));
        }
        lxw_format *format = bold ? FBook->BoldFormat() : nullptr;
        const auto row = static_cast<lxw_row_t>(rowNumber - 1);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QString text = texts[i];
            if (text.size() > MaxCellChars) {
                WorkbookFail(QStringLiteral("PutRow"),
                             QStringLiteral("The text in %1 is longer than %2 characters")
                                 .arg(CellReference(rowNumber, int(i) + 1), QString::number(MaxCellChars)));
            }
            // A cell's line break is LF; other control characters cannot be
            // read back by every reader, so they become blanks.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            for (QChar &c : text) {
                if (c == u'\r') {
                    c = u'\n';
                } else if (c.unicode() < 32 && c != u'\n' && c != u'\t') {
                    c = u' ';
                }
            }
            const auto col = static_cast<lxw_col_t>(i);
            lxw_error error;
            if (text.isEmpty()) {
                error = bold ? worksheet_write_blank(FSheet, row, col, format) : LXW_NO_ERROR;
            } else if (const double number = SheetNumberOf(text); !std::isnan(number)) {
                error = worksheet_write_number(FSheet, row, col, number, format);
            } else {
                const QByteArray utf8 = text.toUtf8();
                error = worksheet_write_string(FSheet, row, col, utf8.constData(), format);
            }
            if (error != LXW_NO_ERROR) {
                WorkbookFail(QStringLiteral("PutRow"),
                             QStringLiteral("Cannot write %1: %2")
                                 .arg(CellReference(rowNumber, int(i) + 1), LxwErrorText(error)));
            }
        }
        FLastRow = rowNumber;
        FLastTexts = texts;
        FLastBold = bold;
    }
    ++rowNumber;
}

void TExcelSheet::MergeCells(int row, int firstCol, int lastCol)
{
    if (row != FLastRow || row < 1 || firstCol < 1 || lastCol <= firstCol || lastCol > MaxSheetColumns ||
        FBook->FFinished) {
        WorkbookFail(QStringLiteral("MergeCells"),
                     QStringLiteral("Cannot merge %1:%2")
                         .arg(CellReference(row, firstCol), CellReference(row, lastCol)));
    }
    const QString first = firstCol <= FLastTexts.size() ? FLastTexts[firstCol - 1] : QString();
    const QByteArray utf8 = first.toUtf8();
    const lxw_error error =
        worksheet_merge_range(FSheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(firstCol - 1),
                              static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(lastCol - 1),
                              utf8.constData(), FLastBold ? FBook->BoldFormat() : nullptr);
    if (error != LXW_NO_ERROR) {
        WorkbookFail(
            QStringLiteral("MergeCells"),
            QStringLiteral("Cannot merge %1:%2: %3")
                .arg(CellReference(row, firstCol), CellReference(row, lastCol), LxwErrorText(error)));
    }
}

// --- Cells and sheets -------------------------------------------------------------------------------

namespace {

QString NumberText(double value)
{
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    // Fifteen significant digits, a last digit of 5 rounded away from zero as QString::number rounds it
    // (which takes the slow road of big numbers for most values). Where the shortest text that reads back
    // as the value has at most 15 digits, the value is on no halfway point, and std::to_chars (halves to
    // even) gives the same text, several times faster.
    char shortest[32];
    const auto s = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    int digits = 0;
    for (const char *p = shortest; p < s.ptr && *p != 'e'; ++p) {
        digits += *p >= '0' && *p <= '9';
    }
    if (s.ec == std::errc() && digits <= 15) {
        char text[32];
        const auto g = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
        if (g.ec == std::errc()) {
            return QString::fromLatin1(text, g.ptr - text);
        }
    }
    return QString::number(value, 'g', 15);
}

QString DateText(double value)
{
    if (!IsValidDateTime(value)) {
        return NumberText(value);
    }
    // The texts show whole seconds: round to the nearest one, as a sheet shows them.
    const double rounded = std::round(value * 86400.0) / 86400.0;
    const double day = std::floor(rounded);
    const double time = rounded - day;
    if (time < 0.5 / 86400.0) {
        return DateToIsoStr(day);
    }
    if (day == 0) {
        return FormatDateTime(QStringLiteral("hh:nn:ss"), rounded);
    }
    return DateTimeToIsoStr(rounded);
}

} // namespace

QString TWorkbookCell::DisplayText() const
{
    switch (Type) {
    case wcEmpty:
        return QString();
    case wcText:
    case wcError:
        return Text;
    case wcNumber:
        return NumberText(Value);
    case wcDate:
        return DateText(Value);
    case wcBoolean:
        return Value != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return QString();
}

const TWorkbookCell &TWorkbookRow::operator[](qsizetype col) const
{
    static const TWorkbookCell empty;
    const auto it = std::lower_bound(FColumns.cbegin(), FColumns.cend(), col);
    if (it == FColumns.cend() || *it != col) {
        return empty;
    }
    return FCells[it - FColumns.cbegin()];
}

void TWorkbookRow::Put(int col, const TWorkbookCell &cell)
{
    if (!FColumns.isEmpty() && col <= FColumns.last()) {
        FOrdered = false;
    }
    FColumns.append(col);
    FCells.append(cell);
}

void TWorkbookRow::Normalize()
{
    if (FOrdered) {
        return;
    }
    FOrdered = true;
    // Stable order by column; of cells of one column the last one stays.
    QList<qsizetype> order(FColumns.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [this](qsizetype a, qsizetype b) { return FColumns[a] < FColumns[b]; });
    QList<int> columns;
    QList<TWorkbookCell> cells;
    columns.reserve(order.size());
    cells.reserve(order.size());
    for (const qsizetype i : order) {
        if (!columns.isEmpty() && columns.last() == FColumns[i]) {
            cells.last() = FCells[i];
        } else {
            columns.append(FColumns[i]);
            cells.append(FCells[i]);
        }
    }
    FColumns = std::move(columns);
    FCells = std::move(cells);
}

int TWorkbookSheet::ColumnCount() const
{
    qsizetype count = 0;
    for (const auto &row : Rows) {
        count = std::max(count, row.size());
    }
    return int(count);
}

QStringList TWorkbookSheet::RowTexts(int row) const
{
    QStringList texts;
    if (row >= 0 && row < Rows.size()) {
        const TWorkbookRow &cells = Rows[row];
        texts.reserve(cells.size());
        for (qsizetype i = 0; i < cells.FilledCount(); ++i) {
            while (texts.size() < cells.ColumnAt(i)) {
                texts.append(QString());
            }
            texts.append(cells.CellAt(i).DisplayText());
        }
    }
    return texts;
}

namespace {

const QString TooLargePrefix = QStringLiteral("The workbook is too large to import: ");

QString TooLarge(const QString &what)
{
    return TooLargePrefix + what;
}

QString CellTooLong(qint64 maxChars)
{
    return TooLarge(QStringLiteral("a cell holds more than %1 characters").arg(QString::number(maxChars)));
}

// The most bytes of XML a cell's text takes (each character a numeric reference of up to ten bytes), with
// room for tags: no text or tag of a sheet or of the shared strings is longer between two "<".
qint64 MaxRunBytes(qint64 maxCellChars)
{
    return maxCellChars * 10 + 65536;
}

// The longest stretch of the bytes without a "<".
qint64 LongestRun(const QByteArray &bytes)
{
    qint64 longest = 0;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (const void *lt = std::memchr(p, '<', std::size_t(end - p))) {
        longest = std::max<qint64>(longest, static_cast<const char *>(lt) - p);
        p = static_cast<const char *>(lt) + 1;
    }
    return std::max<qint64>(longest, end - p);
}

// The shared strings of a workbook kept together as UTF-8: a string is made when a cell takes it, so
// that millions of short strings take little more than their text.
class TSharedStrings
{
public:
    // False when the strings' text would pass what the offsets hold.
    bool Append(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        if (FText.size() + bytes.size() > qsizetype(std::numeric_limits<quint32>::max())) {
            return false;
        }
        FOffsets.push_back(quint32(FText.size()));
        FText += bytes;
        return true;
    }
    qsizetype size() const { return qsizetype(FOffsets.size()); }
    QString operator[](qsizetype i) const
    {
        const qsizetype from = FOffsets[std::size_t(i)];
        const qsizetype to = i + 1 < size() ? qsizetype(FOffsets[std::size_t(i) + 1]) : FText.size();
        return QString::fromUtf8(FText.constData() + from, to - from);
    }

private:
    QByteArray FText;
    std::vector<quint32> FOffsets;
};

// Builds a sheet from cells in any order, with the cell bound: only cells that
// hold something are kept and counted, and the rows up to the last one.
class TSheetBuilder
{
public:
    TSheetBuilder(TWorkbookSheet &sheet, qint64 &cellBudget) : FSheet(sheet), FBudget(cellBudget) {}

    // Row and column 0-based. False when the bound is exceeded.
    bool Put(int row, int col, const TWorkbookCell &cell)
    {
        if (cell.Type == wcEmpty) {
            return true;
        }
        auto &rows = FSheet.Rows;
        if (rows.size() <= row) {
            // Empty rows in between count against the bound like cells.
            FBudget -= (row + 1 - rows.size());
            if (FBudget < 0) {
                return false;
            }
            rows.resize(row + 1);
        }
        if (--FBudget < 0) {
            return false;
        }
        rows[row].Put(col, cell);
        return true;
    }

    void Finish()
    {
        for (TWorkbookRow &row : FSheet.Rows) {
            row.Normalize();
        }
        while (!FSheet.Rows.isEmpty() && FSheet.Rows.last().isEmpty()) {
            FSheet.Rows.removeLast();
        }
    }

private:
    TWorkbookSheet &FSheet;
    qint64 &FBudget;
};

// --- .xlsx package, in memory or read from its file as needed ---

struct TMemoryZip
{
    const QByteArray *Data = nullptr;
    QIODevice *Device = nullptr; // instead of Data: a file open for reading
    qint64 Pos = 0;
    qint64 Size() const { return Device ? Device->size() : Data->size(); }
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void *, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    auto *zip = static_cast<TMemoryZip *>(opaque);
    zip->Pos = 0;
    return zip;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *zip = static_cast<TMemoryZip *>(stream);
    const qint64 left = zip->Size() - zip->Pos;
    qint64 n = std::max<qint64>(0, std::min<qint64>(left, qint64(size)));
    if (zip->Device) {
        if (n > 0 && (zip->Device->pos() == zip->Pos || zip->Device->seek(zip->Pos))) {
            n = std::max<qint64>(0, zip->Device->read(static_cast<char *>(buf), n));
        } else {
            n = 0;
        }
    } else if (n > 0) {
        std::memcpy(buf, zip->Data->constData() + zip->Pos, size_t(n));
    }
    zip->Pos += n;
    return uLong(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<TMemoryZip *>(stream)->Pos);
}

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *zip = static_cast<TMemoryZip *>(stream);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = zip->Pos;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = zip->Size();
        break;
    default:
        return -1;
    }
    if (offset > ZPOS64_T(zip->Size())) {
        return -1;
    }
    const qint64 pos = base + qint64(offset);
    if (pos < 0 || pos > zip->Size()) {
        return -1;
    }
    zip->Pos = pos;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK MemError(voidpf, voidpf)
{
    return 0;
}

class TPackage
{
public:
    TPackage(const QByteArray &data, qint64 maxPartBytes) : FMaxPartBytes(maxPartBytes)
    {
        FZip.Data = &data;
        Open();
    }
    // The package read from its file as its parts are read, the file not held.
    TPackage(QIODevice &file, qint64 maxPartBytes) : FMaxPartBytes(maxPartBytes)
    {
        FZip.Device = &file;
        Open();
    }
    void Open()
    {
        zlib_filefunc64_def def;
        def.zopen64_file = MemOpen;
        def.zread_file = MemRead;
        def.zwrite_file = MemWrite;
        def.ztell64_file = MemTell;
        def.zseek64_file = MemSeek;
        def.zclose_file = MemClose;
        def.zerror_file = MemError;
        def.opaque = &FZip;
        FFile = unzOpen2_64("memory", &def);
    }
    ~TPackage()
    {
        if (FFile) {
            unzClose(FFile);
        }
    }
    TPackage(const TPackage &) = delete;
    TPackage &operator=(const TPackage &) = delete;

    bool IsOpen() const { return FFile != nullptr; }

    // A part's bytes; false when it is missing, damaged or too large.
    bool Read(const QString &name, QByteArray &bytes, QString &error)
    {
        bytes.clear();
        const QByteArray entry = name.toUtf8();
        if (unzLocateFile(FFile, entry.constData(), 2) != UNZ_OK) {
            error = QStringLiteral("The workbook has no part %1").arg(name);
            return false;
        }
        if (unzOpenCurrentFile(FFile) != UNZ_OK) {
            error = QStringLiteral("The part %1 cannot be opened").arg(name);
            return false;
        }
        char buffer[65536];
        bool ok = true;
        for (;;) {
            const int n = unzReadCurrentFile(FFile, buffer, sizeof buffer);
            if (n < 0) {
                error = QStringLiteral("The part %1 is damaged").arg(name);
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            if (bytes.size() + n > FMaxPartBytes) {
                error = QStringLiteral("The part %1 is too large").arg(name);
                ok = false;
                break;
            }
            bytes.append(buffer, n);
        }
        const int closed = unzCloseCurrentFile(FFile);
        if (ok && closed != UNZ_OK) {
            error = QStringLiteral("The part %1 is damaged").arg(name);
            ok = false;
        }
        if (!ok) {
            bytes.clear();
        }
        return ok;
    }

    // A part opened to be read a piece at a time (see TPartDevice); false when it is missing.
    bool OpenPart(const QString &name, QString &error)
    {
        const QByteArray entry = name.toUtf8();
        if (unzLocateFile(FFile, entry.constData(), 2) != UNZ_OK) {
            error = QStringLiteral("The workbook has no part %1").arg(name);
            return false;
        }
        if (unzOpenCurrentFile(FFile) != UNZ_OK) {
            error = QStringLiteral("The part %1 cannot be opened").arg(name);
            return false;
        }
        return true;
    }
    int ReadPart(char *buffer, unsigned size) { return unzReadCurrentFile(FFile, buffer, size); }
    bool ClosePart() { return unzCloseCurrentFile(FFile) == UNZ_OK; }
    qint64 MaxPartBytes() const { return FMaxPartBytes; }

private:
    TMemoryZip FZip;
    unzFile FFile = nullptr;
    qint64 FMaxPartBytes;
};

// One part of the package as a sequential device, decompressed as it is read, within maxBytes (the
// package's part bound when negative).
class TPartDevice : public QIODevice
{
public:
    TPartDevice(TPackage &package, const QString &name, qint64 maxBytes = -1)
        : FPackage(package), FName(name), FMaxBytes(maxBytes < 0 ? package.MaxPartBytes() : maxBytes)
    {
    }
    ~TPartDevice() override
    {
        if (FOpen) {
            FPackage.ClosePart();
        }
    }
    bool Start(QString &error)
    {
        FOpen = FPackage.OpenPart(FName, error);
        return FOpen && open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // A stretch of more than maxRun bytes without a "<" fails the part with failure: what an XML reader
    // gathers into one text or one tag is bounded so.
    void BoundRuns(qint64 maxRun, const QString &failure)
    {
        FMaxRun = maxRun;
        FRunFailure = failure;
    }
    // The part's own failure, empty when there was none.
    QString Failure() const { return FFailure; }
    // False (with the reason in Failure) when the part's end was damaged.
    bool Finish()
    {
        if (FOpen) {
            FOpen = false;
            if (!FPackage.ClosePart() && FFailure.isEmpty()) {
                FFailure = QStringLiteral("The part %1 is damaged").arg(FName);
            }
        }
        return FFailure.isEmpty();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!FOpen || !FFailure.isEmpty()) {
            return -1;
        }
        const int n = FPackage.ReadPart(data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            FFailure = QStringLiteral("The part %1 is damaged").arg(FName);
            return -1;
        }
        FRead += n;
        if (FRead > FMaxBytes) {
            FFailure = QStringLiteral("The part %1 is too large").arg(FName);
            return -1;
        }
        if (FMaxRun >= 0) {
            const char *p = data;
            const char *const end = data + n;
            while (const void *lt = std::memchr(p, '<', std::size_t(end - p))) {
                FRun += static_cast<const char *>(lt) - p;
                if (FRun > FMaxRun) {
                    break;
                }
                FRun = 0;
                p = static_cast<const char *>(lt) + 1;
            }
            if (FRun <= FMaxRun) {
                FRun += end - p;
            }
            if (FRun > FMaxRun) {
                FFailure = FRunFailure;
                return -1;
            }
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    TPackage &FPackage;
    QString FName;
    qint64 FMaxBytes;
    bool FOpen = false;
    qint64 FRead = 0;
    QString FFailure;
    qint64 FMaxRun = -1;
    qint64 FRun = 0;
    QString FRunFailure;
};

// The folder of a part ("xl/" of "xl/workbook.xml").
QString PartFolder(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of its source part.
QString ResolveTarget(const QString &folder, const QString &target)
{
    QString path = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString &piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".")) {
            continue;
        }
        if (piece == QLatin1String("..")) {
            if (!out.isEmpty()) {
                out.removeLast();
            }
            continue;
        }
        out.append(piece);
    }
    return out.join(u'/');
}

struct TRelationship
{
    QString Type;
    QString Target;
};

// Id -> relationship of a .rels part; empty when it is missing.
QHash<QString, TRelationship> ReadRelationships(TPackage &package, const QString &part, QString &error)
{
    QHash<QString, TRelationship> rels;
    QByteArray bytes;
    QString ignored;
    if (!package.Read(part, bytes, ignored)) {
        return rels;
    }
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto attrs = xml.attributes();
            rels.insert(attrs.value(QLatin1String("Id")).toString(),
                        {attrs.value(QLatin1String("Type")).toString(),
                         attrs.value(QLatin1String("Target")).toString()});
        }
    }
    if (xml.hasError()) {
        error = QStringLiteral("The part %1 is not valid: %2").arg(part, xml.errorString());
    }
    return rels;
}

// Each start element of an XML text in document order, with the reader.
template <typename F> bool ForEachElement(QXmlStreamReader &xml, F &&onStart)
{
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            onStart();
        }
    }
    return !xml.hasError();
}

// Text of an element with "_xHHHH_" escapes resolved (as the format writes
// characters that XML cannot hold).
QString UnescapeOoxml(const QString &text)
{
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item (<si> or <is>) the reader stands on: its <t>
// elements, phonetic runs left out. Leaves the reader at the item's end.
// The text of a string item (<si>, <is>) whose start was read. Beyond maxChars characters (escapes
// unfolded) the rest is not gathered: the text given is longer than maxChars and is refused by the caller.
QString ReadStringItem(QXmlStreamReader &xml, qint64 maxChars)
{
    QString text;
    int depth = 1;
    int phonetic = 0;
    // An escape (_x0009_) takes seven characters for one.
    const qint64 maxRaw = maxChars * 7;
    while (depth > 0 && !xml.atEnd() && text.size() <= maxRaw) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
                if (phonetic == 0) {
                    text += t;
                }
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            }
        }
    }
    return UnescapeOoxml(text);
}

bool IsDateFormatCode(QString code)
{
    // Drop quoted literals, escaped characters and bracketed parts other than elapsed times.
    QString plain;
    bool elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            if (!inner.isEmpty() && (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size() ||
                                     inner.count(u's') == inner.size())) {
                elapsed = true;
            }
            i = end < 0 ? code.size() : end;
        } else {
            plain += c.toLower();
        }
    }
    if (elapsed) {
        return true;
    }
    if (plain.contains(QLatin1String("general"))) {
        return false;
    }
    for (const QChar c : plain) {
        if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u's') {
            return true;
        }
    }
    return false;
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// For each cell style index: whether its number format shows a date.
QList<bool> ReadDateStyles(const QByteArray &bytes)
{
    QHash<int, bool> customDate;
    QList<bool> styles;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto attrs = xml.attributes();
                const int id = attrs.value(QLatin1String("numFmtId")).toInt();
                customDate.insert(id, IsDateFormatCode(attrs.value(QLatin1String("formatCode")).toString()));
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && name == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                styles.append(customDate.contains(id) ? customDate.value(id) : IsBuiltInDateFormat(id));
                if (styles.size() > 65536) {
                    break;
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return styles;
}

// "B12" -> row 11, column 1 (0-based); false for anything else.
bool ParseCellReference(QStringView ref, int &row, int &col)
{
    // The form writers give (ASCII letters, then up to seven digits) read at once; anything else below.
    {
        qsizetype i = 0;
        int column = 0;
        auto letter = [&](qsizetype k) {
            return (ref[k] >= u'A' && ref[k] <= u'Z') || (ref[k] >= u'a' && ref[k] <= u'z');
        };
        while (i < ref.size() && i < 3 && letter(i)) {
            column = column * 26 + ((ref[i].unicode() | 0x20) - u'a' + 1);
            ++i;
        }
        const qsizetype letters = i;
        int r = 0;
        while (i < ref.size() && i - letters < 7 && ref[i] >= u'0' && ref[i] <= u'9') {
            r = r * 10 + (ref[i].unicode() - u'0');
            ++i;
        }
        if (letters > 0 && i > letters && i == ref.size() && column <= MaxSheetColumns && r >= 1 &&
            r <= MaxSheetRows) {
            row = r - 1;
            col = column - 1;
            return true;
        }
    }
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        ++i;
    }
    const int column = ColumnNumber(ref.left(i).toString());
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (column < 1 || !ok || r < 1 || r > MaxSheetRows) {
        return false;
    }
    row = r - 1;
    col = column - 1;
    return true;
}

// A cell from its parts as the sheet gives them: its type ("t"), style ("s"), the text of its value
// (<v>) and of its inline string (<is>), each with whether it was there; false with the reason when the
// cell is not valid.
bool CellOfParts(QStringView type, int style, const QString &value, bool hasValue, const QString &inlineText,
                 bool hasInline, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
                 bool date1904,
                 qint64 maxCellChars, TWorkbookCell &cell, QString &error)
{
    if (value.size() > maxCellChars || inlineText.size() > maxCellChars) {
        error = CellTooLong(maxCellChars);
        return false;
    }
    if (type == QLatin1String("inlineStr")) {
        if (hasInline) {
            cell.Type = wcText;
            cell.Text = inlineText;
        }
    } else if (!hasValue) {
        // A cell with a style only, or a formula without a cached value.
    } else if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= sharedStrings.size()) {
            error = QStringLiteral("The shared string %1 does not exist").arg(value);
            return false;
        }
        cell.Type = wcText;
        cell.Text = sharedStrings[index];
    } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
        cell.Type = type == QLatin1String("e") ? wcError : wcText;
        cell.Text = UnescapeOoxml(value);
    } else if (type == QLatin1String("b")) {
        cell.Type = wcBoolean;
        cell.Value = value.trimmed() == QLatin1String("1") ? 1 : 0;
    } else if (type == QLatin1String("d")) {
        const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (dt.isValid()) {
            cell.Type = wcDate;
            cell.Value = QDateTimeToDateTime(dt);
        } else {
            cell.Type = wcText;
            cell.Text = value;
        }
    } else {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok) {
            cell.Type = wcText;
            cell.Text = value;
        } else if (style >= 0 && style < dateStyles.size() && dateStyles[style]) {
            cell.Type = wcDate;
            cell.Value = date1904 ? number + 1462 : number;
        } else {
            cell.Type = wcNumber;
            cell.Value = number;
        }
    }
    return true;
}

// The cells of a sheet's XML handed to Put(row, col, cell, error) in the order they come; false with the
// reason when a cell is not valid or Put refuses one (Put gives the reason).
template <typename PutCell>
bool ReadSheetCells(QXmlStreamReader &xml, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
                    bool date1904, qint64 maxCellChars, QString &error, PutCell &&put)
{
    int row = -1;
    int col = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("row")) {
            const auto r = xml.attributes().value(QLatin1String("r"));
            bool ok = false;
            const int number = r.toInt(&ok);
            if (r.isEmpty()) {
                ++row;
            } else if (ok && number >= 1 && number <= MaxSheetRows) {
                row = number - 1;
            } else {
                error = QStringLiteral("The row number %1 is not valid").arg(r.toString());
                return false;
            }
            col = -1;
            continue;
        }
        if (xml.name() != QLatin1String("c")) {
            continue;
        }
        if (row < 0) {
            row = 0;
        }
        const auto attrs = xml.attributes();
        const auto ref = attrs.value(QLatin1String("r"));
        if (ref.isEmpty()) {
            ++col;
        } else {
            int r = 0;
            if (!ParseCellReference(ref, r, col)) {
                error = QStringLiteral("The cell reference %1 is not valid").arg(ref.toString());
                return false;
            }
            row = r;
        }
        if (col >= MaxSheetColumns) {
            error = QStringLiteral("The sheet has too many columns");
            return false;
        }
        const QString type = attrs.value(QLatin1String("t")).toString();
        const int style = attrs.value(QLatin1String("s")).toInt();
        QString value;
        bool hasValue = false;
        QString inlineText;
        bool hasInline = false;
        // The cell's children: <v>, <is>, <f> and extensions.
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText(QXmlStreamReader::SkipChildElements);
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = ReadStringItem(xml, maxCellChars);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        TWorkbookCell cell;
        if (!CellOfParts(type, style, value, hasValue, inlineText, hasInline, sharedStrings, dateStyles, date1904,
                         maxCellChars, cell, error)) {
            return false;
        }
        if (!put(row, col, cell, error)) {
            return false;
        }
    }
    return true;
}

// A sheet's XML read straight from its bytes, for the form writers give: ASCII text without entity or
// character references, CDATA, comments, a DTD or processing instructions (the declaration aside),
// element names without a prefix. Anything else, and anything not well-formed, makes it give up
// (Unread) and the caller reads the sheet again with QXmlStreamReader, which reads all of XML and says
// what is wrong. Hands Put the same cells, in the same order, as ReadSheetCells.
class TPlainSheetReader
{
public:
    enum TResult { Read, Refused, Unread, PartFailed };

    explicit TPlainSheetReader(TPartDevice &device) : FDevice(device) {}

    // Unread where the part itself failed (damaged, too large) is PartFailed: the XML reader would fail
    // there too, with the part's own failure (TPartDevice::Failure).
    template <typename PutCell>
    TResult ReadCells(const TSharedStrings &sharedStrings, const QList<bool> &dateStyles, bool date1904,
                      qint64 maxCellChars, QString &error, PutCell &&put)
    {
        const TResult result = ReadCellsOf(sharedStrings, dateStyles, date1904, maxCellChars, error, put);
        return result == Unread && FHitEnd && !FDevice.Failure().isEmpty() ? PartFailed : result;
    }

private:
    enum TToken { tkStart, tkEnd, tkText, tkFinished, tkBad };
    struct TAttr
    {
        qsizetype Name = 0, NameSize = 0, Value = 0, ValueSize = 0;
    };
    // A short ASCII text as UTF-16 without an allocation.
    struct TShortText
    {
        char16_t Data[64];
        qsizetype Size = 0;
        QString Long;
        QStringView View() const { return Long.isNull() ? QStringView(Data, Size) : QStringView(Long); }
    };

    static constexpr qsizetype kChunk = 1 << 16;
    static constexpr qsizetype kMaxToken = 1 << 20;

    bool Fill()
    {
        if (FEnd || FBuf.size() - FTokenStart > kMaxToken) {
            return false;
        }
        const qsizetype had = FBuf.size();
        FBuf.resize(had + kChunk);
        const qint64 got = FDevice.read(FBuf.data() + had, kChunk);
        FBuf.resize(had + std::max<qint64>(got, 0));
        if (got <= 0) {
            FEnd = true;
        }
        return got > 0;
    }
    // The byte at I, reading more as needed; -1 at the part's end.
    int At(qsizetype I)
    {
        if (I < FBuf.size()) [[likely]] {
            return static_cast<unsigned char>(FBuf.constData()[I]);
        }
        return AtEnd(I);
    }
    Q_NEVER_INLINE int AtEnd(qsizetype I)
    {
        while (I >= FBuf.size()) {
            if (!Fill()) {
                FHitEnd = true;
                return -1;
            }
        }
        return static_cast<unsigned char>(FBuf.constData()[I]);
    }
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsNameChar(int c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }
    // Bytes that may stand anywhere this reader reads: printable ASCII, tab and line feed.
    static bool IsPlain(int c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n'; }
    QByteArrayView View(qsizetype From, qsizetype Size) const { return QByteArrayView(FBuf.constData() + From, Size); }
    QByteArrayView Name() const { return View(FName, FNameSize); }
    // Bytes compared without a call: the names this reader looks for are short.
    static bool Same(const char *Data, qsizetype Size, QByteArrayView Other)
    {
        if (Size != Other.size()) {
            return false;
        }
        for (qsizetype i = 0; i < Size; ++i) {
            if (Data[i] != Other.data()[i]) {
                return false;
            }
        }
        return true;
    }
    bool NameIs(QByteArrayView Other) const { return Same(FBuf.constData() + FName, FNameSize, Other); }
    // The value of the attribute without a prefix of that name; null when it has none.
    bool Attr(QByteArrayView Name, QByteArrayView &Value) const
    {
        for (const TAttr &a : FAttrs) {
            if (Same(FBuf.constData() + a.Name, a.NameSize, Name)) {
                Value = View(a.Value, a.ValueSize);
                return true;
            }
        }
        return false;
    }
    static void SetText(TShortText &Text, QByteArrayView Bytes)
    {
        if (Bytes.size() <= qsizetype(std::size(Text.Data))) {
            for (qsizetype i = 0; i < Bytes.size(); ++i) {
                Text.Data[i] = char16_t(static_cast<unsigned char>(Bytes[i]));
            }
            Text.Size = Bytes.size();
            Text.Long = QString();
        } else {
            Text.Long = QString::fromLatin1(Bytes.data(), Bytes.size());
        }
    }
    // A name from I on ([A-Za-z_][A-Za-z0-9._-]*, and one ":" when Prefixed may be); its end, -1 if none.
    qsizetype NameEnd(qsizetype I, qsizetype End, bool Prefixed, qsizetype &Colon) const
    {
        Colon = -1;
        if (I >= End || !IsNameStart(static_cast<unsigned char>(FBuf.at(I)))) {
            return -1;
        }
        ++I;
        while (I < End) {
            const int c = static_cast<unsigned char>(FBuf.at(I));
            if (c == ':' && Prefixed && Colon < 0 && I + 1 < End &&
                IsNameStart(static_cast<unsigned char>(FBuf.at(I + 1)))) {
                Colon = I;
                I += 2;
                continue;
            }
            if (!IsNameChar(c)) {
                break;
            }
            ++I;
        }
        return I;
    }
    bool Declared(QByteArrayView Prefix) const
    {
        if (Prefix == "xml") {
            return true;
        }
        return std::any_of(FPrefixes.begin(), FPrefixes.end(),
                           [&](const std::string &p) { return QByteArrayView(p.data(), qsizetype(p.size())) == Prefix; });
    }
    template <typename PutCell>
    TResult ReadCellsOf(const TSharedStrings &sharedStrings, const QList<bool> &dateStyles, bool date1904,
                        qint64 maxCellChars, QString &error, PutCell &put);
    TToken Next();
    TToken Tag();
    // The text of an element up to its end (its start read); false when it holds anything but text or
    // more than MaxChars characters (the XML reader then says what is wrong).
    bool ElementText(QString &Text, qint64 MaxChars);
    // Past the end of an element whose start was read.
    bool SkipElement();

    TPartDevice &FDevice;
    bool FHitEnd = false;
    QByteArray FBuf;
    qsizetype FPos = 0;
    qsizetype FTokenStart = 0;
    bool FEnd = false;
    bool FRootSeen = false;
    // The last token: a start tag's name and attributes, whether it closed itself; a text's bytes.
    qsizetype FName = 0, FNameSize = 0;
    std::vector<TAttr> FAttrs;
    bool FSelfClosing = false;
    qsizetype FText = 0, FTextSize = 0;
    std::vector<std::string> FStack;
    std::vector<std::size_t> FScopes; // FPrefixes' size before each open element
    std::vector<std::string> FPrefixes;
};

TPlainSheetReader::TToken TPlainSheetReader::Next()
{
    if (FPos > kChunk) {
        FBuf.remove(0, FPos);
        FPos = 0;
    }
    FTokenStart = FPos;
    const int c = At(FPos);
    if (c < 0) {
        return FRootSeen && FStack.empty() ? tkFinished : tkBad;
    }
    if (c == '<') {
        return Tag();
    }
    // Text up to the next tag: outside the root only blanks.
    qsizetype i = FPos;
    for (;;) {
        const int b = At(i);
        if (b < 0 || b == '<') {
            break;
        }
        // A CR is kept here (blanks between tags); a text that is read bails on it (line ends are normalized).
        if ((!IsPlain(b) && b != '\r') || b == '&' || b == ']' || (FStack.empty() && !IsSpace(b))) {
            return tkBad;
        }
        ++i;
    }
    FText = FPos;
    FTextSize = i - FPos;
    FPos = i;
    return tkText;
}

TPlainSheetReader::TToken TPlainSheetReader::Tag()
{
    const int c = At(FPos + 1);
    if (c == '?') {
        // The declaration, only at the start: ASCII, UTF-8 if it names an encoding.
        if (FPos != 0 || FRootSeen) {
            return tkBad;
        }
        qsizetype i = FPos + 2;
        while (!(At(i) == '?' && At(i + 1) == '>')) {
            if (At(i) < 0 || !IsPlain(At(i))) {
                return tkBad;
            }
            ++i;
        }
        const QByteArray decl = View(FPos, i - FPos).toByteArray().toLower();
        if (!decl.startsWith("<?xml ") ||
            (decl.contains("encoding") && !decl.contains("\"utf-8\"") && !decl.contains("'utf-8'"))) {
            return tkBad;
        }
        FPos = i + 2;
        return Next();
    }
    if (c == '!' || c < 0) {
        return tkBad;
    }
    // The whole tag: up to the ">" outside quotes.
    qsizetype end = FPos + 1;
    int quote = 0;
    for (;;) {
        const int b = At(end);
        if (b < 0 || !IsPlain(b) || b == '&') {
            return tkBad;
        }
        if (quote) {
            if (b == quote) {
                quote = 0;
            } else if (b == '<' || b == '\t' || b == '\n') {
                return tkBad; // not allowed, or changed by the attribute value's normalization
            }
        } else if (b == '"' || b == '\'') {
            quote = b;
        } else if (b == '>') {
            break;
        } else if (b == '<') {
            return tkBad;
        }
        ++end;
    }
    FPos = end + 1;
    qsizetype colon = -1;
    if (c == '/') {
        const qsizetype nameEnd = NameEnd(FTokenStart + 2, end, false, colon);
        if (nameEnd < 0 || FStack.empty()) {
            return tkBad;
        }
        for (qsizetype i = nameEnd; i < end; ++i) {
            if (!IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
                return tkBad;
            }
        }
        const QByteArrayView name = View(FTokenStart + 2, nameEnd - FTokenStart - 2);
        if (!Same(FStack.back().data(), qsizetype(FStack.back().size()), name)) {
            return tkBad;
        }
        FStack.pop_back();
        FPrefixes.resize(FScopes.back());
        FScopes.pop_back();
        FName = FTokenStart + 2;
        FNameSize = name.size();
        return tkEnd;
    }
    if (FStack.empty() && FRootSeen) {
        return tkBad; // a second root
    }
    const qsizetype nameEnd = NameEnd(FTokenStart + 1, end, false, colon);
    if (nameEnd < 0) {
        return tkBad;
    }
    FName = FTokenStart + 1;
    FNameSize = nameEnd - FName;
    FSelfClosing = FBuf.at(end - 1) == '/';
    const qsizetype attrsEnd = FSelfClosing ? end - 1 : end;
    FAttrs.clear();
    const std::size_t scope = FPrefixes.size();
    std::vector<qsizetype> prefixed; // attributes with a prefix: checked once every declaration is known
    qsizetype i = nameEnd;
    for (;;) {
        const qsizetype blanks = i;
        while (i < attrsEnd && IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
            ++i;
        }
        if (i >= attrsEnd) {
            break;
        }
        if (i == blanks) {
            return tkBad;
        }
        TAttr a;
        a.Name = i;
        i = NameEnd(i, attrsEnd, true, colon);
        if (i < 0) {
            return tkBad;
        }
        a.NameSize = i - a.Name;
        while (i < attrsEnd && IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
            ++i;
        }
        if (i >= attrsEnd || FBuf.at(i) != '=') {
            return tkBad;
        }
        ++i;
        while (i < attrsEnd && IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
            ++i;
        }
        if (i >= attrsEnd || (FBuf.at(i) != '"' && FBuf.at(i) != '\'')) {
            return tkBad;
        }
        const char q = FBuf.at(i);
        a.Value = ++i;
        while (i < attrsEnd && FBuf.at(i) != q) {
            ++i;
        }
        if (i >= attrsEnd) {
            return tkBad;
        }
        a.ValueSize = i - a.Value;
        ++i;
        const QByteArrayView name = View(a.Name, a.NameSize);
        for (const TAttr &other : FAttrs) {
            if (Same(FBuf.constData() + other.Name, other.NameSize, name)) {
                return tkBad; // an attribute twice
            }
        }
        if (colon >= 0) {
            const QByteArrayView prefix = View(a.Name, colon - a.Name);
            if (prefix == "xmlns") {
                const QByteArrayView declared = View(colon + 1, a.Name + a.NameSize - colon - 1);
                if (a.ValueSize == 0 || declared == "xml" || declared == "xmlns") {
                    return tkBad;
                }
                FPrefixes.emplace_back(declared.data(), std::size_t(declared.size()));
            } else {
                prefixed.push_back(qsizetype(FAttrs.size()));
            }
        }
        FAttrs.push_back(a);
    }
    // Every prefix declared; no two prefixed attributes of one local name (they may name one namespace).
    for (std::size_t k = 0; k < prefixed.size(); ++k) {
        const TAttr &a = FAttrs[std::size_t(prefixed[k])];
        const QByteArrayView name = View(a.Name, a.NameSize);
        const qsizetype at = name.indexOf(':');
        if (!Declared(name.first(at))) {
            return tkBad;
        }
        for (const TAttr &other : FAttrs) {
            const QByteArrayView otherName = View(other.Name, other.NameSize);
            const qsizetype otherAt = otherName.indexOf(':');
            if (&other != &a && otherName.sliced(otherAt + 1) == name.sliced(at + 1) && otherAt >= 0 &&
                otherName.first(otherAt) != "xmlns") {
                return tkBad;
            }
        }
    }
    FRootSeen = true;
    if (FSelfClosing) {
        FPrefixes.resize(scope);
    } else {
        FStack.emplace_back(FBuf.constData() + FName, std::size_t(FNameSize));
        FScopes.push_back(scope);
    }
    return tkStart;
}

bool TPlainSheetReader::ElementText(QString &Text, qint64 MaxChars)
{
    Text.clear();
    if (FSelfClosing) {
        return true;
    }
    for (;;) {
        switch (Next()) {
        case tkText:
            if (View(FText, FTextSize).contains('\r') || Text.size() + FTextSize > MaxChars) {
                return false;
            }
            Text += QLatin1String(FBuf.constData() + FText, FTextSize);
            break;
        case tkEnd:
            return true;
        default:
            return false;
        }
    }
}

bool TPlainSheetReader::SkipElement()
{
    if (FSelfClosing) {
        return true;
    }
    for (int depth = 1; depth > 0;) {
        switch (Next()) {
        case tkStart:
            if (!FSelfClosing) {
                ++depth;
            }
            break;
        case tkEnd:
            --depth;
            break;
        case tkText:
            break;
        default:
            return false;
        }
    }
    return true;
}

template <typename PutCell>
TPlainSheetReader::TResult TPlainSheetReader::ReadCellsOf(const TSharedStrings &sharedStrings,
                                                        const QList<bool> &dateStyles, bool date1904,
                                                        qint64 maxCellChars, QString &error, PutCell &put)
{
    int row = -1;
    int col = -1;
    // A cell's text as it stands, escapes (_x0009_, seven characters for one) not yet unfolded.
    const qint64 maxRaw = maxCellChars * 7;
    TShortText ref, type, style;
    QString value, inlineText;
    for (;;) {
        const TToken token = Next();
        if (token == tkFinished) {
            return Read;
        }
        if (token == tkBad) {
            return Unread;
        }
        if (token != tkStart) {
            continue;
        }
        QByteArrayView v;
        if (NameIs("row")) {
            const QString r = Attr("r", v) ? QString::fromLatin1(v.data(), v.size()) : QString();
            bool ok = false;
            const int number = r.toInt(&ok);
            if (r.isEmpty()) {
                ++row;
            } else if (ok && number >= 1 && number <= MaxSheetRows) {
                row = number - 1;
            } else {
                error = QStringLiteral("The row number %1 is not valid").arg(r);
                return Refused;
            }
            col = -1;
            continue;
        }
        if (!NameIs("c")) {
            continue;
        }
        if (row < 0) {
            row = 0;
        }
        SetText(ref, Attr("r", v) ? v : QByteArrayView());
        SetText(type, Attr("t", v) ? v : QByteArrayView());
        SetText(style, Attr("s", v) ? v : QByteArrayView());
        if (ref.View().isEmpty()) {
            ++col;
        } else {
            int r = 0;
            if (!ParseCellReference(ref.View(), r, col)) {
                error = QStringLiteral("The cell reference %1 is not valid").arg(ref.View().toString());
                return Refused;
            }
            row = r;
        }
        if (col >= MaxSheetColumns) {
            error = QStringLiteral("The sheet has too many columns");
            return Refused;
        }
        value.clear();
        inlineText.clear();
        bool hasValue = false;
        bool hasInline = false;
        // The cell's children: <v>, <is>, <f> and extensions.
        bool open = !FSelfClosing;
        while (open) {
            switch (Next()) {
            case tkStart:
                if (NameIs("v")) {
                    if (!ElementText(value, maxRaw)) {
                        return Unread;
                    }
                    hasValue = true;
                } else if (NameIs("is")) {
                    // The inline string: the texts of its <t> elements (no phonetic runs here).
                    QString text, piece;
                    for (int depth = FSelfClosing ? 0 : 1; depth > 0;) {
                        const TToken t = Next();
                        if (t == tkStart && NameIs("t")) {
                            if (!ElementText(piece, maxRaw) || text.size() + piece.size() > maxRaw) {
                                return Unread;
                            }
                            text += piece;
                        } else if (t == tkStart && NameIs("rPh")) {
                            return Unread;
                        } else if (t == tkStart) {
                            depth += FSelfClosing ? 0 : 1;
                        } else if (t == tkEnd) {
                            --depth;
                        } else if (t != tkText) {
                            return Unread;
                        }
                    }
                    inlineText = UnescapeOoxml(text);
                    hasInline = true;
                } else if (!SkipElement()) {
                    return Unread;
                }
                break;
            case tkEnd:
                open = false;
                break;
            case tkText:
                break;
            default:
                return Unread;
            }
        }
        TWorkbookCell cell;
        if (!CellOfParts(type.View(), style.View().toInt(), value, hasValue, inlineText, hasInline, sharedStrings,
                         dateStyles, date1904, maxCellChars, cell, error) ||
            !put(row, col, cell, error)) {
            return Refused;
        }
    }
}

bool ReadSheet(const QByteArray &bytes, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
               bool date1904, TWorkbookSheet &sheet, qint64 &cellBudget, qint64 maxCellChars, QString &error)
{
    TSheetBuilder builder(sheet, cellBudget);
    QXmlStreamReader xml(bytes);
    if (!ReadSheetCells(xml, sharedStrings, dateStyles, date1904, maxCellChars, error,
                        [&builder](int row, int col, const TWorkbookCell &cell, QString &why) {
                            if (!builder.Put(row, col, cell)) {
                                why = QStringLiteral("The workbook has too many cells");
                                return false;
                            }
                            return true;
                        })) {
        return false;
    }
    if (xml.hasError()) {
        error = QStringLiteral("The sheet %1 is not valid: %2").arg(sheet.Name, xml.errorString());
        return false;
    }
    builder.Finish();
    return true;
}

bool SetError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

// Reads a sheet's part as it likes instead of building the sheet: false with the reason.
using TXlsxSheetStream =
    std::function<bool(TPackage &package, const QString &part, const QString &name,
                       const TSharedStrings &shared,
                       const QList<bool> &dateStyles, bool date1904, qint64 &budget, QString &error)>;

static bool ReadXlsxPackage(TPackage &package, TWorkbookData &book, QString *error,
                            const TWorkbookLimits &limits, int onlySheet, const TXlsxSheetStream &stream)
{
    book.Sheets.clear();
    if (!package.IsOpen()) {
        return SetError(error, QStringLiteral("The file is not an Open XML workbook"));
    }
    QString why;
    // The workbook part, from the package relationships.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    const auto rootRels = ReadRelationships(package, QStringLiteral("_rels/.rels"), why);
    for (const TRelationship &rel : rootRels) {
        if (rel.Type.endsWith(QLatin1String("/officeDocument"))) {
            workbookPart = ResolveTarget(QString(), rel.Target);
            break;
        }
    }
    QByteArray bytes;
    if (!package.Read(workbookPart, bytes, why)) {
        return SetError(error, why);
    }
    const QString folder = PartFolder(workbookPart);
    const QString relsPart =
        folder + QStringLiteral("_rels/") + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
    why.clear();
    const auto rels = ReadRelationships(package, relsPart, why);
    if (!why.isEmpty()) {
        return SetError(error, why);
    }

    struct TSheetRef
    {
        QString Name;
        QString Part;
    };
    QList<TSheetRef> sheetRefs;
    bool date1904 = false;
    {
        QXmlStreamReader xml(bytes);
        const bool ok = ForEachElement(xml, [&] {
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = attrs.value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QString id;
                for (const auto &a : attrs) {
                    if (a.name() == QLatin1String("id")) {
                        id = a.value().toString();
                    }
                }
                const auto rel = rels.constFind(id);
                if (rel != rels.constEnd() && rel->Type.endsWith(QLatin1String("/worksheet"))) {
                    sheetRefs.append(
                        {attrs.value(QLatin1String("name")).toString(), ResolveTarget(folder, rel->Target)});
                }
            }
        });
        if (!ok) {
            return SetError(error,
                            QStringLiteral("The workbook part is not valid: %1").arg(xml.errorString()));
        }
    }
    if (sheetRefs.isEmpty()) {
        return SetError(error, QStringLiteral("The workbook has no sheet"));
    }
    if (onlySheet >= 0) {
        if (onlySheet >= sheetRefs.size()) {
            return SetError(
                error, QStringLiteral("The workbook has no sheet %1").arg(QString::number(onlySheet + 1)));
        }
        sheetRefs = {sheetRefs[onlySheet]};
    }

    QString sharedPart = folder + QStringLiteral("sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("styles.xml");
    for (const TRelationship &rel : rels) {
        if (rel.Type.endsWith(QLatin1String("/sharedStrings"))) {
            sharedPart = ResolveTarget(folder, rel.Target);
        } else if (rel.Type.endsWith(QLatin1String("/styles"))) {
            stylesPart = ResolveTarget(folder, rel.Target);
        }
    }

    qint64 budget = limits.MaxCells;
    // The shared strings read as they are decompressed (a missing part has none): neither the part nor
    // a text beyond a cell's bound is held.
    TSharedStrings shared;
    {
        TPartDevice device(package, sharedPart);
        QString missing;
        if (device.Start(missing)) {
            device.BoundRuns(MaxRunBytes(limits.MaxCellChars), CellTooLong(limits.MaxCellChars));
            QXmlStreamReader xml(&device);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                    const QString text = ReadStringItem(xml, limits.MaxCellChars);
                    if (text.size() > limits.MaxCellChars) {
                        return SetError(error, CellTooLong(limits.MaxCellChars));
                    }
                    if (--budget < 0 || !shared.Append(text)) {
                        return SetError(error, QStringLiteral("The workbook has too many strings"));
                    }
                }
            }
            if (!device.Finish() || (xml.hasError() && !device.Failure().isEmpty())) {
                return SetError(error, device.Failure());
            }
            if (xml.hasError()) {
                return SetError(
                    error, QStringLiteral("The shared strings are not valid: %1").arg(xml.errorString()));
            }
        }
    }
    budget = limits.MaxCells;
    QList<bool> dateStyles;
    if (package.Read(stylesPart, bytes, why)) {
        dateStyles = ReadDateStyles(bytes);
    }

    for (const TSheetRef &ref : sheetRefs) {
        if (stream) {
            bytes.clear();
            if (!stream(package, ref.Part, ref.Name, shared, dateStyles, date1904, budget, why)) {
                return SetError(error, why);
            }
            continue;
        }
        TWorkbookSheet sheet;
        sheet.Name = ref.Name;
        if (!package.Read(ref.Part, bytes, why)) {
            book.Sheets.clear();
            return SetError(error, why);
        }
        // The XML reader gathers a text whole: none is let grow beyond what a cell takes.
        if (LongestRun(bytes) > MaxRunBytes(limits.MaxCellChars)) {
            book.Sheets.clear();
            return SetError(error, CellTooLong(limits.MaxCellChars));
        }
        if (!ReadSheet(bytes, shared, dateStyles, date1904, sheet, budget, limits.MaxCellChars, why)) {
            book.Sheets.clear();
            return SetError(error, why);
        }
        book.Sheets.append(std::move(sheet));
    }
    return true;
}

bool ReadXlsxWorkbook(const QByteArray &data, TWorkbookData &book, QString *error,
                      const TWorkbookLimits &limits, int onlySheet)
{
    TPackage package(data, limits.MaxPartBytes);
    return ReadXlsxPackage(package, book, error, limits, onlySheet, {});
}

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

namespace {

// A limit's message with the file named.
QString NamedError(const QString &fileName, const QString &why)
{
    if (why.startsWith(TooLargePrefix)) {
        return QStringLiteral("The workbook %1 is too large to import: %2")
            .arg(fileName, why.mid(TooLargePrefix.size()));
    }
    return why;
}

// One row as a record with its line end; total counts the text so far against the text bound.
// With flatten every line break of a cell (CR LF, CR or LF) becomes a blank, so that a row is one line.
bool RecordOfRow(const TWorkbookRow &row, const QString &delimiter, const TWorkbookLimits &limits,
                 const QString &sheetName, qint64 &total, QString &record, QString &error, bool flatten)
{
    const QString lineEnd = QLatin1String(DelimitedRecordEnd);
    record.clear();
    int column = 0;
    for (qsizetype i = 0; i < row.FilledCount(); ++i) {
        QString text = row.CellAt(i).DisplayText();
        if (flatten) {
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(u'\r', u' ');
            text.replace(u'\n', u' ');
        }
        if (text.size() > limits.MaxCellChars) {
            error = CellTooLong(limits.MaxCellChars);
            return false;
        }
        // The empty cells before this one are separators only.
        const qint64 gap = qint64(row.ColumnAt(i) - column);
        if (total + record.size() + gap * delimiter.size() + text.size() > limits.MaxTextChars) {
            error = TooLarge(QStringLiteral("its sheet %1 makes more than %2 characters of text")
                                 .arg(sheetName, QString::number(limits.MaxTextChars)));
            return false;
        }
        for (qint64 g = 0; g < gap; ++g) {
            record += delimiter;
        }
        record += QuoteExportField(text, delimiter);
        column = row.ColumnAt(i);
    }
    record += lineEnd;
    total += record.size();
    if (total > limits.MaxTextChars) {
        error = TooLarge(QStringLiteral("its sheet %1 makes more than %2 characters of text")
                             .arg(sheetName, QString::number(limits.MaxTextChars)));
        return false;
    }
    return true;
}

// Writes a sheet's records to the sink, one record (with its line end) at a
// time; false with the reason when a limit is reached or the sink fails.
template <typename Sink>
bool ConvertSheet(const TWorkbookSheet &sheet, const QString &delimiter, const TWorkbookLimits &limits,
                  qint64 maxRecords, bool flatten, QString &error, Sink &&sink)
{
    const QString lineEnd = QLatin1String(DelimitedRecordEnd);
    // First the least the text can take (quotes aside): a sheet far beyond the
    // bound is refused before a character of it is written.
    qint64 total = 0;
    for (qsizetype r = 0; r < sheet.Rows.size() && (maxRecords < 0 || r < maxRecords); ++r) {
        const TWorkbookRow &row = sheet.Rows[r];
        total += lineEnd.size() + qint64(row.size() > 0 ? row.size() - 1 : 0) * delimiter.size();
        for (qsizetype i = 0; i < row.FilledCount() && total <= limits.MaxTextChars; ++i) {
            const TWorkbookCell &cell = row.CellAt(i);
            total += cell.Type == wcText || cell.Type == wcError ? cell.Text.size() : 1;
        }
        if (total > limits.MaxTextChars) {
            error = TooLarge(QStringLiteral("its sheet %1 makes more than %2 characters of text")
                                 .arg(sheet.Name, QString::number(limits.MaxTextChars)));
            return false;
        }
    }
    total = 0;
    QString record;
    for (qsizetype r = 0; r < sheet.Rows.size() && (maxRecords < 0 || r < maxRecords); ++r) {
        if (!RecordOfRow(sheet.Rows[r], delimiter, limits, sheet.Name, total, record, error, flatten) ||
            !sink(record)) {
            return false;
        }
    }
    return true;
}

// Rows of one sheet converted and written to a device as they are read, so that the memory the
// conversion takes is bounded by the longest row: the rows must come in order (a sheet whose rows do not
// is converted whole instead). The cell bound counts as TSheetBuilder counts; the text bound is checked
// as the text grows. The text is not held, so it may pass the bound of a held text by up to
// StreamedBytesPerCell characters for each cell counted so far (within MaxStreamedTextChars): a string
// that many cells repeat is still bounded as a held text is.
class TRowStreamer
{
public:
    TRowStreamer(QIODevice &target, const QString &delimiter, const TWorkbookLimits &limits,
                 qint64 maxRecords, qint64 &cellBudget, bool flatten)
        : FTarget(target), FDelimiter(delimiter), FLimits(limits), FMaxRecords(maxRecords),
          FBudget(cellBudget), FFlatten(flatten), FBudgetAtStart(cellBudget)
    {
    }

    QString SheetName;
    bool OutOfOrder = false;
    bool Enough = false; // the records asked for are written; the rest is only checked

    bool Put(int row, int col, const TWorkbookCell &cell, QString &error)
    {
        if (cell.Type == wcEmpty) {
            return true;
        }
        if (row < FRowIndex) {
            OutOfOrder = true;
            error = QStringLiteral("The rows of the sheet %1 are not in order").arg(SheetName);
            return false;
        }
        if (row > FRowIndex) {
            if (!FlushRow(error)) {
                return false;
            }
            // Empty rows in between count against the bound like cells.
            FBudget -= row - FRowIndex;
            if (FBudget < 0) {
                error = QStringLiteral("The workbook has too many cells");
                return false;
            }
            for (int r = FRowIndex + 1; r < row; ++r) {
                if (!Write(TWorkbookRow(), error)) {
                    return false;
                }
            }
            FRowIndex = row;
        }
        if (--FBudget < 0) {
            error = QStringLiteral("The workbook has too many cells");
            return false;
        }
        FRow.Put(col, cell);
        FRowFilled = true;
        return true;
    }

    // The last row and what is pending written.
    bool Finish(QString &error) { return FlushRow(error) && Flush(error); }

private:
    bool FlushRow(QString &error)
    {
        if (!FRowFilled) {
            return true;
        }
        FRow.Normalize();
        const bool ok = Write(FRow, error);
        FRow = TWorkbookRow();
        FRowFilled = false;
        return ok;
    }
    bool Write(const TWorkbookRow &row, QString &error)
    {
        if (Enough) {
            return true; // the rows after the records asked for are read and checked, not written
        }
        const qint64 cells = FBudgetAtStart - FBudget;
        FLimits.MaxTextChars =
            std::max(FHeldText, std::min(FMaxText, cells * TWorkbookLimits::StreamedBytesPerCell));
        if (!RecordOfRow(row, FDelimiter, FLimits, SheetName, FTotal, FRecord, error, FFlatten)) {
            return false;
        }
        FPending += FRecord.toUtf8();
        if (FPending.size() >= (1 << 16) && !Flush(error)) {
            return false;
        }
        if (FMaxRecords >= 0 && ++FRecords >= FMaxRecords) {
            Enough = true;
        }
        return true;
    }
    bool Flush(QString &error)
    {
        if (FTarget.write(FPending) != FPending.size()) {
            error = QStringLiteral("Cannot write the converted text: %1").arg(FTarget.errorString());
            return false;
        }
        FPending.clear();
        return true;
    }

    QIODevice &FTarget;
    QString FDelimiter;
    TWorkbookLimits FLimits;
    qint64 FMaxRecords;
    qint64 &FBudget;
    bool FFlatten;
    qint64 FBudgetAtStart;
    qint64 FHeldText = FLimits.MaxTextChars;
    qint64 FMaxText = FLimits.MaxStreamedTextChars();
    qint64 FTotal = 0;
    qint64 FRecords = 0;
    int FRowIndex = -1;
    TWorkbookRow FRow;
    bool FRowFilled = false;
    QString FRecord;
    QByteArray FPending;
};

} // namespace

bool ReadWorkbookFile(const QString &fileName, TWorkbookData &book, QString *error,
                      const TWorkbookLimits &limits, int onlySheet)
{
    book.Sheets.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return SetError(error, QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    }
    const QByteArray head = file.peek(8);
    QString why;
    bool ok = false;
    if (head.startsWith(XlsSignature)) {
        file.close();
        ok = ReadXlsWorkbook(fileName, book, &why, limits, onlySheet);
    } else if (!head.startsWith("PK")) {
        return SetError(error, QStringLiteral("The file %1 is not a workbook").arg(fileName));
    } else if (file.size() > limits.MaxPartBytes) {
        return SetError(error, QStringLiteral("The file %1 is too large").arg(fileName));
    } else {
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return SetError(error, QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
        }
        ok = ReadXlsxWorkbook(data, book, &why, limits, onlySheet);
    }
    return ok || SetError(error, NamedError(fileName, why));
}

QString WorkbookSheetToText(const TWorkbookSheet &sheet, const QString &delimiter,
                            const TWorkbookLimits &limits, QString *error)
{
    QString text;
    QString why;
    if (!ConvertSheet(sheet, delimiter, limits, -1, false, why, [&](const QString &record) {
            text += record;
            return true;
        })) {
        SetError(error, why);
        return QString();
    }
    return text;
}

bool WriteWorkbookSheetText(const TWorkbookSheet &sheet, QIODevice &device, const QString &delimiter,
                            const TWorkbookLimits &limits, QString *error, qint64 maxRecords,
                            bool lineBreaksAsBlanks)
{
    QString why;
    QByteArray pending;
    auto flush = [&] {
        if (device.write(pending) != pending.size()) {
            why = QStringLiteral("Cannot write the converted text: %1").arg(device.errorString());
            return false;
        }
        pending.clear();
        return true;
    };
    const bool ok = ConvertSheet(sheet, delimiter, limits, maxRecords, lineBreaksAsBlanks, why,
                                 [&](const QString &record) {
        pending += record.toUtf8();
        return pending.size() < (1 << 16) || flush();
    });
    return (ok && flush()) || SetError(error, why);
}

namespace {

enum class TStreamed { Done, Failed, NotStreamed };

// The conversion of an .xlsx sheet as it is read (see TRowStreamer); NotStreamed, with the target as it
// was, for a file that is no .xlsx package or a sheet whose rows are not in order.
TStreamed StreamXlsxSheet(const QString &source, QIODevice &target, const QString &delimiter,
                          const TWorkbookLimits &limits, qint64 maxRecords, int sheetIndex, bool flatten,
                          QString &why)
{
    auto *file = qobject_cast<QFileDevice *>(&target);
    if (!file || file->isSequential()) {
        return TStreamed::NotStreamed; // a target that cannot be emptied again
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !in.peek(2).startsWith("PK") || in.size() > limits.MaxPartBytes ||
        in.isSequential()) {
        return TStreamed::NotStreamed;
    }
    // The package is read from its file as its parts are read.
    TPackage fromFile(in, limits.MaxPartBytes);
    const qint64 start = target.pos();
    if (target.write("\xEF\xBB\xBF", 3) != 3) {
        why = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
        return TStreamed::Failed;
    }
    bool outOfOrder = false;
    bool any = false;
    TWorkbookData book;
    const bool ok = ReadXlsxPackage(
        fromFile, book, &why, limits, sheetIndex,
        [&](TPackage &package, const QString &part, const QString &name, const TSharedStrings &shared,
            const QList<bool> &dateStyles, bool date1904, qint64 &budget, QString &error) {
            any = true;
            // The sheet's bytes read directly where they take the plain form; else again from its start
            // with the XML reader.
            const qint64 sheetStart = target.pos();
            const qint64 budgetAtStart = budget;
            {
                TPartDevice device(package, part, limits.MaxStreamedPartBytes());
                if (!device.Start(error)) {
                    return false;
                }
                TRowStreamer rows(target, delimiter, limits, maxRecords, budget, flatten);
                rows.SheetName = name;
                TPlainSheetReader plain(device);
                switch (plain.ReadCells(shared, dateStyles, date1904, limits.MaxCellChars, error,
                                        [&rows](int row, int col, const TWorkbookCell &cell, QString &e) {
                                            return rows.Put(row, col, cell, e);
                                        })) {
                case TPlainSheetReader::Read:
                    if (!device.Finish()) {
                        error = device.Failure();
                        return false;
                    }
                    return rows.Finish(error);
                case TPlainSheetReader::Refused:
                    outOfOrder = rows.OutOfOrder;
                    return false;
                case TPlainSheetReader::PartFailed:
                    device.Finish();
                    error = device.Failure();
                    return false;
                case TPlainSheetReader::Unread:
                    break;
                }
            }
            error.clear();
            budget = budgetAtStart;
            if (!file->resize(sheetStart) || !target.seek(sheetStart)) {
                error = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
                return false;
            }
            TPartDevice device(package, part, limits.MaxStreamedPartBytes());
            if (!device.Start(error)) {
                return false;
            }
            // The XML reader gathers a text whole: none is let grow beyond what a cell takes.
            device.BoundRuns(MaxRunBytes(limits.MaxCellChars), CellTooLong(limits.MaxCellChars));
            TRowStreamer rows(target, delimiter, limits, maxRecords, budget, flatten);
            rows.SheetName = name;
            QXmlStreamReader xml(&device);
            const bool read = ReadSheetCells(xml, shared, dateStyles, date1904, limits.MaxCellChars, error,
                                             [&rows](int row, int col, const TWorkbookCell &cell,
                                                     QString &e) { return rows.Put(row, col, cell, e); });
            if (!read) {
                outOfOrder = rows.OutOfOrder;
                return false;
            }
            if (!device.Finish() || (xml.hasError() && !device.Failure().isEmpty())) {
                error = device.Failure();
                return false;
            }
            if (xml.hasError()) {
                error = QStringLiteral("The sheet %1 is not valid: %2").arg(name, xml.errorString());
                return false;
            }
            return rows.Finish(error);
        });
    if (ok && any) {
        return TStreamed::Done;
    }
    if (ok || outOfOrder) {
        // No sheet (the whole reading says why) or rows out of order: the target emptied again.
        if (!file->resize(start) || !target.seek(start)) {
            why = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
            return TStreamed::Failed;
        }
        return TStreamed::NotStreamed;
    }
    return TStreamed::Failed;
}

// The conversion of an .xls sheet as the reader program sends its cells (see TRowStreamer): the program
// reads a sheet row by row, so the rows always come in order and any target takes the text as it comes.
// NotStreamed, with nothing written, for a file that is no .xls workbook.
TStreamed StreamXlsSheet(const QString &source, QIODevice &target, const QString &delimiter,
                         const TWorkbookLimits &limits, qint64 maxRecords, int sheetIndex, bool flatten,
                         QString &why)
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
            rows.emplace(target, delimiter, limits, maxRecords, budget, flatten);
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

} // namespace

bool WorkbookToDelimitedText(const QString &source, QIODevice &target, QString *error, int sheetIndex,
                             const QString &delimiter, const TWorkbookLimits &limits, qint64 maxRecords,
                             bool lineBreaksAsBlanks)
{
    TWorkbookData book;
    QString why;
    if (sheetIndex < 0) {
        return SetError(
            error,
            QStringLiteral("The workbook %1 has no sheet %2").arg(source, QString::number(sheetIndex + 1)));
    }
    // An .xls sheet, and an .xlsx sheet whose rows come in order, is converted as it is read.
    TStreamed streamed =
        StreamXlsSheet(source, target, delimiter, limits, maxRecords, sheetIndex, lineBreaksAsBlanks, why);
    if (streamed == TStreamed::NotStreamed) {
        streamed = StreamXlsxSheet(source, target, delimiter, limits, maxRecords, sheetIndex,
                                   lineBreaksAsBlanks, why);
    }
    switch (streamed) {
    case TStreamed::Done:
        return true;
    case TStreamed::Failed:
        why = NamedError(source, why);
        LogError(QStringLiteral("TExcelWorkbook"), QStringLiteral("WorkbookToDelimitedText"), why);
        return SetError(error, why);
    case TStreamed::NotStreamed:
        break;
    }
    why.clear();
    if (!ReadWorkbookFile(source, book, &why, limits, sheetIndex) || book.Sheets.isEmpty()) {
        if (why.isEmpty()) {
            why = QStringLiteral("The workbook %1 has no sheet %2")
                      .arg(source, QString::number(sheetIndex + 1));
        }
        LogError(QStringLiteral("TExcelWorkbook"), QStringLiteral("WorkbookToDelimitedText"), why);
        return SetError(error, why);
    }
    if (target.write("\xEF\xBB\xBF", 3) != 3) {
        return SetError(error,
                        QStringLiteral("Cannot write the converted text: %1").arg(target.errorString()));
    }
    if (!WriteWorkbookSheetText(book.Sheets.first(), target, delimiter, limits, &why, maxRecords,
                                lineBreaksAsBlanks)) {
        why = NamedError(source, why);
        LogError(QStringLiteral("TExcelWorkbook"), QStringLiteral("WorkbookToDelimitedText"), why);
        return SetError(error, why);
    }
    return true;
}

bool WorkbookToDelimitedText(const QString &source, const QString &target, QString *error, int sheetIndex,
                             const QString &delimiter, const TWorkbookLimits &limits)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return SetError(error, QStringLiteral("Cannot create %1: %2").arg(target, file.errorString()));
    }
    if (!WorkbookToDelimitedText(source, file, error, sheetIndex, delimiter, limits)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        return SetError(error, QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()));
    }
    return true;
}
