// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes starting a thread really fail for a while, in this process: the process
// takes an unprivileged real and effective user (root is not bound by the process
// limit) and a soft limit of one process for that user, which its own threads
// already exceed. The saved user stays root, so the scope gives everything back.
// Tests run as root; elsewhere Active() is false and the test skips.

#include <sys/resource.h>
#include <unistd.h>

class TNoThreadsScope
{
public:
    static constexpr uid_t Nobody = 65534;

    TNoThreadsScope()
    {
        if (::geteuid() != 0 || ::getrlimit(RLIMIT_NPROC, &m_saved) != 0)
            return;
        rlimit tight = m_saved;
        tight.rlim_cur = 1;
        if (::setrlimit(RLIMIT_NPROC, &tight) != 0)
            return;
        if (::setresuid(Nobody, Nobody, 0) != 0) {
            ::setrlimit(RLIMIT_NPROC, &m_saved);
            return;
        }
        m_active = true;
    }
    ~TNoThreadsScope() { End(); }
    TNoThreadsScope(const TNoThreadsScope &) = delete;
    TNoThreadsScope &operator=(const TNoThreadsScope &) = delete;

    bool Active() const { return m_active; }
    // Threads can be had again.
    void End()
    {
        if (!m_active)
            return;
        m_active = false;
        if (::setresuid(0, 0, 0) == 0)
            ::setrlimit(RLIMIT_NPROC, &m_saved);
    }

private:
    rlimit m_saved{};
    bool m_active = false;
};
