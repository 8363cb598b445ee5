// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <poll.h>
#include <unistd.h>

#include "instruments/uZDBargraph.h"
#include "instTestUtil.h"
#include "loopbackUdp.h"
#include "ports/uUDPPort.h"

namespace {
// The constants use the byte order that px returns: red in the low byte, green next, blue in the
// third. Worked blend for Glow5 (Light over Bg, half and half): red (0xFF+0x70)/2 = 0xB7, green
// (0x80+0x70)/2 = 0x78, blue 0x70/2 = 0x38, which reads back as 0x3878B7.
constexpr uint32_t Bg = 0x707070;     // bar background
constexpr uint32_t Light = 0x0080FF;  // lit steps
constexpr uint32_t Dark = 0xE9E9E9;   // unlit steps
constexpr uint32_t Glow5 = 0x3878B7;  // Light over Bg, half and half
// Worked red byte for a fifth: 0x70 + (0xFF-0x70)/5 = 140.6, and the expected 0x8C is 140, the
// whole part.
constexpr uint32_t Glow2 = 0x59738C;  // Light over Bg, a fifth
constexpr uint32_t Glow22 = 0x4775A3; // Light over Glow2, a fifth
constexpr uint32_t Glow55 = 0x1C7CDB; // Light over Glow5, half and half

// Each test builds instruments on the fixture's host surface and inspects the bar's pixels, layout
// fields and sends. The UDP helpers are used only by the drag test.
class BargraphTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        // The class listing and record set are set up in every SetUp, before any test makes an
        // instrument or reads ClassListing or ClassRecordSet.
        TZDBargraph::InitListing();
        TZDBargraph::InitRecord();
        // The surface is shown so that a bar placed on it can be exposed and can take synthetic
        // mouse events.
        host.surface.resize(800, 600);
        host.surface.show();
    }
    void TearDown() override
    {
        InstrumentTest::TearDown();
        // m_peer stays -1 unless connectThroughUdp opened the test's socket, so only a real
        // descriptor is closed.
        if (m_peer >= 0)
            ::close(m_peer);
    }

    // A bar graph fed by #5 (or sending to it), compiled.
    TZDBargraph *bar(const char *in = "#5", const char *out = "#5")
    {
        auto *b = make<TZDBargraph>();
        b->SetSource(in);
        b->SetOutSource(out);
        // Formulas take effect only after CompileAll, so a helper-made bar is ready to receive and
        // send.
        DynaFunctionManager().CompileAll();
        return b;
    }
    static uint32_t px(TBargraph *g, int x, int y)
    {
        // Buffer is the bar's own image, so pixels can be read right after Paint, without a screen
        // update.
        const QRgb p = g->Buffer.pixel(x, y);
        return static_cast<uint32_t>(qRed(p)) | static_cast<uint32_t>(qGreen(p)) << 8
               | static_cast<uint32_t>(qBlue(p)) << 16;
    }
    // Paints and counts the runs of the lit colour along the middle of the bar.
    static int litSteps(TBargraph *g)
    {
        // Only exact LightColor pixels count, so glow rows between steps end one run before the
        // next begins. Steps that touch with no glow between them would merge into a single run.
        g->Paint();
        int runs = 0;
        bool inRun = false;
        // A vertical bar is scanned down its middle column, a horizontal one along its middle row.
        const int along = g->Vertical ? g->height() : g->width();
        for (int a = 0; a < along; ++a) {
            const bool lit = g->Vertical ? px(g, g->width() / 2, a) == g->LightColor
                                         : px(g, a, g->height() / 2) == g->LightColor;
            // A run starts at each lit pixel whose predecessor was not lit.
            runs += lit && !inRun;
            inRun = lit;
        }
        return runs;
    }
    static std::vector<std::string> keys(const TFLSet &set)
    {
        std::vector<std::string> k;
        // The keys are kept in Entries order, so a comparison checks the order of the record as
        // well as its keys.
        for (const auto &e : set.Entries)
            k.push_back(e->Key);
        return k;
    }
    // Sends of the hub go out through a real UDP port to a socket of the test.
    void connectThroughUdp()
    {
        // peerPort is filled in for the socket the test bound, and it becomes the UDP port's
        // client port, so the hub's datagrams reach m_peer.
        int peerPort = 0;
        m_peer = boundUdpSocket(peerPort);
        auto *port = m_udp.Add(std::make_unique<TUDPPort>(Terminal()));
        port->LocalPort = "0";
        port->ClientPort = std::to_string(peerPort);
        // The links join the terminal to this port list, the formula manager and the hub's
        // instruments. Connect comes after SetLinks, so it uses the UDP port.
        TTerminal::TLinks links;
        links.Ports = &m_udp;
        links.Formulas = &DynaFunctionManager();
        links.Instruments = &ZDHubInstruments();
        Terminal().SetLinks(links);
        Terminal().Connect();
        ASSERT_TRUE(Terminal().Connected());
    }
    // The next datagram that reached the test's socket.
    std::string received(int timeoutMs = 5000) const
    {
        pollfd p{m_peer, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return "<none>";
        // One recv reads one whole datagram. Anything past 512 bytes is cut off.
        char buf[512];
        const ssize_t n = ::recv(m_peer, buf, sizeof buf, 0);
        return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
    }
    // Waits until the bar was painted on screen, so the mouse sees its steps.
    static void waitPainted(TBargraph *g)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g->window()));
        // Hi stays 0 until the first paint lays out the steps. Mouse positions are mapped through
        // that layout.
        ASSERT_TRUE(WaitFor([g] { return g->Hi != 0; }));
    }

    // The port list is a member, so the UDP port outlives connectThroughUdp while the terminal's
    // links point at it.
    TPortList m_udp{Terminal()};
    int m_peer = -1;
};
} // namespace

