// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "core/uTerminal.h"
#include "hubDoubles.h"

namespace {

// TTerminal is the hub. It keeps one TKanal per channel, with a value, a text, dependant and
// output lists, and the port and store count that last set it. It turns received frames into
// stored values and formula runs, and it tells ports, window, console and pacer about its state
// through the links that HubFixture supplies; each fake records its calls for the tests to
// compare. Connect and Disconnect move it between states. RefreshTick redraws changed instruments,
// blinks the alive mark, shows a port that is away, and asks instruments to judge stale values.
// SetBy and SetStamp on each channel, together with StoreCount, feed StaleCause.
class Hub : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        hub.SetLinks(f.links());
    }

    // The fixture owns each instrument, registers it as a dependant of the channel and adds it to
    // the fake's lists, so refresh passes and the connect notice reach it.
    FakeInstrument *dependant(int ch)
    {
        auto *el = new FakeInstrument;
        owned.emplace_back(el);
        hub.AddDependant(ch, el);
        f.instruments.refreshList.push_back(el);
        f.instruments.all.push_back(el);
        return el;
    }

    HubFixture f;
    TTerminal hub;
    std::vector<std::unique_ptr<FakeInstrument>> owned;
};

} // namespace

TEST_F(Hub, ChannelsStartEmptyAndListsFollowTheirRules)
{
    // A new hub starts with value 0 and an empty text on every channel.
    for (const TKanal &k : hub.Channels) {
        ASSERT_EQ(k.Value, 0);
        ASSERT_TRUE(k.Text.empty());
    }
    FakeInstrument a, b;
    hub.AddDependant(7, &a);
    // A second AddDependant of the same instrument on the same channel is ignored.
    hub.AddDependant(7, &a);
    EXPECT_EQ(hub.Channels[7].Dependants.Count(), 1);
    // An instrument that is already a dependant of channel 7 is not also added as an output, so
    // only b ends up in Outputs.
    hub.AddOutput(7, &a); // already a dependant
    hub.AddOutput(7, &b);
    EXPECT_EQ(hub.Channels[7].Outputs.Count(), 1);
    EXPECT_EQ(hub.Channels[7].Outputs.Items[0], &b);

    hub.Channels[3].Value = 5;
    hub.Channels[3].Text = "keep";
    // ResetValues clears only the numbers; texts and both lists stay as they were.
    hub.ResetValues();
    EXPECT_EQ(hub.Channels[3].Value, 0);
    EXPECT_EQ(hub.Channels[3].Text, "keep");
    EXPECT_EQ(hub.Channels[7].Dependants.Count(), 1);
    hub.ClearDependants();
    hub.ClearOutputs();
    EXPECT_EQ(hub.Channels[7].Dependants.Count(), 0);
    EXPECT_EQ(hub.Channels[7].Outputs.Count(), 0);
}

TEST_F(Hub, ReceiveFrameTable)
{
    dependant(5);
    dependant(1);
    dependant(7);
    struct Case
    {
        const char *frame;
        bool delivered;
        int channel;
        double value;
        const char *text;
    };
    // ReceiveFrame returns true only if the value was stored and some dependant was told. "#5F;"
    // and "#5F1'000;" carry no usable number and store nothing. "#9F4;" stores 4 but returns false
    // because channel 9 has no dependant. An empty "S" value counts as delivered.
    const Case cases[] = {
        {"#5F12,3;", true, 5, 12.3, ""},  {"#5F12.3;", true, 5, 12.3, ""},
        {"#5F;", false, 5, 0, ""},        {"#5S;", true, 5, 0, ""},
        {"#1S2F;", true, 1, 0, "2F"},     {"#007F1;", true, 7, 1, ""},
        {"#5F1'000;", false, 5, 0, ""},   {"#9F4;", false, 9, 4, ""},
    };
    for (const Case &c : cases) {
        hub.ResetValues();
        // ResetValues keeps texts, so each case clears the text of its channel itself.
        hub.Channels[static_cast<size_t>(c.channel)].Text.clear();
        EXPECT_EQ(hub.ReceiveFrame(c.frame, nullptr, true), c.delivered) << c.frame;
        EXPECT_DOUBLE_EQ(hub.Channels[static_cast<size_t>(c.channel)].Value, c.value) << c.frame;
        EXPECT_EQ(hub.Channels[static_cast<size_t>(c.channel)].Text, c.text) << c.frame;
    }
}

