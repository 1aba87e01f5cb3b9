// Workbook conversion: .xlsx workbooks of boolean cells in rows of 1,000 (1, 10 and 50 million cells, the
// last 49,950,000, the most rows of 1,000 that the bound of 50 million takes, rows counting as cells; or
// the counts given) written with libxlsxwriter, then converted to tab-delimited text as the import does
// (TImportSource, a temporary file), each conversion in a process of its own so that its peak of resident
// memory is its own. Prints time, cells per second and the peak for each, median of the runs with their
// spread. The conversion has no floor measured in the same run: no ratio is printed.
//
// Then 24,000 rows of 1,000 boolean cells written by libxlsxwriter (its own form: cells with references,
// <c r="A1" t="b"><v>1</v></c>) previewed and run as the import mapper does (the preview's conversion
// serving the run: the conversions are counted), against the goals of a peak under 256 MB and a million
// cells a second; and the same rows in the compact form (cells without references, about 21 bytes a cell).
//
//   workbook_bench [cells ...]
//   workbook_bench --compact ROWS PATH   writes a compact workbook (to check it with another reader)
//   workbook_bench --write CELLS PATH    writes a workbook of that many cells with libxlsxwriter
//   workbook_bench --convert PATH        converts a workbook in this process: "ms peakKb"
//   workbook_bench --preview-run PATH    previews and runs it: "ms peakKb conversions lines cells"
//
// Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"
#include "importlogic.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace workbook_bench {

