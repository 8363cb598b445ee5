// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real program as a benchmark meets it: started on a project with -connect,
// known to be running once its in/out answers over UDP, and timed from SIGTERM to
// its end.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace zdbench
{

// Starts `binary` on `project` with -connect on the offscreen platform.
inline pid_t StartProgram(const char *binary, const std::string &project)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(binary, binary, project.c_str(), "-connect", nullptr);
        std::_Exit(127);
    }
    return pid;
}

// Sends "#5F3;" from `fd` to the program at `peer` until its in/out ("#5*2" in,
// "#7" out) answers "#7F6;", for at most `rounds` rounds of 100 ms.
inline bool WaitUntilAnswering(int fd, const sockaddr_in &peer, int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        ::sendto(fd, "#5F3;", 5, 0, reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
        pollfd p{fd, POLLIN, 0};
        char buf[256];
        while (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0 && std::string(buf, static_cast<size_t>(n)).find("#7F6;") != std::string::npos)
                return true;
        }
    }
    return false;
}

// SIGTERM, then the milliseconds until the process ended; -1 if it did not end
// within `limit` or ended otherwise than with exit status 0.
inline double TermExitMs(pid_t pid, std::chrono::seconds limit)
{
    using Clock = std::chrono::steady_clock;
    ::kill(pid, SIGTERM);
    const auto t0 = Clock::now();
    int status = 0;
    bool ended = false;
    while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && Clock::now() - t0 < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Ends a program that is still running.
inline void KillIfRunning(pid_t pid)
{
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace zdbench
