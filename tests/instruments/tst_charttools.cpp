// SPDX-License-Identifier: GPL-3.0-or-later
// The charts' run-mode tools: pausing the view, the readout under the mouse, the
// legend that hides curves, and saving the view and the data.
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/uZDConvert.h"
#include "instTestUtil.h"
#include "instruments/uZDTimeChart.h"
#include "instruments/uZDXYChart.h"

namespace
{
// Quiet NaN used both as a gap value in data containers and as an expected result; near() counts
// two NaNs as equal.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets fresh listing and record setup for both chart types, a shown 800x600 host
// surface, and a temporary directory that receives every exported file and is removed with the
// fixture.
class ChartToolsTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        // Done for both chart types because the tests create time charts and XY charts alike.
        TZDTimeChart::InitListing();
        TZDTimeChart::InitRecord();
        TZDXYChart::InitListing();
        TZDXYChart::InitRecord();
        // Charts need real, laid-out geometry: clicks at rect().center(), coordToPixel and grab()
        // all depend on a shown, sized surface.
        host.surface.resize(800, 600);
        host.surface.show();
        // An ASSERT here ends the test before any body runs, so SaveData/SaveImage never write
        // into an invalid directory.
        ASSERT_TRUE(dir.isValid());
    }

    // One sample with channel 1 at `v`, as the tick thread takes it.
    static void sampleWith(TZDTimeChart *c, double v)
    {
        // Sets channel 1 through a terminal frame, then ticks at exactly one period past the
        // chart's elapsed time, in whole milliseconds. With Elapsed 0.4 s and period 0.2 s the
        // tick is at 600 ms, so n calls give keys 0.2, 0.4, ..., n·0.2.
        Terminal().ReceiveFrame("#1F" + StdNumber(v) + ";", nullptr, true);
        c->SampleTick(std::llround((c->Elapsed() + c->SamplePeriod()) * 1000));
    }
    static std::string StdNumber(double v)
    {
        // The ok flag is discarded; the frame carries whatever text FloatToStrOk gives under the
        // current decimal separator.
        bool ok = false;
        return FloatToStrOk(v, ok);
    }
    // A time chart of `curves` curves: #1, #1*2, #1*3, ...
    TZDTimeChart *timeChart(int curves)
    {
        // Curve i reads "#1" for i = 0 and "#1*(i+1)" otherwise, so three curves read "#1",
        // "#1*2", "#1*3". Sources are compiled before any sample, and an immediate replot gives
        // the axes valid pixel mapping.
        auto *c = make<TZDTimeChart>();
        c->resize(400, 300);
        c->SetCurveQty(curves);
        for (int i = 0; i < curves; ++i)
            c->SetCurveSource(i, i == 0 ? "#1" : "#1*" + std::to_string(i + 1));
        DynaFunctionManager().CompileAll();
        c->Plot->replot(QCustomPlot::rpImmediateRefresh);
        return c;
    }
    static std::vector<std::pair<double, double>> shown(const QCPGraph *g)
    {
        std::vector<std::pair<double, double>> v;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            v.emplace_back(it->key, it->value);
        return v;
    }
    static std::vector<std::pair<double, double>> shown(const QCPCurve *c)
    {
        std::vector<std::pair<double, double>> v;
        for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it)
            v.emplace_back(it->key, it->value);
        return v;
    }
    // The user picks an entry of the chart's context menu by a right click.
    static bool pickFromMenu(TZDChart *c, const QString &text)
    {
        // The right click is what opens the menu; if the menu is not visible, false lets the
        // caller's ASSERT fail. The menu is hidden before the matched action runs, and only an
        // exact text match counts.
        QTest::mouseClick(c->Plot, Qt::RightButton, {}, c->Plot->rect().center());
        QMenu *menu = c->ContextMenu();
        if (!menu->isVisible()) return false;
        for (QAction *a : menu->actions())
            if (a->text() == text) {
                menu->hide();
                a->trigger();
                return true;
            }
        menu->hide();
        return false;
    }
    static void hover(TZDChart *c, QPointF at)
    {
        // A button-less move sent straight to the plot, as if the mouse rests at `at`; the global
        // position is mapped so both coordinates agree.
        QMouseEvent move(QEvent::MouseMove, at, c->Plot->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c->Plot, &move);
    }
    // Where (x, y) of the first curve's value axis lies on the plot.
    static QPointF pixelAt(TZDChart *c, double x, double y)
    {
        // Curves may have their own value axes, so y is mapped through the first plottable's axis
        // while x uses the shared xAxis.
        const QCPAxis *valueAxis = c->Plot->plottable(0)->valueAxis();
        return {c->Plot->xAxis->coordToPixel(x), valueAxis->coordToPixel(y)};
    }
    // The fields of a table file, quotes undone.
    static std::vector<std::vector<std::string>> readCsv(const QString &path)
    {
        // Lines split on '\n', empty ones skipped; fields split on ';' outside quotes, a quote
        // opens or closes quoted text, and "" inside quotes gives one quote. Example:
        // "min(#1;7)";4 yields min(#1;7) and 4.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<std::vector<std::string>> rows;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            if (raw.isEmpty()) continue;
            const std::string line = raw.toStdString();
            // Starts with one empty field, so "a;" yields {"a", ""} and a line of just ";" yields
            // two empty fields.
            std::vector<std::string> fields(1);
            bool quoted = false;
            for (size_t i = 0; i < line.size(); ++i) {
                const char ch = line[i];
                if (quoted) {
                    if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                        fields.back() += '"';
                        ++i;
                    } else if (ch == '"') {
                        quoted = false;
                    } else {
                        fields.back() += ch;
                    }
                } else if (ch == '"') {
                    quoted = true;
                } else if (ch == ';') {
                    fields.emplace_back();
                } else {
                    fields.back() += ch;
                }
            }
            rows.push_back(fields);
        }
        return rows;
    }
    static std::optional<double> number(const std::string &field)
    {
        // An empty field gives nullopt, as for XY cells a curve has no value for; the literal
        // "Nan" gives NaN; any other text must parse or the test fails.
        if (field.empty()) return std::nullopt;
        if (field == "Nan") return NaN;
        bool ok = false;
        const double v = StrToFloatOk(field, ok);
        EXPECT_TRUE(ok) << field;
        return v;
    }
    static bool near(double a, double b)
    {
        // NaN matches only NaN. Otherwise the tolerance is relative, 1e-13·|b|, with a floor of
        // 1e-13 when |b| < 1. For b = 123456.789012345 it is about 1.2e-8.
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return std::fabs(a - b) <= 1e-13 * std::max(1.0, std::fabs(b));
    }

    QTemporaryDir dir;
};
} // namespace

