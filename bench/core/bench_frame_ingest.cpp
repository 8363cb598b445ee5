// SPDX-License-Identifier: GPL-3.0-or-later
// Frame ingest: received bytes through the stream scanner into the hub, with one
// dependant per channel, against a plain memchr('#') scan of the same buffer.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "benchSummary.h"
#include "core/uFrames.h"
#include "core/uTerminal.h"
#include "hubStandIns.h"

namespace {

// Counts every call to the replaced global operator new below; BM_FrameIngest reads it before and
// after its timed loop, so the difference is what was allocated while the timed rounds ran.
std::atomic<long> g_allocations{0};

using zdbench::Formulas;
using zdbench::Instrument;

// The generated stream and how many frames it holds; frames counts each snprintf'd frame, the "/#"
// ones included, but not the "\r\nok " noise.
struct Traffic
{
    std::string bytes;
    long frames = 0;
};

// Numbers with "," and ".", strings, silent frames and noise between frames.
const Traffic &traffic()
{
    // Built once, on the first call, from the fixed seed 7, so every run and both benchmarks scan
    // the same bytes.
    static Traffic t = [] {
        Traffic out;
        std::mt19937 rng(7);
        // Stops at the first frame that takes the buffer to 8 MiB (8u << 20 = 8 388 608 bytes) or
        // past it, so the buffer always ends on a whole frame.
        while (out.bytes.size() < 8u << 20) {
            // Channel numbers run from 1 to 999.
            const int ch = 1 + static_cast<int>(rng() % 999);
            const unsigned a = rng() % 10000, b = rng() % 1000;
            char frame[64];
            // Of eight equally likely outcomes: one string frame, one led by "/", one noise, one
            // negative with a "." decimal, and four with a "," decimal, such as "#12F345,67;".
            switch (rng() % 8) {
            case 0:
                std::snprintf(frame, sizeof frame, "#%dSPump %u;", ch, a);
                break;
            case 1:
                std::snprintf(frame, sizeof frame, "/#%dF%u;", ch, a);
                break;
            case 2:
                // continue skips the append and the frame count below.
                out.bytes += "\r\nok ";
                continue;
            case 3:
                std::snprintf(frame, sizeof frame, "#%dF-%u.%u;", ch, a % 100, b);
                break;
            default:
                std::snprintf(frame, sizeof frame, "#%dF%u,%u;", ch, a, b % 100);
                break;
            }
            out.bytes += frame;
            ++out.frames;
        }
        return out;
    }();
    return t;
}

void BM_FrameIngest(benchmark::State &state)
{
    const Traffic &t = traffic();
    // Being static, the hub outlives each benchmark run, which is why its dependants are cleared
    // at the end.
    static TTerminal hub; // large; one per program
    Formulas formulas;
    TTerminal::TLinks links;
    links.Formulas = &formulas;
    hub.SetLinks(links);
    std::vector<std::unique_ptr<Instrument>> instruments;
    // Each channel from 1 to ChannelCount - 1 gets its own instrument as a dependant.
    for (int ch = 1; ch < ChannelCount; ++ch) {
        instruments.push_back(std::make_unique<Instrument>());
        hub.AddDependant(ch, instruments.back().get());
    }
    TFrameScanner scanner(hub, nullptr);
    // The last chunk is shorter when the buffer size is not a multiple of 4096; std::min below
    // trims it.
    const size_t read = 4096; // a serial read's worth at a time
    auto feedAll = [&] {
        for (size_t pos = 0; pos < t.bytes.size(); pos += read)
            scanner.FeedStream(t.bytes.data() + pos, std::min(read, t.bytes.size() - pos));
    };
    feedAll(); // warm up: channel texts reach their size
    // Taken after the warm-up pass, so growth of the channel texts is not counted.
    const long allocsBefore = g_allocations.load();
    long rounds = 0;
    for (auto _ : state) {
        feedAll();
        ++rounds;
    }
    const long allocs = g_allocations.load() - allocsBefore;
    // kIsRate divides by the elapsed time, giving frames per second.
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(t.frames) * rounds, benchmark::Counter::kIsRate);
    // A result of 0 means the timed rounds made no heap allocation.
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / (double(t.frames) * rounds);
    // Must run before the instruments vector is destroyed, since the static hub would otherwise
    // keep pointers to freed instruments.
    hub.ClearDependants();
}
BENCHMARK(BM_FrameIngest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MemchrScan(benchmark::State &state)
{
    const Traffic &t = traffic();
    long rounds = 0;
    for (auto _ : state) {
        long hashes = 0;
        const char *p = t.bytes.data();
        const char *end = p + t.bytes.size();
        // Counts every '#', so frames led by "/" are found too; each hit steps one byte past the
        // '#' before searching again.
        while ((p = static_cast<const char *>(std::memchr(p, '#', size_t(end - p))))) {
            ++hashes;
            ++p;
        }
        // Keeps the count from being optimised away along with the loop.
        benchmark::DoNotOptimize(hashes);
        ++rounds;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(t.frames) * rounds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

// Counts heap allocations so the benchmark can show the ingest path makes none.
void *operator new(size_t n)
{
    ++g_allocations;
    // malloc(0) may return null, which would look like a failure, so a zero size asks for one
    // byte.
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms go to free, matching the malloc in operator new.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

int main(int argc, char **argv)
{
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        // The keys carry the MinTime suffix as the library prints it, with three decimals;
        // changing MinTime above without changing these keys makes at() throw.
        const double ingest = r.counters.at("BM_FrameIngest/min_time:2.000").at("frames_per_s");
        const double scan = r.counters.at("BM_MemchrScan/min_time:1.000").at("frames_per_s");
        zdbench::printFigure("frame_ingest", ingest, "frames/s");
        zdbench::printFigure("frame_ingest_ratio_vs_memchr", ingest / scan, "ratio");
        zdbench::printFigure("frame_ingest_allocs_per_frame",
                             r.counters.at("BM_FrameIngest/min_time:2.000").at("allocs_per_frame"),
                             "allocs");
        // Flushes the figures before the program returns.
        std::fflush(stdout);
    });
}
