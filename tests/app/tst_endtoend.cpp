// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on the offscreen platform, started with a project and -connect,
// talked to over loopback UDP or through an MQTT broker on 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QTemporaryDir>

#include "loopbackUdp.h"
#include "modbusPeers.h"
#include "mqttBroker.h"

namespace {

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

// Starts the program on the offscreen platform with the project and -connect.
pid_t startProgram(const std::string &project)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(ZANDREL_BIN, ZANDREL_BIN, project.c_str(), "-connect", nullptr);
        std::_Exit(127);
    }
    return pid;
}

// Waits up to `timeoutMs` for the program to end; kills it when it does not.
bool endsWithin(pid_t pid, int timeoutMs, int &status)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        ::usleep(10000);
    }
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

std::string udpPortRecord(int programPort, int testPort)
{
    return "ZDUDPPORT\nip \"127.0.0.1\"\nport \"" + std::to_string(programPort)
           + "\"\nclientIp \"127.0.0.1\"\nclientPort \"" + std::to_string(testPort)
           + "\"\n";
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
                           << udpPortRecord(programPort, testPort)
                           << "filterActive true\nfilterBounds x=60 y=70\n"
                              "ZDSHEET\n"
                              "ZDINOUT\ndenom \"echo\"\ninSource \"#5*2\"\noutSource \"#7\"\n"
                              "ZDINOUT\ninSource \"#6\"\noutSource \"#8\"\n"
                              "ZDINOUT\ninSource \"#55\"\noutSource \"#9\"\n"
                              "ZDINOUT\ninSource \"#65\"\noutSource \"#66\"\n";

    const pid_t pid = startProgram(project);
    ASSERT_GE(pid, 0);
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
    EXPECT_TRUE(endsWithin(pid, 15000, status)) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fd);
}

// Two MQTT ports of the real program on one broker: frames on one topic pair, single
// values per channel on the other. What the test publishes is computed and comes back
// through the broker.
TEST(EndToEnd, MQTTPortsAnswerThroughTheBroker)
{
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string port = std::to_string(broker.Port());
    const std::string project = dir.filePath("mqtt.zand").toStdString();
    std::ofstream(project) << "ZDMQTTPORT\nhost \"127.0.0.1\"\nport " << port
                           << "\nmapping \"frames\"\nreceiveTopic \"bench/in\"\n"
                              "sendTopic \"bench/out\"\nqos 1\n"
                              "ZDMQTTPORT\nhost \"127.0.0.1\"\nport " << port
                           << "\nmapping \"channels\"\nprefix \"werte\"\n"
                              "ZDSHEET\n"
                              "ZDINOUT\ninSource \"#5*2\"\noutSource \"#7\"\n"
                              "ZDINOUT\ninSource \"#6\"\noutSource \"#8\"\n";

    mqtttest::Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("bench/out", 1));
    ASSERT_TRUE(peer.Subscribe("werte/out/+"));
    const pid_t pid = startProgram(project);
    ASSERT_GE(pid, 0);

    // Published again and again until the program, still starting, has subscribed.
    auto answered = [&](const std::string &topic, const std::string &payload,
                        const std::string &wantTopic, const std::string &wantPayload) {
        for (int round = 0; round < 300; ++round) {
            peer.Publish(topic, payload, 1);
            if (peer.WaitMessage(wantTopic, wantPayload, std::chrono::milliseconds(100)))
                return true;
        }
        return false;
    };
    // Both ports deliver every frame the program sends; each in its own form.
    EXPECT_TRUE(answered("bench/in", "#5F3;", "bench/out", "#7F6;"));
    EXPECT_TRUE(answered("werte/5", "2,5", "werte/out/7", "5"));
    EXPECT_TRUE(answered("werte/6", "Hallo Halle", "werte/out/8", "Hallo Halle"));
    EXPECT_TRUE(answered("bench/in", "#6SEin;", "bench/out", "#8SEin;"));

    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(endsWithin(pid, 15000, status)) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The simulator publishes its sets through a broker and answers a text sent to it.