// ---- pause -----------------------------------------------------------------------------

TEST_F(ChartToolsTest, PausedTimeChartKeepsEverySampleAndShowsThemOnResume)
{
    // Two curves: "#1" and "#1*2".
    auto *c = timeChart(2);
    double v = 0;
    // Sample k (1-based) sits at k·0.2 s with #1 = k·0.5, because v grows by 0.5 per sample; curve
    // i scales that by i+1. After 135 samples, Elapsed 27 s gives 135 entries, the last for curve
    // 1 being 135·0.5·2 = 135.
    auto expected = [&](int curve) {
        std::vector<std::pair<double, double>> e;
        for (int k = 1; k <= static_cast<int>(std::lround(c->Elapsed() / 0.2)); ++k)
            e.emplace_back(k * 0.2, k * 0.5 * (curve + 1));
        return e;
    };
    // 50 samples reach 10 s.
    for (int k = 0; k < 50; ++k)
        sampleWith(c, v += 0.5);
    c->Refresh();
    ASSERT_EQ(c->PointCount(0), 50);

    ASSERT_TRUE(pickFromMenu(c, "Anhalten"));
    ASSERT_TRUE(c->Paused());
    EXPECT_EQ(c->PausedNote(), "Angehalten");
    // The drawn data at the moment of pausing; every later check compares against this copy.
    const auto frozen = shown(c->Graph(0));
    // 25 s of samples: unpaused, the window would have moved on to 20..40.
    for (int round = 1; round <= 4; ++round) {
        for (int k = 0; k < 20; ++k)
            sampleWith(c, v += 0.5);
        c->Refresh();
        EXPECT_EQ(c->PointCount(0), 50 + 20 * round);
        EXPECT_EQ(c->PointCount(1), 50 + 20 * round);
        EXPECT_EQ(shown(c->Graph(0)), frozen);
        // While paused, the time axis keeps the 20-second window it had at the pause.
        EXPECT_EQ(c->Plot->xAxis->range(), QCPRange(0, 20));
    }
    for (int k = 0; k < 5; ++k)
        sampleWith(c, v += 0.5);
    c->Refresh();
    // 50 + 4·20 + 5 = 135 samples, all held although none are drawn.
    ASSERT_EQ(c->PointCount(0), 135);

    ASSERT_TRUE(pickFromMenu(c, "Fortsetzen"));
    EXPECT_FALSE(c->Paused());
    EXPECT_EQ(c->PausedNote(), "");
    EXPECT_EQ(c->PointCount(0), 135);
    // On resume every held sample of both curves is drawn, in order and with the values computed
    // when it was taken.
    for (int i = 0; i < 2; ++i) {
        const auto got = shown(c->Graph(i));
        const auto want = expected(i);
        ASSERT_EQ(got.size(), want.size()) << i;
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_TRUE(near(got[k].first, want[k].first) && near(got[k].second, want[k].second))
                << i << " " << k;
    }
    // The view is live again, on the window the samples have reached.
    EXPECT_EQ(c->Plot->xAxis->range(), QCPRange(20, 40));
    sampleWith(c, v += 0.5);
    c->Refresh();
    // One more sample makes 136 drawn points, so drawing follows sampling again.
    EXPECT_EQ(c->Graph(0)->data()->size(), 136);
}