TEST_F(Hub, MalformedFramesChangeNothing)
{
    FakeInstrument *el = dependant(5);
    // A lower-case type ("#5f1;"), an unknown type ('X') or a letter before the channel is refused
    // like any other malformed frame.
    for (const char *frame : {"#1234F5;", "#-5F1;", "5F1;", "#5F1", "#;", "", "#F1;", "#5f1;",
                              "#5X1;", "#a5F1;"}) {
        EXPECT_FALSE(hub.ReceiveFrame(frame, nullptr, true)) << frame;
    }
    for (const TKanal &k : hub.Channels)
        ASSERT_EQ(k.Value, 0);
    // A refused frame stores nothing, runs no formula and does not mark any instrument as changed.
    EXPECT_TRUE(f.formulas.calculated.empty());
    EXPECT_FALSE(el->changed);
}

TEST_F(Hub, DependantsRecalculateInOrderUnlessSilent)
{
    FakeInstrument *a = dependant(5);
    FakeInstrument *b = dependant(5);
    EXPECT_TRUE(hub.ReceiveFrame("#5F1;", nullptr, true));
    // A number frame has its dependants calculated and a text frame has them updated, both in the
    // order they were added.
    EXPECT_EQ(f.formulas.calculated, (std::vector<IHubInstrument *>{a, b}));
    EXPECT_TRUE(hub.ReceiveFrame("#5Sx;", nullptr, true));
    EXPECT_EQ(f.formulas.updated, (std::vector<IHubInstrument *>{a, b}));

    f.formulas.calculated.clear();
    // With trigger false the value is still stored, but no formula runs and the call returns
    // false.
    EXPECT_FALSE(hub.ReceiveFrame("#5F2;", nullptr, false));
    EXPECT_EQ(hub.Channels[5].Value, 2);
    EXPECT_TRUE(f.formulas.calculated.empty());
}

TEST_F(Hub, ChannelZeroGoesToTheConsoleOnly)
{
    f.console.activeOrRecording = true;
    // Channel 0 hands the frame body to the console while it is active or recording, and channel 0
    // itself never stores anything.
    EXPECT_TRUE(hub.ReceiveFrame("#0F12,3;", nullptr, true));
    EXPECT_TRUE(hub.ReceiveFrame("#0SEins\\n;", nullptr, true));
    EXPECT_EQ(f.console.texts, (std::vector<std::string>{"F12,3", "SEins\\n"}));
    EXPECT_EQ(hub.Channels[0].Value, 0);
    EXPECT_TRUE(hub.Channels[0].Text.empty());
    f.console.activeOrRecording = false;
    // "#000" is channel 0 too; with the console idle nobody takes the frame, so the call returns
    // false.
    EXPECT_FALSE(hub.ReceiveFrame("#000Sx;", nullptr, true));
}

TEST_F(Hub, PortFilterRejectsChannelsOutsideItsRange)
{
    TChannelFilter filter;
    filter.FilterActive = true;
    filter.FilterLow = 60;
    filter.FilterHigh = 70;
    dependant(55);
    dependant(65);
    dependant(10);
    // A frame the port's filter blocks is not stored, so channel 55 stays 0.
    EXPECT_FALSE(hub.ReceiveFrame("#55F1;", &filter, true));
    EXPECT_EQ(hub.Channels[55].Value, 0);
    EXPECT_TRUE(hub.ReceiveFrame("#65F1;", &filter, true));
    EXPECT_TRUE(hub.ReceiveFrame("#10F1;", &filter, true));
    EXPECT_TRUE(hub.ReceiveFrame("#55F1;", nullptr, true)); // simulated: no port, no filter
}

