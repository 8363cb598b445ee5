// SPDX-License-Identifier: GPL-3.0-or-later
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <sstream>
#include <system_error>

#include "core/uFileLoader.h"
#include "instTestUtil.h"
#include "noThreads.h"
#include "instruments/uFixedIntervalChartSource.h"
#include "instruments/uZDTimeChart.h"
#include "instruments/uZDXYChart.h"

namespace
{
class ChartTest : public InstrumentTest
{
protected:
    // Both chart types need their listings and records set up before any chart is made or loaded.
    // The surface gets a fixed size and is shown so plots have a real size and count as visible;
    // the hidden-sheet test hides and shows it again.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDTimeChart::InitListing();
        TZDTimeChart::InitRecord();
        TZDXYChart::InitListing();
        TZDXYChart::InitRecord();
        host.surface.resize(800, 600);
        host.surface.show();
    }

    // Samples as the tick thread would, `count` times, period by period.
    static void sample(TZDTimeChart *c, int count)
    {
        for (int i = 0; i < count; ++i) {
            // The tick time is the next sample instant in whole milliseconds. For example, Elapsed
            // 0 with the default period of 0.2 gives 200 ms, and Elapsed 0.4 gives 600. The
            // llround absorbs the float error of sums of 0.2, so each call advances by exactly one
            // period.
            const int64_t ms = std::llround((c->Elapsed() + c->SamplePeriod()) * 1000);
            c->SampleTick(ms);
        }
    }
    static QCPRange xRange(TZDChart *c) { return c->Plot->xAxis->range(); }
    // The user zooms in by turning the wheel over the plot.
    static void wheelZoom(TZDChart *c)
    {
        // The wheel event uses the plot's centre in local and global coordinates. An angle delta
        // of (0, 120) is one notch in the direction the tests treat as zooming in. sendEvent
        // delivers it synchronously, so Zoomed() can be checked right after.
        const QPointF at(c->Plot->width() / 2.0, c->Plot->height() / 2.0);
        QWheelEvent wheel(at, c->Plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c->Plot, &wheel);
    }
    static void doubleClick(TZDChart *c)
    {
        // A left double click at the plot centre; the zoom test shows it clears the zoom.
        QTest::mouseDClick(c->Plot, Qt::LeftButton, {}, c->Plot->rect().center());
    }
    static std::vector<std::string> recordKeys(const std::string &record)
    {
        // A record's first line is its tag, which is skipped. Every later line yields the text
        // before its first space. A line with no space yields the whole line, because find returns
        // npos and substr(0, npos) takes everything.
        std::vector<std::string> keys;
        std::istringstream in(record);
        std::string line;
        std::getline(in, line); // the tag
        while (std::getline(in, line))
            keys.push_back(line.substr(0, line.find(' ')));
        return keys;
    }
    // The chart a project text just created (its attached parts come after it).
    template <class T> T *loaded()
    {
        // The list is searched from the back and dynamic_cast skips other types. This way the
        // newest chart of type T is returned even when earlier charts of that type exist or
        // attached parts follow it. It returns nullptr when none matches.
        for (auto it = host.list.rbegin(); it != host.list.rend(); ++it)
            if (auto *t = dynamic_cast<T *>(*it)) return t;
        return nullptr;
    }
    // Writes the element through its own RecordSet, giving the same text LoadProjectText reads
    // back.
    static std::string record(TZDElement *el) { return el->RecordSet->WriteRecord(el); }
};
} // namespace

// ---- settings --------------------------------------------------------------------

TEST_F(ChartTest, CurveAndAxisCountsAreClamped)
{
    struct Case {
        int curves, axes, wantCurves, wantAxes;
    };
    // Three cases cover the clamps. (0,0) is raised to 1 curve and 1 axis. (12,7) is lowered to
    // the maximum of 10 curves and 6 axes. (-3,3) clamps a negative curve count to 1 and keeps 3
    // axes, which is in range.
    for (const Case c : {Case{0, 0, 1, 1}, Case{12, 7, 10, 6}, Case{-3, 3, 1, 3}}) {
        // Both concrete types go through the same TZDChart setters, so the clamping is checked for
        // each.
        for (TZDChart *chart :
             std::initializer_list<TZDChart *>{make<TZDTimeChart>(), make<TZDXYChart>()}) {
            chart->SetCurveQty(c.curves);
            chart->SetAxisQty(c.axes);
            EXPECT_EQ(chart->CurveQty(), c.wantCurves) << c.curves;
            EXPECT_EQ(chart->AxisQty(), c.wantAxes) << c.axes;
        }
    }
}

TEST_F(ChartTest, CurveOnAMissingAxisFallsBackToTheFirst)
{
    auto *c = make<TZDTimeChart>();
    c->SetAxisQty(6);
    c->SetCurveQty(2);
    // Axis numbers count from 1 here; curve i may sit on axes 1 to 6, as the record test shows.
    // Curve 1 gets axis 4, a value axis of its own, distinct from curve 0's.
    c->SetCurveAxis(1, 4);
    QCPAxis *fourth = c->Graph(1)->valueAxis();
    EXPECT_TRUE(fourth->visible());
    EXPECT_NE(fourth, c->Graph(0)->valueAxis());
    // With only two axes, axis 4 no longer exists. The curve is drawn on the first axis, shared
    // with curve 0, and the old axis is hidden rather than deleted, since it is compared again
    // below.
    c->SetAxisQty(2);
    EXPECT_EQ(c->ShownAxisOf(1), 0);
    EXPECT_EQ(c->Graph(1)->valueAxis(), c->Graph(0)->valueAxis());
    EXPECT_FALSE(fourth->visible());
    // The curve keeps its own axis and returns to it when the axis is back.
    c->SetAxisQty(4);
    // CurveAxis reports the stored setting. ShownAxisOf reports where the curve is drawn right
    // now; the two differ only while the stored axis is missing.
    EXPECT_EQ(c->CurveAxis(1), 4);
    EXPECT_EQ(c->Graph(1)->valueAxis(), fourth);
}

// ---- scrolling -------------------------------------------------------------------

TEST_F(ChartTest, WindowJumpsByWholeWidthsWhenSamplesReachItsEdge)
{
    auto *c = make<TZDTimeChart>();
    // The numbers below rest on the default period of 0.2 s and a default time window 20 s wide.
    ASSERT_DOUBLE_EQ(c->SamplePeriod(), 0.2);
    // 100 samples give keys up to 20.0, which is still inside 0..20, so the window does not move
    // yet.
    sample(c, 100);
    c->Refresh();
    EXPECT_EQ(c->WindowMin, 0);
    EXPECT_EQ(c->WindowMax, 20);
    // The 101st sample at 20.2 s passes WindowMax. The window moves by a whole width to 20..40
    // instead of scrolling smoothly.
    sample(c, 1);
    c->Refresh();
    EXPECT_EQ(c->WindowMin, 20);
    EXPECT_EQ(c->WindowMax, 40);
    EXPECT_EQ(xRange(c), QCPRange(20, 40));
    sample(c, 100);
    c->Refresh();
    EXPECT_EQ(c->WindowMin, 40);
    EXPECT_EQ(c->WindowMax, 60);
    // All 201 samples stay stored: points left of the window are not dropped when it jumps.
    EXPECT_EQ(c->PointCount(0), 201);
}