// Real-time sampling: Connect lets the tick thread sample every 10 ms, and WaitFor polls with
// Refresh until the condition holds.
TEST_F(ChartToolsTest, PausedTimeChartGoesOnSamplingOnItsThread)
{
    auto *c = timeChart(1);
    c->SetSamplePeriod(0.01);
    Terminal().Connect();
    ASSERT_TRUE(WaitFor([&] {
        c->Refresh();
        return c->PointCount(0) >= 10;
    }));
    c->SetPaused(true);
    c->Refresh();
    const int before = c->PointCount(0);
    const int drawn = c->Graph(0)->data()->size();
    // While paused, at least 30 more samples arrive yet the drawn point count must stay at
    // `drawn`.
    ASSERT_TRUE(WaitFor([&] {
        c->Refresh();
        return c->PointCount(0) >= before + 30;
    }));
    EXPECT_EQ(c->Graph(0)->data()->size(), drawn);
    Terminal().Disconnect();
    // Refresh after Disconnect takes in the last samples, so the counts compared below are final.
    c->Refresh();
    c->SetPaused(false);
    // Every period has its sample, the ones taken during the pause among them.
    const int taken = static_cast<int>(std::lround(c->Elapsed() / c->SamplePeriod()));
    ASSERT_EQ(c->PointCount(0), taken);
    ASSERT_EQ(c->Graph(0)->data()->size(), taken);
    // Keys must be k·0.01 with no gap, so the thread never skipped or doubled a period while
    // paused.
    int k = 1;
    for (auto it = c->Graph(0)->data()->constBegin(); it != c->Graph(0)->data()->constEnd();
         ++it, ++k)
        ASSERT_TRUE(near(it->key, k * 0.01)) << k;
}

TEST_F(ChartToolsTest, PausedXYChartKeepsEveryPointAndShowsThemOnResume)
{
    auto *c = make<TZDXYChart>();
    c->SetCurveQty(2);
    std::vector<std::pair<double, double>> want0, want1;
    // Both Y inputs are set before SetValue(x), since setting X is what adds a point to each
    // curve; want0/want1 mirror that.
    auto point = [&](double x) {
        c->YInput(0)->SetValue(x * x);
        c->YInput(1)->SetValue(-x);
        c->SetValue(x);
        want0.emplace_back(x, x * x);
        want1.emplace_back(x, -x);
    };
    for (int k = 0; k < 10; ++k)
        point(k);
    c->Refresh();
    c->SetPaused(true);
    const auto frozen = shown(c->Curve(0));
    for (int k = 10; k < 40; ++k) {
        point(k);
        // Refreshing mid-pause must still leave the drawn curve untouched.
        if (k % 10 == 0) c->Refresh();
    }
    c->Refresh();
    EXPECT_EQ(c->PointCount(0), 40);
    EXPECT_EQ(c->PointCount(1), 40);
    EXPECT_EQ(shown(c->Curve(0)), frozen);
    c->SetPaused(false);
    EXPECT_EQ(shown(c->Curve(0)), want0);
    EXPECT_EQ(shown(c->Curve(1)), want1);
    // "clear" while paused also drops what was held.
    c->SetPaused(true);
    point(50);
    c->Refresh();
    // A point is held during the pause, then cleared; after resume the count is 0, not 1.
    c->ClearPoints();
    c->SetPaused(false);
    EXPECT_EQ(c->PointCount(0), 0);
}

