// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared helpers of the port tests: waiting for conditions, counting descriptors,
// watching the terminal feed and the traces, and a UDP peer on 127.0.0.1.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/uTerminal.h"
#include "ports/uPorts.h"

namespace porttest
{

// Polls the condition until it holds or the (generous) time is up.
inline bool waitFor(const std::function<bool()> &condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline int openFdCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

inline double channelValue(TTerminal &hub, int ch)
{
    std::lock_guard lock(hub.HubLock);
    return hub.Channels[static_cast<size_t>(ch)].Value;
}

inline std::string channelText(TTerminal &hub, int ch)
{
    std::lock_guard lock(hub.HubLock);
    return hub.Channels[static_cast<size_t>(ch)].Text;
}

// The terminal view's side: every byte and every frame line of the watched port.
class RecordingFeed final : public ITerminalFeed
{
public:
    void PutChar(char c) override
    {
        std::lock_guard lock(m_lock);
        m_chars.push_back(c);
    }
    void PutFrameLine(std::string_view frame, bool delivered) override
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back("'" + std::string(frame) + "'" + (delivered ? "+" : "-"));
    }
    std::string chars()
    {
        std::lock_guard lock(m_lock);
        return m_chars;
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::string m_chars;
    std::vector<std::string> m_lines;
};

// The terminal view as the port list sees it; keeps the notices it is given.
class NoticeView final : public IPortNotices
{
public:
    void ShowNotice(std::string_view text) override { notices.emplace_back(text); }
    std::vector<std::string> notices;
};

// Collects the port traces while it lives.
class TraceCollector
{
public:
    TraceCollector()
    {
        SetPortTraceSink([this](std::string_view t) {
            std::lock_guard lock(m_lock);
            m_all += std::string(t) + "\n";
        });
    }
    ~TraceCollector() { SetPortTraceSink(nullptr); }
    std::string text()
    {
        std::lock_guard lock(m_lock);
        return m_all;
    }

private:
    std::mutex m_lock;
    std::string m_all;
};

// A plain UDP socket on 127.0.0.1 with an ephemeral port: the port's peer.
class UdpPeer
{
public:
    UdpPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~UdpPeer() { close(m_fd); }
    UdpPeer(const UdpPeer &) = delete;
    UdpPeer &operator=(const UdpPeer &) = delete;

    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        return ntohs(a.sin_port);
    }
    std::string portText() const { return std::to_string(port()); }
    int fd() const { return m_fd; }

    void sendTo(int port, std::string_view datagram) const
    {
        const sockaddr_in a = loopback(port);
        sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&a),
               sizeof a);
    }
    // The next datagram, or "<none>" after the timeout.
    std::string receive(int timeoutMs = 5000) const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return "<none>";
        char buf[65536];
        const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
    }

private:
    int m_fd = -1;
};

} // namespace porttest
