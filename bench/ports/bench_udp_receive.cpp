// SPDX-License-Identifier: GPL-3.0-or-later
// UDP receive: datagrams of one frame each on 127.0.0.1, received by a TUDPPort and
// delivered through the hub to a dependant, against a bare poll()/recv() loop on the
// same traffic. The sender keeps at most Window datagrams in flight, so that no
// datagram is lost to a full socket buffer, the receiver rarely runs dry, and both
// sides see exactly the same datagrams.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "portBenchSupport.h"
#include "ports/uUDPPort.h"

namespace
{

using namespace portbench;

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int boundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

int udpSocket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return fd;
}

// Sends one batch to the connected receiver.
void sendDatagrams(int sender, long &sent, size_t &next)
{
    sendBatch(sent, next, [sender](const std::string &d) { send(sender, d.data(), d.size(), 0); });
}

void BM_UdpReceivePort(benchmark::State &state)
{
    CountingHub counting;
    const int sender = udpSocket();
    TUDPPort port(counting.Hub);
    port.LocalPort = "0";
    port.ClientPort = std::to_string(boundPort(sender));
    port.Connect();
    if (!port.Connected()) {
        state.SkipWithError("the port did not connect");
        close(sender);
        return;
    }
    port.Start();
    sockaddr_in to = loopback(port.BoundLocalPort());
    connect(sender, reinterpret_cast<sockaddr *>(&to), sizeof to);

    long sent = 0;
    size_t next = 0;
    for (auto _ : state)
        sendDatagrams(sender, sent, next);
    waitForReceiver(sent, 0);
    port.Disconnect();
    close(sender);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

void BM_UdpReceiveBareRecv(benchmark::State &state)
{
    g_received = 0;
    const int sender = udpSocket();
    const int receiver = udpSocket();
    sockaddr_in from = loopback(boundPort(sender));
    connect(receiver, reinterpret_cast<sockaddr *>(&from), sizeof from);
    sockaddr_in to = loopback(boundPort(receiver));
    connect(sender, reinterpret_cast<sockaddr *>(&to), sizeof to);

    std::atomic<bool> stop{false};
    std::thread loop([&] {
        std::vector<char> buf(65536);
        while (!stop.load(std::memory_order_relaxed)) {
            pollfd p{receiver, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            while (recv(receiver, buf.data(), buf.size(), MSG_DONTWAIT) >= 0)
                g_received.fetch_add(1, std::memory_order_release);
        }
    });

    long sent = 0;
    size_t next = 0;
    for (auto _ : state)
        sendDatagrams(sender, sent, next);
    waitForReceiver(sent, 0);
    stop = true;
    loop.join();
    close(sender);
    close(receiver);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_UdpReceivePort)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_UdpReceiveBareRecv)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        const double port = rate(r, "BM_UdpReceivePort", "datagrams");
        const double bare = rate(r, "BM_UdpReceiveBareRecv", "datagrams");
        zdbench::printFigure("udp_receive", port, "datagrams/s");
        zdbench::printFigure("udp_receive_ratio_vs_recv", bare > 0 ? port / bare : 0, "ratio");
    });
}
