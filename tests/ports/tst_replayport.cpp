// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/uFileLoader.h"
#include "core/uFilePaths.h"
#include "portTestSupport.h"
#include "ports/uPortRecords.h"
#include "ports/uReplayPort.h"

namespace fs = std::filesystem;
using porttest::waitFor;

namespace {

// Keeps every frame the port hands over, in order, and stores it in the channels.
class Receiver final : public IFrameReceiver
{
public:
    // Called from the port's playing thread while the test reads the frames, hence the lock; a
    // frame sent with trigger false is stored with a leading "/", and each frame is then passed on
    // to hub.
    bool ReceiveFrame(std::string_view frame, const TChannelFilter *port, bool trigger) override
    {
        {
            std::lock_guard lock(m_lock);
            m_frames.push_back((trigger ? "" : "/") + std::string(frame));
        }
        return hub.ReceiveFrame(frame, port, trigger);
    }
    // Returns a copy taken under the lock, so the caller can read it while frames keep coming.
    std::vector<std::string> frames()
    {
        std::lock_guard lock(m_lock);
        return m_frames;
    }
    size_t count()
    {
        std::lock_guard lock(m_lock);
        return m_frames.size();
    }

    TTerminal hub;

private:
    std::mutex m_lock;
    std::vector<std::string> m_frames;
};

class Replay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder name includes the process id, so test processes running at the same time get
        // different folders.
        dir = fs::temp_directory_path() / ("zd_replay_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string &name, const std::string &text)
    {
        const fs::path p = dir / name;
        // Binary mode writes the text exactly, without changing line ends; a second call with the
        // same name overwrites the file.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // A capture of `n` frames "#5F<i>;" every 100 ms from 0.
    std::string tenPerSecond(int n)
    {
        // For i = 23 the line is "2.300 UDP #5F23;": whole seconds i / 10, milliseconds (i % 10) *
        // 100.
        std::string text;
        char line[64];
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%d.%03d UDP #5F%d;\n", i / 10, i % 10 * 100, i);
            text += line;
        }
        return write("ten.txt", text);
    }
    // Connects the port and, when the connect fails, prints the port's failure text with the
    // assertion.
    void connect(TReplayPort &port)
    {
        port.Connect();
        ASSERT_TRUE(port.Connected()) << port.FailureText();
    }

    fs::path dir;
    Receiver rx;
};

// records holds, for each expected record, its time and its frames in order; skipped is the
// expected count of refused lines.
struct FileCase
{
    const char *name;
    const char *text;
    const char *map;
    std::vector<std::pair<double, std::vector<std::string>>> records;
    long skipped;
};

} // namespace

TEST_F(Replay, FilesReadIntoTimedFramesWithBadLinesSkippedAndCounted)
{
    // Recorder lines give a number, a time and values, each value column becoming a channel with F
    // for numbers and S for text; capture lines give a time, a source and a frame; "---" header
    // lines and "sep=" lines are not counted as skipped.
    const FileCase cases[] = {
        {"recorder, numbered and timed",
         "--- 13.12.2026 10:00.00 ---\n1 0.00 17.5 ON\n2 0.50 18 OFF\n", "",
         {{0.0, {"#1F17.5;", "#2SON;"}}, {0.5, {"#1F18;", "#2SOFF;"}}}, 0},
        {"recorder, csv with an empty field and a second recording",
         "sep=;\n--- a ---\n1;0,00;1,5;;3\n--- b ---\n2;1,25;2;x;4\n", "",
         {{0.0, {"#1F1,5;", "#3F3;"}}, {1.25, {"#1F2;", "#2Sx;", "#3F4;"}}}, 0},
        {"recorder, time stamps only", "0.00 5\n0.10 6\n", "",
         {{0.0, {"#1F5;"}}, {0.1, {"#1F6;"}}}, 0},
        {"recorder, numbered without times", "1 5 6\n2 7 8\n", "",
         {{0.0, {"#1F5;", "#2F6;"}}, {0.1, {"#1F7;", "#2F8;"}}}, 0},
        {"recorder, columns mapped", "1 0.00 5 6 7\n", "1=10 3=30",
         {{0.0, {"#10F5;", "#30F7;"}}}, 0},
        {"recorder, malformed lines", "1 0.00 5\nfoo bar\n2 0.10 6\n3 x 7\n4 0.30 8\n", "",
         {{0.0, {"#1F5;"}}, {0.1, {"#1F6;"}}, {0.3, {"#1F8;"}}}, 2},
        {"capture, with a silent frame and escapes",
         "0.000 UDP #5F1;\nbad line\n0.100 COM2 /#6F2;\n0.2 X nohash\n1.500 MQTT #7Sa\\r\\nb;\n",
         "", {{0.0, {"#5F1;"}}, {0.1, {"/#6F2;"}}, {1.5, {"#7Sa\r\nb;"}}}, 2},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        TReplayReader reader;
        // An empty map text gives an empty map, so each column goes to the channel of its own
        // number.
        ASSERT_TRUE(reader.Open(write("f.txt", c.text), TReplayReader::ParseMap(c.map)));
        TReplayReader::TRecord rec;
        size_t i = 0;
        while (reader.Next(rec)) {
            ASSERT_LT(i, c.records.size());
            EXPECT_NEAR(rec.Time, c.records[i].first, 1e-9);
            // Frames may hold more slots than the record uses; only the first Count are compared.
            EXPECT_EQ(std::vector<std::string>(rec.Frames.begin(),
                                               rec.Frames.begin() + static_cast<long>(rec.Count)),
                      c.records[i].second);
            ++i;
        }
        EXPECT_EQ(i, c.records.size());
        EXPECT_EQ(reader.Skipped(), c.skipped);
        // The duration is the time of the last record: 0.5 for the first case, 1.25 for the
        // second.
        EXPECT_NEAR(reader.Duration(), c.records.back().first, 1e-9);
    }
}

