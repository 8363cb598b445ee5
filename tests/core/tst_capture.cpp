// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/uCapture.h"
#include "core/uTerminal.h"
#include "hubDoubles.h"

namespace fs = std::filesystem;

namespace {

class Capture : public ::testing::Test
{
protected:
    // Each run uses its own temporary directory named by process id. The capture is linked into
    // the hub, so frames given to the hub reach it.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("zd_cap_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        TTerminal::TLinks links = f.links();
        links.Capture = &capture;
        hub.SetLinks(links);
    }
    void TearDown() override
    {
        // Stopping before the directory is removed closes the capture file first.
        capture.Stop();
        fs::remove_all(dir);
    }

    std::vector<std::string> lines(const fs::path &p)
    {
        std::ifstream in(p);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }

    HubFixture f;
    TTerminal hub;
    TFrameCapture capture;
    fs::path dir;
};

} // namespace

TEST_F(Capture, LineHoldsTimePortAndFrameWithLineBreaksEscaped)
{
    struct Case
    {
        int64_t ms;
        const char *port;
        std::string frame;
        bool trigger;
        const char *line;
    };
    // Milliseconds are written as seconds with three decimals, so 61005 gives 61.005 and 7 gives
    // 0.007. The port name follows, then the frame, with a slash before frames whose last argument
    // was false; CR, LF and backslash are escaped.
    const Case cases[] = {
        {12345, "UDP", "#5F12,3;", true, "12.345 UDP #5F12,3;\n"},
        {0, "COM", "#1F1;", true, "0.000 COM #1F1;\n"},
        {7, "UDP2", "#1F1;", false, "0.007 UDP2 /#1F1;\n"},
        {61005, "MQTT", "#2Sa\r\nb\\c;", true, "61.005 MQTT #2Sa\\r\\nb\\\\c;\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        TFrameCapture::AppendLine(out, c.ms, c.port, c.frame, c.trigger);
        EXPECT_EQ(out, c.line);
    }
}

TEST_F(Capture, EveryFrameFromSeveralThreadsIsWrittenOnceInArrivalOrder)
{
    const fs::path file = dir / "cap.txt";
    // Maps channel ids 11 to 13 to port names; each thread below sends on one of them.
    ASSERT_TRUE(capture.Start(file.string(), {{11, "UDP"}, {12, "UDP2"}, {13, "COM"}}));
    constexpr int PerThread = 5000;
    std::vector<std::thread> threads;
    for (uint32_t id = 11; id <= 13; ++id)
        threads.emplace_back([this, id] {
            TChannelFilter port;
            port.PortId = id;
            for (int i = 0; i < PerThread; ++i) {
                const std::string frame = "#" + std::to_string(id) + "F" + std::to_string(i) + ";";
                hub.ReceiveFrame(frame, &port, true);
                if (i % 500 == 0)
                    std::this_thread::yield();
            }
        });
    // The GUI's refresh tick meanwhile hands the buffer over.
    for (int i = 0; i < 20; ++i) {
        hub.RefreshTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto &t : threads)
        t.join();
    // A frame the simulation field fed belongs to no port and is not captured.
    hub.SimulateReceive("#1F9;");
    // The file is read only after Stop.
    capture.Stop();

    const auto all = lines(file);
    // Exactly 3 × 5000 = 15000 lines: no frame may be missing or written twice.
    ASSERT_EQ(all.size(), 3u * PerThread);
    std::map<std::string, int> next{{"UDP", 0}, {"UDP2", 0}, {"COM", 0}};
    const std::map<std::string, int> channel{{"UDP", 11}, {"UDP2", 12}, {"COM", 13}};
    double last = 0;
    for (const std::string &l : all) {
        std::istringstream in(l);
        std::string t, port, frame;
        in >> t >> port >> frame;
        // The time must have exactly three decimals: for 12.345 the size is 6 and the dot is at 2,
        // so 6 - 2 = 4.
        ASSERT_EQ(t.size() - t.find('.'), 4u) << l;
        const double secs = std::stod(t);
        // Times never decrease, and the per-port counters check that each port's frames appear in
        // the order they were sent.
        ASSERT_GE(secs, last) << l;
        last = secs;
        ASSERT_TRUE(next.count(port)) << l;
        ASSERT_EQ(frame, "#" + std::to_string(channel.at(port)) + "F"
                             + std::to_string(next[port]++) + ";");
    }
    // The byte counter must match the size of the file on disk.
    EXPECT_EQ(capture.BytesWritten(), fs::file_size(file));
}

TEST_F(Capture, StopsAtItsLimitKeepingWhatItTookAndSaysSo)
{
    const fs::path file = dir / "cap.txt";
    capture.SetLimit(1000);
    ASSERT_TRUE(capture.Start(file.string(), {{1, "UDP"}}));
    TChannelFilter port;
    port.PortId = 1;
    // Nothing flushes meanwhile, so the buffer passes the limit.
    int taken = 0;
    for (int i = 0; i < 500; ++i) {
        hub.ReceiveFrame("#5F" + std::to_string(i) + ";", &port, true);
        // Counts the frames received while the capture still reported itself active.
        if (capture.Active())
            ++taken;
    }
    EXPECT_FALSE(capture.Active());
    EXPECT_TRUE(capture.Overflowed());
    EXPECT_LT(taken, 500);
    capture.Stop();
    // Every frame taken is in the file, and the last line is frame FramesTaken() - 1. So the kept
    // frames are the earliest ones, with none missing at the end.
    EXPECT_EQ(lines(file).size(), static_cast<size_t>(capture.FramesTaken()));
    EXPECT_GE(capture.FramesTaken(), static_cast<uint64_t>(taken));
    EXPECT_EQ(lines(file).back().substr(lines(file).back().find('#')),
              "#5F" + std::to_string(capture.FramesTaken() - 1) + ";");
}

TEST_F(Capture, CannotStartIntoAMissingDirectory)
{
    // Start fails when the target directory does not exist, and the capture stays inactive.
    EXPECT_FALSE(capture.Start((dir / "no" / "cap.txt").string()));
    EXPECT_FALSE(capture.Active());
}
