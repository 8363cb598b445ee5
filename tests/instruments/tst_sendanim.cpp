// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTimer>
#include <thread>

#include "instruments/uFramePanel.h"
#include "instTestUtil.h"

namespace {
// SendTest builds send-capable instruments and drives SendSequence directly, bypassing any button
// or keyboard input.
class SendTest : public InstrumentTest
{
protected:
    // Builds a 200x40 output instrument on the given channel expression, then compiles all dynamic
    // functions once the source is set, so every case starts from a freshly compiled instrument.
    TZDElement *sender(const char *out)
    {
        auto *el = make<TZDElement>();
        el->InputKind = ikOutput;
        el->SetSource(out);
        el->SetWidth(200);
        el->SetHeight(40);
        DynaFunctionManager().CompileAll();
        return el;
    }
    // The callback hands back the given text and returns whether StrToFloatOk accepts it. For
    // example, "-" is refused and the result is akInvalid, while "12,3" is accepted and ends up in
    // the frame as "F12,3". The return value is compared with the ak kinds.
    static int send(TZDElement *el, const char *value)
    {
        const std::string v = value;
        return el->SendSequence(
            *el,
            [&](std::string &text) {
                bool ok = false;
                StrToFloatOk(v, ok);
                text = v;
                return ok;
            },
            false);
    }
};
} // namespace

TEST_F(SendTest, SendSequenceShowsItsResultAsAnimationKind)
{
    // Each case sets whether the terminal is connected, the channel, whether the fake ports
    // deliver, the value typed, the expected kind, and the frame expected on the ports.
    struct Case
    {
        bool connect;
        const char *out;
        bool deliver;
        const char *value;
        int kind;
        const char *frame; // expected frame, or nullptr for none
    };
    // A refused value or an invalid channel sends nothing. An undelivered frame such as "5:#5F7;"
    // is still written to the ports but reports akNotDelivered.
    const Case cases[] = {
        {false, "#5", true, "1", akNotDelivered, nullptr},
        {false, "#5+1", true, "1", akNotDelivered, nullptr}, // connection is checked first
        {true, "#5+1", true, "1", akInvalid, nullptr},
        {true, "#5", true, "-", akInvalid, nullptr},
        {true, "#5", true, "12,3", akDelivered, "5:#5F12,3;"},
        {true, "#5", false, "7", akNotDelivered, "5:#5F7;"},
    };
    for (const Case &c : cases) {
        TZDElement *el = sender(c.out);
        // The fake ports are reset for each case, so Sent holds only this case's frame.
        ports.deliver = c.deliver;
        ports.sent.clear();
        if (c.connect)
            Terminal().Connect();
        EXPECT_EQ(send(el, c.value), c.kind) << c.out << " " << c.value;
        const std::vector<TAnim *> a = RunningAnims(el);
        // Every send starts exactly one bar, whatever kind it ends with.
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0]->Bar->BrushColor(), TAnim::KindColor(c.kind));
        if (c.frame)
            EXPECT_EQ(ports.Sent(), (std::vector<std::string>{c.frame}));
        else
            EXPECT_TRUE(ports.Sent().empty());
        // Disconnecting and destroying the instrument lets the next case start disconnected, with
        // no bar left over.
        Terminal().Disconnect();
        TZDElement::DestroyInstrument(el);
    }
}

TEST_F(SendTest, AnimationColoursPerKind)
{
    EXPECT_EQ(TAnim::KindColor(1), 0x008000u);
    EXPECT_EQ(TAnim::KindColor(2), 0x00FFFFu);
    EXPECT_EQ(TAnim::KindColor(3), 0x0000FFu);
}

TEST_F(SendTest, BarRunsAlongTheTopEdgeAndFreesItself)
{
    auto *el = make<TZDElement>();
    el->SetWidth(200);
    el->SetHeight(40);
    // The bar starts 80 pixels left of the right edge (200 - 80 = 120), is 40 wide and 6 high, and
    // moves 13 pixels every 25 ms.
    TAnim *anim = TAnim::Create(el, el->width(), 6, akDelivered);
    EXPECT_EQ(anim->Bar->geometry(), QRect(120, 0, 40, 6));
    EXPECT_EQ(anim->StepWidth, 13);
    EXPECT_EQ(anim->Timer->interval(), 25);
    std::vector<int> xs;
    QPointer<TShape> bar = anim->Bar;
    // This handler is connected after the animation's own timeout handler, so it records x after
    // each move. The QPointer keeps it from reading a bar that has already been freed.
    QObject::connect(anim->Timer, &QTimer::timeout, el, [&] {
        if (bar)
            xs.push_back(bar->x());
    });
    QPointer<TAnim> guard(anim);
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    // Starting at 120 and adding 13 per tick gives 133 through 198. After the sixth step the
    // animation deletes both itself and the bar.
    EXPECT_EQ(xs, (std::vector<int>{133, 146, 159, 172, 185, 198})); // 78 pixels in 6 steps
    EXPECT_TRUE(bar.isNull());
}

