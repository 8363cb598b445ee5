// SPDX-License-Identifier: GPL-3.0-or-later
// zandrel-sim as a Modbus TCP server on loopback, read and written by a libmodbus client
// and, as a second opinion, by pymodbus; the write lines are read from its output.

#include <arpa/inet.h>
#include <fcntl.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A child process whose standard output the test reads.
class Child
{
public:
    // Kills and reaps the child only while m_pid is still set; Finish clears it after reaping, so
    // a child that already ended is never signalled here. The pipe's read end is closed last.
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    // Runs args[0], looked up through PATH, with its standard output on a pipe whose read end this
    // object keeps. Only pipe or fork failures make Start return false. An exec failure ends the
    // child with status 127, which only Finish reports.
    bool Start(const std::vector<std::string> &args)
    {
        int fds[2];
        // O_CLOEXEC keeps both pipe ends out of the new program. dup2 gives the child a descriptor
        // 1 without that flag, so only the write end, as standard output, survives the exec.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            // These pointers point into `args`, which lives on in the child's copy of memory until
            // execvp replaces the image.
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            // _Exit skips atexit handlers and stdio flushing, so a child whose exec failed does
            // not run the test process's cleanup or write its buffered output a second time.
            std::_Exit(127);
        }
        ::close(fds[1]);
        // The parent's write end was closed just above. Without that, read would never see end of
        // file while this process held it, and Finish would wait out its whole timeout.
        m_out = fds[0];
        return m_pid > 0;
    }

    // Reads the output until it holds `text` or the time is up.
    bool WaitFor(const std::string &text, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // m_text keeps everything read so far and is never consumed, so text that an earlier call
        // already saw matches again at once. WriteLines relies on this.
        while (m_text.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            // The remaining time is recomputed each round, so many short reads share one deadline.
            // End of file or a poll that returns nothing in time also ends the wait as a failure.
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }

    // Waits for the end of the output and of the process.
    bool Finish(int &status, int timeoutMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Drains output until ReadSome gives false, which happens at end of file or when nothing
        // arrives within the remaining time. Finish returns false without reaping only when the
        // deadline has already passed before a read.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (!ReadSome(static_cast<int>(left.count())))
                break;
        }
        // waitpid blocks until the child exits. m_pid is then cleared so the destructor does not
        // kill or reap that pid again.
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ended;
    }

    void Signal(int sig) { ::kill(m_pid, sig); }
    const std::string &Output() const { return m_text; }