TEST_F(ChartTest, ZoomedWindowStaysAndCatchesUpAfterTheZoomIsReset)
{
    auto *c = make<TZDTimeChart>();
    // 50 samples of 0.2 s reach 10 s, inside the first window 0..20.
    sample(c, 50);
    c->Refresh();
    wheelZoom(c);
    ASSERT_TRUE(c->Zoomed());
    const QCPRange zoomed = xRange(c);
    EXPECT_LT(zoomed.size(), 20);
    // Two and a half window widths pass while the user looks at the zoomed part.
    for (int i = 0; i < 10; ++i) {
        sample(c, 25);
        c->Refresh();
    }
    // While zoomed, the visible range is left as the user set it, and WindowMax stays at 20 even
    // though 60 s have passed.
    EXPECT_EQ(xRange(c), zoomed);
    EXPECT_EQ(c->WindowMax, 20);
    doubleClick(c);
    EXPECT_FALSE(c->Zoomed());
    // After the zoom is cleared, a single Refresh puts the window at 40..60. That is the width
    // containing the elapsed 60 s (300 samples of 0.2 s).
    c->Refresh();
    EXPECT_EQ(c->WindowMin, 40);
    EXPECT_EQ(c->WindowMax, 60);
    EXPECT_EQ(xRange(c), QCPRange(40, 60));
}

TEST_F(ChartTest, ChangingTheTimeRangeKeepsTheTimeAndMovesTheWindowToIt)
{
    auto *c = make<TZDTimeChart>();
    // EditAxis(-1) edits the time axis. Setting Max to 30 makes windows 0..30, 30..60, 60..90.
    c->SetSource("#1");
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 30; });
    // 13 rounds of 25 samples of 0.2 s give 65 s, so the window holding 65 starts at 60.
    for (int i = 0; i < 13; ++i) { // 65 s, drawn every 5 s
        sample(c, 25);
        c->Refresh();
    }
    ASSERT_EQ(c->WindowMin, 60);
    // The range changes between two connections: the time goes on, the window
    // takes the new width where the samples are.
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 20; });
    // The range edit does not restart sampling: Elapsed is still 65. The window keeps its start at
    // 60 and only takes the new width of 20.
    EXPECT_DOUBLE_EQ(c->Elapsed(), 65);
    EXPECT_EQ(c->WindowMin, 60);
    EXPECT_EQ(c->WindowMax, 80);
    EXPECT_EQ(xRange(c), QCPRange(60, 80));
    // 100 more samples add 20 s, reaching 85 s. That is past 80, so the window jumps to 80..100
    // and the last key is 85.
    sample(c, 100);
    c->Refresh();
    EXPECT_EQ(c->WindowMin, 80);
    EXPECT_EQ(xRange(c), QCPRange(80, 100));
    EXPECT_DOUBLE_EQ(c->PointKeys(0).upper, 85);
}

TEST_F(ChartTest, AfterARangeChangeTheTickedSamplesStayInTheWindow)
{
    auto *c = make<TZDTimeChart>();
    c->SetSource("#1");
    // A period of 0.01 s and a window 0.3 s wide make the window jump several times within a short
    // real-time run.
    c->SetSamplePeriod(0.01);
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 0.3; });
    DynaFunctionManager().CompileAll();
    auto run = [&](double until) {
        // Connecting starts sampling on the tick thread. WaitFor polls and refreshes until Elapsed
        // passes the mark, then the terminal is disconnected so no more samples arrive.
        Terminal().Connect();
        ASSERT_TRUE(WaitFor([&] {
            c->Refresh();
            return c->Elapsed() > until;
        }));
        Terminal().Disconnect();
        // Each refresh moves the window by one width at most; let it catch up.
        for (int i = 0; i < 200; ++i)
            c->Refresh();
    };
    run(0.65);
    // The window width changes between two runs while earlier samples are still stored.
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 0.2; });
    const double before = c->Elapsed();
    run(before + 0.1);
    auto data = c->Graph(0)->data();
    // More than 0.75 s at 0.01 s per sample means more than 75 points. The loop after it requires
    // strictly rising keys, so no sample was stored twice or out of order across the range change.
    ASSERT_GT(data->size(), 75);
    for (auto it = data->constBegin() + 1; it != data->constEnd(); ++it)
        ASSERT_GT(it->key, (it - 1)->key);
    const double last = c->PointKeys(0).upper;
    // The newest point lies at the elapsed time and inside the current window, and the axis shows
    // exactly that window.
    EXPECT_DOUBLE_EQ(last, c->Elapsed());
    EXPECT_GE(last, c->WindowMin);
    EXPECT_LE(last, c->WindowMax);
    EXPECT_EQ(xRange(c), QCPRange(c->WindowMin, c->WindowMax));
}

TEST_F(ChartTest, MarkTextsAreRoundedToWhatTheStepNeeds)
{
    struct Case {
        double value, step;
        int decimals;
        const char *text;
    };
    // MarkText uses the configured decimal separator, so the expected texts use commas.
    SetDecimalSeparator(',');
    // The decimals follow the step, capped by axis.Decimal. A step of 3.33 needs one decimal,
    // giving 6,7, while 10 needs none. A step of 0.125 needs three. Decimal 0 allows none, so 2.5
    // gives 2. A tiny negative value prints as 0 with no minus sign. A step of 1e-9 switches to
    // exponent form.
    for (const Case k : {Case{std::round(20.0 / 3 * 1e12) / 1e12, 20.0 / 6, 20, "6,7"},
                         Case{10, 20.0 / 6, 20, "10"}, Case{0.125, 0.125, 20, "0,125"},
                         Case{2.5, 2.5, 0, "2"}, Case{-1e-13, 1, 20, "0"},
                         Case{1.0 / 3, 1.0 / 30, 20, "0,333"}, Case{3e-9, 1e-9, 20, "3E-9"}}) {
        TChartAxis axis;
        axis.Decimal = k.decimals;
        // The value is passed with the same step for both step arguments; the zoom test passes
        // them differently.
        EXPECT_EQ(TZDChart::MarkText(k.value, k.step, k.step, axis), k.text) << k.value;
    }
}

