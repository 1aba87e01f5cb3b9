/*
 * Turns captions, header lines and rows of text into an export in delimited text, HTML or workbook
 * form. ExportToFile drives a writer: Begin takes the device and puts out or lays down the
 * heading, WriteRow follows for each row, and End finishes the output. The delimited and HTML
 * writers send bytes to the device as they go, while the workbook writer builds a book in memory
 * and saves it in End. Begin must come first, since a missing device or sheet makes the later
 * writes throw ERQException, which ExportToFile turns into a logged error and a false result.
 */
#include "exportwriters.h"

#include "delimited.h"
#include "workbook.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

namespace {

[[noreturn]] void WriteFailed(const QString &module, QIODevice &device)
{
    throw ERQException(module, QStringLiteral("Write"),
                       QStringLiteral("Cannot write the export: %1").arg(device.errorString()));
}

// A null device means Begin has not run or End already has, so a call out of order throws instead
// of crashing. A short write counts as a failure too.
void WriteBytes(const QString &module, QIODevice *device, const QByteArray &bytes)
{
    if (!device) {
        throw ERQException(module, QStringLiteral("Write"), QStringLiteral("The export has not begun"));
    }
    if (device->write(bytes) != bytes.size()) {
        WriteFailed(module, *device);
    }
}

// Groups may reach past the last caption, so the wider of the two counts. LastColumn is
// zero-based: 3 captions and a group over columns 2 to 4 give 5.
int ColumnCountOf(const TExportHeader &header)
{
    int count = int(header.Captions.size());
    for (const TExportColumnGroup &g : header.Groups) {
        count = std::max(count, g.LastColumn + 1);
    }
    return count;
}

QString HtmlText(const QString &text)
{
    // Escaping comes first; done later, it would also escape the entities and br tags added below.
    QString out = text.toHtmlEscaped();
    out.replace(u'\'', QStringLiteral("&#39;"));
    // The pair is folded before the lone CR, otherwise one CR LF would give two line breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    out.replace(u'\n', QStringLiteral("<br/>"));
    // Characters XML cannot hold.
    for (QChar &c : out) {
        if (c.unicode() < 32 && c != u'\t') {
            c = u' ';
        }
    }
    return out;
}

} // namespace

QString ExportDateLine(TDateTime when, const TFormatSettings &settings)
{
    return FormatDateTime(settings.ShortDateFormat + u' ' + settings.LongTimeFormat, when, settings);
}

// Each caption stands at its group's first column and the other cells stay empty. A group starting
// outside 0 to columnCount - 1 is left out; of two that start at the same column, the later
// caption stays.
QStringList GroupRowTexts(const QList<TExportColumnGroup> &groups, int columnCount)
{
    QStringList texts;
    for (int i = 0; i < columnCount; ++i) {
        texts.append(QString());
    }
    for (const TExportColumnGroup &g : groups) {
        if (g.FirstColumn >= 0 && g.FirstColumn < columnCount) {
            texts[g.FirstColumn] = g.Caption;
        }
    }
    return texts;
}

// --- Delimited text ---------------------------------------------------------------------------------

TDelimitedExportWriter::TDelimitedExportWriter(TDataFileType type, const QString &separator)
    : FType(type), FSeparator(SeparatorOfType(type, separator))
{
    if (FSeparator.isEmpty()) {
        FSeparator = QStringLiteral("\t");
    }
}

QString TDelimitedExportWriter::Extension() const
{
    // A type without an extension of its own falls back to txt, so ExportToFile always has one to
    // append.
    const QString ext = DataFileExtension(FType);
    return ext.isEmpty() ? QStringLiteral("txt") : ext;
}

void TDelimitedExportWriter::WriteRecord(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes += DelimitedRecordEnd;
    WriteBytes(QStringLiteral("TDelimitedExportWriter"), FDevice, bytes);
}

void TDelimitedExportWriter::Begin(QIODevice &device, const TExportHeader &header)
{
    FDevice = &device;
    // The UTF-8 byte-order mark has to precede the first record, as readers look for it only at
    // the start of a file.
    WriteBytes(QStringLiteral("TDelimitedExportWriter"), FDevice, QByteArray("\xEF\xBB\xBF"));
    // File name and date line are quoted like cells, since either may hold the separator, for
    // example a comma in a date format.
    WriteRecord(QuoteExportField(header.FileName, FSeparator));
    WriteRecord(QuoteExportField(header.DateLine, FSeparator));
    if (!header.Header.isEmpty()) {
        for (const QString &line : header.Header) {
            WriteRecord(QuoteExportField(line, FSeparator));
        }
        // An empty record sets the free header lines apart from the table; without such lines
        // there is none.
        WriteRecord(QString());
    }
    if (!header.Groups.isEmpty()) {
        WriteRecord(JoinExportRecord(GroupRowTexts(header.Groups, ColumnCountOf(header)), FSeparator));
    }
    WriteRecord(JoinExportRecord(header.Captions, FSeparator));
}

