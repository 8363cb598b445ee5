// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <pty.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <memory>

#include "core/uFileLoader.h"
#include "modbusPeers.h"
#include "modbusRows.h"
#include "ports/uModbusPort.h"
#include "ports/uPortRecords.h"
#include "portTestSupport.h"

using namespace porttest;
using namespace std::chrono_literals;
using modbustest::Area;
using modbustest::LibServer;
using modbustest::PyServer;

namespace
{

class ModbusPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        hub.SetLinks(TTerminal::TLinks{&list});
        list.SetNoticeSink(&notices);
    }
    void TearDown() override { hub.Disconnect(); }

    TModbusPort *addPort(int tcpPort, std::vector<TModbusRow> map, int pollMs = 20)
    {
        TModbusPort *p = list.Add(std::make_unique<TModbusPort>(hub));
        p->TcpPort = tcpPort;
        p->Map = std::move(map);
        p->PollMs = pollMs;
        p->TimeoutMs = 2000;
        return p;
    }
    void connect()
    {
        hub.Connect();
        ASSERT_TRUE(hub.Connected());
    }
    bool valueIs(int channel, double expected, std::chrono::milliseconds timeout = 20s)
    {
        return waitFor([&] { return std::fabs(channelValue(hub, channel) - expected) < 1e-6; },
                       timeout);
    }
    // What the terminal was told on the GUI thread's ticks so far.
    std::string told()
    {
        list.UpdateLinkStates();
        std::string all;
        for (const std::string &n : notices.notices) all += n + "\n";
        return all;
    }

    TTerminal hub;
    TPortList list{hub};
    NoticeView notices;
};

// Register contents of every area, type and word order, and the channel values they make.
struct ReadCase {
    TModbusRow row;
    Area area;
    std::vector<int> regs;
    double expected;
};

std::vector<ReadCase> readCases()
{
    using A = TModbusArea;
    using T = TModbusType;
    using O = TModbusOrder;
    return {
        {mapRow(1, A::HoldingRegister, 10, T::Int16, O::ABCD, 0.1), Area::Holding, {0xFF38}, -20},
        {mapRow(2, A::HoldingRegister, 11, T::UInt16), Area::Holding, {0xFF38}, 65336},
        {mapRow(3, A::HoldingRegister, 12, T::Int32), Area::Holding, {0xFFFE, 0x1DC0}, -123456},
        {mapRow(4, A::HoldingRegister, 14, T::Int32, O::CDAB), Area::Holding, {0x1DC0, 0xFFFE},
         -123456},
        {mapRow(5, A::HoldingRegister, 16, T::Int32, O::BADC), Area::Holding, {0xFEFF, 0xC01D},
         -123456},
        {mapRow(6, A::HoldingRegister, 18, T::Int32, O::DCBA), Area::Holding, {0xC01D, 0xFEFF},
         -123456},
        {mapRow(7, A::HoldingRegister, 20, T::UInt32), Area::Holding, {0x0001, 0xE240}, 123456},
        {mapRow(8, A::HoldingRegister, 22, T::Float32), Area::Holding, {0x4148, 0}, 12.5},
        {mapRow(9, A::HoldingRegister, 24, T::Float32, O::CDAB), Area::Holding, {0, 0x4148}, 12.5},
        {mapRow(10, A::HoldingRegister, 26, T::Float32, O::BADC), Area::Holding, {0x4841, 0},
         12.5},
        {mapRow(11, A::HoldingRegister, 28, T::Float32, O::DCBA), Area::Holding, {0, 0x4841},
         12.5},
        {mapRow(12, A::HoldingRegister, 40, T::Bool), Area::Holding, {7}, 1},
        {mapRow(13, A::InputRegister, 0, T::UInt16, O::ABCD, 0.5, -10), Area::Input, {500}, 240},
        {mapRow(14, A::InputRegister, 1, T::Float32, O::CDAB), Area::Input, {0xE979, 0xC2F6},
         -123.45600128173828},
        {mapRow(15, A::Coil, 3, T::Bool), Area::Coil, {1}, 1},
        {mapRow(16, A::Coil, 4, T::Bool), Area::Coil, {0}, 0},
        {mapRow(17, A::DiscreteInput, 7, T::Bool, O::ABCD, 5), Area::Discrete, {1}, 5},
        {mapRow(18, A::DiscreteInput, 8, T::Bool), Area::Discrete, {0}, 0},
    };
}

