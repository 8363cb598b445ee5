// SPDX-License-Identifier: GPL-3.0-or-later
// Replay: a capture file played "as fast as possible" through the replay port into the
// hub, beside a plain stream scanner feeding the same frames in this program (the
// frame_ingest path); and how late frames arrive when a capture is played at 1x.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "benchSummary.h"
#include "core/uTerminal.h"
#include "hubStandIns.h"
#include "ports/uReplayPort.h"

namespace fs = std::filesystem;

namespace {

using zdbench::Formulas;
using zdbench::Instrument;

// The hub with one dependant per channel, as in the frame ingest benchmark.
TTerminal &hub()
{
    static TTerminal h;
    static Formulas formulas;
    static std::vector<std::unique_ptr<Instrument>> instruments;
    if (instruments.empty()) {
        TTerminal::TLinks links;
        links.Formulas = &formulas;
        h.SetLinks(links);
        for (int ch = 1; ch < ChannelCount; ++ch) {
            instruments.push_back(std::make_unique<Instrument>());
            h.AddDependant(ch, instruments.back().get());
        }
    }
    return h;
}

struct Capture
{
    std::string path;
    std::string stream; // the same frames as one received byte stream
    long frames = 0;
};

const Capture &capture()
{
    static Capture c = [] {
        Capture out;
        // The process id in the name keeps two runs at once from writing the same capture file.
        out.path = (fs::temp_directory_path() / ("zd_bench_replay_" + std::to_string(::getpid())
                                                 + ".txt"))
                       .string();
        std::ofstream file(out.path);
        std::mt19937 rng(7);
        char frame[64], line[96];
        // Line i gets timestamp i/1000 seconds with a three-digit millisecond part, so i = 1234
        // gives "1.234 UDP …" and consecutive lines are 1 ms apart.
        for (long i = 0; i < 400000; ++i) {
            // Channels fall in 1..999, and roughly one frame in eight is an "S" text frame while
            // the rest carry two numeric fields.
            const int ch = 1 + static_cast<int>(rng() % 999);
            const unsigned a = rng() % 10000, b = rng() % 100;
            if (rng() % 8 == 0)
                std::snprintf(frame, sizeof frame, "#%dSPump %u;", ch, a);
            else
                std::snprintf(frame, sizeof frame, "#%dF%u,%u;", ch, a, b);
            std::snprintf(line, sizeof line, "%ld.%03ld UDP %s\n", i / 1000, i % 1000, frame);
            file << line;
            // The stream holds only the frames, back to back, with no timestamps or newlines, so
            // the scanner benchmark sees the same frames without the capture layout.
            out.stream += frame;
            ++out.frames;
        }
        return out;
    }();
    return c;
}

void BM_ReplayFastest(benchmark::State &state)
{
    const Capture &c = capture();
    long rounds = 0;
    for (auto _ : state) {
        TReplayPort port(hub());
        port.FileName = c.path;
        port.PlaySpeed = 0;
        port.Connect();
        port.Start();
        // Completion is sampled every 200 µs, so each round's time can run up to that much past
        // the real end of playback.
        while (!port.AtEnd())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Each round builds a fresh port on the same shared hub, so the whole file is played again
        // from the start.
        port.Disconnect();
        ++rounds;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(c.frames) * rounds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayFastest)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ScannerFeed(benchmark::State &state)
{
    const Capture &c = capture();
    // The scanner and hub live across all iterations, so each round simply appends the whole
    // stream again.
    TFrameScanner scanner(hub(), nullptr);
    const size_t read = 4096;
    long rounds = 0;
    for (auto _ : state) {
        // The stream is cut into 4096-byte pieces regardless of frame boundaries, so frames get
        // split across calls; a 10000-byte stream would go in as 4096, 4096 and 1808 bytes.
        for (size_t pos = 0; pos < c.stream.size(); pos += read)
            scanner.FeedStream(c.stream.data() + pos, std::min(read, c.stream.size() - pos));
        ++rounds;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(c.frames) * rounds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScannerFeed)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Notes when each frame arrives.
class Stopwatch final : public IFrameReceiver
{
public:
    bool ReceiveFrame(std::string_view, const TChannelFilter *, bool) override
    {
        arrivals.push_back(std::chrono::steady_clock::now());
        return true;
    }
    std::vector<std::chrono::steady_clock::time_point> arrivals;
};

// A frame every 5 ms for 3 s at 1x: each frame's lateness against the recorded
// schedule, 99th percentile.
void BM_ReplayTiming(benchmark::State &state)
{
    const std::string path =
        (fs::temp_directory_path() / ("zd_bench_timing_" + std::to_string(::getpid()) + ".txt"))
            .string();
    constexpr int Frames = 600;
    {
        std::ofstream file(path);
        // Frame i is stamped at i*5 ms with the millisecond part zero-padded to three digits by
        // the two conditional zeros: i = 3 gives "0.015" and i = 250 gives "1.250".
        for (int i = 0; i < Frames; ++i)
            file << i * 5 / 1000 << "." << (i * 5 % 1000 < 100 ? "0" : "")
                 << (i * 5 % 1000 < 10 ? "0" : "") << i * 5 % 1000 << " UDP #5F" << i << ";\n";
    }
    double p99 = 0, worst = 0;
    for (auto _ : state) {
        Stopwatch watch;
        // Reserving all 600 slots up front keeps vector reallocation out of the measured arrival
        // path.
        watch.arrivals.reserve(Frames);
        TReplayPort port(watch);
        port.FileName = path;
        port.PlaySpeed = 1;
        port.Connect();
        port.Start();
        while (!port.AtEnd())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        port.Disconnect();
        // Each frame against the schedule anchored where frames came earliest, so that
        // a late start of the thread does not count against every other frame.
        std::vector<double> late;
        // Each entry is frame i's arrival time since the first frame minus its scheduled offset
        // i*5 ms, so positive means behind schedule and negative means ahead.
        for (int i = 0; i < static_cast<int>(watch.arrivals.size()); ++i)
            late.push_back(std::chrono::duration<double, std::milli>(
                               watch.arrivals[i] - watch.arrivals.front()).count()
                           - i * 5.0);
        // Subtracting the smallest value makes the earliest frame zero, so every lateness is
        // measured from the best-kept point of the schedule.
        const double anchor = *std::min_element(late.begin(), late.end());
        for (double &l : late)
            l -= anchor;
        std::sort(late.begin(), late.end());
        // With 600 arrivals the 99th percentile is element 600*99/100 = 594 of the sorted list.
        p99 = late[late.size() * 99 / 100];
        worst = late.back();
    }
    // Only the values from the last iteration remain, which is the only one because the benchmark
    // is registered with Iterations(1).
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = worst;
    fs::remove(path);
}
BENCHMARK(BM_ReplayTiming)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    const int rc = zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        // The lookup keys are the full run names, including the suffixes that MinTime(2.0) and
        // UseRealTime() add to the registered name.
        const double replay = r.counters.at("BM_ReplayFastest/min_time:2.000/real_time").at("frames_per_s");
        const double scan = r.counters.at("BM_ScannerFeed/min_time:2.000/real_time").at("frames_per_s");
        zdbench::printFigure("replay_fastest", replay, "frames/s");
        zdbench::printFigure("replay_fastest_ratio_vs_frame_ingest", replay / scan, "ratio");
        zdbench::printFigure("replay_1x_lateness_p99",
                             r.counters.at("BM_ReplayTiming/iterations:1").at("p99_ms"), "ms");
        std::fflush(stdout);
    });
    // capture() is static, so this removes the file the benchmarks shared; if no benchmark ran,
    // the call first writes the file and then removes it.
    fs::remove(capture().path);
    return rc;
}
