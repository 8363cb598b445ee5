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

// Sends `frame` once and collects datagrams until one holds `wanted`; everything
// received before it is returned in `seen`.
bool collectUntil(int fd, int peerPort, const std::string &frame, const std::string &wanted,
                  std::string &seen)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(peerPort));
    ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 15000) > 0) {
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            continue;
        const std::string got(buf, static_cast<size_t>(n));
        if (got.find(wanted) != std::string::npos)
            return true;
        seen += got;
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
                           << testPort << "\"\nfilterActive true\nfilterBounds x=60 y=70\n"
                              "ZDSHEET\n"
                              "ZDINOUT\ndenom \"echo\"\ninSource \"#5*2\"\noutSource \"#7\"\n"
                              "ZDINOUT\ninSource \"#6\"\noutSource \"#8\"\n"
                              "ZDINOUT\ninSource \"#55\"\noutSource \"#9\"\n"
                              "ZDINOUT\ninSource \"#65\"\noutSource \"#66\"\n";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(ZANDREL_BIN, ZANDREL_BIN, project.c_str(), "-connect", nullptr);
        std::_Exit(127);
    }
    EXPECT_TRUE(exchange(fd, programPort, "#5F3;", "#7F6;"));
    EXPECT_TRUE(exchange(fd, programPort, "#5F2,5;", "#7F5;"));
    EXPECT_TRUE(exchange(fd, programPort, "#6SHallo;", "#8SHallo;"));

    // A silent frame is stored without recalculation; a channel outside the port's
    // filter is dropped. The next computed answer shows neither produced a frame.
    // Frames of one datagram are handled in order, so an answer to either would
    // arrive before the one to #65.
    std::string seen;
    EXPECT_TRUE(collectUntil(fd, programPort, "/#5F7;#55F1;#65F2;", "#66F2;", seen));
    EXPECT_EQ(seen.find("#7F14;"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("#9F"), std::string::npos) << seen;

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
