// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/uCompareTimer.h"
#include "core/uVirtualTickCount64.h"

namespace {

// Waits for a condition with a generous bound instead of assuming a speed.
template <class Pred>
bool waitFor(Pred pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A clock the test moves by hand; it counts its readers so that a test knows
// when the timer thread has taken its start time.
struct ManualClock
{
    std::atomic<int64_t> now{0};
    std::atomic<int> reads{0};
    TCompareTimer::TTimeSource source()
    {
        return [this] {
            ++reads;
            return now.load();
        };
    }
};

struct TickLog
{
    std::mutex m;
    std::vector<int64_t> elapsed;
    size_t size()
    {
        std::lock_guard lock(m);
        return elapsed.size();
    }
    std::vector<int64_t> get()
    {
        std::lock_guard lock(m);
        return elapsed;
    }
};

} // namespace

TEST(VirtualTickcount, KeepsCountingAcrossTheWrap)
{
    uint32_t raw = 0xFFFFFF00u;
    TVirtualTickcount64 clock([&raw] { return raw; });
    const uint64_t before = clock.GetTickCount64();
    EXPECT_EQ(before, 0xFFFFFF00u);
    raw = 0x10;
    const uint64_t after = clock.GetTickCount64();
    EXPECT_EQ(after, (uint64_t(1) << 32) + 0x10);
    raw = 0x20;
    EXPECT_EQ(clock.GetTickCount64(), (uint64_t(1) << 32) + 0x20);
}

TEST(CompareTimer, CatchesUpMissedTicksBackToBack)
{
    ManualClock clock;
    std::atomic<int64_t> &now = clock.now;
    TickLog log;
    TCompareTimer timer(clock.source());
    timer.SetInterval(100);
    timer.SetOnTick([&](int64_t elapsed) {
        {
            std::lock_guard lock(log.m);
            log.elapsed.push_back(elapsed);
        }
        if (elapsed == 100)
            now += 350; // the first handler blocks for 350 ms
    });
    timer.SetRunning(true);
    ASSERT_TRUE(waitFor([&] { return clock.reads > 0; }));
    now = 100;
    ASSERT_TRUE(waitFor([&] { return log.size() >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.get(), (std::vector<int64_t>{100, 450, 450, 450}));
    timer.Stop();
}

TEST(CompareTimer, PauseKeepsElapsedTimeAndResetStartsAtZero)
{
    ManualClock clock;
    std::atomic<int64_t> &now = clock.now;
    now = 1000;
    TickLog log;
    TCompareTimer timer(clock.source());
    timer.SetInterval(100);
    timer.SetOnTick([&](int64_t elapsed) {
        std::lock_guard lock(log.m);
        log.elapsed.push_back(elapsed);
    });
    timer.SetRunning(true);
    ASSERT_TRUE(waitFor([&] { return clock.reads > 0; }));
    now = 1200;
    ASSERT_TRUE(waitFor([&] { return log.size() >= 2; }));
    EXPECT_EQ(log.get(), (std::vector<int64_t>{200, 200}));

    timer.SetRunning(false); // once this returns the thread reads the clock no more
    now = 6200;              // paused for 5 s
    const int reads = clock.reads;
    timer.SetRunning(true);
    ASSERT_TRUE(waitFor([&] { return clock.reads > reads; }));
    now = 6300;
    ASSERT_TRUE(waitFor([&] { return log.size() >= 3; }));
    EXPECT_EQ(log.get().back(), 300);

    timer.Reset();
    now = 6400;
    ASSERT_TRUE(waitFor([&] { return log.size() >= 4; }));
    EXPECT_EQ(log.get().back(), 100);
    timer.Stop();
}

// Starting and pausing in any order and at any moment, also before the timer's
// thread has looked at the clock: the elapsed time is exactly the running time.
TEST(CompareTimer, ElapsedTimeIsTheRunningTimeInEveryInterleaving)
{
    enum Action { Start, Pause, Reset, Stop, Look };
    struct Step {
        int64_t at;
        Action action;
        int64_t elapsed; // expected right after the action
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"pause before the thread starts",
         {{1000, Start, 0}, {1300, Pause, 300}, {9000, Look, 300}}},
        {"pause and resume repeatedly",
         {{0, Start, 0},
          {100, Pause, 100},
          {150, Start, 100},
          {180, Look, 130},
          {180, Pause, 130},
          {1180, Start, 130},
          {1200, Pause, 150},
          {1200, Start, 150},
          {1201, Pause, 151}}},
        {"resume without pause", {{500, Start, 0}, {550, Start, 50}, {570, Look, 70}}},
        {"pause without start", {{500, Pause, 0}, {800, Look, 0}}},
        {"stop while paused", {{0, Start, 0}, {40, Pause, 40}, {100, Stop, 40}, {5000, Look, 40}}},
        {"reset while paused", {{0, Start, 0}, {50, Pause, 50}, {60, Reset, 0}, {100, Start, 0},
                                {130, Look, 30}}},
        {"reset while running", {{0, Start, 0}, {70, Reset, 0}, {90, Pause, 20}}},
    };
    for (const Case &c : cases) {
        ManualClock clock;
        TCompareTimer timer(clock.source());
        for (const Step &s : c.steps) {
            clock.now = s.at;
            switch (s.action) {
            case Start:
                timer.SetRunning(true);
                break;
            case Pause:
                timer.SetRunning(false);
                break;
            case Reset:
                timer.Reset();
                break;
            case Stop:
                timer.Stop();
                break;
            case Look:
                break;
            }
            EXPECT_EQ(timer.Elapsed(), s.elapsed) << c.name << " at " << s.at;
        }
    }
}

// The ticks count the same running time: a pause taken before the thread ever ran
// leaves no gap and adds no stale time.
TEST(CompareTimer, TicksAfterAnEarlyPauseContinueTheRunningTime)
{
    ManualClock clock;
    std::atomic<int64_t> &now = clock.now;
    TickLog log;
    TCompareTimer timer(clock.source());
    timer.SetInterval(100);
    timer.SetOnTick([&](int64_t elapsed) {
        std::lock_guard lock(log.m);
        log.elapsed.push_back(elapsed);
    });
    now = 1000;
    timer.SetRunning(true);
    now = 1060;
    timer.SetRunning(false);
    now = 5000;
    timer.SetRunning(true);
    now = 5100;
    ASSERT_TRUE(waitFor([&] { return log.size() >= 1; }));
    timer.Stop();
    EXPECT_EQ(log.get(), (std::vector<int64_t>{160}));
}

// The owner goes away while the timer ticks fast: no tick may reach it afterwards.
TEST(CompareTimer, NoTickAfterDestruction)
{
    auto alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<int> ticks{0};
    {
        auto timer = std::make_unique<TCompareTimer>();
        timer->SetInterval(1);
        timer->SetOnTick([&, alive](int64_t) {
            EXPECT_TRUE(alive->load());
            ++ticks;
        });
        timer->SetRunning(true);
        ASSERT_TRUE(waitFor([&] { return ticks.load() > 3; }));
        timer.reset();
        alive->store(false);
    }
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), after);
}
