// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>

#include "core/uHubInterfaces.h"

class TTerminal;

// Paces the hub on the GUI thread: the refresh tick that redraws changed
// instruments, and the run-loop round that flushes the monitor views and watches
// for failed ports while connected. The hub switches each on and off.
class TPacer final : public IHubPacer
{
public:
    static constexpr int RefreshIntervalMs = 400;
    static constexpr int RunLoopIntervalMs = 10;

    // A shorter refresh interval lets tests wait less for a redraw.
    explicit TPacer(TTerminal &hub, int refreshIntervalMs = RefreshIntervalMs);
    TPacer(const TPacer &) = delete;
    TPacer &operator=(const TPacer &) = delete;

    void SetRefreshTimerEnabled(bool enabled) override;
    void SetRunLoopEnabled(bool enabled) override;

    bool RefreshTimerActive() const { return m_refresh.isActive(); }
    bool RunLoopActive() const { return m_runLoop.isActive(); }

private:
    TTerminal &m_hub;
    QTimer m_refresh;
    QTimer m_runLoop;
};