TEST_F(ChartTest, AxisMarksAreShortAndDoNotOverlap)
{
    struct Case {
        int width, height, xSpacing, ySpacing;
        double xMax;
    };
    // The sizes, spacings and ranges vary the crowding: a narrow 160-pixel plot, a low 120-pixel
    // one, and a wide one with a short 7 s range.
    for (const Case k : {Case{300, 200, 6, 5, 20}, Case{160, 200, 40, 5, 20},
                         Case{300, 120, 6, 50, 30}, Case{600, 400, 12, 9, 7}}) {
        auto *c = make<TZDTimeChart>();
        c->resize(k.width, k.height);
        c->EditAxis(-1, [&](TChartAxis &a) {
            a.Max = k.xMax;
            a.Spacing = k.xSpacing;
        });
        c->EditAxis(0, [&](TChartAxis &a) { a.Spacing = k.ySpacing; });
        // Two immediate replots are done before the tick vectors and labels are read.
        for (int i = 0; i < 2; ++i)
            c->Plot->replot(QCustomPlot::rpImmediateRefresh);
        // Only the time axis and curve 0's value axis are checked.
        for (QCPAxis *ax : {c->Plot->xAxis, c->Graph(0)->valueAxis()}) {
            const bool horizontal = ax->orientation() == Qt::Horizontal;
            const QVector<double> ticks = ax->tickVector();
            const QVector<QString> labels = ax->tickVectorLabels();
            ASSERT_GE(ticks.size(), 2) << k.width << "x" << k.height;
            const QFontMetrics fm(ax->tickLabelFont());
            for (qsizetype i = 0; i < ticks.size(); ++i) {
                EXPECT_LE(labels[i].size(), 5) << labels[i].toStdString();
                if (i == 0) continue;
                // Neighbouring marks must be at least half the sum of both label widths apart
                // horizontally, or one font height apart vertically, so no two labels overlap.
                const double apart = std::fabs(ax->coordToPixel(ticks[i]) -
                                               ax->coordToPixel(ticks[i - 1]));
                const double room = horizontal ? (fm.horizontalAdvance(labels[i]) +
                                                  fm.horizontalAdvance(labels[i - 1])) / 2.0
                                               : fm.height();
                EXPECT_GE(apart, room) << labels[i - 1].toStdString() << " "
                                       << labels[i].toStdString() << " " << k.width << "x"
                                       << k.height;
            }
        }
        // Each case destroys its chart so the next case starts with only its own chart in the
        // host.
        TZDElement::DestroyInstrument(c);
    }
}

// ---- control channel -------------------------------------------------------------

TEST_F(ChartTest, ControlChannelCommands)
{
    struct Case {
        const char *text;
        bool pointsLeft;
        bool timeRestarts;
    };
    // Reset empties the curves and restarts the time. "CLEAR all" empties them but keeps the time.
    // "status" and the empty text change nothing.
    for (const Case k : {Case{"Reset", false, true}, Case{"CLEAR all", false, false},
                         Case{"status", true, false}, Case{"", true, false}}) {
        auto *c = make<TZDTimeChart>();
        c->SetControlSource("#7");
        DynaFunctionManager().CompileAll();
        // 150 samples of 0.2 s reach 30 s, so the window is 20..40 before the command.
        sample(c, 150);
        c->Refresh();
        ASSERT_EQ(c->WindowMin, 20);
        const double elapsed = c->Elapsed();
        // The frame carries the command text on control channel 7.
        Terminal().ReceiveFrame("#7S" + std::string(k.text) + ";", nullptr, true);
        // The short wait lets the received frame be handled, and ProcessZDRequests then runs the
        // requests it queued to the chart.
        QTest::qWait(50);
        ProcessZDRequests();
        EXPECT_EQ(c->PointCount(0) > 0, k.pointsLeft) << k.text;
        if (k.timeRestarts) {
            EXPECT_EQ(c->Elapsed(), 0) << k.text;
            EXPECT_EQ(c->WindowMin, 0) << k.text;
            EXPECT_EQ(xRange(c), QCPRange(0, 20)) << k.text;
        } else {
            EXPECT_EQ(c->Elapsed(), elapsed) << k.text;
            EXPECT_EQ(c->WindowMin, 20) << k.text;
        }
        TZDElement::DestroyInstrument(c);
    }
}

TEST_F(ChartTest, CurvesThatCompileAreDrawnWhateverTheFirstCurve)
{
    // The first curve gets an empty formula, a formula that does not compile, and a valid one. The
    // other curve must be drawn in all three cases.
    for (const char *first : {"", "#1+", "#1"}) {
        auto *c = make<TZDTimeChart>();
        c->SetCurveQty(2);
        c->SetSource(first);
        c->SetCurveSource(1, "#1*2");
        DynaFunctionManager().CompileAll();
        // Channel 1 is set to 3, so curve 1, which draws #1*2, must show only the value 6.
        Terminal().ReceiveFrame("#1F3;", nullptr, true);
        // The hub's refresh tick, as while connected, drains the samples of each round.
        for (int round = 0; round < 3; ++round) {
            sample(c, 10);
            Terminal().RefreshTick();
            // Each round adds 10 samples and the refresh tick moves them to the curves, so curve 1
            // holds 10, 20 and then 30 points.
            ASSERT_EQ(c->PointCount(1), 10 * (round + 1)) << first;
        }
        bool found = false;
        const QCPRange second = c->Graph(1)->data()->valueRange(found);
        EXPECT_EQ(second, QCPRange(6, 6)) << first;
        // The first curve keeps the time; without a valid formula it draws no line.
        ASSERT_EQ(c->PointCount(0), 30) << first;
        const bool valid = std::string(first) == "#1";
        for (auto it = c->Graph(0)->data()->constBegin(); it != c->Graph(0)->data()->constEnd();
             ++it)
            ASSERT_EQ(std::isnan(it->value), !valid) << first;
        TZDElement::DestroyInstrument(c);
    }
}

TEST_F(ChartTest, XYCommandsBothDeleteAllPoints)
{
    for (const char *cmd : {"clear", "Reset"}) {
        auto *c = make<TZDXYChart>();
        // Channel 1 is X, channel 2 is Y for curve 0, and channel 8 carries commands.
        c->SetSource("#1");
        c->SetCurveSource(0, "#2");
        c->SetControlSource("#8");
        DynaFunctionManager().CompileAll();
        // Y is set before any X, so each of the five X frames adds a point.
        Terminal().ReceiveFrame("#2F1;", nullptr, true);
        for (int i = 0; i < 5; ++i)
            Terminal().ReceiveFrame("#1F" + std::to_string(i) + ";", nullptr, true);
        c->Refresh();
        ASSERT_EQ(c->PointCount(0), 5);
        Terminal().ReceiveFrame("#8S" + std::string(cmd) + ";", nullptr, true);
        // The command is handled asynchronously, so WaitFor polls until the points are gone.
        ASSERT_TRUE(WaitFor([&] { return c->PointCount(0) == 0; })) << cmd;
        TZDElement::DestroyInstrument(c);
    }
}

// ---- sampling on the tick thread -------------------------------------------------

