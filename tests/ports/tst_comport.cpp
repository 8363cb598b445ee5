// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>

#include "ports/uComPort.h"
#include "portTestSupport.h"

using namespace porttest;

namespace
{

// A pseudo-terminal pair: the port opens the slave by its path, the test plays the
// device on the master. Closing the master is pulling the adapter out.
class Pty
{
public:
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            m_path = name;
            // Raw on the slave as well, so nothing echoes before the port configures it.
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
            close(slave);
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const std::string &path() const { return m_path; }
    // Gives up when the line stays full for a second (nobody reads the slave).
    void write(std::string_view bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            pollfd p{m_master, POLLOUT, 0};
            if (n < 0 && errno == EAGAIN && poll(&p, 1, 1000) > 0 && (p.revents & POLLOUT))
                continue;
            return;
        }
    }
    // Reads and forgets whatever the port sent.
    void drain() const
    {
        char buf[4096];
        pollfd p{m_master, POLLIN, 0};
        while (poll(&p, 1, 20) > 0 && ::read(m_master, buf, sizeof buf) > 0) {
        }
    }
    // Everything the port sent, waiting until `expected` bytes came or time is up.
    std::string read(size_t expected) const
    {
        std::string got;
        waitFor([&] {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buf[65536];
                ssize_t n = 0;
                while ((n = ::read(m_master, buf, sizeof buf)) > 0)
                    got.append(buf, static_cast<size_t>(n));
            }
            return got.size() >= expected;
        });
        return got;
    }
    void closeMaster()
    {
        if (m_master >= 0) close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_path;
};

// The stable name of an adapter, as /dev/serial/by-id gives one: a symlink in a
// scratch directory that the test points at whichever pseudo-terminal plays the device
// at the moment, or removes while the device is unplugged.
class StableName
{
public:
    StableName()
    {
        namespace fs = std::filesystem;
        m_dir = fs::path(::testing::TempDir()) / ("zd_byid_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_link = m_dir / "usb-Zandrel_Test_Adapter_0001-if00-port0";
    }
    ~StableName() { std::filesystem::remove_all(m_dir); }
    StableName(const StableName &) = delete;
    StableName &operator=(const StableName &) = delete;

    std::string path() const { return m_link.string(); }
    void pointAt(const std::string &device)
    {
        remove();
        std::filesystem::create_symlink(device, m_link);
    }
    void remove() { std::filesystem::remove(m_link); }

private:
    std::filesystem::path m_dir, m_link;
};

class ComPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        ASSERT_FALSE(pty.path().empty());
        hub.SetLinks(TTerminal::TLinks{&list});
        port = list.Add(std::make_unique<TComPort>(hub));
        port->Line.DeviceName = pty.path();
    }
    void TearDown() override { hub.Disconnect(); }

    // Connects through the hub, as the program does.
    void connect()
    {
        hub.Connect();
        ASSERT_TRUE(hub.Connected());
    }

    TTerminal hub;
    TPortList list{hub};
    Pty pty;
    TComPort *port = nullptr;
};

} // namespace

TEST_F(ComPortTest, DefaultsAndDescribe)
{
    TComPort fresh(hub);
    EXPECT_EQ(fresh.Line.DeviceName, "COM5");
    EXPECT_EQ(fresh.Line.BaudRate, 115200);
    EXPECT_EQ(fresh.Line.DataBits, 8);
    EXPECT_EQ(fresh.Line.Parity, 'N');
    EXPECT_EQ(fresh.Line.StopBits, 0);
    EXPECT_FALSE(fresh.FilterActive);
    EXPECT_EQ(fresh.FilterLow, 50);
    EXPECT_EQ(fresh.FilterHigh, 999);
    EXPECT_EQ(fresh.Kind(), TPortKind::Com);
    EXPECT_EQ(fresh.Describe(), "COM5 | 115200");
}