TEST_F(ChartToolsTest, ContextMenuOpensOnARightClickInRunModeOnly)
{
    auto *c = timeChart(1);
    QTest::mouseClick(c->Plot, Qt::RightButton, {}, c->Plot->rect().center());
    ASSERT_TRUE(c->ContextMenu()->isVisible());
    QStringList texts;
    // Separators are skipped, so only the three entries in this order are expected.
    for (QAction *a : c->ContextMenu()->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Anhalten", "Bild speichern…", "Daten speichern…"}));
    c->ContextMenu()->hide();
    // A drag with the right button pans and opens nothing.
    const QPoint from = c->Plot->rect().center();
    // Press, move 40 px with the right button held, release: a drag, which pans the view (Zoomed)
    // rather than opening the menu.
    QTest::mousePress(c->Plot, Qt::RightButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 0)),
                     c->Plot->mapToGlobal(QPointF(from + QPoint(40, 0))), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(c->Plot, &move);
    QTest::mouseRelease(c->Plot, Qt::RightButton, {}, from + QPoint(40, 0));
    EXPECT_FALSE(c->ContextMenu()->isVisible());
    EXPECT_TRUE(c->Zoomed());
    // In edit mode the same right click opens no menu.
    host.editMode = true;
    QTest::mouseClick(c->Plot, Qt::RightButton, {}, c->Plot->rect().center());
    EXPECT_FALSE(c->ContextMenu()->isVisible());
}

// ---- readout ---------------------------------------------------------------------------

TEST(ChartLookup, SampleAtOrBeforeATime)
{
    QCPGraphDataContainer data;
    // The NaN sample at key 3 is kept: lookup works on keys only, so t = 3 or 4.9 gives index 2.
    data.add(QVector<QCPGraphData>{{1, 10}, {2, 20}, {3, NaN}, {5, 50}}, true);
    struct Case {
        double t;
        int index;
    };
    // Index of the last key ≤ t: 0.5 is before the first key, so -1; 2.5 lands on key 2, index 1;
    // 1e9 gives the last index, 3. A NaN time gives -1.
    for (const Case k : {Case{0.5, -1}, Case{1, 0}, Case{1.999, 0}, Case{2, 1}, Case{2.5, 1},
                         Case{3, 2}, Case{4.9, 2}, Case{5, 3}, Case{1e9, 3}, Case{NaN, -1}})
        EXPECT_EQ(SampleAtOrBefore(data, k.t), k.index) << k.t;
    // An empty container has no sample at or before any time.
    EXPECT_EQ(SampleAtOrBefore(QCPGraphDataContainer(), 1), -1);
}

TEST(ChartLookup, NearestPointInPixels)
{
    // Order numbers t, X, Y: a retracing curve with a gap (NaN) and two points at the
    // same place.
    QCPCurveDataContainer data;
    // Distance is taken in pixels, dx·pxPerX and dy·pxPerY; NaN points are skipped and ties go to
    // the lower index.
    data.add(
        QVector<QCPCurveData>{
            {0, 0, 0}, {1, 10, 0}, {2, NaN, 5}, {3, 10, 10}, {4, 0, 10}, {5, 10, 0}},
        true);
    struct Case {
        double x, y, pxPerX, pxPerY;
        int index;
    };
    // (6,4) at 1:1 has squared distances 32 to index 1, 52 to index 3 and 52 to index 0, so 1.
    // With pxPerX 10, (6,6) gives 1600+16 to index 3 against 1600+36 to index 1, so 3. With pxPerY
    // 10, (4,4) gives 16+1600 to index 0, beating 36+1600 to index 1.
    for (const Case k :
         {Case{1, 1, 1, 1, 0},  // by the first point
          Case{5, 0, 1, 1, 0},  // halfway between two: the earlier
          Case{10, 0, 1, 1, 1}, // on a point that repeats: the first of them
          Case{10, 5, 1, 1, 1}, // where the gap would be: equally near 1 and 3
          Case{10, 5.1, 1, 1, 3}, Case{6, 4, 1, 1, 1}, // nearer in data units to (10, 0) ...
          Case{6, 6, 10, 1, 3},                        // ... the X axis stretched: X counts more
          Case{4, 4, 1, 10, 0}})                       // the Y axis stretched
        EXPECT_EQ(NearestPoint(data, k.x, k.y, k.pxPerX, k.pxPerY), k.index) << k.x << "," << k.y;
    // With no points there is no nearest one.
    EXPECT_EQ(NearestPoint(QCPCurveDataContainer(), 0, 0, 1, 1), -1);
}