// With a 50 by 100 instrument and a frame of 6, the graph is 38 by 88 at (6,6). Inside it, Lo 5
// and Hi 83 leave 78 pixels, which ten steps of 6 with nine gaps of 2 fill exactly (60 + 18).
TEST_F(BargraphTest, DefaultInstrumentHasTheGivenGeometry)
{
    auto *b = make<TZDBargraph>();
    EXPECT_EQ(b->size(), QSize(50, 100));
    EXPECT_EQ(b->FrameWidth, 6);
    EXPECT_EQ(b->GetBckGndColor(), 0xA6A6A6u);
    EXPECT_EQ(b->InputKind, ikFormula);
    EXPECT_TRUE(b->CyclicRefresh);
    ASSERT_NE(b->Out, nullptr);
    // The output formula is the bar's only second formula. It is fed by the bar rather than
    // refreshed cyclically.
    EXPECT_EQ(b->SecondFormulas(), std::vector<TZDReceiver *>{b->Out});
    EXPECT_EQ(b->Out->InputKind, ikOutput);
    EXPECT_FALSE(b->Out->CyclicRefresh);
    // Out is not a widget, so host.list holds only the bar.
    EXPECT_EQ(host.list, std::vector<TZDElement *>{b}); // one instrument, one widget

    TBargraph *g = b->Graph;
    EXPECT_EQ(g->geometry(), QRect(6, 6, 38, 88));
    EXPECT_EQ(g->Mode.load(), bmInOut);
    EXPECT_TRUE(g->Vertical);
    EXPECT_EQ(g->Position, 0.5);
    g->Paint();
    EXPECT_EQ(g->Lo, 5);
    EXPECT_EQ(g->Hi, 83);
    EXPECT_EQ(g->StepSize, 6);
    // The steps span x 5 … 32; the bottom step is lit, the top one dark.
    EXPECT_EQ(px(g, 5, 80), Light);
    EXPECT_EQ(px(g, 32, 80), Light);
    EXPECT_EQ(px(g, 5, 7), Dark);
    EXPECT_EQ(px(g, 32, 7), Dark);
    EXPECT_EQ(px(g, 33, 7), Bg);
    // Position 0.5 of ten steps lights five.
    EXPECT_EQ(litSteps(g), 5);
}

// The number of lit steps is Position times ten, with halves going to even: 45 gives 4.5 and so 4,
// 55 gives 6, and 65 gives 6.5 and so 6. Position is clamped to 0…1, and NaN gives 0. In the
// reversed range 100..0, the value 20 gives (20-100)/(0-100) = 0.8.
TEST_F(BargraphTest, LitStepsFollowTheValueWithHalvesToEven)
{
    struct Case
    {
        double min, max, value;
        int lit;
        double position;
    };
    const Case cases[] = {
        {0, 100, 50, 5, 0.5},   {0, 100, 45, 4, 0.45}, {0, 100, 55, 6, 0.55},
        {0, 100, 65, 6, 0.65},  {0, 100, -10, 0, 0},   {0, 100, 250, 10, 1},
        {0, 100, NAN, 0, 0},    {-50, 50, 0, 5, 0.5},  {100, 0, 20, 8, 0.8},
        // A range of one point: above it full, at or below it empty.
        {7, 7, 8, 10, 1},       {7, 7, 7, 0, 0},       {7, 7, 6, 0, 0},
    };
    // One instrument is reused, so each case sets the scale and value again before Refresh copies
    // them into Graph->Position.
    auto *b = make<TZDBargraph>();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << ": " << c.value);
        b->SetMinScale(c.min);
        b->SetMaxScale(c.max);
        b->SetValue(c.value);
        b->Refresh();
        EXPECT_NEAR(b->Graph->Position, c.position, 1e-12);
        EXPECT_EQ(litSteps(b->Graph), c.lit);
    }
}

TEST_F(BargraphTest, ReceivedValuesAreDrawnByTheRefreshTick)
{
    // The frame carries 4,5 with a decimal comma. 4.5 * 10 = 45 gives position 0.45, that is 4.5
    // steps, which rounds to even as 4.
    auto *b = bar("#5*10");
    // Receiving only stores the value. The position moves on the next RefreshTick.
    Terminal().ReceiveFrame("#5F4,5;", nullptr, true);
    EXPECT_EQ(b->Graph->Position, 0.5); // stored only
    Terminal().RefreshTick();
    EXPECT_DOUBLE_EQ(b->Graph->Position, 0.45);
    EXPECT_EQ(litSteps(b->Graph), 4);

    b->ResetValue(); // zero, not the initial value
    EXPECT_EQ(b->Value(), 0);
    // ResetValue also sets Position at once, without a tick.
    EXPECT_EQ(b->Graph->Position, 0);
}

// At value 50, steps start at 5+8k from the top. Steps 0…4 are unlit; lit step 5 covers rows
// 45…50, and gap rows 51 and 52 each lie next to a lit step. Columns 4 and 33 lie just outside the
// steps' x 5…32 and get the half blend, columns 3 and 34 the fifth, and columns 2 and 35 stay Bg,
// so the glow reaches two pixels out.
TEST_F(BargraphTest, PaintedPixelsOfAVerticalBarWithGlow)
{
    auto *b = make<TZDBargraph>();
    b->SetValue(50);
    b->Refresh();
    TBargraph *g = b->Graph;
    g->Paint();
    // Unlit steps 5 … 43 without glow, lit steps 45 … 83 with it (steps of 6, gaps of 2).
    struct Point
    {
        int x, y;
        uint32_t color;
    };
    const Point points[] = {
        {18, 4, Bg},      {18, 10, Dark},   {4, 10, Bg},      {33, 10, Bg},
        {18, 43, Glow2},  {18, 44, Glow55}, {4, 44, Glow22},  {33, 44, Glow22},
        {18, 47, Light},  {5, 47, Light},   {32, 47, Light},  {4, 47, Glow5},
        {33, 47, Glow5},  {3, 47, Glow2},   {34, 47, Glow2},  {2, 47, Bg},
        {35, 47, Bg},     {18, 51, Glow5},  {4, 51, Glow2},   {18, 52, Glow5},
        {18, 83, Glow5},  {18, 84, Glow2},  {4, 83, Glow2},   {33, 83, Glow2},
        {18, 85, Bg},     {2, 83, Bg},
    };
    for (const Point &p : points)
        EXPECT_EQ(px(g, p.x, p.y), p.color) << p.x << "," << p.y;
    // EdgeLight and EdgeDark hold the half blend and the fifth blend that the first and second
    // glow pixels use.
    EXPECT_EQ(g->EdgeLight, Glow5);
    EXPECT_EQ(g->EdgeDark, Glow2);

    // The unlit glow blends over the background the same way.
    b->SetEffectB(true);
    g->Paint();
    EXPECT_EQ(px(g, 4, 10), BlendColors(Dark, Bg, 0.5));
    EXPECT_EQ(px(g, 18, 3), BlendColors(Dark, Bg, 0.2)); // start glow above the top step
}

