// Grid export writers and the import against their floors, in one run:
//   - 100,000 rows of 10 columns exported to a workbook (.xlsx) through the
//     export writers, against libxlsxwriter called directly on the same rows
//     (the library's own floor, constant-memory mode as ours, the numbers typed
//     as numbers as ours are), the two sheets compared byte for byte before the
//     ratio is printed;
//   - the same rows to CSV, against a plain buffered writer of the same bytes
//     (the quoting rule in a few lines, one large buffer);
//   - the import of a generated CSV of 100 MB (RunImport on the file, as the
//     import dialog runs it) against Python's csv reader on the same file in its
//     fastest plain mode (newline='', a large buffer, the rows pulled by C loops),
//     each in a process of its own, with its time and peak memory.
// Each side runs five times (EXPORT_BENCH_SAMPLES more), alternating with its
// floor; prints the medians with their spread, the peaks and the ratios of the
// medians (ours / floor; below 1 means faster or smaller). LibreOffice converting the CSV to .xlsx is printed
// too when it is on the path.
//
//   export_bench [rows (100000)] [import megabytes (100)]
//
// Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"
#include "exportwriters.h"
#include "importlogic.h"
#include "workbook.h"
#include "workbookxlsxpackage.h"

#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace export_bench {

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

// The number a whole-number cell text stands for, read as the floor reads it: the bench's numbers are
// whole numbers without a leading zero and of at most 15 digits, which the export types as numbers too.
bool DirectWholeNumber(const QByteArray &Utf8, double &Value)
{
    const char *p = Utf8.constData();
    const qsizetype n = Utf8.size();
    qsizetype i = n > 0 && p[0] == '-' ? 1 : 0;
    const qsizetype from = i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    if (i != n || i == from || i - from > 15 || (p[from] == '0' && (i - from > 1 || from == 1)))
        return false;
    Value = double(std::strtoll(p, nullptr, 10));
    return true;
}

// libxlsxwriter alone on the same rows: the group row merged and bold, the captions bold, whole numbers
// typed as numbers and every other cell a string (the sheet the export writes), in constant-memory mode.
double DirectXlsx(const QString &fileName, const QList<QStringList> &data)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray name = QFile::encodeName(fileName);
    QByteArray tmp = QFile::encodeName(QFileInfo(fileName).absolutePath());
    lxw_workbook_options options;
    std::memset(&options, 0, sizeof options);
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    // The group row as the export writes it: every cell of the row bold, the group's cells merged.
    for (int c = 0; c < kCols; ++c)
        worksheet_write_blank(sheet, 0, lxw_col_t(c), bold);
    worksheet_merge_range(sheet, 0, 1, 0, 3, "Group", bold);
    for (int c = 0; c < kCols; ++c) {
        const QByteArray caption = QStringLiteral("Column %1").arg(QString::number(c + 1)).toUtf8();
        worksheet_write_string(sheet, 1, lxw_col_t(c), caption.constData(), bold);
    }
    for (qsizetype r = 0; r < data.size(); ++r) {
        for (int c = 0; c < kCols; ++c) {
            const QByteArray utf8 = data[r][c].toUtf8();
            double number = 0;
            if (DirectWholeNumber(utf8, number))
                worksheet_write_number(sheet, lxw_row_t(r + 2), lxw_col_t(c), number, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r + 2), lxw_col_t(c), utf8.constData(), nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The sheet part of a workbook file, as its package holds it (empty when it cannot be read).
QByteArray SheetXml(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    WorkbookDetail::TPackage package(file, qint64(1) << 40);
    QByteArray bytes;
    QString error;
    if (!package.IsOpen() || !package.Read(QStringLiteral("xl/worksheets/sheet1.xml"), bytes, error))
        return QByteArray();
    return bytes;
}

// The data rows as CSV with the export's quoting, by hand into one buffer
// written in large pieces.
double PlainCsv(const QString &fileName, const QList<QStringList> &data)
{
    QElapsedTimer timer;
    timer.start();
    std::FILE *out = std::fopen(QFile::encodeName(fileName).constData(), "wb");
    if (!out) {
        return -1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::string line;
    for (const QStringList &row : data) {
        line.clear();
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0) {
                line += ',';
            }
            const QByteArray utf8 = row[c].toUtf8();
            const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n');
            if (!quote) {
                line.append(utf8.constData(), size_t(utf8.size()));
                continue;
            }
            line += '"';
            for (const char ch : utf8) {
                line += ch;
                if (ch == '"') {
                    line += '"';
                }
            }
            line += '"';
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
    return double(timer.nsecsElapsed()) / 1e6;
}

// A CSV of about megabytes MB: ten columns of names, numbers, dates and quoted texts.
qint64 MakeImportFile(const QString &fileName, int megabytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return -1;
    }
    QByteArray chunk;
    qint64 rows = 0;
    const qint64 target = qint64(megabytes) << 20;
    while (file.size() + chunk.size() < target) {
        const QByteArray n = QByteArray::number(rows);
        chunk += "user" + n + ",First" + n + ",Last " + n + ",queue-" + QByteArray::number(rows % 97) +
                 ",\"Dept, " + QByteArray::number(rows % 13) + "\"," + QByteArray::number(rows * 7 % 100000) +
                 ",2024-01-" + QByteArray::number(1 + rows % 28) + ",agent,\"say \"\"hi\"\"\",end\r\n";
        ++rows;
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return rows;
}

struct TChildRun
{
    double Ms = -1;
    long PeakKb = 0;
    QByteArray Output;
};

// Runs a program in a process of its own: its time and its peak resident memory.
TChildRun RunChild(const QStringList &args, const QStringList &extraEnv = {})
{
    TChildRun run;
    QList<QByteArray> argBytes;
    for (const QString &a : args) {
        argBytes.append(QFile::encodeName(a));
    }
    std::vector<char *> argv;
    for (QByteArray &a : argBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    QList<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        envBytes.append(QByteArray(*e));
    }
    for (const QString &e : extraEnv) {
        envBytes.append(e.toUtf8());
    }
    std::vector<char *> envp;
    for (QByteArray &e : envBytes) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        run.Output.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.Ms = double(timer.nsecsElapsed()) / 1e6;
        run.PeakKb = usage.ru_maxrss;
    }
    return run;
}

// The peak resident memory of this process (its own, not the spawning parent's).
qint64 PeakKbOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The child of the import leg: the file imported as the import dialog runs it.
// Runs Ours and Floor alternately, Samples times each, each giving its own time (below 0: failed).
bool AlternateMs(int Samples, const std::function<double()> &Ours, const std::function<double()> &Floor,
                 TBenchStat &OursStat, TBenchStat &FloorStat)
{
    QList<double> a, b;
    for (int i = 0; i < Samples; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (i + k) % 2 == 0;
            const double ms = (ours ? Ours : Floor)();
            if (ms < 0)
                return false;
            (ours ? a : b) << ms;
        }
    }
    OursStat = BenchStatOf(a);
    FloorStat = BenchStatOf(b);
    return true;
}

int ImportChild(const QString &fileName)
{
    TImportJob job;
    job.SourceFile = fileName;
    job.SourceType = ftCSV;
    job.Split.Delimiter = u',';
    job.Mapping = TFieldMapping::Identity(10);
    qint64 rows = 0;
    qint64 chars = 0;
    const TImportOutcome out = RunImport(job, [&](const QStringList &values, QString &, bool &) {
        ++rows;
        chars += values.last().size();
    });
    if (out.Result != 1) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(out.Failure));
        return 1;
    }
    std::printf("%lld %lld\n%lld\n", static_cast<long long>(rows), static_cast<long long>(chars),
                static_cast<long long>(PeakKbOfThisProcess()));
    return 0;
}

} // namespace

