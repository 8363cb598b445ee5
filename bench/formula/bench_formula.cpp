// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluation time of typical instrument formulas, ours against muparser compiled
// on the same expressions with the same values. Prints per formula and overall
// "name: value unit" lines at the end.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/uFormulaEngine.h"

namespace
{

// One formula in two syntaxes: ours with #n channels and ";" between arguments, muparser with cn
// variables, "," and the ?: operator.
struct TCase {
    const char *Key;
    const char *Ours;
    const char *MuParser;
};

const TCase kCases[] = {
    {"scale", "#5*2+1", "c5*2+1"},
    {"min3", "min(#1;#2;#3)", "min(c1,c2,c3)"},
    {"if", "if(#3>10;1;0)", "c3>10?1:0"},
    {"percent", "(#1-#2)/#3*100", "(c1-c2)/c3*100"},
    {"hypot", "sqrt(#1^2+#2^2)", "sqrt(c1^2+c2^2)"},
    {"floatavg", "floatavg(#1;10)", "floatavg(c1,10)"},
};

// The channel array our interpreter reads; a function-local static, so it is built on first use.
TTerminal &benchHub()
{
    static TTerminal hub;
    return hub;
}

// The values of the channels and of muparser's variables.
double g_c1 = 3.0, g_c2 = 4.0, g_c3 = 12.0, g_c5 = 7.0;

// Copies the g_ values into the hub's channels, so both engines see the same inputs: percent gives
// (3-4)/12*100 = -8.333..., hypot gives sqrt(9+16) = 5.
void setChannels()
{
    auto &ch = benchHub().Channels;
    ch[1].Value = g_c1;
    ch[2].Value = g_c2;
    ch[3].Value = g_c3;
    ch[5].Value = g_c5;
}

// floatavg for muparser: the same moving average over a window of the last n values.
struct TAvgState {
    // The last n values; buffer.size() equals size after a reset.
    std::vector<double> buffer;
    int size = 0;
    // The slot that the next value replaces, i.e. the oldest one.
    int index = 0;
    double average = 0;
};
// One state shared by every muparser floatavg call; it is reset before each muparser run and each
// check.
TAvgState g_avg;

// A new window size clears the buffer to zeros, stores x first and returns x/n; later calls
// replace the oldest slot. With c1 = 3 and n = 10, the first call returns 0.3 and each further
// call adds 0.3 until the average reaches 3 after ten calls, where it stays.
double muFloatAvg(double x, double nd)
{
    // Windows below 1 return 0; others are truncated, so 10.7 becomes 10.
    const int n = nd < 1 ? 0 : static_cast<int>(nd);
    if (n <= 0) return 0;
    if (n != g_avg.size) {
        g_avg.size = n;
        g_avg.buffer.assign(static_cast<size_t>(n), 0.0);
        g_avg.buffer[0] = x;
        g_avg.average = x / n;
        // 1 % n keeps the index at 0 when n is 1.
        g_avg.index = 1 % n;
        return g_avg.average;
    }
    double &slot = g_avg.buffer[static_cast<size_t>(g_avg.index)];
    // Running update: removing the old value's share and adding the new one's keeps the sum of the
    // window divided by n.
    g_avg.average += (x - slot) / n;
    slot = x;
    if (++g_avg.index >= g_avg.size) g_avg.index = 0;
    return g_avg.average;
}

// Compiles once outside the loop, then times only Interpret, with the channels fixed.
void benchOurs(benchmark::State &state, const TCase *c)
{
    setChannels();
    // FreeAll before the compile and ResetAll after it, the same order the check in main uses.
    TMemFunction::FreeAll();
    TTokenList tokens;
    TIntList deps;
    TProgram program;
    const TCompileResult compiled = CompileFormula(c->Ours, tokens, deps, program);
    if (!compiled.Ok) {
        // The errored run is skipped by TCollector, so this formula drops out of the summary.
        state.SkipWithError(compiled.Error.c_str());
        return;
    }
    TMemFunction::ResetAll();
    const TChannelArray &channels = benchHub().Channels;
    // Passed as 0 on every iteration; the loop never updates it.
    double previous = 0;
    for (auto _ : state) {
        const TEvalResult r = TInterpreter::Interpret(program, previous, channels);
        benchmark::DoNotOptimize(r);
    }
    TMemFunction::FreeAll();
}

void benchMuParser(benchmark::State &state, const TCase *c)
{
    g_avg = TAvgState{};
    mu::Parser parser;
    parser.DefineVar("c1", &g_c1);
    parser.DefineVar("c2", &g_c2);
    parser.DefineVar("c3", &g_c3);
    parser.DefineVar("c5", &g_c5);
    // false marks floatavg as not optimisable, so muparser calls it on each Eval and does not fold
    // it as a constant when its arguments are.
    parser.DefineFun("floatavg", muFloatAvg, false);
    parser.SetExpr(c->MuParser);
    // This call is kept outside the timed loop.
    parser.Eval(); // the first call compiles the byte code
    for (auto _ : state) {
        const double r = parser.Eval();
        benchmark::DoNotOptimize(r);
    }
}

// Keeps the time per iteration of every run for the summary.
class TCollector final : public benchmark::ConsoleReporter
{
public:
    // Records the CPU time per iteration, in the run's time unit (nanoseconds by default), of each
    // plain run; aggregate rows and errored runs are left out, and a later run of the same name
    // overwrites the earlier one.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                Ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> Ns;
};

} // namespace

