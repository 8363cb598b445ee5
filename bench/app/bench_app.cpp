// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first shown window, loading a project of 1000 numeric displays,
// one refresh tick with 200 changed instruments (numeric displays; analog displays and
// bar graphs; LEDs, texts and pictures), and opening edit mode on 2000 numeric
// displays stacked on one spot and spread on a grid (reference: the spread layout and
// the 1 s budget), on the offscreen platform. The same 2000 displays are also loaded as
// the command line does, in edit and in run mode, stacked and spread (reference: the
// spread layout, stacked within 1.5x, and 0.5 s), with the GUI thread's CPU time beside
// the wall time, which on a busy machine also counts other programs. The real program's
// exit on SIGTERM under a UDP flood is timed against the 1 s budget.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "loopbackUdp.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "benchSummary.h"
#include "programRun.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "instruments/uZDControls.h"
#include "sheets/uSheet.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Notes when the GUI thread last finished work that loading and edit mode cause, so
// that a measurement can end with the last of it rather than with a waiting time.
class ProbeApp final : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const char *cls = receiver->metaObject()->className();
        const bool r = QApplication::notify(receiver, event);
        if (type == QEvent::Paint)
            ++paints;
        switch (type) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::MetaCall:
        case QEvent::LayoutRequest:
        case QEvent::DeferredDelete:
        case QEvent::Polish:
            lastWork = Clock::now();
            lastWorkCpuMs = threadCpuMs();
            lastType = type;
            lastClass = cls;
            break;
        default:
            break;
        }
        return r;
    }
    Clock::time_point lastWork;
    double lastWorkCpuMs = 0;
    int lastType = 0;
    const char *lastClass = "";
    long paints = 0;
};

ProbeApp *g_app = nullptr;
TMainForm *g_form = nullptr;
double g_startupMs = 0;

// Runs the event loop until no work was done for `quietMs`.
void runUntilIdle(int quietMs = 300)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (Clock::now() - g_app->lastWork > std::chrono::milliseconds(quietMs))
            loop.quit();
    });
    check.start();
    loop.exec();
}

