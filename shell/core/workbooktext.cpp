// A workbook's sheet converted to delimited text: the record of a row, a whole sheet, and the one
// conversion every import uses.

#include "workbook.h"
#include "workbookreading.h"

#include "delimited.h"

#include "base/logger.h"

#include <QFile>
#include <QSaveFile>

using namespace WorkbookDetail;

namespace WorkbookDetail {

// One row as a record with its line end; total counts the text so far against the text bound.
// The cells are written in the form asked: with its LineBreaksAsBlanks every line break of a cell (CR LF,
// CR or LF) becomes a blank, so that a row is one line.
bool RecordOfRow(const TWorkbookRow &row, const QString &delimiter, const TWorkbookLimits &limits,
                 const QString &sheetName, qint64 &total, QString &record, QString &error,
                 const TWorkbookTextForm &form)
{
    // Every line end goes through this one constant, so what is added to the record and what
    // ConvertSheet counts in its first pass stay equal.
    const QString lineEnd = QLatin1String(DelimitedRecordEnd);
    // ConvertSheet passes the same string for every row, so what the previous row left has to go
    // first.
    record.clear();
    int column = 0;
    for (qsizetype i = 0; i < row.FilledCount(); ++i) {
        QString text = row.CellAt(i).DisplayText(form.Dates);
        if (form.LineBreaksAsBlanks) {
            // The pair goes first: were the single characters replaced before it, one CR LF would
            // turn into two blanks.
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(u'\r', u' ');
            text.replace(u'\n', u' ');
        }
        // The length is taken after the replacement and before any quoting, so a CR LF turned into
        // one blank counts once and added quotes do not count.
        if (text.size() > limits.MaxCellChars) {
            error = CellTooLong(limits.MaxCellChars);
            return false;
        }
        // The empty cells before this one are separators only.
        const qint64 gap = qint64(row.ColumnAt(i) - column);
        // Tested before anything is appended, so a filled cell far to the right cannot first grow
        // the record by a huge run of separators. The quotes are not known yet; the test after the
        // loop catches them.
        if (total + record.size() + gap * delimiter.size() + text.size() > limits.MaxTextChars) {
            error = TooLarge(QStringLiteral("its sheet %1 makes more than %2 characters of text")
                                 .arg(sheetName, QString::number(limits.MaxTextChars)));
            return false;
        }
        for (qint64 g = 0; g < gap; ++g) {
            record += delimiter;
        }
        record += QuoteExportField(text, delimiter);
        // The column of the cell itself is kept, not the next one, so the next gap is the number
        // of separators due. Filled cells in columns 0 and 3 give gaps of 0 and 3, hence "a;;;b"
        // with a semicolon. This needs the filled cells in ascending column order. Nothing is
        // written after the last filled cell, so records may differ in their number of fields.
        column = row.ColumnAt(i);
    }
    record += lineEnd;
    // The running total grows by finished records only, which is why the test inside the loop adds
    // the size of the unfinished one.
    total += record.size();
    if (total > limits.MaxTextChars) {
        error = TooLarge(QStringLiteral("its sheet %1 makes more than %2 characters of text")
                             .arg(sheetName, QString::number(limits.MaxTextChars)));
        return false;
    }
    return true;
}

} // namespace WorkbookDetail

