// The record import of campaigns: a file written by Python's csv module (";" with quoted fields holding
// ";" and doubled quotes, a header, three phone columns, prio, Errand, dateTimeStart and four other keys,
// every fiftieth line without a valid number). In processes of their own, each printing its time and peak
// of resident memory (VmHWM), five rounds with (a) and (b) in alternating order (medians and spreads
// printed): (a) TCampaignImportRecordList::ReadFile of the whole file, (b) Python's csv module reading the
// same file into a list, (c) the configuration's check at the import limit of 50,000 lines. In process,
// with Admin logged in on the test servers: the import window's run over a file of the records sent,
// (d) adding them and (e) closing them by phone number, against the same calls in the same bundles posted
// straight through the REST client (the floor), five alternating samples a side.
//
//   campaign_import_bench [lines (1000000)] [records sent (1000)]
//
// (Closing by phone number costs the test server 8-20 ms a record, more as its table grows: 1,000
// records keep the run within the bench script's time limit.)
//
// Run it from a Release build: a sanitized build measures the sanitizer.
#include "benchmain.h"
#include "benchtools.h"
#include "campaignimportbed.h"

#include "campaigns/campaign.h"
#include "campaigns/campaignimport.h"
#include "campaigns/gui/campaignimportfrm.h"
#include "campaigns/importfiles.h"
#include "connection/batchcalls.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace campaign_import_bench {

namespace {


// The columns of the file, in order, as the configuration maps them.
const char *const Columns[] = {"phoneNumber1", "phoneNumber2", "phoneNumber3", "prio", "Errand",
                               "dateTimeStart", "customerName", "customerId", "comment", "language"};

bool WriteInput(const QString &Path, int Lines)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import csv, sys\n"
                      "n = int(sys.argv[2])\n"
                      "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
                      "    w = csv.writer(f, delimiter=';')\n"
                      "    w.writerow(['p1', 'p2', 'p3', 'prio', 'Errand', 'start', 'name', 'id', 'comment', 'lang'])\n"
                      "    for i in range(n):\n"
                      "        bad = i % 50 == 0\n"
                      "        p = ['12', '', 'x'] if bad else ['07%08d' % i, '08%08d' % i, '']\n"
                      "        w.writerow(p + [str(i % 11), 'Order' if i % 2 else '7', '20270101 08:%02d:00' % (i % 60),\n"
                      "                    'Name;%d' % i, 'id%d' % i, 'said \"yes\" ~ \\\\ %d' % i, 'sv'])\n"),
                  Path, QString::number(Lines)});
    return python.waitForFinished(-1) && python.exitCode() == 0;
}

// A configuration over the columns, made without a server (only the reading is measured).
std::unique_ptr<TCampaignImportConfig> OfflineConfig(TBatchCallList &Batch)
{
    auto config = std::make_unique<TCampaignImportConfig>(nullptr, &Batch);
    config->SetDelimiter(u';');
    config->SetSkipRows(1);
    config->SetDefaultErrand(QStringLiteral("5"));
    int column = 1;
    for (const char *key : Columns)
        config->Mappings().AddMapping(TUdata(QString(), QString::fromLatin1(key), QString::fromLatin1(key)), column++);
    return config;
}

// The children: "--read <file> <limit>" and "--check <file>" print "ms peakKb count29 count7 lines".
int Child(const char *What, const QString &Path, int Limit)
{
    TBatchCallList batch;
    auto config = OfflineConfig(batch);
    TInputFileHandler input(Path);
    TCampaignImportRecordList records;
    QElapsedTimer clock;
    clock.start();
    int code = -1;
    if (std::strcmp(What, "--check") == 0) {
        QString names;
        code = config->Check(&input, TCampaignImportConfig::ImportLineLimit, records, names);
    } else {
        records.ReadFile(config.get(), &input, Limit);
    }
    std::printf("%.1f %ld %d %d %d %d\n", clock.nsecsElapsed() / 1e6, BenchStatusKb("VmHWM"),
                records.Counter(irLineOk), records.Counter(irInvalidPhone), records.LineCount(), code);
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:quarantine_size_mb=0"));
    child.setProcessEnvironment(env);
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

} // namespace

