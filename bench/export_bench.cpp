// Grid export writers against LibreOffice, in one run: 100,000 rows of 10
// columns exported to a workbook (.xlsx) and to CSV through the export
// writers, and LibreOffice converting that same CSV to .xlsx (when
// libreoffice or soffice is on the path; that leg is skipped otherwise).
// Prints each time and the ratio (ours / LibreOffice; below 1 means faster).
//
//   export_bench [rows (100000)]
//
// The LibreOffice time includes its start-up, as a user's conversion would.
#include "exportwriters.h"
#include "workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kCols = 10;

QList<QStringList> MakeRows(int rows)
{
    static const char *words[] = {"alpha", "Bravo, Jr.", "charlie", "Delta \"D\"", "echo", "foxtrot",
                                  "Golf",  "hotel",      "India",   "juliet",      "kilo", "Lima"};
    QRandomGenerator rng(12345);
    QList<QStringList> data;
    data.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < kCols; ++c) {
            if (c % 3 == 0) {
                row.append(QString::number(int(rng.bounded(2000000)) - 1000000));
            } else {
                row.append(QString::fromLatin1(words[rng.bounded(12)]) + QString::number(r));
            }
        }
        data.append(row);
    }
    return data;
}

double Export(const QString &fileName, TExportWriter &writer, const QList<QStringList> &data)
{
    TExportHeader header;
    for (int c = 0; c < kCols; ++c) {
        header.Captions.append(QStringLiteral("Column %1").arg(QString::number(c + 1)));
    }
    header.Groups = {{1, 3, QStringLiteral("Group")}};
    qsizetype next = 0;
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool ok = ExportToFile(
        fileName, writer, header,
        [&](QStringList &texts) {
            if (next >= data.size()) {
                return false;
            }
            texts = data[next++];
            return true;
        },
        nullptr, &error);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok) {
        std::fprintf(stderr, "export to %s failed: %s\n", qPrintable(fileName), qPrintable(error));
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QList<QStringList> data = MakeRows(rows);
    std::printf("export of %d rows x %d columns\n", rows, kCols);

    TWorkbookExportWriter xlsx;
    const double xlsxMs = Export(dir.filePath("rows.xlsx"), xlsx, data);
    TDelimitedExportWriter csv(ftCSV);
    const double csvMs = Export(dir.filePath("rows.csv"), csv, data);
    if (xlsxMs < 0 || csvMs < 0) {
        return 1;
    }
    std::printf("  ours  .xlsx  %10.1f ms  (%lld bytes)\n", xlsxMs,
                QFileInfo(dir.filePath("rows.xlsx")).size());
    std::printf("  ours  .csv   %10.1f ms  (%lld bytes)\n", csvMs,
                QFileInfo(dir.filePath("rows.csv")).size());

    QString office = QStandardPaths::findExecutable("libreoffice");
    if (office.isEmpty()) {
        office = QStandardPaths::findExecutable("soffice");
    }
    if (office.isEmpty()) {
        std::printf("  LibreOffice: not installed, leg skipped\n");
        return 0;
    }
    // A profile of its own, so that a running office of the user is not involved.
    const QString profile = QUrl::fromLocalFile(dir.filePath("profile")).toString();
    const QString outDir = dir.filePath("office");
    QDir().mkpath(outDir);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(office, {"-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                           "--outdir", outDir, dir.filePath("rows.csv")});
    if (!process.waitForFinished(600000) || process.exitCode() != 0 ||
        !QFileInfo::exists(outDir + "/rows.xlsx")) {
        std::printf("  LibreOffice: conversion failed: %s\n", process.readAllStandardError().constData());
        return 1;
    }
    const double officeMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("  LibreOffice csv -> .xlsx %10.1f ms\n", officeMs);
    std::printf("  ratio ours .xlsx / LibreOffice: %.3f\n", xlsxMs / officeMs);
    std::printf("  ratio ours .csv + .xlsx / LibreOffice: %.3f\n", (csvMs + xlsxMs) / officeMs);
    return 0;
}