TEST_F(ChartTest, ReconnectContinuesWithoutAGap)
{
    auto *c = make<TZDTimeChart>();
    // At 0.01 s per sample, 20 points arrive within a fraction of a second of real time.
    c->SetSamplePeriod(0.01);
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    ASSERT_TRUE(WaitFor([&] {
        c->Refresh();
        return c->PointCount(0) >= 20;
    }));
    Terminal().Disconnect();
    c->Refresh();
    // The last key before the pause is the point the resumed samples must continue from.
    const double before = c->PointKeys(0).upper;
    QTest::qWait(1000);
    Terminal().Connect();
    ASSERT_TRUE(WaitFor([&] {
        c->Refresh();
        // Waiting until keys pass before + 0.1 makes sure enough samples after the reconnect are
        // stored for the gap check.
        return c->PointKeys(0).upper > before + 0.1;
    }));
    Terminal().Disconnect();
    c->Refresh();
    // Elapsed seconds leave out the second spent disconnected.
    double largest = 0;
    auto data = c->Graph(0)->data();
    for (auto it = data->constBegin() + 1; it != data->constEnd(); ++it)
        largest = std::max(largest, it->key - (it - 1)->key);
    // Without skipping the disconnected second, the gap at the reconnect would be about 1 s, far
    // over the 0.5 s bound.
    EXPECT_LT(largest, 0.5);
}

TEST_F(ChartTest, EverySampleAtOneMillisecondReachesTheCurves)
{
    auto *c = make<TZDTimeChart>();
    c->SetCurveQty(3);
    c->SetSource("#1");
    c->SetCurveSource(1, "#1*2");
    // A constant formula checks that curve 2 gets a value on each sample, not only when a channel
    // changes.
    c->SetCurveSource(2, "3");
    c->SetSamplePeriod(0.001);
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    // A slow refresh: a second between two drains, far more than the buffer's step.
    for (int round = 0; round < 3; ++round) {
        // Samples build up for a whole second at 1 ms before each drain, so about 1000 samples
        // wait per refresh.
        QTest::qWait(1000);
        Terminal().ReceiveFrame("#1F" + std::to_string(round) + ";", nullptr, true);
        c->Refresh();
    }
    Terminal().Disconnect();
    c->Refresh();
    // The number of samples taken is Elapsed divided by the period. About 3 s at 1 ms gives
    // roughly 3000, which must be over 1000.
    const int taken = static_cast<int>(std::lround(c->Elapsed() / c->SamplePeriod()));
    ASSERT_GT(taken, 1000);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c->PointCount(i), taken) << i;
    auto data = c->Graph(0)->data();
    for (auto it = data->constBegin() + 1; it != data->constEnd(); ++it)
        ASSERT_GE(it->key, (it - 1)->key);
    bool found = false;
    // The lowest value of curve 2 is its constant 3.
    EXPECT_EQ(c->Graph(2)->data()->valueRange(found).lower, 3);
}

TEST_F(ChartTest, DestroyingARunningChartEndsItsTicks)
{
    auto *c = make<TZDTimeChart>();
    c->SetSource("#1+1");
    c->SetSamplePeriod(0.001);
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    // The chart must be sampling on the tick thread when it is destroyed.
    ASSERT_TRUE(WaitFor([&] { return c->Elapsed() > 0.05; }));
    TZDElement::DestroyInstrument(c);
    // Frames keep arriving; nothing may reach the chart any more.
    for (int i = 0; i < 20; ++i) {
        // Nothing is checked after destroying the chart. The test passes when these frames and the
        // ticking end without touching the destroyed chart.
        Terminal().ReceiveFrame("#1F" + std::to_string(i) + ";", nullptr, true);
        QTest::qWait(5);
    }
    Terminal().Disconnect();
}

// A chart on a sheet out of view keeps every sample but draws nothing; once its sheet
// is shown it draws them all. A thousand charts on other sheets cost no drawing.
TEST_F(ChartTest, ChartOnAHiddenSheetStoresSamplesAndDrawsThemWhenShown)
{
    auto *c = make<TZDTimeChart>();
    c->SetSource("#1");
    DynaFunctionManager().CompileAll();
    int replots = 0;
    // The counter is bumped after each finished replot of the plot, and the connection dies with
    // the chart.
    QObject::connect(c->Plot, &QCustomPlot::afterReplot, c, [&] { ++replots; });
    // Pending events are handled and the counter reset only after hiding, so replots from before
    // the hide are not counted.
    QApplication::processEvents();
    host.surface.hide();
    replots = 0;
    for (int round = 1; round <= 3; ++round) {
        sample(c, 80);
        c->Refresh();
        QApplication::processEvents();
        // 80 samples per round are stored while hidden: 80, 160, 240.
        EXPECT_EQ(c->PointCount(0), round * 80);
    }
    EXPECT_EQ(replots, 0);
    host.surface.show();
    // Showing the sheet again must cause a replot on its own, without another Refresh.
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return replots > 0;
    }));
    EXPECT_EQ(c->Graph(0)->data()->size(), 240);
    // The window followed the samples meanwhile: 240 samples of 0.2 s reach 40..60.
    EXPECT_EQ(xRange(c).lower, 40);
    EXPECT_EQ(xRange(c).upper, 60);
}

// No thread can be had for the sampling when the chart starts: the chart shows a red
// frame and a tooltip saying why, tells the terminal once, and the program goes on. At
// the next connect, with threads to be had again, it samples. The chart ticks on a
// scheduler of its own here, whose thread has not started yet.
TEST_F(ChartTest, ChartThatCannotSampleShowsARedFrameAndSaysWhy)
{
    // This scheduler is never started in the test. The chart's ticker is replaced by a timer on
    // it, with each tick calling SampleTick just as the tick thread would.
    TTickScheduler scheduler;
    auto *c = make<TZDTimeChart>();
    c->SetSource("#1");
    c->SetSamplePeriod(0.01);
    c->Ticker = std::make_unique<TCompareTimer>(scheduler);
    c->Ticker->SetOnTick([c](int64_t ms) { c->SampleTick(ms); });
    DynaFunctionManager().CompileAll();
    // The usual pen colour is kept to check that DisconnectNotify restores it.
    const uint32_t normal = c->FrameShape->PenColor();
    // The expected reason is the standard message for EAGAIN, the error the test expects when no
    // thread can be started.
    const std::string reason = std::error_code(EAGAIN, std::generic_category()).message();
    testing::internal::CaptureStderr();
    {
        TNoThreadsScope noThreads;
        // Without the scope's restriction the test cannot run. It ends stderr capture and destroys
        // the chart before skipping, so the capture does not stay open and nothing is left in the
        // host.
        if (!noThreads.Active()) {
            testing::internal::GetCapturedStderr();
            TZDElement::DestroyInstrument(c);
            GTEST_SKIP() << "needs root to drop to an unprivileged user";
        }
        c->ConnectNotify();
        // Two connects with the same cause must print and report only one line, as the two
        // comparisons below show.
        c->ConnectNotify(); // the same cause again: no second line
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "Zeitdiagramm: Abtastung kann nicht starten: " + reason + "\n");
    EXPECT_EQ(host.notices,
              std::vector<std::string>{"Zeitdiagramm: Abtastung kann nicht starten: " + reason});
    EXPECT_TRUE(c->SamplingFault());
    EXPECT_EQ(c->FrameShape->PenColor(), 0x0000FFu);
    EXPECT_EQ(c->toolTip().toStdString(), "Abtastung kann nicht starten: " + reason);
    c->ShowCompileState(); // the fault outlasts the compile-state display
    EXPECT_EQ(c->FrameShape->PenColor(), 0x0000FFu);
    // The ticker never started, so no samples are taken while the fault holds.
    EXPECT_FALSE(c->Ticker->Running());

    // Disconnecting clears the fault, the frame colour and the tooltip, so the next connect starts
    // fresh.
    c->DisconnectNotify();
    EXPECT_FALSE(c->SamplingFault());
    EXPECT_EQ(c->FrameShape->PenColor(), normal);
    EXPECT_TRUE(c->toolTip().isEmpty());
    // The no-threads scope has ended, so this connect can start the ticker and samples arrive.
    c->ConnectNotify();
    EXPECT_FALSE(c->SamplingFault());
    ASSERT_TRUE(WaitFor([&] { return c->Elapsed() > 0.05; }));
    c->DisconnectNotify();
    TZDElement::DestroyInstrument(c);
}