TEST_F(Hub, ConnectRunDisconnectSequence)
{
    FakeInstrument *el = dependant(3);
    el->wantsNotify = true;
    hub.Connect();
    EXPECT_TRUE(hub.Connected());
    // Connect opens all ports, hides their status and then starts them, in that order, and the
    // window shows Connecting before Connected.
    EXPECT_EQ(f.ports.log, (std::vector<std::string>{"ConnectAll", "HideStatusAll", "StartAll"}));
    EXPECT_EQ(f.instruments.hideCompileState, 1);
    EXPECT_EQ(f.window.states,
              (std::vector<TConnectState>{TConnectState::Connecting, TConnectState::Connected}));
    EXPECT_TRUE(f.pacer.refreshTimer);
    EXPECT_TRUE(f.pacer.runLoop);
    EXPECT_TRUE(f.window.aliveVisible);
    // Only instruments with wantsNotify set are told of the connect.
    EXPECT_EQ(el->connects, 1);
    EXPECT_EQ(f.console.connected, 1);

    // A second Connect while connected calls nothing further on the ports.
    hub.Connect(); // no effect while connected
    EXPECT_EQ(f.ports.log.size(), 3u);

    f.term.active = true;
    f.console.activeOrRecording = true;
    // While connected each RunLoopStep flushes the active terminal and console once and returns
    // true.
    EXPECT_TRUE(hub.RunLoopStep());
    EXPECT_EQ(f.term.flushes, 1);
    EXPECT_EQ(f.console.flushes, 1);

    // A value received just before disconnecting is drawn once by the disconnect.
    hub.ReceiveFrame("#3F9;", nullptr, true);
    hub.Disconnect();
    EXPECT_FALSE(hub.Connected());
    // The #3F9 frame marked the instrument as changed; Disconnect redraws it once before it stops
    // the refresh timer.
    EXPECT_EQ(el->refreshed, 1);
    EXPECT_EQ(el->disconnects, 1);
    EXPECT_EQ(f.ports.log.back(), "DisconnectAll");
    EXPECT_EQ(f.window.states.back(), TConnectState::Disconnected);
    EXPECT_FALSE(f.pacer.refreshTimer);
    EXPECT_FALSE(f.pacer.runLoop);
    EXPECT_FALSE(f.window.aliveVisible);
    EXPECT_EQ(f.console.disconnected, 1);

    // A second Disconnect tells neither ports nor console anything.
    hub.Disconnect(); // no effect while disconnected
    EXPECT_EQ(f.ports.log.back(), "DisconnectAll");
    EXPECT_EQ(f.console.disconnected, 1);
    EXPECT_FALSE(hub.RunLoopStep());
}

// A port that lost its peer reconnects by itself; the refresh tick shows it and then
// its return, once each, and the alive blinker keeps going.
TEST_F(Hub, RefreshTickShowsAPortAwayAndBack)
{
    // shown records the window states up to Connected, so the checks below count only what the
    // ticks add.
    hub.Connect();
    const size_t shown = f.window.states.size();
    f.ports.away = true;
    hub.RefreshTick();
    // Two ticks with the port away show Interrupted only once. The hub still counts as connected.
    hub.RefreshTick();
    EXPECT_EQ(hub.State(), TConnectState::Interrupted);
    EXPECT_EQ(f.window.states.size(), shown + 1);
    EXPECT_EQ(f.window.states.back(), TConnectState::Interrupted);
    EXPECT_TRUE(f.window.aliveVisible);
    EXPECT_TRUE(hub.Connected());

    f.ports.away = false;
    hub.RefreshTick();
    EXPECT_EQ(f.window.states.back(), TConnectState::Connected);
    f.ports.away = true;
    hub.Disconnect();
    EXPECT_EQ(f.window.states.back(), TConnectState::Disconnected);
}

TEST_F(Hub, FailedConnectShowsTheInterfacePage)
{
    // When the ports fail to open, only ConnectAll is called and the hub ends Disconnected, with
    // the interface page shown once.
    f.ports.connectOk = false;
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(f.window.states.back(), TConnectState::Disconnected);
    EXPECT_EQ(f.window.interfacePage, 1);
    EXPECT_EQ(f.console.disconnected, 1);
    EXPECT_FALSE(f.pacer.runLoop);
    EXPECT_EQ(f.ports.log, std::vector<std::string>{"ConnectAll"});
}

// The ports opened but one's thread could not start: the connect fails as if the
// port had not opened, and no instrument starts running.
TEST_F(Hub, PortThreadThatCannotStartFailsTheConnect)
{
    FakeInstrument *el = dependant(3);
    el->wantsNotify = true;
    f.ports.startOk = false;
    // The start failure is handled like a failed open: no timer, no run loop, and no instrument
    // gets a connect notice.
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(hub.State(), TConnectState::Disconnected);
    EXPECT_EQ(f.window.states.back(), TConnectState::Disconnected);
    EXPECT_EQ(f.window.interfacePage, 1);
    EXPECT_EQ(f.console.disconnected, 1);
    EXPECT_FALSE(f.pacer.runLoop);
    EXPECT_FALSE(f.pacer.refreshTimer);
    EXPECT_EQ(el->connects, 0);
    EXPECT_FALSE(hub.RunLoopStep());

    f.ports.startOk = true; // the next attempt works
    hub.Connect();
    EXPECT_TRUE(hub.Connected());
    EXPECT_EQ(el->connects, 1);
    hub.Disconnect();
}

