// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "mqttBroker.h"
#include "ports/uMQTTCredentials.h"
#include "ports/uMQTTPort.h"
#include "ports/uPortRecords.h"
#include "portTestSupport.h"

using namespace porttest;
using mqtttest::Broker;
using mqtttest::Client;
using namespace std::chrono_literals;

namespace
{

class MQTTPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps the test body from running, so a machine without
        // mosquitto fails every test of this fixture instead of skipping them.
        ASSERT_TRUE(Broker::Available()) << "mosquitto is not installed";
        SetDecimalSeparator(',');
        hub.SetLinks(TTerminal::TLinks{&list});
        // Stored passwords go to a scratch configuration, never the user's.
        char tmpl[] = "/tmp/zd-mqtt-config-XXXXXX";
        // mkdtemp fills in the X's of tmpl in place. Pointing XDG_CONFIG_HOME at the result sends
        // SaveMQTTPassword to a file below it, as the credentials test checks.
        m_config = mkdtemp(tmpl);
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    void TearDown() override
    {
        // Disconnect runs before the scratch directory is removed, so no port is still working
        // while its configuration goes away.
        hub.Disconnect();
        std::filesystem::remove_all(m_config);
    }

    // The list owns the port, and the returned pointer stays valid while the list holds it. Only
    // the broker's port and the mapping are set; host and topics keep the defaults checked in
    // DefaultsStayOnThisMachine.
    TMQTTPort *addPort(const Broker &broker, TMQTTMapping mapping = TMQTTMapping::Frames)
    {
        TMQTTPort *p = list.Add(std::make_unique<TMQTTPort>(hub));
        p->BrokerPort = broker.Port();
        p->Mapping = mapping;
        return p;
    }
    // Connects the hub and waits until the port's subscription stands.
    void connect(TMQTTPort *port)
    {
        hub.Connect();
        ASSERT_TRUE(hub.Connected());
        // hub.Connected() does not mean the subscription stands. Without this wait, a peer's QoS 0
        // publish to a topic nobody has subscribed yet would be dropped by the broker.
        ASSERT_TRUE(waitFor([&] { return port->Subscribed(); }, 20s));
    }

    TTerminal hub;
    TPortList list{hub};
    std::string m_config;
};

} // namespace

TEST_F(MQTTPortTest, DefaultsStayOnThisMachine)
{
    TMQTTPort fresh(hub);
    EXPECT_EQ(fresh.Host, "127.0.0.1");
    EXPECT_EQ(fresh.BrokerPort, 1883);
    EXPECT_EQ(fresh.ReceiveTopic, "zandrel/in");
    EXPECT_EQ(fresh.SendTopic, "zandrel/out");
    EXPECT_EQ(fresh.QoS, 0);
    EXPECT_EQ(fresh.Mapping, TMQTTMapping::Frames);
    // Describe joins host, port and receive topic.
    EXPECT_EQ(fresh.Describe(), "MQTT 127.0.0.1:1883 zandrel/in");
    EXPECT_EQ(list.NewPort(TPortKind::MQTT)->Kind(), TPortKind::MQTT);
}

TEST_F(MQTTPortTest, FramesMappingBothWays)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker);
    RecordingFeed feed;
    list.SetTerminalFeed(&feed);
    list.SelectTerminalPort(1);
    connect(port);

    Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("zandrel/out"));
    // Two frames in one message both take effect. "12,3" reads as 12.3 because SetUp chose the
    // comma as decimal separator.
    ASSERT_TRUE(peer.Publish("zandrel/in", "#5F12,3;#6SHallo Welt;"));
    ASSERT_TRUE(peer.Publish("zandrel/in", "#7F-4;"));
    // Only channel 7 is waited on: it comes from the later publish of the same client, so channels
    // 5 and 6 are set by then.
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 7) == -4; }, 20s));
    EXPECT_DOUBLE_EQ(channelValue(hub, 5), 12.3);
    EXPECT_EQ(channelText(hub, 6), "Hallo Welt");
    // One separator after each message, as after each datagram.
    EXPECT_EQ(feed.chars(), "#5F12,3;#6SHallo Welt;|#7F-4;|");

    // Each Send becomes one message on SendTopic, with the frame unchanged as its payload.
    EXPECT_TRUE(hub.Send(21, "#21F7,5;"));
    EXPECT_TRUE(hub.Send(22, "#22SEin;"));
    const auto got = peer.WaitMessages(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Topic, "zandrel/out");
    EXPECT_EQ(got[0].Payload, "#21F7,5;");
    EXPECT_EQ(got[1].Payload, "#22SEin;");
    list.SetTerminalFeed(nullptr);
}