// Comma-separated lines with a comma as the decimal mark; "kaputt" is the one line skipped.
TEST_F(Replay, PlaysIntoTheChannelsAndSendsGoNowhere)
{
    TReplayPort port(rx);
    port.FileName = write("r.txt", "1;0,00;1,5;ein\n2;0,01;2,5;aus\nkaputt\n");
    // With speed 0 the test waits only for AtEnd.
    port.PlaySpeed = 0;
    connect(port);
    port.Start();
    ASSERT_TRUE(waitFor([&] { return port.AtEnd(); }));
    EXPECT_EQ(rx.frames(), (std::vector<std::string>{"#1F1,5;", "#2Sein;", "#1F2,5;", "#2Saus;"}));
    EXPECT_DOUBLE_EQ(porttest::channelValue(rx.hub, 1), 2.5);
    EXPECT_EQ(porttest::channelText(rx.hub, 2), "aus");
    EXPECT_EQ(port.Skipped(), 1);
    // A replay port accepts no sends, whether connected or not.
    EXPECT_FALSE(port.Send("#1F1;"));
    port.Disconnect();
    EXPECT_FALSE(port.Send("#1F1;"));
}

TEST_F(Replay, SeekLandsOnTheLastValuesBeforeThePosition)
{
    TReplayPort port(rx);
    port.FileName = tenPerSecond(100);
    connect(port);
    // Paused before starting, so only a seek delivers frames.
    port.Pause();
    port.Start();
    struct Step
    {
        double to;
        double value;
    };
    // Forward, back, and onto a frame's own time (which is not yet played).
    for (const Step s : {Step{5.05, 50}, Step{2.0, 19}, Step{7.3, 72}, Step{0.0, 0}}) {
        // Frame i lies at i / 10 s, and a frame at exactly the seek time is not yet played: 5.05
        // gives 50, 2.0 gives 19, 7.3 gives 72, and 0.0 delivers nothing, so it is only
        // positioned.
        const size_t before = rx.count();
        port.Seek(s.to);
        ASSERT_TRUE(waitFor([&] { return port.Position() == s.to; })) << s.to;
        if (s.to > 0) {
            ASSERT_TRUE(waitFor([&] { return rx.count() > before; }));
            EXPECT_EQ(rx.frames().back(), "#5F" + std::to_string(int(s.value)) + ";") << s.to;
            EXPECT_DOUBLE_EQ(porttest::channelValue(rx.hub, 5), s.value) << s.to;
        }
    }
    EXPECT_FALSE(port.Playing());
    port.Disconnect();
}

