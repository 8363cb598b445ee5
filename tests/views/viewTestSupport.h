// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared helpers of the view tests: waiting while the GUI runs, the hub's run-loop
// timer as the main window provides it, a UDP peer on 127.0.0.1 and a project
// directory of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "core/uFilePaths.h"
#include "core/uHubInterfaces.h"
#include "core/uTerminal.h"

namespace viewtest {

// Runs the GUI until the condition holds or the (generous) time is up.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Lets the GUI run for a while (only to give something unwanted the chance to happen).
inline void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// A plain UDP socket on 127.0.0.1 with an ephemeral port.
class UdpPeer
{
public:
    UdpPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(0);
        bind(m_fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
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
    void sendTo(int port, std::string_view datagram) const
    {
        const sockaddr_in a = loopback(port);
        sendto(m_fd, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr *>(&a), sizeof a);
    }

private:
    int m_fd = -1;
};

// A project directory of its own for the test; the project path is restored after.
class TempProject
{
public:
    TempProject() : m_oldPath(ProjectPath()) { SetProjectPath(path()); }
    ~TempProject() { SetProjectPath(m_oldPath); }
    // With the final separator.
    std::string path() const { return m_dir.path().toStdString() + "/"; }
    std::string file(const std::string &name) const { return path() + name; }

private:
    QTemporaryDir m_dir;
    std::string m_oldPath;
};

inline std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

} // namespace viewtest

#include <optional>

#include "views/uDialogs.h"

// Answers the views' dialogs without showing any; an unset answer is "cancelled".
struct TestDialogs final : IDialogs
{
    std::function<std::optional<TFontDesc>(const TFontDesc &)> Font;
    std::function<std::optional<uint32_t>(uint32_t)> Color;
    std::function<std::optional<std::string>(const std::string &preset)> SaveFile;

    std::optional<TFontDesc> GetFont(const TFontDesc &preset) override
    {
        return Font ? Font(preset) : std::nullopt;
    }
    std::optional<uint32_t> GetColor(uint32_t preset) override
    {
        return Color ? Color(preset) : std::nullopt;
    }
    std::optional<std::string> GetSaveFileName(const std::string &, const std::string &,
                                               const std::string &preset) override
    {
        return SaveFile ? SaveFile(preset) : std::nullopt;
    }
};