TEST_F(Hub, ConnectWithoutPortsSucceeds)
{
    // A hub with no links set connects and disconnects without ports.
    TTerminal bare;
    bare.Connect();
    EXPECT_TRUE(bare.Connected());
    EXPECT_EQ(bare.State(), TConnectState::Connected);
    bare.Disconnect();
    EXPECT_EQ(bare.State(), TConnectState::Disconnected);
}

TEST_F(Hub, FailedPortEndsTheRunLoop)
{
    hub.Connect();
    EXPECT_TRUE(hub.RunLoopStep());
    // Once a port has failed, the next step returns false and disconnects all ports.
    f.ports.failed = true;
    EXPECT_FALSE(hub.RunLoopStep());
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(f.ports.log.back(), "DisconnectAll");
}

TEST_F(Hub, RefreshTickRedrawsOnlyChangedAndBlinks)
{
    FakeInstrument *a = dependant(1);
    FakeInstrument *b = dependant(2);
    a->changed = true;
    const bool alive = hub.AliveState();
    // Only the changed instrument is redrawn, and the redraw clears its mark, so the second tick
    // draws nothing. The alive state flips on every tick.
    hub.RefreshTick();
    EXPECT_EQ(a->refreshed, 1);
    EXPECT_EQ(b->refreshed, 0);
    EXPECT_NE(hub.AliveState(), alive);
    hub.RefreshTick();
    EXPECT_EQ(a->refreshed, 1);
}

TEST_F(Hub, SendOnlyWhileConnected)
{
    // Send refuses while disconnected without touching the ports.
    EXPECT_FALSE(hub.Send(5, "#5F1;"));
    EXPECT_TRUE(f.ports.sent.empty());
    hub.Connect();
    EXPECT_TRUE(hub.Send(5, "#5F1;"));
    f.ports.sendResult = false;
    // SendUnlocked returns the port's own result; the fake logs the attempt as "channel:frame"
    // even when it reports failure.
    EXPECT_FALSE(hub.SendUnlocked(60, "#60F1;"));
    EXPECT_EQ(f.ports.sent, (std::vector<std::string>{"5:#5F1;", "60:#60F1;"}));
}

TEST_F(Hub, SimulatedReceiveAndSend)
{
    FakeInstrument *el = dependant(1);
    // While disconnected, a simulated value is drawn at once, so refreshed is already 1.
    EXPECT_TRUE(hub.SimulateReceive("#1F10;"));
    EXPECT_EQ(hub.Channels[1].Value, 10);
    EXPECT_EQ(el->refreshed, 1); // drawn at once while disconnected

    EXPECT_FALSE(hub.SimulateReceive("#2F10;")); // no dependant: red
    EXPECT_EQ(hub.Channels[2].Value, 10);

    f.formulas.calculated.clear();
    // The '/' makes the frame silent: channel 5 is stored, but no formula runs and the result is
    // false. Text with no frame, or without a final ';', stores nothing.
    EXPECT_FALSE(hub.SimulateReceive("abc/#5F1;"));
    EXPECT_EQ(hub.Channels[5].Value, 1);
    EXPECT_FALSE(hub.SimulateReceive("no frame"));
    EXPECT_FALSE(hub.SimulateReceive("#1F1")); // must end with ";" itself
    EXPECT_TRUE(f.formulas.calculated.empty());

    EXPECT_FALSE(hub.SimulateSend("#25STest;")); // disconnected: yellow, nothing sent
    EXPECT_TRUE(f.ports.sent.empty());
    hub.Connect();
    EXPECT_TRUE(hub.SimulateSend("#25STest;"));
    EXPECT_EQ(f.ports.sent, std::vector<std::string>{"1:#25STest;"}); // always routed as channel 1
}

TEST(HubState, TextsAndColours)
{
    // Each state maps to its own label and colour.
    EXPECT_EQ(ConnectStateText(TConnectState::Connecting), "Verbinden...");
    EXPECT_EQ(ConnectStateText(TConnectState::Connected), "Verbunden");
    EXPECT_EQ(ConnectStateText(TConnectState::Disconnected), "Getrennt");
    EXPECT_EQ(ConnectStateColor(TConnectState::Connecting), 0x00FFFFu);
    EXPECT_EQ(ConnectStateColor(TConnectState::Connected), 0x00FF00u);
    EXPECT_EQ(ConnectStateColor(TConnectState::Disconnected), 0xC0C0C0u);
    EXPECT_EQ(ConnectStateText(TConnectState::Interrupted), "Verbindung unterbrochen");
    EXPECT_EQ(ConnectStateColor(TConnectState::Interrupted), 0x0080FFu);
}