// The capture has ten frames a second, so speed 10 plays 100 frames a second.
TEST_F(Replay, PauseHoldsAndPlayGoesOn)
{
    TReplayPort port(rx);
    port.FileName = tenPerSecond(100);
    port.PlaySpeed = 10; // 100 frames a second
    connect(port);
    port.Start();
    ASSERT_TRUE(waitFor([&] { return rx.count() >= 5; }));
    port.Pause();
    const size_t held = rx.count();
    // No frame may come while paused; a quarter second is 25 frames at this speed.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(rx.count(), held);
    EXPECT_FALSE(port.Playing());
    port.Play();
    ASSERT_TRUE(waitFor([&] { return rx.count() >= held + 5; }));
    // Speed 0 lets the rest finish quickly; the check that follows shows that no frame is lost or
    // repeated.
    port.SetSpeed(0);
    ASSERT_TRUE(waitFor([&] { return port.AtEnd(); }));
    // Every frame once, in order, across the pause and the speed change.
    const auto frames = rx.frames();
    ASSERT_EQ(frames.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(frames[static_cast<size_t>(i)], "#5F" + std::to_string(i) + ";");
    port.Disconnect();
}

TEST_F(Replay, LoopRestartsFromTheBeginning)
{
    TReplayPort port(rx);
    // Three good lines and one bad one, one millisecond apart.
    port.FileName = write("three.txt", "0.000 UDP #5F0;\n0.001 UDP #5F1;\nbad\n0.002 UDP #5F2;\n");
    port.PlaySpeed = 0;
    port.Loop = true;
    connect(port);
    port.Start();
    // Nine frames means at least three passes before looping is turned off.
    ASSERT_TRUE(waitFor([&] { return rx.count() >= 9; }));
    port.SetLoop(false);
    ASSERT_TRUE(waitFor([&] { return port.AtEnd(); }));
    const auto frames = rx.frames();
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], "#5F" + std::to_string(i % 3) + ";") << i;
    // After SetLoop(false) the current pass still plays to its end, so the total is a multiple of
    // three.
    EXPECT_EQ(frames.size() % 3, 0u);
    // The bad line is counted once, not once per pass.
    EXPECT_EQ(port.Skipped(), 1);
    port.Disconnect();
}

TEST_F(Replay, AMissingFileFailsTheConnect)
{
    TReplayPort port(rx);
    port.FileName = (dir / "none.txt").string();
    port.Connect();
    EXPECT_FALSE(port.Connected());
    // The failure text names the missing file.
    EXPECT_NE(port.FailureText().find("none.txt"), std::string::npos) << port.FailureText();
}

TEST_F(Replay, MapTextReadsBackAsWritten)
{
    // Entries split on spaces, commas or semicolons; "bad" and "4=x" are dropped, and the vector
    // is indexed by column minus one up to the highest column mapped.
    const std::vector<int> map = TReplayReader::ParseMap("1=10, 3=30;bad 4=x 2=0");
    EXPECT_EQ(map, (std::vector<int>{10, 0, 30}));
    // Written back in column order, with "2=0" kept.
    EXPECT_EQ(TReplayReader::MapToText(map), "1=10 2=0 3=30");
}

// The replay demo's port plays the simulator's capture beside it, every line good.
TEST_F(Replay, DemoProjectPlaysTheSimulatorCapture)
{
    // Loads the replay demo project through the program's list, as the program would.
    DefinePortRecords();
    PortList().FreeAll();
    std::string text;
    ASSERT_TRUE(ReadProjectFile(ZD_SOURCE_DIR "/examples/replay-demo.zand", text));
    LoadProjectText(text);
    ASSERT_EQ(PortList().Count(), 1);
    auto *loaded = dynamic_cast<TReplayPort *>(PortList().Items(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Loop);
    EXPECT_EQ(loaded->PlaySpeed, 1);
    // A local port, wired to rx, plays the file named by the loaded port.
    TReplayPort port(rx);
    port.FileName = loaded->FileName;
    PortList().FreeAll();
    const std::string saved = ProjectPath();
    // The project path points to the examples folder only for the connect and is put back at once,
    // so later tests see the old path.
    SetProjectPath(ZD_SOURCE_DIR "/examples/");
    port.PlaySpeed = 0;
    connect(port);
    SetProjectPath(saved);
    // The capture lasts longer than five seconds.
    EXPECT_GT(port.Duration(), 5);
    port.Start();
    ASSERT_TRUE(waitFor([&] { return port.AtEnd(); }));
    // Every line of the demo capture reads, and more than 500 frames arrive, channel 10 among
    // them.
    EXPECT_EQ(port.Skipped(), 0);
    EXPECT_GT(rx.count(), 500u);
    EXPECT_FALSE(porttest::channelText(rx.hub, 10).empty());
    port.Disconnect();
}