TEST_F(MQTTPortTest, ChannelsMappingBothWays)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker, TMQTTMapping::Channels);
    port->Prefix = "labor";
    connect(port);

    Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("labor/out/#"));
    struct Case {
        const char *topic, *payload;
    };
    // Each of these is dropped: a topic whose last level is not a number, channel 1000 or -5, a
    // further level after the number, and another prefix. 999 is still taken.
    const Case ignored[] = {{"labor/abc", "1"}, {"labor/1000", "1"}, {"labor/-5", "1"},
                            {"labor/5/x", "1"}, {"andere/5", "99"}};
    for (const Case &c : ignored)
        ASSERT_TRUE(peer.Publish(c.topic, c.payload));
    ASSERT_TRUE(peer.Publish("labor/5", "12,5"));
    // Surrounding blanks are ignored, and a point and an exponent are read as well as the comma.
    ASSERT_TRUE(peer.Publish("labor/6", " 3.25e1 "));
    ASSERT_TRUE(peer.Publish("labor/7", "Ofen an; #1F9;"));
    ASSERT_TRUE(peer.Publish("labor/0", "Konsole"));
    ASSERT_TRUE(peer.Publish("labor/999", "1"));
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 999) == 1; }, 20s));
    EXPECT_DOUBLE_EQ(channelValue(hub, 5), 12.5);
    EXPECT_DOUBLE_EQ(channelValue(hub, 6), 32.5);
    // A text is the channel's text as it came, "#" and ";" included.
    EXPECT_EQ(channelText(hub, 7), "Ofen an; #1F9;");
    // The "#1F9;" inside channel 7's text is never read as a frame, so channel 1 keeps its start
    // value.
    EXPECT_EQ(channelValue(hub, 1), 0);

    // Outgoing messages go to Prefix/out/N. A value's payload uses a point even though the
    // separator is a comma ("1,5" goes out as "1.5"), and a text goes out bare.
    EXPECT_TRUE(hub.Send(21, "#21F1,5;"));
    EXPECT_TRUE(hub.Send(22, "#22SHallo;"));
    EXPECT_TRUE(hub.Send(23, "/#23F-2E-5;"));
    const auto got = peer.WaitMessages(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Topic, "labor/out/21");
    EXPECT_EQ(got[0].Payload, "1.5");
    EXPECT_EQ(got[1].Topic, "labor/out/22");
    EXPECT_EQ(got[1].Payload, "Hallo");
    EXPECT_EQ(got[2].Topic, "labor/out/23");
    EXPECT_EQ(got[2].Payload, "-2E-5");
}

TEST_F(MQTTPortTest, ChannelFilterBothWays)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker);
    port->FilterActive = true;
    port->FilterLow = 100;
    port->FilterHigh = 200;
    connect(port);

    Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("zandrel/out"));
    // With the filter from 100 to 200, channel 300 is not set while 150 is, and so is 10. Channel
    // 10 is waited on because it is the message's last frame.
    ASSERT_TRUE(peer.Publish("zandrel/in", "#300F1;#150F2;#10F3;"));
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 10) == 3; }, 20s));
    EXPECT_EQ(channelValue(hub, 300), 0);
    EXPECT_EQ(channelValue(hub, 150), 2);

    // Outside the filter a send is refused; 150 still goes out.
    EXPECT_FALSE(hub.Send(300, "#300F1;"));
    EXPECT_TRUE(hub.Send(150, "#150F2;"));
    const auto got = peer.WaitMessages(1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].Payload, "#150F2;");
}

