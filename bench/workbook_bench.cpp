// Workbook conversion: .xlsx workbooks of boolean cells in rows of 1,000 (1, 10 and 50 million cells, or
// the counts given) written with libxlsxwriter, then converted to tab-delimited text as the import does
// (TImportSource, a temporary file), each conversion in a process of its own so that its peak of resident
// memory is its own. Prints time, cells per second and the peak for each, median of the runs with their
// spread. The conversion has no floor measured in the same run: no ratio is printed.
//
//   workbook_bench [cells ...]
//
// Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"
#include "importlogic.h"

#include <xlsxwriter.h>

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
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).toLongLong() > 0)
            sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {1000000, 10000000, 50000000};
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
    return 0;
}

} // namespace workbook_bench

QUOR_BENCH_MAIN(workbook_bench)
