// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCompareTimer;

// Runs the ticks of many TCompareTimers on one thread, which sleeps until the
// earliest due time of all running timers and not at all while none runs. A
// thread per timer does not scale: a thousand time charts would keep a thousand
// threads waking and make the program slow to end. The thread starts with the
// first timer that runs; if it cannot start, that timer is told and the next
// start tries again.
class TTickScheduler
{
public:
    using TTimeSource = std::function<int64_t()>;

    // The default time source is the program's virtual tick count (ms).
    explicit TTickScheduler(TTimeSource now = {});
    // Ends the thread. Its timers must have gone (or stopped) before.
    ~TTickScheduler();
    TTickScheduler(const TTickScheduler &) = delete;
    TTickScheduler &operator=(const TTickScheduler &) = delete;

    // Makes the thread look at the clock again now (after a test moved its clock).
    void Wake();
    // Ticks delivered so far, and wake-ups of the thread (for measurements).
    int64_t Ticks() const;
    int64_t WakeUps() const;

    // The scheduler of the program's timers; never destroyed, so a timer that
    // outlives the others at exit still finds it.
    static TTickScheduler &Shared();

private:
    friend class TCompareTimer;

    struct TEntry {
        int64_t fireAt;
        uint64_t order; // keeps timers due at the same time in the order they were due
        TCompareTimer *timer;
    };

    // All under m_lock.
    bool ensureThread(std::string &error);
    void schedule(TCompareTimer *timer);
    void unschedule(TCompareTimer *timer);
    // Waits until no tick of `timer` runs, unless called from that tick itself.
    void waitForTick(std::unique_lock<std::mutex> &lock, const TCompareTimer *timer);
    void run();

    TTimeSource m_now;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_tickDone;
    std::vector<TEntry> m_heap; // a min-heap on (fireAt, order): one entry per running timer
    uint64_t m_order = 0;
    TCompareTimer *m_current = nullptr; // whose tick runs right now, if any
    int m_tickWaiters = 0;              // callers waiting for m_current's tick to end
    bool m_quit = false;
    int64_t m_ticks = 0;
    int64_t m_wakeUps = 0;
    std::thread::id m_threadId;
    std::thread m_thread;
};

// Calls OnTick at a fixed rate without drift: the due time advances by whole
// intervals, so missed ticks are caught up back to back. The elapsed time passed to
// OnTick leaves out paused time. The ticks run on a TTickScheduler's thread.
class TCompareTimer
{
public:
    using TTimeSource = TTickScheduler::TTimeSource;
    using TTickHandler = std::function<void(int64_t elapsedMs)>;

    // Ticks on the shared scheduler with the program's clock.
    TCompareTimer();
    // Ticks on a scheduler of its own that reads `now` (tests move time by hand).
    explicit TCompareTimer(TTimeSource now);
    // Ticks on `scheduler`, which must outlive the timer.
    explicit TCompareTimer(TTickScheduler &scheduler);
    // Stops; no tick runs after this returns.
    ~TCompareTimer();
    TCompareTimer(const TCompareTimer &) = delete;
    TCompareTimer &operator=(const TCompareTimer &) = delete;

    void SetInterval(int ms);
    int Interval() const;
    // Waits for a running tick of this timer before it swaps the handler.
    void SetOnTick(TTickHandler handler);
    // Starts or pauses the ticking. False if the ticks cannot run because the
    // scheduler's thread could not be started (StartError says why); the timer then
    // stays paused.
    bool SetRunning(bool running);
    bool Running() const;
    std::string StartError() const;
    void Reset();
    // The running time so far, without the paused time.
    int64_t Elapsed() const;
    // Ends the ticking for good and waits for a running tick to finish. An owner
    // whose handler uses its members calls this first in its destructor.
    void Stop();

private:
    friend class TTickScheduler;

    std::unique_ptr<TTickScheduler> m_own;
    TTickScheduler &m_scheduler;

    // All guarded by the scheduler's lock. Starting and pausing book the times
    // themselves, so the elapsed time does not depend on when the thread notices.
    TTickHandler m_onTick;
    int m_interval = 1000;
    bool m_running = false;
    bool m_stopped = false;
    int64_t m_startTime = 0;   // while running: now - m_startTime is the elapsed time
    int64_t m_nextDue = 0;     // the next tick is due at m_nextDue + m_interval
    int64_t m_accumulated = 0; // while paused: the elapsed time
    std::string m_startError;
};
