// The real program on the offscreen platform, started with a project and -connect,
// talked to over loopback UDP.

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

namespace {

int boundUdpSocket(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Receives datagrams until one contains `wanted` or the time is up; meanwhile
// resends `frame` every 100 ms (the program may still be starting).
bool exchange(int fd, int peerPort, const std::string &frame, const std::string &wanted,
              int timeoutMs = 15000)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(peerPort));
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&peer),
                 sizeof peer);
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 100) > 0) {
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0 && std::string(buf, static_cast<size_t>(n)).find(wanted) != std::string::npos)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(EndToEnd, ProjectFromTheCommandLineConnectsComputesAndAnswers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort)); // a free port for the program to bind

    const std::string project = dir.filePath("echo.zand").toStdString();
    std::ofstream(project) << "ZDGENERAL\nshowCompileState true\n"
                              "ZDUDPPORT\nip \"127.0.0.1\"\nport \""
                           << programPort << "\"\nclientIp \"127.0.0.1\"\nclientPort \""
                           << testPort << "\"\n"
                              "ZDSHEET\n"
                              "ZDINOUT\ndenom \"echo\"\ninSource \"#5*2\"\noutSource \"#7\"\n";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(ZANDREL_BIN, ZANDREL_BIN, project.c_str(), "-connect", nullptr);
        std::_Exit(127);
    }
    EXPECT_TRUE(exchange(fd, programPort, "#5F3;", "#7F6;"));
    EXPECT_TRUE(exchange(fd, programPort, "#5F2,5;", "#7F5;"));

    // SIGTERM closes the program the way closing the window does, without asking.
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        ::usleep(50000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end on SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fd);
}