void readsEveryAreaAndType(ModbusPortTest &t, modbustest::Server &server,
                           std::vector<TModbusRow> &map)
{
    for (const ReadCase &c : readCases()) {
        server.set(c.area, c.row.Address, c.regs);
        map.push_back(c.row);
    }
    // A value of 0 is the channel's start value; the cases that expect it are seen
    // once a round has delivered the others.
    (void)t;
}

} // namespace

class ModbusReadTest : public ModbusPortTest
{
protected:
    void checkAll(modbustest::Server &server)
    {
        std::vector<TModbusRow> map;
        readsEveryAreaAndType(*this, server, map);
        hub.Channels[16].Value = -1; // so that the delivered 0 shows
        hub.Channels[18].Value = -1;
        addPort(server.port(), map);
        connect();
        for (const ReadCase &c : readCases())
            EXPECT_TRUE(valueIs(c.row.Channel, c.expected))
                << "channel " << c.row.Channel << " " << AreaName(c.row.Area) << " "
                << TypeName(c.row.Type) << " " << OrderName(c.row.Order) << ": "
                << channelValue(hub, c.row.Channel);
        // A change at the device arrives with a later poll.
        server.set(Area::Holding, 10, {0x0064});
        EXPECT_TRUE(valueIs(1, 10));
    }
};

TEST_F(ModbusReadTest, EveryAreaTypeAndOrderFromTheLibraryServer)
{
    LibServer server;
    checkAll(server);
}

TEST_F(ModbusReadTest, EveryAreaTypeAndOrderFromAnIndependentServer)
{
    if (!PyServer::Available()) GTEST_SKIP() << "python3-pymodbus is not installed";
    PyServer server(MODBUS_SERVER_SCRIPT);
    ASSERT_TRUE(waitFor([&] { return server.listening(); }, 30s));
    checkAll(server);
}

// 300 scattered registers in the fewest requests, counted where they arrive.
TEST_F(ModbusPortTest, ScatteredMapIsReadInTheFewestRequests)
{
    LibServer server;
    std::vector<TModbusRow> map;
    // Runs of 1..12 registers with gaps between them, and 32-bit values across the
    // 125-register limit: the plan's count is worked out here independently.
    int address = 0, channel = 1, expected = 0, runLength = 0, runStart = 0;
    bool inRun = false;
    for (int i = 0; map.size() < 300; ++i) {
        const int length = 1 + (i * 7) % 12;
        for (int k = 0; k < length && map.size() < 300; ++k) {
            const bool wide = (i + k) % 5 == 0;
            const int width = wide ? 2 : 1;
            if (!inRun || address + width - runStart > 125) {
                ++expected;
                runStart = address;
                inRun = true;
            }
            map.push_back(mapRow(channel++ % 900 + 50, TModbusArea::HoldingRegister, address,
                                 wide ? TModbusType::Float32 : TModbusType::UInt16));
            address += width;
            runLength += width;
        }
        address += 1 + i % 3; // the gap
        inRun = false;
    }
    ASSERT_EQ(static_cast<int>(PlanReads(map).size()), expected);
    // One round only: the next poll is an hour away.
    TModbusPort *port = addPort(server.port(), map, 3600000);
    connect();
    ASSERT_TRUE(waitFor([&] { return port->PollRounds() == 1; }));
    EXPECT_EQ(server.requests(3), expected);
    EXPECT_EQ(server.allRequests(), expected);
    EXPECT_LT(expected, 300 / 2);
}

