// The benchmarks are one program, quor_bench: each *_bench.cpp defines its
// Main in a namespace named after the file and adds it with
// QUOR_BENCH_MAIN(<file>). The build puts a link named after each benchmark
// next to the program, so `grid_bench 10000` runs as before; `quor_bench
// grid_bench 10000` does the same and `quor_bench` names them all.
#pragma once

#include <QString>

namespace quor::bench {
using Main = int (*)(int argc, char **argv);
// Adds a benchmark under its name.
bool Add(const char *name, Main main);
// The path that starts the running benchmark again (for a child process of its own).
QString Program();
} // namespace quor::bench

#define QUOR_BENCH_MAIN(name)                                                                                \
    [[maybe_unused]] static const bool quor_bench_added_##name = ::quor::bench::Add(#name, name::Main);
