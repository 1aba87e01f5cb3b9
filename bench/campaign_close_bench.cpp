// The record import window's runs against the test servers, with Admin logged in: (a) a close run (by phone
// number) of a file of `lines` lines against (b) an add run of the same file and against (c) its calls'
// floor: the same close calls in the bundles the import sends (its first of one call, then sized by its own
// rule), posted straight through the REST client; the add run against its own floor too. Every road goes
// through a counting relay: the REST turns of each side (its bundles, and the run's administration-log
// entry) are printed beside its time. Each round adds the file's records and
// closes them again, ours and the floor's in alternating order (medians of the samples, ratios and the
// machine's load printed). Then (d) an add run of a file of `growth` lines: the time of its last thousand
// lines against its first thousand, as the campaign grows.
//
//   campaign_close_bench [lines (10000)] [growth lines (30000)] [samples (3)]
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
#include "testserver/loginrelays.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace campaign_close_bench {

namespace {

const char *const Keys[] = {"phoneNumber1", "customerId"};

bool WriteLines(const QString &Path, int Lines, int First)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = First; i < First + Lines; ++i)
        f.write(QStringLiteral("07%1;C%2\r\n").arg(i, 8, 10, QLatin1Char('0')).arg(i).toLatin1());
    return true;
}

} // namespace

