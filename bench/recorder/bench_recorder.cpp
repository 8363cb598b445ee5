// SPDX-License-Identifier: GPL-3.0-or-later
// The file recorder's whole road: a receiving thread hands values to the recorder under
// HubLock (one locked row append each) while the GUI thread writes the rows in batches;
// the time runs until the file is closed. Reference: one thread that formats the same
// lines with snprintf and writes them with a buffered fwrite. Every run checks that the
// file holds every row, in order.

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "benchSummary.h"
#include "core/uFrames.h"
#include "core/uTerminal.h"
#include "instruments/uZDFileRec.h"

namespace {

constexpr int Rows = 200000;

// Ports that are always connected and take nothing.
class QuietPorts final : public IHubPorts
{
public:
    bool ConnectAll() override { return true; }
    void DisconnectAll() override {}
    bool StartAll() override { return true; }
    bool AnyFailed() override { return false; }
    void HideStatusAll() override {}
    bool SendToAll(int, std::string_view) override { return false; }
};

double valueOf(int i)
{
    return i * 0.25 + 0.125;
}

int64_t g_lostRows = 0;

// Counts rows that are missing or out of order in a file of "n t v" lines after a header.
int64_t checkRows(const std::string &file, bool header)
{
    std::ifstream in(file);
    std::string line;
    if (header)
        std::getline(in, line);
    int expected = 1;
    while (std::getline(in, line)) {
        if (std::atoi(line.c_str()) != expected)
            return Rows - expected + 1;
        ++expected;
    }
    return Rows - (expected - 1);
}

void BM_RecorderRows(benchmark::State &state)
{
    QTemporaryDir dir;
    QWidget sheet;
    QuietPorts ports;
    TTerminal::TLinks links;
    links.Ports = &ports;
    Terminal().SetLinks(links);
    Terminal().Connect();
    const std::string file = dir.path().toStdString() + "/rec.dat";
    for (auto _ : state) {
        std::unique_ptr<TZDFileRec> owned(TZDFileRec::Create(&sheet));
        TZDFileRec &rec = *owned;
        rec.SetSource("#5");
        rec.SourceOk = true;
        rec.SetTimestamp(true);
        rec.SetFileName(file);
        rec.ConnectNotify();
        std::atomic<bool> done{false};
        std::thread receiver([&] {
            for (int i = 1; i <= Rows; ++i) {
                std::lock_guard lock(Terminal().HubLock);
                rec.SetValue(valueOf(i));
            }
            done.store(true);
        });
        // The GUI thread's refresh tick, as often as it gets the chance.
        while (!done.load())
            rec.Refresh();
        receiver.join();
        rec.DisconnectNotify();
        state.PauseTiming();
        g_lostRows += checkRows(file, true);
        state.ResumeTiming();
    }
    Terminal().Disconnect();
    Terminal().SetLinks({});
    state.counters["rows_per_s"] =
        benchmark::Counter(Rows, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FwriteReference(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/ref.dat";
    for (auto _ : state) {
        std::FILE *f = std::fopen(file.c_str(), "w");
        char line[64];
        for (int i = 1; i <= Rows; ++i) {
            const int n = std::snprintf(line, sizeof line, "%d %.2f %.15g\n", i, i * 0.001,
                                        valueOf(i));
            std::fwrite(line, 1, static_cast<size_t>(n), f);
        }
        std::fclose(f);
        state.PauseTiming();
        g_lostRows += checkRows(file, false);
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(Rows, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_RecorderRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FwriteReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SetDecimalSeparator('.');
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        auto rate = [&](const char *name) {
            const auto it = r.counters.find(name);
            return it == r.counters.end() ? 0.0 : it->second.at("rows_per_s");
        };
        const double rec = rate("BM_RecorderRows/iterations:5/real_time");
        const double ref = rate("BM_FwriteReference/iterations:5/real_time");
        zdbench::printFigure("recorder_rows", rec, "rows/s");
        zdbench::printFigure("recorder_fwrite_reference", ref, "rows/s");
        zdbench::printFigure("recorder_ratio_vs_fwrite", ref > 0 ? rec / ref : 0, "ratio");
        zdbench::printFigure("recorder_rows_lost", static_cast<double>(g_lostRows), "rows");
    });
}