TEST_F(ChartToolsTest, TimeChartReadoutListsTheSampleAtOrBeforeTheMouse)
{
    auto *c = timeChart(2);
    // Curve 1 now reads #1*10, so its readout is ten times curve 0's.
    c->SetCurveSource(1, "#1*10");
    DynaFunctionManager().CompileAll();
    for (double v : {1, 2, 3, 4, 5}) // at 0.2 .. 1.0 s
        sampleWith(c, v);
    c->Refresh();
    // Axis -1 gets Max = 2, so the hover at t = 1.7, past the last sample at 1.0 s, still lands on
    // the plot.
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 2; });
    c->Plot->replot(QCustomPlot::rpImmediateRefresh);
    struct Case {
        double t;
        const char *first, *second;
    };
    // 0.1 s is before the first sample at 0.2 s, so "-". 0.3 takes the 0.2 s sample (1), 0.61 the
    // 0.6 s sample (3), and 1.7 the last one (5).
    for (const Case k : {Case{0.1, "#1: -", "#1*10: -"}, Case{0.3, "#1: 1", "#1*10: 10"},
                         Case{0.61, "#1: 3", "#1*10: 30"}, Case{1.7, "#1: 5", "#1*10: 50"}}) {
        hover(c, pixelAt(c, k.t, 5));
        ASSERT_TRUE(c->Cursor()->Visible()) << k.t;
        const QStringList lines = c->Cursor()->Text().split('\n');
        ASSERT_EQ(lines.size(), 3) << k.t;
        EXPECT_TRUE(lines[0].startsWith("t = ")) << lines[0].toStdString();
        EXPECT_EQ(lines[1].toStdString(), k.first);
        EXPECT_EQ(lines[2].toStdString(), k.second);
        // The vertical line follows the mouse time, not the time of the sample shown.
        EXPECT_NEAR(c->Cursor()->LineX(), c->Plot->xAxis->coordToPixel(k.t), 1e-6);
    }
    // A sample arriving under the resting mouse updates the readout.
    sampleWith(c, 6);
    c->Refresh();
    EXPECT_TRUE(c->Cursor()->Text().endsWith("#1: 6\n#1*10: 60"))
        << c->Cursor()->Text().toStdString();
    // A hidden curve is left out; leaving the plot hides the readout.
    c->SetCurveShown(0, false);
    hover(c, pixelAt(c, 0.61, 5));
    // The time line plus one curve: two lines.
    EXPECT_EQ(c->Cursor()->Text().split('\n').size(), 2);
    EXPECT_TRUE(c->Cursor()->Text().endsWith("#1*10: 30"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c->Plot, &leave);
    EXPECT_FALSE(c->Cursor()->Visible());
    // No readout in edit mode.
    host.editMode = true;
    hover(c, pixelAt(c, 0.61, 5));
    EXPECT_FALSE(c->Cursor()->Visible());
}

TEST_F(ChartToolsTest, XYReadoutShowsTheNearestPointOfEachCurve)
{
    auto *c = make<TZDXYChart>();
    c->resize(400, 300);
    c->SetCurveQty(2);
    c->SetCurveSource(0, "#2");
    c->SetCurveSource(1, "#3");
    // Curve 0 gets (2,1), (6,3), (12,6); curve 1 gets (2,7), (6,5), (12,2).
    for (double x : {2.0, 6.0, 12.0}) {
        c->YInput(0)->SetValue(x / 2);
        c->YInput(1)->SetValue(8 - x / 2);
        c->SetValue(x);
    }
    c->Refresh();
    c->Plot->replot(QCustomPlot::rpImmediateRefresh);
    // Each curve reports its own nearest point; at (6.5, 3.5) both are the X = 6 points. There is
    // no time line, so two lines.
    hover(c, pixelAt(c, 6.5, 3.5));
    const QStringList lines = c->Cursor()->Text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "#2: X = 6, Y = 3");
    EXPECT_EQ(lines[1].toStdString(), "#3: X = 6, Y = 5");
}