// ---- XY points -------------------------------------------------------------------

TEST_F(ChartTest, XYPointOnlyWhenTheXFormulaChanges)
{
    auto *c = make<TZDXYChart>();
    c->SetCurveQty(2);
    c->SetSource("#1");
    c->SetCurveSource(0, "#2");
    c->SetCurveSource(1, "#2*10");
    DynaFunctionManager().CompileAll();
    // Y alone makes no point: with no X value yet, the curve stays empty.
    Terminal().ReceiveFrame("#2F5;", nullptr, true);
    c->Refresh();
    EXPECT_EQ(c->PointCount(0), 0);
    // Points are made when X arrives. X=3 takes Y=5 to give (3,5). Y=6 arrives, then X=4 gives
    // (4,6). Curve 1 draws Y*10, so its second point is 60.
    Terminal().ReceiveFrame("#1F3;", nullptr, true);
    Terminal().ReceiveFrame("#2F6;", nullptr, true);
    Terminal().ReceiveFrame("#1F4;", nullptr, true);
    c->Refresh();
    ASSERT_EQ(c->PointCount(0), 2);
    ASSERT_EQ(c->PointCount(1), 2);
    auto first = c->Curve(0)->data()->constBegin();
    EXPECT_EQ(first->key, 3);
    EXPECT_EQ(first->value, 5);
    EXPECT_EQ((first + 1)->key, 4);
    EXPECT_EQ((first + 1)->value, 6);
    EXPECT_EQ((c->Curve(1)->data()->constBegin() + 1)->value, 60);
}

TEST_F(ChartTest, XYCurveStartsAtItsFirstYValueAtStartAndAfterValuesAreDeleted)
{
    auto *c = make<TZDXYChart>();
    c->SetCurveQty(2);
    c->SetSource("#1");
    c->SetCurveSource(0, "#2");
    c->SetCurveSource(1, "#3");
    DynaFunctionManager().CompileAll();
    // The peer sends X before Y; curve 2's channel never arrives.
    auto run = [&](double from) {
        // Each step sends X and then its Y. From 1 this gives X1, Y10, X2, Y20, X3, Y30, so the
        // points are (2,10) and (3,20).
        for (double x = from; x < from + 3; ++x) {
            Terminal().ReceiveFrame("#1F" + std::to_string(int(x)) + ";", nullptr, true);
            Terminal().ReceiveFrame("#2F" + std::to_string(int(x) * 10) + ";", nullptr, true);
        }
        c->Refresh();
    };
    for (const char *when : {"start", "after Werte löschen"}) {
        // The first pass starts at X=1, the pass after the reset at X=5, giving (6,50) and (7,60).
        const double from = when[0] == 's' ? 1 : 5;
        if (when[0] == 'a') {
            // What "Werte löschen" does: channels to 0, then every instrument's reset.
            Terminal().ResetValues();
            host.ForAllInstruments([](TZDElement *el) { el->ResetValue(); });
            ASSERT_EQ(c->PointCount(0), 0);
        }
        run(from);
        // Each X takes the Y of the X before it, but the first X has no Y yet.
        ASSERT_EQ(c->PointCount(0), 2) << when;
        auto p = c->Curve(0)->data()->constBegin();
        EXPECT_EQ(p->key, from + 1) << when;
        EXPECT_EQ(p->value, from * 10) << when;
        EXPECT_EQ((p + 1)->value, (from + 1) * 10) << when;
        // Curve 1 reads channel 3, which never gets a frame, so it gets no points even though X
        // changes.
        EXPECT_EQ(c->PointCount(1), 0) << when;
    }
}

