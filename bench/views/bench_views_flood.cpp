// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor views under a flood: 100 000 frames per second over UDP on 127.0.0.1 into a
// port selected for the terminal, half of them console text, with both views shown and
// the console recording. Figures: the longest time the GUI thread spent in one event
// (reference: the 50 ms budget, reported as a ratio), the longest CPU time of one event
// (the part of a stall that is our own work rather than the machine's load), the longest
// gap of a 1 ms heartbeat timer with the CPU time spent in it, and the growth of the
// resident memory. Google benchmarks add the cost of one flush of full buffers, painting
// included (reference: the 10 ms run-loop period). A second flood adds an in/out
// instrument with send animations on the flooded channel: every value it forwards
// asks the GUI thread for an animation, and the stall shows whether those requests
// pile up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "benchSummary.h"
#include "guiTiming.h"
#include "core/uFilePaths.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uSendAnim.h"
#include "instruments/uZDControls.h"
#include "instruments/uZDInOut.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "views/uConsoleSheet.h"
#include "views/uTermBox.h"
#include "views/uTermSheet.h"

namespace {

using Clock = std::chrono::steady_clock;
using zdbench::TimingApp;
using zdbench::residentMB;
using zdbench::runFor;

constexpr int FloodFramesPerSecond = 100000;
constexpr int FramesPerDatagram = 20;
constexpr int FloodSeconds = 3;
constexpr double StallBudgetMs = 50;
constexpr double RunLoopPeriodMs = 10;


// The hub's 10 ms run-loop timer alone, so that the views' flushing is measured
// without the refresh tick's redraws.
class RunLoopPacer final : public IHubPacer
{
public:
    explicit RunLoopPacer(TTerminal &hub)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [&hub] { hub.RunLoopStep(); });
    }
    void SetRefreshTimerEnabled(bool) override {}
    void SetRunLoopEnabled(bool on) override
    {
        if (on)
            m_timer.start();
        else
            m_timer.stop();
    }

private:
    QTimer m_timer;
};

class Dependant final : public IHubInstrument
{
public:
    bool IsChanged() const override { return false; }
    void Refresh() override {}
};

class CountingFormulas final : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *) override { count.fetch_add(1, std::memory_order_relaxed); }
    void StringUpdate(IHubInstrument *) override { count.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<long> count{0};
};

// One shown sheet for the instruments: animations run on it as on the active sheet.
class SheetHost final : public IZDHost
{
public:
    QWidget *ActiveSheetSurface() override { return &surface; }
    void InstrumentCreated(TZDElement *el) override { list.push_back(el); }
    void InstrumentDestroyed(TZDElement *el) override { std::erase(list, el); }
    void ForAllInstruments(const std::function<void(TZDElement *)> &op) override
    {
        const std::vector<TZDElement *> copy = list;
        for (TZDElement *el : copy)
            op(el);
    }
    bool IsOnActiveSheet(const TZDElement *) override { return true; }
    bool InEditMode() override { return false; }
    void HandleAnimRequest(TZDElement *el, int kind) override
    {
        ++anims;
        TAnim::Restart(el, el->width(), 6, kind);
    }
    void HandleDeferredRequest(TZDElement *el, int code) override { el->HandleDeferred(code); }

    QWidget surface;
    std::vector<TZDElement *> list;
    long anims = 0;
};

// The views as the program shows them, fed by one UDP port. The hub is the program's
// own, which is the one instruments send through.
struct Views
{
    Views()
    {
        SetProjectPath(dir.path().toStdString() + "/");
        hub.SetLinks(TTerminal::TLinks{&ports, &formulas, nullptr, &term, &cons, nullptr, nullptr, &pacer});
        hub.AddDependant(5, &dependant);
        hub.AddDependant(12, &dependant);
        port = ports.Add(std::make_unique<TUDPPort>(hub));
        port->LocalPort = "0";
        termSheet.resize(1280, 800);
        consSheet.resize(1280, 800);
        termSheet.show();
        consSheet.show();
        term.RebuildPortChoice();
        term.SetActive(true);
        cons.SetActive(true);
        cons.SetRecording(true);
        runFor(300); // the port selection settles, the views paint once
    }
    ~Views()
    {
        hub.Disconnect();
        hub.SetLinks({});
        hub.ClearDependants();
    }

    QTemporaryDir dir;
    TTerminal &hub = Terminal();
    TPortList ports{hub};
    CountingFormulas formulas;
    Dependant dependant;
    RunLoopPacer pacer{hub};
    TTerm term{hub, ports};
    TCons cons{hub};
    TTerminalSheet termSheet{term};
    TConsoleSheet consSheet{cons};
    TUDPPort *port = nullptr;
};

