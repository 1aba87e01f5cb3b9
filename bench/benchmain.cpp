// main() of quor_bench: runs the benchmark its link is named after, or the one
// named by the first argument (benchmain.h).
#include "benchmain.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TBenchEntry
{
    std::string Name;
    quor::bench::Main Main;
};

// Benchmarks register from static initialisers in other source files, whose order is not fixed.
// The function-local static is built on the first call, so whichever initialiser runs first finds
// a usable list.
std::vector<TBenchEntry> &BenchEntries()
{
    static std::vector<TBenchEntry> entries;
    return entries;
}

const TBenchEntry *FindBench(const std::string &Name)
{
    for (const TBenchEntry &e : BenchEntries())
        if (e.Name == Name)
            return &e;
    return nullptr;
}

// Set just before a benchmark's Main is called, since Program() builds its path from it; empty
// until then.
std::string RunningBench;

} // namespace

bool quor::bench::Add(const char *name, Main main)
{
    BenchEntries().push_back({name, main});
    // Sorted after each addition, so the usage list does not depend on initialiser order.
    std::sort(BenchEntries().begin(), BenchEntries().end(),
              [](const TBenchEntry &a, const TBenchEntry &b) { return a.Name < b.Name; });
    return true;
}

QString quor::bench::Program()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/') +
           QString::fromStdString(RunningBench);
}

int main(int argc, char **argv)
{
    std::string self = argv[0];
    const std::size_t slash = self.rfind('/');
    if (slash != std::string::npos)
        self.erase(0, slash + 1);
    if (const TBenchEntry *e = FindBench(self)) {
        RunningBench = e->Name;
        return e->Main(argc, argv);
    }
    if (argc >= 2) {
        if (const TBenchEntry *e = FindBench(argv[1])) {
            RunningBench = e->Name;
            // Drops the benchmark's name: `quor_bench grid_bench 10000` arrives with argc 3 and is
            // passed on as argc 2, {quor_bench, 10000}. Main thus finds its arguments where a
            // start through the link puts them.
            argv[1] = argv[0];
            return e->Main(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "usage: %s <benchmark> [arguments], or run the link of that name; benchmarks:\n",
                 argv[0]);
    for (const TBenchEntry &e : BenchEntries())
        std::fprintf(stderr, "  %s\n", e.Name.c_str());
    return 2;
}
