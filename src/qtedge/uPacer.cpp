// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtedge/uPacer.h"

#include "core/uTerminal.h"

// Drives the hub from two Qt timers, whose timeouts call RefreshTick and RunLoopStep on the hub.
// The constructor only sets the intervals and starts neither timer. The hub turns each one on and
// off through the two setters.
TPacer::TPacer(TTerminal &hub, int refreshIntervalMs) : m_hub(hub)
{
    m_refresh.setInterval(refreshIntervalMs);
    QObject::connect(&m_refresh, &QTimer::timeout, &m_refresh, [this] { m_hub.RefreshTick(); });
    m_runLoop.setInterval(RunLoopIntervalMs);
    QObject::connect(&m_runLoop, &QTimer::timeout, &m_runLoop, [this] { m_hub.RunLoopStep(); });
}

void TPacer::SetRefreshTimerEnabled(bool enabled)
{
    if (enabled)
        m_refresh.start();
    else
        m_refresh.stop();
}

void TPacer::SetRunLoopEnabled(bool enabled)
{
    if (enabled)
        m_runLoop.start();
    else
        m_runLoop.stop();
}