// Traced for 78 pixels. Gap 0: 78/10 = 7 rem 8, the first 8 steps are 8 long, step 5 covers 45…52,
// and row 52 is lit. Gap 2: steps of 6, step 6 starts at 53, and row 52 is next to it. Gap 3:
// (78-27)/10 = 5 rem 1, the first step is 6 long, step 5 ends at 50 and step 6 starts at 54, so
// row 52 is second from both. Column 4 at row 56 lies beside step 6 in all three.
TEST_F(BargraphTest, StepGapDecidesWhichGlowRowsAreDrawn)
{
    // Row 52 and column 4 of the second lit step (value 50, 10 steps).
    struct Case
    {
        int gap;
        int stepSize;
        uint32_t row52;
    };
    const Case cases[] = {
        {0, 7, Light},  // steps touch: only the side columns glow
        {2, 6, Glow5},  // the gap row above the step
        {3, 5, Glow22}, // a second row from both neighbours
    };
    auto *b = make<TZDBargraph>();
    b->SetValue(50);
    b->Refresh();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        b->SetStepClearance(c.gap);
        // Paint is called directly, because the checks read the Buffer that it redraws.
        b->Graph->Paint();
        EXPECT_EQ(b->Graph->StepSize, c.stepSize);
        EXPECT_EQ(px(b->Graph, 18, 52), c.row52);
        EXPECT_EQ(px(b->Graph, 4, 56), Glow5);
    }
    // With no gap, 78 pixels make steps of 7 and the first 8 steps one longer:
    // one lit step runs from 76 to 82.
    b->SetStepClearance(0);
    b->SetEffectA(false);
    b->SetValue(10);
    b->Refresh();
    b->Graph->Paint();
    EXPECT_EQ(px(b->Graph, 18, 75), Dark);
    EXPECT_EQ(px(b->Graph, 18, 76), Light);
    EXPECT_EQ(px(b->Graph, 18, 82), Light);
    EXPECT_EQ(px(b->Graph, 18, 83), Bg);
}

// The horizontal graph is 88 by 38. Value 30 lights three steps from the left, at 5, 13 and 21,
// each 6 wide, so the end glow falls on 27 and 28, and the fourth, unlit step begins at 29.
TEST_F(BargraphTest, HorizontalBarGrowsFromTheLeft)
{
    auto *b = make<TZDBargraph>();
    b->SetOrientation(0);
    b->SetValue(30);
    b->Refresh();
    TBargraph *g = b->Graph;
    ASSERT_EQ(g->size(), QSize(88, 38));
    g->Paint();
    EXPECT_EQ(g->Lo, 5);
    EXPECT_EQ(g->Hi, 83);
    EXPECT_EQ(litSteps(g), 3);
    EXPECT_EQ(px(g, 8, 18), Light);
    EXPECT_EQ(px(g, 8, 4), Glow5);  // the row above a step is the column beside it
    EXPECT_EQ(px(g, 8, 33), Glow5);
    EXPECT_EQ(px(g, 8, 3), Glow2);
    EXPECT_EQ(px(g, 4, 18), Glow55); // start glow, then the first step's own
    EXPECT_EQ(px(g, 3, 18), Glow2);
    EXPECT_EQ(px(g, 27, 18), Glow5); // end glow right of the third step
    EXPECT_EQ(px(g, 28, 18), Glow2);
    EXPECT_EQ(px(g, 29, 18), Dark);
    EXPECT_EQ(px(g, 80, 18), Dark);
}

TEST_F(BargraphTest, OrientationSwitchTurnsTheInstrument)
{
    auto *b = make<TZDBargraph>();
    b->SetLeft(30);
    b->SetTop(40);
    // Turning swaps width and height and keeps the instrument's left and top. The graph inside
    // turns from 38 by 88 to 88 by 38.
    b->SetOrientation(0);
    EXPECT_EQ(b->geometry(), QRect(30, 40, 100, 50));
    EXPECT_EQ(b->Graph->geometry(), QRect(6, 6, 88, 38));
    // Asking for the current orientation again changes nothing.
    b->SetOrientation(0); // already horizontal
    EXPECT_EQ(b->size(), QSize(100, 50));
    b->SetOrientation(1);
    EXPECT_EQ(b->geometry(), QRect(30, 40, 50, 100));
    EXPECT_EQ(b->Graph->geometry(), QRect(6, 6, 38, 88));

    // The marks' room moves to the other side with the bar.
    b->SetShowMarks(true);
    // MarkLabelWidth and MarkLabelHeight are the extra room for the marks. The instrument grows by
    // that room, and the graph keeps its size.
    const int mw = b->MarkLabelWidth;
    const int mh = b->MarkLabelHeight;
    EXPECT_EQ(b->size(), QSize(50 + mw, 100));
    b->SetOrientation(0);
    EXPECT_EQ(b->size(), QSize(100, 50 + mh));
    EXPECT_EQ(b->Graph->geometry(), QRect(6, 6, 88, 38));
    b->SetOrientation(1);
    EXPECT_EQ(b->size(), QSize(50 + mw, 100));
    EXPECT_EQ(b->Graph->geometry(), QRect(6, 6, 38, 88));
}

