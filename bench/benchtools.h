// What the benchmarks share: the best of several timed rounds, and a read of
// every cell of a reply (its sum keeps the reads from being dropped).
#pragma once

#include "callrows.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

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
