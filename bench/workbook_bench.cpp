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
//   workbook_bench --xls [rows ...]     only the .xls part, rows of 256 cells
//   workbook_bench --xls-write ROWS PATH  writes such an .xls with xlwt
//   workbook_bench --xls-floor PATH     libfreexl reads every cell: "ms peakKb cells"
//   workbook_bench --xls-convert PATH   converts the .xls in this process: "ms peakKb readerPeakKb"
//   workbook_bench --compact ROWS PATH   writes a compact workbook (to check it with another reader)
//   workbook_bench --write CELLS PATH    writes a workbook of that many cells with libxlsxwriter
//   workbook_bench --convert PATH        converts a workbook in this process: "ms peakKb"
//   workbook_bench --preview-run PATH    previews and runs it: "ms peakKb conversions lines cells"
//
// Then legacy .xls workbooks written by xlwt (Python), rows of 256 cells (the widest the format has),
// texts and numbers alternately: 4,000, 16,000 and 65,536 rows (the most the format has: 16,777,216
// cells), converted as the import does (the cells sent by the reader program, the text written a row at a
// time), against the floor of libfreexl called directly on the same file reading every cell, each in a
// process of its own, alternately; medians of the runs with their spread, the ratio, the peak of the
// converting process and of the reader program.
//
// Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"
#include "importlogic.h"

#include <freexl.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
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

constexpr int kXlsRowCells = 256;

// An .xls of Rows rows of kXlsRowCells cells written by xlwt: texts ("t0".."t6") in the even columns,
// numbers in the odd ones.
bool WriteXlsBook(const QString &Path, qint64 Rows)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                  QStringLiteral(R"py(
import sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Sheet1")
for r in range(int(sys.argv[2])):
    row = ws.row(r)
    for c in range(%1):
        if c % 2:
            row.set_cell_number(c, r + c / 4)
        else:
            row.set_cell_text(c, "t%d" % (c % 7))
    if r % 1000 == 999:
        ws.flush_row_data()
wb.save(sys.argv[1])
)py")
                                                      .arg(kXlsRowCells),
                                                  Path, QString::number(Rows)});
    if (!py.waitForFinished(-1) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", py.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The floor: libfreexl called directly on the file, every cell of the first sheet read (the bytes of its
// texts counted, so that no read is dropped); prints "ms peakKb cells".
int XlsFloor(const QString &Path)
{
    QElapsedTimer clock;
    clock.start();
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(Path).constData(), &handle) != FREEXL_OK) {
        std::fprintf(stderr, "libfreexl cannot open %s\n", qPrintable(Path));
        if (handle)
            freexl_close(handle);
        return 1;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        freexl_close(handle);
        return 1;
    }
    qint64 cells = 0, bytes = 0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL)
                continue;
            ++cells;
            if (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT)
                bytes += qint64(std::strlen(value.value.text_value));
        }
    freexl_close(handle);
    std::printf("%.1f %ld %lld %lld\n", clock.nsecsElapsed() / 1e6, StatusKb("VmHWM"),
                static_cast<long long>(cells), static_cast<long long>(bytes));
    return 0;
}

// The child of the .xls conversion: as the import converts it; prints "ms peakKb readerPeakKb", the
// last the peak of the reader program (the largest child waited for).
int ConvertXls(const QString &Path)
{
    QElapsedTimer clock;
    clock.start();
    TImportSource source;
    QString error;
    if (!source.Open(Path, ftXLS, error)) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(error));
        return 1;
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%.1f %ld %ld\n", clock.nsecsElapsed() / 1e6, StatusKb("VmHWM"), long(children.ru_maxrss));
    return 0;
}