// ---- legend ----------------------------------------------------------------------------

TEST_F(ChartToolsTest, LegendEntriesHideAndShowTheirCurves)
{
    auto *c = timeChart(3);
    for (double v : {1, 2, 3})
        sampleWith(c, v);
    c->Refresh();
    // grab() lays out and paints the plot, so legend items have real rects to click.
    c->grab();
    ASSERT_TRUE(c->Plot->legend->visible());
    ASSERT_EQ(c->Plot->legend->itemCount(), 3);
    auto entry = [&](int i) { return c->Plot->legend->itemWithPlottable(c->Graph(i)); };
    auto click = [&](int i) {
        QTest::mouseClick(c->Plot, Qt::LeftButton, {}, entry(i)->rect().center());
    };
    // Saves the data and returns its first row, the column header.
    auto header = [&] {
        const QString path = dir.filePath("legend.csv");
        EXPECT_TRUE(c->SaveData(path));
        return readCsv(path).front();
    };
    // Hiding keeps the curve's 3 points; only the drawing, the entry colour and the saved columns
    // change.
    click(1);
    EXPECT_FALSE(c->CurveShown(1));
    EXPECT_FALSE(c->Graph(1)->visible());
    EXPECT_NE(entry(1)->textColor(), entry(0)->textColor());
    EXPECT_EQ(c->PointCount(1), 3);
    EXPECT_EQ(header(), (std::vector<std::string>{"Zeit/s", "#1", "#1*3"}));
    click(1);
    EXPECT_TRUE(c->CurveShown(1));
    EXPECT_TRUE(c->Graph(1)->visible());
    EXPECT_EQ(entry(1)->textColor(), entry(0)->textColor());
    EXPECT_EQ(header(), (std::vector<std::string>{"Zeit/s", "#1", "#1*2", "#1*3"}));
    // Legend clicks neither pan nor zoom the view.
    EXPECT_FALSE(c->Zoomed());
}

TEST_F(ChartToolsTest, LegendShowsInRunModeWithTwoCurvesOrMore)
{
    struct Case {
        int curves;
        bool editMode, legend;
    };
    // A legend shows only in run mode with at least two curves, but every curve always gets an
    // item.
    for (const Case k : {Case{1, false, false}, Case{2, false, true}, Case{2, true, false},
                         Case{10, false, true}}) {
        host.editMode = k.editMode;
        auto *c = timeChart(k.curves);
        c->grab();
        EXPECT_EQ(c->Plot->legend->visible(), k.legend) << k.curves << " " << k.editMode;
        EXPECT_EQ(c->Plot->legend->itemCount(), k.curves);
        // Each case builds its own chart; destroying it keeps earlier charts out of the next case.
        TZDElement::DestroyInstrument(c);
    }
    // The picture edit mode takes of the chart has no legend; back in run mode it has.
    host.editMode = false;
    auto *c = timeChart(2);
    const QImage run = c->grab().toImage();
    // The same chart grabbed in edit mode must differ from the run-mode picture and return to it
    // exactly.
    host.editMode = true;
    const QImage edit = c->grab().toImage();
    EXPECT_NE(run, edit);
    host.editMode = false;
    EXPECT_EQ(c->grab().toImage(), run);
    // The project record is what it always was.
    const std::string before = c->RecordSet->WriteRecord(c);
    // Hiding a curve is a view-only state: the written project record is unchanged.
    c->SetCurveShown(1, false);
    EXPECT_EQ(c->RecordSet->WriteRecord(c), before);
}

// ---- export ----------------------------------------------------------------------------

TEST_F(ChartToolsTest, SavedPicturesAreValidFiles)
{
    // Both chart kinds run the same checks, and each overwrites the same two file names.
    for (TZDChart *c : std::initializer_list<TZDChart *>{timeChart(2), make<TZDXYChart>()}) {
        c->resize(420, 260);
        const QString png = dir.filePath("view.png");
        const QString pdf = dir.filePath("view.PDF");
        // The PNG must load and match the plot widget's size in pixels.
        ASSERT_TRUE(c->SaveImage(png));
        const QImage img(png);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), c->Plot->size());
        // The upper-case ".PDF" extension still produces PDF, checked by the file's first five
        // bytes.
        ASSERT_TRUE(c->SaveImage(pdf));
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(5) == "%PDF-");
        // A path inside a directory that does not exist must fail.
        EXPECT_FALSE(c->SaveImage(dir.filePath("missing/view.png")));
    }
}

