// What the benchmarks share: the best of several timed rounds; the median and spread of samples taken
// alternately from the measured side and its floor; and a read of every cell of a reply (its sum keeps
// the reads from being dropped).
#pragma once

#include "callrows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <utility>

// The machine's load averages (1, 5 and 15 minutes), printed beside figures taken on a shared machine.
inline QString BenchLoadText()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.size() >= 3 ? QString::fromLatin1(v[0] + ' ' + v[1] + ' ' + v[2]) : QStringLiteral("unknown");
}

// A figure of this process in kB from /proc/self/status ("VmHWM", "VmRSS"); 0 when unknown.
inline long BenchStatusKb(const char *Field)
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

// The fastest of Rounds runs, in milliseconds.
inline double BenchBestMs(int Rounds, const std::function<void()> &Run)
{
    double best = 1e300;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        Run();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

// The median of a set of samples in milliseconds, with their spread.
struct TBenchStat
{
    double Median = 0;
    double Min = 0;
    double Max = 0;
    int Samples = 0;
};

inline TBenchStat BenchStatOf(QList<double> Ms)
{
    TBenchStat s;
    if (Ms.isEmpty())
        return s;
    std::sort(Ms.begin(), Ms.end());
    const qsizetype n = Ms.size();
    s.Median = n % 2 ? Ms.at(n / 2) : (Ms.at(n / 2 - 1) + Ms.at(n / 2)) / 2;
    s.Min = Ms.first();
    s.Max = Ms.last();
    s.Samples = int(n);
    return s;
}

// "12.3 ms (11.9-13.0 over 5)".
inline QString BenchStatText(const TBenchStat &S)
{
    return QStringLiteral("%1 ms (%2-%3 over %4)")
        .arg(QString::number(S.Median, 'f', 2), QString::number(S.Min, 'f', 2), QString::number(S.Max, 'f', 2))
        .arg(S.Samples);
}

// Measured against its floor: both medians and their ratio.
inline QString BenchVersusText(const TBenchStat &Side, const TBenchStat &Floor)
{
    return QStringLiteral("%1 against %2: %3x")
        .arg(BenchStatText(Side), BenchStatText(Floor), QString::number(Floor.Median > 0 ? Side.Median / Floor.Median : 0, 'f', 3));
}

// Times Side and Floor alternately, Samples times each (at least five) after one untimed run of each, so
// that both see the same state of the machine.
inline std::pair<TBenchStat, TBenchStat> BenchAlternate(int Samples, const std::function<void()> &Side,
                                                        const std::function<void()> &Floor)
{
    Samples = std::max(Samples, 5);
    Side();
    Floor();
    QList<double> a, b;
    for (int i = 0; i < Samples; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool side = (i + k) % 2 == 0; // which goes first alternates too
            QElapsedTimer clock;
            clock.start();
            (side ? Side : Floor)();
            (side ? a : b) << clock.nsecsElapsed() / 1e6;
        }
    }
    return {BenchStatOf(a), BenchStatOf(b)};
}

// As BenchAlternate for sides that time themselves (leaving their own set-up and clean-up out): each
// returns its milliseconds.
inline std::pair<TBenchStat, TBenchStat> BenchAlternateTimed(int Samples, const std::function<double()> &Side,
                                                             const std::function<double()> &Floor)
{
    Samples = std::max(Samples, 5);
    Side();
    Floor();
    QList<double> a, b;
    for (int i = 0; i < Samples; ++i) {
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0)
                a << Side();
            else
                b << Floor();
        }
    }
    return {BenchStatOf(a), BenchStatOf(b)};
}

// Times Run Samples times (at least five) after one untimed run: for work that has no floor.
inline TBenchStat BenchSamples(int Samples, const std::function<void()> &Run)
{
    Samples = std::max(Samples, 5);
    Run();
    QList<double> ms;
    for (int i = 0; i < Samples; ++i) {
        QElapsedTimer clock;
        clock.start();
        Run();
        ms << clock.nsecsElapsed() / 1e6;
    }
    return BenchStatOf(ms);
}

// Reads every cell of the first Columns columns of a reply's rows.
inline qint64 BenchReadCells(const TRowSet &Rows, int Columns)
{
    qint64 sum = 0;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        for (int c = 0; c < Columns; ++c)
            sum += Rows.Str(r, c).size();
    }
    return sum;
}