namespace {

// Writes a sheet's records to the sink, one record (with its line end) at a
// time; false with the reason when a limit is reached or the sink fails.
template <typename Sink>
bool ConvertSheet(const TWorkbookSheet &sheet, const QString &delimiter, const TWorkbookLimits &limits,
                  qint64 maxRecords, const TWorkbookTextForm &form, QString &error, Sink &&sink)
{
    const QString lineEnd = QLatin1String(DelimitedRecordEnd);
    // First the least the text can take (quotes aside): a sheet far beyond the
    // bound is refused before a character of it is written.
    qint64 total = 0;
    // A negative maxRecords means all rows, 0 means none. Both passes use the same condition, so
    // rows that will not be written cannot make the sheet too large.
    for (qsizetype r = 0; r < sheet.Rows.size() && (maxRecords < 0 || r < maxRecords); ++r) {
        const TWorkbookRow &row = sheet.Rows[r];
        total += lineEnd.size() + qint64(row.size() > 0 ? row.size() - 1 : 0) * delimiter.size();
        for (qsizetype i = 0; i < row.FilledCount() && total <= limits.MaxTextChars; ++i) {
            const TWorkbookCell &cell = row.CellAt(i);
            // Only texts and errors have a length known without formatting; any other filled cell
            // counts as one character.
            total += cell.Type == wcText || cell.Type == wcError ? cell.Text.size() : 1;
        }
        if (total > limits.MaxTextChars) {
            error = TooLarge(QStringLiteral("its sheet %1 makes more than %2 characters of text")
                                 .arg(sheet.Name, QString::number(limits.MaxTextChars)));
            return false;
        }
    }
    // The first pass was only an estimate, so RecordOfRow starts counting the real text from zero.
    total = 0;
    QString record;
    for (qsizetype r = 0; r < sheet.Rows.size() && (maxRecords < 0 || r < maxRecords); ++r) {
        // The sink gets complete records only. When it returns false, error is not set here, so
        // the sink has to put its reason there itself.
        if (!RecordOfRow(sheet.Rows[r], delimiter, limits, sheet.Name, total, record, error, form) ||
            !sink(record)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The content decides the reader, not the file's extension: the .xls signature leads to the reader
// program, "PK" (the start of a ZIP archive) to the .xlsx reader, anything else is refused.
bool ReadWorkbookFile(const QString &fileName, TWorkbookData &book, QString *error,
                      const TWorkbookLimits &limits, int onlySheet)
{
    book.Sheets.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return SetError(error, QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    }
    // Peeking leaves the position at the start, so readAll below still gets the whole file.
    const QByteArray head = file.peek(8);
    QString why;
    bool ok = false;
    if (head.startsWith(XlsSignature)) {
        file.close();
        ok = ReadXlsWorkbook(fileName, book, &why, limits, onlySheet);
    } else if (!head.startsWith("PK")) {
        // An .xlsx file is loaded into memory whole, so its size is tested before that.
        return SetError(error, QStringLiteral("The file %1 is not a workbook").arg(fileName));
    } else if (file.size() > limits.MaxPartBytes) {
        return SetError(error, QStringLiteral("The file %1 is too large").arg(fileName));
    } else {
        const QByteArray data = file.readAll();
        // readAll gives back just the bytes it got; a failed read shows only in the file's error
        // state.
        if (file.error() != QFileDevice::NoError) {
            return SetError(error, QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
        }
        ok = ReadXlsxWorkbook(data, book, &why, limits, onlySheet);
    }
    return ok || SetError(error, NamedError(fileName, why));
}

// An empty result can mean a failure or a sheet without rows; only the error tells them apart.
QString WorkbookSheetToText(const TWorkbookSheet &sheet, const QString &delimiter,
                            const TWorkbookLimits &limits, QString *error)
{
    QString text;
    QString why;
    if (!ConvertSheet(sheet, delimiter, limits, -1, TWorkbookTextForm(), why, [&](const QString &record) {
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
                            const TWorkbookTextForm &form)
{
    // ConvertSheet and flush share this string, so a failed write in the sink is reported through
    // it like a limit that was reached.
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
    const bool ok = ConvertSheet(sheet, delimiter, limits, maxRecords, form, why, [&](const QString &record) {
        pending += record.toUtf8();
        // The text is gathered up to 65536 bytes before it is written, which spares the device a
        // write for each row.
        return pending.size() < (1 << 16) || flush();
    });
    // The last, partly filled buffer is written here. After a failure it is dropped, but blocks
    // already written stay in the device.
    return (ok && flush()) || SetError(error, why);
}

bool WorkbookToDelimitedText(const QString &source, QIODevice &target, QString *error, int sheetIndex,
                             const QString &delimiter, const TWorkbookLimits &limits, qint64 maxRecords,
                             const TWorkbookTextForm &form)
{
    TWorkbookData book;
    QString why;
    if (sheetIndex < 0) {
        // The index counts from 0, the messages from 1.
        return SetError(
            error,
            QStringLiteral("The workbook %1 has no sheet %2").arg(source, QString::number(sheetIndex + 1)));
    }
    // An .xls sheet, and an .xlsx sheet whose rows come in order, is converted as it is read.
    TStreamed streamed = StreamXlsSheet(source, target, delimiter, limits, maxRecords, sheetIndex, form, why);
    // The second attempt and the full read below both start on the same target, so NotStreamed has
    // to mean that nothing was written to it.
    if (streamed == TStreamed::NotStreamed) {
        streamed = StreamXlsxSheet(source, target, delimiter, limits, maxRecords, sheetIndex, form, why);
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
    // An empty reason after the read is the sign that it succeeded but gave no sheet, so nothing
    // of the streaming attempts may remain in it.
    why.clear();
    if (!ReadWorkbookFile(source, book, &why, limits, sheetIndex) || book.Sheets.isEmpty()) {
        if (why.isEmpty()) {
            why = QStringLiteral("The workbook %1 has no sheet %2")
                      .arg(source, QString::number(sheetIndex + 1));
        }
        LogError(QStringLiteral("TExcelWorkbook"), QStringLiteral("WorkbookToDelimitedText"), why);
        return SetError(error, why);
    }
    // The UTF-8 byte order mark comes only after a successful read, and WriteWorkbookSheetText
    // does not write one itself.
    if (target.write("\xEF\xBB\xBF", 3) != 3) {
        return SetError(error,
                        QStringLiteral("Cannot write the converted text: %1").arg(target.errorString()));
    }
    // Only the sheet asked for was read, so it is the first of the book whatever sheetIndex is.
    if (!WriteWorkbookSheetText(book.Sheets.first(), target, delimiter, limits, &why, maxRecords, form)) {
        why = NamedError(source, why);
        LogError(QStringLiteral("TExcelWorkbook"), QStringLiteral("WorkbookToDelimitedText"), why);
        return SetError(error, why);
    }
    return true;
}

bool WorkbookToDelimitedText(const QString &source, const QString &target, QString *error, int sheetIndex,
                             const QString &delimiter, const TWorkbookLimits &limits)
{
    // The text goes to a temporary file that takes the target's place on commit, so a failed
    // conversion leaves an existing target as it was.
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