// Datagrams of FramesPerDatagram frames: numbers, strings and console text.
std::string datagram(long n)
{
    std::string d;
    for (int i = 0; i < FramesPerDatagram; ++i) {
        const long k = n * FramesPerDatagram + i;
        switch (i % 4) {
        case 0:
            d += "#5F" + std::to_string(k % 100000) + ",5;";
            break;
        case 1:
            d += "#0SZeile " + std::to_string(k) + " Messwert ok\\n;";
            break;
        case 2:
            d += "#12SPumpe " + std::to_string(k % 7) + ";";
            break;
        default:
            d += "#0F" + std::to_string(k % 1000) + ";";
            break;
        }
    }
    return d;
}

struct FloodResult
{
    double stallMs = 0;
    double stallCpuMs = 0;
    double heartbeatGapMs = 0;
    double heartbeatGapCpuMs = 0;
    double rssGrowthMB = 0;
    double rssLateGrowthMB = 0;
    double sentPerSecond = 0;
    double takenPerSecond = 0;
    int cells = 0;
    int rows = 0;
    int memoLines = 0;
    int listRows = 0;
};

// An in/out instrument forwarding channel 5 with send animations, on a shown sheet,
// computed by the program's formula manager.
struct AnimatedInOut
{
    explicit AnimatedInOut(Views &v)
    {
        SetZDHost(&host);
        host.surface.resize(400, 200);
        host.surface.show();
        TTerminal::TLinks links = v.hub.Links();
        links.Formulas = &DynaFunctionManager();
        links.Instruments = &ZDHubInstruments();
        v.hub.SetLinks(links);
        inOut = TZDInOut::Create(&host.surface);
        inOut->SetSource("#5*2");
        inOut->SetOutSource("#7");
        inOut->SetShowAnim(true);
        inOut->show();
        DynaFunctionManager().CompileAll();
    }
    ~AnimatedInOut()
    {
        // Shows that the in/out really forwarded and animated during the flood.
        std::fprintf(stderr, "in/out: %ld animations, last value %g\n", host.anims,
                     inOut->Value());
        TZDElement::DestroyInstrument(inOut);
        DynaFunctionManager().CompileAll();
        SetZDHost(nullptr);
    }
    SheetHost host;
    TZDInOut *inOut = nullptr;
};

FloodResult flood(TimingApp &app, bool animatedInOut)
{
    FloodResult r;
    Views v;
    std::unique_ptr<AnimatedInOut> io;
    if (animatedInOut)
        io = std::make_unique<AnimatedInOut>(v);
    v.port->ClientPort = "9"; // replaced below once the sender's port is known
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr *>(&self), sizeof self);
    socklen_t len = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr *>(&self), &len);
    v.port->ClientPort = std::to_string(ntohs(self.sin_port));
    v.hub.Connect();
    if (!v.hub.Connected()) {
        std::fprintf(stderr, "connect failed\n");
        close(fd);
        return r;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(v.port->BoundLocalPort()));

    const double rssStart = residentMB();
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
        // 100 datagrams of 20 frames every 20 ms: 100 000 frames per second.
        constexpr int perTick = FloodFramesPerSecond / FramesPerDatagram / 50;
        auto next = Clock::now();
        long n = 0;
        while (!stop.load()) {
            for (int i = 0; i < perTick; ++i, ++n) {
                const std::string d = datagram(n);
                sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to),
                       sizeof to);
            }
            sent.fetch_add(perTick * FramesPerDatagram);
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    });

    // The heartbeat also books the GUI thread's CPU time during its longest gap: a long
    // gap with little CPU time was the machine's load, not our work.
    QElapsedTimer beat;
    double longestGap = 0;
    double longestGapCpu = 0;
    double beatCpu = TimingApp::threadCpuMs();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(beat.nsecsElapsed()) / 1e6;
        const double cpu = TimingApp::threadCpuMs();
        if (gap > longestGap) {
            longestGap = gap;
            longestGapCpu = cpu - beatCpu;
        }
        beat.restart();
        beatCpu = cpu;
    });

    const auto t0 = Clock::now();
    app.longestMs = 0;
    app.longestCpuMs = 0;
    app.measuring = true;
    beat.start();
    heartbeat.start();
    runFor(1000);
    const double rssMid = residentMB();
    runFor((FloodSeconds - 1) * 1000);
    heartbeat.stop();
    app.measuring = false;
    stop = true;
    sender.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rssEnd = residentMB();

    r.stallMs = app.longestMs;
    r.stallCpuMs = app.longestCpuMs;
    std::fprintf(stderr, "longest GUI event: type %d to %s\n", app.longestType, app.longestClass);
    r.heartbeatGapMs = longestGap - 1;
    r.heartbeatGapCpuMs = longestGapCpu;
    r.rssGrowthMB = rssEnd - rssStart;
    r.rssLateGrowthMB = rssEnd - rssMid;
    r.sentPerSecond = sent.load() / seconds;
    // Half of the frames are for channels with a dependant.
    r.takenPerSecond = 2.0 * v.formulas.count.load() / seconds;
    const TTermCells &cells = v.termSheet.TermBox()->Cells();
    r.cells = cells.Count();
    r.rows = cells.RowCount();
    r.memoLines = v.consSheet.Memo1()->document()->blockCount();
    r.listRows = v.termSheet.CommandList()->rowCount();
    v.hub.Disconnect();
    close(fd);
    return r;
}