// The marks of every axis stay within its visible range whatever the zoom, so no mark
// text stands beside the plot.
TEST_F(ChartTest, MarksStayInsideThePlotAfterWheelZoom)
{
    struct Case {
        const char *name;
        int turns; // wheel notches, positive zooms in
        double xMin, xMax;
    };
    for (const Case &k : {Case{"in", 1, 0, 20}, Case{"in twice", 2, 0, 20},
                          Case{"out", -1, 0, 20}, Case{"in, negative range", 1, -100, 20}}) {
        auto *c = make<TZDXYChart>();
        c->resize(400, 300);
        c->EditAxis(-1, [&](TChartAxis &a) {
            a.Min = k.xMin;
            a.Max = k.xMax;
        });
        c->EditAxis(0, [](TChartAxis &a) { a.Min = -100; a.Max = 10; });
        // The zoom point is off centre, so the new ranges are not symmetric around the old ones.
        const QPointF at(c->Plot->width() / 2.0 + 17, c->Plot->height() / 2.0 - 11);
        for (int i = 0; i < std::abs(k.turns); ++i) {
            QWheelEvent wheel(at, c->Plot->mapToGlobal(at), QPoint(),
                              QPoint(0, k.turns > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(c->Plot, &wheel);
        }
        ASSERT_TRUE(c->Zoomed()) << k.name;
        c->Plot->replot(QCustomPlot::rpImmediateRefresh);
        // All visible axes of the axis rect are checked, not just the time axis and the first
        // value axis.
        for (QCPAxis *ax : c->Plot->axisRect()->axes()) {
            if (!ax->visible()) continue;
            const QCPRange r = ax->range();
            // A mark counts as inside when it lies within a billionth of the range's size of the
            // bounds, allowing for floating-point error.
            const double noise = r.size() * 1e-9;
            ASSERT_FALSE(ax->tickVector().isEmpty()) << k.name;
            for (double v : ax->tickVector())
                EXPECT_TRUE(v >= r.lower - noise && v <= r.upper + noise)
                    << k.name << ": mark " << v << " outside " << r.lower << ".." << r.upper;
        }
        TZDElement::DestroyInstrument(c);
    }
}

TEST_F(ChartTest, XYPointsKeepTheirOrderAndAreBounded)
{
    auto *c = make<TZDXYChart>();
    // X runs backwards: a parametric curve keeps the order the points came in.
    const int total = TZDXYChart::MaxPoints + TZDXYChart::PointChunk / 2;
    for (int i = 0; i < total; ++i) {
        // X runs from total down to 1. The checks show the points are kept in arrival order, not
        // sorted by key.
        c->SetValue(total - i);
        // Refreshing every 100000 values moves points to the curve in batches, as the UI would.
        if (i % 100000 == 0) c->Refresh();
    }
    c->Refresh();
    // Once the count passes MaxPoints, a whole chunk of the oldest points is dropped. That leaves
    // MaxPoints + K/2 - K for a chunk of size K.
    EXPECT_EQ(c->PointCount(0), total - TZDXYChart::PointChunk);
    auto data = c->Curve(0)->data();
    // The oldest remaining point is the (K+1)-th fed, whose X is total - K.
    EXPECT_EQ(data->constBegin()->key, total - TZDXYChart::PointChunk);
    EXPECT_EQ((data->constEnd() - 1)->key, 1);
}

TEST_F(ChartTest, LineVisibleSwitchesTheConnectingLinesOfAllCurves)
{
    auto *c = make<TZDXYChart>();
    EXPECT_TRUE(c->LineVisible());
    c->SetLineVisible(false);
    EXPECT_FALSE(c->LineVisible());
    // The setting applies to every possible curve, including those beyond CurveQty.
    for (int i = 0; i < ChartMaxCurves; ++i)
        EXPECT_EQ(c->Curve(i)->lineStyle(), QCPCurve::lsNone) << i;
    // The record stores the switch under its own key, and the loaded copy reads it back.
    EXPECT_NE(record(c).find("\nlineVisible false\n"), std::string::npos);
    LoadProjectText(record(c));
    auto *copy = loaded<TZDXYChart>();
    ASSERT_NE(copy, c);
    EXPECT_FALSE(copy->LineVisible());
}

// ---- marks -----------------------------------------------------------------------

TEST_F(ChartTest, MarksAndDecimalsFollowTheZoom)
{
    // The source divides whatever range it is given into 5 equal intervals, not only its own
    // 0..10.
    TFixedIntervalChartSource s;
    s.Min = 0;
    s.Max = 10;
    s.Intervals = 5;
    struct Case {
        double lo, hi, step;
        std::vector<double> marks;
    };
    for (const Case &k :
         {Case{0, 10, 2, {0, 2, 4, 6, 8, 10}}, Case{0, 1, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}},
          Case{3, 4, 0.2, {3, 3.2, 3.4, 3.6, 3.8, 4}}, Case{0, 100, 20, {0, 20, 40, 60, 80, 100}},
          Case{5, 5, 0, {}}}) {
        double step = 0;
        EXPECT_EQ(s.Marks(k.lo, k.hi, &step), k.marks) << k.lo << ".." << k.hi;
        if (!k.marks.empty()) {
            EXPECT_DOUBLE_EQ(step, k.step) << k.lo << ".." << k.hi;
        }
    }
    TChartAxis axis;
    axis.Decimal = 1;
    axis.FixDecimal = true;
    SetDecimalSeparator(',');
    // The second argument appears to be the unzoomed step and the third the current one. With
    // Decimal 1 fixed, step 2 keeps one decimal (4,0). A step of 0.2 adds one more (3,20). A
    // coarser step of 20 still keeps the fixed one (20,0).
    EXPECT_EQ(TZDChart::MarkText(4, 2, 2, axis), "4,0");
    EXPECT_EQ(TZDChart::MarkText(3.2, 2, 0.2, axis), "3,20");
    EXPECT_EQ(TZDChart::MarkText(20, 2, 20, axis), "20,0");
}

// ---- records ---------------------------------------------------------------------

TEST_F(ChartTest, TimeChartRecordWithAllCurvesAndAxesRoundTrips)
{
    auto *c = make<TZDTimeChart>();
    c->SetCurveQty(10);
    c->SetAxisQty(6);
    for (int i = 0; i < ChartMaxCurves; ++i) {
        c->SetCurveSource(i, "#" + std::to_string(i + 1) + "*2");
        // Each curve gets a distinct colour, a strength of 1 to 4, and an axis of 1 to 6.
        c->SetCurveColor(i, 0x010203u * static_cast<uint32_t>(i + 1));
        c->SetCurveStrength(i, i % 4 + 1);
        c->SetCurveAxis(i, i % 6 + 1);
    }
    for (int n = 0; n < ChartMaxAxes; ++n)
        c->EditAxis(n, [n](TChartAxis &a) {
            a.Titel = "Achse " + std::to_string(n);
            // Even axes are left and odd axes right, so axis 5 ends up on the right with Max 10.5
            // + 5 = 15.5.
            a.Left = n % 2 == 0;
            a.Min = -n;
            a.Max = 10.5 + n;
            a.Decimal = n;
            a.ScaleFont.Size = 7 + n;
        });
    c->SetSamplePeriod(0.05);
    c->SetControlSource("#9");
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 60; });
    const std::string text = record(c);
    const std::vector<std::string> keys = recordKeys(text);
    std::vector<std::string> want = {"denom", "curveQty"};
    // A part with '#' has the curve number put in its place, so "curve#Color" becomes curve3Color
    // for i = 3. A part without '#' gets the number appended, as in source3.
    for (const char *part : {"source", "curve#Color", "curve#Strength"})
        for (int i = 1; i <= 10; ++i) {
            std::string k = part;
            const auto at = k.find('#');
            want.push_back(at == std::string::npos ? k + std::to_string(i)
                                                   : k.replace(at, 1, std::to_string(i)));
        }
    for (const char *k :
         {"unit",           "position",       "size",           "showName",     "showUnit",
          "dutycycle",      "useTimeDate",    "controlSource",  "font",         "bckGndColor",
          "curveBackColor", "frameColor",     "framewidth",     "xAxisTitle",   "showXAchsLabel",
          "scaleTMin",      "scaleTMax",      "spacingX",       "axisXDecimal", "axisXFixDecimal",
          "xAxisColor",     "xAxisLabelFont", "xAxisTitleFont", "axisQty"})
        want.push_back(k);
    for (int n = 1; n <= 6; ++n)
        for (const char *k : {"Titel", "ShowLabel", "Left", "YMin", "YMax", "YSpacing", "Decimal",
                              "FixDecimal", "color", "ScaleFont", "TitelFont"})
            want.push_back("axis" + std::to_string(n) + k);
    for (int i = 1; i <= 10; ++i)
        want.push_back("curve" + std::to_string(i) + "axis");
    // The record writes keys in this exact order: curve sources and looks first, then the
    // chart-wide keys, then each axis, then each curve's axis.
    EXPECT_EQ(keys, want);

    LoadProjectText(text);
    auto *copy = loaded<TZDTimeChart>();
    ASSERT_NE(copy, c);
    // Writing the loaded copy gives the same text, so every key read back into the same setting.
    EXPECT_EQ(record(copy), text);
    EXPECT_EQ(copy->CurveSource(9), "#10*2");
    EXPECT_EQ(copy->AxisSettings(5).Max, 15.5);
    EXPECT_FALSE(copy->AxisSettings(5).Left);
    EXPECT_EQ(copy->SamplePeriod(), 0.05);
    // WindowMax comes from the time axis Max of 60, so the window is restored from the record.
    EXPECT_EQ(copy->WindowMax, 60);
}

