// Properties of the workbook reader and the delimited-text splitter on any
// input, shared by the libFuzzer targets and the odd-input test of the normal
// test build. Each check returns an empty text when the properties hold, else
// what failed.
#pragma once

#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace workbookchecks {

// A cell as it reads back from a text export: CR LF as LF, every other control
// character but LF as a blank.
inline QString ExportedText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text) {
        if (c.unicode() < 32 && c != u'\n') {
            c = u' ';
        }
    }
    return text;
}

// Writes the records with the export's quoting and reads them back.
inline QString CheckRoundTrip(const QList<QStringList> &records, QChar delimiter)
{
    QString text;
    for (const QStringList &record : records) {
        text += JoinExportRecord(record, QString(delimiter)) + QLatin1String(DelimitedRecordEnd);
    }
    TDelimitedReader reader(text, delimiter);
    QStringList fields;
    for (const QStringList &record : records) {
        if (!reader.ReadRecord(fields)) {
            return QStringLiteral("a written record is missing");
        }
        QStringList expected;
        for (const QString &cell : record) {
            expected.append(ExportedText(cell));
        }
        if (expected.isEmpty()) {
            expected.append(QString());
        }
        if (fields != expected) {
            return QStringLiteral("a record reads back as [%1] instead of [%2]")
                .arg(fields.join(u'|'), expected.join(u'|'));
        }
    }
    if (reader.ReadRecord(fields)) {
        return QStringLiteral("an extra record reads back");
    }
    return QString();
}

// The workbook reader on any bytes: it fails cleanly or gives sheets without
// trailing empty rows whose delimited text reads back to the same cells.
inline QString CheckXlsx(const QByteArray &bytes)
{
    TWorkbookLimits limits;
    limits.MaxPartBytes = 16 << 20;
    limits.MaxCells = 1 << 20;
    TWorkbookData book;
    QString error;
    if (!ReadXlsxWorkbook(bytes, book, &error, limits)) {
        if (!book.Sheets.isEmpty()) {
            return QStringLiteral("a failed read left sheets");
        }
        if (error.isEmpty()) {
            return QStringLiteral("a failed read gave no reason");
        }
        return QString();
    }
    if (book.Sheets.isEmpty()) {
        return QStringLiteral("a workbook without sheets reads");
    }
    for (const TWorkbookSheet &sheet : book.Sheets) {
        if (!sheet.Rows.isEmpty() && sheet.Rows.last().isEmpty()) {
            return QStringLiteral("a trailing empty row was kept");
        }
        QList<QStringList> records;
        for (int r = 0; r < sheet.Rows.size() && r < 2000; ++r) {
            records.append(sheet.RowTexts(r));
        }
        const QString failed = CheckRoundTrip(records, u'\t');
        if (!failed.isEmpty()) {
            return failed;
        }
    }
    return QString();
}

// The splitter on any text: the first byte picks the delimiter and the quote.
inline QString CheckSplitter(const QByteArray &bytes)
{
    static const QChar delimiters[] = {u'\t', u',', u';', u' ', u'|', u'"'};
    static const QChar quotes[] = {u'"', u'\'', QChar()};
    const unsigned char pick = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]);
    const QChar delimiter = delimiters[pick % 6];
    const QChar quote = quotes[(pick / 6) % 3];
    const QString text = QString::fromUtf8(bytes.mid(1));

    // Records of the whole text: the reader ends, never gives more records
    // than there are lines, and each record's fields write and read back alike.
    TDelimitedReader reader(text, delimiter, quote);
    QList<QStringList> records;
    QStringList fields;
    QString raw;
    const qsizetype lines = text.count(u'\n') + text.count(u'\r') + 1;
    while (reader.ReadRecord(fields, &raw)) {
        if (records.size() >= lines) {
            return QStringLiteral("more records than lines");
        }
        if (!text.contains(raw)) {
            return QStringLiteral("a raw record is not part of the text");
        }
        records.append(fields);
    }
    if (delimiter != u'"') {
        const QString failed = CheckRoundTrip(records, delimiter);
        if (!failed.isEmpty()) {
            return failed;
        }
    }

    // One line: no field holds the delimiter unless quoting allowed it; fixed
    // width pieces join to the line.
    const QString line = text.section(u'\n', 0, 0);
    const QStringList pieces = SplitDelimitedLine(line, delimiter, quote);
    if (pieces.isEmpty()) {
        return QStringLiteral("a line gave no field");
    }
    if (quote.isNull() || quote == delimiter) {
        if (pieces.join(delimiter) != line.section(u'\r', 0, 0)) {
            return QStringLiteral("fields without quotes do not join to the line");
        }
    }
    const int width = 1 + pick % 7;
    if (SplitFixedWidth(line, width).join(QString()) != line) {
        return QStringLiteral("fixed-width pieces do not join to the line");
    }
    return QString();
}

} // namespace workbookchecks
