/*
 * Reads delimited, fixed-width or workbook sources as records and runs an import over them,
 * handing each mapped record to a callback. A workbook is first converted to a temporary
 * tab-delimited text, so that one kind of reader serves every source. TImportSource owns the open
 * file and must be opened before its readers give any records; TFieldMapping then picks the pieces
 * for each field. RunImport ties these together, collects rejected records in the outcome and, if
 * asked, in a log file, and turns failures into a result instead of letting them escape. The last
 * functions propose settings from a header line or a file name.
 */
#include "shell/core/importlogic.h"

#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>

// A rejected value is the row event's answer, not a fault of the program: no log entry.
EMissingValue::EMissingValue(const QString &FieldName)
    : ERQException(NoLog{}, QStringLiteral("EMissingValue"), QStringLiteral("Create"),
                   QStringLiteral("Missing value for %1").arg(FieldName), nullptr)
{
}

EInvalidValue::EInvalidValue(const QString &FieldName, const QString &Value)
    : ERQException(NoLog{}, QStringLiteral("EInvalidValue"), QStringLiteral("Create"),
                   QStringLiteral("Invalid value for %1: \"%2\"").arg(FieldName, Value), nullptr)
{
}

// For a line already cut from its source. With fixed width, Delimiter and Quote play no part.
QStringList SplitImportLine(const QString &line, const TImportSplit &split)
{
    if (split.FixedWidth) {
        return SplitFixedWidth(line, split.Width);
    }
    return SplitDelimitedLine(line, split.Delimiter, split.Quote);
}

namespace {

// One record of the source and its raw text (unless withoutRaw, for a delimited source); false at
// the end. maxFields: the pieces needed (all when negative).
bool NextRecord(TDelimitedReader &reader, const TImportSplit &split, QStringList &pieces, QString &raw,
                qsizetype maxFields = -1, bool withoutRaw = false)
{
    // A fixed-width record is exactly one line, and raw is what gets cut, so it is filled whatever
    // withoutRaw says; maxFields has no effect here.
    if (split.FixedWidth) {
        if (!reader.ReadLine(raw)) {
            return false;
        }
        pieces = SplitFixedWidth(raw, split.Width);
        return true;
    }
    return reader.ReadRecord(pieces, withoutRaw ? nullptr : &raw, maxFields);
}

// The line ends inside a record's text (CR LF counting once).
int LineBreaksIn(const QString &text)
{
    // Counts LF, and CR only when no LF follows: "a\r\nb" gives 1, "a\rb" gives 1, and a CR at the
    // very end counts too.
    int breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
            ++breaks;
        }
    }
    return breaks;
}

TDelimitedReader MakeReader(const QString &text, const TImportSplit &split)
{
    // Fixed-width lines know no quotes: a quote character would join lines.
    const QChar quote = split.FixedWidth ? QChar() : split.Quote;
    // The tab only fills the delimiter parameter for fixed width, since NextRecord then reads
    // whole lines and cuts them by width.
    return TDelimitedReader(text, split.FixedWidth ? QChar(u'\t') : split.Delimiter, quote);
}

} // namespace

QList<QStringList> ReadImportRecords(const QString &text, int skip, const TImportSplit &split, int maxRows)
{
    QList<QStringList> rows;
    TDelimitedReader reader = MakeReader(text, split);
    QString line;
    // skip counts lines, not records, so a quoted field running over several lines uses up several
    // of them. A text shorter than skip simply gives no rows.
    for (int i = 0; i < skip && reader.ReadLine(line); ++i) {
    }
    QStringList pieces;
    // The row limit is tested first, so no record is read beyond the last one wanted, and a
    // maxRows of 0 gives an empty list.
    while (rows.size() < maxRows && NextRecord(reader, split, pieces, line)) {
        rows.append(pieces);
    }
    return rows;
}

namespace {
// Shared by all sources in the process and atomic, so conversions on several threads are all
// counted. Open raises it before converting, so failed attempts count as well.
std::atomic<int> WorkbookConversionCount{0};
}

TImportSource::TImportSource() = default;
TImportSource::~TImportSource() = default;

int TImportSource::WorkbookConversions()
{
    return WorkbookConversionCount.load();
}

// Compares size and modification time with those noted by Open, not the contents: an edit that
// keeps both goes unnoticed. A deleted file counts as changed.
bool TImportSource::FileUnchanged() const
{
    const QFileInfo info(FFileName);
    return info.exists() && info.size() == FOpenedSize && info.lastModified() == FOpenedChange;
}

