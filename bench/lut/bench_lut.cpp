// SPDX-License-Identifier: GPL-3.0-or-later
// One lookup of the lookup table (fast index and short search) against a binary
// search with std::upper_bound over the same rows, on a 10 000-row table whose X
// values are unevenly spaced, so that buckets hold none, one or many rows; and one
// lookup in a million-row table whose one far outlier row puts every other row
// into the first bucket (goal: under 100 ns).
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "benchSummary.h"
#include "instruments/uLUTTable.h"

namespace {
constexpr int Rows = 10000;
constexpr size_t Args = 1 << 14;

struct Data
{
    std::vector<double> x, y, args;
};

const Data &data()
{
    static const Data d = [] {
        Data d;
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        double v = 0;
        for (int i = 0; i < Rows; ++i) {
            // Mostly small steps, now and then a wide one: u^4 spreads them unevenly.
            v += 0.01 + 10 * std::pow(u(gen), 4);
            d.x.push_back(v);
            d.y.push_back(std::sin(v / 50) * 100);
        }
        std::uniform_real_distribution<double> a(d.x.front() - 5, d.x.back() + 5);
        for (size_t i = 0; i < Args; ++i)
            d.args.push_back(a(gen));
        return d;
    }();
    return d;
}

void BM_LUTLookup(benchmark::State &state)
{
    const Data &d = data();
    TLUTTable t;
    t.Build(d.x, d.y, state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.Lookup(d.args[i]));
        i = (i + 1) & (Args - 1);
    }
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LUTLookup)->Arg(0)->Arg(1)->MinTime(1.0);

// 999 999 rows one apart and one at 1E15; arguments spread over the even rows.
void BM_LUTLookupOutlier(benchmark::State &state)
{
    static const TLUTTable table = [] {
        std::vector<double> x(1000000);
        for (size_t i = 0; i + 1 < x.size(); ++i)
            x[i] = static_cast<double>(i);
        x.back() = 1e15;
        std::vector<double> y = x;
        TLUTTable t;
        t.Build(std::move(x), std::move(y), false);
        return t;
    }();
    static const std::vector<double> args = [] {
        std::mt19937 gen(9);
        std::uniform_real_distribution<double> a(0, 999998);
        std::vector<double> v(Args);
        for (double &e : v)
            e = a(gen);
        return v;
    }();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Lookup(args[i]));
        i = (i + 1) & (Args - 1);
    }
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LUTLookupOutlier)->MinTime(1.0);

void BM_UpperBound(benchmark::State &state)
{
    const Data &d = data();
    size_t i = 0;
    for (auto _ : state) {
        const double a = d.args[i];
        const auto it = std::upper_bound(d.x.begin(), d.x.end(), a);
        const size_t row = it == d.x.begin() ? 0 : static_cast<size_t>(it - d.x.begin() - 1);
        benchmark::DoNotOptimize(d.y[row]);
        i = (i + 1) & (Args - 1);
    }
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpperBound)->MinTime(1.0);
} // namespace

int main(int argc, char **argv)
{
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        auto ns = [&](const char *name) { return 1e9 / r.counters.at(name).at("lookups_per_s"); };
        const double lut = ns("BM_LUTLookup/0/min_time:1.000");
        const double lutInterp = ns("BM_LUTLookup/1/min_time:1.000");
        const double search = ns("BM_UpperBound/min_time:1.000");
        zdbench::printFigure("lut_lookup", lut, "ns");
        zdbench::printFigure("lut_lookup_interpolated", lutInterp, "ns");
        zdbench::printFigure("lut_upper_bound", search, "ns");
        zdbench::printFigure("lut_lookup_1e6_rows_with_outlier",
                             ns("BM_LUTLookupOutlier/min_time:1.000"), "ns");
        zdbench::printFigure("lut_lookup_ratio_vs_upper_bound", search / lut, "ratio");
    });
}
