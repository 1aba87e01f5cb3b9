#include "shell/core/importlogic.h"

#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include <QFile>
#include <QFileInfo>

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

QStringList SplitImportLine(const QString &line, const TImportSplit &split)
{
    if (split.FixedWidth) {
        return SplitFixedWidth(line, split.Width);
    }
    return SplitDelimitedLine(line, split.Delimiter, split.Quote);
}

bool LoadImportSource(const QString &fileName, TDataFileType type, QString &text, QString &error)
{
    text.clear();
    error.clear();
    if (type == ftXLS || type == ftXLSX) {
        TWorkbookData book;
        QString why;
        if (!ReadWorkbookFile(fileName, book, &why)) {
            error = why;
            return false;
        }
        if (!book.Sheets.isEmpty()) {
            text = WorkbookSheetToText(book.Sheets.first(), QStringLiteral("\t"));
        }
        return true;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    text = DecodeTextBytes(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        text.clear();
        return false;
    }
    return true;
}

namespace {

// One record of the source and its raw text; false at the end.
bool NextRecord(TDelimitedReader &reader, const TImportSplit &split, QStringList &pieces, QString &raw)
{
    if (split.FixedWidth) {
        if (!reader.ReadLine(raw)) {
            return false;
        }
        pieces = SplitFixedWidth(raw, split.Width);
        return true;
    }
    return reader.ReadRecord(pieces, &raw);
}

TDelimitedReader MakeReader(const QString &text, const TImportSplit &split)
{
    // Fixed-width lines know no quotes: a quote character would join lines.
    const QChar quote = split.FixedWidth ? QChar() : split.Quote;
    return TDelimitedReader(text, split.FixedWidth ? QChar(u'\t') : split.Delimiter, quote);
}

} // namespace

QList<QStringList> ReadImportRecords(const QString &text, int skip, const TImportSplit &split, int maxRows)
{
    QList<QStringList> rows;
    TDelimitedReader reader = MakeReader(text, split);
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

bool TFieldMapping::Reordered() const
{
    for (int i = 0; i < Column.size(); ++i) {
        if (Column[i] != i) {
            return true;
        }
    }
    return false;
}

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
        if (log.write(bytes) != bytes.size()) {
            throw ERQException(
                QStringLiteral("TImportMapper"), QStringLiteral("RunImport"),
                QStringLiteral("Cannot write the log file %1: %2").arg(job.LogFileName, log.errorString()));
        }
    };
    try {
        if (withLog && !log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw ERQException(
                QStringLiteral("TImportMapper"), QStringLiteral("RunImport"),
                QStringLiteral("Cannot create the log file %1: %2").arg(job.LogFileName, log.errorString()));
        }
        TDelimitedReader reader = MakeReader(job.SourceText, job.Split);
        QString raw;
        for (int i = 0; i < job.Skip && reader.ReadLine(raw); ++i) {
            if (withLog) {
                writeLog(raw);
            }
        }
        QStringList pieces;
        while (NextRecord(reader, job.Split, pieces, raw)) {
            const QStringList values = job.Mapping.Values(pieces);
            QString errorText;
            bool reject = job.Reject;
            ++out.Lines;
            onLine(values, errorText, reject);
            if (!errorText.isEmpty()) {
                ++out.Rejected;
                out.Errors.append(QStringLiteral("#%1: %2").arg(QString::number(out.Rejected), errorText));
                if (withLog) {
                    writeLog(raw);
                }
            }
        }
    } catch (const ERQException &e) {
        out.Result = 3;
        out.Failure = e.Message();
    } catch (const std::exception &e) {
        out.Result = 3;
        out.Failure = QString::fromLocal8Bit(e.what());
    }
    if (log.isOpen()) {
        log.close();
    }
    if (withLog) {
        if (out.Rejected == 0) {
            QFile::remove(job.LogFileName);
        } else {
            out.LogKept = true;
        }
    }
    return out;
}

QString ProposedLogFileName(const QString &sourceFileName)
{
    QString base, ext;
    SplitExtension(sourceFileName, base, ext);
    if (ext.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0 ||
        ext.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        ext = QStringLiteral("txt");
    }
    return base + QStringLiteral("_log") + (ext.isEmpty() ? QString() : QStringLiteral(".") + ext);
}

TDataFileType ImportTypeOfFileName(const QString &fileName, const TDataFileTypeArray &types)
{
    QString base, ext;
    SplitExtension(QFileInfo(fileName).fileName(), base, ext);
    if (ext.isEmpty() || ext == QLatin1String("txt")) {
        return ftAny;
    }
    for (TDataFileType t : types) {
        if (DataFileExtension(t) == ext) {
            return t;
        }
    }
    return ftAny;
}
