// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "noThreads.h"

#include "core/uCompareTimer.h"
#include "core/uThreadStart.h"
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

// ---- many timers on one scheduler ------------------------------------------------

namespace {

// Ticks of several timers in the order they arrived, per timer.
struct TimerLogs
{
    std::mutex m;
    std::vector<std::vector<int64_t>> elapsed;
    explicit TimerLogs(size_t n) : elapsed(n) {}
    void add(size_t i, int64_t e)
    {
        std::lock_guard lock(m);
        elapsed[i].push_back(e);
    }
    std::vector<std::vector<int64_t>> get()
    {
        std::lock_guard lock(m);
        return elapsed;
    }
};

} // namespace

// Timers of different intervals and start times share one thread; the clock moves
// a millisecond at a time and once jumps. Each timer gets exactly the ticks due, in
// order: one per interval, and those missed in the jump back to back.
TEST(TickScheduler, ManyTimersEachGetExactlyTheirDueTicksInOrder)
{
    struct Timer {
        int interval;
        int64_t startAt;
    };
    const std::vector<Timer> timers = {{10, 0}, {7, 3}, {25, 0}, {1, 5}, {10, 0}, {33, 100}};
    constexpr int64_t JumpFrom = 150, JumpTo = 190, End = 260;

    ManualClock clock;
    TTickScheduler scheduler(clock.source());
    TimerLogs logs(timers.size());
    std::vector<std::unique_ptr<TCompareTimer>> running;
    for (size_t i = 0; i < timers.size(); ++i) {
        running.push_back(std::make_unique<TCompareTimer>(scheduler));
        running.back()->SetInterval(timers[i].interval);
        running.back()->SetOnTick([&logs, i](int64_t e) { logs.add(i, e); });
    }
    // What each timer must have got once the clock has reached `now`.
    auto expected = [&](int64_t now) {
        std::vector<std::vector<int64_t>> want(timers.size());
        for (size_t i = 0; i < timers.size(); ++i) {
            const Timer &t = timers[i];
            if (now < t.startAt)
                continue;
            for (int64_t due = t.startAt + t.interval; due <= now; due += t.interval) {
                const int64_t at = due > JumpFrom && due < JumpTo ? JumpTo : due;
                want[i].push_back(at - t.startAt);
            }
        }
        return want;
    };
    auto total = [](const std::vector<std::vector<int64_t>> &logsOf) {
        size_t n = 0;
        for (const auto &l : logsOf)
            n += l.size();
        return static_cast<int64_t>(n);
    };
    for (int64_t now = 0; now <= End; ++now) {
        if (now > JumpFrom && now < JumpTo)
            continue;
        clock.now = now;
        for (size_t i = 0; i < timers.size(); ++i)
            if (timers[i].startAt == now)
                ASSERT_TRUE(running[i]->SetRunning(true));
        scheduler.Wake();
        const int64_t want = total(expected(now));
        ASSERT_TRUE(waitFor([&] { return scheduler.Ticks() >= want; })) << "at " << now;
        ASSERT_EQ(scheduler.Ticks(), want) << "at " << now;
    }
    // Nothing more comes while the clock stands still.
    const int64_t wakeUps = scheduler.WakeUps();
    scheduler.Wake();
    ASSERT_TRUE(waitFor([&] { return scheduler.WakeUps() > wakeUps; }));
    EXPECT_EQ(logs.get(), expected(End));
    for (auto &t : running)
        t->Stop();
}

