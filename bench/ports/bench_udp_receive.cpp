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

#include "benchSummary.h"
#include "core/uTerminal.h"
#include "ports/uUDPPort.h"

namespace
{

constexpr int Batch = 256;      // datagrams per benchmark iteration
constexpr long Window = 64;     // datagrams sent but not yet counted
constexpr int Datagrams = 1024; // distinct texts, sent round-robin

std::atomic<long> g_received{0};

class Instrument final : public IHubInstrument
{
public:
    bool IsChanged() const override { return false; }
    void Refresh() override {}
};

// Stands in for the formula manager: counts every recalculation.
class CountingFormulas final : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *) override
    {
        g_received.fetch_add(1, std::memory_order_release);
    }
    void StringUpdate(IHubInstrument *) override {}
};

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

const std::vector<std::string> &datagrams()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (int i = 0; i < Datagrams; ++i)
            out.push_back("#5F" + std::to_string(i) + "," + std::to_string(i % 97) + ";");
        return out;
    }();
    return list;
}

// Waits until the receiver has counted all but `inFlight` of the sent datagrams;
// false when it stopped counting (a datagram was lost), and `sent` is corrected.
bool waitForReceiver(long &sent, long inFlight)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent - g_received.load(std::memory_order_acquire) > inFlight) {
        if (std::chrono::steady_clock::now() > giveUp) {
            sent = g_received.load();
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Sends one batch to the connected receiver, never more than Window ahead of it.
void sendBatch(int sender, long &sent, size_t &next)
{
    const auto &texts = datagrams();
    for (int i = 0; i < Batch; ++i) {
        waitForReceiver(sent, Window - 1);
        const std::string &d = texts[next];
        next = (next + 1) % texts.size();
        send(sender, d.data(), d.size(), 0);
        ++sent;
    }
}

void BM_UdpReceivePort(benchmark::State &state)
{
    g_received = 0;
    TTerminal hub;
    Instrument el;
    CountingFormulas formulas;
    hub.AddDependant(5, &el);
    TTerminal::TLinks links;
    links.Formulas = &formulas;
    hub.SetLinks(links);

    const int sender = udpSocket();
    TUDPPort port(hub);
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
        sendBatch(sender, sent, next);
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
        sendBatch(sender, sent, next);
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

// The counter of the run whose name starts with the benchmark's name.
double rate(const zdbench::CollectingReporter &r, const std::string &name)
{
    for (const auto &[run, counters] : r.counters)
        if (run.rfind(name + "/", 0) == 0 || run == name)
            if (auto it = counters.find("datagrams"); it != counters.end()) return it->second;
    return 0;
}

int main(int argc, char **argv)
{
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        const double port = rate(r, "BM_UdpReceivePort");
        const double bare = rate(r, "BM_UdpReceiveBareRecv");
        zdbench::printFigure("udp_receive", port, "datagrams/s");
        zdbench::printFigure("udp_receive_ratio_vs_recv", bare > 0 ? port / bare : 0, "ratio");
    });
}