TEST(EndToEnd, SimulatorTalksThroughTheBroker)
{
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    mqtttest::Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("zandrel/in"));
    const std::string address = "127.0.0.1:" + std::to_string(broker.Port());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execl(ZANDREL_SIM, ZANDREL_SIM, "--mqtt", address.c_str(), "--rate", "20", nullptr);
        std::_Exit(127);
    }
    ASSERT_GE(pid, 0);
    EXPECT_TRUE(peer.WaitMessage("zandrel/in", "#1F", std::chrono::seconds(20), false));
    bool answered = false;
    for (int round = 0; round < 200 && !answered; ++round) {
        peer.Publish("zandrel/out", "#11SHallo;");
        answered = peer.WaitMessage("zandrel/in", "#12SEcho: Hallo;",
                                    std::chrono::milliseconds(100), false);
    }
    EXPECT_TRUE(answered);
    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(endsWithin(pid, 15000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A flood that computes, forwards with send animations and switches sheets on every
// frame must not keep the GUI thread from the close that SIGTERM asks for.
TEST(EndToEnd, SigtermDuringAFloodEndsTheProgram)
{
    constexpr int Frames = 50000;
    constexpr int FramesPerDatagram = 2;
    constexpr int ExitLimitMs = 5000; // a bound for correctness, not a speed goal
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));

    const std::string project = dir.filePath("flood.zand").toStdString();
    std::ofstream(project) << udpPortRecord(programPort, testPort)
                           << "ZDSHEET\n"
                              "ZDINOUT\ninSource \"#5*2\"\noutSource \"#7\"\nshowAnim true\n"
                              "ZDNUMERICDISP\nsource \"sheet(#40)\"\n"
                              "ZDSHEET\n";
    const pid_t pid = startProgram(project);
    ASSERT_GE(pid, 0);
    ASSERT_TRUE(exchange(fd, programPort, "#5F3;", "#7F6;"));

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(programPort));
    std::chrono::steady_clock::time_point terminated;
    for (int n = 0; n < Frames / FramesPerDatagram; ++n) {
        // Every value computes and forwards, and every other one changes the sheet.
        const std::string d =
            "#5F" + std::to_string(n) + ";#40F" + std::to_string(n % 2 + 1) + ";";
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
        if (n == Frames / FramesPerDatagram / 2) {
            ::kill(pid, SIGTERM);
            terminated = std::chrono::steady_clock::now();
        }
    }
    const auto sinceSignal = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - terminated);
    const int left = ExitLimitMs - static_cast<int>(sinceSignal.count());
    int status = 0;
    EXPECT_TRUE(endsWithin(pid, left, status)) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fd);
}

// Frames numbered 1, 2, 3 ... flood a recorder while an in/out acknowledges each one
// it computed; SIGTERM comes in the middle. Every frame the program took before it
// closed is in the file: its rows are 1 to some M without a gap, and M reaches at
// least the last acknowledged frame. The test keeps at most a window of frames
// unacknowledged, so the socket buffers never overflow (a UDP drop would be a gap
// that is not the program's fault), and it reads every answer, so nothing backs up.
TEST(EndToEnd, SigtermDuringARecordedFloodKeepsEveryReceivedFrame)
{
    constexpr int Window = 64;
    constexpr int AckedBeforeSignal = 3000;
    constexpr auto Limit = std::chrono::seconds(60); // a bound against hanging only
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));

    const std::string project = dir.filePath("rec.zand").toStdString();
    const std::string file = dir.filePath("flood.dat").toStdString();
    std::ofstream(project) << udpPortRecord(programPort, testPort)
                           << "ZDSHEET\n"
                              "ZDFILEREC\nsource \"#5\"\nfile \"flood.dat\"\n"
                              "ZDINOUT\ninSource \"#5\"\noutSource \"#7\"\n"
                              "ZDINOUT\ninSource \"#6\"\noutSource \"#8\"\n";
    const pid_t pid = startProgram(project);
    ASSERT_GE(pid, 0);
    // Channel 6 is not recorded: it only tells that the program runs.
    if (!exchange(fd, programPort, "#6F1;", "#8F1;")) {
        int status = 0;
        endsWithin(pid, 0, status);
        FAIL() << "the program did not answer";
    }

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(programPort));
    int sent = 0;
    int acked = 0;
    // Reads every waiting answer; the highest number acknowledged counts.
    auto drain = [&](int waitMs) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, waitMs) > 0) {
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            const std::string got(buf, static_cast<size_t>(n));
            for (size_t at = got.find("#7F"); at != std::string::npos;
                 at = got.find("#7F", at + 3))
                acked = std::max(acked, std::atoi(got.c_str() + at + 3));
            waitMs = 0;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    bool ended = false;
    int status = 0;
    while (std::chrono::steady_clock::now() - start < Limit) {
        if (!signalled && acked >= AckedBeforeSignal) {
            ::kill(pid, SIGTERM);
            signalled = true;
        }
        if (signalled && ::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (sent - acked < Window) {
            const std::string d = "#5F" + std::to_string(++sent) + ";";
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&peer),
                     sizeof peer);
            drain(0);
        } else {
            drain(10);
        }
    }
    if (!ended)
        ended = endsWithin(pid, 0, status); // killed when still running
    ::close(fd);
    ASSERT_TRUE(signalled) << "only " << acked << " frames acknowledged";
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("--- ", 0), 0u) << line;
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        const std::string want = std::to_string(rows) + " " + std::to_string(rows);
        ASSERT_EQ(line, want) << "row " << rows;
    }
    EXPECT_GE(rows, acked);
    EXPECT_LE(rows, sent);
}

