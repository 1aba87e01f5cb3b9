#pragma once

// What the workbook readers and the conversion to text share: the bounds of a sheet, the texts of the
// errors they give, the builders that gather a sheet's cells and the record loop that writes its rows as
// text. Only the workbook's own files include it.

#include "workbook.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace WorkbookDetail {

constexpr int MaxSheetRows = 1048576;
// The first bytes of a compound file, the container of a legacy .xls workbook.
constexpr char XlsSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr int MaxSheetColumns = 16384;

// --- Error texts ---

inline const QString TooLargePrefix = QStringLiteral("The workbook is too large to import: ");

inline QString TooLarge(const QString &what)
{
    return TooLargePrefix + what;
}

inline QString CellTooLong(qint64 maxChars)
{
    return TooLarge(QStringLiteral("a cell holds more than %1 characters").arg(QString::number(maxChars)));
}

inline bool SetError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
    return false;
}

// A limit's message with the file named.
inline QString NamedError(const QString &fileName, const QString &why)
{
    if (why.startsWith(TooLargePrefix)) {
        return QStringLiteral("The workbook %1 is too large to import: %2")
            .arg(fileName, why.mid(TooLargePrefix.size()));
    }
    return why;
}

// --- Bounds of a text run ---

// The most bytes of XML a cell's text takes (each character a numeric reference of up to ten bytes), with
// room for tags: no text or tag of a sheet or of the shared strings is longer between two "<".
inline qint64 MaxRunBytes(qint64 maxCellChars)
{
    return maxCellChars * 10 + 65536;
}

// The longest stretch of the bytes without a "<".
inline qint64 LongestRun(const QByteArray &bytes)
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

// --- Cells gathered into sheets ---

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

// --- The record loop ---

// One row as a record with its line end; total counts the text so far against the text bound.
// The cells are written in the form asked: with its LineBreaksAsBlanks every line break of a cell (CR LF,
// CR or LF) becomes a blank, so that a row is one line.
bool RecordOfRow(const TWorkbookRow &row, const QString &delimiter, const TWorkbookLimits &limits,
                 const QString &sheetName, qint64 &total, QString &record, QString &error,
                 const TWorkbookTextForm &form);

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
                 qint64 maxRecords, qint64 &cellBudget, const TWorkbookTextForm &form)
        : FTarget(target), FDelimiter(delimiter), FLimits(limits), FMaxRecords(maxRecords),
          FBudget(cellBudget), FForm(form), FBudgetAtStart(cellBudget)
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
        if (!RecordOfRow(row, FDelimiter, FLimits, SheetName, FTotal, FRecord, error, FForm)) {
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
    TWorkbookTextForm FForm;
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

// --- Conversion as a sheet is read ---

enum class TStreamed { Done, Failed, NotStreamed };

// The conversion of an .xlsx sheet as it is read (see TRowStreamer); NotStreamed, with the target as it
// was, for a file that is no .xlsx package or a sheet whose rows are not in order.
TStreamed StreamXlsxSheet(const QString &source, QIODevice &target, const QString &delimiter,
                          const TWorkbookLimits &limits, qint64 maxRecords, int sheetIndex,
                          const TWorkbookTextForm &form, QString &why);

// The conversion of an .xls sheet as the reader program sends its cells (see TRowStreamer): the program
// reads a sheet row by row, so the rows always come in order and any target takes the text as it comes.
// NotStreamed, with nothing written, for a file that is no .xls workbook.
TStreamed StreamXlsSheet(const QString &source, QIODevice &target, const QString &delimiter,
                         const TWorkbookLimits &limits, qint64 maxRecords, int sheetIndex,
                         const TWorkbookTextForm &form, QString &why);

} // namespace WorkbookDetail