int Main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--import-child") == 0) {
        return ImportChild(QString::fromLocal8Bit(argv[2]));
    }
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int importMb = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QList<QStringList> data = MakeRows(rows);
    std::printf("export of %d rows x %d columns\n", rows, kCols);

    const int samples = std::max(5, qEnvironmentVariableIntValue("EXPORT_BENCH_SAMPLES"));
    std::printf("medians of %d alternating runs of each side (lowest-highest)\n", samples);
    TBenchStat xlsxStat, directStat, csvStat, plainStat;
    const bool exported =
        AlternateMs(
            samples,
            [&] {
                TWorkbookExportWriter xlsx;
                return Export(dir.filePath("rows.xlsx"), xlsx, data);
            },
            [&] { return DirectXlsx(dir.filePath("direct.xlsx"), data); }, xlsxStat, directStat) &&
        AlternateMs(
            samples,
            [&] {
                TDelimitedExportWriter csv(ftCSV);
                return Export(dir.filePath("rows.csv"), csv, data);
            },
            [&] { return PlainCsv(dir.filePath("plain.csv"), data); }, csvStat, plainStat);
    if (!exported) {
        return 1;
    }
    const double xlsxMs = xlsxStat.Median;
    QFile ours(dir.filePath("rows.csv"));
    QFile plain(dir.filePath("plain.csv"));
    ours.open(QIODevice::ReadOnly);
    plain.open(QIODevice::ReadOnly);
    const bool sameBytes = ours.readAll().endsWith(plain.readAll());
    const QByteArray ourSheet = SheetXml(dir.filePath("rows.xlsx"));
    const bool sameSheet = !ourSheet.isEmpty() && ourSheet == SheetXml(dir.filePath("direct.xlsx"));
    std::printf("  load %s\n", qPrintable(BenchLoadText()));
    if (!sameSheet) {
        const QByteArray direct = SheetXml(dir.filePath("direct.xlsx"));
        qsizetype at = 0;
        while (at < ourSheet.size() && at < direct.size() && ourSheet[at] == direct[at])
            ++at;
        std::printf("  .xlsx ours against libxlsxwriter directly: THE SHEETS DIFFER at byte %lld, no ratio\n"
                    "    ours:   %s\n    direct: %s\n",
                    static_cast<long long>(at), ourSheet.mid(std::max<qsizetype>(0, at - 60), 160).constData(),
                    direct.mid(std::max<qsizetype>(0, at - 60), 160).constData());
    }
    else
        std::printf("  .xlsx ours against libxlsxwriter directly: %s  (%lld and %lld bytes, the same sheet: yes)\n",
                    qPrintable(BenchVersusText(xlsxStat, directStat)),
                    QFileInfo(dir.filePath("rows.xlsx")).size(), QFileInfo(dir.filePath("direct.xlsx")).size());
    std::printf("  .csv ours against a plain buffered writer: %s  (%lld bytes, the same data bytes: %s)\n",
                qPrintable(BenchVersusText(csvStat, plainStat)), QFileInfo(dir.filePath("rows.csv")).size(),
                sameBytes ? "yes" : "NO");

    // Import: ours and Python's csv module, each in a process of its own, alternately.
    const QString importFile = dir.filePath("import.csv");
    const qint64 importRows = MakeImportFile(importFile, importMb);
    std::printf("import of %lld rows (%lld bytes)\n", static_cast<long long>(importRows),
                QFileInfo(importFile).size());
    const QStringList ourArgs{quor::bench::Program(), "--import-child", importFile};
    // Python's csv reader in its fastest plain mode: a file opened with newline='' and a large buffer, the
    // rows pulled by C loops (no Python statement per row) that count them and the last field's characters,
    // the same check our side makes.
    const QStringList pythonArgs{
        "/usr/bin/python3", "-c",
        "import csv, sys\n"
        "from itertools import count\n"
        "from operator import itemgetter\n"
        "with open(sys.argv[1], newline='', encoding='utf-8', buffering=1 << 20) as f:\n"
        "    counter = count()\n"
        "    rows = map(itemgetter(0), zip(csv.reader(f), counter))\n"
        "    chars = sum(map(len, map(itemgetter(-1), rows)))\n"
        "print(next(counter), chars)\n"
        "print([l.split()[1] for l in open('/proc/self/status') if "
        "l.startswith('VmHWM:')][0])\n",
        importFile};
    QList<TChildRun> ourRuns, pythonRuns;
    for (int i = 0; i < samples; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool oursFirst = (i + k) % 2 == 0;
            TChildRun run = oursFirst
                                ? RunChild(ourArgs, {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"})
                                : RunChild(pythonArgs);
            if (run.Ms < 0) {
                std::fprintf(stderr, "an import leg failed\n");
                return 1;
            }
            // Each child tells its own peak: the spawn's accounting would count the parent's memory too.
            const QList<QByteArray> lines = run.Output.trimmed().split('\n');
            run.PeakKb = long(lines.last().trimmed().toLongLong());
            run.Output = lines.first();
            (oursFirst ? ourRuns : pythonRuns) << run;
        }
    }
    const auto stats = [](const QList<TChildRun> &runs, TBenchStat &ms, TBenchStat &peakMb) {
        QList<double> t, m;
        for (const TChildRun &r : runs) {
            t << r.Ms;
            m << r.PeakKb / 1024.0;
        }
        ms = BenchStatOf(t);
        peakMb = BenchStatOf(m);
    };
    TBenchStat ourMs, ourPeak, pythonMs, pythonPeak;
    stats(ourRuns, ourMs, ourPeak);
    stats(pythonRuns, pythonMs, pythonPeak);
    std::printf("  ours against Python's csv: %s  (%s)\n", qPrintable(BenchVersusText(ourMs, pythonMs)),
                ourRuns.last().Output.trimmed().constData());
    std::printf("  peak: ours %.1f MB, Python %.1f MB, ratio %.3f%s\n", ourPeak.Max, pythonPeak.Max,
                pythonPeak.Max > 0 ? ourPeak.Max / pythonPeak.Max : 0.0,
                ourRuns.last().Output.trimmed() == pythonRuns.last().Output.trimmed() ? ""
                                                                                      : "  (rows DIFFER)");
    std::printf("  our peak %s 64 MB\n", ourPeak.Max < 64 ? "below" : "ABOVE");

    QString office = QStandardPaths::findExecutable("libreoffice");
    if (office.isEmpty()) {
        office = QStandardPaths::findExecutable("soffice");
    }
    if (office.isEmpty()) {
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
    std::printf("  LibreOffice csv -> .xlsx %10.1f ms (ratio ours .xlsx / LibreOffice: %.3f)\n", officeMs,
                xlsxMs / officeMs);
    return 0;
}

} // namespace export_bench

QUOR_BENCH_MAIN(export_bench)
