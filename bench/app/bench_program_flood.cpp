// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program under a flood, the counterpart of the views' flood for everything
// else: the real window built by InitApplication with a project of 20 instruments of
// every kind (one of each taken from the demo) on one shown sheet, in run mode and
// connected through a UDP port, fed over 127.0.0.1 with 1 000 000 frames per second in
// datagrams of 50 frames for 10 s. Figures: the share of the sent frames the hub took
// (target: all), the longest time the GUI thread spent in one event (reference: the
// 50 ms budget) and the growth of the resident memory after the first second (target:
// flat).

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopbackUdp.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "benchSummary.h"
#include "guiTiming.h"
#include "core/uTerminal.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "sheets/uSheet.h"

namespace {

using Clock = std::chrono::steady_clock;
using zdbench::TimingApp;
using zdbench::residentMB;
using zdbench::runFor;

constexpr int FramesPerSecond = 1000000;
constexpr int FramesPerDatagram = 50;
constexpr int FloodSeconds = 10;
constexpr int CopiesPerKind = 20;
constexpr double StallBudgetMs = 50;
// The channels the demo's instruments read: numbers, and texts for the remote labels.
constexpr std::array<int, 8> NumberChannels{1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<int, 2> TextChannels{10, 12};


// Counts the frames the hub applied to the flooded channels: the probe depends on each
// of them, so every frame taken asks the formula manager once for it. Everything else
// goes to the program's own formula manager.
class ProbeInstrument final : public IHubInstrument
{
public:
    bool IsChanged() const override { return false; }
    void Refresh() override {}
};

class CountingFormulas final : public IHubFormulas
{
public:
    CountingFormulas(IHubFormulas *real, const IHubInstrument *probe)
        : m_real(real), m_probe(probe)
    {
    }
    void Calculate(IHubInstrument *instrument) override
    {
        if (instrument == m_probe)
            taken.fetch_add(1, std::memory_order_relaxed);
        else if (m_real)
            m_real->Calculate(instrument);
    }
    void StringUpdate(IHubInstrument *instrument) override
    {
        if (instrument == m_probe)
            taken.fetch_add(1, std::memory_order_relaxed);
        else if (m_real)
            m_real->StringUpdate(instrument);
    }
    std::atomic<long> taken{0};

private:
    IHubFormulas *m_real;
    const IHubInstrument *m_probe;
};

// The records of the demo, one per kind (the first found), by tag.
std::vector<std::pair<std::string, std::vector<std::string>>> demoRecords()
{
    std::ifstream in(ZD_EXAMPLES_DIR "/demo.zand");
    std::vector<std::pair<std::string, std::vector<std::string>>> records;
    std::map<std::string, bool> seen;
    std::string line;
    bool keep = false;
    while (std::getline(in, line)) {
        if (line.rfind("ZD", 0) == 0) {
            keep = line != "ZDGENERAL" && line != "ZDUDPPORT" && line != "ZDSHEET"
                   && !seen[line];
            seen[line] = true;
            if (keep)
                records.push_back({line, {}});
            continue;
        }
        if (keep)
            records.back().second.push_back(line);
    }
    return records;
}

// The project: a UDP port on an ephemeral local port answering to `peerPort`, one sheet
// with `CopiesPerKind` of every record of the demo on a grid, each with a name of its
// own (lookup tables define functions by name) and the recorders with files of their
// own.
std::string floodProject(int peerPort, int &kinds)
{
    const auto records = demoRecords();
    kinds = static_cast<int>(records.size());
    std::ostringstream out;
    out << "ZDUDPPORT\nip \"127.0.0.1\"\nport \"0\"\nclientIp \"127.0.0.1\"\nclientPort \""
        << peerPort << "\"\nZDSHEET\nname \"Flut\"\n";
    int n = 0;
    for (int copy = 0; copy < CopiesPerKind; ++copy) {
        for (const auto &[tag, lines] : records) {
            out << tag << "\n";
            for (const std::string &l : lines) {
                if (l.rfind("position ", 0) == 0 || l.rfind("size ", 0) == 0)
                    continue;
                if (l.rfind("denom \"", 0) == 0)
                    out << l.substr(0, l.size() - 1) << copy << "\"\n";
                else if (l.rfind("file \"", 0) == 0)
                    out << "file \"record" << n << ".csv\"\n";
                else
                    out << l << "\n";
            }
            out << "position x=" << (n % 19) * 66 << " y=" << (n / 19) * 36
                << "\nsize x=64 y=34\n";
            ++n;
        }
    }
    return out.str();
}

// Ready-made datagrams of FramesPerDatagram frames over the flooded channels, numbers
// and texts mixed, so that the sender keeps up.
std::vector<std::string> datagrams()
{
    std::vector<std::string> list;
    long k = 0;
    for (int d = 0; d < 256; ++d) {
        std::string text;
        for (int i = 0; i < FramesPerDatagram; ++i, ++k) {
            const size_t slot = static_cast<size_t>(k) % (NumberChannels.size() + TextChannels.size());
            if (slot < NumberChannels.size())
                text += "#" + std::to_string(NumberChannels[slot]) + "F"
                        + std::to_string(k % 200 - 100) + ",5;";
            else
                text += "#" + std::to_string(TextChannels[slot - NumberChannels.size()])
                        + "SWert " + std::to_string(k) + ";";
        }
        list.push_back(std::move(text));
    }
    return list;
}

struct Result
{
    double sentPerSecond = 0;
    double takenShare = 0;
    double stallMs = 0;
    double rssGrowthAfter1sMB = 0;
    int instruments = 0;
};

Result flood(TimingApp &app, TMainForm &form)
{
    Result r;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("pictures")));
    QFile::copy(QStringLiteral(ZD_EXAMPLES_DIR "/kennlinie.txt"),
                dir.filePath(QStringLiteral("kennlinie.txt")));
    for (const QString &pic : QDir(QStringLiteral(ZD_EXAMPLES_DIR "/pictures")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(ZD_EXAMPLES_DIR "/pictures/") + pic,
                    dir.filePath(QStringLiteral("pictures/") + pic));
    int peerPort = 0;
    const int fd = boundUdpSocket(peerPort);
    int kinds = 0;
    const QString file = dir.filePath(QStringLiteral("flood.zand"));
    std::ofstream(file.toStdString()) << floodProject(peerPort, kinds);
    SecondInit(form, {file, QStringLiteral("-runmode")});
    for (TSheet *sheet : Sheets().SheetList)
        r.instruments += static_cast<int>(sheet->Instruments.size());
    std::fprintf(stderr, "%d instruments of %d kinds\n", r.instruments, kinds);

    // The probe joins after run mode compiled the formulas, which rebuilds the channels'
    // dependants.
    TTerminal &hub = Terminal();
    ProbeInstrument probe;
    const TTerminal::TLinks links = hub.Links();
    CountingFormulas counting(links.Formulas, &probe);
    TTerminal::TLinks probed = links;
    probed.Formulas = &counting;
    hub.SetLinks(probed);
    for (int ch : NumberChannels)
        hub.AddDependant(ch, &probe);
    for (int ch : TextChannels)
        hub.AddDependant(ch, &probe);
    hub.Connect();
    auto *port = PortList().Count() > 0 ? dynamic_cast<TUDPPort *>(PortList().Items(0)) : nullptr;
    if (!hub.Connected() || !port) {
        std::fprintf(stderr, "connect failed\n");
        ::close(fd);
        return r;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port->BoundLocalPort()));