int Main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QByteArray(argv[1]).toInt() : 10000;
    const int growth = argc > 2 && QByteArray(argv[2]).toInt() > 2000 ? QByteArray(argv[2]).toInt() : 30000;
    const int samples = argc > 3 && QByteArray(argv[3]).toInt() > 0 ? QByteArray(argv[3]).toInt() : 3;
    QTemporaryDir dir;
    const QString growthPath = dir.filePath(QStringLiteral("growth.csv"));
    if (!WriteLines(growthPath, growth, 50000000))
        return 1;
    TCampaignImportBed importBed;
    QStringList columns;
    for (const char *key : Keys)
        columns << QString::fromLatin1(key);
    if (!importBed.Start(columns, 0))
        return 1;
    TCampaign *sales = importBed.Sales;
    // Each round its own numbers, so that every close run meets only the records its round added.
    int rounds = 0;
    auto roundFile = [&] {
        const QString path = dir.filePath(QStringLiteral("round%1.csv").arg(++rounds));
        WriteLines(path, lines, rounds * lines);
        return path;
    };
    // The calls of a file as the import makes them.
    auto callsOf = [&](const QString &Path, QList<QVariantList> &Adds, QList<QVariantList> &Closes) {
        TCampaignImportConfig config(sales);
        TInputFileHandler input(Path);
        TCampaignImportRecordList records;
        records.ReadFile(&config, &input, lines);
        for (int i = 0; i < records.Count(); ++i) {
            TCampaignImportRecord *r = records.GetItem(i);
            if (r->Result() != irLineOk)
                continue;
            Adds << r->AddCallInputs(true, QStringLiteral("20261217 10:00:00"), QStringLiteral("20261218 08:00:00"));
            QString proc;
            QVariantList inputs;
            int last = 0;
            if (r->CloseCallInputs(nullptr, false, proc, inputs, last))
                Closes << inputs;
        }
    };
    qsizetype calls = 0;
    TLoginRelays &relays = *importBed.Relays;
    // The REST turns of the last run of each side, and the floor's bundles.
    int turnsAdd = 0, turnsClose = 0, floorTurnsAdd = 0, floorTurnsClose = 0, bundlesAdd = 0, bundlesClose = 0;
    QList<double> oursAdd, oursClose, floorAdd, floorClose;
    int added = 0, closed = 0;
    double firstThousand = 0, lastThousand = 0;
    int grown = 0;
    {
        TCampaignImportForm form;
        QTimer::singleShot(0, &form, [&] {
            auto run = [&](const QString &Path, bool Adding) {
                form.SetInputFile(Path);
                form.Analyse();
                (Adding ? form.rbAdd : form.rbClose)->click();
                form.chAllowDuplicates->setChecked(true);
                if (!Adding)
                    form.cbCloseBy->setCurrentIndex(0); // the phone numbers
                relays.Reset();
                QElapsedTimer clock;
                clock.start();
                form.RunImport();
                return clock.nsecsElapsed() / 1e6;
            };
            const QString add = QStringLiteral("OutboundCampaignAddRecord");
            const QString close = QStringLiteral("OutboundCampaignCloseMatchingRecords");
            for (int i = 0; i < samples; ++i) {
                for (int k = 0; k < 2; ++k) {
                    const QString path = roundFile();
                    if ((i + k) % 2 == 0) {
                        oursAdd << run(path, true);
                        added = form.Records()->Counter(irImported);
                        turnsAdd = relays.Gateway().Turns;
                        oursClose << run(path, false);
                        closed = form.Records()->Counter(irImported);
                        turnsClose = relays.Gateway().Turns;
                    } else {
                        QList<QVariantList> adds, closes;
                        callsOf(path, adds, closes);
                        calls = adds.size();
                        relays.Reset();
                        floorAdd << CampaignCallsStraight(add, adds, 21, &bundlesAdd);
                        floorTurnsAdd = relays.Gateway().Turns;
                        relays.Reset();
                        floorClose << CampaignCallsStraight(close, closes, 7, &bundlesClose);
                        floorTurnsClose = relays.Gateway().Turns;
                    }
                }
            }
            // (d) The growth: the times at which the first, the 1,001st, the last thousand's first and the
            // last line are reached, so that each side spans the reports of a thousand records.
            QElapsedTimer clock;
            qint64 at1000 = 0, atLast = 0, atEnd = 0;
            form.OnProgress = [&](int Index) {
                if (Index == 0)
                    clock.start();
                else if (Index == 1000)
                    at1000 = clock.nsecsElapsed();
                else if (Index == growth - 1001)
                    atLast = clock.nsecsElapsed();
                else if (Index == growth - 1)
                    atEnd = clock.nsecsElapsed();
            };
            run(growthPath, true);
            form.OnProgress = nullptr;
            grown = form.Records()->Counter(irImported);
            firstThousand = at1000 / 1e6;
            lastThousand = (atEnd - atLast) / 1e6;
            form.reject();
        });
        form.Execute(*sales);
    }
    auto rate = [](qsizetype N, const TBenchStat &S) { return S.Median > 0 ? N / S.Median * 1000 : 0.0; };
    const TBenchStat oa = BenchStatOf(oursAdd), oc = BenchStatOf(oursClose), fa = BenchStatOf(floorAdd),
                     fc = BenchStatOf(floorClose);
    std::printf("%d lines, %d samples a side; load %s\n", lines, samples, qPrintable(BenchLoadText()));
    std::printf("(b) add run (%d added, %d REST turns): %s, %.0f records/s; floor (%d bundles, %d REST turns) %s, "
                "%.0f records/s; run/floor %.3f\n",
                added, turnsAdd, qPrintable(BenchStatText(oa)), rate(lines, oa), bundlesAdd, floorTurnsAdd,
                qPrintable(BenchStatText(fa)), rate(calls, fa), fa.Median > 0 ? oa.Median / fa.Median : 0.0);
    std::printf("(a) close run by phone number (%d closed, %d REST turns): %s, %.0f records/s; (c) floor (%d "
                "bundles, %d REST turns) %s, %.0f records/s\n",
                closed, turnsClose, qPrintable(BenchStatText(oc)), rate(lines, oc), bundlesClose, floorTurnsClose,
                qPrintable(BenchStatText(fc)), rate(calls, fc));
    std::printf("close/add %.3f (goal at most 1), close/floor %.3f (goal at most 1.2); load %s\n",
                oa.Median > 0 ? oc.Median / oa.Median : 0.0, fc.Median > 0 ? oc.Median / fc.Median : 0.0,
                qPrintable(BenchLoadText()));
    std::printf("(d) add run of %d lines (%d added): first thousand %.1f ms, last thousand %.1f ms; last/first "
                "%.3f (goal at most 1.1); load %s\n",
                growth, grown, firstThousand, lastThousand, firstThousand > 0 ? lastThousand / firstThousand : 0.0,
                qPrintable(BenchLoadText()));
    return 0;
}

} // namespace campaign_close_bench

QUOR_BENCH_MAIN(campaign_close_bench)
