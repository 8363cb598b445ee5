// SPDX-License-Identifier: GPL-3.0-or-later
// 1000 time charts sampling every 10 ms while no value changes, in the assembled
// window on the offscreen platform: the process's CPU time over a few seconds (the
// charts lie on a sheet out of view, so the figure is the sampling and the storing,
// not the drawing), the scheduler's wake-ups, and whether every chart stored every
// tick that fell due. Then the real program with the same 1000 charts, connected
// over UDP on 127.0.0.1, is ended by SIGTERM and the time to its end taken.
// Reference: 5 % of one core for the sampling, no sample missing, and 1 s to end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "loopbackUdp.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "benchSummary.h"
#include "programRun.h"
#include "core/uCompareTimer.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "instruments/uZDTimeChart.h"
#include "sheets/uSheet.h"

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int Charts = 1000;
constexpr int MeasureSeconds = 5;

TMainForm *g_form = nullptr;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `head` (ports, a first sheet), then a sheet of `Charts` time charts sampling #1
// every 10 ms.
std::string writeProject(const QTemporaryDir &dir, const std::string &head)
{
    const std::string file = dir.filePath("charts.zand").toStdString();
    std::ofstream out(file);
    out << head << "ZDSHEET\n";
    for (int i = 0; i < Charts; ++i)
        out << "ZDTIMECHART\nsource1 \"#1\"\ndutycycle 0,01\nposition x=" << (i % 25) * 50
            << " y=" << (i / 25) * 40 << "\nsize x=50 y=40\n";
    return file;
}

struct TSamplingFigures {
    double cpuPercent = -1;
    double wakeUpsPerSecond = 0;
    double ticksPerSecond = 0;
    // Ticks due that no chart stored, beyond the one a pause may catch between falling
    // due and running (pausing ends the ticking at once, as it always did).
    long missing = 0;
    long atPause = 0; // charts whose last due tick fell on the pause
    long extra = 0;   // samples stored beyond the ticks due
};

// The charts lie on the second sheet; the first, empty one is in view.
void BM_Sampling1000(benchmark::State &state, TSamplingFigures &fig)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::string file = writeProject(dir, "ZDSHEET\n");
        FileHandling()->OpenFile(file, dir.path().toStdString() + "/");
        // Entering run mode compiles the formulas.
        g_form->TabBar()->SetItemIndex(1);
        g_form->TabBar()->SetItemIndex(0);
        QCoreApplication::processEvents();
        std::vector<TZDTimeChart *> charts;
        for (TSheet *sheet : Sheets().SheetList)
            for (TZDElement *el : sheet->Instruments)
                if (auto *c = dynamic_cast<TZDTimeChart *>(el))
                    charts.push_back(c);
        Terminal().Connect();
        runEventsFor(1000); // settle
        TTickScheduler &scheduler = TTickScheduler::Shared();
        const int64_t wakes0 = scheduler.WakeUps();
        const int64_t ticks0 = scheduler.Ticks();
        const double cpu0 = processCpuMs();
        const auto t0 = Clock::now();
        runEventsFor(MeasureSeconds * 1000);
        const double cpu = processCpuMs() - cpu0;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int64_t wakes = scheduler.WakeUps() - wakes0;
        const int64_t ticks = scheduler.Ticks() - ticks0;
        Terminal().Disconnect(); // pauses every chart and drains them once more
        for (TZDTimeChart *c : charts) {
            const long due = static_cast<long>(c->Ticker->Elapsed() / c->Ticker->Interval());
            const long stored = c->PointCount(0);
            if (stored == due - 1)
                ++fig.atPause;
            else if (stored < due)
                fig.missing += due - stored;
            else
                fig.extra += stored - due;
        }
        fig.cpuPercent = 100.0 * cpu / wall;
        fig.wakeUpsPerSecond = 1000.0 * static_cast<double>(wakes) / wall;
        fig.ticksPerSecond = 1000.0 * static_cast<double>(ticks) / wall;
        state.SetIterationTime(wall / 1000);
        state.counters["charts"] = static_cast<double>(charts.size());
    }
}

#ifdef ZANDREL_BIN
// The program with the 1000 charts on its first sheet and an in/out answering over
// UDP; SIGTERM once it answers and the charts have sampled a second. Returns the time
// from the signal to the end of the process, or -1 if it did not end cleanly.
double sigtermExitMs(const char *binary)
{
    QTemporaryDir dir;
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));
    const std::string project = writeProject(
        dir, "ZDUDPPORT\nip \"127.0.0.1\"\nport \"" + std::to_string(programPort)
                 + "\"\nclientIp \"127.0.0.1\"\nclientPort \"" + std::to_string(testPort)
                 + "\"\n");
    std::ofstream(project, std::ios::app) << "ZDINOUT\ninSource \"#5*2\"\noutSource \"#7\"\n";
    const pid_t pid = zdbench::StartProgram(binary, project);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(programPort));
    double ms = -1;
    if (zdbench::WaitUntilAnswering(fd, peer, 600)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ms = zdbench::TermExitMs(pid, std::chrono::seconds(120));
    }
    zdbench::KillIfRunning(pid);
    ::close(fd);
    return ms;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    g_form = new TMainForm;
    InitApplication(*g_form);
    g_form->resize(1280, 800);
    g_form->show();
    QCoreApplication::processEvents();

    TSamplingFigures fig;
    benchmark::RegisterBenchmark("BM_Sampling1000x10ms",
                                 [&fig](benchmark::State &s) { BM_Sampling1000(s, fig); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    double exitMs = -1;
#ifdef ZANDREL_BIN
    // A binary to compare with may be named in ZD_BENCH_ZANDREL.
    const char *binary = std::getenv("ZD_BENCH_ZANDREL") ? std::getenv("ZD_BENCH_ZANDREL")
                                                          : ZANDREL_BIN;
    // The worst of three runs; one that did not end cleanly spoils the figure.
    for (int i = 0; i < 3 && exitMs > -2; ++i) {
        const double ms = sigtermExitMs(binary);
        exitMs = ms < 0 ? -2 : std::max(exitMs, ms);
    }
    if (exitMs < 0)
        std::fprintf(stderr, "the program did not end cleanly on SIGTERM\n");
#endif
    return zdbench::runAndSummarise(argc, argv, [&](const zdbench::CollectingReporter &) {
        if (fig.cpuPercent >= 0) {
            zdbench::printFigure("chart_sampling_1000x10ms_cpu", fig.cpuPercent, "%");
            zdbench::printFigure("chart_sampling_1000x10ms_cpu_ratio_vs_5pct", fig.cpuPercent / 5,
                                 "ratio");
            zdbench::printFigure("chart_sampling_1000x10ms_wakeups", fig.wakeUpsPerSecond, "1/s");
            zdbench::printFigure("chart_sampling_1000x10ms_ticks", fig.ticksPerSecond, "1/s");
            zdbench::printFigure("chart_sampling_1000x10ms_missing_samples",
                                 static_cast<double>(fig.missing), "samples");
            zdbench::printFigure("chart_sampling_1000x10ms_due_at_pause",
                                 static_cast<double>(fig.atPause), "charts");
            zdbench::printFigure("chart_sampling_1000x10ms_extra_samples",
                                 static_cast<double>(fig.extra), "samples");
        }
        if (exitMs >= 0) {
            zdbench::printFigure("chart_sampling_1000_sigterm_exit", exitMs, "ms");
            zdbench::printFigure("chart_sampling_1000_sigterm_exit_ratio_vs_1s", exitMs / 1000,
                                 "ratio");
        }
        std::fflush(stdout);
    });
}