namespace {

constexpr int kRowCells = 1000;

long StatusKb(const char *Field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(Field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

bool WriteBook(const QString &Path, qint64 Cells)
{
    const QByteArray name = QFile::encodeName(Path);
    QByteArray tmp = QFile::encodeName(QFileInfo(Path).absolutePath());
    lxw_workbook_options options;
    std::memset(&options, 0, sizeof options);
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const qint64 rows = (Cells + kRowCells - 1) / kRowCells;
    for (qint64 r = 0; r < rows; ++r)
        for (int c = 0; c < kRowCells && r * kRowCells + c < Cells; ++c)
            worksheet_write_boolean(sheet, lxw_row_t(r), lxw_col_t(c), (r + c) % 2, nullptr);
    return workbook_close(book) == LXW_NO_ERROR;
}

bool AddPart(zipFile Zip, const char *Name, const QByteArray &Data)
{
    zip_fileinfo info{};
    return zipOpenNewFileInZip64(Zip, Name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                 1) == ZIP_OK &&
           zipWriteInFileInZip(Zip, Data.constData(), unsigned(Data.size())) == ZIP_OK &&
           zipCloseFileInZip(Zip) == ZIP_OK;
}

// A workbook of one sheet, Rows rows of kRowCells boolean cells, the sheet's XML written here: rows and
// cells without references (they are optional), so a cell takes about 21 bytes.
bool WriteCompactBook(const QString &Path, qint64 Rows)
{
    const QByteArray name = QFile::encodeName(Path);
    zipFile zip = zipOpen64(name.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    const QByteArray types = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)";
    const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    const QByteArray book = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    const QByteArray bookRels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    bool ok = AddPart(zip, "[Content_Types].xml", types) && AddPart(zip, "_rels/.rels", rels) &&
              AddPart(zip, "xl/workbook.xml", book) && AddPart(zip, "xl/_rels/workbook.xml.rels", bookRels);
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    QByteArray row = "<row>";
    for (int c = 0; c < kRowCells; ++c)
        row += (c % 2) ? "<c t=\"b\"><v>1</v></c>" : "<c t=\"b\"><v>0</v></c>";
    row += "</row>";
    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    ok = ok && zipWriteInFileInZip(zip, head.constData(), unsigned(head.size())) == ZIP_OK;
    for (qint64 r = 0; ok && r < Rows; ++r)
        ok = zipWriteInFileInZip(zip, row.constData(), unsigned(row.size())) == ZIP_OK;
    const QByteArray tail = "</sheetData></worksheet>";
    ok = ok && zipWriteInFileInZip(zip, tail.constData(), unsigned(tail.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The child of the compact workbook: the preview (the conversion, the first 99 records read), then the
// run over every record with the preview's conversion, as the import mapper does; prints
// "ms peakKb conversions lines" or the refusal on the standard error.
int PreviewAndRun(const QString &Path)
{
    QElapsedTimer clock;
    clock.start();
    const int before = TImportSource::WorkbookConversions();
    TImportSource source;
    QString error;
    if (!source.Open(Path, ftXLSX, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const QList<QStringList> preview = source.ReadRecords(0, TImportSplit(), 99);
    TImportJob job;
    job.SourceFile = Path;
    job.Converted = &source;
    job.SourceType = ftXLSX;
    job.Mapping = TFieldMapping::Identity(kRowCells);
    qint64 cells = 0;
    const TImportOutcome outcome = RunImport(job, [&](const QStringList &Values, QString &, bool &) {
        cells += Values.size();
    });
    if (outcome.Result != 1 || preview.isEmpty()) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(outcome.Failure));
        return 1;
    }
    std::printf("%.1f %ld %d %d %lld\n", clock.nsecsElapsed() / 1e6, StatusKb("VmHWM"),
                TImportSource::WorkbookConversions() - before, outcome.Lines, static_cast<long long>(cells));
    return 0;
}

// The child: converts the workbook and prints "ms peakKb".
int Convert(const QString &Path)
{
    QElapsedTimer clock;
    clock.start();
    TImportSource source;
    QString error;
    if (!source.Open(Path, ftXLSX, error)) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.1f %ld\n", clock.nsecsElapsed() / 1e6, StatusKb("VmHWM"));
    return 0;
}

} // namespace

int Main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--convert") == 0)
        return Convert(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--preview-run") == 0)
        return PreviewAndRun(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0)
        return WriteBook(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toLongLong()) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--compact") == 0)
        return WriteCompactBook(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toLongLong()) ? 0 : 1;
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).toLongLong() > 0)
            sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {1000000, 10000000, 49950000};
    const int samples = std::max(5, qEnvironmentVariableIntValue("WORKBOOK_BENCH_SAMPLES"));
    QTemporaryDir dir;
    std::printf(
        "xlsx of boolean cells in rows of %d, converted as the import converts (no floor); medians of %d "
        "runs, each in a process of its own\n",
        kRowCells, samples);
    for (const qint64 cells : sizes) {
        const QString path = dir.filePath(QStringLiteral("book%1.xlsx").arg(cells));
        if (!WriteBook(path, cells)) {
            std::printf("%lld cells: the workbook could not be written\n", static_cast<long long>(cells));
            continue;
        }
        QList<double> ms, peakMb;
        for (int i = 0; i < samples; ++i) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:quarantine_size_mb=0"));
            child.setProcessEnvironment(env);
            child.start(quor::bench::Program(), {QStringLiteral("--convert"), path});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::printf("%lld cells: the conversion failed: %s\n", static_cast<long long>(cells),
                            child.readAllStandardError().constData());
                break;
            }
            const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
            ms << v.value(0).toDouble();
            peakMb << v.value(1).toDouble() / 1024.0;
        }
        if (ms.size() < samples)
            continue;
        const TBenchStat time = BenchStatOf(ms);
        const TBenchStat peak = BenchStatOf(peakMb);
        std::printf("%11lld cells (%lld bytes): %s, %.2f M cells/s, peak %.1f MB (%.1f-%.1f)\n",
                    static_cast<long long>(cells), static_cast<long long>(QFileInfo(path).size()),
                    qPrintable(BenchStatText(time)), time.Median > 0 ? cells / time.Median / 1000.0 : 0.0,
                    peak.Median, peak.Min, peak.Max);
        QFile::remove(path);
    }
    if (argc > 1)
        return 0;
    // The workbook of 24,000 rows of 1,000 cells as libxlsxwriter writes it, then in the compact form.
    constexpr qint64 kRows = 24000;
    constexpr double kGoalPeakMb = 256;
    constexpr double kGoalCellsPerSecond = 1e6;
    std::printf("%lld rows of %d boolean cells previewed (99 records) and run as the import mapper does, each in a "
                "process of its own; medians of %d runs (goals: peak under %.0f MB, %.0f M cells/s)\n",
                static_cast<long long>(kRows), kRowCells, samples, kGoalPeakMb, kGoalCellsPerSecond / 1e6);
    for (const bool compact : {false, true}) {
        const QString path = dir.filePath(compact ? QStringLiteral("compact.xlsx") : QStringLiteral("lxw.xlsx"));
        const qint64 cells = kRows * kRowCells;
        const char *form = compact ? "compact form (cells without references)" : "libxlsxwriter's form";
        if (!(compact ? WriteCompactBook(path, kRows) : WriteBook(path, cells))) {
            std::printf("%s: the workbook could not be written\n", form);
            continue;
        }
        QList<double> ms, peakMb;
        int conversions = 0, lines = 0;
        for (int i = 0; i < samples; ++i) {
            QProcess child;
            child.start(quor::bench::Program(), {QStringLiteral("--preview-run"), path});
            child.waitForFinished(-1);
            if (child.exitCode() != 0) {
                std::printf("%s: the preview and run failed: %s\n", form, child.readAllStandardError().constData());
                break;
            }
            const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
            ms << v.value(0).toDouble();
            peakMb << v.value(1).toDouble() / 1024.0;
            conversions = v.value(2).toInt();
            lines = v.value(3).toInt();
        }
        if (ms.size() == samples) {
            const TBenchStat time = BenchStatOf(ms);
            const TBenchStat peak = BenchStatOf(peakMb);
            const double rate = time.Median > 0 ? cells / time.Median * 1000.0 : 0.0;
            std::printf("  %s, %lld bytes: preview and run %s, %.2f M cells/s, peak %.1f MB (%.1f-%.1f), "
                        "%d conversion(s), %d lines run; peak goal %s, speed goal %s\n",
                        form, static_cast<long long>(QFileInfo(path).size()), qPrintable(BenchStatText(time)),
                        rate / 1e6, peak.Median, peak.Min, peak.Max, conversions, lines,
                        peak.Median < kGoalPeakMb ? "met" : "NOT met", rate >= kGoalCellsPerSecond ? "met" : "NOT met");
        }
        QFile::remove(path);
    }
    return 0;
}

} // namespace workbook_bench

QUOR_BENCH_MAIN(workbook_bench)
