#pragma once

// Workbooks without a spreadsheet program: a writer of Open XML workbooks
// (.xlsx) of one sheet, readers of .xlsx and legacy .xls workbooks, and the
// conversion of a workbook sheet to delimited text that every import reads.

#include "datafiletypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>

class QIODevice;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class TExcelWorkbook;

// --- Writing ----------------------------------------------------------------------------------------

// One sheet of a workbook being written. Rows go in ascending order.
class TExcelSheet
{
public:
    // Writes the texts as one row at rowNumber (1-based), bold or not, and
    // advances rowNumber; an empty list writes nothing and still advances it.
    // Texts are written as texts; CR LF and a lone CR become the cell line
    // break LF, other control characters but tab become blanks.
    // Raises ERQException when the row is beyond the sheet, a row above the
    // last written one, or a text longer than a cell holds.
    void PutRow(const QStringList &texts, int &rowNumber, bool bold);
    // Merges the cells of the last written row from firstCol to lastCol
    // (1-based); the merged cell shows the first cell's text.
    void MergeCells(int row, int firstCol, int lastCol);

private:
    friend class TExcelWorkbook;
    explicit TExcelSheet(TExcelWorkbook *book, lxw_worksheet *sheet) : FBook(book), FSheet(sheet) {}

    TExcelWorkbook *FBook;
    lxw_worksheet *FSheet;
    int FLastRow = 0;
    QStringList FLastTexts;
    bool FLastBold = false;
};

// A new workbook of one sheet, streamed to a temporary file until it is saved.
class TExcelWorkbook
{
public:
    // Raises ERQException when the temporary file cannot be made.
    TExcelWorkbook();
    ~TExcelWorkbook();
    TExcelWorkbook(const TExcelWorkbook &) = delete;
    TExcelWorkbook &operator=(const TExcelWorkbook &) = delete;

    // The sheet of an index, or nullptr: the workbook has exactly one sheet (index 0).
    TExcelSheet *GetSheet(int index);

    // Finishes the workbook and writes it to the device (the workbook takes no
    // further rows). Raises ERQException when finishing or writing fails.
    void SaveTo(QIODevice &device);
    // Saves the workbook as fileName through a safe replacement (an existing
    // file survives a failed save). Only the Open XML format can be written:
    // xlfNone with an extension other than .xls, .txt, .csv, .htm, .html, or
    // xlfXLSX; anything else raises ERQException, as does a failed write.
    void SaveAs(const QString &fileName, TExcelFileFormat fileFormat = xlfNone);

private:
    friend class TExcelSheet;
    lxw_format *BoldFormat();
    void Finish();

    QString FTempDir;
    QString FTempName;
    lxw_workbook *FBook = nullptr;
    lxw_format *FBold = nullptr;
    std::unique_ptr<TExcelSheet> FSheet;
    bool FFinished = false;
};

// --- Reading ----------------------------------------------------------------------------------------

enum TWorkbookCellType { wcEmpty, wcText, wcNumber, wcDate, wcBoolean, wcError };

// The text a date cell becomes.
enum TWorkbookDateText {
    // "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss", or "hh:nn:ss" for a time of day only.
    wdIso,
    // The server's date-time "yyyymmdd hh:nn:ss" (a date alone at 00:00:00), or "hh:nn:ss" for a time of
    // day only: what the campaign record import reads as a start time or a date-time field.
    wdServer,
};

struct TWorkbookCell
{
    TWorkbookCellType Type = wcEmpty;
    QString Text;     // wcText, wcError: the text
    double Value = 0; // wcNumber: the number; wcDate: a TDateTime; wcBoolean: 0 or 1

    // The text a delimited conversion writes: numbers in the shortest form
    // (15 significant digits), date cells to the nearest second in the
    // form dates names,
    // booleans "TRUE"/"FALSE"; a text as it is.
    QString DisplayText(TWorkbookDateText dates = wdIso) const;
    bool operator==(const TWorkbookCell &other) const = default;
};

// The cells of one row that hold something, by column (0-based). Cells are
// stored as they come; Normalize orders them (a later cell of the same column
// wins). Reading by column gives wcEmpty for a column without a cell.
class TWorkbookRow
{
public:
    // The last column with a cell plus one (0 for a row without cells).
    qsizetype size() const { return FColumns.isEmpty() ? 0 : FColumns.last() + 1; }
    bool isEmpty() const { return FColumns.isEmpty(); }
    const TWorkbookCell &operator[](qsizetype col) const;
    const TWorkbookCell &at(qsizetype col) const { return (*this)[col]; }

    // The cells that are there, in column order.
    qsizetype FilledCount() const { return FColumns.size(); }
    int ColumnAt(qsizetype index) const { return FColumns[index]; }
    const TWorkbookCell &CellAt(qsizetype index) const { return FCells[index]; }

    void Put(int col, const TWorkbookCell &cell);
    void Normalize();
    bool operator==(const TWorkbookRow &other) const = default;

private:
    QList<int> FColumns;
    QList<TWorkbookCell> FCells;
    bool FOrdered = true;
};