// Each kind of write, seen at both servers: 5 and 6 for one coil or register, 16 for
// 32-bit values, 15 and 16 when neighbouring writes wait together.
TEST_F(ModbusPortTest, WritesOfEveryKind)
{
    using A = TModbusArea;
    using T = TModbusType;
    LibServer server;
    const std::vector<TModbusRow> map = {
        mapRow(20, A::Coil, 50, T::Bool, {}, 1, 0, true),
        mapRow(21, A::HoldingRegister, 200, T::UInt16, {}, 0.5, 0, true),
        mapRow(22, A::HoldingRegister, 210, T::Int32, TModbusOrder::CDAB, 1, 0, true),
        mapRow(23, A::HoldingRegister, 220, T::Float32, {}, 1, 0, true),
        mapRow(24, A::Coil, 60, T::Bool, {}, 1, 0, true),
        mapRow(25, A::Coil, 61, T::Bool, {}, 1, 0, true),
        mapRow(26, A::HoldingRegister, 230, T::Int16, {}, 1, 0, true),
        mapRow(27, A::HoldingRegister, 231, T::Int16, {}, 1, 0, true),
    };
    // Hold the first poll at the server, so that the writes below wait together.
    server.closeGate();
    TModbusPort *port = addPort(server.port(), map, 3600000);
    connect();
    ASSERT_TRUE(waitFor([&] { return server.waiting() == 1; }));
    EXPECT_TRUE(hub.Send(24, "#24F1;"));
    EXPECT_TRUE(hub.Send(25, "#25F1;"));
    EXPECT_TRUE(hub.Send(26, "#26F-5;"));
    EXPECT_TRUE(hub.Send(27, "#27F6;"));
    server.openGate();
    ASSERT_TRUE(waitFor([&] { return server.requests(15) == 1 && server.requests(16) == 1; }));
    EXPECT_EQ(server.get(Area::Coil, 60), 1);
    EXPECT_EQ(server.get(Area::Coil, 61), 1);
    EXPECT_EQ(static_cast<int16_t>(server.get(Area::Holding, 230)), -5);
    EXPECT_EQ(server.get(Area::Holding, 231), 6);

    EXPECT_TRUE(hub.Send(20, "#20F1;"));
    ASSERT_TRUE(waitFor([&] { return server.requests(5) == 1; }));
    EXPECT_EQ(server.get(Area::Coil, 50), 1);
    EXPECT_TRUE(hub.Send(21, "#21F61,25;")); // raw 122.5 rounds to 122
    ASSERT_TRUE(waitFor([&] { return server.requests(6) == 1; }));
    EXPECT_EQ(server.get(Area::Holding, 200), 122);
    EXPECT_TRUE(hub.Send(22, "#22F-123456;"));
    ASSERT_TRUE(waitFor([&] { return server.requests(16) == 2; }));
    EXPECT_EQ(server.get(Area::Holding, 210), 0x1DC0);
    EXPECT_EQ(server.get(Area::Holding, 211), 0xFFFE);
    EXPECT_TRUE(hub.Send(23, "#23F12.5;"));
    ASSERT_TRUE(waitFor([&] { return server.requests(16) == 3; }));
    EXPECT_EQ(server.get(Area::Holding, 220), 0x4148);
    EXPECT_EQ(server.get(Area::Holding, 221), 0);
    EXPECT_EQ(port->Problem(), "");
}

TEST_F(ModbusPortTest, WritesReachAnIndependentServer)
{
    if (!PyServer::Available()) GTEST_SKIP() << "python3-pymodbus is not installed";
    using A = TModbusArea;
    using T = TModbusType;
    PyServer server(MODBUS_SERVER_SCRIPT);
    ASSERT_TRUE(waitFor([&] { return server.listening(); }, 30s));
    addPort(server.port(),
            {mapRow(20, A::Coil, 50, T::Bool, {}, 1, 0, true),
             mapRow(21, A::HoldingRegister, 200, T::UInt16, {}, 0.5, 0, true),
             mapRow(22, A::HoldingRegister, 210, T::Int32, TModbusOrder::CDAB, 1, 0, true),
             mapRow(23, A::HoldingRegister, 220, T::Float32, {}, 1, 0, true)});
    connect();
    EXPECT_TRUE(hub.Send(20, "#20F1;"));
    EXPECT_TRUE(hub.Send(21, "#21F61,75;")); // raw 123.5 rounds to 124
    EXPECT_TRUE(hub.Send(22, "#22F-123456;"));
    EXPECT_TRUE(hub.Send(23, "#23F12.5;"));
    const std::vector<std::string> expected = {"write co 50 1", "write hr 200 124",
                                               "write hr 210 7616 65534", "write hr 220 16712 0"};
    ASSERT_TRUE(waitFor([&] { return server.writes().size() >= expected.size(); }, 20s));
    EXPECT_EQ(server.writes(), expected);
}