TEST_F(MQTTPortTest, QoS1IsDeliveredBothWays)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker);
    port->QoS = 1;
    connect(port);

    Client peer(broker.Port());
    // A subscriber receives the lower of its own QoS and the publisher's. Each message arriving
    // with QoS 1 therefore shows that the port publishes at QoS 1; the loop also checks that all
    // 50 arrive in order.
    ASSERT_TRUE(peer.Subscribe("zandrel/out", 1));
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(peer.Publish("zandrel/in", "#5F" + std::to_string(i) + ";", 1));
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == 50; }, 20s));
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(hub.Send(21, "#21F" + std::to_string(i) + ";"));
    const auto got = peer.WaitMessages(50);
    ASSERT_EQ(got.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(got[static_cast<size_t>(i)].Payload, "#21F" + std::to_string(i + 1) + ";");
        EXPECT_EQ(got[static_cast<size_t>(i)].QoS, 1);
    }
}

TEST_F(MQTTPortTest, LoginWithGoodStoredAndBadPassword)
{
    Broker broker(std::vector<std::pair<std::string, std::string>>{{"anna", "richtig"}});
    ASSERT_TRUE(broker.Start());
    TraceCollector traces;
    TMQTTPort *port = addPort(broker);
    port->UserName = "anna";

    port->Password = "falsch";
    // A refused login fails Connect at once: the hub is not connected after the call. The failure
    // kind and the user's text both name the login as the cause.
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
    EXPECT_NE(traces.text().find("MQTT:Connect fehlgeschlagen; abgelehnt"), std::string::npos)
        << traces.text();
    EXPECT_EQ(port->Failure(), TConnectFailure::LoginRefused);
    EXPECT_EQ(port->FailureText(),
              "Der Broker hat die Anmeldung abgelehnt. Benutzer und Passwort prüfen.");

    port->Password = "richtig";
    hub.Connect();
    EXPECT_TRUE(hub.Connected());
    hub.Disconnect();

    // No password in the port: the one stored for this broker and user is taken.
    port->Password.clear();
    ASSERT_TRUE(SaveMQTTPassword(port->BrokerKey(), "anna", "richtig"));
    hub.Connect();
    EXPECT_TRUE(hub.Connected());
    hub.Disconnect();
    // Neither password may appear in any trace, whichever way it was given.
    EXPECT_EQ(traces.text().find("richtig"), std::string::npos);
    EXPECT_EQ(traces.text().find("falsch"), std::string::npos);
}

TEST_F(MQTTPortTest, ComesBackAfterTheBrokerRestarts)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker);
    connect(port);

    // Killing the broker leaves the hub connected; only this port goes away and tries again by
    // itself.
    broker.Kill();
    ASSERT_TRUE(waitFor([&] { return port->Away(); }, 20s));
    EXPECT_TRUE(hub.Connected()); // the hub stays connected; the port reconnects
    // UpdateLinkStates returns true while a port is away and false once none is.
    EXPECT_TRUE(list.UpdateLinkStates());
    EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
    // The list keeps when it first saw the port away, for the stale values it left.
    ASSERT_EQ(list.AwayPorts().size(), 1u);
    const TAwayPort first = list.AwayPorts().front();
    EXPECT_EQ(first.PortId, port->PortId());
    EXPECT_EQ(first.Name, port->Describe());
    // The stamp equals the hub's current StoreCount because nothing could be stored while the only
    // port was away.
    EXPECT_EQ(first.SinceStamp, hub.StoreCount());
    EXPECT_FALSE(hub.Send(21, "#21F1;")); // not delivered while away
    // The delay grows while the broker stays away.
    ASSERT_TRUE(waitFor([&] { return port->ReconnectAttempts() >= 3; }, 20s));
    EXPECT_TRUE(list.UpdateLinkStates());
    ASSERT_EQ(list.AwayPorts().size(), 1u);
    // A later update keeps the first time and stamp; they are not refreshed on each attempt.
    EXPECT_EQ(list.AwayPorts().front().SinceMs, first.SinceMs);
    EXPECT_EQ(list.AwayPorts().front().SinceStamp, first.SinceStamp);

    ASSERT_TRUE(broker.Start());
    // Link Up alone is not enough: the subscription is made again after reconnecting, and a
    // publish before it would be lost.
    ASSERT_TRUE(waitFor([&] { return port->Link() == TMQTTLink::Up && port->Subscribed(); },
                        30s));
    EXPECT_FALSE(list.UpdateLinkStates());
    EXPECT_EQ(port->StatusMark(), TStatusMark::Hidden);
    EXPECT_TRUE(list.AwayPorts().empty());

    Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("zandrel/out"));
    ASSERT_TRUE(peer.Publish("zandrel/in", "#5F42;"));
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == 42; }, 20s));
    // SetBy records which port delivered the value.
    EXPECT_EQ(hub.Channels[5].SetBy.load(), port->PortId());
    EXPECT_TRUE(hub.Send(21, "#21F2;"));
    const auto got = peer.WaitMessages(1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].Payload, "#21F2;");
}

