// Start-up to the first shown window, loading a project of 1000 numeric displays,
// and one refresh tick with 200 changed displays, on the offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <fstream>

#include "benchSummary.h"
#include "files/uFileHandling.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "sheets/uSheet.h"
#include "core/uTerminal.h"
#include "instruments/uZDControls.h"

namespace {

TMainForm *g_form = nullptr;
double g_startupMs = 0;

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

void BM_RefreshTick200(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("refresh.zand").toStdString();
    {
        std::ofstream out(file);
        out << "ZDSHEET\n";
        for (int i = 0; i < 200; ++i)
            out << "ZDNUMERICDISP\nsource \"#1\"\nposition x=" << (i % 10) * 100
                << " y=" << (i / 10) * 30 << "\nsize x=100 y=30\n";
    }
    FileHandling()->OpenFile(file, dir.path().toStdString() + "/");
    g_form->Hooks.ModeChange(0);
    QCoreApplication::processEvents();
    double v = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string frame = "#1F" + std::to_string(++v) + ";";
        Terminal().ReceiveFrame(frame, nullptr, true); // every display changed
        state.ResumeTiming();
        Terminal().RefreshTick();
    }
    state.counters["ms"] = benchmark::Counter(1e-3 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate |
                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefreshTick200)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QElapsedTimer startup;
    startup.start();
    QApplication app(argc, argv);
    g_form = new TMainForm;
    InitApplication(*g_form);
    g_form->show();
    QCoreApplication::processEvents();
    g_startupMs = static_cast<double>(startup.nsecsElapsed()) / 1e6;
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        zdbench::printFigure("startup_to_window", g_startupMs, "ms");
        for (const auto &[name, counters] : r.counters) {
            if (name.rfind("BM_LoadProject1000", 0) == 0)
                zdbench::printFigure("load_project_1000_instruments", counters.at("ms"), "ms");
            if (name.rfind("BM_RefreshTick200", 0) == 0)
                zdbench::printFigure("refresh_tick_200_displays", counters.at("ms"), "ms");
        }
        std::fflush(stdout);
    });
}