// Sends the device cannot take are refused, each with the reason in the terminal.
TEST_F(ModbusPortTest, RefusedSendsSayWhy)
{
    using A = TModbusArea;
    using T = TModbusType;
    LibServer server;
    addPort(server.port(), {mapRow(30, A::HoldingRegister, 10, T::UInt16),
                            mapRow(31, A::HoldingRegister, 11, T::UInt16, {}, 0.1, 0, true),
                            mapRow(32, A::DiscreteInput, 1, T::Bool)});
    connect();
    struct Case {
        int channel;
        const char *frame;
        const char *reason; // empty: refused without a word (not this device's channel)
    } cases[] = {
        {30, "#30F5;", "Kanal 30 ist nur lesbar (Halteregister 10)"},
        {32, "#32F1;", "Kanal 32 ist nur lesbar (Digitaleingang 1)"},
        {31, "#31Sein Text;", "Kanal 31: ein Text kann nicht geschrieben werden"},
        {31, "#31F6553,6;", "Kanal 31: 6553.6 passt nicht in uint16 (Halteregister 11)"},
        {31, "#31F-1;", "Kanal 31: -1 passt nicht in uint16"},
        {99, "#99F1;", ""},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(hub.Send(c.channel, c.frame)) << c.frame;
        if (*c.reason) {
            EXPECT_NE(told().find(c.reason), std::string::npos) << told();
        }
    }
    EXPECT_EQ(told().find("Kanal 99"), std::string::npos);
    EXPECT_EQ(server.requests(6), 0);
    EXPECT_TRUE(hub.Send(31, "#31F6553,5;"));
    EXPECT_TRUE(waitFor([&] { return server.get(Area::Holding, 11) == 65535; }));
}

// An address the device does not have: the exception's name with the address, on the
// box and once in the terminal; the other rows keep flowing.
TEST_F(ModbusPortTest, ExceptionResponseIsShownWithAddressAndName)
{
    LibServer server;
    server.set(Area::Holding, 5, {77});
    TModbusPort *port =
        addPort(server.port(), {mapRow(40, TModbusArea::HoldingRegister, 5, TModbusType::UInt16),
                                mapRow(41, TModbusArea::HoldingRegister, LibServer::Size + 10,
                                       TModbusType::UInt16)});
    connect();
    EXPECT_TRUE(valueIs(40, 77));
    const std::string expected =
        "Halteregister " + std::to_string(LibServer::Size + 10) + ": Ausnahme 2 "
        "(unzulässige Datenadresse)";
    ASSERT_TRUE(waitFor([&] { return port->Problem().find(expected) != std::string::npos; }));
    EXPECT_NE(port->FailureText().find(expected), std::string::npos);
    const std::string all = told();
    EXPECT_NE(all.find(expected), std::string::npos);
    // Told once, though every poll meets it again.
    const size_t first = all.find(expected);
    EXPECT_EQ(all.find(expected, first + 1), std::string::npos);
    server.set(Area::Holding, 5, {78});
    EXPECT_TRUE(valueIs(40, 78));
}

