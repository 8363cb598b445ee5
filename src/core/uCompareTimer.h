// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Calls OnTick at a fixed rate on its own thread without drift: the due time
// advances by whole intervals, so missed ticks are caught up back to back. The
// elapsed time passed to OnTick leaves out paused time.
class TCompareTimer
{
public:
    using TTimeSource = std::function<int64_t()>;
    using TTickHandler = std::function<void(int64_t elapsedMs)>;

    // The default time source is the program's virtual tick count.
    explicit TCompareTimer(TTimeSource now = {});
    // Stops the thread; no tick runs after this returns.
    ~TCompareTimer();
    TCompareTimer(const TCompareTimer &) = delete;
    TCompareTimer &operator=(const TCompareTimer &) = delete;

    void SetInterval(int ms) { m_interval.store(ms < 1 ? 1 : ms); }
    int Interval() const { return m_interval.load(); }
    void SetOnTick(TTickHandler handler);
    void SetRunning(bool running);
    bool Running() const { return m_running.load(); }
    void Reset();
    // The running time so far, without the paused time.
    int64_t Elapsed() const;
    // Ends the thread and waits for a running tick to finish. An owner whose
    // handler uses its members calls this first in its destructor.
    void Stop();

private:
    void run();

    TTimeSource m_now;
    std::atomic<int> m_interval{1000};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};

    std::mutex m_handlerLock; // held while a tick runs
    TTickHandler m_onTick;

    // Guards the times and the wake-up. Starting and pausing book the times
    // themselves, so the elapsed time does not depend on when the thread notices.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    int64_t m_startTime = 0;   // while running: now - m_startTime is the elapsed time
    int64_t m_nextDue = 0;
    int64_t m_accumulated = 0; // while paused: the elapsed time

    std::thread m_thread;
};