struct TWorkbookSheet
{
    QString Name;
    // Row i is sheet row i + 1, with the cells it holds (rows without cells
    // between others are empty rows); trailing empty rows are dropped.
    QList<TWorkbookRow> Rows;

    int ColumnCount() const;
    // The row's texts from column A up to its last cell.
    QStringList RowTexts(int row) const;
};

struct TWorkbookData
{
    QList<TWorkbookSheet> Sheets;
};

// Bounds that keep a hostile file from exhausting memory and time.
struct TWorkbookLimits
{
    qint64 MaxPartBytes = 512LL * 1024 * 1024; // uncompressed size of one part of the package
    // Cells that hold something, and rows up to the last one that does, of all sheets read.
    qint64 MaxCells = 50LL * 1000 * 1000;
    // The text one cell may hold (the format's own bound of a cell).
    qint64 MaxCellChars = 32767;
    // The delimited text a sheet converts to, separators and line ends included.
    qint64 MaxTextChars = 256LL * 1024 * 1024;

    // A sheet converted as it is read is never held whole, so its part and its text are bounded by the
    // cells allowed instead: StreamedBytesPerCell bytes of XML for each, and as many characters of text
    // for each cell the sheet has (so at most MaxStreamedTextChars), never less than the bounds of what is
    // held.
    static constexpr qint64 StreamedBytesPerCell = 48;
    qint64 MaxStreamedPartBytes() const { return std::max(MaxPartBytes, MaxCells * StreamedBytesPerCell); }
    qint64 MaxStreamedTextChars() const { return std::max(MaxTextChars, MaxCells * StreamedBytesPerCell); }
};

// An .xlsx package held in memory. False (with the reason in error) for
// anything that is not a readable workbook. With onlySheet >= 0 only that
// sheet (0-based) is read and book holds it alone (false when there is none).
bool ReadXlsxWorkbook(const QByteArray &package, TWorkbookData &book, QString *error = nullptr,
                      const TWorkbookLimits &limits = TWorkbookLimits(), int onlySheet = -1);
// A legacy .xls workbook file.
bool ReadXlsWorkbook(const QString &fileName, TWorkbookData &book, QString *error = nullptr,
                     const TWorkbookLimits &limits = TWorkbookLimits(), int onlySheet = -1);
// Either kind, told apart by the file's first bytes.
bool ReadWorkbookFile(const QString &fileName, TWorkbookData &book, QString *error = nullptr,
                      const TWorkbookLimits &limits = TWorkbookLimits(), int onlySheet = -1);

// --- Conversion -------------------------------------------------------------------------------------

// How a conversion writes the cells of a row.
struct TWorkbookTextForm
{
    // Each line break inside a cell written as a blank, so that a reader of lines sees one line per row.
    bool LineBreaksAsBlanks = false;
    TWorkbookDateText Dates = wdIso;
};

// A sheet as delimited text: one record per row ended by CR LF, each cell's
// DisplayText quoted like a text export, a row up to its last cell. Empty
// (with the reason in error) when a cell's text or the whole text goes beyond
// the limits; the text is checked as it grows, never built beyond them.
QString WorkbookSheetToText(const TWorkbookSheet &sheet, const QString &delimiter = QStringLiteral("\t"),
                            const TWorkbookLimits &limits = TWorkbookLimits(), QString *error = nullptr);

// The same records written to a device as UTF-8, at most maxRecords of them
// (all when negative), the cells in the form asked. False with the reason
// when a limit is reached or writing fails.
bool WriteWorkbookSheetText(const TWorkbookSheet &sheet, QIODevice &device, const QString &delimiter,
                            const TWorkbookLimits &limits, QString *error = nullptr, qint64 maxRecords = -1,
                            const TWorkbookTextForm &form = TWorkbookTextForm());

// The one conversion every import of a workbook uses: sheet sheetIndex of the
// workbook source written to target as UTF-8 text with a byte-order mark,
// tab-delimited (at most maxRecords records when not negative), the cells in
// the form the reader asks. Only that sheet is read. False (with the reason)
// on any failure, a limit included.
// An .xls sheet, and an .xlsx sheet written to a file device, is converted as
// it is read, in memory bounded by its longest row (an .xlsx's shared strings
// aside; an .xls is read by a program of its own, whose memory is its own), its
// text (and an .xlsx's part) within the streamed bounds; an .xlsx sheet whose
// rows are not in order, or written to another target, is read whole first.
bool WorkbookToDelimitedText(const QString &source, QIODevice &target, QString *error = nullptr,
                             int sheetIndex = 0, const QString &delimiter = QStringLiteral("\t"),
                             const TWorkbookLimits &limits = TWorkbookLimits(), qint64 maxRecords = -1,
                             const TWorkbookTextForm &form = TWorkbookTextForm());
// The same through a safe replacement of the file target.
bool WorkbookToDelimitedText(const QString &source, const QString &target, QString *error = nullptr,
                             int sheetIndex = 0, const QString &delimiter = QStringLiteral("\t"),
                             const TWorkbookLimits &limits = TWorkbookLimits());
