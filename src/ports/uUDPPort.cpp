// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uUDPPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Each poll in the receive loop waits at most this many milliseconds, so a stop request is noticed
// within about one round; Send also waits at most this long for room in a full send buffer.
constexpr int RoundMs = 10;
// Datagrams taken per round before the stop request is looked at again.
constexpr int MaxDatagramsPerRound = 256;
// A buffer this large holds any UDP datagram whole, so recv never cuts one short and each datagram
// reaches the scanner as a single chunk.
constexpr size_t MaxDatagram = 65536;

// Numeric IPv4 address and decimal port only: no name lookup on the GUI thread.
bool makeAddress(const std::string &ip, const std::string &port, sockaddr_in &addr,
                 std::string &error)
{
    // Zeroing the whole structure first leaves sin_zero and any other field cleared before family,
    // address and port are filled in.
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        error = "invalid IPv4 address '" + ip + "'";
        return false;
    }
    int value = -1;
    const char *end = port.data() + port.size();
    // Examples: "15005" gives 15005; "15005x" leaves ptr short of end and is rejected; "" is
    // rejected by the empty check; "-1" parses but fails value < 0; "70000" fails value > 65535.
    // "0" is accepted, which lets the system choose the port when binding.
    const auto [ptr, ec] = std::from_chars(port.data(), end, value);
    if (port.empty() || ec != std::errc() || ptr != end || value < 0 || value > 65535) {
        error = "invalid port '" + port + "'";
        return false;
    }
    addr.sin_port = htons(static_cast<uint16_t>(value));
    return true;
}

} // namespace

std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> list;
    ifaddrs *all = nullptr;
    // If the interface list cannot be read, the result is an empty list rather than an error.
    if (getifaddrs(&all) != 0) return list;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        // Entries without an address, and IPv6 or other families, are skipped; an interface with
        // several IPv4 addresses adds one entry for each.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) list.emplace_back(text);
    }
    freeifaddrs(all);
    return list;
}

TUDPPort::TUDPPort(IFrameReceiver &receiver) : TDescriptorPort(receiver) {}

TUDPPort::~TUDPPort()
{
    notifyBoxDestroyed();
    Disconnect();
}

void TUDPPort::Connect()
{
    if (Connected()) {
        PortTrace("UDP: Verbindung ist bereits vorhanden");
        return;
    }
    // The old error report and failure are cleared first, so a failure reported below belongs only
    // to this attempt.
    resetErrorReport();
    clearFailure();
    sockaddr_in local{}, peer{};
    std::string error;
    int fd = -1;
    bool ok = false;
    const std::string localText = LocalIP + ":" + LocalPort;
    const std::string peerText = ClientIP + ":" + ClientPort;
    // What the user can change: the address that is taken, missing or malformed.
    auto bindFailure = [&](int err) {
        const std::string why = std::strerror(err);
        PortTrace("UDP:Bind fehlgeschlagen; " + why);
        if (err == EADDRINUSE)
            setFailure(TConnectFailure::AddressInUse, localText, why);
        else if (err == EADDRNOTAVAIL)
            setFailure(TConnectFailure::AddressNotAvailable, LocalIP, why);
        else
            setFailure(TConnectFailure::Other, localText, localText + ": " + why);
    };
    // Each step runs only if the one before it succeeded: parse the local address, create a
    // non-blocking socket, bind it. On the first failure fd is either still -1 or an open socket
    // that is closed further down.
    if (!makeAddress(LocalIP, LocalPort, local, error)) {
        PortTrace("UDP:Bind fehlgeschlagen; " + error);
        setFailure(TConnectFailure::InvalidAddress, localText, error);
    } else if ((fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0) {
        bindFailure(errno);
    } else if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        bindFailure(errno);
    } else {
        PortTrace("UDP:Bind erfolgreich");
        // Connecting a UDP socket fixes its peer: send needs no address, and only datagrams from
        // that peer are delivered to recv.
        if (!makeAddress(ClientIP, ClientPort, peer, error)) {
            PortTrace("UDP:Connect fehlgeschlagen; " + error);
            setFailure(TConnectFailure::InvalidAddress, peerText, error);
        } else if (connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
            const std::string why = std::strerror(errno);
            PortTrace("UDP:Connect fehlgeschlagen; " + why);
            setFailure(TConnectFailure::Other, peerText, peerText + ": " + why);
        } else {
            ok = true;
        }
    }
    if (ok) {
        PortTrace("UDP:Connect erfolgreich");
        // m_fd and the connected flag are set together under m_sendLock, so Send, which takes the
        // same lock, sees either both or neither.
        prepareReceive();
        std::lock_guard lock(m_sendLock);
        m_fd = fd;
        setConnected(true);
    } else if (fd >= 0) {
        close(fd);
    }
    // The base Connect runs after both success and failure; only the "already connected" case
    // returns before it.
    TZDPort::Connect();
}

int TUDPPort::BoundLocalPort() const
{
    std::lock_guard lock(m_sendLock);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // Returns 0 when no socket is open or getsockname fails; with LocalPort "0" it returns the
    // port the system chose at bind.
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

void TUDPPort::receiveLoop()
{
    std::vector<char> buf(MaxDatagram);
    while (!m_stop.load(std::memory_order_relaxed)) {
        pollfd p{m_fd, POLLIN, 0};
        // A timeout or poll error only starts the next round, which checks m_stop again.
        if (poll(&p, 1, RoundMs) <= 0) continue;
        // Errors (a refused earlier send, for one) count as an empty poll; recv clears them.
        for (int i = 0; i < MaxDatagramsPerRound; ++i) {
            // MSG_DONTWAIT makes recv return -1 once the socket is drained, which ends the batch.
            // A zero-length datagram gives n = 0 and is passed on as an empty chunk.
            const ssize_t n = recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n < 0) break;
            scanner().FeedChunk(buf.data(), static_cast<size_t>(n));
            if (m_stop.load(std::memory_order_relaxed)) break;
        }
    }
}

bool TUDPPort::Send(std::string_view text)
{
    std::lock_guard lock(m_sendLock);
    // False only when not connected; after this point Send returns true even if the datagram could
    // not be sent.
    if (!Connected() || m_fd < 0) return false;
    auto sendOnce = [&]() -> int {
        return send(m_fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 ? 0 : errno;
    };
    int err = sendOnce();
    // A send interrupted by a signal is retried once.
    if (err == EINTR) err = sendOnce();
    if (err == EAGAIN) {
        // A full send buffer is waited for at most one round.
        pollfd p{m_fd, POLLOUT, 0};
        // If the buffer is still full after the wait, err stays EAGAIN and is traced below.
        if (poll(&p, 1, RoundMs) > 0) err = sendOnce();
    }
    // A refused or lost datagram is only traced: the peer may simply not listen yet.
    if (err != 0) traceOnce("UDP: Fehler beim Senden; " + std::string(std::strerror(err)));
    return true;
}

std::string TUDPPort::Describe() const
{
    return "UDP " + ClientIP + " /" + ClientPort;
}
