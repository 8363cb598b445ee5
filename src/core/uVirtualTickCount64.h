// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

// A millisecond clock that does not wrap, built on a 32-bit tick that does. It must
// be read at least once per wrap period (49.7 days); the owner polls it every
// WrapTimerInterval ms.
class TVirtualTickcount64
{
public:
    using TTickSource = std::function<uint32_t()>;
    static constexpr int WrapTimerInterval = 500000;

    explicit TVirtualTickcount64(TTickSource source = SystemTick32);

    // Thread-safe: the URL port's watchdog and the timer threads read it too.
    uint64_t GetTickCount64();

    // The platform's millisecond tick, cut to 32 bits like the one this replaces.
    static uint32_t SystemTick32();

private:
    TTickSource m_source;
    std::mutex m_lock;
    uint32_t m_lastTick = 0;
    uint64_t m_wrapOffset = 0;
};

// The clock of this program run.
TVirtualTickcount64 &VirtualTickcount();