// Several receive threads and a sender at once: HubLock serialises them all.
TEST(HubThreads, ConcurrentReceiveAndSend)
{
    HubFixture f;
    TTerminal hub;
    hub.SetLinks(f.links());
    FakeInstrument el;
    hub.AddDependant(5, &el);
    f.instruments.refreshList.push_back(&el);
    hub.Connect();

    constexpr int perThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&hub, t] {
            for (int i = 0; i < perThread; ++i) {
                // Even i gives channel 5 and odd i gives channel 6, 7 or 8. Only channel 5 has a
                // dependant, so 3 threads x 1000 even frames give 3000 calculations.
                const std::string frame = "#" + std::to_string(5 + (i % 2) * (t + 1)) + "F"
                                          + std::to_string(i) + ";";
                hub.ReceiveFrame(frame, nullptr, true);
                hub.ReceiveFrame("#6Sabc;", nullptr, true);
            }
        });
    }
    threads.emplace_back([&hub] {
        for (int i = 0; i < perThread; ++i)
            hub.Send(1, "#1F1;");
    });
    for (int i = 0; i < 200; ++i)
        hub.RefreshTick();
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(f.formulas.calculated.size(), size_t(3 * perThread / 2));
    // Every one of the sender's 2000 frames must reach the port, none lost or doubled.
    EXPECT_EQ(f.ports.sent.size(), size_t(perThread));
    hub.Disconnect();
}

// Every stored number or text remembers the port that stored it and the store count
// at that moment; frames that store nothing leave both as they were.
TEST_F(Hub, ChannelsRememberWhichPortSetThemLast)
{
    dependant(60);
    // Each port is its filter with an id as the last field. portA (id 1) filters nothing; portB
    // (id 2) passes 100..200, so it blocks channel 60.
    const TChannelFilter portA{false, 50, 999, 1};
    const TChannelFilter portB{true, 100, 200, 2};
    struct Case
    {
        const char *frame;
        const TChannelFilter *port;
        bool trigger;
        bool stores;
        uint32_t setBy; // of channel 60 afterwards
    };
    const Case cases[] = {
        {"#60F1;", &portA, true, true, 1},
        {"#60SText;", nullptr, true, true, 0}, // simulated: no port
        {"#60F2;", &portA, false, true, 1},    // silent frames store too
        {"#60F3;", &portB, true, false, 1},    // filtered out by B
        {"#60F;", &portB, true, false, 1},     // no number
        {"#60Fx;", &portA, true, false, 1},    // not a number
        {"#60STextB;", &portA, true, true, 1},
        {"#0SConsole;", &portB, true, false, 1}, // the console's channel holds no value
    };
    // Each store raises StoreCount by one and gives the channel that new count as its stamp. So
    // the stamp grows with every store, and a frame that stores nothing leaves both stamp and
    // SetBy alone.
    uint64_t lastStamp = hub.Channels[60].SetStamp.load();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        const uint64_t countBefore = hub.StoreCount();
        hub.ReceiveFrame(c.frame, c.port, c.trigger);
        EXPECT_EQ(hub.Channels[60].SetBy.load(), c.setBy);
        EXPECT_EQ(hub.StoreCount(), countBefore + (c.stores ? 1 : 0));
        if (c.stores) {
            EXPECT_EQ(hub.Channels[60].SetStamp.load(), hub.StoreCount());
            EXPECT_GT(hub.Channels[60].SetStamp.load(), lastStamp);
        } else {
            EXPECT_EQ(hub.Channels[60].SetStamp.load(), lastStamp);
        }
        lastStamp = hub.Channels[60].SetStamp.load();
    }
    // Cleared values come from no port.
    hub.ResetValues();
    // After ResetValues the channel counts as set by port 0, the same as a simulated receive.
    EXPECT_EQ(hub.Channels[60].SetBy.load(), 0u);
}