int main(int argc, char **argv)
{
    InitFormulaEngine();
    // Check that both sides compute the same before timing them.
    for (const TCase &c : kCases) {
        setChannels();
        TTokenList tokens;
        TIntList deps;
        TProgram program;
        TMemFunction::FreeAll();
        CompileFormula(c.Ours, tokens, deps, program);
        TMemFunction::ResetAll();
        const double ours = TInterpreter::Interpret(program, 0, benchHub().Channels).Value;
        g_avg = TAvgState{};
        mu::Parser parser;
        parser.DefineVar("c1", &g_c1);
        parser.DefineVar("c2", &g_c2);
        parser.DefineVar("c3", &g_c3);
        parser.DefineVar("c5", &g_c5);
        parser.DefineFun("floatavg", muFloatAvg, false);
        parser.SetExpr(c.MuParser);
        const double theirs = parser.Eval();
        if (ours != theirs) {
            std::fprintf(stderr, "%s: ours %.17g, muparser %.17g\n", c.Ours, ours, theirs);
            return 1;
        }
    }
    // Releases what the last check compiled before the benchmarks start.
    TMemFunction::FreeAll();

    for (const TCase &c : kCases) {
        // Each benchmark gets a pointer into the static kCases array, which stays valid for the
        // whole program.
        benchmark::RegisterBenchmark((std::string("zandrel/") + c.Key).c_str(), benchOurs, &c);
        benchmark::RegisterBenchmark((std::string("muparser/") + c.Key).c_str(), benchMuParser, &c);
    }
    benchmark::Initialize(&argc, argv);
    TCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    double oursTotal = 0;
    double theirsTotal = 0;
    int counted = 0;
    std::printf("\n");
    for (const TCase &c : kCases) {
        // find rather than at: a case missing from either side, such as a skipped one, is left out
        // of the summary instead of throwing.
        const auto ours = collector.Ns.find(std::string("zandrel/") + c.Key);
        const auto theirs = collector.Ns.find(std::string("muparser/") + c.Key);
        if (ours == collector.Ns.end() || theirs == collector.Ns.end()) continue;
        std::printf("formula_eval_ns_%s: %.2f ns\n", c.Key, ours->second);
        std::printf("muparser_eval_ns_%s: %.2f ns\n", c.Key, theirs->second);
        // Above 1 means our engine is slower on this formula.
        std::printf("formula_eval_ratio_%s: %.2f ratio\n", c.Key, ours->second / theirs->second);
        oursTotal += ours->second;
        theirsTotal += theirs->second;
        ++counted;
    }
    if (counted > 0) {
        std::printf("formula_eval_ns: %.2f ns\n", oursTotal / counted);
        std::printf("muparser_eval_ns: %.2f ns\n", theirsTotal / counted);
        // Sum over sum, so the slowest formulas weigh more than they would in a mean of the
        // per-formula ratios.
        std::printf("formula_eval_ratio_vs_muparser: %.2f ratio\n", oursTotal / theirsTotal);
    }
    return 0;
}