// The real program against an independent Modbus server (pymodbus): a register's change
// arrives on its channel, an in/out instrument computes from it, and what it sends on a
// writable row's channel is written to the device.
TEST(EndToEnd, ModbusRegistersInAndOutThroughTheProgram)
{
    if (!modbustest::PyServer::Available()) GTEST_SKIP() << "python3-pymodbus is not installed";
    modbustest::PyServer server(ZD_SOURCE_DIR "/tests/support/modbus_server.py");
    for (int i = 0; i < 300 && !server.listening(); ++i) ::usleep(100000);
    ASSERT_TRUE(server.listening());
    server.set(modbustest::Area::Holding, 10, {21});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string project = dir.filePath("modbus.zand").toStdString();
    std::ofstream(project) << "ZDMODBUSPORT\ntransport \"tcp\"\nhost \"127.0.0.1\"\nport "
                           << server.port()
                           << "\nunit 1\npoll 50\ntimeout 1000\n"
                              "map \"5,holding,10,int16,ABCD,1,0,r;7,holding,20,int16,ABCD,1,0,rw\"\n"
                              "ZDSHEET\n"
                              "ZDINOUT\ninSource \"#5*2\"\noutSource \"#7\"\n";
    const pid_t pid = startProgram(project);
    ASSERT_GE(pid, 0);
    auto written = [&](const std::string &line) {
        for (int i = 0; i < 300; ++i) {
            const auto w = server.writes();
            if (std::find(w.begin(), w.end(), line) != w.end()) return true;
            ::usleep(100000);
        }
        return false;
    };
    EXPECT_TRUE(written("write hr 20 42"));
    server.set(modbustest::Area::Holding, 10, {static_cast<int>(static_cast<uint16_t>(-50))});
    EXPECT_TRUE(written("write hr 20 65436")); // -100 as the register holds it

    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(endsWithin(pid, 15000, status)) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {

// Starts the program on the offscreen platform with these arguments.
pid_t startProgramWith(const std::vector<std::string> &args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(ZANDREL_BIN));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZANDREL_BIN, argv.data());
        std::_Exit(127);
    }
    return pid;
}

std::vector<std::string> fileLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The frame of a capture line ("12.345 UDP #5F1;" -> "#5F1;").
std::string frameOf(const std::string &line)
{
    const size_t a = line.find(' ');
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    return b == std::string::npos ? std::string() : line.substr(b + 1);
}

// A socket for a peer that must not lose a burst of datagrams.
int roomyUdpSocket(int &port)
{
    const int fd = boundUdpSocket(port);
    const int size = 32 * 1024 * 1024;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

// Receives datagrams until `count` frames have arrived or nothing came for `quietMs`;
// returns the frames in arrival order with the arrival time of each.
std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>>
receiveFrames(int fd, size_t count, int quietMs)
{
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> got;
    pollfd p{fd, POLLIN, 0};
    while (got.size() < count && ::poll(&p, 1, quietMs) > 0) {
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        const std::string d(buf, static_cast<size_t>(n));
        for (size_t at = d.find('#'); at != std::string::npos; at = d.find('#', at + 1)) {
            const size_t end = d.find(';', at);
            if (end == std::string::npos)
                break;
            got.emplace_back(d.substr(at, end - at + 1), now);
        }
    }
    return got;
}

// Floods the program with "#5F1;".."#5F<count>;", never more than a window ahead of
// the echoes "#7F<n>;", then ends it with SIGTERM. False when it stopped answering.
bool floodAndTerminate(pid_t pid, int fd, int programPort, int count, int &status)
{
    if (!exchange(fd, programPort, "#6F1;", "#8F1;"))
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(programPort));
    int sent = 0, acked = 0;
    const auto start = std::chrono::steady_clock::now();
    while (acked < count && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        if (sent < count && sent - acked < 64) {
            const std::string d = "#5F" + std::to_string(++sent) + ";";
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
        }
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, sent - acked < 64 && sent < count ? 0 : 10) > 0) {
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            const std::string got(buf, static_cast<size_t>(std::max<ssize_t>(n, 0)));
            for (size_t at = got.find("#7F"); at != std::string::npos; at = got.find("#7F", at + 3))
                acked = std::max(acked, std::atoi(got.c_str() + at + 3));
        }
    }
    ::kill(pid, SIGTERM);
    return endsWithin(pid, 30000, status) && acked == count;
}

} // namespace

