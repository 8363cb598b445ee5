// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ports/uUDPPort.h"
#include "portTestSupport.h"

using namespace porttest;

namespace
{

class UDPPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        hub.SetLinks(TTerminal::TLinks{&list});
    }
    void TearDown() override { hub.Disconnect(); }

    // A port on an ephemeral local port, talking to the peer.
    TUDPPort *addPort(const UdpPeer &to)
    {
        TUDPPort *p = list.Add(std::make_unique<TUDPPort>(hub));
        p->LocalPort = "0";
        p->ClientPort = to.portText();
        return p;
    }
    void connect()
    {
        hub.Connect();
        ASSERT_TRUE(hub.Connected());
    }

    TTerminal hub;
    TPortList list{hub};
    UdpPeer peer;
};

} // namespace

TEST_F(UDPPortTest, DefaultsStayOnThisMachine)
{
    TUDPPort fresh(hub);
    EXPECT_EQ(fresh.LocalIP, "127.0.0.1");
    EXPECT_EQ(fresh.LocalPort, "15005");
    EXPECT_EQ(fresh.ClientIP, "127.0.0.1");
    EXPECT_EQ(fresh.ClientPort, "15006"); // where the simulator listens, not itself
    EXPECT_EQ(fresh.Kind(), TPortKind::UDP);
    EXPECT_EQ(fresh.Describe(), "UDP 127.0.0.1 /15006");
}

TEST_F(UDPPortTest, DatagramRules)
{
    TUDPPort *port = addPort(peer);
    RecordingFeed feed;
    list.SetTerminalFeed(&feed);
    list.SelectTerminalPort(1);
    connect();
    const int to = port->BoundLocalPort();
    ASSERT_GT(to, 0);

    struct Case {
        const char *datagram;
        int channel; // the channel to wait for
        double value;
    };
    // Each datagram is a chunk: the rest after an incomplete frame is lost, and a
    // frame never continues in the next datagram.
    const Case cases[] = {
        {"#5F1;#6F2;", 6, 2},        {"#7F7;#8F", 7, 7},  {"8;#9F9;", 9, 9},
        {"/#10F10;#11F11;", 11, 11}, {"#12F12;", 12, 12},
    };
    for (const Case &c : cases) {
        peer.sendTo(to, c.datagram);
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, c.channel) == c.value; })) << c.datagram;
    }
    EXPECT_EQ(channelValue(hub, 5), 1);
    EXPECT_EQ(channelValue(hub, 8), 0);
    EXPECT_EQ(channelValue(hub, 10), 10);

    // Over 255 characters: the frame and the rest of the datagram are dropped.
    peer.sendTo(to, "#13F" + std::string(300, '1') + ";#14F14;");
    peer.sendTo(to, "#15F15;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 15) == 15; }));
    EXPECT_EQ(channelValue(hub, 13), 0);
    EXPECT_EQ(channelValue(hub, 14), 0);

    // The terminal sees every byte, each datagram followed by "|".
    const std::string chars = feed.chars();
    EXPECT_EQ(chars.substr(0, 22), "#5F1;#6F2;|#7F7;#8F|8;");
}

TEST_F(UDPPortTest, OnlyThePeersDatagramsArrive)
{
    TUDPPort *port = addPort(peer);
    connect();
    UdpPeer stranger;
    stranger.sendTo(port->BoundLocalPort(), "#20F1;");
    peer.sendTo(port->BoundLocalPort(), "#21F2;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 21) == 2; }));
    // Give the stranger's datagram (sent first) every chance to have arrived.
    peer.sendTo(port->BoundLocalPort(), "#21F3;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 21) == 3; }));
    EXPECT_EQ(channelValue(hub, 20), 0);
}

TEST_F(UDPPortTest, SendIsOneDatagramToThePeer)
{
    addPort(peer);
    connect();
    EXPECT_TRUE(hub.Send(5, "#5F1,5;"));
    EXPECT_TRUE(hub.Send(0, "#0SHallo;"));
    EXPECT_EQ(peer.receive(), "#5F1,5;");
    EXPECT_EQ(peer.receive(), "#0SHallo;");
}

TEST_F(UDPPortTest, FilterBothWays)
{
    TUDPPort *port = addPort(peer);
    port->FilterActive = true;
    port->FilterLow = 100;
    port->FilterHigh = 200;
    connect();
    // Edits while connected do not reach the running connection.
    port->FilterHigh = 300;

    struct Case {
        int channel;
        bool passes;
    };
    const Case cases[] = {{10, true},  {49, true},  {50, false},  {99, false}, {100, true},
                          {150, true}, {200, true}, {201, false}, {250, false}};
    const int to = port->BoundLocalPort();
    for (const Case &c : cases) {
        const std::string frame = "#" + std::to_string(c.channel) + "F7;";
        EXPECT_EQ(hub.Send(c.channel, frame), c.passes) << c.channel;
        peer.sendTo(to, frame);
        peer.sendTo(to, "#1F" + std::to_string(c.channel) + ";"); // a marker after it
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 1) == c.channel; }));
        EXPECT_EQ(channelValue(hub, c.channel) == 7, c.passes) << c.channel;
        if (c.passes) {
            EXPECT_EQ(peer.receive(), frame);
        }
    }
    EXPECT_EQ(peer.receive(50), "<none>");
}