// One flush of full buffers and the repaint that follows.
void BM_TermFlushFull(benchmark::State &state)
{
    Views v;
    const std::string bytes = datagram(1);
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 999; ++i)
            v.term.AddChar(bytes[static_cast<size_t>(i) % bytes.size()]);
        for (int i = 0; i < 99; ++i)
            v.term.PutFrameLine("#5F12345,5;", i % 2 == 0);
        state.ResumeTiming();
        const auto start = Clock::now();
        v.term.Flush();
        QCoreApplication::processEvents();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["flush_ms"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TermFlushFull)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ConsFlushFull(benchmark::State &state)
{
    Views v;
    double totalMs = 0;
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 99; ++i, ++n)
            v.cons.Receive("SZeile " + std::to_string(n) + " Messwert ok, alles im Rahmen\\n");
        state.ResumeTiming();
        const auto start = Clock::now();
        v.cons.Flush();
        QCoreApplication::processEvents();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["flush_ms"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConsFlushFull)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    SetDecimalSeparator(',');
    const FloodResult f = flood(app, false);
    const FloodResult fAnim = flood(app, true);
    return zdbench::runAndSummarise(argc, argv, [&](const zdbench::CollectingReporter &rep) {
        // Names carry their arguments ("BM_TermFlushFull/min_time:1.000").
        auto counter = [&](const std::string &bench) {
            for (const auto &[name, values] : rep.counters)
                if (name.rfind(bench, 0) == 0 && values.count("flush_ms"))
                    return values.at("flush_ms");
            return 0.0;
        };
        const double term = counter("BM_TermFlushFull");
        const double cons = counter("BM_ConsFlushFull");
        zdbench::printFigure("gui_stall_max_ms", f.stallMs, "ms");
        zdbench::printFigure("gui_stall_ratio_vs_budget", f.stallMs / StallBudgetMs, "ratio");
        zdbench::printFigure("gui_busy_cpu_max_ms", f.stallCpuMs, "ms");
        zdbench::printFigure("gui_stall_max_ms_anim_inout", fAnim.stallMs, "ms");
        zdbench::printFigure("gui_stall_ratio_vs_budget_anim_inout",
                             fAnim.stallMs / StallBudgetMs, "ratio");
        zdbench::printFigure("gui_busy_cpu_max_ms_anim_inout", fAnim.stallCpuMs, "ms");
        zdbench::printFigure("gui_heartbeat_gap_max_ms", f.heartbeatGapMs, "ms");
        zdbench::printFigure("gui_heartbeat_gap_cpu_ms", f.heartbeatGapCpuMs, "ms");
        zdbench::printFigure("views_flood_rss_growth", f.rssGrowthMB, "MB");
        zdbench::printFigure("views_flood_rss_growth_after_1s", f.rssLateGrowthMB, "MB");
        zdbench::printFigure("views_flood_frames_sent", f.sentPerSecond, "frames/s");
        zdbench::printFigure("views_flood_frames_taken", f.takenPerSecond, "frames/s");
        zdbench::printFigure("views_flood_term_cells", f.cells, "cells");
        zdbench::printFigure("views_flood_term_rows", f.rows, "rows");
        zdbench::printFigure("views_flood_frame_list_rows", f.listRows, "rows");
        zdbench::printFigure("views_flood_memo_lines", f.memoLines, "lines");
        zdbench::printFigure("views_term_flush_full", term, "ms");
        zdbench::printFigure("views_term_flush_ratio_vs_runloop", term / RunLoopPeriodMs, "ratio");
        zdbench::printFigure("views_cons_flush_full", cons, "ms");
        zdbench::printFigure("views_cons_flush_ratio_vs_runloop", cons / RunLoopPeriodMs, "ratio");
    });
}