bool TImportSource::Open(const QString &fileName, TDataFileType type, QString &error, qint64 scanBytes,
                         const TWorkbookLimits &limits)
{
    error.clear();
    FFileName = fileName;
    FFile.reset();
    FConverted.reset();
    FWorkbook = type == ftXLS || type == ftXLSX;
    {
        // Noted before the contents are read, so that a file changed during a long conversion
        // shows up as changed afterwards.
        const QFileInfo info(fileName);
        FOpenedSize = info.exists() ? info.size() : -1;
        FOpenedChange = info.lastModified();
    }
    if (FWorkbook) {
        ++WorkbookConversionCount;
        FConverted =
            std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quor-import-XXXXXX.txt"));
        if (!FConverted->open()) {
            error = QStringLiteral("Cannot create a temporary file: %1").arg(FConverted->errorString());
            FConverted.reset();
            return false;
        }
        // The flush is part of the test because buffered text may fail to reach the disk only
        // then. In that case the converter has left no message and the file's own is used.
        if (!WorkbookToDelimitedText(fileName, *FConverted, &error, 0, QStringLiteral("\t"), limits) ||
            !FConverted->flush()) {
            if (error.isEmpty()) {
                error = FConverted->errorString();
            }
            FConverted.reset();
            return false;
        }
        // The encoding of the converted text is known, so nothing is detected. The 3 is the length
        // of a UTF-8 byte order mark, which Reader skips.
        FEncoding = TTextFileEncoding::Utf8;
        FMarkSize = 3;
        return true;
    }
    FFile = std::make_unique<QFile>(fileName);
    if (!FFile->open(QIODevice::ReadOnly)) {
        error = FFile->errorString();
        FFile.reset();
        return false;
    }
    // Detection also sets FMarkSize. It returns an encoding even if reading failed, so the file's
    // error state has to be asked separately.
    FEncoding = DetectTextEncoding(*FFile, scanBytes, FMarkSize);
    if (FFile->error() != QFileDevice::NoError) {
        error = FFile->errorString();
        FFile.reset();
        return false;
    }
    return true;
}

TDelimitedReader TImportSource::Reader(const TImportSplit &split, qsizetype maxRecordChars)
{
    // The reader works on the device owned by this source, so the source must outlive it. Readers
    // of one source share a single file position: finish with one before asking for the next.
    QIODevice *device = FConverted ? static_cast<QIODevice *>(FConverted.get()) : FFile.get();
    // Fixed-width lines know no quotes: a quote character would join lines.
    const QChar quote = split.FixedWidth ? QChar() : split.Quote;
    const QChar delimiter = split.FixedWidth ? QChar(u'\t') : split.Delimiter;
    // Without an open file, as after a failed Open, the reader runs over an empty text and gives
    // no records.
    if (!device) {
        return TDelimitedReader(QString(), delimiter, quote);
    }
    // Goes back to the start of the text, past the mark, so each call reads from the top. After a
    // conversion the position would otherwise be at the end of what was written.
    device->seek(FMarkSize);
    return TDelimitedReader(*device, FEncoding, 0, delimiter, quote, maxRecordChars);
}

QList<QStringList> TImportSource::ReadRecords(int skip, const TImportSplit &split, int maxRows)
{
    QList<QStringList> rows;
    TDelimitedReader reader = Reader(split);
    QString line;
    for (int i = 0; i < skip && reader.ReadLine(line); ++i) {
    }
    QStringList pieces;
    while (rows.size() < maxRows && NextRecord(reader, split, pieces, line)) {
        rows.append(pieces);
    }
    return rows;
}

TFieldMapping TFieldMapping::Identity(int fieldCount)
{
    TFieldMapping m;
    for (int i = 0; i < fieldCount; ++i) {
        m.Column.append(i);
    }
    return m;
}

// A column of -1 counts as reordered. A mapping that takes only the first columns, in order, does
// not.
bool TFieldMapping::Reordered() const
{
    for (int i = 0; i < Column.size(); ++i) {
        if (Column[i] != i) {
            return true;
        }
    }
    return false;
}

// The result has one value per field, in field order. Column {2, -1, 0} on the pieces a, b, c
// gives c, an empty string and a; a line too short for a column also gives an empty string.
QStringList TFieldMapping::Values(const QStringList &pieces) const
{
    QStringList values;
    values.reserve(Column.size());
    for (int col : Column) {
        values.append(col >= 0 && col < pieces.size() ? pieces[col] : QString());
    }
    return values;
}