// A server that goes away while connected: the port is away, sends are not
// delivered, and it comes back by itself when the server does.
TEST_F(ModbusPortTest, ServerKilledAndRestartedWhileConnected)
{
    LibServer server;
    server.set(Area::Holding, 0, {11});
    TModbusPort *port = addPort(
        server.port(), {mapRow(1, TModbusArea::HoldingRegister, 0, TModbusType::UInt16, {}, 1, 0,
                               true)});
    connect();
    ASSERT_TRUE(valueIs(1, 11));
    server.stop();
    ASSERT_TRUE(waitFor([&] { return port->Away(); }, 20s));
    EXPECT_TRUE(list.UpdateLinkStates());
    EXPECT_NE(told().find("Verbindung unterbrochen"), std::string::npos);
    EXPECT_FALSE(hub.Send(1, "#1F5;"));
    server.restart();
    server.set(Area::Holding, 0, {22});
    ASSERT_TRUE(waitFor([&] { return port->Link() == TModbusLink::Up; }, 30s));
    EXPECT_TRUE(valueIs(1, 22));
    EXPECT_FALSE(list.UpdateLinkStates());
    EXPECT_TRUE(hub.Send(1, "#1F5;"));
    EXPECT_TRUE(waitFor([&] { return server.get(Area::Holding, 0) == 5; }));
    EXPECT_GE(port->ReconnectAttempts(), 1);
}

// Sends from another thread while the port polls as fast as it can, then a
// disconnect: nothing hangs, nothing races (run under --tsan).
TEST_F(ModbusPortTest, DisconnectUnderTraffic)
{
    LibServer server;
    std::vector<TModbusRow> map;
    for (int i = 0; i < 20; ++i)
        map.push_back(mapRow(100 + i, TModbusArea::HoldingRegister, i, TModbusType::UInt16, {}, 1,
                             0, true));
    TModbusPort *port = addPort(server.port(), map, 0);
    connect();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int n = 0; !stop; ++n)
            hub.Send(100 + n % 20, "#" + std::to_string(100 + n % 20) + "F" + std::to_string(n % 1000) + ";");
    });
    ASSERT_TRUE(waitFor([&] { return port->PollRounds() > 20 && server.requests(6) > 5; }, 20s));
    hub.Disconnect();
    stop = true;
    sender.join();
    EXPECT_FALSE(port->Connected());
    EXPECT_EQ(port->Link(), TModbusLink::Down);
}