// A counted flood captured with -capture, the program ended by SIGTERM: every frame is
// in the file, in order; then a second run plays the file as fast as possible through a
// replay port, and its in/out instruments hand every value to a peer in the same order.
TEST(EndToEnd, CapturedFloodIsCompleteAndReplaysInOrder)
{
    constexpr int Frames = 3000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));
    const std::string capture = dir.filePath("flood.txt").toStdString();
    const std::string project = dir.filePath("cap.zand").toStdString();
    const std::string forward = "ZDSHEET\n"
                                "ZDINOUT\ninSource \"#5\"\noutSource \"#7\"\n"
                                "ZDINOUT\ninSource \"#6\"\noutSource \"#8\"\n";
    std::ofstream(project) << udpPortRecord(programPort, testPort) << forward;

    const pid_t pid = startProgramWith({project, "-connect", "-capture", capture});
    ASSERT_GE(pid, 0);
    int status = 0;
    ASSERT_TRUE(floodAndTerminate(pid, fd, programPort, Frames, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fd);

    const std::vector<std::string> lines = fileLines(capture);
    std::vector<std::string> flood;
    for (const std::string &l : lines) {
        ASSERT_EQ(l.substr(l.find(' '), 5), " UDP ") << l;
        if (frameOf(l).rfind("#5F", 0) == 0)
            flood.push_back(frameOf(l));
    }
    ASSERT_EQ(flood.size(), static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i)
        ASSERT_EQ(flood[static_cast<size_t>(i)], "#5F" + std::to_string(i + 1) + ";");

    // The replay: what the peer gets is the captured traffic, forwarded.
    int peerPort = 0;
    const int peer = roomyUdpSocket(peerPort);
    int replayProgramPort = 0;
    ::close(boundUdpSocket(replayProgramPort));
    const std::string replay = dir.filePath("replay.zand").toStdString();
    std::ofstream(replay) << udpPortRecord(replayProgramPort, peerPort)
                          << "ZDREPLAYPORT\nfile \"" << capture << "\"\nspeed 0\nloop false\n"
                          << forward;
    const pid_t second = startProgramWith({replay, "-connect"});
    ASSERT_GE(second, 0);
    const auto got = receiveFrames(peer, lines.size(), 20000);
    ::kill(second, SIGTERM);
    EXPECT_TRUE(endsWithin(second, 30000, status));
    ::close(peer);
    ASSERT_EQ(got.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string want = frameOf(lines[i]);
        want[1] = want[1] == '5' ? '7' : '8';
        ASSERT_EQ(got[i].first, want) << "frame " << i;
    }
}

// A hand-written capture spanning 10 s, played at 1x: the peer sees it take about as long.
TEST(EndToEnd, ReplayAtNormalSpeedKeepsTheRecordedTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string capture = dir.filePath("ten.txt").toStdString();
    {
        std::ofstream out(capture);
        char line[64];
        for (int i = 0; i <= 100; ++i) {
            std::snprintf(line, sizeof line, "%d.%03d COM #5F%d;\n", i / 10, i % 10 * 100, i);
            out << line;
        }
    }
    int peerPort = 0;
    const int peer = roomyUdpSocket(peerPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));
    const std::string project = dir.filePath("replay.zand").toStdString();
    std::ofstream(project) << udpPortRecord(programPort, peerPort) << "ZDREPLAYPORT\nfile \""
                           << capture << "\"\nspeed 1\n"
                           << "ZDSHEET\nZDINOUT\ninSource \"#5\"\noutSource \"#7\"\n";
    const pid_t pid = startProgramWith({project, "-connect"});
    ASSERT_GE(pid, 0);
    const auto got = receiveFrames(peer, 101, 20000);
    int status = 0;
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(endsWithin(pid, 30000, status));
    ::close(peer);
    ASSERT_EQ(got.size(), 101u);
    EXPECT_EQ(got.front().first, "#7F0;");
    EXPECT_EQ(got.back().first, "#7F100;");
    const double seconds =
        std::chrono::duration<double>(got.back().second - got.front().second).count();
    // Generous against a loaded machine; the benchmark measures the real error.
    EXPECT_NEAR(seconds, 10.0, 2.0);
}