// Arg 0: all 2000 displays at 0,0; arg 1: on a grid of 40 columns.
void BM_EditOpen2000(benchmark::State &state)
{
    const bool spread = state.range(0) != 0;
    QTemporaryDir dir;
    const std::string file = dir.filePath("edit.zand").toStdString();
    {
        std::ofstream out(file);
        out << "ZDSHEET\n";
        for (int i = 0; i < 2000; ++i) {
            const int x = spread ? (i % 40) * 60 : 0;
            const int y = spread ? (i / 40) * 40 : 0;
            out << "ZDNUMERICDISP\ndenom \"Wert " << i << "\"\nsource \"#" << (i % 999 + 1)
                << "\"\nposition x=" << x << " y=" << y << "\nsize x=60 y=40\nshowName true\n";
        }
    }
    double totalMs = 0;
    for (auto _ : state) {
        g_form->TabBar()->SetItemIndex(0);
        runUntilIdle(100);
        const auto start = Clock::now();
        g_app->lastWork = start;
        g_app->paints = 0;
        FileHandling()->OpenFile(file, dir.path().toStdString() + "/");
        g_form->TabBar()->SetItemIndex(1);
        runUntilIdle();
        const double ms =
            std::chrono::duration<double, std::milli>(g_app->lastWork - start).count();
        std::fprintf(stderr, "%s: %.0f ms, %ld paints, last work: type %d to %s\n",
                     spread ? "spread" : "stacked", ms, g_app->paints, g_app->lastType,
                     g_app->lastClass);
        state.SetIterationTime(ms / 1e3);
        totalMs += ms;
    }
    state.counters["ms"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EditOpen2000)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 2000 numeric displays as the command line loads them (a file name, and "-runmode" for
// run mode), timed until the GUI thread has done all the work the loading caused.
// Arg 0: stacked at 0,0 (0) or on a grid of 40 columns (1); arg 1: edit (0) or run
// mode (1). The reference is the spread layout (stacked within 1.5x) and 0.5 s.
void BM_CommandLineLoad2000(benchmark::State &state)
{
    const bool spread = state.range(0) != 0;
    const bool run = state.range(1) != 0;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("load.zand"));
    {
        std::ofstream out(file.toStdString());
        out << "ZDSHEET\n";
        for (int i = 0; i < 2000; ++i) {
            const int x = spread ? (i % 40) * 60 : 0;
            const int y = spread ? (i / 40) * 40 : 0;
            out << "ZDNUMERICDISP\ndenom \"Wert " << i << "\"\nsource \"#" << (i % 999 + 1)
                << "\"\nposition x=" << x << " y=" << y << "\nsize x=60 y=40\nshowName true\n";
        }
    }
    QStringList args{file};
    if (run)
        args << QStringLiteral("-runmode");
    double totalMs = 0;
    double totalCpuMs = 0;
    double totalLoadCpuMs = 0;
    for (auto _ : state) {
        // The previous project's instruments are gone before the clock starts.
        FileHandling()->NewProject();
        runUntilIdle(100);
        const auto start = Clock::now();
        g_app->lastWork = start;
        g_app->lastWorkCpuMs = threadCpuMs();
        const double cpuStart = g_app->lastWorkCpuMs;
        SecondInit(*g_form, args);
        totalLoadCpuMs += threadCpuMs() - cpuStart;
        runUntilIdle();
        const double ms =
            std::chrono::duration<double, std::milli>(g_app->lastWork - start).count();
        state.SetIterationTime(ms / 1e3);
        totalMs += ms;
        totalCpuMs += g_app->lastWorkCpuMs - cpuStart;
    }
    state.counters["ms"] = totalMs / static_cast<double>(state.iterations());
    // The GUI thread's own CPU time: on a busy machine the wall time also counts others.
    state.counters["cpu_ms"] = totalCpuMs / static_cast<double>(state.iterations());
    // The part of it that SecondInit itself takes: reading the file and building the sheets.
    state.counters["load_cpu_ms"] = totalLoadCpuMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CommandLineLoad2000)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LoadProject1000(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("large.zand").toStdString();
    {
        std::ofstream out(file);
        out << "ZDSHEET\n";
        for (int i = 0; i < 1000; ++i)
            out << "ZDNUMERICDISP\ndenom \"Wert " << i << "\"\nsource \"#" << (i % 999 + 1)
                << "*2\"\nposition x=" << (i % 20) * 60 << " y=" << (i / 20) * 40
                << "\nsize x=60 y=40\nshowName true\ndecimal 2\n";
    }
    for (auto _ : state) {
        FileHandling()->OpenFile(file, dir.path().toStdString() + "/");
        QCoreApplication::processEvents();
    }
    state.counters["ms"] = benchmark::Counter(1e-3 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate |
                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadProject1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One refresh tick after a number frame on channel 1 and a text frame on channel 2
// changed every instrument of a sheet of `count` instruments; `record(i)` writes the
// i-th instrument's record.
void refreshTick(benchmark::State &state, int count,
                 const std::function<std::string(int)> &record)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("refresh.zand").toStdString();
    {
        std::ofstream out(file);
        out << "ZDSHEET\n";
        for (int i = 0; i < count; ++i)
            out << record(i);
    }
    FileHandling()->OpenFile(file, dir.path().toStdString() + "/");
    // Entering run mode compiles the formulas; a previous run may have left it there.
    g_form->TabBar()->SetItemIndex(1);
    g_form->TabBar()->SetItemIndex(0);
    QCoreApplication::processEvents();
    double v = 0;
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string number = "#1F" + std::to_string(++v) + ";";
        const std::string text = "#2S" + std::to_string(v) + ";";
        Terminal().ReceiveFrame(number, nullptr, true); // every instrument changed
        Terminal().ReceiveFrame(text, nullptr, true);
        if (changed == 0)
            for (TSheet *sheet : Sheets().SheetList)
                for (TZDElement *el : sheet->Instruments)
                    changed += el->IsChanged() ? 1 : 0;
        state.ResumeTiming();
        Terminal().RefreshTick();
    }
    state.counters["changed"] = changed;
    state.counters["ms"] = benchmark::Counter(1e-3 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate |
                                                  benchmark::Counter::kInvert);
}

// A record of `tag` at grid place i (10 per row) of the given size, fed by #1 (or by
// what `extra` sets).
std::string gridRecord(const char *tag, int i, int w, int h,
                       const char *extra = "source \"#1\"\n")
{
    return std::string(tag) + "\n" + extra + "position x=" + std::to_string((i % 10) * w)
           + " y=" + std::to_string((i / 10) * h) + "\nsize x=" + std::to_string(w)
           + " y=" + std::to_string(h) + "\n";
}

void BM_RefreshTick200(benchmark::State &state)
{
    refreshTick(state, 200, [](int i) { return gridRecord("ZDNUMERICDISP", i, 100, 30); });
}
BENCHMARK(BM_RefreshTick200)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 100 analog displays and 100 bar graphs.
void BM_RefreshTickGauges(benchmark::State &state)
{
    refreshTick(state, 200, [](int i) {
        return i % 2 ? gridRecord("ZDANALOGDISP", i, 120, 80)
                     : gridRecord("ZDBarGraph", i, 120, 80, "inSource \"#1\"\n");
    });
}
BENCHMARK(BM_RefreshTickGauges)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 200 LEDs, LED bars, blinking LEDs, remote labels (fed by the text) and picture
// displays, mixed.
void BM_RefreshTickMixed(benchmark::State &state)
{
    const char *tags[] = {"ZDLED", "ZDMultiLED", "ZDBLINKLED", "ZDREMOTELABEL", "ZDPICTURE"};
    refreshTick(state, 200, [&tags](int i) {
        const char *tag = tags[i % 5];
        return gridRecord(tag, i, 100, 60,
                          i % 5 == 3 ? "source \"#2\"\n" : "source \"#1\"\n");
    });
}
BENCHMARK(BM_RefreshTickMixed)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef ZANDREL_BIN
// The program with an animated in/out and a sheet() formula, connected over UDP on
// 127.0.0.1 and flooded for a second; then SIGTERM while the flood goes on. Returns
// the time from the signal to the end of the process, or -1 if it failed.
double sigtermExitMs()
{
    QTemporaryDir dir;
    int testPort = 0;
    const int fd = boundUdpSocket(testPort);
    int programPort = 0;
    ::close(boundUdpSocket(programPort));
    const std::string project = dir.filePath("flood.zand").toStdString();
    std::ofstream(project) << "ZDUDPPORT\nip \"127.0.0.1\"\nport \"" << programPort
                           << "\"\nclientIp \"127.0.0.1\"\nclientPort \"" << testPort
                           << "\"\nZDSHEET\n"
                              "ZDINOUT\ninSource \"#5*2\"\noutSource \"#7\"\nshowAnim true\n"
                              "ZDNUMERICDISP\nsource \"sheet(#40)\"\n"
                              "ZDSHEET\n";
    const pid_t pid = zdbench::StartProgram(ZANDREL_BIN, project);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(programPort));
    auto send = [&](const std::string &d) {
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
    };
    double ms = -1;
    // Connected once the in/out answers.
    if (zdbench::WaitUntilAnswering(fd, peer, 150)) {
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            for (long n = 0; !stop.load(); ++n)
                send("#5F" + std::to_string(n) + ";#40F" + std::to_string(n % 2 + 1) + ";");
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ms = zdbench::TermExitMs(pid, std::chrono::seconds(20));
        stop = true;
        sender.join();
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
    QElapsedTimer startup;
    startup.start();
    ProbeApp app(argc, argv);
    g_app = &app;
    g_form = new TMainForm;
    InitApplication(*g_form);
    g_form->resize(1280, 800);
    g_form->show();
    QCoreApplication::processEvents();
    g_startupMs = static_cast<double>(startup.nsecsElapsed()) / 1e6;
    double sigtermMs = -1;
#ifdef ZANDREL_BIN
    // The worst of three runs; one that did not end cleanly spoils the figure.
    bool sigtermFailed = false;
    for (int i = 0; i < 3; ++i) {
        const double ms = sigtermExitMs();
        sigtermFailed = sigtermFailed || ms < 0;
        sigtermMs = std::max(sigtermMs, ms);
    }
    if (sigtermFailed) {
        std::fprintf(stderr, "the program did not end cleanly on SIGTERM\n");
        sigtermMs = -1;
    }
#endif
    return zdbench::runAndSummarise(argc, argv, [&](const zdbench::CollectingReporter &r) {
        zdbench::printFigure("startup_to_window", g_startupMs, "ms");
        double stacked = 0;
        double spread = 0;
        for (const auto &[name, counters] : r.counters) {
            if (name.rfind("BM_LoadProject1000", 0) == 0)
                zdbench::printFigure("load_project_1000_instruments", counters.at("ms"), "ms");
            if (name.rfind("BM_RefreshTick200", 0) == 0)
                zdbench::printFigure("refresh_tick_200_displays", counters.at("ms"), "ms");
            if (name.rfind("BM_RefreshTickGauges", 0) == 0)
                zdbench::printFigure("refresh_tick_100_analog_100_bars", counters.at("ms"), "ms");
            if (name.rfind("BM_RefreshTickMixed", 0) == 0)
                zdbench::printFigure("refresh_tick_200_leds_texts_pictures", counters.at("ms"),
                                     "ms");
            if (name.rfind("BM_EditOpen2000/0", 0) == 0)
                stacked = counters.at("ms");
            if (name.rfind("BM_EditOpen2000/1", 0) == 0)
                spread = counters.at("ms");
        }
        for (const char *mode : {"edit", "run"}) {
            const std::string arg = mode == std::string("run") ? "1" : "0";
            double loadStacked = 0;
            double loadSpread = 0;
            double cpuStacked = 0;
            double cpuSpread = 0;
            for (const auto &[name, counters] : r.counters) {
                if (name.rfind("BM_CommandLineLoad2000/0/" + arg, 0) == 0) {
                    loadStacked = counters.at("ms");
                    cpuStacked = counters.at("cpu_ms");
                }
                if (name.rfind("BM_CommandLineLoad2000/1/" + arg, 0) == 0) {
                    loadSpread = counters.at("ms");
                    cpuSpread = counters.at("cpu_ms");
                }
            }
            const std::string prefix = std::string("load_2000_") + mode;
            zdbench::printFigure((prefix + "_stacked_ms").c_str(), loadStacked, "ms");
            zdbench::printFigure((prefix + "_spread_ms").c_str(), loadSpread, "ms");
            zdbench::printFigure((prefix + "_stacked_vs_spread").c_str(),
                                 loadSpread > 0 ? loadStacked / loadSpread : 0, "ratio");
            zdbench::printFigure((prefix + "_stacked_cpu_ms").c_str(), cpuStacked, "ms");
            zdbench::printFigure((prefix + "_spread_cpu_ms").c_str(), cpuSpread, "ms");
            zdbench::printFigure((prefix + "_stacked_vs_spread_cpu").c_str(),
                                 cpuSpread > 0 ? cpuStacked / cpuSpread : 0, "ratio");
        }
        zdbench::printFigure("edit_open_2000_stacked_ms", stacked, "ms");
        zdbench::printFigure("edit_open_2000_spread_ms", spread, "ms");
        zdbench::printFigure("edit_open_2000_stacked_vs_spread", stacked / spread, "ratio");
        if (sigtermMs >= 0)
            zdbench::printFigure("sigterm_exit_ms", sigtermMs, "ms");
        std::fflush(stdout);
    });
}
