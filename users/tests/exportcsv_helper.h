// The rows of a tab-separated file as Python's csv module reads it, for the tests of the user export.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStringList>

// Empty when Python cannot read the file in that encoding ("iso-8859-1", "cp1252", ...).
inline QList<QStringList> ReadTabFileWithPython(const QString &File, const QString &Encoding)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter='\\t'))))\n"),
                  File, Encoding});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// Writes a header line and the rows with Python: "csv-utf8" (UTF-8 with a byte-order mark) and
// "csv-latin1" (ISO-8859-1) through the csv module, comma separated; "xlsx" through openpyxl (empty
// cells left blank). False when Python failed.
inline bool WriteImportFileWithPython(const QString &File, const QString &Format, const QStringList &Header,
                                      const QList<QStringList> &Rows)
{
    QJsonArray rows;
    rows.append(QJsonArray::fromStringList(Header));
    for (const QStringList &row : Rows)
        rows.append(QJsonArray::fromStringList(row));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "rows = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                                 "if sys.argv[2] == 'xlsx':\n"
                                 "    import openpyxl\n"
                                 "    book = openpyxl.Workbook()\n"
                                 "    for r in rows: book.active.append([v if v != '' else None for v in r])\n"
                                 "    book.save(sys.argv[1])\n"
                                 "else:\n"
                                 "    enc = 'utf-8-sig' if sys.argv[2] == 'csv-utf8' else 'iso-8859-1'\n"
                                 "    with open(sys.argv[1], 'w', newline='', encoding=enc) as f:\n"
                                 "        csv.writer(f).writerows(rows)\n"),
                  File, Format});
    python.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}
