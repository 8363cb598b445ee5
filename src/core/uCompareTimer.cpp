// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uCompareTimer.h"

#include "core/uVirtualTickCount64.h"

TCompareTimer::TCompareTimer(TTimeSource now) : m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return static_cast<int64_t>(VirtualTickcount().GetTickCount64()); };
    m_thread = std::thread([this] { run(); });
}

TCompareTimer::~TCompareTimer()
{
    Stop();
}

void TCompareTimer::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TCompareTimer::SetOnTick(TTickHandler handler)
{
    std::lock_guard lock(m_handlerLock);
    m_onTick = std::move(handler);
}

void TCompareTimer::SetRunning(bool running)
{
    {
        std::lock_guard lock(m_lock);
        if (running == m_running.load())
            return;
        const int64_t now = m_now();
        if (running) {
            m_nextDue = now;
            m_startTime = now - m_accumulated;
        } else {
            m_accumulated = now - m_startTime;
        }
        m_running.store(running);
    }
    m_wake.notify_all();
}

void TCompareTimer::Reset()
{
    std::lock_guard lock(m_lock);
    m_accumulated = 0;
    m_nextDue = m_now();
    m_startTime = m_nextDue;
}

int64_t TCompareTimer::Elapsed() const
{
    std::lock_guard lock(m_lock);
    return m_running.load() ? m_now() - m_startTime : m_accumulated;
}

void TCompareTimer::run()
{
    using namespace std::chrono_literals;
    std::unique_lock lock(m_lock);
    while (!m_stop.load()) {
        if (!m_running.load()) {
            m_wake.wait_for(lock, 100ms);
            continue;
        }
        const int64_t now = m_now();
        if (now - m_nextDue >= m_interval.load()) {
            m_nextDue += m_interval.load();
            const int64_t elapsed = now - m_startTime;
            lock.unlock();
            {
                std::lock_guard handlerLock(m_handlerLock);
                if (m_onTick)
                    m_onTick(elapsed);
            }
            lock.lock();
        } else {
            m_wake.wait_for(lock, 5ms);
        }
    }
}
