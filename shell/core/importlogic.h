#pragma once

// The import of rows from a text source: splitting a line (delimited with a
// quote character, or fixed width), the field-to-column mapping, the row event
// and its error texts, and the run that hands each line to the row event and
// collects rejected lines (with an optional log file).

#include "base/exceptions.h"
#include "shell/core/datafiletypes.h"
#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;
class QTemporaryFile;

class QObject;
class TImportMapperForm;

// Error texts of the row events: "Missing value for <field>".
class EMissingValue : public ERQException
{
public:
    explicit EMissingValue(const QString &FieldName);
};

// "Invalid value for <field>: "<value>"".
class EInvalidValue : public ERQException
{
public:
    EInvalidValue(const QString &FieldName, const QString &Value);
};

// The row event: Values holds one text per field in the caller's field order;
// ErrorText comes in empty (a non-empty text rejects the line); Reject comes in
// as the state of "Perfect lines only".
using TImportRowEvent = std::function<void(QObject *Sender, TImportMapperForm *Mapper,
                                           const QStringList &Values, QString &ErrorText, bool &Reject)>;

// How a line is cut into pieces.
struct TImportSplit
{
    bool FixedWidth = false;
    int Width = 20;
    QChar Delimiter = u'\t';
    QChar Quote = u'"'; // QChar(): no quote handling
};

QStringList SplitImportLine(const QString &line, const TImportSplit &split);

// The records after skip lines, at most maxRows, each split. A record of a
// delimited source may span lines inside quotes; a fixed-width record is one line.
QList<QStringList> ReadImportRecords(const QString &text, int skip, const TImportSplit &split, int maxRows);

// A source file read as a stream of text: a workbook (.xls, .xlsx) is
// converted (its first sheet, tab-delimited, within the workbook limits) to a
// temporary file of UTF-8 text, any other file is read as it stands, its
// encoding told by its byte-order mark or, without one, by its bytes (see
// DetectTextEncoding). Only a piece of the text is held at a time.
class TImportSource
{
public:
    TImportSource();
    ~TImportSource();
    TImportSource(const TImportSource &) = delete;
    TImportSource &operator=(const TImportSource &) = delete;

    // False with the reason when the file cannot be read or converted. scanBytes bounds
    // how much of a text file is looked at to tell its encoding (all when negative).
    bool Open(const QString &fileName, TDataFileType type, QString &error, qint64 scanBytes = -1,
              const TWorkbookLimits &limits = TWorkbookLimits());
    bool IsWorkbook() const { return FWorkbook; }
    // True while the file has the size and the time of change it had when it was opened.
    bool FileUnchanged() const;
    // Workbook conversions made by every source so far (a run reusing a conversion makes none).
    static int WorkbookConversions();
    // A reader from the start of the text.
    TDelimitedReader Reader(const TImportSplit &split,
                            qsizetype maxRecordChars = TDelimitedReader::DefaultMaxRecordChars);
    // The records after skip lines, at most maxRows, each split.
    QList<QStringList> ReadRecords(int skip, const TImportSplit &split, int maxRows);

private:
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<QTemporaryFile> FConverted;
    TTextFileEncoding FEncoding = TTextFileEncoding::CodePage;
    int FMarkSize = 0;
    bool FWorkbook = false;
    qint64 FOpenedSize = -1;
    QDateTime FOpenedChange;
};

// The mapping of the caller's fields onto the columns: Column[i] is the column
// that field i stands over, -1 when none.
struct TFieldMapping
{
    QList<int> Column;

    static TFieldMapping Identity(int fieldCount);
    bool Reordered() const;
    // One value per field: the piece of its column, empty when the line is shorter.
    QStringList Values(const QStringList &pieces) const;
};

struct TImportJob
{
    QString SourceText; // the text, when no source file is named
    QString SourceFile; // read afresh as a stream (see TImportSource)
    // The workbook's conversion the preview made, read again from its start instead of converting
    // SourceFile once more while the file is unchanged; the caller keeps it open for the run.
    TImportSource *Converted = nullptr;
    TDataFileType SourceType = ftAny;
    int Skip = 0;
    TImportSplit Split;
    TFieldMapping Mapping;
    bool Reject = false; // state of "Perfect lines only"
    QString LogFileName; // empty: no log
    // A line longer than this is rejected with its reason (and left out of the log).
    qsizetype MaxRecordChars = TDelimitedReader::DefaultMaxRecordChars;
};

struct TImportOutcome
{
    int Result = 1; // 1 done, 3 stopped on an exception
    int Lines = 0;  // lines handed to the row event
    int Rejected = 0;
    QStringList Errors; // "#n: text", one per rejected line, n the number of its first line in the file
    QString Failure;           // the exception's text when Result is 3
    bool LogKept = false;      // the log file stays (it holds rejected lines)
    bool SourceFailed = false; // the run stopped because the source could not be read

    // The report of the rejected lines (empty when none were rejected).
    QString RejectReport(bool withLog) const;
};

using TImportLineHandler = std::function<void(const QStringList &Values, QString &ErrorText, bool &Reject)>;

// Runs the import: the log file (UTF-8 without byte-order mark, CR LF) gets the
// skipped lines and every rejected raw line; it is removed when no line was
// rejected. A line holding a NUL character or bytes its encoding cannot decode
// is rejected with that reason, never handed on. A source that cannot be read
// (a workbook beyond its limits included) stops the run with Result 3 before
// any line is handed on; exceptions of the handler stop it as well.
TImportOutcome RunImport(const TImportJob &job, const TImportLineHandler &onLine);

// The proposed log file name: the source without its extension, "_log", then
// the source's extension (".xls" and ".xlsx" become ".txt").
QString ProposedLogFileName(const QString &sourceFileName);

// When a file's first line is a line of field names, the column of each field (-1 for a field it does
// not name); else an empty list. A piece names a field when it equals the field's name, trimmed and
// ignoring case, each field named once; the line is one of names when more than half of its
// non-empty pieces name fields.
QList<int> HeaderFieldColumns(const QStringList &firstLine, const QStringList &fields);

// The data-file type of a source by its extension (exact, without the dot):
// none or "txt" give ftAny, else the first of types with that extension, else ftAny.
TDataFileType ImportTypeOfFileName(const QString &fileName, const TDataFileTypeArray &types);