TEST_F(ChartToolsTest, TimeChartDataFileReadsBackAsTheShownData)
{
    // Once with each decimal separator, so the file must read back correctly either way.
    for (const char sep : {',', '.'}) {
        SetDecimalSeparator(sep);
        auto *c = timeChart(3);
        c->SetCurveSource(1, "1/(#1-2)");  // NaN where #1 is 2
        // The ';' in this source forces the header field to be quoted.
        c->SetCurveSource(2, "min(#1;7)"); // a name with the field separator
        DynaFunctionManager().CompileAll();
        // A tiny value, one with 15 significant digits, and a negative one; near() at 1e-13
        // relative means no digits may be lost.
        for (double v : {1.5, 2.0, 1e-7, 123456.789012345, -3.25})
            sampleWith(c, v);
        c->Refresh();
        const QString path = dir.filePath("data.csv");
        ASSERT_TRUE(c->SaveData(path));
        const auto rows = readCsv(path);
        // A header plus one row per sample, five in all.
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Zeit/s", "#1", "1/(#1-2)", "min(#1;7)"}));
        for (size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 4u) << r;
            const auto at = c->Graph(0)->data()->constBegin() + static_cast<int>(r - 1);
            EXPECT_TRUE(near(*number(rows[r][0]), at->key)) << rows[r][0];
            for (int i = 0; i < 3; ++i) {
                const int row = static_cast<int>(r - 1);
                const double want = (c->Graph(i)->data()->constBegin() + row)->value;
                EXPECT_TRUE(near(*number(rows[r][static_cast<size_t>(i) + 1]), want))
                    << rows[r][static_cast<size_t>(i) + 1] << " " << want;
            }
        }
        TZDElement::DestroyInstrument(c);
    }
    // Leaves the separator at ',', which the later XY file expects, as in "0,5".
    SetDecimalSeparator(',');
}

TEST_F(ChartToolsTest, TimeChartDataFileInDateModeStartsWithTheDate)
{
    auto *c = timeChart(1);
    // In date mode the first column holds a date with milliseconds, and the graph's key equals
    // that time in seconds since the epoch, within 1 ms.
    c->SetUseTimeDate(true);
    sampleWith(c, 4);
    c->Refresh();
    const QString path = dir.filePath("dated.csv");
    ASSERT_TRUE(c->SaveData(path));
    const auto rows = readCsv(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "Datum und Uhrzeit");
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(rows[1][0]), "dd.MM.yyyy hh:mm:ss.zzz");
    ASSERT_TRUE(when.isValid()) << rows[1][0];
    EXPECT_NEAR(when.toMSecsSinceEpoch() / 1000.0, c->Graph(0)->data()->constBegin()->key, 0.001);
    EXPECT_EQ(rows[1][1], "4");
}

TEST_F(ChartToolsTest, XYDataFileHasARowPerXValue)
{
    auto *c = make<TZDXYChart>();
    c->SetCurveQty(3);
    c->SetCurveSource(0, "#2");
    c->SetCurveSource(1, "#3");
    DynaFunctionManager().CompileAll();
    // The hidden curve gets no column, so the header has only X and two sources.
    c->SetCurveShown(2, false);
    // Curve 2 takes its first Y only with the third X value: its fields stay empty.
    c->YInput(0)->SetValue(0.5);
    // Each SetValue adds a row, even when X repeats. Curve 0 keeps its last Y, so the third row
    // shows -1,25 again, and values use the ',' separator.
    c->SetValue(3);
    c->YInput(0)->SetValue(-1.25);
    c->SetValue(-2);
    c->YInput(1)->SetValue(7);
    c->SetValue(3); // the same X again: a row of its own
    c->Refresh();
    const QString path = dir.filePath("xy.csv");
    ASSERT_TRUE(c->SaveData(path));
    EXPECT_EQ(readCsv(path),
              (std::vector<std::vector<std::string>>{
                  {"X", "#2", "#3"}, {"3", "0,5", ""}, {"-2", "-1,25", ""}, {"3", "-1,25", "7"}}));
}