// The name row adds the label's text height h to the instrument once. The graph moves down by h +
// 5, and its height becomes 100 + h - (6 + h + 5) - 6 = 83.
TEST_F(BargraphTest, NameRowGrowsTheInstrumentOnce)
{
    auto *b = make<TZDBargraph>();
    b->SetDenom("Tank");
    b->SetSource("#3");
    // h is measured from the label's own font, because that is the font the layout uses.
    const int h = TextHeightOf(b->NameLabel->font());
    b->SetShowName(true);
    EXPECT_EQ(b->height(), 100 + h);
    EXPECT_TRUE(b->NameLabel->isVisibleTo(b));
    EXPECT_EQ(b->NameLabel->text(), "Tank");
    EXPECT_EQ(b->NameLabel->geometry(), QRect(12, 9, 50 - 12 - 6, h));
    EXPECT_EQ(b->LabelsHeight, h);
    EXPECT_EQ(b->Graph->geometry(), QRect(6, 6 + h + 5, 38, 100 + h - (6 + h + 5) - 6));
    b->SetShowSource(true); // shares the row
    EXPECT_EQ(b->height(), 100 + h);
    EXPECT_EQ(b->NameLabel->text(), "Tank =#3");
    b->SetShowName(false);
    // With the name hidden, the source part keeps its leading " =".
    EXPECT_EQ(b->NameLabel->text(), " =#3");
    b->SetShowSource(false);
    // Turning off the last part of the row gives back the height and the graph's default place.
    EXPECT_EQ(b->height(), 100);
    EXPECT_FALSE(b->NameLabel->isVisibleTo(b));
    EXPECT_EQ(b->LabelsHeight, 0);
    EXPECT_EQ(b->Graph->geometry(), QRect(6, 6, 38, 88));
}

// Each range label is the value followed by the unit when ShowUnit is set. MarkLabelWidth is the
// wider label plus 6, and it is kept up to date even while the marks are hidden.
TEST_F(BargraphTest, RangeLabelsStandBesideTheBarAndGiveWayWhenCrowded)
{
    auto *b = make<TZDBargraph>();
    b->SetUnit("bar");
    b->SetShowUnit(true);
    b->SetMinScale(-5);
    b->SetMaxScale(120);
    EXPECT_EQ(b->MinLabel->text(), "-5bar");
    EXPECT_EQ(b->MaxLabel->text(), "120bar");
    const QFont f = b->MinLabel->font();
    const int wMax = TextWidthOf("120bar", f);
    EXPECT_EQ(b->MarkLabelWidth, wMax + 6);
    EXPECT_FALSE(b->MinLabel->isVisibleTo(b));

    b->SetShowMarks(true);
    // Showing the marks widens the instrument by MarkLabelWidth and leaves the graph at 38 by 88.
    EXPECT_EQ(b->width(), 50 + wMax + 6);
    EXPECT_EQ(b->Graph->size(), QSize(38, 88));
    EXPECT_TRUE(b->MinLabel->isVisibleTo(b));
    EXPECT_TRUE(b->MaxLabel->isVisibleTo(b));
    const int lh = TextHeightOf(f);
    // The minimum label sits 2 pixels right of the graph's edge (6 + 38). Its bottom is 4 pixels
    // below the bar's lower clearance, and the maximum label's top is 4 pixels above the upper one
    // (6 + 5 - 4).
    EXPECT_EQ(b->MinLabel->geometry(),
              QRect(38 + 6 + 2, 100 - 6 - 5 - lh + 4, TextWidthOf("-5bar", f), lh));
    EXPECT_EQ(b->MaxLabel->pos(), QPoint(38 + 6 + 2, 6 + 5 - 4));

    // Too short for both: only the minimum stays.
    const int tall = 2 * 5 + 2 * lh + 2; // the shortest bar that holds both
    // The extra 12 is the frame on both sides. One pixel less hides the maximum but keeps the
    // minimum.
    b->SetHeight(12 + tall);
    EXPECT_TRUE(b->MaxLabel->isVisibleTo(b));
    b->SetHeight(12 + tall - 1);
    EXPECT_FALSE(b->MaxLabel->isVisibleTo(b));
    EXPECT_TRUE(b->MinLabel->isVisibleTo(b));

    // Horizontal: below the bar, minimum left, maximum right, until they would touch.
    b->SetHeight(100);
    b->SetOrientation(0);
    const QRect g = b->Graph->geometry();
    EXPECT_EQ(b->MinLabel->pos(), QPoint(5 + 6, g.bottom() + 1));
    EXPECT_EQ(b->MaxLabel->pos(), QPoint(b->width() - 6 - 5 - wMax, g.bottom() + 1));
    const int wMin = TextWidthOf("-5bar", f);
    // Each label stands 5 + 6 in from its own end, and the two must keep 4 pixels between them.
    const int wide = 2 * 5 + 2 * 6 + wMin + wMax + 4;
    b->SetWidth(wide);
    EXPECT_TRUE(b->MaxLabel->isVisibleTo(b));
    b->SetWidth(wide - 1);
    EXPECT_FALSE(b->MaxLabel->isVisibleTo(b));

    b->SetShowMarks(false);
    // Hiding the marks gives back their height, so the horizontal instrument is 50 tall again.
    EXPECT_EQ(b->height(), 50);
    EXPECT_FALSE(b->MinLabel->isVisibleTo(b));
    EXPECT_EQ(b->MarksHeight, 0);
}

TEST_F(BargraphTest, OutputModeIgnoresValuesAndInputModeIgnoresTheMouse)
{
    auto *b = bar();
    // In bmOut a received value is neither stored nor drawn, so the position stays at the initial
    // 0.5 after the tick.
    b->SetMode(bmOut);
    Terminal().ReceiveFrame("#5F90;", nullptr, true);
    EXPECT_FALSE(b->Changed());
    EXPECT_EQ(b->Value(), 0);
    Terminal().RefreshTick();
    EXPECT_EQ(b->Graph->Position, 0.5);

    b->SetMode(bmIn);
    TBargraph *g = b->Graph;
    waitPainted(g);
    // The terminal is connected, so a missing send here comes from the mode, not from a closed
    // connection.
    Terminal().Connect();
    // (19,10) lies in the top step, so a send would have been near full.
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(19, 10));
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(19, 10));
    EXPECT_FALSE(g->Dragging);
    EXPECT_EQ(g->Position, 0.5);
    EXPECT_TRUE(ports.Sent().empty());
    // No drag, no send and no animation happen for a press in input mode.
    EXPECT_TRUE(RunningAnims(b).empty());

    // Input and output: both at once.
    b->SetMode(bmInOut);
    Terminal().ReceiveFrame("#5F90;", nullptr, true);
    Terminal().RefreshTick();
    // In bmInOut the received 90 is drawn as 0.9.
    EXPECT_EQ(b->Graph->Position, 0.9);
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(19, 44));
    // A click at row 44, the middle, sends 50, as the test's port list records it.
    EXPECT_EQ(ports.Sent(), (std::vector<std::string>{"5:#5F50;"}));
}