TEST_F(ChartTest, RecordsLeaveOutTheKeysOfMissingCurvesAndAxes)
{
    for (TZDChart *c :
         std::initializer_list<TZDChart *>{make<TZDTimeChart>(), make<TZDXYChart>()}) {
        // All curves and axes are created first and then removed, so the record must drop settings
        // that once existed.
        c->SetCurveQty(10);
        c->SetAxisQty(6);
        c->SetCurveQty(2);
        c->SetAxisQty(1);
        // Curve 2 is put on the only remaining axis, so its axis key stays while curve 10's is
        // gone.
        c->SetCurveAxis(1, 1);
        const std::string text = record(c);
        const std::vector<std::string> keys = recordKeys(text);
        auto has = [&](const std::string &k) {
            return std::find(keys.begin(), keys.end(), k) != keys.end();
        };
        const bool xy = dynamic_cast<TZDXYChart *>(c) != nullptr;
        // The XY chart writes its curve formulas under sourceY, the time chart under source.
        const std::string src = xy ? "sourceY" : "source";
        EXPECT_TRUE(has(src + "2"));
        EXPECT_FALSE(has(src + "3"));
        EXPECT_TRUE(has("curve2Color"));
        EXPECT_FALSE(has("curve3Strength"));
        EXPECT_TRUE(has("axis1TitelFont"));
        EXPECT_FALSE(has("axis2Titel"));
        EXPECT_TRUE(has("curve2axis"));
        EXPECT_FALSE(has("curve10axis"));
        LoadProjectText(text);
        auto *copy = loaded<TZDChart>();
        ASSERT_NE(copy, c);
        EXPECT_EQ(copy->CurveQty(), 2);
        EXPECT_EQ(record(copy), text);
    }
}

TEST_F(ChartTest, CurveSettingsShowOnlyForExistingCurves)
{
    auto *c = make<TZDTimeChart>();
    c->SetCurveQty(3);
    int shown = 0;
    int curveLines = 0;
    // The listing has one curve entry, with its own sub-listing, for each of the 10 possible
    // curves, but only entries for existing curves are visible.
    for (const TEntryDesc &e : c->GetListing()->Entries)
        if (e.Kind == TEEKind::EingColSub) {
            ++curveLines;
            ASSERT_TRUE(e.SubListing);
            if (e.Visible(static_cast<const TZDElement *>(c))) ++shown;
        }
    EXPECT_EQ(curveLines, 10);
    EXPECT_EQ(shown, 3);
}

TEST_F(ChartTest, TimeAxisSettingsShowTheRangeSecond)
{
    auto *c = make<TZDTimeChart>();
    // The entry of the main listing that opens a sub-listing, by its caption.
    auto subOf = [](const TListingDesc &l, const std::string &caption) -> const TListingDesc * {
        for (const TEntryDesc &e : l.Entries)
            if (e.SubListing && e.Caption.German == caption) return e.SubListing;
        return nullptr;
    };
    const TListingDesc *axes = subOf(*c->GetListing(), "Achseneinstellungen");
    ASSERT_TRUE(axes);
    const TListingDesc *time = subOf(*axes, "Einstellungen Zeitachse");
    ASSERT_TRUE(time);
    std::vector<std::string> captions;
    for (const TEntryDesc &e : time->Entries)
        if (e.Kind != TEEKind::Titel && e.Kind != TEEKind::Linie)
            captions.push_back(e.Caption.German);
    EXPECT_EQ(captions, (std::vector<std::string>{"Achsentitel", "Zeitskala X", "Skalenteilung",
                                                  "Nachkommastellen", "Feste Kommastellen",
                                                  "Achsfarbe", "Skalenbeschriftung",
                                                  "Titelschriftart"}));
}

// ---- thinned XY drawing ----------------------------------------------------------

