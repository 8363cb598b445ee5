// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ports/uComPort.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"
#include "noThreads.h"
#include "portTestSupport.h"

using namespace porttest;

namespace
{

// The interface page's box as the port sees it: records what it is told.
class RecordingBox final : public IPortBox
{
public:
    // Takes the port's Box slot, so the port reports its mark changes and its destruction to this
    // object; order, when given, collects destroyed ports in the order they go.
    explicit RecordingBox(TZDPort &port, std::vector<TZDPort *> *order = nullptr)
        : m_port(&port), m_order(order)
    {
        port.Box = this;
    }
    // m_port is null once the port has been destroyed, so the box then leaves the freed port
    // alone.
    ~RecordingBox() override
    {
        if (m_port) m_port->Box = nullptr;
    }
    // emplace_back into a vector needs a move; the port's Box is pointed at the new object and the
    // old one is emptied, so its destructor does not clear the new pointer.
    RecordingBox(RecordingBox &&other) noexcept : m_port(other.m_port), m_order(other.m_order)
    {
        m_port->Box = this;
        other.m_port = nullptr;
    }
    // Stores the mark as it is at each change, so marks is the full history of what the page would
    // show.
    void StatusMarkChanged() override { marks.push_back(m_port->StatusMark()); }
    // After this call the port is gone, so the box forgets it.
    void PortDestroyed() override
    {
        destroyed = true;
        if (m_order) m_order->push_back(m_port);
        m_port = nullptr;
    }
    std::vector<TStatusMark> marks;
    bool destroyed = false;

private:
    TZDPort *m_port;
    std::vector<TZDPort *> *m_order;
};

class PortListTest : public ::testing::Test
{
protected:
    // Links the hub to this fixture's list, so hub.Connect, Send and Disconnect act on these
    // ports.
    void SetUp() override
    {
        SetDecimalSeparator(',');
        hub.SetLinks(TTerminal::TLinks{&list});
    }
    // Closes any ports still connected before the fixture's members are destroyed.
    void TearDown() override { hub.Disconnect(); }

    // A UDP port that connects (ephemeral local port) or fails (local port taken).
    TUDPPort *udp(bool works, const UdpPeer &peer)
    {
        // NewPort with the UDP kind yields a TUDPPort, which the static_cast relies on.
        auto *p = static_cast<TUDPPort *>(list.NewPort(TPortKind::UDP));
        // "0" lets the system choose a free local port; m_taken's port is already bound by that
        // peer, so binding to it fails.
        p->LocalPort = works ? "0" : m_taken.portText();
        p->ClientPort = peer.portText();
        return p;
    }

    TTerminal hub;
    // Declared after hub, so it is built after the terminal it refers to.
    TPortList list{hub};
    UdpPeer peer1, peer2, peer3;

private:
    UdpPeer m_taken;
};

} // namespace

// With no ports, connecting succeeds, yet no channel, whether below 50 or not, counts as
// delivered.
TEST_F(PortListTest, AnEmptyListConnectsAndDeliversNothing)
{
    EXPECT_TRUE(list.ConnectAll());
    for (int ch : {0, 10, 49, 50, 999})
        EXPECT_FALSE(list.SendToAll(ch, "#1F1;")) << ch;
    EXPECT_FALSE(list.AnyFailed());
    list.DisconnectAll();
    hub.Connect();
    EXPECT_TRUE(hub.Connected());
    // The hub connects with an empty list, but a send still reports false because no port took it.
    EXPECT_FALSE(hub.Send(1, "#1F1;"));
}

namespace {
// A page stand-in that records what the port list tells it.
struct RecordingView : IPortListView
{
    void PortAdded(TZDPort &p) override { added.push_back(&p); }
    void AllFreed() override { freed = true; }
    // The connection test calls this while it runs; onPump lets a test count these calls and look
    // at the list's state in between.
    void ProcessMessages() override
    {
        if (onPump)
            onPump();
    }
    std::vector<TZDPort *> added;
    bool freed = false;
    std::function<void()> onPump;
};
} // namespace