TEST_F(BargraphTest, DraggingSendsTheStepThroughAUdpPort)
{
    // There is no input formula, so the bar's value comes only from the drag.
    auto *b = bar("", "#5");
    TBargraph *g = b->Graph;
    waitPainted(g);
    connectThroughUdp();

    // The middle of the bar.
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(19, 44));
    EXPECT_TRUE(g->Dragging);
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(19, 44));
    EXPECT_EQ(received(), "#5F50;");
    EXPECT_EQ(b->Value(), 50);
    ASSERT_FALSE(RunningAnims(b).empty());
    // The newest animation's bar takes the colour of a delivered send.
    EXPECT_EQ(RunningAnims(b).back()->Bar->BrushColor(), TAnim::KindColor(akDelivered));

    // Dragging up snaps to whole steps; going beside the bar shows the value again.
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(19, 44));
    // Row 21 is the third step from the top (21…26), which is the eighth from the bottom, so 0.8.
    QTest::mouseMove(g, QPoint(19, 21));
    EXPECT_DOUBLE_EQ(g->Position, 0.8);
    QTest::mouseMove(g, QPoint(g->width() + 3, 21));
    EXPECT_DOUBLE_EQ(g->Position, 0.5);
    // Back inside the bar, row 70 falls in step 69…74, second from the bottom, so 0.2.
    QTest::mouseMove(g, QPoint(30, 70));
    EXPECT_DOUBLE_EQ(g->Position, 0.2);
    // Released beside the bar: nothing is sent, the bar shows the value.
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->width() + 1, 70));
    EXPECT_FALSE(g->Dragging);
    EXPECT_DOUBLE_EQ(g->Position, 0.5);
    EXPECT_EQ(b->Value(), 50);

    // The next datagram is that of the next release, above the top: full.
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(19, 44));
    // Releasing above the top clamps to the full bar, which sends 100.
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(19, -20));
    EXPECT_EQ(received(), "#5F100;");

    // Any other button ends a drag without sending.
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(19, 44));
    // The right button cancels the drag. Had the left release at row 80 (step 77…82, 0.1) sent,
    // the next datagram would be "#5F10;" instead of the click's 20.
    QTest::mousePress(g, Qt::RightButton, {}, QPoint(19, 80));
    QTest::mouseRelease(g, Qt::RightButton, {}, QPoint(19, 80));
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(19, 80));
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(19, 70));
    EXPECT_EQ(received(), "#5F20;");
}

TEST_F(BargraphTest, SendRefusalsShowInTheAnimation)
{
    auto *b = bar("#4", "#5+1");
    // SendPosition returns the kind of animation shown. Value is set even when nothing is sent:
    // 0.3 of 0…100 is 30.
    EXPECT_EQ(b->SendPosition(0.3), akNotDelivered); // not connected comes first
    EXPECT_DOUBLE_EQ(b->Value(), 30);
    Terminal().Connect();
    // The same output formula gives akInvalid once connected.
    EXPECT_EQ(b->SendPosition(0.3), akInvalid);
    Terminal().Disconnect();

    b->SetOutSource("#6");
    b->SetMinScale(0);
    b->SetMaxScale(0.5);
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    // 0.25 of the range 0…0.5 is 0.125, which is sent with a decimal comma.
    EXPECT_EQ(b->SendPosition(0.25), akDelivered);
    // A range too wide for a double has no value to send.
    b->SetMinScale(-1e308);
    // max - min = 2e308 is above the largest double (about 1.8e308), so the range overflows to
    // infinity.
    b->SetMaxScale(1e308);
    EXPECT_EQ(b->SendPosition(0.25), akInvalid);
    // Only the one delivered send reached the port list.
    EXPECT_EQ(ports.Sent(), (std::vector<std::string>{"6:#6F0,125;"}));
    const std::vector<TAnim *> a = RunningAnims(b);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.back()->Bar->geometry(), QRect(50 - 80, 0, 40, 6));
}

// A step count of zero or below paints one step. A huge count is limited to one step per pixel,
// and 88 is the graph's height. Extreme gaps and clearances still paint the ten steps, and
// clearances of 19 and 44 are half of 38 and 88, so they use up the whole bar.
TEST_F(BargraphTest, OddStepSettingsStaySafe)
{
    struct Case
    {
        int steps, gap, clearX, clearY;
        int painted;
    };
    const Case cases[] = {
        {0, 2, 5, 5, 1},
        {-7, 2, 5, 5, 1},
        {2147483647, 2, 5, 5, 88}, // one step per pixel along the bar
        {10, 2147483647, 5, 5, 10},
        {10, -2147483647 - 1, 5, 5, 10},
        {10, 2, 2147483647, -2147483647 - 1, 10},
        {10, 2, -2147483647 - 1, 2147483647, 10},
        {3, 2, 19, 44, 3}, // nothing left between the clearances
    };
    auto *b = make<TZDBargraph>();
    b->SetValue(100);
    b->Refresh();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " " << c.gap << " " << c.clearX);
        b->SetStepQty(c.steps);
        b->SetStepClearance(c.gap);
        b->SetClearance({c.clearX, c.clearY});
        // The raw count is kept. The limits apply only when the steps are counted and painted.
        EXPECT_EQ(b->Graph->StepQty, c.steps); // stored as given
        EXPECT_EQ(b->Graph->PaintedSteps(), c.painted);
        b->Graph->Paint();
        // A point in the middle of the graph must map into 0…1 in every case.
        const double f = b->Graph->SteppedFraction(QPoint(19, 44));
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 1);
    }
    // One step: a full bar for any value above the minimum.
    b->SetStepQty(0);
    b->SetStepClearance(2);
    b->SetClearance({5, 5});
    EXPECT_EQ(litSteps(b->Graph), 1);
    EXPECT_EQ(b->Graph->StepSize, 78);
}