namespace
{
// Draws a path as QCPPainter does for an aliased one-pixel pen: each step a line
// between the rounded ends; a NaN point starts a new part.
QImage drawPath(const QVector<QPointF> &path, QSize size)
{
    // The image starts white, and lines drawn in black show every pixel a path touches.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // A pen of width 0 is Qt's one-pixel cosmetic pen. A QPainter on a QImage does not antialias
    // unless asked, so each line is aliased.
    p.setPen(QPen(Qt::black, 0));
    for (qsizetype i = 1; i < path.size(); ++i) {
        const QPointF a = path[i - 1];
        const QPointF b = path[i];
        if (std::isnan(a.x()) || std::isnan(b.x())) continue;
        // toLine rounds both ends to whole pixels before drawing, as the aliased plot drawing
        // does.
        p.drawLine(QLineF(a, b).toLine());
    }
    return img;
}

int differingPixels(const QImage &a, const QImage &b)
{
    // Images of different sizes return -1, which never equals the 0 the tests expect.
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A random walk of sub-pixel steps with jumps, gaps and spikes, some out of the area.
QVector<QPointF> trickyPixelPath(int count)
{
    QVector<QPointF> path;
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        // A fixed seed and a linear congruential step make the path the same on every run. The top
        // 24 bits divided by 2^24 give a value in [0, 1).
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    QPointF p(100, 50);
    for (int i = 0; i < count; ++i) {
        // Each step moves at most 0.7 pixels per axis, so most consecutive points round to the
        // same or a neighbouring pixel.
        p += QPointF((rnd() - 0.5) * 1.4, (rnd() - 0.5) * 1.4);
        // The clamp stops below 199.4 and 99.4 so rounding keeps the walk on pixels 0..199 and
        // 0..99. Spikes and jumps can still leave the area.
        p.setX(std::clamp(p.x(), 0.0, 199.4));
        p.setY(std::clamp(p.y(), 0.0, 99.4));
        // At i = 0 all three conditions hold, so the path starts with a NaN, then a spike, then
        // the walk.
        if (i % 9973 == 0) path.push_back(QPointF(qQNaN(), qQNaN()));
        // A point 40 pixels higher is inserted; near the top edge its y is negative, outside the
        // area.
        if (i % 5003 == 0) path.push_back(QPointF(p.x(), p.y() - 40)); // a spike
        if (i % 20011 == 0) p = QPointF(rnd() * 200, rnd() * 100);    // a jump
        path.push_back(p);
    }
    return path;
}
} // namespace

TEST_F(ChartTest, ThinnedPixelPathKeepsOrderExtremesAndEveryPixel)
{
    const QRect area(0, 0, 200, 100);
    const QVector<QPointF> path = trickyPixelPath(200000);
    // One thinner gets the whole path at once. The other gets it in pieces, and both outputs must
    // pass the same checks.
    TPixelPathThinner whole(area);
    whole.Feed(path);
    TPixelPathThinner parts(area);
    for (qsizetype from = 0; from < path.size(); from += 7777) {
        // Parts overlap by one point, as the curve feeds the points it added.
        const qsizetype start = std::max<qsizetype>(0, from - 1);
        // Break before each piece; since the pieces overlap by one point, no line between pieces
        // is lost.
        parts.Break();
        parts.Feed(path.mid(start, from + 7777 - start));
    }
    for (const TPixelPathThinner *t : {&whole, &parts}) {
        const QVector<QPointF> &out = t->Path();
        int lines = 0;
        for (qsizetype i = 1; i < out.size(); ++i)
            lines += !std::isnan(out[i - 1].x()) && !std::isnan(out[i].x());
        // At most one line per pixel of the area, and a few for the jumps and spikes.
        EXPECT_LT(lines, area.width() * area.height() + 1000);
        // Every kept point is a point of the path, in the path's order.
        qsizetype at = 0;
        for (const QPointF &q : out) {
            if (std::isnan(q.x())) continue;
            // The scan position never goes back, so each kept point must be found after the one
            // before it in the path.
            while (at < path.size() && path[at] != q)
                ++at;
            ASSERT_LT(at, path.size()) << "a kept point out of order or not in the path";
        }
        // The extremes of the path inside the area are kept.
        auto extremes = [&](const QVector<QPointF> &pts) {
            int lo = INT_MAX, hi = INT_MIN, top = INT_MAX, bottom = INT_MIN;
            for (const QPointF &q : pts) {
                if (std::isnan(q.x())) continue;
                const QPoint r = q.toPoint();
                // Only points that round to a pixel inside the area count toward the extremes.
                if (!area.contains(r)) continue;
                lo = std::min(lo, r.x());
                hi = std::max(hi, r.x());
                top = std::min(top, r.y());
                bottom = std::max(bottom, r.y());
            }
            return std::array<int, 4>{lo, hi, top, bottom};
        };
        EXPECT_EQ(extremes(out), extremes(path));
        // Drawing the thinned path must touch exactly the same pixels as drawing the whole path.
        EXPECT_EQ(differingPixels(drawPath(out, area.size()), drawPath(path, area.size())), 0);
    }
}

TEST_F(ChartTest, XYChartDrawsTheThinnedPathLikeTheFullOneAndKeepsItsData)
{
    auto *c = make<TZDXYChart>();
    c->resize(420, 320);
    c->SetCurveQty(2);
    c->EditAxis(-1, [](TChartAxis &a) {
        a.Min = -1.2;
        a.Max = 1.2;
    });
    c->EditAxis(0, [](TChartAxis &a) {
        a.Min = -1.5;
        a.Max = 1.5;
    });
    // Two dense curves that cross and retrace themselves, with sharp spikes.
    auto feed = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            const double s = n % 4001 == 0 ? 1.4 : 0;
            // Y values are set before X, because the XY chart makes its points when X changes.
            // Every 4001st step adds a spike of 1.4 to curve 0 and subtracts it from curve 1.
            c->YInput(0)->SetValue(std::sin(n * 0.00137) * (1 - n * 1e-6) + s);
            c->YInput(1)->SetValue(std::cos(n * 0.0031) * 0.5 - s);
            c->SetValue(std::sin(n * 0.001));
            // Refreshing every 50000 steps moves the points to the curves in batches.
            if (n % 50000 == 0) c->Refresh();
        }
        c->Refresh();
    };
    feed(0, 300000);
    // A copy of curve 0's points is taken before drawing, to compare later.
    const std::vector<QCPCurveData> stored(c->Curve(0)->data()->constBegin(),
                                           c->Curve(0)->data()->constEnd());
    auto grab = [&](bool thin) {
        // Both curves are switched together so the images differ only by thinning.
        for (int i = 0; i < 2; ++i)
            c->Curve(i)->Thinning = thin;
        c->Plot->replot(QCustomPlot::rpImmediateRefresh);
        return c->Plot->grab().toImage();
    };
    struct Case {
        const char *name;
        std::function<void()> change;
    };
    // The cases run in order and their changes add up, so "points added" is drawn while still
    // zoomed.
    const std::vector<Case> cases = {
        {"whole", [] {}},
        {"zoomed, the curves leave the plot",
         [&] {
             c->Plot->xAxis->setRange(-0.3, 0.5);
             c->Curve(0)->valueAxis()->setRange(-0.4, 1.45);
         }},
        {"points added", [&] { feed(300000, 320000); }},
    };
    for (const Case &k : cases) {
        k.change();
        const QImage thinned = grab(true);
        // The lines drawn between kept points.
        const QVector<QPointF> &path = c->Curve(0)->DrawnPath();
        int drawn = 0;
        for (qsizetype i = 1; i < path.size(); ++i)
            drawn += !std::isnan(path[i - 1].x()) && !std::isnan(path[i].x());
        EXPECT_GT(drawn, 0) << k.name;
        // Fewer than a tenth of the stored points make up drawn lines, so the thinning did reduce
        // the drawing.
        EXPECT_LT(drawn, c->PointCount(0) / 10) << k.name;
        const QImage full = grab(false);
        EXPECT_EQ(differingPixels(thinned, full), 0) << k.name;
    }
    // The stored points are untouched by drawing.
    auto data = c->Curve(0)->data();
    // The third case added points, so the data may be longer than the copy, but the stored prefix
    // must match point for point.
    ASSERT_GE(data->size(), static_cast<int>(stored.size()));
    auto it = data->constBegin();
    for (const QCPCurveData &d : stored) {
        ASSERT_TRUE(it->t == d.t && it->key == d.key && it->value == d.value);
        ++it;
    }
}

TEST_F(ChartTest, ARedFrameNamesTheCurveOrChannelWhoseFormulaDoesNotCompile)
{
    auto *t = make<TZDTimeChart>();
    t->SetCurveQty(3);
    t->SetSource("#1");
    // Curve 1's formula ends after an operator, and the control formula is checked as the control
    // channel.
    t->SetCurveSource(1, "#2*");
    t->SetCurveSource(2, "#3");
    t->SetControlSource("#4+1");
    auto *x = make<TZDXYChart>();
    // Two channels with no operator between them cannot be parsed as one X formula.
    x->SetSource("#1 #2");
    DynaFunctionManager().CompileAll();
    // Messages name the control channel first, then the curve, counting curves from 1 (curve 1
    // shows as Kurve 2). Positions are those given by the formula parser.
    EXPECT_EQ(t->CompileMessages(), "Steuerkanal: Position 3: " + FormulaMsgOneChannel() +
                                        "\nEingang Kurve 2: Position 4: Parser: Statement incomplete");
    EXPECT_EQ(x->CompileMessages(),
              "Eingang X: Position 4: Unclassifiable statement, expected operator");

    // Once the one bad formula is corrected and all formulas are compiled again, the chart is
    // valid and its message is empty.
    t->SetCurveSource(1, "#2*3");
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(t->CompileState(), TCompileState::Valid);
    EXPECT_EQ(t->CompileMessages(), "");
    TZDElement::DestroyInstrument(t);
    TZDElement::DestroyInstrument(x);
}