QString TImportOutcome::RejectReport(bool withLog) const
{
    if (Rejected == 0) {
        return QString();
    }
    // The list goes into the same arg call as the number below, so a "%1" inside an error text is
    // not taken for a placeholder.
    const QString list = Errors.join(QStringLiteral("\r\n"));
    if (withLog) {
        return QStringLiteral("%1 lines failed to import and was rejected to a log file.\r\n"
                              "The corresponding lines and errors were:\r\n%2")
            .arg(QString::number(Rejected), list);
    }
    return QStringLiteral("%1 lines failed to import.\r\nThe corresponding lines and errors were:\r\n%2")
        .arg(QString::number(Rejected), list);
}

TImportOutcome RunImport(const TImportJob &job, const TImportLineHandler &onLine)
{
    TImportOutcome out;
    QFile log(job.LogFileName);
    const bool withLog = !job.LogFileName.isEmpty();
    auto writeLog = [&](const QString &line) {
        const QByteArray bytes = line.toUtf8() + "\r\n";
        // A short write, as on a full disk, stops the import, since the log would lack rejected
        // lines.
        if (log.write(bytes) != bytes.size()) {
            throw ERQException(
                QStringLiteral("TImportMapper"), QStringLiteral("RunImport"),
                QStringLiteral("Cannot write the log file %1: %2").arg(job.LogFileName, log.errorString()));
        }
    };
    try {
        // The log is opened before the source, so a bad log path fails before any record reaches
        // onLine. An earlier log of that name is emptied.
        if (withLog && !log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw ERQException(
                QStringLiteral("TImportMapper"), QStringLiteral("RunImport"),
                QStringLiteral("Cannot create the log file %1: %2").arg(job.LogFileName, log.errorString()));
        }
        // Declared before the reader, which uses its file, so that it is destroyed after it.
        TImportSource source;
        // The preview's conversion serves while the workbook is as it was then.
        TImportSource *converted =
            job.Converted && job.Converted->IsWorkbook() && job.Converted->FileUnchanged() ? job.Converted
                                                                                           : nullptr;
        if (!job.SourceFile.isEmpty() && !converted) {
            QString why;
            if (!source.Open(job.SourceFile, job.SourceType, why)) {
                // Tells a source that cannot be read from other failures, such as one of the log
                // file, which also end with Result 3.
                out.SourceFailed = true;
                throw ERQException(
                    QStringLiteral("TImportMapper"), QStringLiteral("RunImport"),
                    why.contains(job.SourceFile)
                        ? why
                        : QStringLiteral("The file %1 cannot be read: %2").arg(job.SourceFile, why));
            }
        }
        TDelimitedReader reader = converted                  ? converted->Reader(job.Split, job.MaxRecordChars)
                                  : job.SourceFile.isEmpty() ? MakeReader(job.SourceText, job.Split)
                                                             : source.Reader(job.Split, job.MaxRecordChars);
        QString raw;
        // Rejected records are named by the number of their first line in the file.
        int linesRead = 0;
        // Skipped lines are copied to the log, so it starts with the same header as the source,
        // and counted, so later line numbers match the file.
        for (int i = 0; i < job.Skip && reader.ReadLine(raw); ++i) {
            ++linesRead;
            if (withLog) {
                writeLog(raw);
            }
        }
        // Only the pieces the mapping takes are kept: a sheet of thousands of columns, two of them
        // imported, gives two strings a line.
        qsizetype needed = 0;
        // The highest column plus one: columns 1 and 4 need 5 pieces. Unmapped fields (-1) add
        // nothing.
        for (const int col : job.Mapping.Column) {
            needed = std::max<qsizetype>(needed, col + 1);
        }
        QStringList pieces;
        // The raw text of a record goes into the log, and its line breaks into the count of lines.
        while (NextRecord(reader, job.Split, pieces, raw, needed)) {
            // Taken before the count moves on. After one header line, a record with one line break
            // inside is #2 and brings linesRead to 3, so the next is #4.
            const int firstLine = linesRead + 1;
            // A record too long to hold keeps no text: the reader counted its line ends.
            linesRead += 1 + (reader.Fault() == TRecordFault::TooLong ? reader.LongRecordLineBreaks()
                                                                      : LineBreaksIn(raw));
            // A record the reader found faulty never reaches onLine: it counts as rejected but not
            // in Lines. For the others, a text left in errorText by onLine means rejection, and
            // the import goes on with the next record.
            QString errorText = reader.FaultText();
            if (errorText.isEmpty()) {
                const QStringList values = job.Mapping.Values(pieces);
                bool reject = job.Reject;
                ++out.Lines;
                onLine(values, errorText, reject);
            }
            if (!errorText.isEmpty()) {
                ++out.Rejected;
                // A line too long to hold is not held for the log either.
                const bool tooLong = reader.Fault() == TRecordFault::TooLong;
                if (tooLong && withLog) {
                    errorText += QStringLiteral("; it is not written to the log file");
                }
                out.Errors.append(QStringLiteral("#%1: %2").arg(QString::number(firstLine), errorText));
                if (withLog && !tooLong) {
                    writeLog(raw);
                }
            }
        }
        // NextRecord returns false at the end and on a read error alike, so only this check tells
        // a broken-off source from a finished one. Records handled before the error stay handled.
        if (!reader.Error().isEmpty()) {
            out.SourceFailed = true;
            throw ERQException(QStringLiteral("TImportMapper"), QStringLiteral("RunImport"),
                               QStringLiteral("The file %1 cannot be read: %2")
                                   .arg(job.SourceFile.isEmpty() ? QStringLiteral("(text)") : job.SourceFile,
                                        reader.Error()));
        }
    } catch (const ERQException &e) {
        // Exceptions thrown by onLine arrive here too and end the import, unlike a rejection. The
        // counts and errors gathered so far stay in the outcome.
        out.Result = 3;
        out.Failure = e.Message();
    } catch (const std::exception &e) {
        out.Result = 3;
        out.Failure = QString::fromLocal8Bit(e.what());
    }
    // Closed before the removal below, as Windows does not delete a file that is still open.
    if (log.isOpen()) {
        log.close();
    }
    if (withLog) {
        // Without rejected records the log holds at most the skipped lines, so it is not kept.
        if (out.Rejected == 0) {
            QFile::remove(job.LogFileName);
        } else {
            out.LogKept = true;
        }
    }
    return out;
}

