// SPDX-License-Identifier: GPL-3.0-or-later
// Full redraws of a time chart and an XY chart at the bound of 10 curves x 100 000
// points, and of an XY chart at its cap of 10 x 1 000 000, one refresh tick of 400
// rows appended and redrawn, and the memory each stored point takes. Painting goes to the offscreen platform's raster buffer.
// Reference: the targets of a fluid chart, 16 ms (time) and 33 ms (XY) per full
// redraw and 5 ms per refresh tick; the ratios are figure / target.

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "benchSummary.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uZDTimeChart.h"
#include "instruments/uZDXYChart.h"

namespace
{
constexpr int Curves = 10;
constexpr int Points = 100000;
constexpr int XYMaxPoints = TZDXYChart::MaxPoints;
constexpr int Width = 800;
constexpr int Height = 500;

double residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A time chart holding `points` samples of 10 curves at 1 ms, as the tick thread
// hands them over.
std::unique_ptr<TZDTimeChart> filledTimeChart(int points)
{
    auto c = std::unique_ptr<TZDTimeChart>(TZDTimeChart::Create(nullptr));
    c->resize(Width, Height);
    c->SetCurveQty(Curves);
    c->SetAxisQty(2);
    c->SetSamplePeriod(0.001);
    c->EditAxis(-1, [](TChartAxis &a) { a.Max = 100; });
    for (int i = 0; i < Curves; ++i)
        c->SetCurveAxis(i, i % 2 + 1);
    for (int n = 0; n < points; ++n) {
        c->SampleTick(n);
        if (n % 10000 == 9999) c->Refresh();
    }
    c->Refresh();
    c->show();
    return c;
}

// An XY chart holding `points` points of 10 dense curves that cross and retrace
// themselves (Lissajous figures), fed as the delivering thread hands them over.
void feedXY(TZDXYChart &c, int from, int to)
{
    for (int n = from; n < to; ++n) {
        for (int i = 0; i < Curves; ++i)
            c.YInput(i)->SetValue(std::sin(n * (0.00137 + i * 1e-4) + i)
                                  * (1 - 0.3 * std::sin(n * 1e-5)));
        c.SetValue(std::sin(n * 0.001));
        if (n % 10000 == 9999) c.Refresh();
    }
    c.Refresh();
}

std::unique_ptr<TZDXYChart> filledXYChart(int points)
{
    auto c = std::unique_ptr<TZDXYChart>(TZDXYChart::Create(nullptr));
    c->resize(Width, Height);
    c->SetCurveQty(Curves);
    c->EditAxis(-1, [](TChartAxis &a) {
        a.Min = -1;
        a.Max = 1;
    });
    c->EditAxis(0, [](TChartAxis &a) {
        a.Min = -1.1;
        a.Max = 1.1;
    });
    feedXY(*c, 0, points);
    c->show();
    return c;
}

void redraw(QCustomPlot *plot)
{
    plot->replot(QCustomPlot::rpImmediateRefresh);
}

void BM_TimeChartFullRedraw(benchmark::State &state)
{
    auto c = filledTimeChart(Points);
    // Every curve is in view: the whole 100 s window.
    for (auto _ : state)
        redraw(c->Plot);
}
BENCHMARK(BM_TimeChartFullRedraw)->Unit(benchmark::kMillisecond);

void BM_XYChartFullRedraw(benchmark::State &state)
{
    auto c = filledXYChart(static_cast<int>(state.range(0)));
    for (auto _ : state)
        redraw(c->Plot);
}
BENCHMARK(BM_XYChartFullRedraw)->Arg(Points)->Arg(XYMaxPoints)->Unit(benchmark::kMillisecond);

void BM_TimeChartRefreshTick(benchmark::State &state)
{
    auto c = filledTimeChart(Points);
    int64_t ms = Points;
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < 400; ++n)
            c->SampleTick(ms++);
        state.ResumeTiming();
        c->Refresh();
        redraw(c->Plot);
    }
}
BENCHMARK(BM_TimeChartRefreshTick)->Unit(benchmark::kMillisecond);

template <class F> double bytesPerPoint(F fill)
{
    const double before = residentBytes();
    auto c = fill(Points);
    const double after = residentBytes();
    return (after - before) / (static_cast<double>(Curves) * Points);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Terminal().SetLinks({});
    const double timeBytes = bytesPerPoint(filledTimeChart);
    const double xyBytes = bytesPerPoint(filledXYChart);
    return zdbench::runAndSummarise(argc, argv, [&](const zdbench::CollectingReporter &) {
        // The summary figures are milliseconds of this thread's CPU time per operation,
        // timed once more here: on a shared machine the wall clock counts other work.
        auto cpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
        };
        auto time = [&](auto &&op, int rounds) {
            const double start = cpuMs();
            for (int i = 0; i < rounds; ++i)
                op();
            return (cpuMs() - start) / rounds;
        };
        auto tc = filledTimeChart(Points);
        const double timeMs = time([&] { redraw(tc->Plot); }, 20);
        double xyMs = 0;
        double xyMaxMs = 0;
        double xyViewMs = 0;
        double xyTickMs = 0;
        {
            auto xc = filledXYChart(Points);
            redraw(xc->Plot);
            xyMs = time([&] { redraw(xc->Plot); }, 10);
        }
        {
            auto xc = filledXYChart(XYMaxPoints);
            redraw(xc->Plot);
            xyMaxMs = time([&] { redraw(xc->Plot); }, 10);
            // A zoom or pan step: every curve is thinned again for the new view.
            QCPAxis *x = xc->Plot->xAxis;
            xyViewMs = time([&] {
                x->setRange(x->range().lower * 0.99, x->range().upper);
                redraw(xc->Plot);
            }, 3);
            // One refresh tick of new rows at the cap: only the added points are thinned.
            int n = XYMaxPoints;
            for (int round = 0; round < 5; ++round) {
                xyTickMs += time([&] {
                    feedXY(*xc, n, n + 400);
                    redraw(xc->Plot);
                }, 1);
                n += 400;
            }
            xyTickMs /= 5;
        }
        int64_t ms = Points;
        double tickMs = 0;
        for (int round = 0; round < 20; ++round) {
            for (int n = 0; n < 400; ++n)
                tc->SampleTick(ms++);
            tickMs += time(
                [&] {
                    tc->Refresh();
                    redraw(tc->Plot);
                },
                1);
        }
        tickMs /= 20;
        zdbench::printFigure("time_chart_redraw_10x100k", timeMs, "ms");
        zdbench::printFigure("time_chart_redraw_ratio_vs_16ms", timeMs / 16, "ratio");
        zdbench::printFigure("xy_chart_redraw_10x100k", xyMs, "ms");
        zdbench::printFigure("xy_chart_redraw_ratio_vs_33ms", xyMs / 33, "ratio");
        zdbench::printFigure("xy_chart_redraw_10x1m", xyMaxMs, "ms");
        zdbench::printFigure("xy_chart_redraw_10x1m_ratio_vs_33ms", xyMaxMs / 33, "ratio");
        zdbench::printFigure("xy_chart_view_change_10x1m", xyViewMs, "ms");
        zdbench::printFigure("xy_chart_tick_400rows_redraw_10x1m", xyTickMs, "ms");
        zdbench::printFigure("time_chart_tick_400rows_redraw", tickMs, "ms");
        zdbench::printFigure("time_chart_tick_ratio_vs_5ms", tickMs / 5, "ratio");
        zdbench::printFigure("time_chart_bytes_per_point", timeBytes, "bytes");
        zdbench::printFigure("xy_chart_bytes_per_point", xyBytes, "bytes");
    });
}