int Main(int argc, char **argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "--read") == 0 || std::strcmp(argv[1], "--check") == 0)) {
        QCoreApplication app(argc, argv);
        return Child(argv[1], QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QByteArray(argv[1]).toInt() : 1000000;
    const int sent = argc > 2 && QByteArray(argv[2]).toInt() > 0 ? QByteArray(argv[2]).toInt() : 1000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.csv"));
    if (!WriteInput(path, lines)) {
        std::printf("the input could not be written by Python\n");
        return 1;
    }
    const int wantInvalid = (lines + 49) / 50;
    std::printf("%d lines (%lld bytes) written by Python's csv module, %d of them without a valid number\n",
                lines, static_cast<long long>(QFileInfo(path).size()), wantInvalid);

    // (a), (b) and (c) in rounds, the order of (a) and (b) alternating.
    const int samples = 5;
    QList<double> oursMs, oursPeak, pythonMs, pythonPeak, checkMs, checkPeak;
    TChildResult ours, check;
    for (int i = 0; i < samples; ++i) {
        TChildResult python;
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0)
                ours = RunChild(quor::bench::Program(),
                                {QStringLiteral("--read"), path, QString::number(lines)});
            else
                python = RunChild(
                    QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral(
                         "import csv, sys, time, resource\n"
                         "t = time.perf_counter()\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                         "    rows = list(csv.reader(f, delimiter=';'))\n"
                         "ms = (time.perf_counter() - t) * 1000\n"
                         "print('%.1f %d %d' % (ms, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, "
                         "len(rows)))\n"),
                     path});
        }
        check = RunChild(quor::bench::Program(), {QStringLiteral("--check"), path, QStringLiteral("0")});
        if (!ours.Ok || !python.Ok || !check.Ok)
            return 1;
        oursMs << ours.Ms;
        oursPeak << ours.PeakMb;
        pythonMs << python.Ms;
        pythonPeak << python.PeakMb;
        checkMs << check.Ms;
        checkPeak << check.PeakMb;
    }
    const TBenchStat a = BenchStatOf(oursMs), aPeak = BenchStatOf(oursPeak), b = BenchStatOf(pythonMs),
                     bPeak = BenchStatOf(pythonPeak), c = BenchStatOf(checkMs),
                     cPeak = BenchStatOf(checkPeak);
    auto mb = [](const TBenchStat &S) {
        return QStringLiteral("%1 MB (%2-%3)")
            .arg(QString::number(S.Median, 'f', 1), QString::number(S.Min, 'f', 1),
                 QString::number(S.Max, 'f', 1));
    };
    const int ok = ours.Rest.value(0).toInt();
    const int invalid = ours.Rest.value(1).toInt();
    std::printf("(a) ReadFile of %d lines: %s, %.0f records/s, peak %s (%.0f bytes a record); "
                "results 29: %d (%s), 7: %d (%s)\n",
                lines, qPrintable(BenchStatText(a)), a.Median > 0 ? lines / a.Median * 1000 : 0.0,
                qPrintable(mb(aPeak)), aPeak.Median * 1024 * 1024 / std::max(1, lines), ok,
                ok == lines - wantInvalid ? "as written" : "WRONG", invalid,
                invalid == wantInvalid ? "as written" : "WRONG");
    std::printf("(b) Python's csv module: %s, peak %s; ours/Python: time %.2fx, peak %.2fx\n",
                qPrintable(BenchStatText(b)), qPrintable(mb(bPeak)), b.Median > 0 ? a.Median / b.Median : 0.0,
                bPeak.Median > 0 ? aPeak.Median / bPeak.Median : 0.0);
    std::printf("(c) check at the limit 50,000: %s, peak %s, answer %s after %s lines; (c)/(a) time %.3f\n",
                qPrintable(BenchStatText(c)), qPrintable(mb(cPeak)), check.Rest.value(3).constData(),
                check.Rest.value(2).constData(), a.Median > 0 ? c.Median / a.Median : 0.0);

    // (d) Against the test servers, with Admin's own session.
    TCampaignImportBed importBed;
    QStringList columns;
    for (const char *key : Columns)
        columns << QString::fromLatin1(key);
    if (!importBed.Start(columns, 1))
        return 1;
    TCampaign *sales = importBed.Sales;
    // (d) The import window's run over a file of `sent` lines, adding and then closing by phone number,
    // against the floor: the same calls, in the same bundles, posted straight through the REST client.
    const QString runPath = dir.filePath(QStringLiteral("run.csv"));
    if (!WriteInput(runPath, sent)) {
        std::printf("the run's input could not be written by Python\n");
        return 1;
    }
    QList<QVariantList> adds, closes;
    {
        TCampaignImportConfig config(sales);
        TInputFileHandler input(runPath);
        TCampaignImportRecordList records;
        records.ReadFile(&config, &input, sent);
        for (int i = 0; i < records.Count(); ++i) {
            TCampaignImportRecord *r = records.GetItem(i);
            if (r->Result() != irLineOk)
                continue;
            adds << r->AddCallInputs(true, QStringLiteral("20261217 10:00:00"),
                                     QStringLiteral("20261218 08:00:00"));
            QString proc;
            QVariantList inputs;
            int last = 0;
            if (r->CloseCallInputs(nullptr, false, proc, inputs, last))
                closes << inputs;
        }
    }
    QList<double> oursAdd, oursClose, floorAdd, floorClose;
    int added = 0, closed = 0;
    {
        // Freed before the session: its configuration's errands point into the session's areas.
        TCampaignImportForm form;
        QTimer::singleShot(0, &form, [&] {
            auto run = [&](bool Adding) {
                form.SetInputFile(runPath);
                form.Analyse();
                (Adding ? form.rbAdd : form.rbClose)->click();
                form.chAllowDuplicates->setChecked(true);
                if (!Adding)
                    form.cbCloseBy->setCurrentIndex(0); // the phone numbers
                QElapsedTimer clock;
                clock.start();
                form.RunImport();
                const double ms = clock.nsecsElapsed() / 1e6;
                // Closing: the matching records of earlier rounds are closed already (25) besides the new
                // ones.
                (Adding ? added : closed) =
                    form.Records()->Counter(irImported) + (Adding ? 0 : form.Records()->Counter(25));
                return ms;
            };
            // One untimed round of each side first.
            run(true);
            run(false);
            CampaignCallsStraight(QStringLiteral("OutboundCampaignAddRecord"), adds, 21);
            CampaignCallsStraight(QStringLiteral("OutboundCampaignCloseMatchingRecords"), closes, 7);
            for (int i = 0; i < samples; ++i) {
                for (int k = 0; k < 2; ++k) {
                    if ((i + k) % 2 == 0) {
                        oursAdd << run(true);
                        oursClose << run(false);
                    } else {
                        floorAdd << CampaignCallsStraight(QStringLiteral("OutboundCampaignAddRecord"), adds, 21);
                        floorClose << CampaignCallsStraight(QStringLiteral("OutboundCampaignCloseMatchingRecords"), closes,
                                               7);
                    }
                }
            }
            form.reject();
        });
        form.Execute(*sales);
    }
    auto rate = [](qsizetype N, const TBenchStat &S) { return S.Median > 0 ? N / S.Median * 1000 : 0.0; };
    const TBenchStat oa = BenchStatOf(oursAdd), oc = BenchStatOf(oursClose), fa = BenchStatOf(floorAdd),
                     fc = BenchStatOf(floorClose);
    std::printf(
        "(d) the import run adding %d records (%d added): %s, %.0f records/s; the same calls straight in "
        "the import's bundles (1, 2, 4 ... up to %d; floor): %s, %.0f records/s; run/floor %.3f\n",
        int(adds.size()), added, qPrintable(BenchStatText(oa)), rate(adds.size(), oa),
        TCampaignImportRecordList::BundleSize, qPrintable(BenchStatText(fa)), rate(adds.size(), fa),
        fa.Median > 0 ? oa.Median / fa.Median : 0.0);
    std::printf("(e) the import run closing %d records by phone number (%d closed, alone or with earlier "
                "ones): %s, %.0f records/s; the same "
                "calls straight (floor): %s, %.0f records/s; run/floor %.3f\n",
                int(closes.size()), closed, qPrintable(BenchStatText(oc)), rate(closes.size(), oc),
                qPrintable(BenchStatText(fc)), rate(closes.size(), fc),
                fc.Median > 0 ? oc.Median / fc.Median : 0.0);
    return 0;
}

} // namespace campaign_import_bench

QUOR_BENCH_MAIN(campaign_import_bench)