void TDelimitedExportWriter::WriteRow(const QStringList &texts)
{
    WriteRecord(JoinExportRecord(texts, FSeparator));
}

void TDelimitedExportWriter::End()
{
    // Nothing is left to write. The device belongs to the caller and is only forgotten here, so a
    // later WriteRow throws.
    FDevice = nullptr;
}

// --- HTML -------------------------------------------------------------------------------------------

void THtmlExportWriter::Write(const QString &text)
{
    WriteBytes(QStringLiteral("THtmlExportWriter"), FDevice, text.toUtf8());
}

void THtmlExportWriter::Begin(QIODevice &device, const TExportHeader &header)
{
    FDevice = &device;
    const QString title = header.Title.isEmpty() ? header.FileName : header.Title;
    QString head =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>%1</title>\n"
                       "</head>\n<body>\n")
            .arg(HtmlText(title));
    for (const QString &line : QStringList{header.FileName, header.DateLine} + header.Header) {
        head += QStringLiteral("<p>%1</p>\n").arg(HtmlText(line));
    }
    head += QStringLiteral("<table border=\"1\">\n");
    if (!header.Groups.isEmpty()) {
        head += QStringLiteral("<tr>");
        const int count = ColumnCountOf(header);
        int col = 0;
        // Steps through the columns so that the cells of this row add up to count and stay above
        // their captions. With 4 columns and one group over 1 to 2 it writes an empty cell, a cell
        // with colspan 2 and another empty cell. A group starting inside a span already passed is
        // not reached.
        while (col < count) {
            const TExportColumnGroup *group = nullptr;
            for (const TExportColumnGroup &g : header.Groups) {
                // LastColumn >= col keeps the span at 1 or more, so the loop always moves on.
                if (g.FirstColumn == col && g.LastColumn >= col) {
                    group = &g;
                    break;
                }
            }
            if (group) {
                const int span = std::min(group->LastColumn, count - 1) - col + 1;
                head += span > 1 ? QStringLiteral("<th colspan=\"%1\">%2</th>")
                                       .arg(QString::number(span), HtmlText(group->Caption))
                                 : QStringLiteral("<th>%1</th>").arg(HtmlText(group->Caption));
                col += span;
            } else {
                head += QStringLiteral("<th></th>");
                ++col;
            }
        }
        head += QStringLiteral("</tr>\n");
    }
    head += QStringLiteral("<tr>");
    for (const QString &caption : header.Captions) {
        head += QStringLiteral("<th>%1</th>").arg(HtmlText(caption));
    }
    head += QStringLiteral("</tr>\n");
    Write(head);
}

void THtmlExportWriter::WriteRow(const QStringList &texts)
{
    QString row = QStringLiteral("<tr>");
    for (const QString &text : texts) {
        row += QStringLiteral("<td>%1</td>").arg(HtmlText(text));
    }
    row += QStringLiteral("</tr>\n");
    Write(row);
}

void THtmlExportWriter::End()
{
    // The closing tags need the device, so it is cleared only afterwards.
    Write(QStringLiteral("</table>\n</body>\n</html>\n"));
    FDevice = nullptr;
}

// --- Workbook ---------------------------------------------------------------------------------------

TWorkbookExportWriter::TWorkbookExportWriter() = default;
// Defined where workbook.h is included, because deleting the book through a std::unique_ptr needs
// the complete type.
TWorkbookExportWriter::~TWorkbookExportWriter() = default;

// Nothing reaches the device yet; it is only kept for End. FSheet points into FBook and is valid
// only as long as the book lives.
void TWorkbookExportWriter::Begin(QIODevice &device, const TExportHeader &header)
{
    FDevice = &device;
    FBook = std::make_unique<TExcelWorkbook>();
    FSheet = FBook->GetSheet(0);
    FRow = 1;
    if (!header.Header.isEmpty()) {
        // All header lines go into one row, side by side, unlike the text and HTML forms, which
        // give each its own line.
        FSheet->PutRow(header.Header, FRow, false);
    }
    if (!header.Groups.isEmpty()) {
        // PutRow moves FRow on, so the row number is kept for the merging below.
        const int groupRow = FRow;
        FSheet->PutRow(GroupRowTexts(header.Groups, ColumnCountOf(header)), FRow, true);
        for (const TExportColumnGroup &g : header.Groups) {
            // A group of one column needs no merging. Columns are zero-based in the group and
            // one-based in the sheet: 0 to 2 becomes 1 to 3.
            if (g.LastColumn > g.FirstColumn && g.FirstColumn >= 0) {
                FSheet->MergeCells(groupRow, g.FirstColumn + 1, g.LastColumn + 1);
            }
        }
    }
    FSheet->PutRow(header.Captions, FRow, true);
}