// Along the bar, 60 minus twice the frame of 6 leaves 48 pixels, and 100 leaves 88, so that many
// steps are painted.
TEST_F(BargraphTest, MoreStepsThanPixelsArePaintedOnePerPixel)
{
    struct Case
    {
        const char *orientation;
        QSize size;
        int along;
    };
    // Wide across and short along: each step's glow crosses the whole bar.
    const Case cases[] = {{"vert", QSize(9000, 60), 48}, {"horz", QSize(60, 9000), 48},
                          {"vert", QSize(50, 100), 88}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.size.width());
        LoadProjectText(std::string("ZDBarGraph\norientation ") + c.orientation + "\nsize x="
                        + std::to_string(c.size.width()) + " y="
                        + std::to_string(c.size.height())
                        + "\nstepQty 1000000\nstepClearance 0\neffectA true\neffectB true\n");
        ASSERT_EQ(host.list.size(), 1u); // its output is a formula, not a widget
        auto *b = static_cast<TZDBargraph *>(host.list.front());
        ASSERT_EQ(b->size(), c.size);
        EXPECT_EQ(b->Graph->StepQty, 1000000);
        EXPECT_EQ(b->Graph->PaintedSteps(), c.along);
        b->SetValue(50);
        b->Refresh();
        // grab renders the whole instrument, so this checks what is shown on screen, not just
        // Buffer.
        const QImage shot = b->grab().toImage();
        ASSERT_EQ(shot.size(), c.size);
        // Lit from the start of the bar to its middle.
        const TBargraph *g = b->Graph;
        // This point is 8 pixels in from the start of the bar, inside the lit half.
        const QPoint lit = g->geometry().topLeft()
                           + (g->Vertical ? QPoint(g->width() / 2, g->height() - 8)
                                          : QPoint(8, g->height() / 2));
        const QRgb p = shot.pixel(lit);
        EXPECT_EQ(static_cast<uint32_t>(qRed(p)) | static_cast<uint32_t>(qGreen(p)) << 8
                      | static_cast<uint32_t>(qBlue(p)) << 16,
                  Light);
        // Dragging moves in steps of one pixel's worth.
        b->SetMode(bmOut);
        const double f = g->SteppedFraction(g->Vertical ? QPoint(1, 20) : QPoint(20, 1));
        // If f times along is a whole number, the dragged fraction moves in units of one pixel's
        // step.
        EXPECT_DOUBLE_EQ(f * c.along, std::nearbyint(f * c.along));
        // The instrument is destroyed so that the next LoadProjectText again leaves exactly one in
        // host.list.
        TZDElement::DestroyInstrument(b);
    }
}

// The frame pen is silver when the formulas the mode uses are empty, green when they compile, and
// red when one fails. A formula the mode does not use is ignored, so bmIn with a bad output is
// still green.
TEST_F(BargraphTest, CompileStateFollowsTheMode)
{
    struct Case
    {
        int mode;
        const char *in;
        const char *out;
        uint32_t color;
    };
    constexpr uint32_t silver = 0xC0C0C0, green = 0x85C47D, red = 0x2222BD;
    const Case cases[] = {
        {bmIn, "#5", "#5+", green},  {bmIn, "", "#6", silver},   {bmIn, "#5+", "#6", red},
        {bmOut, "#5+", "#6", green}, {bmOut, "#5", "", silver},  {bmOut, "#5", "#6+1", red},
        {bmInOut, "#5", "", green},  {bmInOut, "", "#6", green}, {bmInOut, "", "", silver},
        {bmInOut, "#5", "#6+1", red}, {bmInOut, "#5+", "#6", red},
    };
    auto *b = make<TZDBargraph>();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.in << " " << c.out);
        b->SetMode(c.mode);
        b->SetSource(c.in);
        b->SetOutSource(c.out);
        // Compiling comes before ShowCompileState, so the colour reflects the formulas just set.
        DynaFunctionManager().CompileAll();
        b->ShowCompileState();
        EXPECT_EQ(b->FrameShape->PenColor(), c.color);
    }
    b->ShowNormalFrame();
    // ShowNormalFrame sets the pen back to silver whatever the compile state.
    EXPECT_EQ(b->FrameShape->PenColor(), 0xC0C0C0u);
}