TEST_F(MQTTPortTest, ConnectFailsWhenNoBrokerOrBadSettings)
{
    TraceCollector traces;
    struct Case {
        const char *name;
        std::function<void(TMQTTPort &)> set;
        const char *trace;
        TConnectFailure failure; // and the words the user reads
        std::string words;
    };
    // A loopback port where nobody listens. Every case except "port 0" uses it, so no case can
    // reach a broker, and the failure kind shows which check fired.
    const int nobody = mqtttest::freeLoopbackPort();
    const std::string broker = "127.0.0.1:" + std::to_string(nobody);
    const Case cases[] = {
        {"no broker", [&](TMQTTPort &p) { p.BrokerPort = nobody; }, "MQTT:Connect fehlgeschlagen",
         TConnectFailure::ConnectionRefused, broker + " nimmt keine Verbindung an"},
        {"port 0", [](TMQTTPort &p) { p.BrokerPort = 0; }, "ungültiger Port",
         TConnectFailure::InvalidSetting, "Ungültige Einstellung: ungültiger Port 0"},
        {"wildcard send topic", [&](TMQTTPort &p) {
             p.BrokerPort = nobody;
             p.SendTopic = "zandrel/#";
         }, "ungültiges Sende-Topic", TConnectFailure::InvalidSetting, "ungültiges Sende-Topic"},
        {"empty receive topic", [&](TMQTTPort &p) {
             p.BrokerPort = nobody;
             p.ReceiveTopic.clear();
         }, "ungültiges Empfangs-Topic", TConnectFailure::InvalidSetting,
         "ungültiges Empfangs-Topic"},
        {"missing CA file", [&](TMQTTPort &p) {
             p.BrokerPort = nobody;
             p.UseTLS = true;
             p.CAFile = "/nonexistent/ca.pem";
         }, "TLS", TConnectFailure::Other, "Verbindung fehlgeschlagen: " + broker + ": TLS"},
    };
    for (const Case &c : cases) {
        // Freeing the list before each case leaves exactly one port for the hub to connect.
        list.FreeAll();
        TMQTTPort *port = list.Add(std::make_unique<TMQTTPort>(hub));
        c.set(*port);
        hub.Connect();
        EXPECT_FALSE(hub.Connected()) << c.name;
        EXPECT_EQ(port->StatusMark(), TStatusMark::Red) << c.name;
        EXPECT_EQ(port->Link(), TMQTTLink::Down) << c.name;
        EXPECT_NE(traces.text().find(c.trace), std::string::npos) << c.name << traces.text();
        EXPECT_EQ(port->Failure(), c.failure) << c.name;
        EXPECT_NE(port->FailureText().find(c.words), std::string::npos)
            << c.name << ": " << port->FailureText();
    }
}