// One run of the program in a process of its own: its output split at blanks, empty when it failed.
QList<QByteArray> RunChild(const QString &Mode, const QString &Path)
{
    QProcess child;
    child.start(quor::bench::Program(), {Mode, Path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::printf("%s %s failed: %s\n", qPrintable(Mode), qPrintable(Path),
                    child.readAllStandardError().constData());
        return {};
    }
    return child.readAllStandardOutput().trimmed().split(' ');
}

// The .xls part: each size written, then converted and read by libfreexl alone, alternately.
void BenchXls(const QList<qint64> &Rows, int Samples, const QTemporaryDir &Dir)
{
    std::printf(
        "xls written by xlwt, rows of %d cells (texts and numbers), converted as the import converts, "
        "against libfreexl called directly reading every cell; medians of %d runs of each, alternately, "
        "each in a process of its own\n",
        kXlsRowCells, Samples);
    for (const qint64 rows : Rows) {
        const qint64 cells = rows * kXlsRowCells;
        const QString path = Dir.filePath(QStringLiteral("book%1.xls").arg(rows));
        if (!WriteXlsBook(path, rows)) {
            std::printf("%lld rows: the workbook could not be written\n", static_cast<long long>(rows));
            continue;
        }
        QList<double> ms, floorMs, peakMb, floorPeakMb, readerPeakMb;
        bool failed = false;
        for (int i = 0; i < Samples && !failed; ++i) {
            // Which side goes first alternates.
            for (int k = 0; k < 2 && !failed; ++k) {
                const bool floor = (i + k) % 2 == 1;
                const QList<QByteArray> v =
                    RunChild(floor ? QStringLiteral("--xls-floor") : QStringLiteral("--xls-convert"), path);
                if (v.size() < 3) {
                    failed = true;
                } else if (floor) {
                    floorMs << v[0].toDouble();
                    floorPeakMb << v[1].toDouble() / 1024.0;
                    if (v[2].toLongLong() != cells) {
                        std::printf("libfreexl read %s cells of %lld\n", v[2].constData(),
                                    static_cast<long long>(cells));
                        failed = true;
                    }
                } else {
                    ms << v[0].toDouble();
                    peakMb << v[1].toDouble() / 1024.0;
                    readerPeakMb << v[2].toDouble() / 1024.0;
                }
            }
        }
        if (!failed) {
            const TBenchStat time = BenchStatOf(ms);
            const TBenchStat floor = BenchStatOf(floorMs);
            const TBenchStat peak = BenchStatOf(peakMb);
            const TBenchStat floorPeak = BenchStatOf(floorPeakMb);
            const TBenchStat readerPeak = BenchStatOf(readerPeakMb);
            std::printf(
                "%11lld cells (%lld rows, %lld bytes): conversion %s, %.2f M cells/s; libfreexl alone %s, "
                "%.2f M cells/s; %.3fx\n"
                "    peak: converting process %.1f MB (%.1f-%.1f), its reader program %.1f MB (%.1f-%.1f), "
                "libfreexl alone %.1f MB (%.1f-%.1f)\n",
                static_cast<long long>(cells), static_cast<long long>(rows),
                static_cast<long long>(QFileInfo(path).size()), qPrintable(BenchStatText(time)),
                time.Median > 0 ? cells / time.Median / 1000.0 : 0.0, qPrintable(BenchStatText(floor)),
                floor.Median > 0 ? cells / floor.Median / 1000.0 : 0.0,
                floor.Median > 0 ? time.Median / floor.Median : 0.0, peak.Median, peak.Min, peak.Max,
                readerPeak.Median, readerPeak.Min, readerPeak.Max, floorPeak.Median, floorPeak.Min,
                floorPeak.Max);
        }
        QFile::remove(path);
    }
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
    if (argc == 3 && std::strcmp(argv[1], "--xls-floor") == 0)
        return XlsFloor(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--xls-convert") == 0)
        return ConvertXls(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--xls-write") == 0)
        return WriteXlsBook(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toLongLong()) ? 0 : 1;
    const int samples = std::max(5, qEnvironmentVariableIntValue("WORKBOOK_BENCH_SAMPLES"));
    const QList<qint64> xlsRows = {4000, 16000, 65536};
    if (argc >= 2 && std::strcmp(argv[1], "--xls") == 0) {
        QList<qint64> rows;
        for (int i = 2; i < argc; ++i)
            if (QByteArray(argv[i]).toLongLong() > 0)
                rows << QByteArray(argv[i]).toLongLong();
        QTemporaryDir dir;
        BenchXls(rows.isEmpty() ? xlsRows : rows, samples, dir);
        return 0;
    }
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).toLongLong() > 0)
            sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {1000000, 10000000, 49950000};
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
    BenchXls(xlsRows, samples, dir);
    return 0;
}

} // namespace workbook_bench

QUOR_BENCH_MAIN(workbook_bench)
