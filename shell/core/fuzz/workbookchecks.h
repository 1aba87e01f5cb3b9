// Properties of the workbook reader and the delimited-text splitter on any
// input, shared by the libFuzzer targets and the odd-input test of the normal
// test build. Each check returns an empty text when the properties hold, else
// what failed.
#pragma once

#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/mman.h>
#include <unistd.h>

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

// The bytes as a file that readers taking a file name open: a memory file.
class TMemoryFile
{
public:
    explicit TMemoryFile(const QByteArray &bytes) : FFd(::memfd_create("workbookcheck", MFD_CLOEXEC))
    {
        qsizetype done = 0;
        while (FFd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) {
                break;
            }
            done += n;
        }
    }
    ~TMemoryFile()
    {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    TMemoryFile(const TMemoryFile &) = delete;
    TMemoryFile &operator=(const TMemoryFile &) = delete;
    bool IsOpen() const { return FFd >= 0; }
    QString Path() const { return QStringLiteral("/proc/self/fd/%1").arg(FFd); }

private:
    int FFd;
};

inline bool IsLimitError(const QString &error)
{
    return error.startsWith(QLatin1String("The workbook")) &&
           error.contains(QLatin1String("too large to import"));
}

// The conversion of sheet 0 of a workbook file: it fails with a reason, or
// writes the mark and the text of the sheet as read on its own.
inline QString CheckFileConversion(const QString &path, const TWorkbookLimits &limits)
{
    QByteArray converted;
    QBuffer target(&converted);
    target.open(QIODevice::WriteOnly);
    QString error;
    const bool ok = WorkbookToDelimitedText(path, target, &error, 0, QStringLiteral("\t"), limits);
    TWorkbookData book;
    QString readError;
    const bool read = ReadWorkbookFile(path, book, &readError, limits, 0);
    if (!ok) {
        if (error.isEmpty()) {
            return QStringLiteral("a failed conversion gave no reason");
        }
        if (read && !IsLimitError(error)) {
            return QStringLiteral("a readable sheet did not convert: ") + error;
        }
        return QString();
    }
    if (!read || book.Sheets.size() != 1) {
        return QStringLiteral("a sheet converted that does not read on its own");
    }
    QString why;
    const QString text = WorkbookSheetToText(book.Sheets.first(), QStringLiteral("\t"), limits, &why);
    if (converted != QByteArray("\xEF\xBB\xBF") + text.toUtf8()) {
        return QStringLiteral("the converted file differs from the sheet's text");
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
    limits.MaxCellChars = 4096;
    limits.MaxTextChars = 1 << 20;
    TWorkbookData book;
    QString error;
    {
        TMemoryFile file(bytes);
        if (file.IsOpen()) {
            const QString failed = CheckFileConversion(file.Path(), limits);
            if (!failed.isEmpty()) {
                return failed;
            }
        }
    }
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

// The legacy workbook reader on any bytes: it fails cleanly or gives sheets
// whose text reads back to the same cells, and its conversion agrees.
inline QString CheckXls(const QByteArray &bytes)
{
    TMemoryFile file(bytes);
    if (!file.IsOpen()) {
        return QString();
    }
    TWorkbookLimits limits;
    limits.MaxCells = 1 << 18;
    limits.MaxCellChars = 4096;
    limits.MaxTextChars = 1 << 20;
    TWorkbookData book;
    QString error;
    if (!ReadXlsWorkbook(file.Path(), book, &error, limits)) {
        if (!book.Sheets.isEmpty()) {
            return QStringLiteral("a failed read left sheets");
        }
        if (error.isEmpty()) {
            return QStringLiteral("a failed read gave no reason");
        }
    } else {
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
    }
    return CheckFileConversion(file.Path(), limits);
}

// The conversion of a sheet made from the bytes, under limits the bytes pick:
// it is refused exactly when a limit is passed, never gives text beyond them,
// reads back to the sheet's cells, and the written stream (whole or cut after
// some records) is the same text.
inline QString CheckSheetText(const QByteArray &bytes)
{
    if (bytes.size() < 2) {
        return QString();
    }
    TWorkbookLimits limits;
    limits.MaxCellChars = 1 + static_cast<uchar>(bytes[0]) % 64;
    limits.MaxTextChars = 1 + qint64(static_cast<uchar>(bytes[1])) * 8;
    TWorkbookSheet sheet;
    sheet.Name = QStringLiteral("S");
    int row = 0;
    for (qsizetype i = 2; i + 2 < bytes.size();) {
        const uchar op = static_cast<uchar>(bytes[i]);
        const uchar colByte = static_cast<uchar>(bytes[i + 1]);
        const int length = static_cast<uchar>(bytes[i + 2]) % 80;
        i += 3;
        row += op % 3;
        const int col = colByte == 255 ? 16383 : colByte % 40;
        TWorkbookCell cell;
        switch ((op / 3) % 4) {
        case 0:
            cell.Type = wcText;
            cell.Text = QString::fromUtf8(bytes.mid(i, length));
            i += length;
            break;
        case 1:
            cell.Type = wcNumber;
            cell.Value = double(qint8(colByte)) / 4;
            break;
        case 2:
            cell.Type = wcBoolean;
            cell.Value = colByte & 1;
            break;
        default:
            cell.Type = wcError;
            cell.Text = QStringLiteral("#N/A");
            break;
        }
        if (sheet.Rows.size() <= row) {
            sheet.Rows.resize(row + 1);
        }
        sheet.Rows[row].Put(col, cell);
        if (row > 400) {
            break;
        }
    }
    for (TWorkbookRow &r : sheet.Rows) {
        r.Normalize();
    }
    while (!sheet.Rows.isEmpty() && sheet.Rows.last().isEmpty()) {
        sheet.Rows.removeLast();
    }
    TWorkbookLimits unbounded;
    unbounded.MaxCellChars = 1 << 30;
    unbounded.MaxTextChars = qint64(1) << 40;
    QString error;
    const QString full = WorkbookSheetToText(sheet, QStringLiteral("\t"), unbounded, &error);
    if (!error.isEmpty()) {
        return QStringLiteral("an unbounded conversion failed: ") + error;
    }
    bool cellTooLong = false;
    for (const TWorkbookRow &r : sheet.Rows) {
        for (qsizetype k = 0; k < r.FilledCount(); ++k) {
            cellTooLong = cellTooLong || r.CellAt(k).DisplayText().size() > limits.MaxCellChars;
        }
    }
    const bool beyond = cellTooLong || full.size() > limits.MaxTextChars;
    const QString text = WorkbookSheetToText(sheet, QStringLiteral("\t"), limits, &error);
    if (beyond != !error.isEmpty()) {
        return beyond ? QStringLiteral("a conversion beyond the limits was not refused")
                      : QStringLiteral("a conversion within the limits was refused: ") + error;
    }
    if (beyond) {
        if (!text.isEmpty() || !IsLimitError(error)) {
            return QStringLiteral("a refused conversion gave text or no clear reason");
        }
        return QString();
    }
    if (text != full) {
        return QStringLiteral("the bounded text differs from the unbounded one");
    }
    QList<QStringList> records;
    for (int r = 0; r < sheet.Rows.size(); ++r) {
        records.append(sheet.RowTexts(r));
    }
    QString failed = CheckRoundTrip(records, u'\t');
    if (!failed.isEmpty()) {
        return failed;
    }
    for (const qint64 maxRecords : {qint64(-1), qint64(sheet.Rows.size() / 2)}) {
        QByteArray written;
        QBuffer device(&written);
        device.open(QIODevice::WriteOnly);
        if (!WriteWorkbookSheetText(sheet, device, QStringLiteral("\t"), limits, &error, maxRecords)) {
            return QStringLiteral("writing the text failed: ") + error;
        }
        QString expected;
        for (qint64 r = 0; r < (maxRecords < 0 ? sheet.Rows.size() : maxRecords); ++r) {
            expected += JoinExportRecord(sheet.RowTexts(int(r)), QStringLiteral("\t")) +
                        QLatin1String(DelimitedRecordEnd);
        }
        if (written != expected.toUtf8()) {
            return QStringLiteral("the written text differs from the records");
        }
    }
    return QString();
}

// The stream reader on any bytes: reading a device in pieces of any size gives
// the records of the whole decoded text, and a record is refused for
// undecodable bytes or NUL exactly when it holds them.
inline QString CheckStreamReader(const QByteArray &bytes)
{
    static const QChar delimiters[] = {u'\t', u',', u';', u' '};
    static const QChar quotes[] = {u'"', u'\'', QChar()};
    const unsigned char pick = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]);
    const QChar delimiter = delimiters[pick % 4];
    const QChar quote = quotes[(pick / 4) % 3];
    const qsizetype chunk = 1 + (pick / 12) % 9;
    QByteArray body = bytes.mid(1);
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    int mark = 0;
    const TTextFileEncoding encoding = DetectTextEncoding(device, -1, mark);
    if (device.pos() != 0) {
        return QStringLiteral("telling the encoding moved the device");
    }
    // The whole text at once, and in pieces of the chunk size.
    QString text;
    QList<qsizetype> bad;
    TTextDecoder(encoding).Decode(body.constData() + mark, body.size() - mark, true, text, bad);
    QString pieced;
    QList<qsizetype> piecedBad;
    TTextDecoder decoder(encoding);
    for (qsizetype at = mark; at < body.size(); at += chunk) {
        decoder.Decode(body.constData() + at, std::min(chunk, body.size() - at), false, pieced, piecedBad);
    }
    decoder.Decode(nullptr, 0, true, pieced, piecedBad);
    if (pieced != text || piecedBad != bad) {
        return QStringLiteral("decoding in pieces differs from decoding at once");
    }
    if (encoding == TTextFileEncoding::Utf8 && mark == 0 && !bad.isEmpty()) {
        return QStringLiteral("text told to be UTF-8 holds undecodable bytes");
    }

    TDelimitedReader whole(text, delimiter, quote);
    device.seek(mark);
    TDelimitedReader stream(device, encoding, 0, delimiter, quote, TDelimitedReader::DefaultMaxRecordChars,
                            chunk);
    QStringList fields, streamFields;
    QString raw, streamRaw;
    qsizetype consumed = 0;
    qsizetype badNext = 0;
    for (int n = 0;; ++n) {
        const bool more = whole.ReadRecord(fields, &raw);
        if (stream.ReadRecord(streamFields, &streamRaw) != more) {
            return QStringLiteral("the stream has a different number of records");
        }
        if (!more) {
            break;
        }
        if (streamFields != fields || streamRaw != raw) {
            return QStringLiteral("record %1 differs in the stream").arg(n);
        }
        const qsizetype start = text.indexOf(raw, consumed);
        if (start < 0) {
            return QStringLiteral("a raw record is not part of the text");
        }
        consumed = start + raw.size();
        while (badNext < bad.size() && bad[badNext] < start) {
            ++badNext;
        }
        const bool holdsBad = badNext < bad.size() && bad[badNext] < consumed;
        const TRecordFault expected = holdsBad                     ? TRecordFault::Undecodable
                                      : raw.contains(QChar(u'\0')) ? TRecordFault::Nul
                                                                   : TRecordFault::None;
        if (stream.Fault() != expected) {
            return QStringLiteral("record %1 has the wrong fault").arg(n);
        }
        if ((expected == TRecordFault::None) != stream.FaultText().isEmpty()) {
            return QStringLiteral("a fault without its reason");
        }
    }
    if (!stream.Error().isEmpty()) {
        return QStringLiteral("the stream stopped: ") + stream.Error();
    }
    return QString();
}

} // namespace workbookchecks