    const std::vector<std::string> grams = datagrams();
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
        // 200 datagrams every 10 ms.
        constexpr int perTick = FramesPerSecond / FramesPerDatagram / 100;
        auto next = Clock::now();
        size_t n = 0;
        while (!stop.load()) {
            for (int i = 0; i < perTick; ++i, ++n) {
                const std::string &d = grams[n % grams.size()];
                if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to),
                             sizeof to)
                    > 0)
                    sent.fetch_add(FramesPerDatagram, std::memory_order_relaxed);
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    const auto t0 = Clock::now();
    app.longestMs = 0;
    app.measuring = true;
    runFor(1000);
    const double rssAfter1s = residentMB();
    runFor((FloodSeconds - 1) * 1000);
    stop = true;
    sender.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // What is still in the socket's buffer is taken or lost within moments.
    long before = -1;
    for (int i = 0; i < 100 && counting.taken.load() != before; ++i) {
        before = counting.taken.load();
        runFor(50);
    }
    app.measuring = false;
    const double rssEnd = residentMB();
    hub.Disconnect();
    hub.SetLinks(links);
    ::close(fd);

    r.sentPerSecond = static_cast<double>(sent.load()) / seconds;
    r.takenShare = sent.load() > 0 ? static_cast<double>(counting.taken.load())
                                         / static_cast<double>(sent.load())
                                   : 0;
    r.stallMs = app.longestMs;
    r.rssGrowthAfter1sMB = rssEnd - rssAfter1s;
    std::fprintf(stderr, "sent %ld frames, taken %ld; longest GUI event: type %d to %s\n",
                 sent.load(), counting.taken.load(), app.longestType, app.longestClass);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    // Lives until the process ends, as in the program.
    auto *form = new TMainForm;
    InitApplication(*form);
    form->resize(1400, 900);
    form->show();
    QCoreApplication::processEvents();
    const Result r = flood(app, *form);
    zdbench::printFigure("program_flood_instruments", r.instruments, "instruments");
    zdbench::printFigure("program_flood_frames_sent", r.sentPerSecond, "frames/s");
    zdbench::printFigure("program_flood_frames_taken_share", r.takenShare, "ratio");
    zdbench::printFigure("program_flood_gui_stall_max_ms", r.stallMs, "ms");
    zdbench::printFigure("program_flood_gui_stall_ratio_vs_budget", r.stallMs / StallBudgetMs,
                         "ratio");
    zdbench::printFigure("program_flood_rss_growth_after_1s", r.rssGrowthAfter1sMB, "MB");
    std::fflush(stdout);
    return 0;
}