TEST_F(MQTTPortTest, HugeAndGarbagePayloads)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    // Both mappings listen on the same broker. The channels port takes "zandrel/9", so its default
    // prefix reads these topics.
    TMQTTPort *frames = addPort(broker);
    TMQTTPort *channels = addPort(broker, TMQTTMapping::Channels);
    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    ASSERT_TRUE(waitFor([&] { return frames->Subscribed() && channels->Subscribed(); }, 20s));

    Client peer(broker.Port());
    ASSERT_TRUE(peer.WaitConnected());
    // A fixed seed gives the same 256 KiB of random bytes on every run.
    std::mt19937 random(7);
    std::string garbage(256 * 1024, '\0');
    for (char &c : garbage)
        c = static_cast<char>(random());
    ASSERT_TRUE(peer.Publish("zandrel/in", garbage));
    ASSERT_TRUE(peer.Publish("zandrel/8", garbage)); // far too long for one channel
    std::string huge(256 * 1024, 'x');
    // The frame after 256 KiB of junk is still found and applied.
    huge += "#5F1;";
    ASSERT_TRUE(peer.Publish("zandrel/in", huge));
    ASSERT_TRUE(peer.Publish("zandrel/9", "2"));
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == 1 && channelValue(hub, 9) == 2; },
                        20s));
    // The value for channel 8 is far too long for one channel and is dropped, so channel 8's text
    // stays empty.
    EXPECT_TRUE(channelText(hub, 8).empty());
    EXPECT_EQ(frames->Link(), TMQTTLink::Up);
}

TEST_F(MQTTPortTest, DisconnectUnderTraffic)
{
    Broker broker;
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker);
    Client peer(broker.Port());
    ASSERT_TRUE(peer.WaitConnected());
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        // The pause every 64 publishes keeps the flood from starving the test's own threads.
        for (int i = 0; !stop; ++i) {
            peer.Publish("zandrel/in", "#5F" + std::to_string(i % 1000) + ";");
            if (i % 64 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 3; ++round) {
        connect(port);
        const double before = channelValue(hub, 5);
        // The result is not checked; the wait only gives incoming traffic a chance to flow before
        // the disconnect.
        waitFor([&] { return channelValue(hub, 5) != before; }, 10s);
        // Sends from another thread race the disconnect.
        std::thread sender([&] {
            for (int i = 0; i < 200; ++i)
                hub.Send(21, "#21F1;");
        });
        // The disconnect happens while the sender thread is still calling Send; afterwards the
        // port must be down and not connected.
        hub.Disconnect();
        sender.join();
        EXPECT_FALSE(port->Connected());
        EXPECT_EQ(port->Link(), TMQTTLink::Down);
    }
    stop = true;
    flood.join();
}

TEST_F(MQTTPortTest, RecordKeepsSettingsButNoPassword)
{
    DefinePortRecords();
    // NewPort with the MQTT kind makes a TMQTTPort, as the defaults test checks through Kind.
    TMQTTPort *port = static_cast<TMQTTPort *>(list.NewPort(TPortKind::MQTT));
    port->Host = "broker.local";
    port->BrokerPort = 8883;
    port->Mapping = TMQTTMapping::Channels;
    port->ReceiveTopic = "a/in";
    port->SendTopic = "a/out";
    port->Prefix = "halle 2";
    port->QoS = 1;
    port->UserName = "anna";
    port->Password = "geheim";
    port->UseTLS = true;
    port->CAFile = "/etc/ca.pem";
    const std::string text = PortRecordText(*port);
    // The password set above is left out of the record. filterBounds carries the bounds the port
    // was given, 50 and 999 here, and every other line carries a setting made above.
    EXPECT_EQ(text, "ZDMQTTPORT\n"
                    "host \"broker.local\"\n"
                    "port 8883\n"
                    "mapping \"channels\"\n"
                    "receiveTopic \"a/in\"\n"
                    "sendTopic \"a/out\"\n"
                    "prefix \"halle 2\"\n"
                    "qos 1\n"
                    "username \"anna\"\n"
                    "tls true\n"
                    "caFile \"/etc/ca.pem\"\n"
                    "filterActive false\n"
                    "filterBounds x=50 y=999\n");
    EXPECT_EQ(text.find("geheim"), std::string::npos);
}

