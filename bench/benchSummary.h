// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the registered Google benchmarks and ends with one line per figure,
// "name: value unit", so that bench.sh can gather the figures of every program.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zdbench {

// The rate counters of each benchmark run, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            for (const auto &[name, counter] : run.counters)
                counters[run.benchmark_name()][name] = counter.value;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<std::string, double>> counters;
};

// The figures to print, computed from the collected counters.
using SummaryFn = std::function<void(const CollectingReporter &)>;

inline int runAndSummarise(int argc, char **argv, const SummaryFn &summary)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    summary(reporter);
    return 0;
}

inline void printFigure(const char *name, double value, const char *unit)
{
    std::printf("%s: %.6g %s\n", name, value, unit);
}

} // namespace zdbench