private:
    // False at the end of the output or when nothing came in time.
    bool ReadSome(int timeoutMs)
    {
        // poll returns 0 when the time is up and -1 on an error such as an interrupt. ReadSome
        // treats both as no data. A read of 0 bytes means the child closed its output.
        pollfd p{m_out, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buf[4096];
        const ssize_t got = ::read(m_out, buf, sizeof buf);
        if (got <= 0)
            return false;
        m_text.append(buf, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

// The port in a{} is left at 0, so bind lets the kernel choose an unused loopback port, and
// getsockname reads the number back. The socket is closed before returning, leaving that number
// free for the simulator to bind.
int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A libmodbus client on the simulator's port.
class Client
{
public:
    // The constructor does not connect; Connect must be called first. The response timeout is 10
    // seconds and 0 microseconds, and the unit id defaults to 1.
    Client(int port, int unit = 1) : m_ctx(modbus_new_tcp("127.0.0.1", port))
    {
        modbus_set_slave(m_ctx, unit);
        modbus_set_response_timeout(m_ctx, 10, 0);
    }
    ~Client()
    {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
    bool Connect() { return modbus_connect(m_ctx) == 0; }
    void Close() { modbus_close(m_ctx); }
    // Hands out the raw context for direct libmodbus calls. The Client still owns it and frees it
    // in its destructor.
    modbus_t *operator*() const { return m_ctx; }

private:
    modbus_t *m_ctx;
};

// Joins two registers into a float with the first word as the high half. For example, {0x3F80,
// 0x0000} gives 0x3F800000, which is 1.0f.
float decodeFloat(const uint16_t *words)
{
    return std::bit_cast<float>(static_cast<uint32_t>(words[0]) << 16 | words[1]);
}

// Reads a register as two's complement: 0xFFFF gives -1 and 0xFC18 gives -1000.
int16_t asInt16(uint16_t word)
{
    return static_cast<int16_t>(word);
}

// Everything the simulator publishes, read within one set.
struct Snapshot
{
    // Holding registers 0..9, input registers 0..5, coils 0..15 and discrete inputs 0..7.
    // libmodbus stores each coil and input as one byte holding 0 or 1.
    uint16_t hr[10];
    uint16_t ir[6];
    uint8_t coils[16];
    uint8_t inputs[8];
};

// False when a read fails or a new set arrived in between (the counter in HR4 moved).
bool readSnapshot(modbus_t *ctx, Snapshot &s)
{
    uint16_t counterAfter = 0;
    // The four reads are separate requests, so a new set can be published between them. Reading
    // HR4 again at the end and comparing it with the first read catches a counter that moved. The
    // && chain stops at the first read that fails.
    return modbus_read_registers(ctx, 0, 10, s.hr) == 10
           && modbus_read_input_registers(ctx, 0, 6, s.ir) == 6
           && modbus_read_bits(ctx, 0, 16, s.coils) == 16
           && modbus_read_input_bits(ctx, 0, 8, s.inputs) == 8
           && modbus_read_registers(ctx, 4, 1, &counterAfter) == 1 && counterAfter == s.hr[4];
}

class SimModbus : public ::testing::Test
{
protected:
    // Starts the simulator on a fresh port at rate 10 and waits for its ready line, so each test's
    // clients connect only once the server listens. A failed ASSERT here skips the test body.
    void SetUp() override
    {
        m_port = freeTcpPort();
        ASSERT_TRUE(m_sim.Start({ZANDREL_SIM, "--modbus-tcp",
                                 "127.0.0.1:" + std::to_string(m_port), "--rate", "10"}));
        ASSERT_TRUE(m_sim.WaitFor("serving Modbus TCP")) << m_sim.Output();
    }

    // The write lines printed so far, once `last` has appeared.
    std::vector<std::string> WriteLines(const std::string &last)
    {
        // WaitFor checks the whole output so far, so the lines gathered after it include every
        // write line printed up to `last`.
        EXPECT_TRUE(m_sim.WaitFor(last)) << m_sim.Output();
        std::vector<std::string> lines;
        std::istringstream in(m_sim.Output());
        // rfind at position 0 is a prefix test. Only lines starting with "modbus write" are kept,
        // in output order; all other output is ignored.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("modbus write", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    int m_port = 0;
    // If a test does not call Finish, this member's destructor kills and reaps the simulator.
    Child m_sim;
};

} // namespace

TEST_F(SimModbus, RegistersAndBitsCarryTheSignalsInTheirLayout)
{
    Client client(m_port);
    ASSERT_TRUE(client.Connect());
    Snapshot s{};
    bool consistent = false;
    // Retries up to 200 times because a publish can fall between the reads. If every try fails,
    // errno from the last failing call feeds the message below.
    for (int attempt = 0; attempt < 200 && !consistent; ++attempt)
        consistent = readSnapshot(*client, s);
    ASSERT_TRUE(consistent) << modbus_strerror(errno);

    // Sine and cosine as tenths in int16, and as float32 with the high word first.
    const int sine = asInt16(s.hr[0]);
    const int cosine = asInt16(s.hr[1]);
    EXPECT_LE(std::abs(sine), 1000);
    EXPECT_LE(std::abs(cosine), 1000);
    // Both values come from one angle, so the pair lies on a circle of radius 1000 tenths. The
    // tolerance of 2 covers rounding each of them to a whole tenth.
    EXPECT_NEAR(std::hypot(sine, cosine), 1000, 2);
    // The float copies in IR0..1 and IR2..3, times ten, must round to the int16 tenths. Hence the
    // tolerance is just over one half.
    EXPECT_NEAR(decodeFloat(s.ir) * 10, sine, 0.51);
    EXPECT_NEAR(decodeFloat(s.ir + 2) * 10, cosine, 0.51);
    const float ramp = decodeFloat(s.hr + 2);
    EXPECT_TRUE(ramp >= 0 && ramp <= 100) << ramp;
    const float sine5 = decodeFloat(s.hr + 8);
    EXPECT_TRUE(sine5 >= -100 && sine5 <= 100) << sine5;

    // The counter, low word in HR4 and whole in IR4..5; pattern, state and alarm follow it
    // or the time as the frames do.
    const long counter = static_cast<long>(s.ir[4]) << 16 | s.ir[5];
    // IR4 is the high word and IR5 the low. For example, IR4=1 and IR5=2 give 65538, whose low
    // word 2 must equal HR4.
    EXPECT_EQ(counter & 0xFFFF, s.hr[4]);
    // Worked example: counter 47 gives a pattern of 47/5 % 256 = 9 in HR5 and a state of 47/20 % 4
    // + 1 = 3 in HR6.
    EXPECT_EQ(s.hr[5], (counter / 5) % 256);
    EXPECT_EQ(s.hr[6], (counter / 20) % 4 + 1);
    EXPECT_LE(s.hr[7], 1);
    EXPECT_EQ(s.coils[0], s.hr[7]);
    // Discrete inputs 0..7 and coils 8..15 both carry the pattern's bits, least significant first.
    // Pattern 9 sets inputs 0 and 3 and coils 8 and 11.
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(s.inputs[bit], (s.hr[5] >> bit) & 1);
        EXPECT_EQ(s.coils[8 + bit], (s.hr[5] >> bit) & 1);
    }
    // Between the alarm coil and the pattern coils, coils 1..7 must stay 0.
    for (int coil = 1; coil < 8; ++coil)
        EXPECT_EQ(s.coils[coil], 0) << coil;

    // The values follow new sets while the client watches.
    bool moved = false;
    // Polls HR4 every 10 ms, about 20 s at most, until it differs from the value in the snapshot.
    for (int round = 0; round < 2000 && !moved; ++round) {
        uint16_t now = s.hr[4];
        ASSERT_EQ(modbus_read_registers(*client, 4, 1, &now), 1);
        moved = now != s.hr[4];
        if (!moved)
            ::usleep(10000);
    }
    EXPECT_TRUE(moved);
}

TEST_F(SimModbus, PanelAreasTakeWritesAndEachWriteIsPrinted)
{
    Client client(m_port);
    ASSERT_TRUE(client.Connect());
    modbus_t *ctx = *client;
    const uint16_t pair[] = {7, 65535};
    const uint8_t bits[] = {1, 0, 1};

    // Each case sends one write and lists the lines the simulator must print for it. An empty list
    // means the server must answer with an illegal address exception.
    struct Write
    {
        const char *what;
        std::function<int()> send;
        std::vector<std::string> lines; // empty: refused with an illegal address
    };
    // Judged by the accepted and refused writes, the panel holds registers 100..119 and coils
    // 100..115. A two-register write at 119 would spill into 120 and is refused as a whole, and
    // signal registers and coils at 0 and 8 are refused too.
    const std::vector<Write> writes = {
        {"one register", [&] { return modbus_write_register(ctx, 100, 1234); },
         {"modbus write HR 100 = 1234"}},
        {"two registers", [&] { return modbus_write_registers(ctx, 110, 2, pair); },
         {"modbus write HR 110 = 7", "modbus write HR 111 = 65535"}},
        {"one coil", [&] { return modbus_write_bit(ctx, 101, 1); },
         {"modbus write coil 101 = 1"}},
        {"three coils", [&] { return modbus_write_bits(ctx, 113, 3, bits); },
         {"modbus write coil 113 = 1", "modbus write coil 114 = 0",
          "modbus write coil 115 = 1"}},
        {"masked register", [&] { return modbus_mask_write_register(ctx, 105, 0, 0x00F0); },
         {"modbus write HR 105 = 240"}},
        {"a signal's register", [&] { return modbus_write_register(ctx, 0, 5); }, {}},
        {"below the panel's registers", [&] { return modbus_write_register(ctx, 99, 5); }, {}},
        {"past the panel's registers", [&] { return modbus_write_registers(ctx, 119, 2, pair); },
         {}},
        {"the alarm coil", [&] { return modbus_write_bit(ctx, 0, 1); }, {}},
        {"a pattern coil", [&] { return modbus_write_bits(ctx, 8, 3, bits); }, {}},
        {"past the panel's coils", [&] { return modbus_write_bit(ctx, 116, 1); }, {}},
        // Accepted after the refusals, so that its line shows they printed nothing.
        {"register written and read",
         [&] {
             uint16_t back[2];
             const uint16_t value = 42;
             // Writes 42 to HR 119 and in the same request reads HR 0..1. Reading signal registers
             // is allowed even though writing them is refused.
             return modbus_write_and_read_registers(ctx, 119, 1, &value, 0, 2, back);
         },
         {"modbus write HR 119 = 42"}},
    };
    std::vector<std::string> expected;
    for (const Write &w : writes) {
        SCOPED_TRACE(w.what);
        const int rc = w.send();
        if (w.lines.empty()) {
            // When the server answers with the illegal data address exception, libmodbus returns
            // -1 and sets errno to EMBXILADD.
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(errno, EMBXILADD) << modbus_strerror(errno);
        } else {
            EXPECT_GE(rc, 0) << modbus_strerror(errno);
        }
        // Expected lines are joined in write order, and refusals add none. The last accepted
        // write's line then serves WriteLines as the end marker.
        expected.insert(expected.end(), w.lines.begin(), w.lines.end());
    }
    // Lines arrive in the order of the writes; refused writes print none.
    EXPECT_EQ(WriteLines(expected.back()), expected);

    // Offsets count from 100, so written[10] is HR 110. Every other panel register must still be
    // 0, which shows that no refused write touched it.
    uint16_t registers[20];
    ASSERT_EQ(modbus_read_registers(ctx, 100, 20, registers), 20);
    const std::vector<uint16_t> panel(registers, registers + 20);
    std::vector<uint16_t> written(20, 0);
    written[0] = 1234;
    // The mask write computes (old AND 0) OR (0x00F0 AND NOT 0), which gives 0x00F0 = 240 whatever
    // HR 105 held before.
    written[5] = 240;
    written[10] = 7;
    written[11] = 65535;
    written[19] = 42;
    EXPECT_EQ(panel, written);
    uint8_t coils[16];
    ASSERT_EQ(modbus_read_bits(ctx, 100, 16, coils), 16);
    std::vector<uint8_t> writtenCoils(16, 0);
    // Coils 101, 113 and 115 were written as 1. Coil 114 was written as 0 and reads the same as an
    // untouched coil.
    writtenCoils[1] = writtenCoils[13] = writtenCoils[15] = 1;
    EXPECT_EQ(std::vector<uint8_t>(coils, coils + 16), writtenCoils);
    // The value 9 lies outside 0..1, so the check below fails if the read left it unchanged.
    uint16_t alarm = 9;
    ASSERT_EQ(modbus_read_registers(ctx, 7, 1, &alarm), 1);
    EXPECT_LE(alarm, 1);
}

TEST_F(SimModbus, ServesSeveralClientsAndOutlivesOneThatLeaves)
{
    Client first(m_port);
    Client second(m_port, 17); // any unit id is answered
    ASSERT_TRUE(first.Connect());
    ASSERT_TRUE(second.Connect());
    uint16_t value = 0;
    // Both clients see one register set: a write from the first is read back by the second.
    ASSERT_EQ(modbus_write_register(*first, 102, 321), 1);
    ASSERT_EQ(modbus_read_registers(*second, 102, 1, &value), 1);
    EXPECT_EQ(value, 321);

    // One leaves, and a stranger sends something that is not Modbus and hangs up.
    first.Close();
    // A raw TCP connection sends HTTP bytes and hangs up. The later reads show that the server
    // dropped it without disturbing the remaining client.
    const int stranger = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    ASSERT_EQ(::connect(stranger, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_GT(::write(stranger, "GET / HTTP/1.0\r\n\r\n", 18), 0);
    ::close(stranger);

    // HR6 is the state, which stays in 1..4 according to the layout test.
    ASSERT_EQ(modbus_read_registers(*second, 6, 1, &value), 1);
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 4);
    // A new client is still accepted, and it sees the panel value written before the disconnects.
    Client third(m_port);
    ASSERT_TRUE(third.Connect());
    ASSERT_EQ(modbus_read_registers(*third, 102, 1, &value), 1);
    EXPECT_EQ(value, 321);

    // SIGTERM ends it cleanly with clients still connected.
    m_sim.Signal(SIGTERM);
    int status = 0;
    // Finish drains the output to end of file before reaping, so the "served" line printed on
    // shutdown is already in Output().
    ASSERT_TRUE(m_sim.Finish(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(m_sim.Output().find("zandrel-sim: served"), std::string::npos) << m_sim.Output();
}

// A client of another make reads the signals and writes a set point.
TEST_F(SimModbus, PymodbusReadsTheSignalsAndWritesASetPoint)
{
    std::string python;
    // Tries python3 through PATH, then /usr/bin/python3. std::system returns 0 only when the probe
    // exits with 0, which means pymodbus imported.
    for (const char *candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import pymodbus' 2>/dev/null";
        if (std::system(probe.c_str()) == 0) {
            python = candidate;
            break;
        }
    }
    if (python.empty())
        GTEST_SKIP() << "no python3 with pymodbus";

    // The script exits with 3, 4 or 5 when the connect, read or write fails. On success it prints
    // "registers" followed by the ten holding register values.
    const char *script = "import sys\n"
                         "from pymodbus.client import ModbusTcpClient\n"
                         "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
                         "if not c.connect(): sys.exit(3)\n"
                         "r = c.read_holding_registers(0, 10)\n"
                         "if r.isError(): sys.exit(4)\n"
                         "if c.write_register(101, 4321).isError(): sys.exit(5)\n"
                         "print('registers', *r.registers)\n"
                         "c.close()\n";
    Child client;
    ASSERT_TRUE(client.Start({python, "-c", script, std::to_string(m_port)}));
    int status = 0;
    // This allows 30 s instead of Finish's default of 15 s.
    ASSERT_TRUE(client.Finish(status, 30000));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << client.Output();

    const size_t found = client.Output().find("registers");
    ASSERT_NE(found, std::string::npos) << client.Output();
    // found + 9 skips the 9 letters of "registers"; the stream then reads the integers that
    // follow.
    std::istringstream in(client.Output().substr(found + 9));
    std::vector<int> hr;
    for (int v; in >> v;)
        hr.push_back(v);
    ASSERT_EQ(hr.size(), 10u) << client.Output();
    EXPECT_LE(std::abs(asInt16(static_cast<uint16_t>(hr[0]))), 1000);
    EXPECT_LE(std::abs(asInt16(static_cast<uint16_t>(hr[1]))), 1000);
    // HR5 carries an 8-bit pattern, so its high byte must be 0.
    EXPECT_EQ(hr[5], hr[5] & 0xFF);
    EXPECT_GE(hr[6], 1);
    EXPECT_LE(hr[6], 4);
    const uint16_t rampWords[] = {static_cast<uint16_t>(hr[2]), static_cast<uint16_t>(hr[3])};
    const float ramp = decodeFloat(rampWords);
    EXPECT_TRUE(ramp >= 0 && ramp <= 100) << ramp;

    // The trailing newline makes the match exact, so a longer number that starts with 4321 would
    // not count.
    EXPECT_TRUE(m_sim.WaitFor("modbus write HR 101 = 4321\n")) << m_sim.Output();
    Client check(m_port);
    ASSERT_TRUE(check.Connect());
    uint16_t value = 0;
    ASSERT_EQ(modbus_read_registers(*check, 101, 1, &value), 1);
    EXPECT_EQ(value, 4321);
}
