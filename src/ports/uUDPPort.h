// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/uTerminal.h"
#include "ports/uPorts.h"

// The IPv4 addresses of this machine's interfaces, for the settings box.
std::vector<std::string> LocalIPv4Addresses();

// A connected UDP/IPv4 socket: one received datagram is one chunk of frames, one
// sent frame is one datagram. Only the configured peer's datagrams are received.
class TUDPPort final : public TDescriptorPort
{
public:
    explicit TUDPPort(IFrameReceiver &receiver = Terminal());
    ~TUDPPort() override;

    TPortKind Kind() const override { return TPortKind::UDP; }
    void Connect() override;
    bool Send(std::string_view text) override;
    std::string Describe() const override;

    // The local port the socket is bound to while connected (useful with "0"); 0 otherwise.
    int BoundLocalPort() const;

    // Loopback by default: a new port never sends anywhere outside this machine. The
    // peer port differs from the local one, so that the port does not hear its own
    // sends, and is where the simulator tool listens by default.
    std::string LocalIP = "127.0.0.1";
    std::string LocalPort = "15005";
    std::string ClientIP = "127.0.0.1";
    std::string ClientPort = "15006";

private:
    void receiveLoop() override;
};