// Gives the column of each field, -1 where none is named, in the form TFieldMapping uses; an empty
// list means the line is not taken for a header.
QList<int> HeaderFieldColumns(const QStringList &firstLine, const QStringList &fields)
{
    QList<int> columns(fields.size(), -1);
    int pieces = 0, named = 0;
    for (int c = 0; c < firstLine.size(); ++c) {
        const QString piece = firstLine[c].trimmed();
        if (piece.isEmpty()) {
            continue;
        }
        ++pieces;
        for (int f = 0; f < fields.size(); ++f) {
            // A field keeps the first column that names it. A repeated name goes to another field
            // of the same name, if there is one, and otherwise only adds to pieces.
            if (columns[f] < 0 && piece.compare(fields[f].trimmed(), Qt::CaseInsensitive) == 0) {
                columns[f] = c;
                ++named;
                break;
            }
        }
    }
    // More than half of the non-empty pieces must name fields: 2 of 3 pass (4 > 3), 1 of 2 does
    // not. This keeps a data line with one chance match from passing as a header.
    if (named == 0 || 2 * named <= pieces) {
        return {};
    }
    return columns;
}

QString ProposedLogFileName(const QString &sourceFileName)
{
    QString base, ext;
    SplitExtension(sourceFileName, base, ext);
    // The log is plain text even for a workbook: "orders.xlsx" gives "orders_log.txt", while
    // "orders.csv" gives "orders_log.csv".
    if (ext.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0 ||
        ext.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        ext = QStringLiteral("txt");
    }
    return base + QStringLiteral("_log") + (ext.isEmpty() ? QString() : QStringLiteral(".") + ext);
}

TDataFileType ImportTypeOfFileName(const QString &fileName, const TDataFileTypeArray &types)
{
    QString base, ext;
    // The folder is dropped first, so a dot in its name is not mistaken for the start of an
    // extension.
    SplitExtension(QFileInfo(fileName).fileName(), base, ext);
    if (ext.isEmpty() || ext == QLatin1String("txt")) {
        return ftAny;
    }
    // The first type in the list with this extension wins, so the order of types matters where two
    // share one.
    for (TDataFileType t : types) {
        if (DataFileExtension(t) == ext) {
            return t;
        }
    }
    return ftAny;
}