TEST_F(UDPPortTest, BindOrAddressFailureFailsTheConnect)
{
    UdpPeer busy; // holds a local port
    // Each failure says why, naming what the user has to change.
    struct Case {
        std::string localIP, localPort, clientIP, clientPort;
        TConnectFailure failure;
        std::string words;
    };
    const Case cases[] = {
        {"127.0.0.1", busy.portText(), "127.0.0.1", "15005", TConnectFailure::AddressInUse,
         "Adresse 127.0.0.1:" + busy.portText() + " ist schon belegt"},
        // not an address of this machine
        {"192.0.2.1", "0", "127.0.0.1", "15005", TConnectFailure::AddressNotAvailable,
         "Die eigene Adresse 192.0.2.1 gibt es auf diesem Rechner nicht"},
        {"localhost.invalid", "0", "127.0.0.1", "15005", TConnectFailure::InvalidAddress,
         "Ungültige Adresse: localhost.invalid:0"},
        {"127.0.0.1", "70000", "127.0.0.1", "15005", TConnectFailure::InvalidAddress,
         "127.0.0.1:70000"},
        {"127.0.0.1", "x1", "127.0.0.1", "15005", TConnectFailure::InvalidAddress, "x1"},
        {"127.0.0.1", "", "127.0.0.1", "15005", TConnectFailure::InvalidAddress, "127.0.0.1:"},
        {"127.0.0.1", "0", "127.0.0.1.5", "15005", TConnectFailure::InvalidAddress,
         "Ungültige Adresse: 127.0.0.1.5:15005"},
        {"127.0.0.1", "0", "127.0.0.1", "-1", TConnectFailure::InvalidAddress, "127.0.0.1:-1"},
    };
    TUDPPort *port = list.Add(std::make_unique<TUDPPort>(hub));
    const int fds = openFdCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        port->LocalIP = c.localIP;
        port->LocalPort = c.localPort;
        port->ClientIP = c.clientIP;
        port->ClientPort = c.clientPort;
        hub.Connect();
        EXPECT_FALSE(hub.Connected()) << c.localIP << ":" << c.localPort;
        EXPECT_FALSE(port->Connected());
        EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
        EXPECT_EQ(StatusMarkColor(port->StatusMark()), 0x0000FFu);
        EXPECT_EQ(openFdCount(), fds);
        EXPECT_EQ(port->Failure(), c.failure);
        EXPECT_NE(port->FailureText().find(c.words), std::string::npos) << port->FailureText();
    }
}

TEST_F(UDPPortTest, ConnectAndDisconnectLeaveNothingBehind)
{
    TUDPPort *port = addPort(peer);
    const int fds = openFdCount();
    for (int i = 1; i <= 5; ++i) {
        connect();
        peer.sendTo(port->BoundLocalPort(), "#30F" + std::to_string(i) + ";");
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 30) == i; }));
        hub.Disconnect();
        EXPECT_EQ(port->BoundLocalPort(), 0);
    }
    EXPECT_EQ(openFdCount(), fds);
    port->Send("#1F1;"); // not connected: ignored
}

TEST_F(UDPPortTest, TrafficWhileDisconnecting)
{
    TUDPPort *port = addPort(peer);
    UdpPeer sink;
    TUDPPort *second = addPort(sink);
    std::atomic<bool> stop{false};
    for (int round = 0; round < 3; ++round) {
        connect();
        const int to = port->BoundLocalPort();
        const int to2 = second->BoundLocalPort();
        std::thread traffic([&] {
            for (int i = 0; !stop; ++i) {
                peer.sendTo(to, "#40F" + std::to_string(i) + ";");
                sink.sendTo(to2, "#41F" + std::to_string(i) + ";");
            }
        });
        std::thread sender([&] {
            while (!stop)
                hub.Send(42, "#42F1;");
        });
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 40) > 10; }));
        hub.Disconnect();
        stop = true;
        traffic.join();
        sender.join();
        stop = false;
        std::lock_guard lock(hub.HubLock);
        hub.Channels[40].Value = 0;
    }
}

TEST(UDPAddresses, LocalAddressesIncludeLoopback)
{
    const std::vector<std::string> list = LocalIPv4Addresses();
    EXPECT_NE(std::find(list.begin(), list.end(), "127.0.0.1"), list.end());
}