// A value is stale while the port that stored it last is away and it was stored
// before the loss was seen.
TEST(StaleRule, CaseTable)
{
    // Each entry holds a port id, the store count at which its loss was seen, and a name.
    const std::vector<TAwayPort> away{{3, 100, 0, "P3"}, {5, 40, 0, "P5"}};
    struct Case
    {
        uint32_t setBy;
        uint64_t setStamp;
        const char *cause; // nullptr: fresh
    };
    // A value is stale when it was set by an away port with a stamp no greater than that port's
    // count. 3@100 is stale and 3@101 is fresh. Port 0 is never stale.
    const Case cases[] = {
        {0, 0, nullptr},   // never received
        {0, 50, nullptr},  // simulated receive
        {3, 99, "P3"},     // before the loss of 3
        {3, 100, "P3"},    // the last store before the loss was seen
        {3, 101, nullptr}, // stored again after the loss
        {5, 10, "P5"},
        {5, 41, nullptr},
        {4, 1, nullptr}, // its port is not away
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.setBy) + "@" + std::to_string(c.setStamp));
        const TAwayPort *cause = StaleCause(c.setBy, c.setStamp, away);
        if (c.cause) {
            ASSERT_NE(cause, nullptr);
            EXPECT_EQ(cause->Name, c.cause);
        } else {
            EXPECT_EQ(cause, nullptr);
        }
    }
    EXPECT_EQ(StaleCause(3, 1, {}), nullptr);
}

// An instrument reading several channels is stale when any of them is; a channel set
// by another port, or set again after the loss, keeps it fresh.
TEST_F(Hub, StaleCauseOfAnInstrumentsChannels)
{
    const TChannelFilter mqtt{false, 50, 999, 7};
    const TChannelFilter udp{false, 50, 999, 8};
    hub.ReceiveFrame("#10F1;", &mqtt, true);
    hub.ReceiveFrame("#11F1;", &udp, true);
    hub.ReceiveFrame("#12F1;", &mqtt, true);
    // The loss of port 7 is seen after three stores. Channels 10 and 12 were set by it before
    // that, 11 by port 8.
    const std::vector<TAwayPort> away{{7, hub.StoreCount(), 0, "MQTT"}};
    hub.ReceiveFrame("#12F2;", &mqtt, true); // a late frame after the loss was seen
    struct Case
    {
        std::vector<int> channels;
        bool stale;
    };
    // Channel 12 is fresh again because of the late frame. Channel 13 was never set, so its SetBy
    // is 0. One stale channel is enough to make a list stale, and an empty list is never stale.
    const Case cases[] = {
        {{10}, true}, {{11}, false}, {{12}, false}, {{13}, false}, // 13 never received
        {{11, 13, 10}, true}, {{11, 12}, false}, {{}, false},
    };
    for (const Case &c : cases) {
        TIntList channels;
        for (int ch : c.channels)
            channels.Add(ch);
        const TAwayPort *cause = hub.StaleCause(channels, away);
        EXPECT_EQ(cause != nullptr, c.stale) << ::testing::PrintToString(c.channels);
        if (cause) {
            EXPECT_EQ(cause->Name, "MQTT");
        }
    }
    EXPECT_EQ(hub.StaleCause(TIntList{}, {}), nullptr);
}

// The instruments are asked to judge staleness on every tick while a port is away
// and once after the last one is back or the connection ends - never otherwise.
TEST_F(Hub, StaleValuesAreJudgedOnlyWhileAPortIsAwayAndOnceAfter)
{
    auto &updates = f.instruments.staleUpdates;
    hub.RefreshTick();
    hub.Connect();
    hub.RefreshTick();
    // While no port is away, no tick asks for a stale judgement, connected or not.
    EXPECT_TRUE(updates.empty());

    f.ports.away = true;
    f.ports.awayPorts = {{4, 0, 0, "MQTT"}};
    hub.RefreshTick();
    hub.RefreshTick();
    // Each tick while a port is away asks once, passing the list of away ports.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates.back().size(), 1u);

    f.ports.away = false;
    f.ports.awayPorts.clear();
    hub.RefreshTick();
    hub.RefreshTick();
    // The first tick after the last port is back asks once with an empty list; the next one does
    // not ask.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_TRUE(updates.back().empty());

    f.ports.away = true;
    f.ports.awayPorts = {{4, 0, 0, "MQTT"}};
    hub.RefreshTick();
    hub.Disconnect(); // its last tick clears the marks
    // One tick while away asks once (4), and Disconnect's final tick asks once more with an empty
    // list (5). Ticks after that do not ask.
    ASSERT_EQ(updates.size(), 5u);
    EXPECT_TRUE(updates.back().empty());
    hub.RefreshTick();
    EXPECT_EQ(updates.size(), 5u);
}
