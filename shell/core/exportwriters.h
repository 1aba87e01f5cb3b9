#pragma once

// Writers of the grid exports: one per file format, each told the head of the
// export once (Begin), then given one row at a time (WriteRow), then finished
// (End), on any QIODevice. ExportToFile runs a writer into a file through
// QSaveFile, so a failed export leaves an existing file as it was.
//
// What the writers put down:
// - delimited text (tab, comma, semicolon or any separator): UTF-8 with a
//   byte-order mark; the file name line, the date line, the header lines and
//   one empty line when there are header lines, the group line when there are
//   column groups, the captions, the rows; every record ended by CR LF, every
//   cell quoted by QuoteExportField;
// - workbook (.xlsx): one sheet; the header lines as one row, the group row in
//   bold with each group's cells merged, the captions in bold, the rows;
// - HTML: a page whose title is the export title, the file name, date and
//   header lines as paragraphs, and one table of the group row, the captions
//   (header cells) and the rows; every text escaped.

#include "datafiletypes.h"

#include "base/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

// A caption over the columns FirstColumn to LastColumn (0-based, inclusive).
struct TExportColumnGroup
{
    int FirstColumn = 0;
    int LastColumn = 0;
    QString Caption;
};

struct TExportHeader
{
    QString Title;      // the export title (HTML page title); the file name when empty
    QString FileName;   // the file name line, without folder; ExportToFile fills it when empty
    QString DateLine;   // the date line; ExportToFile fills it (ExportDateLine) when empty
    QStringList Header; // the caller's header lines
    QStringList Captions;
    QList<TExportColumnGroup> Groups; // no group row when empty
};

// The line "the current date and time" of a text export: the short date and
// the long time format of the settings.
QString ExportDateLine(TDateTime when, const TFormatSettings &settings = DefaultFormatSettings());

// The group line of an export: for each column, the caption of the group that
// starts there, else an empty text.
QStringList GroupRowTexts(const QList<TExportColumnGroup> &groups, int columnCount);

class TExportWriter
{
public:
    virtual ~TExportWriter() = default;

    // The extension of the files this writer makes, without the dot.
    virtual QString Extension() const = 0;
    // The data-file type it writes (ftUnknown for HTML).
    virtual TDataFileType FileType() const = 0;

    // Write errors raise ERQException; the device belongs to the caller and
    // must stay open until End.
    virtual void Begin(QIODevice &device, const TExportHeader &header) = 0;
    virtual void WriteRow(const QStringList &texts) = 0;
    virtual void End() = 0;
};

class TDelimitedExportWriter : public TExportWriter
{
public:
    // A text type (ftTabTxt, ftCSV, ftCommaTxt, ftSKV) with its own separator,
    // or ftAny with the given one.
    explicit TDelimitedExportWriter(TDataFileType type, const QString &separator = QString());

    QString Extension() const override;
    TDataFileType FileType() const override { return FType; }
    QString Separator() const { return FSeparator; }

    void Begin(QIODevice &device, const TExportHeader &header) override;
    void WriteRow(const QStringList &texts) override;
    void End() override;

private:
    void WriteRecord(const QString &line);

    TDataFileType FType;
    QString FSeparator;
    QIODevice *FDevice = nullptr;
};

class THtmlExportWriter : public TExportWriter
{
public:
    QString Extension() const override { return QStringLiteral("html"); }
    TDataFileType FileType() const override { return ftUnknown; }

    void Begin(QIODevice &device, const TExportHeader &header) override;
    void WriteRow(const QStringList &texts) override;
    void End() override;

private:
    void Write(const QString &text);

    QIODevice *FDevice = nullptr;
};

class TExcelWorkbook;
class TExcelSheet;

class TWorkbookExportWriter : public TExportWriter
{
public:
    TWorkbookExportWriter();
    ~TWorkbookExportWriter() override;

    QString Extension() const override { return QStringLiteral("xlsx"); }
    TDataFileType FileType() const override { return ftXLSX; }

    void Begin(QIODevice &device, const TExportHeader &header) override;
    void WriteRow(const QStringList &texts) override;
    void End() override;

private:
    std::unique_ptr<TExcelWorkbook> FBook;
    TExcelSheet *FSheet = nullptr;
    QIODevice *FDevice = nullptr;
    int FRow = 1;
};

// The writer of a data-file type: the text types (ftAny with the separator
// given), ftXLSX; nullptr for a type that cannot be written (ftXLS, ftUnknown,
// ftAny without separator).
std::unique_ptr<TExportWriter> CreateExportWriter(TDataFileType type, const QString &separator = QString());

// The writer of an export the user confirmed as fileName with the chosen type.
// A workbook type saves in the format of the name's extension, as a workbook
// save does (ExcelFileFormatNumber with xlfNone): ".htm"/".html" HTML, ".csv"
// CSV, ".txt" tab-separated text, ".xls" nothing (legacy workbooks are not
// written), anything else .xlsx. Other types as CreateExportWriter.
std::unique_ptr<TExportWriter> CreateExportWriterForFile(const QString &fileName, TDataFileType type,
                                                         const QString &separator = QString());

// The default name of an export: the export title (or, when that is empty,
// "export") made a valid file name with the type's extension.
QString DefaultExportFileName(const QString &title, TDataFileType type);

// Gives the next row's texts and true, or false after the last row.
using TExportRowSource = std::function<bool(QStringList &texts)>;

// Writes an export file: fileName gets the writer's extension when it has
// none; header.FileName and header.DateLine are filled when empty (the date
// from the clock of base/datetime). The file is replaced only when everything
// was written; on failure an existing file is kept and error tells why.
// writtenName, when given, receives the name written.
bool ExportToFile(const QString &fileName, TExportWriter &writer, TExportHeader header,
                  const TExportRowSource &rows, QString *writtenName = nullptr, QString *error = nullptr);