// The captions are compared exactly as written. The input, output and description captions are
// read back from the listing itself, so for those entries only the kind is checked.
TEST_F(BargraphTest, ListingShowsTheEntriesInOrderAndTheModeHidesFormulas)
{
    using K = TEEKind;
    const TListingDesc &l = *TZDBargraph::ClassListing();
    std::vector<std::pair<K, std::string>> entries;
    for (const TEntryDesc &e : l.Entries)
        entries.emplace_back(e.Kind, e.Caption.Text());
    const std::vector<std::pair<K, std::string>> expected = {
        {K::Titel, "Balkenanzeige"},
        {K::Linie, ""},
        {K::ZeichenUAuswahl, "Name"},
        {K::EingangUAuswahl, l.Entries[3].Caption.Text()},
        {K::Ausgang, l.Entries[4].Caption.Text()},
        {K::ZeichenUAuswahl, "Einheit"},
        {K::Linie, ""},
        {K::Auswahlbox, "Modus"},
        {K::Auswahlbox, "Ausrichtung"},
        {K::Linie, ""},
        {K::IntPaar, "Position"},
        {K::IntPaar, "Abmaße"},
        {K::Linie, ""},
        {K::AuswahlFeld, "Skalenbeschriftung"},
        {K::Linie, ""},
        {K::RealPaar, "Skalenbereich"},
        {K::Linie, ""},
        {K::IntFeld, "Anzahl Stufen"},
        {K::IntFeld, "Stufenabstand"},
        {K::IntPaar, "Randabstand"},
        {K::Linie, ""},
        {K::AuswahlFeld, "Leuchteffekt"},
        {K::AuswahlFeld, "Leuchteffekt"},
        {K::Linie, ""},
        {K::Farbe, "Leuchtfarbe"},
        {K::Farbe, "Schattenfarbe"},
        {K::Farbe, "Balkenhintergrund"},
        {K::Farbe, "Hintergrundfarbe"},
        {K::Farbe, "Rahmenfarbe"},
        {K::IntFeld, "Rahmenbreite"},
        {K::Linie, ""},
        {K::Beschreibung, l.Entries[31].Caption.Text()},
        {K::Linie, ""},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(l.Entries[2].CheckCaption.Text(), "zeigen");
    EXPECT_EQ(l.Entries[13].CheckCaption.Text(), "zeigen");
    EXPECT_EQ(l.Entries[21].CheckCaption.Text(), "Leuchtfarbe");
    EXPECT_EQ(l.Entries[22].CheckCaption.Text(), "Schattenfarbe");
    EXPECT_EQ(l.Entries[15].Caption1.Text(), "Min");
    EXPECT_EQ(l.Entries[15].Caption2.Text(), "Max");
    EXPECT_EQ(l.Entries[19].Caption1.Text(), "X=");
    EXPECT_EQ(l.Entries[19].Caption2.Text(), "Y=");
    std::vector<std::string> items;
    for (const auto &i : l.Entries[7].Items)
        items.push_back(i.Text());
    for (const auto &i : l.Entries[8].Items)
        items.push_back(i.Text());
    EXPECT_EQ(items, (std::vector<std::string>{"Eingang", "Ausgang", "Ein- und Ausgang",
                                               "Horizontal", "Vertikal"}));
    EXPECT_EQ(l.Entries[31].Height, 140);
    const std::string descr = l.Entries[31].Caption.Text();
    // The description ends with this sentence and contains a CR LF line break.
    EXPECT_TRUE(descr.ends_with("(\"F\") formatierte Werte. ")) << descr;
    EXPECT_NE(descr.find("gesendet.\r\nDieses"), std::string::npos);

    // The entries reach the instrument; the mode shows the formulas it uses.
    auto *b = make<TZDBargraph>();
    // The cast to TZDElement* comes before the conversion to void*, so the callbacks receive that
    // base's address.
    void *obj = static_cast<TZDElement *>(b);
    // An entry without a Visible callback is always shown.
    auto shown = [&](int i) { return !l.Entries[i].Visible || l.Entries[i].Visible(obj); };
    const struct
    {
        int mode;
        bool in, out;
    } modes[] = {{bmIn, true, false}, {bmOut, false, true}, {bmInOut, true, true}};
    for (const auto &m : modes) {
        // Entry 7 sets the mode. The input formula (entry 3) shows in bmIn and bmInOut, the output
        // (entry 4) in bmOut and bmInOut, and the name (entry 2) in every mode.
        l.Entries[7].SetIndex(obj, m.mode);
        EXPECT_EQ(b->GetMode(), m.mode);
        EXPECT_EQ(shown(3), m.in) << m.mode;
        EXPECT_EQ(shown(4), m.out) << m.mode;
        EXPECT_TRUE(shown(2));
    }
    // Orientation index 0 is horizontal, so the instrument becomes 100 by 50.
    l.Entries[8].SetIndex(obj, 0);
    EXPECT_EQ(b->size(), QSize(100, 50));
    l.Entries[17].SetInt1(obj, 4);
    EXPECT_EQ(b->Graph->StepQty, 4);
    l.Entries[19].SetInt2(obj, 7);
    EXPECT_EQ(b->Graph->ClearY, 7);
    // Setting only Y leaves the X clearance at its default of 5.
    EXPECT_EQ(l.Entries[19].GetInt1(obj), 5);
    l.Entries[15].SetReal2(obj, 250);
    EXPECT_EQ(b->MaxScale, 250);
    EXPECT_EQ(l.Entries[26].GetColor(obj), Bg);
    EXPECT_EQ(l.Entries[27].GetColor(obj), 0xA6A6A6u);
}

TEST_F(BargraphTest, RecordRoundTripKeepsEveryKey)
{
    EXPECT_EQ(TZDBargraph::ClassRecordSet()->Tag, "ZDBarGraph");
    // Every key is written, in this fixed order.
    EXPECT_EQ(keys(*TZDBargraph::ClassRecordSet()),
              (std::vector<std::string>{
                  "denom", "inSource", "outSource", "unit", "showName", "showSource", "showUnit",
                  "mode", "orientation", "showMarks", "position", "size", "minScale", "maxScale",
                  "stepQty", "stepClearance", "clearance", "effectA", "effectB", "bckGndColor",
                  "scaleBckGndColor", "lightColor", "darkColor", "frameColor", "framewidth"}));

    auto *b = make<TZDBargraph>();
    b->SetDenom("Tank");
    b->SetSource("#3*2");
    b->SetOutSource("#7");
    b->SetUnit("l");
    b->SetShowName(true);
    b->SetShowSource(true);
    b->SetShowUnit(true);
    b->SetMode(bmOut);
    b->SetOrientation(0);
    b->SetShowMarks(true);
    b->SetLeft(30);
    b->SetTop(40);
    b->SetWidth(220);
    b->SetMinScale(-2.5);
    b->SetMaxScale(40);
    b->SetStepQty(16);
    b->SetStepClearance(1);
    b->SetClearance({3, 4});
    b->SetEffectA(false);
    b->SetEffectB(true);
    b->SetBckGndColor(0x101010);
    b->SetScaleBckGndColor(0x202020);
    b->SetLightColor(0x00FF00);
    b->SetDarkColor(0x303030);
    b->SetFrameColor(0x404040);
    b->SetFrameWidth(3);
    const TFLSet &set = *TZDBargraph::ClassRecordSet();
    // The text and both geometries are captured before the instrument is destroyed, so the
    // reloaded one can be compared with them.
    const std::string text = set.WriteRecord(static_cast<TZDElement *>(b));
    const QRect geometry = b->geometry();
    const QRect graph = b->Graph->geometry();

    // Through a project file on disk, as saving and opening do.
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("bar.zand").toStdString();
    ASSERT_TRUE(WriteFileAtomically(path, text));
    TZDElement::DestroyInstrument(b);
    std::string back;
    ASSERT_TRUE(ReadProjectFile(path, back));
    // Loading this record gives an empty result, and exactly one instrument.
    EXPECT_TRUE(LoadProjectText(back).empty());
    ASSERT_EQ(host.list.size(), 1u); // its output is a formula, not a widget
    auto *l = static_cast<TZDBargraph *>(host.list.front());
    // Writing the reloaded instrument gives the same text, so no key was lost or changed.
    EXPECT_EQ(set.WriteRecord(static_cast<TZDElement *>(l)), text);
    EXPECT_EQ(l->geometry(), geometry);
    EXPECT_EQ(l->Graph->geometry(), graph);
    EXPECT_EQ(l->NameLabel->text(), "Tank =#3*2");
    EXPECT_EQ(l->MaxLabel->text(), "40l");

    // A copy holds the same values at the origin.
    auto *copy = static_cast<TZDBargraph *>(l->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    std::string copied = set.WriteRecord(static_cast<TZDElement *>(copy));
    const std::string at = "position x=30 y=40\n";
    std::string expected = text;
    expected.replace(expected.find(at), at.size(), "position x=0 y=0\n");
    EXPECT_EQ(copied, expected);
}

TEST_F(BargraphTest, HandWrittenRecordIsReadBack)
{
    // The record uses quoted strings, the words "in" and "horz", a decimal comma, and $-hex
    // colours.
    LoadProjectText("ZDBarGraph\n"
                    "denom \"Druck\"\n"
                    "inSource \"#2/10\"\n"
                    "outSource \"#9\"\n"
                    "unit \"hPa_too_long\"\n"
                    "showName true\n"
                    "showSource false\n"
                    "showUnit true\n"
                    "mode in\n"
                    "orientation horz\n"
                    "showMarks true\n"
                    "position x=12 y=34\n"
                    "size x=300 y=70\n"
                    "minScale 950,5\n"
                    "maxScale 1050\n"
                    "stepQty 25\n"
                    "stepClearance 0\n"
                    "clearance x=2 y=6\n"
                    "effectA false\n"
                    "effectB true\n"
                    "bckGndColor $00FFFFFF\n"
                    "scaleBckGndColor $00000000\n"
                    "lightColor $000000FF\n"
                    "darkColor $00400000\n"
                    "frameColor $0000FF00\n"
                    "framewidth 2\n");
    ASSERT_EQ(host.list.size(), 1u);
    auto *b = static_cast<TZDBargraph *>(host.list.front());
    TBargraph *g = b->Graph;
    EXPECT_EQ(b->Denom, "Druck");
    EXPECT_EQ(b->Source, "#2/10");
    EXPECT_EQ(b->OutSource(), "#9");
    // The unit is cut to its first ten characters.
    EXPECT_EQ(b->Unit, "hPa_too_lo");
    EXPECT_TRUE(b->ShowName);
    EXPECT_FALSE(b->ShowSource);
    EXPECT_TRUE(b->ShowUnit);
    EXPECT_EQ(b->GetMode(), bmIn);
    EXPECT_FALSE(g->Vertical);
    EXPECT_TRUE(b->ShowMarks);
    EXPECT_EQ(b->geometry(), QRect(12, 34, 300, 70));
    EXPECT_EQ(b->MinScale, 950.5);
    EXPECT_EQ(b->MaxScale, 1050);
    EXPECT_EQ(g->StepQty, 25);
    EXPECT_EQ(g->StepClearance, 0);
    EXPECT_EQ(b->GetClearance().X, 2);
    EXPECT_EQ(b->GetClearance().Y, 6);
    EXPECT_FALSE(g->EffectA);
    EXPECT_TRUE(g->EffectB);
    EXPECT_EQ(b->GetBckGndColor(), 0xFFFFFFu);
    EXPECT_EQ(g->ScaleBckGndColor, 0u);
    EXPECT_EQ(g->LightColor, 0x0000FFu);
    EXPECT_EQ(g->DarkColor, 0x400000u);
    EXPECT_EQ(b->FrameColor, 0x00FF00u);
    EXPECT_EQ(b->FrameWidth, 2);
    // Laid out for what was read: name row on top, labels below the bar.
    const int lh = b->LabelsHeight;
    EXPECT_GT(lh, 0);
    // With a frame of 2, the graph is 300 - 4 = 296 wide. Its top lies below the name row, and its
    // height loses the marks' row.
    EXPECT_EQ(b->Graph->geometry(),
              QRect(2, 2 + lh + 5, 296, 70 - (2 + lh + 5) - 2 - b->MarksHeight));
    EXPECT_EQ(b->MinLabel->text(), "950,5hPa_too_lo");
    EXPECT_EQ(b->MinLabel->pos(), QPoint(2 + 2, b->Graph->geometry().bottom() + 1));

    b->SetValue(1000);
    b->Refresh();
    // (1000 - 950.5) / (1050 - 950.5) = 49.5 / 99.5 ≈ 0.4975, and times 25 steps that is 12.44, so
    // 12 steps are lit.
    EXPECT_DOUBLE_EQ(g->Position, 49.5 / 99.5);
    // 12 of 25 touching steps, 292 pixels: steps of 11, the first 17 one longer.
    g->Paint();
    // 296 minus the clearance of 2 on each side leaves 292, and 292/25 = 11 rem 17, so the first
    // 17 steps are 12 long. The 12 lit steps cover x 2…145.
    EXPECT_EQ(g->StepSize, 11);
    const int mid = g->height() / 2;
    EXPECT_EQ(px(g, 2, mid), 0x0000FFu);
    EXPECT_EQ(px(g, 2 + 12 * 12 - 3, mid), 0x0000FFu);
    // The unlit steps' glow reaches back over the last lit one.
    EXPECT_EQ(px(g, 2 + 12 * 12 - 1, mid), 0x20007Fu);
    // x 146 is the first pixel of step 13, which is unlit.
    EXPECT_EQ(px(g, 2 + 12 * 12, mid), 0x400000u);
}
