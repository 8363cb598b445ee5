// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uCompareTimer.h"

#include <algorithm>
#include <chrono>

#include "core/uThreadStart.h"
#include "core/uVirtualTickCount64.h"

// ---- scheduler ---------------------------------------------------------------------

TTickScheduler::TTickScheduler(TTimeSource now) : m_now(std::move(now))
{
    // Without a given time source the scheduler reads the program's virtual tick count.
    if (!m_now)
        m_now = [] { return static_cast<int64_t>(VirtualTickcount().GetTickCount64()); };
}

TTickScheduler::~TTickScheduler()
{
    {
        std::lock_guard lock(m_lock);
        // m_quit is set under the lock, so run() sees it either before it waits or through the
        // notify.
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

TTickScheduler &TTickScheduler::Shared()
{
    // This is a heap object that is never deleted, so no destructor runs at exit and its thread is
    // not joined then.
    static TTickScheduler *shared = new TTickScheduler;
    return *shared;
}

void TTickScheduler::Wake()
{
    // Taking the lock first: the thread reads the clock and starts waiting under it,
    // so the call cannot fall between the two and be missed.
    { std::lock_guard lock(m_lock); }
    m_wake.notify_all();
}

int64_t TTickScheduler::Ticks() const
{
    std::lock_guard lock(m_lock);
    return m_ticks;
}

int64_t TTickScheduler::WakeUps() const
{
    std::lock_guard lock(m_lock);
    return m_wakeUps;
}

bool TTickScheduler::ensureThread(std::string &error)
{
    if (m_thread.joinable())
        return true;
    // The thread starts lazily. On failure `error` holds the reason and the next call tries again.
    return StartThread(m_thread, [this] { run(); }, &error);
}

namespace
{
// The heap's order: the earliest due first (std heaps keep the largest on top).
struct TLaterFirst {
    template <class E> bool operator()(const E &a, const E &b) const
    {
        // Ties on fireAt go to the smaller order. For example, entries at 100 with orders 5 and 3
        // compare as (5 "less" than 3), so order 3 is on top.
        return a.fireAt != b.fireAt ? a.fireAt > b.fireAt : a.order > b.order;
    }
};
} // namespace

void TTickScheduler::schedule(TCompareTimer *timer)
{
    // Due one interval after m_nextDue. m_order grows with each call, so timers due together fire
    // in the order they were scheduled.
    m_heap.push_back({timer->m_nextDue + timer->m_interval, m_order++, timer});
    std::push_heap(m_heap.begin(), m_heap.end(), TLaterFirst{});
}

void TTickScheduler::unschedule(TCompareTimer *timer)
{
    // Every entry of the timer is removed. The heap is rebuilt only if something was removed.
    const auto end = std::remove_if(m_heap.begin(), m_heap.end(),
                                    [timer](const TEntry &e) { return e.timer == timer; });
    if (end == m_heap.end())
        return;
    m_heap.erase(end, m_heap.end());
    std::make_heap(m_heap.begin(), m_heap.end(), TLaterFirst{});
}

void TTickScheduler::waitForTick(std::unique_lock<std::mutex> &lock, const TCompareTimer *timer)
{
    // This returns at once on the scheduler thread, since a tick stopping its own timer would
    // otherwise wait for itself. It also returns at once when this timer's tick is not running.
    if (std::this_thread::get_id() == m_threadId || m_current != timer)
        return;
    ++m_tickWaiters;
    m_tickDone.wait(lock, [&] { return m_current != timer; });
    --m_tickWaiters;
}

void TTickScheduler::run()
{
    std::unique_lock lock(m_lock);
    m_threadId = std::this_thread::get_id();
    // The clock is read again only once the earliest timer is not due by the last
    // reading: a thousand timers due together cost one reading, not a thousand.
    int64_t now = 0;
    bool known = false;
    while (!m_quit) {
        if (m_heap.empty()) {
            m_wake.wait(lock);
            ++m_wakeUps;
            known = false;
            continue;
        }
        // This is a copy, since schedule below may reallocate m_heap.
        const TEntry top = m_heap.front();
        if (!known || now < top.fireAt) {
            now = m_now();
            known = true;
            if (now < top.fireAt) {
                // Woken early by a change, or by a clock that a test holds still: the
                // loop looks again, it never spins.
                m_wake.wait_for(lock, std::chrono::milliseconds(top.fireAt - now));
                ++m_wakeUps;
                known = false;
                continue;
            }
        }
        std::pop_heap(m_heap.begin(), m_heap.end(), TLaterFirst{});
        m_heap.pop_back();
        TCompareTimer *timer = top.timer;
        // The due time advances by whole intervals, not to now. With interval 100, m_nextDue 0 and
        // now 350, the entries at 100, 200 and 300 are popped back to back against the cached now,
        // without reading the clock again.
        timer->m_nextDue += timer->m_interval;
        // Elapsed is measured from the cached now, so catch-up ticks all report the same elapsed
        // time.
        const int64_t elapsed = now - timer->m_startTime;
        schedule(timer);
        ++m_ticks;
        // A timer without a handler still counts and reschedules its ticks.
        if (!timer->m_onTick)
            continue;
        // The handler runs without the lock (it takes the hub lock, and the hub may
        // reset this very timer meanwhile); Stop and SetOnTick wait for it to end.
        m_current = timer;
        lock.unlock();
        timer->m_onTick(elapsed);
        lock.lock();
        m_current = nullptr;
        // The notify is sent only when Stop or SetOnTick is waiting for this tick.
        if (m_tickWaiters > 0)
            m_tickDone.notify_all();
    }
}

// ---- timer -------------------------------------------------------------------------

TCompareTimer::TCompareTimer() : m_scheduler(TTickScheduler::Shared()) {}

TCompareTimer::TCompareTimer(TTimeSource now)
    : m_own(std::make_unique<TTickScheduler>(std::move(now))), m_scheduler(*m_own)
{
}

TCompareTimer::TCompareTimer(TTickScheduler &scheduler) : m_scheduler(scheduler) {}

TCompareTimer::~TCompareTimer()
{
    Stop();
}

void TCompareTimer::Stop()
{
    std::unique_lock lock(m_scheduler.m_lock);
    // m_stopped is never cleared, so SetRunning, SetInterval and Reset never schedule the timer
    // again.
    m_stopped = true;
    m_scheduler.unschedule(this);
    // On return no tick of this timer runs, except when Stop is called from inside that tick.
    m_scheduler.waitForTick(lock, this);
}

void TCompareTimer::SetInterval(int ms)
{
    std::lock_guard lock(m_scheduler.m_lock);
    // Values below 1 become 1. The new entry is due at m_nextDue plus the new interval.
    const int interval = ms < 1 ? 1 : ms;
    if (interval == m_interval)
        return;
    m_interval = interval;
    if (m_running && !m_stopped) {
        m_scheduler.unschedule(this);
        m_scheduler.schedule(this);
    }
    // The thread is notified so it recomputes how long to sleep.
    m_scheduler.m_wake.notify_all();
}

int TCompareTimer::Interval() const
{
    std::lock_guard lock(m_scheduler.m_lock);
    return m_interval;
}

void TCompareTimer::SetOnTick(TTickHandler handler)
{
    std::unique_lock lock(m_scheduler.m_lock);
    m_scheduler.waitForTick(lock, this);
    m_onTick = std::move(handler);
}

bool TCompareTimer::SetRunning(bool running)
{
    {
        std::lock_guard lock(m_scheduler.m_lock);
        if (running == m_running)
            return true;
        // The thread is needed only if the timer will actually tick. On failure m_running stays
        // unchanged and false is returned.
        if (running && !m_stopped && !m_scheduler.ensureThread(m_startError))
            return false;
        const int64_t now = m_scheduler.m_now();
        if (running) {
            m_nextDue = now;
            // Elapsed time resumes from what was booked at the pause. Example: accumulated 300 and
            // now 1000 give m_startTime 700, so Elapsed at 1100 is 400.
            m_startTime = now - m_accumulated;
        } else {
            m_accumulated = now - m_startTime;
        }
        m_running = running;
        // The entry is always removed and is added back only when ticking; a paused timer has no
        // heap entry.
        m_scheduler.unschedule(this);
        if (running && !m_stopped)
            m_scheduler.schedule(this);
    }
    m_scheduler.m_wake.notify_all();
    return true;
}

bool TCompareTimer::Running() const
{
    std::lock_guard lock(m_scheduler.m_lock);
    return m_running;
}

std::string TCompareTimer::StartError() const
{
    std::lock_guard lock(m_scheduler.m_lock);
    return m_startError;
}

void TCompareTimer::Reset()
{
    {
        std::lock_guard lock(m_scheduler.m_lock);
        m_accumulated = 0;
        // Elapsed time restarts at 0 and the next tick is one interval from now. Running or paused
        // stays as it was.
        m_nextDue = m_scheduler.m_now();
        m_startTime = m_nextDue;
        if (m_running && !m_stopped) {
            m_scheduler.unschedule(this);
            m_scheduler.schedule(this);
        }
    }
    m_scheduler.m_wake.notify_all();
}

int64_t TCompareTimer::Elapsed() const
{
    std::lock_guard lock(m_scheduler.m_lock);
    return m_running ? m_scheduler.m_now() - m_startTime : m_accumulated;
}