// A device that takes its time does not hold up a disconnect for the response timeout,
// and the disconnect is not reported as a lost link.
TEST_F(ModbusPortTest, DisconnectDoesNotWaitForASilentDevice)
{
    LibServer server;
    server.closeGate();
    TModbusPort *port = addPort(
        server.port(), {mapRow(1, TModbusArea::HoldingRegister, 0, TModbusType::UInt16)});
    port->TimeoutMs = 60000;
    connect();
    ASSERT_TRUE(waitFor([&] { return server.waiting() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    hub.Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(port->Problem(), "");
    EXPECT_EQ(told().find("unterbrochen"), std::string::npos);
}

TEST_F(ModbusPortTest, ConnectFailsClearly)
{
    LibServer server;
    const int freePort = server.port();
    server.stop();
    TModbusPort *port = addPort(freePort, {});
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(port->Failure(), TConnectFailure::ConnectionRefused);
    EXPECT_NE(port->FailureText().find("127.0.0.1:" + std::to_string(freePort)),
              std::string::npos);

    port->Transport = TModbusTransport::RTU;
    port->Line.DeviceName = "/nonexistent/ttyUSB9";
    hub.Connect();
    EXPECT_EQ(port->Failure(), TConnectFailure::DeviceMissing);
    port->Line.Parity = 'M'; // the protocol's lines know N, E and O only
    hub.Connect();
    EXPECT_EQ(port->Failure(), TConnectFailure::InvalidSetting);
}

// RTU over a pseudo-terminal reached through a link, as /dev/serial/by-id names are:
// values flow and writes arrive; pulled and plugged back (a new terminal behind the
// same name), the port is away and then comes back by itself.
TEST_F(ModbusPortTest, RtuOverAPseudoTerminalSurvivesARePlug)
{
    char dirTemplate[] = "/tmp/zd-modbus-rtu-XXXXXX";
    const std::filesystem::path dir = mkdtemp(dirTemplate);
    const std::filesystem::path link = dir / "usb-Test_Adapter-if00";
    auto plug = [&](int &master) {
        int slave = -1;
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        ::close(slave); // the port opens it by name
        std::filesystem::remove(link);
        std::filesystem::create_symlink(name, link);
    };
    int master = -1;
    plug(master);
    auto server = std::make_unique<LibServer>(LibServer::Rtu{}, master);
    server->set(Area::Holding, 3, {1234});
    TModbusPort *port = list.Add(std::make_unique<TModbusPort>(hub));
    port->Transport = TModbusTransport::RTU;
    port->Line.DeviceName = link.string();
    port->PollMs = 20;
    port->TimeoutMs = 500;
    port->Map = {mapRow(1, TModbusArea::HoldingRegister, 3, TModbusType::UInt16, {}, 1, 0, true)};
    connect();
    ASSERT_TRUE(valueIs(1, 1234));
    EXPECT_TRUE(hub.Send(1, "#1F4321;"));
    EXPECT_TRUE(waitFor([&] { return server->get(Area::Holding, 3) == 4321; }));

    // Pulled: the terminal's other end goes away.
    server.reset();
    ::close(master);
    ASSERT_TRUE(waitFor([&] { return port->Away(); }, 20s));
    EXPECT_FALSE(hub.Send(1, "#1F1;"));
    // Plugged back: a new terminal behind the same name.
    plug(master);
    server = std::make_unique<LibServer>(LibServer::Rtu{}, master);
    server->set(Area::Holding, 3, {999});
    ASSERT_TRUE(waitFor([&] { return port->Link() == TModbusLink::Up; }, 30s));
    EXPECT_TRUE(valueIs(1, 999));
    hub.Disconnect();
    server.reset();
    ::close(master);
    std::filesystem::remove_all(dir);
}

// The record keeps every setting and the whole map, a map of 300 rows included.
TEST(ModbusRecord, KeepsSettingsAndMap)
{
    TTerminal hub;
    DefinePortRecords();
    PortList().FreeAll();
    TModbusPort port(hub);
    port.Transport = TModbusTransport::RTU;
    port.Host = "plc.local";
    port.TcpPort = 1502;
    port.Line = {"/dev/serial/by-id/usb-FTDI-if00", 9600, 8, 'N', 2};
    port.UnitId = 17;
    port.PollMs = 250;
    port.TimeoutMs = 300;
    port.Map = {mapRow(5, TModbusArea::HoldingRegister, 100, TModbusType::Float32,
                       TModbusOrder::CDAB, 0.01, -40, true),
                mapRow(6, TModbusArea::Coil, 7, TModbusType::Bool, {}, 1, 0, true)};
    for (int i = 0; i < 298; ++i)
        port.Map.push_back(mapRow(50 + i, TModbusArea::InputRegister, 1000 + 3 * i,
                                  TModbusType::Int32, TModbusOrder::DCBA, 0.125, i));
    port.FilterActive = true;
    const std::string text = PortRecordText(port);
    EXPECT_EQ(text.rfind("ZDMODBUSPORT", 0), 0u) << text;

    LoadProjectText(text);
    ASSERT_EQ(PortList().Count(), 1);
    auto *back = dynamic_cast<TModbusPort *>(PortList().Items(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PortRecordText(*back), text);
    EXPECT_EQ(back->Map, port.Map);
    EXPECT_EQ(back->Transport, TModbusTransport::RTU);
    EXPECT_EQ(back->Line.DeviceName, port.Line.DeviceName);
    EXPECT_EQ(back->Line.StopBits, 2);
    EXPECT_EQ(back->UnitId, 17);
    EXPECT_TRUE(back->FilterActive);
    PortList().FreeAll();
}

// The demo project's port reads whole: every map row of the simulator's layout.
TEST(ModbusRecord, DemoProjectMapsTheSimulatorsLayout)
{
    DefinePortRecords();
    PortList().FreeAll();
    std::string text;
    ASSERT_TRUE(ReadProjectFile(ZD_SOURCE_DIR "/examples/modbus-demo.zand", text));
    LoadProjectText(text);
    ASSERT_EQ(PortList().Count(), 1);
    auto *port = dynamic_cast<TModbusPort *>(PortList().Items(0));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->Host, "127.0.0.1");
    EXPECT_EQ(port->TcpPort, 1502);
    ASSERT_EQ(port->Map.size(), 11u);
    int writable = 0;
    for (const TModbusRow &r : port->Map) writable += r.Writable;
    EXPECT_EQ(writable, 3);
    PortList().FreeAll();
}