// A stopped or paused timer gets no tick while the others on its scheduler go on;
// starting a stopped timer again does not bring it back.
TEST(TickScheduler, StoppedAndPausedTimersGetNoTick)
{
    ManualClock clock;
    TTickScheduler scheduler(clock.source());
    TimerLogs logs(3);
    std::vector<std::unique_ptr<TCompareTimer>> timers;
    for (size_t i = 0; i < 3; ++i) {
        timers.push_back(std::make_unique<TCompareTimer>(scheduler));
        timers[i]->SetInterval(10);
        timers[i]->SetOnTick([&logs, i](int64_t e) { logs.add(i, e); });
        ASSERT_TRUE(timers[i]->SetRunning(true));
    }
    timers[0]->Stop();
    timers[0]->SetRunning(false);
    timers[0]->SetRunning(true);
    timers[1]->SetRunning(false);
    for (int64_t now = 10; now <= 50; now += 10) {
        clock.now = now;
        scheduler.Wake();
        ASSERT_TRUE(waitFor([&] { return logs.get()[2].size() == static_cast<size_t>(now / 10); }));
    }
    const auto got = logs.get();
    EXPECT_TRUE(got[0].empty());
    EXPECT_TRUE(got[1].empty());
    EXPECT_EQ(got[2], (std::vector<int64_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(timers[1]->Elapsed(), 0);
}

// Timers come and go while others tick fast on the program's shared scheduler: no
// tick reaches a destroyed timer's owner, and the others keep ticking.
TEST(TickScheduler, DestroyingTimersWhileOthersRun)
{
    constexpr int Count = 8;
    struct Owner {
        std::unique_ptr<TCompareTimer> timer;
        std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
        std::shared_ptr<std::atomic<int>> ticks = std::make_shared<std::atomic<int>>(0);
    };
    std::atomic<int> lateTicks{0};
    std::vector<Owner> owners(Count);
    for (Owner &o : owners) {
        o.timer = std::make_unique<TCompareTimer>();
        o.timer->SetInterval(1);
        o.timer->SetOnTick([alive = o.alive, ticks = o.ticks, &lateTicks](int64_t) {
            if (!alive->load())
                ++lateTicks;
            ++*ticks;
        });
        ASSERT_TRUE(o.timer->SetRunning(true));
    }
    ASSERT_TRUE(waitFor([&] { return owners[0].ticks->load() > 5; }));
    for (int i = 0; i < Count; i += 2) {
        owners[static_cast<size_t>(i)].timer.reset();
        owners[static_cast<size_t>(i)].alive->store(false);
    }
    const int survivorTicks = owners[1].ticks->load();
    ASSERT_TRUE(waitFor([&] { return owners[1].ticks->load() > survivorTicks + 5; }));
    EXPECT_EQ(lateTicks.load(), 0);
    for (Owner &o : owners)
        o.timer.reset();
}

// ---- a thread that cannot start ----------------------------------------------------

// While the process runs as an unprivileged user with room for no thread beyond those
// it has, starting a thread really fails: the start says so instead of ending the
// program, a timer reports it and stays paused, and once threads can be had again the
// next start works.
TEST(ThreadStart, FailureIsReportedAndTheNextStartWorks)
{
    ManualClock clock;
    TTickScheduler scheduler(clock.source());
    TCompareTimer timer(scheduler);
    std::atomic<int> ticks{0};
    timer.SetInterval(10);
    timer.SetOnTick([&](int64_t) { ++ticks; });
    const std::string reason = std::error_code(EAGAIN, std::generic_category()).message();
    {
        TNoThreadsScope noThreads;
        if (!noThreads.Active())
            GTEST_SKIP() << "needs root to drop to an unprivileged user";
        std::thread t;
        std::string error;
        const bool started = StartThread(t, [] {}, &error);
        if (t.joinable())
            t.join();
        EXPECT_FALSE(started);
        EXPECT_EQ(error, reason);
        EXPECT_FALSE(timer.SetRunning(true));
        EXPECT_FALSE(timer.Running());
        EXPECT_EQ(timer.StartError(), reason);
    }
    ASSERT_TRUE(timer.SetRunning(true));
    clock.now = 10;
    scheduler.Wake();
    EXPECT_TRUE(waitFor([&] { return ticks.load() > 0; }));
    timer.Stop();
}
