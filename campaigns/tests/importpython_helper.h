// Input files of the record import written by Python (the csv module, openpyxl, xlwt) and files read
// back by Python, so that what the import reads and writes is checked by an independent reader.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a Python script with the arguments and the input; the standard output, or a null text when the
// script failed.
inline QString RunImportPython(const QString &Script, const QStringList &Args, const QByteArray &Input = {})
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), Script} + Args);
    python.write(Input);
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString();
    return QString::fromUtf8(python.readAllStandardOutput()) + QStringLiteral(" ");
}

// Rows written by the csv module with the delimiter in the encoding ("utf-8", "utf-8-sig", "utf-16",
// "iso-8859-1"), lines ended by CR LF.
inline bool WriteCsvWithPython(const QString &File, const QList<QStringList> &Rows, const QString &Delimiter,
                               const QString &Encoding)
{
    QJsonArray rows;
    for (const QStringList &row : Rows)
        rows.append(QJsonArray::fromStringList(row));
    return !RunImportPython(QStringLiteral("import csv, json, sys\n"
                                           "rows = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                                           "with open(sys.argv[1], 'w', newline='', encoding=sys.argv[3]) as f:\n"
                                           "    csv.writer(f, delimiter=sys.argv[2]).writerows(rows)\n"),
                            {File, Delimiter, Encoding}, QJsonDocument(rows).toJson(QJsonDocument::Compact))
                .isNull();
}

// The lines of a UTF-8 text file as Python reads them (a byte-order mark dropped, CR LF ends).
inline QStringList ReadLinesWithPython(const QString &File)
{
    const QString out = RunImportPython(QStringLiteral("import json, sys\n"
                                                       "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                                       "    print(json.dumps(f.read().split('\\r\\n')))\n"),
                                        {File});
    QStringList lines;
    for (const QJsonValue &v : QJsonDocument::fromJson(out.toUtf8()).array())
        lines << v.toString();
    return lines;
}