// The view hears of each new port in creation order; each kind starts with the descriptions shown
// below.
TEST_F(PortListTest, NewPortsOfEachKindWithDefaults)
{
    RecordingView view;
    list.SetView(&view);
    std::vector<TZDPort *> &added = view.added;
    TZDPort *com = list.NewPort(TPortKind::Com);
    TZDPort *udpPort = list.NewPort(TPortKind::UDP);
    TZDPort *url = list.NewPort(TPortKind::URL);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(added, (std::vector<TZDPort *>{com, udpPort, url}));
    EXPECT_EQ(com->Kind(), TPortKind::Com);
    EXPECT_EQ(udpPort->Kind(), TPortKind::UDP);
    EXPECT_EQ(url->Kind(), TPortKind::URL);
    EXPECT_EQ(com->Describe(), "COM5 | 115200");
    EXPECT_EQ(udpPort->Describe(), "UDP 127.0.0.1 /15006");
    // A URL port with an empty address is described by its prefix alone.
    EXPECT_EQ(url->Describe(), "URL ");
    for (int i = 0; i < 3; ++i) {
        // New ports show no mark, are found at their own index and start closed.
        EXPECT_EQ(list.Items(i)->StatusMark(), TStatusMark::Hidden);
        EXPECT_EQ(list.IndexOf(list.Items(i)), i);
        EXPECT_FALSE(list.Items(i)->Connected());
    }
}

// Each case mixes UDP ports that open with ones that cannot bind; the hub must stay unconnected,
// and every port is still tried and marked.
TEST_F(PortListTest, AFailingPortClosesAllAndMarksShowEachResult)
{
    struct Case {
        std::vector<bool> works;
    };
    // In {false, true} the first port fails, yet the second still opens and shows green, so the
    // connect does not stop at the first failure.
    const Case cases[] = {{{true, false, true}}, {{true, false, false}}, {{false, true}}};
    for (const Case &c : cases) {
        list.FreeAll();
        std::vector<RecordingBox> boxes;
        // Reserving keeps the boxes in place as they are added; the move constructor would
        // re-point a port's Box if they moved.
        boxes.reserve(c.works.size());
        const int fds = openFdCount();
        for (bool w : c.works)
            boxes.emplace_back(*udp(w, peer1));
        hub.Connect();
        EXPECT_FALSE(hub.Connected());
        for (size_t i = 0; i < c.works.size(); ++i) {
            TZDPort *p = list.Items(static_cast<int>(i));
            EXPECT_FALSE(p->Connected()) << i;
            const TStatusMark want = c.works[i] ? TStatusMark::Green : TStatusMark::Red;
            EXPECT_EQ(p->StatusMark(), want) << i;
            // Exactly one mark change per port: green for the ports that opened, red for those
            // that failed.
            EXPECT_EQ(boxes[i].marks, std::vector<TStatusMark>{want}) << i;
        }
        EXPECT_EQ(openFdCount(), fds);
        // The ports are freed while their boxes still live, so each box hears PortDestroyed and
        // later skips the port in its destructor.
        list.FreeAll();
        for (const RecordingBox &b : boxes)
            EXPECT_TRUE(b.destroyed);
    }
}