TEST_F(ComPortTest, FramesSplitAcrossReadsGarbageAndOverlongFrames)
{
    RecordingFeed feed;
    list.SetTerminalFeed(&feed);
    list.SelectTerminalPort(1);
    connect();

    pty.write("#1F1");
    ASSERT_TRUE(waitFor([&] { return feed.chars() == "#1F1"; }));
    pty.write("2,5;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 1) == 12.5; }));

    pty.write("xx garbage #2F2;\r\n??#3STe\r\nxt;");
    ASSERT_TRUE(waitFor([&] { return channelText(hub, 3) == "Te\rxt"; }));
    EXPECT_EQ(channelValue(hub, 2), 2);

    // 256 characters without an end: abandoned; the next good frame still arrives.
    pty.write("#4F" + std::string(260, '7') + ";#5F5;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == 5; }));
    EXPECT_EQ(channelValue(hub, 4), 0);

    // Silent prefix and a restart on "#".
    pty.write("/#6F6;#7F1#8F8;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 8) == 8; }));
    EXPECT_EQ(channelValue(hub, 6), 6);
    EXPECT_EQ(channelValue(hub, 7), 0);

    const std::vector<std::string> lines = feed.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "'#1F12,5;'-"); // no dependants: stored, not delivered
    EXPECT_NE(feed.chars().find("xx garbage "), std::string::npos);
}

TEST_F(ComPortTest, SendWritesTheFrameToTheLine)
{
    connect();
    EXPECT_TRUE(hub.Send(5, "#5F1,5;"));
    EXPECT_TRUE(hub.Send(25, "#25STest;"));
    EXPECT_EQ(pty.read(16), "#5F1,5;#25STest;");
}

// Nobody reads the line, so its buffers fill; a frame that no longer fits is refused
// as a whole, and what finally arrives is exactly the accepted frames, none broken.
TEST_F(ComPortTest, AFullLineTakesWholeFramesOrNone)
{
    port->Line.BaudRate = 4000000; // a short wait per refused frame
    connect();
    std::string accepted;
    int refused = 0;
    for (int i = 0; refused < 3 && i < 50000; ++i) {
        const std::string frame = "#20S" + std::to_string(i) + ":" +
                                  std::string(150 + i % 90, static_cast<char>('a' + i % 26)) + ";";
        if (hub.Send(20, frame))
            accepted += frame;
        else
            ++refused;
    }
    ASSERT_EQ(refused, 3);
    const std::string got = pty.read(accepted.size());
    EXPECT_EQ(got.size(), accepted.size());
    EXPECT_TRUE(got == accepted); // not EXPECT_EQ: the texts are hundreds of kilobytes

    // The drained line takes frames again.
    EXPECT_TRUE(hub.Send(20, "#20SAgain;"));
    EXPECT_EQ(pty.read(10), "#20SAgain;");
}

// Pulling the adapter out no longer ends the connection: the port is away (the window
// says "Verbindung unterbrochen"), and once the adapter is back, under its stable name
// but on another device node, values flow again without the user doing anything.
TEST_F(ComPortTest, AnAdapterPulledOutIsAwayAndComesBackUnderItsStableName)
{
    StableName name;
    name.pointAt(pty.path());
    port->Line.DeviceName = name.path();
    connect();
    pty.write("#9F9;#10F1");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 9) == 9; }));
    EXPECT_FALSE(port->Away());
    hub.RefreshTick();
    EXPECT_EQ(hub.State(), TConnectState::Connected);

    // Senders keep going through all of it, as instruments on a clock do.
    std::jthread sender([&](std::stop_token stop) {
        while (!stop.stop_requested())
            hub.Send(21, "#21F1;");
    });

    pty.closeMaster();
    name.remove();
    ASSERT_TRUE(waitFor([&] { return port->Away(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(hub.RunLoopStep());
    hub.RefreshTick();
    EXPECT_EQ(hub.State(), TConnectState::Interrupted);
    EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
    EXPECT_TRUE(hub.Connected());
    EXPECT_TRUE(port->Connected());
    EXPECT_FALSE(port->Failed());
    EXPECT_FALSE(hub.Send(20, "#20F1;")) << "a send while away is not delivered";

    Pty replugged;
    ASSERT_FALSE(replugged.path().empty());
    name.pointAt(replugged.path());
    ASSERT_TRUE(waitFor([&] { return !port->Away(); }, std::chrono::seconds(30)));
    EXPECT_GE(port->ReconnectAttempts(), 1);
    // The frame cut off by the unplug is not delivered half, nor completed by the
    // first bytes of the device once it is back.
    replugged.write("2;#11F11;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 11) == 11; }, std::chrono::seconds(30)));
    EXPECT_EQ(channelValue(hub, 10), 0);
    hub.RefreshTick();
    EXPECT_EQ(hub.State(), TConnectState::Connected);
    EXPECT_EQ(port->StatusMark(), TStatusMark::Hidden);

    sender.request_stop();
    sender.join();
    replugged.drain();
    EXPECT_TRUE(hub.Send(20, "#20F2;"));
    EXPECT_EQ(replugged.read(6), "#20F2;");
}

// A hang-up is not the only sign of a vanished device: a path that no longer leads to
// the open device (its node gone, or the stable name now naming another device) makes
// the port let go and open the path anew.
TEST_F(ComPortTest, APathThatNoLongerLeadsToTheOpenDeviceIsOpenedAnew)
{
    StableName name;
    name.pointAt(pty.path());
    port->Line.DeviceName = name.path();
    connect();
    pty.write("#9F9;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 9) == 9; }));

    name.remove(); // the line itself stays open
    ASSERT_TRUE(waitFor([&] { return port->Away(); }, std::chrono::seconds(30)));
    name.pointAt(pty.path());
    ASSERT_TRUE(waitFor([&] { return !port->Away(); }, std::chrono::seconds(30)));
    pty.write("#9F10;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 9) == 10; }, std::chrono::seconds(30)));

    Pty other;
    const int attempts = port->ReconnectAttempts();
    name.pointAt(other.path());
    ASSERT_TRUE(waitFor([&] { return port->ReconnectAttempts() > attempts && !port->Away(); },
                        std::chrono::seconds(30)));
    other.write("#9F11;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 9) == 11; }, std::chrono::seconds(30)));
    EXPECT_TRUE(hub.Send(20, "#20F3;"));
    EXPECT_EQ(other.read(6), "#20F3;");
}

TEST_F(ComPortTest, DisconnectWhileAwayEndsAtOnceAndLeavesNothingBehind)
{
    StableName name;
    name.pointAt(pty.path());
    port->Line.DeviceName = name.path();
    const int fds = openFdCount();
    connect();
    pty.closeMaster();
    name.remove();
    ASSERT_TRUE(waitFor([&] { return port->Away(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(port->Send("#20F1;"));
    // Into the long delays between attempts (the next one is seconds away), so that a
    // disconnect that sat them out would show.
    ASSERT_TRUE(
        waitFor([&] { return port->ReconnectAttempts() >= 4; }, std::chrono::seconds(30)));
    auto done = std::async(std::launch::async, [&] { hub.Disconnect(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    done.get();
    EXPECT_FALSE(hub.Connected());
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(port->Away());
    EXPECT_EQ(openFdCount(), fds - 1); // the master the test closed
}

TEST_F(ComPortTest, EveryBaudRateOfTheSettingsListOpens)
{
    const int rates[] = {300,   600,   1200,  2400,   4800,   7200,   9600,  14400,
                         19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int rate : rates) {
        port->Line.BaudRate = rate;
        port->Connect();
        EXPECT_TRUE(port->Connected()) << rate;
        EXPECT_EQ(port->StatusMark(), TStatusMark::Green) << rate;
        port->Disconnect();
    }
}

TEST_F(ComPortTest, LineSettingsOpenOrFail)
{
    struct Case {
        int dataBits;
        char parity;
        int stopBits;
        bool opens;
    };
    const Case cases[] = {
        {8, 'N', 0, true},  {7, 'E', 0, true},  {7, 'O', 2, true},  {8, 'M', 0, true},
        {8, 'S', 2, true},  {5, 'N', 1, true},  {9, 'N', 0, false}, {8, 'X', 0, false},
        {8, 'N', 3, false}, {4, 'N', 0, false},
    };
    TraceCollector traces;
    for (const Case &c : cases) {
        port->Line.DataBits = c.dataBits;
        port->Line.Parity = c.parity;
        port->Line.StopBits = c.stopBits;
        port->Connect();
        EXPECT_EQ(port->Connected(), c.opens)
            << c.dataBits << c.parity << c.stopBits << traces.text();
        EXPECT_EQ(port->StatusMark(), c.opens ? TStatusMark::Green : TStatusMark::Red);
        port->Disconnect();
    }
    port->Line.BaudRate = -5;
    port->Line.DataBits = 8;
    port->Line.Parity = 'N';
    port->Line.StopBits = 0;
    port->Connect();
    EXPECT_FALSE(port->Connected());
}

TEST_F(ComPortTest, DevicesThatAreNotSerialLinesFail)
{
    const std::string file = ::testing::TempDir() + "zd_not_a_tty";
    std::ofstream(file) << "x";
    for (const std::string &name : {std::string("COM5"), std::string("/nonexistent/ttyUSB9"), file,
                                    std::string("/dev/null")}) {
        port->Line.DeviceName = name;
        const int fds = openFdCount();
        port->Connect();
        EXPECT_FALSE(port->Connected()) << name;
        EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
        EXPECT_EQ(openFdCount(), fds) << name;
        port->Disconnect();
    }
    std::filesystem::remove(file);
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
}

TEST_F(ComPortTest, AFailedConnectSaysWhyOnceInTheTerminal)
{
    const std::string file = ::testing::TempDir() + "zd_plain_file";
    std::ofstream(file) << "x";
    struct Case {
        std::string device;
        TConnectFailure failure;
        const char *words;
    };
    const Case cases[] = {
        {"/nonexistent/ttyUSB9", TConnectFailure::DeviceMissing, "nicht gefunden"},
        {"/dev/ttyUSB97", TConnectFailure::DeviceMissing, "Ist es angeschlossen"},
        {file, TConnectFailure::NotASerialDevice, "ist keine serielle Schnittstelle"},
        {"/dev/null", TConnectFailure::NotASerialDevice, "ist keine serielle Schnittstelle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        NoticeView view;
        list.SetNoticeSink(&view);
        port->Line.DeviceName = c.device;
        hub.Connect();
        EXPECT_FALSE(hub.Connected());
        EXPECT_EQ(port->Failure(), c.failure);
        const std::string why = port->FailureText();
        EXPECT_NE(why.find(c.device), std::string::npos) << why;
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
        EXPECT_EQ(view.notices, std::vector<std::string>{port->Describe() + ": " + why});
        list.SetNoticeSink(nullptr);
    }
    std::filesystem::remove(file);

    // Hiding the mark forgets the reason; a good connect has none.
    port->HideStatus();
    EXPECT_EQ(port->Failure(), TConnectFailure::None);
    EXPECT_EQ(port->FailureText(), "");
    port->Line.DeviceName = pty.path();
    connect();
    EXPECT_EQ(port->Failure(), TConnectFailure::None);
    EXPECT_TRUE(list.FailureReports().empty());
}

TEST_F(ComPortTest, ADeviceTheUserMayNotOpenPointsToTheDialoutGroup)
{
    // Run as a user without rights on the line (as root the test changes to "nobody"
    // in a child process, since root may open anything).
    ASSERT_EQ(chmod(pty.path().c_str(), 0600), 0);
    auto attempt = [&]() {
        TTerminal ownHub;
        TComPort own(ownHub);
        own.Line.DeviceName = pty.path();
        own.Connect();
        return std::pair{own.Failure(), own.FailureText()};
    };
    if (geteuid() != 0) {
        const auto [failure, why] = attempt();
        EXPECT_EQ(failure, TConnectFailure::PermissionDenied);
        EXPECT_NE(why.find("dialout"), std::string::npos) << why;
        EXPECT_NE(why.find(pty.path()), std::string::npos) << why;
        return;
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        const auto [failure, why] = attempt();
        const std::string report = (dropped ? "" : "not dropped ") +
                                   std::to_string(static_cast<int>(failure)) + "|" + why;
        (void)!::write(pipeFds[1], report.data(), report.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string expected =
        std::to_string(static_cast<int>(TConnectFailure::PermissionDenied)) + "|";
    ASSERT_EQ(report.rfind(expected, 0), 0u) << report;
    EXPECT_NE(report.find("dialout"), std::string::npos) << report;
    EXPECT_NE(report.find(pty.path()), std::string::npos) << report;
}

TEST_F(ComPortTest, ConnectAndDisconnectLeaveNothingBehind)
{
    const int fds = openFdCount();
    for (int i = 0; i < 5; ++i) {
        connect();
        pty.write("#11F" + std::to_string(i) + ";");
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 11) == i; }));
        hub.Disconnect();
        EXPECT_FALSE(port->Connected());
    }
    EXPECT_EQ(openFdCount(), fds);
    // Connecting twice keeps the one connection.
    port->Connect();
    port->Connect();
    EXPECT_TRUE(port->Connected());
    port->Disconnect();
    EXPECT_EQ(openFdCount(), fds);
}

TEST_F(ComPortTest, TrafficWhileDisconnecting)
{
    std::atomic<bool> stop{false};
    for (int round = 0; round < 3; ++round) {
        connect();
        std::thread writer([&] {
            for (int i = 0; !stop; ++i)
                pty.write("#12F" + std::to_string(i) + ";");
        });
        std::thread sender([&] {
            for (int i = 0; !stop; ++i)
                hub.Send(12, "#12F1;");
        });
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 12) > 10; }));
        hub.Disconnect();
        stop = true;
        writer.join();
        sender.join();
        stop = false;
        // Drain what the port sent, so the next round's writer does not block.
        pty.drain();
        std::lock_guard lock(hub.HubLock);
        hub.Channels[12].Value = 0;
    }
}

TEST(ComPortDevices, ListFromTheSystemTree)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "zd_sysfs";
    fs::remove_all(root);
    const fs::path sys = root / "class" / "tty";
    const fs::path dev = root / "dev";
    fs::create_directories(dev);
    EXPECT_EQ(SerialDeviceList(sys.string(), dev.string()), std::vector<std::string>{"-"});

    auto addTty = [&](const std::string &name, bool device, int type, bool node) {
        fs::create_directories(sys / name);
        if (device) fs::create_directories(sys / name / "device");
        if (type >= 0) std::ofstream(sys / name / "type") << type << "\n";
        if (node) std::ofstream(dev / name) << "";
    };
    addTty("ttyS0", true, 0, true); // placeholder of the 8250 driver
    addTty("ttyS1", true, 4, true); // a real UART
    addTty("ttyS10", true, 4, true);
    addTty("ttyS2", true, 4, true);
    addTty("ttyUSB0", true, -1, true);
    addTty("ttyUSB1", true, -1, false); // no device node
    addTty("ttyACM0", true, -1, true);
    addTty("ttyACM1", false, -1, true); // no hardware behind it
    addTty("tty5", true, -1, true);     // a virtual console
    const std::string d = dev.string() + "/";
    EXPECT_EQ(SerialDeviceList(sys.string(), dev.string()),
              (std::vector<std::string>{d + "ttyACM0", d + "ttyS1", d + "ttyS2", d + "ttyS10",
                                        d + "ttyUSB0"}));
    for (int i = 0; i < 120; ++i)
        addTty("ttyUSB" + std::to_string(i + 2), true, -1, true);
    EXPECT_EQ(SerialDeviceList(sys.string(), dev.string()).size(), 100u);
    fs::remove_all(root);
}