TEST_F(SendTest, NarrowInstrumentStartsTheBarLeftOfItsEdge)
{
    auto *el = make<TZDElement>();
    el->SetWidth(50);
    el->SetHeight(20);
    // The start is still width - 80, so a 50-pixel instrument puts the bar at -30.
    TAnim *anim = TAnim::Create(el, el->width(), 6, akInvalid);
    EXPECT_EQ(anim->Bar->x(), -30);
}

TEST_F(SendTest, QuickSendsOverlap)
{
    TZDElement *el = sender("#5");
    // Sends in quick succession add bars rather than replacing the running one.
    for (int i = 0; i < 3; ++i)
        send(el, "1");
    EXPECT_EQ(RunningAnims(el).size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return RunningAnims(el).empty(); }));
}

TEST_F(SendTest, DestroyingTheInstrumentEndsItsAnimations)
{
    auto *el = make<TZDElement>();
    el->SetWidth(100);
    QPointer<TAnim> anim = TAnim::Create(el, 100, 6, akDelivered);
    QPointer<TShape> bar = anim->Bar;
    // Both objects are checked right after this call without running the event loop, so destroying
    // the instrument frees them immediately.
    TZDElement::DestroyInstrument(el);
    EXPECT_TRUE(anim.isNull());
    EXPECT_TRUE(bar.isNull());
}

TEST_F(SendTest, AnimationRequestsFromOtherThreadsRunOnTheGuiThread)
{
    auto *el = make<TZDElement>();
    el->SetWidth(100);
    // The request is posted from a worker thread. WaitFor then lets the GUI thread handle it,
    // which records the kind in host.animRequests and starts the bar.
    std::thread t([el] { PostAnim(el, akNotDelivered); });
    t.join();
    ASSERT_TRUE(WaitFor([&] { return !host.animRequests.empty(); }));
    EXPECT_EQ(host.animRequests, (std::vector<int>{akNotDelivered}));
    EXPECT_EQ(RunningAnims(el).size(), 1u);
    // Not on the active sheet: the request is handled but nothing is shown.
    host.active = false;
    // With the sheet inactive, only the count of handled requests is checked.
    PostAnim(el, akDelivered);
    ASSERT_TRUE(WaitFor([&] { return host.animRequests.size() == 2; }));
}

TEST(FramePanelTest, PaintsTwoToneFrame)
{
    TFramePanel panel(nullptr);
    panel.resize(10, 8);
    panel.SetColor(0x00FF00);
    const QImage img = panel.grab().toImage();
    const QColor outer(171, 173, 179);
    EXPECT_EQ(QColor(img.pixel(0, 0)), outer);
    EXPECT_EQ(QColor(img.pixel(9, 7)), outer);
    EXPECT_EQ(QColor(img.pixel(9, 3)), outer);
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(8, 6)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(0, 255, 0));
    EXPECT_EQ(panel.Buffer.size(), QSize(10, 8));
}

TEST_F(SendTest, AFloodOfRequestsWaitsAsOneRequestPerKindAndRunsOneBar)
{
    auto *el = make<TZDElement>();
    el->SetWidth(100);
    auto *other = make<TZDElement>();
    other->SetWidth(100);
    // The GUI thread is busy elsewhere while a receive thread posts.
    std::thread t([&] {
        for (int i = 0; i < 50000; ++i) {
            PostAnim(el, i % 2 ? akDelivered : akNotDelivered);
            PostDeferred(el, 7);
            PostDeferred(el, 8);
            PostAnim(other, akInvalid);
        }
    });
    t.join();
    // The queue keeps one entry per element and request: the animation for el, the deferred codes
    // 7 and 8, and the animation for other. That makes 4.
    EXPECT_EQ(PendingZDRequests(), 4u);
    ProcessZDRequests();
    EXPECT_EQ(PendingZDRequests(), 0u);
    // The newest kind won; one bar runs per instrument.
    EXPECT_EQ(host.animRequests, (std::vector<int>{akDelivered, akInvalid}));
    EXPECT_EQ(RunningAnims(el).size(), 1u);
    // A new request while a bar runs still leaves a single bar, and that bar now shows the new
    // kind's colour.
    PostAnim(el, akNotDelivered);
    ProcessZDRequests();
    EXPECT_EQ(RunningAnims(el).size(), 1u);
    ASSERT_FALSE(RunningAnims(el).empty());
    EXPECT_EQ(RunningAnims(el).front()->Bar->BrushColor(), TAnim::KindColor(akNotDelivered));
}