TEST(MQTTCredentials, StoredPrivatelyPerBrokerAndUser)
{
    char tmpl[] = "/tmp/zd-cred-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // This test has no fixture, so it points XDG_CONFIG_HOME at its own scratch directory.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(MQTTCredentialsPath(), dir + "/zandrel/mqtt-credentials");
    EXPECT_EQ(LoadMQTTPassword("h:1883", "anna"), "");

    // Tab, newline, percent sign, space and carriage return all have to survive the round trip
    // through the file.
    const std::string odd = "a\tb\nc%41 d\r";
    ASSERT_TRUE(SaveMQTTPassword("h:1883", "anna", odd));
    ASSERT_TRUE(SaveMQTTPassword("h:1883", "bert", "zwei"));
    ASSERT_TRUE(SaveMQTTPassword("k:1883", "anna", "drei"));
    EXPECT_EQ(LoadMQTTPassword("h:1883", "anna"), odd);
    EXPECT_EQ(LoadMQTTPassword("h:1883", "bert"), "zwei");
    EXPECT_EQ(LoadMQTTPassword("k:1883", "anna"), "drei");

    struct stat st {};
    ASSERT_EQ(stat(MQTTCredentialsPath().c_str(), &st), 0);
    // Only the owner may read or write the credentials file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Saving an empty password removes that entry alone; the other user's password for the same
    // broker stays.
    ASSERT_TRUE(SaveMQTTPassword("h:1883", "anna", "")); // forgets
    EXPECT_EQ(LoadMQTTPassword("h:1883", "anna"), "");
    EXPECT_EQ(LoadMQTTPassword("h:1883", "bert"), "zwei");
    std::filesystem::remove_all(dir);
}

TEST_F(MQTTPortTest, AHungBrokerDoesNotMakeTheSendBacklogGrowWithoutEnd)
{
    // The broker keeps for a slow subscriber all it takes (its default limit would drop
    // some once it reads again), so every message the port accepted must arrive.
    Broker broker({}, "max_queued_messages 0\nmax_queued_bytes 0\n");
    ASSERT_TRUE(broker.Start());
    TMQTTPort *port = addPort(broker);
    connect(port);
    Client peer(broker.Port());
    ASSERT_TRUE(peer.Subscribe("zandrel/out"));
    // While paused, the broker reads nothing, so the port's sends pile up in its backlog.
    broker.Pause(true);
    // Far more than the socket's buffers and the backlog hold together.
    const std::string frame = "#1S" + std::string(2000, 'x') + ";";
    size_t accepted = 0;
    // Three times the backlog's limit is sent, so some messages must be dropped.
    const int total = 3 * TMQTTPort::MaxQueuedMessages;
    for (int i = 0; i < total; ++i) {
        accepted += port->Send(frame) ? 1 : 0;
        // The backlog never holds more than MaxQueuedMessages.
        ASSERT_LE(port->Queued(), TMQTTPort::MaxQueuedMessages);
    }
    EXPECT_GT(port->Dropped(), 0u);
    // Every Send is either accepted or counted as dropped, never lost without count.
    EXPECT_EQ(port->Dropped() + accepted, static_cast<uint64_t>(total));
    // The box says so, with the count.
    const std::string count = std::to_string(port->Dropped());
    ASSERT_TRUE(waitFor([&] { return port->Problem().find(count) != std::string::npos; }, 20s))
        << port->Problem();
    EXPECT_NE(port->Problem().find("verworfen"), std::string::npos);

    // Once the broker reads again the backlog drains and the box clears; every
    // message taken arrives, and so does the next one.
    broker.Pause(false);
    // Once drained, the backlog is empty and the drop notice disappears from the box.
    ASSERT_TRUE(waitFor([&] { return port->Queued() == 0 && port->Problem().empty(); }, 30s));
    EXPECT_TRUE(port->Send("#2F5;"));
    // Each accepted message plus the one after the pause must arrive; the longer wait leaves time
    // for the drained backlog.
    const auto got = peer.WaitMessages(accepted + 1, 60s);
    ASSERT_EQ(got.size(), accepted + 1);
    EXPECT_EQ(got.back().Payload, "#2F5;");
}