// ---- a program that cannot have threads ------------------------------------------

namespace {

// Writes a project of `charts` time charts sampling #1 every 10 ms, after `head`.
std::string timeChartProject(const QTemporaryDir &dir, int charts, const std::string &head = {})
{
    const std::string project = dir.filePath("charts.zand").toStdString();
    std::ofstream out(project);
    out << head << "ZDSHEET\n";
    for (int i = 0; i < charts; ++i)
        out << "ZDTIMECHART\nsource1 \"#1\"\ndutycycle 0,01\nposition x=" << (i % 20) * 40
            << " y=" << (i / 20) * 30 << "\nsize x=40 y=30\n";
    return project;
}

// Starts the program with the project and -connect as an unprivileged user who may
// have at most `nproc` processes and threads (root is not bound by that limit); its
// standard error goes to `errFile`.
pid_t startLimited(const std::string &project, int nproc, const std::string &errFile)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0)
            std::_Exit(126);
        ::dup2(err, 2);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("HOME", "/tmp", 1);
        const rlimit limit{static_cast<rlim_t>(nproc), static_cast<rlim_t>(nproc)};
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0
            || ::setrlimit(RLIMIT_NPROC, &limit) != 0)
            std::_Exit(125);
        ::execl(ZANDREL_BIN, ZANDREL_BIN, project.c_str(), "-connect", nullptr);
        std::_Exit(127);
    }
    return pid;
}

// Whether the unprivileged user may run the program at all: a checkout below a
// private home directory is out of its reach.
bool unprivilegedCanRun()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            std::_Exit(1);
        std::_Exit(::access(ZANDREL_BIN, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)
           && WEXITSTATUS(status) == 0;
}

std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string NoSampling = "Zeitdiagramm: Abtastung kann nicht starten: ";

} // namespace

// 400 time charts, a UDP port and an in/out, run as an unprivileged user under a
// limit of processes and threads. Under 300, far fewer than one thread per chart, all
// charts sample on the shared scheduler and nothing is reported. Under a limit that
// leaves room for the threads the program had then except one, the port's receive
// thread (started first) gets its place and the sampling does not: the program says
// why once on standard error and keeps answering. Either way SIGTERM ends it normally.
TEST(EndToEnd, TimeChartsUnderAThreadLimitRunOrSayWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the program as an unprivileged user";
    if (!unprivilegedCanRun())
        GTEST_SKIP() << "the unprivileged user cannot reach " << ZANDREL_BIN;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(dir.path().toLocal8Bit().constData(), 0777);
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));
    const std::string project =
        timeChartProject(dir, 400,
                         udpPortRecord(programPort, testPort)
                             + "ZDSHEET\nZDINOUT\ninSource \"#5*2\"\noutSource \"#7\"\n");
    const std::string errFile = dir.filePath("stderr.txt").toStdString();
    const std::string reason = std::error_code(EAGAIN, std::generic_category()).message();
    int threads = 0;
    for (const bool roomy : {true, false}) {
        SCOPED_TRACE(roomy ? "limit 300" : "no room for the sampling");
        const pid_t pid = startLimited(project, roomy ? 300 : threads - 1, errFile);
        ASSERT_GE(pid, 0);
        EXPECT_TRUE(exchange(fd, programPort, "#5F3;", "#7F6;", 60000)) << fileText(errFile);
        if (roomy) {
            threads = static_cast<int>(
                std::distance(std::filesystem::directory_iterator("/proc/" + std::to_string(pid)
                                                                  + "/task"),
                              std::filesystem::directory_iterator()));
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ASSERT_TRUE(endsWithin(pid, 20000, status)) << "the program did not end on SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string err = fileText(errFile);
        EXPECT_EQ(countOf(err, NoSampling + reason), roomy ? 0u : 1u) << err;
    }
    ::close(fd);
}