void TWorkbookExportWriter::WriteRow(const QStringList &texts)
{
    if (!FSheet) {
        throw ERQException(QStringLiteral("TWorkbookExportWriter"), QStringLiteral("WriteRow"),
                           QStringLiteral("The export has not begun"));
    }
    FSheet->PutRow(texts, FRow, false);
}

void TWorkbookExportWriter::End()
{
    if (!FBook || !FDevice) {
        throw ERQException(QStringLiteral("TWorkbookExportWriter"), QStringLiteral("End"),
                           QStringLiteral("The export has not begun"));
    }
    // Here the whole workbook is written, so the book is released only after this call.
    FBook->SaveTo(*FDevice);
    FSheet = nullptr;
    FBook.reset();
    FDevice = nullptr;
}

// --- Files ------------------------------------------------------------------------------------------

std::unique_ptr<TExportWriter> CreateExportWriter(TDataFileType type, const QString &separator)
{
    // The separator counts only for ftAny, which gives no writer without one. Callers must expect
    // null, also for types not listed, such as ftXLS.
    switch (type) {
    case ftTabTxt:
    case ftCSV:
    case ftCommaTxt:
    case ftSKV:
        return std::make_unique<TDelimitedExportWriter>(type);
    case ftAny:
        if (separator.isEmpty()) {
            return nullptr;
        }
        return std::make_unique<TDelimitedExportWriter>(type, separator);
    case ftXLSX:
        return std::make_unique<TWorkbookExportWriter>();
    default:
        return nullptr;
    }
}

std::unique_ptr<TExportWriter> CreateExportWriterForFile(const QString &fileName, TDataFileType type,
                                                         const QString &separator)
{
    if (type != ftXLS && type != ftXLSX) {
        return CreateExportWriter(type, separator);
    }
    // For both Excel types the file name decides the format, so a name that stands for CSV, text
    // or HTML gets that writer. The xls format itself has none and gives null.
    switch (ExcelFileFormatNumber(xlfNone, fileName)) {
    case xlFormatHTML:
        return std::make_unique<THtmlExportWriter>();
    case xlFormatCSV:
        return std::make_unique<TDelimitedExportWriter>(ftCSV);
    case xlFormatText:
        return std::make_unique<TDelimitedExportWriter>(ftTabTxt);
    case xlFormatXLS:
        return nullptr;
    default:
        return std::make_unique<TWorkbookExportWriter>();
    }
}

QString DefaultExportFileName(const QString &title, TDataFileType type)
{
    return MakeFileName(title.isEmpty() ? QStringLiteral("export") : title, DataFileExtension(type));
}

// The header is taken by value, so the file name and date filled in below do not change the
// caller's copy. writtenName is set even when the export fails.
bool ExportToFile(const QString &fileName, TExportWriter &writer, TExportHeader header,
                  const TExportRowSource &rows, QString *writtenName, QString *error)
{
    QString base, ext;
    SplitExtension(fileName, base, ext);
    QString name = fileName;
    if (ext.isEmpty() && !writer.Extension().isEmpty()) {
        // A name already ending in a dot gets no second one: with the extension txt, both "report"
        // and "report." become "report.txt".
        name = (fileName.endsWith(u'.') ? fileName : fileName + u'.') + writer.Extension();
    }
    if (writtenName) {
        *writtenName = name;
    }
    if (header.FileName.isEmpty()) {
        // Taken from the completed name, so the heading shows the extension that was added.
        header.FileName = QFileInfo(name).fileName();
    }
    if (header.DateLine.isEmpty()) {
        header.DateLine = ExportDateLine(Now());
    }
    QString why;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        why = QStringLiteral("Cannot create %1: %2").arg(name, file.errorString());
    } else {
        try {
            writer.Begin(file, header);
            QStringList texts;
            // An empty row source gives an export with the heading alone. The source ends the loop
            // by returning false, and texts is emptied before each further call.
            while (rows && rows(texts)) {
                writer.WriteRow(texts);
                texts.clear();
            }
            // End must precede commit, since the HTML closing tags and the entire workbook are
            // written there.
            writer.End();
            if (!file.commit()) {
                why = QStringLiteral("Cannot write %1: %2").arg(name, file.errorString());
            }
        } catch (const ERQException &e) {
            // Only ERQException is handled here; any other exception passes to the caller, and
            // QSaveFile drops the uncommitted file when destroyed.
            why = e.Message();
            file.cancelWriting();
        }
    }
    if (why.isEmpty()) {
        return true;
    }
    LogError(QStringLiteral("TExportWriter"), QStringLiteral("ExportToFile"), why, {name});
    if (error) {
        *error = why;
    }
    return false;
}
