// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uVirtualTickCount64.h"

#include <chrono>

TVirtualTickcount64::TVirtualTickcount64(TTickSource source) : m_source(std::move(source)) {}

uint32_t TVirtualTickcount64::SystemTick32()
{
    using namespace std::chrono;
    // steady_clock milliseconds cut to 32 bits, which wrap every 2^32 ms.
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

uint64_t TVirtualTickcount64::GetTickCount64()
{
    // The lock keeps two concurrent readers from both counting the same wrap.
    std::lock_guard lock(m_lock);
    const uint32_t t = m_source();
    // A smaller tick than the last read means a wrap. Example: last 4294967290, now 5 gives offset
    // 2^32 and result 4294967301.
    if (t < m_lastTick)
        m_wrapOffset += uint64_t(1) << 32;
    m_lastTick = t;
    return t + m_wrapOffset;
}

TVirtualTickcount64 &VirtualTickcount()
{
    static TVirtualTickcount64 clock;
    return clock;
}
