// The record import of campaigns over lines of very many fields: lines of `delimiters` ";" each (16 MB a
// line by default), of which four columns are mapped (two phone numbers, a name and a key). In processes
// of their own, each printing its time and peak of resident memory (VmHWM), five rounds with (a) and (b)
// in alternating order (medians and spreads printed): (a) TCampaignImportRecordList::ReadFile of the
// file, (b) Python's csv module reading the same file into a list; the ratios of (a) to (b) and the
// machine's load printed.
//
//   wideline_bench [lines (1)] [delimiters a line (16000000)]
//
// Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"

#include "campaigns/campaignimport.h"
#include "campaigns/importfiles.h"
#include "connection/batchcalls.h"
#include "model/udata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace wideline_bench {

namespace {


// "--read <file>" prints "ms peakKb records ok".
int Child(const QString &Path)
{
    TBatchCallList batch;
    TCampaignImportConfig config(nullptr, &batch);
    config.SetDelimiter(u';');
    config.SetSkipRows(0);
    config.SetDefaultErrand(QStringLiteral("5"));
    const char *const keys[] = {"phoneNumber1", "customerName", "phoneNumber2", "customerId"};
    const int columns[] = {1, 2, 4, 7};
    for (int i = 0; i < 4; ++i)
        config.Mappings().AddMapping(
            TUdata(QString(), QString::fromLatin1(keys[i]), QString::fromLatin1(keys[i])), columns[i]);
    TInputFileHandler input(Path);
    TCampaignImportRecordList records;
    QElapsedTimer clock;
    clock.start();
    records.ReadFile(&config, &input, TCampaignImportConfig::ImportLineLimit);
    std::printf("%.1f %ld %d %d\n", clock.nsecsElapsed() / 1e6, BenchStatusKb("VmHWM"), records.Count(),
                records.Counter(irLineOk));
    return 0;
}

struct TChildResult
{
    double Ms = 0;
    double PeakMb = 0;
    QList<QByteArray> Rest;
    bool Ok = false;
};

TChildResult RunChild(const QString &Program, const QStringList &Args)
{
    QProcess child;
    child.start(Program, Args);
    TChildResult r;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::printf("child failed: %s\n", child.readAllStandardError().constData());
        return r;
    }
    const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
    r.Ms = v.value(0).toDouble();
    r.PeakMb = v.value(1).toDouble() / 1024.0;
    r.Rest = v.mid(2);
    r.Ok = true;
    return r;
}

QString MbText(const TBenchStat &S)
{
    return QStringLiteral("%1 MB (%2-%3)")
        .arg(QString::number(S.Median, 'f', 1), QString::number(S.Min, 'f', 1), QString::number(S.Max, 'f', 1));
}

} // namespace

int Main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        QCoreApplication app(argc, argv);
        return Child(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QByteArray(argv[1]).toInt() : 1;
    const int delimiters = argc > 2 && QByteArray(argv[2]).toInt() > 0 ? QByteArray(argv[2]).toInt() : 16000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.csv"));
    {
        // Each line: two numbers, a name and a key in the mapped columns, the rest empty fields.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < lines; ++i) {
            const QByteArray head = QStringLiteral("07%1;Name %2;;08%1;;;id%2")
                                        .arg(i, 8, 10, QLatin1Char('0'))
                                        .arg(i)
                                        .toUtf8();
            f.write(head);
            f.write(QByteArray(std::max(0, delimiters - 6), ';'));
            f.write("\r\n");
        }
    }
    std::printf("%d line(s) of %d delimiters (%lld bytes), four columns mapped; load %s\n", lines, delimiters,
                static_cast<long long>(QFileInfo(path).size()), qPrintable(BenchLoadText()));

    const int samples = 5;
    QList<double> oursMs, oursPeak, pythonMs, pythonPeak;
    TChildResult ours;
    for (int i = 0; i < samples; ++i) {
        TChildResult python;
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0)
                ours = RunChild(quor::bench::Program(), {QStringLiteral("--read"), path});
            else
                python = RunChild(
                    QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import csv, sys, time, resource\n"
                                    "t = time.perf_counter()\n"
                                    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                    "    rows = list(csv.reader(f, delimiter=';'))\n"
                                    "ms = (time.perf_counter() - t) * 1000\n"
                                    "print('%.1f %d %d' % (ms, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, "
                                    "len(rows)))\n"),
                     path});
        }
        if (!ours.Ok || !python.Ok)
            return 1;
        oursMs << ours.Ms;
        oursPeak << ours.PeakMb;
        pythonMs << python.Ms;
        pythonPeak << python.PeakMb;
    }
    const TBenchStat a = BenchStatOf(oursMs), aPeak = BenchStatOf(oursPeak), b = BenchStatOf(pythonMs),
                     bPeak = BenchStatOf(pythonPeak);
    const int records = ours.Rest.value(0).toInt();
    const int ok = ours.Rest.value(1).toInt();
    std::printf("(a) ReadFile: %s, peak %s; %d records, %d with line format OK (%s)\n",
                qPrintable(BenchStatText(a)), qPrintable(MbText(aPeak)), records, ok,
                records == lines && ok == lines ? "as written" : "WRONG");
    std::printf("(b) Python's csv module: %s, peak %s\n", qPrintable(BenchStatText(b)), qPrintable(MbText(bPeak)));
    std::printf("ours/Python: time %.2fx, peak %.2fx; load %s\n", b.Median > 0 ? a.Median / b.Median : 0.0,
                bPeak.Median > 0 ? aPeak.Median / bPeak.Median : 0.0, qPrintable(BenchLoadText()));
    return 0;
}

} // namespace wideline_bench

QUOR_BENCH_MAIN(wideline_bench)