// Shows a mark history of green then hidden for a port with a box, while b, which has none, ends
// hidden too.
TEST_F(PortListTest, ConnectingHidesTheMarksAndStartsTheThreads)
{
    TUDPPort *a = udp(true, peer1);
    TUDPPort *b = udp(true, peer2);
    RecordingBox boxA(*a);
    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    EXPECT_EQ(boxA.marks, (std::vector<TStatusMark>{TStatusMark::Green, TStatusMark::Hidden}));
    EXPECT_EQ(b->StatusMark(), TStatusMark::Hidden);
    // The peer sends to the port b actually bound, and its receiving thread puts the value into
    // channel 5.
    peer2.sendTo(b->BoundLocalPort(), "#5F5;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == 5; }));
    // No adding or removing while connected.
    EXPECT_EQ(list.NewPort(TPortKind::UDP), nullptr);
    // While connected, NewPort gives null and Remove refuses; both work again after the
    // disconnect.
    EXPECT_FALSE(list.Remove(a));
    EXPECT_EQ(list.Count(), 2);
    hub.Disconnect();
    EXPECT_FALSE(a->Connected());
    EXPECT_TRUE(list.Remove(a));
    EXPECT_TRUE(boxA.destroyed);
    EXPECT_EQ(list.Count(), 1);
}

namespace {
struct NoticeLines : IPortNotices
{
    void ShowNotice(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};
} // namespace

// The ports open, but no thread can be had for the second one's receiving: the
// connect fails as a port that cannot open does, the port shows red with the reason,
// every port is closed again, and the program goes on; the next connect works.
TEST_F(PortListTest, APortWhoseThreadCannotStartFailsTheConnectWithTheReason)
{
    TUDPPort *a = udp(true, peer1);
    TUDPPort *b = udp(true, peer2);
    RecordingBox boxA(*a);
    NoticeLines notices;
    list.SetNoticeSink(&notices);
    {
        // Thread creation is restricted only inside this block; when the process lacks the rights
        // for that, the test is skipped.
        TNoThreadsScope noThreads;
        if (!noThreads.Active())
            GTEST_SKIP() << "needs root to drop to an unprivileged user";
        hub.Connect();
    }
    EXPECT_FALSE(hub.Connected());
    EXPECT_FALSE(a->Connected());
    EXPECT_FALSE(b->Connected());
    EXPECT_EQ(a->Failure(), TConnectFailure::NoThread);
    EXPECT_EQ(a->StatusMark(), TStatusMark::Red);
    EXPECT_EQ(boxA.marks.back(), TStatusMark::Red);
    // The expected reason is the system's text for EAGAIN, put after the fixed prefix.
    const std::string reason = std::error_code(EAGAIN, std::generic_category()).message();
    EXPECT_EQ(a->FailureText(), "Der Empfangs-Thread kann nicht starten: " + reason);
    ASSERT_EQ(notices.lines.size(), 1u);
    // The notice sink gets one line: the port's description, a colon and its failure text.
    EXPECT_EQ(notices.lines[0], a->Describe() + ": " + a->FailureText());

    // Outside the block threads start again, and the same ports now connect and receive.
    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    peer1.sendTo(a->BoundLocalPort(), "#5F7;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == 7; }));
    // notices is local to this test, so the list must not keep its address once the test ends.
    list.SetNoticeSink(nullptr);
}

// Each port is known to the channels by an id of its own, never given twice in a run,
// so a channel set by a removed port is never taken for one set by a later port.
TEST_F(PortListTest, ChannelsKnowTheReceivingPortByAnIdOfItsOwn)
{
    // Ids are never 0 and differ between ports; a port made after a removal gets a higher id than
    // the removed one.
    TUDPPort *a = udp(true, peer1);
    TUDPPort *b = udp(true, peer2);
    EXPECT_NE(a->PortId(), 0u);
    EXPECT_NE(b->PortId(), 0u);
    EXPECT_NE(a->PortId(), b->PortId());
    const uint32_t idA = a->PortId();
    const uint32_t gone = b->PortId();
    ASSERT_TRUE(list.Remove(b));
    TZDPort *later = list.NewPort(TPortKind::URL);
    EXPECT_GT(later->PortId(), gone);
    ASSERT_TRUE(list.Remove(later));

    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    peer1.sendTo(a->BoundLocalPort(), "#6F6;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 6) == 6; }));
    // Connecting keeps the id.
    EXPECT_EQ(a->PortId(), idA);
    // The channel records the id of the port that set it last, which stays valid even after ports
    // are removed.
    EXPECT_EQ(hub.Channels[6].SetBy.load(), idA);
    // Only UDP ports remain, so no port is away and UpdateLinkStates gives false.
    EXPECT_TRUE(list.AwayPorts().empty()); // a UDP port is never away
    EXPECT_FALSE(list.UpdateLinkStates());
}

// all has no filter, low passes 100 to 200, and none has crossed bounds; channels below 50 reach
// every port whatever its filter.
TEST_F(PortListTest, SentFramesFollowEachPortsFilter)
{
    TUDPPort *all = udp(true, peer1);
    TUDPPort *low = udp(true, peer2);
    low->FilterActive = true;
    low->FilterLow = 100;
    low->FilterHigh = 200;
    TUDPPort *none = udp(true, peer3);
    none->FilterActive = true;
    none->FilterLow = 300; // a lower bound above the upper one passes nothing from 50 on
    none->FilterHigh = 299;
    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    (void)all;

    struct Case {
        int channel;
        bool toAll, toLow, toNone;
    };
    // Trace for 150: all gets it, low gets it since 100 ≤ 150 ≤ 200, and none does not since 150 <
    // 300; for 49 all three get it.
    const Case cases[] = {
        {10, true, true, true},   {49, true, true, true},    {50, true, false, false},
        {150, true, true, false}, {250, true, false, false}, {299, true, false, false},
    };
    for (const Case &c : cases) {
        const std::string frame = "#" + std::to_string(c.channel) + "F1;";
        EXPECT_TRUE(list.SendToAll(c.channel, frame));
        EXPECT_EQ(peer1.receive(c.toAll ? 5000 : 50), c.toAll ? frame : "<none>");
        EXPECT_EQ(peer2.receive(c.toLow ? 5000 : 50), c.toLow ? frame : "<none>") << c.channel;
        EXPECT_EQ(peer3.receive(c.toNone ? 5000 : 50), c.toNone ? frame : "<none>");
    }
    hub.Disconnect();

    // Only filtered ports: a channel that passes none of them is not delivered.
    list.Remove(all);
    // Only the filtered ports remain: 250 passes neither, so the send reports false; 150 passes
    // low, and 0 passes all.
    hub.Connect();
    EXPECT_FALSE(list.SendToAll(250, "#250F1;"));
    EXPECT_TRUE(list.SendToAll(150, "#150F1;"));
    EXPECT_TRUE(list.SendToAll(0, "#0SText;"));
}

// The terminal feed gets the frames of the one selected port; the selection number counts from 1,
// and 0 selects none.
TEST_F(PortListTest, TerminalSelectionWatchesOnePort)
{
    TUDPPort *a = udp(true, peer1);
    TUDPPort *b = udp(true, peer2);
    RecordingFeed feed;
    list.SetTerminalFeed(&feed);
    // 2 selects b, the second port in the list.
    list.SelectTerminalPort(2);
    EXPECT_FALSE(a->TerminalActive);
    EXPECT_TRUE(b->TerminalActive);
    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    peer1.sendTo(a->BoundLocalPort(), "#1F1;");
    peer2.sendTo(b->BoundLocalPort(), "#2F2;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 1) == 1 && channelValue(hub, 2) == 2; }));
    // The feed ends each frame with '|'; frames from port a reach the channels but not the feed.
    ASSERT_TRUE(waitFor([&] { return feed.chars() == "#2F2;|"; }));
    EXPECT_EQ(feed.lines(), std::vector<std::string>{"'#2F2;'-"});

    // Switching while connected; 0 selects none.
    list.SelectTerminalPort(1);
    EXPECT_TRUE(a->TerminalActive);
    peer1.sendTo(a->BoundLocalPort(), "#1F3;");
    ASSERT_TRUE(waitFor([&] { return feed.chars() == "#2F2;|#1F3;|"; }));
    // With no port selected, frames still reach the channels, and the feed stays as it was.
    list.SelectTerminalPort(0);
    EXPECT_FALSE(a->TerminalActive);
    EXPECT_FALSE(b->TerminalActive);
    peer1.sendTo(a->BoundLocalPort(), "#1F4;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 1) == 4; }));
    hub.Disconnect();
    EXPECT_EQ(feed.chars(), "#2F2;|#1F3;|");

    // The selection follows its port when an earlier one is removed.
    list.SelectTerminalPort(2);
    // Removing a moves b to the first position, and b stays selected.
    list.Remove(a);
    EXPECT_TRUE(b->TerminalActive);
    list.Remove(b);
    EXPECT_EQ(list.Count(), 0);
    // A port added later at the selected position is not selected by accident.
    TUDPPort *c = udp(true, peer3);
    // After b is removed, the new port is not selected.
    EXPECT_FALSE(c->TerminalActive);
}

// The test connect marks each port, pumps the view between steps and closes every socket again
// without connecting the hub.
TEST_F(PortListTest, ConnectionTestShowsMarksAndLeavesAllClosed)
{
    TUDPPort *good = udp(true, peer1);
    TUDPPort *bad = udp(false, peer2);
    RecordingBox boxGood(*good), boxBad(*bad);
    int pumped = 0;
    RecordingView view;
    // Every pump must happen while the test is still running.
    view.onPump = [&] {
        EXPECT_TRUE(list.TestRunning());
        ++pumped;
    };
    list.SetView(&view);
    const int fds = openFdCount();
    // Three pumps for two ports: one at the start and one after each mark.
    list.TestConnectAll();
    EXPECT_FALSE(list.TestRunning());
    EXPECT_EQ(pumped, 3); // once at the start, once per shown mark
    EXPECT_EQ(good->StatusMark(), TStatusMark::Green);
    EXPECT_EQ(bad->StatusMark(), TStatusMark::Red);
    EXPECT_FALSE(good->Connected());
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(openFdCount(), fds);

    // The test hides the old marks first; outside a test nothing is pumped.
    list.TestConnectAll();
    // Across both test runs good shows green, then hidden when the second run starts, then green
    // again.
    EXPECT_EQ(boxGood.marks, (std::vector<TStatusMark>{TStatusMark::Green, TStatusMark::Hidden,
                                                       TStatusMark::Green}));
    list.HideStatusAll();
    EXPECT_EQ(bad->StatusMark(), TStatusMark::Hidden);
    // A hidden mark has color 0 and green is 0x008000.
    EXPECT_EQ(StatusMarkColor(TStatusMark::Hidden), 0u);
    EXPECT_EQ(StatusMarkColor(TStatusMark::Green), 0x008000u);
    pumped = 0;
    list.Remove(bad);
    // A real connect does not pump the view.
    hub.Connect();
    ASSERT_TRUE(hub.Connected());
    EXPECT_EQ(pumped, 0);
    // While connected, the connection test does nothing: no pump and no closed port.
    list.TestConnectAll(); // connected: nothing happens
    EXPECT_EQ(pumped, 0);
    EXPECT_TRUE(good->Connected());
}

// FreeAll destroys the ports from the last to the first and then tells the view that all are gone.
TEST_F(PortListTest, FreeAllDestroysLastFirstAndResetsThePage)
{
    std::vector<TZDPort *> ports{udp(true, peer1), list.NewPort(TPortKind::Com),
                                 list.NewPort(TPortKind::URL)};
    std::vector<TZDPort *> order;
    // The boxes are held by unique_ptr, so they never move and need no re-pointing.
    std::vector<std::unique_ptr<RecordingBox>> boxes;
    for (TZDPort *p : ports)
        boxes.push_back(std::make_unique<RecordingBox>(*p, &order));
    RecordingView view;
    list.SetView(&view);
    list.FreeAll();
    EXPECT_TRUE(view.freed);
    EXPECT_EQ(list.Count(), 0);
    // The boxes saw the ports go in reverse order of creation.
    EXPECT_EQ(order, (std::vector<TZDPort *>{ports[2], ports[1], ports[0]}));
    for (auto &b : boxes)
        EXPECT_TRUE(b->destroyed);
}

// The program's one port list, as the hub drives it through IHubPorts and the
// interface page and terminal view through the list itself.
TEST(GlobalPortList, TheProgramsPortListConnectsSendsAndFreesItsPorts)
{
    // Relies on the earlier tests having left the program's list empty.
    ASSERT_EQ(PortList().Count(), 0);
    // The same object serves as the hub's IHubPorts and as the port list used by the page.
    IHubPorts &hubPorts = PortList();
    EXPECT_TRUE(hubPorts.ConnectAll());
    EXPECT_FALSE(hubPorts.SendToAll(1, "#1F1;"));
    UdpPeer peer;
    auto *p = static_cast<TUDPPort *>(PortList().NewPort(TPortKind::UDP));
    p->LocalPort = "0";
    p->ClientPort = peer.portText();
    EXPECT_TRUE(hubPorts.ConnectAll());
    // ConnectAll opens the port and StartAll starts it; only then is the frame checked at the
    // peer.
    EXPECT_TRUE(hubPorts.StartAll());
    EXPECT_FALSE(hubPorts.AnyFailed());
    EXPECT_TRUE(hubPorts.SendToAll(1, "#1F1;"));
    EXPECT_EQ(peer.receive(), "#1F1;");
    PortList().SelectTerminalPort(1);
    EXPECT_TRUE(p->TerminalActive);
    hubPorts.DisconnectAll();
    // After the disconnect the connection test runs and leaves a green mark.
    PortList().TestConnectAll();
    EXPECT_EQ(p->StatusMark(), TStatusMark::Green);
    hubPorts.HideStatusAll();
    EXPECT_EQ(p->StatusMark(), TStatusMark::Hidden);
    // Empties the program's list for the tests that run after this one.
    PortList().FreeAll();
    EXPECT_EQ(PortList().Count(), 0);
}
