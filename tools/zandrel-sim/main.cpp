// SPDX-License-Identifier: GPL-3.0-or-later
// zandrel-sim: a small stand-in for a microcontroller. It sends sine, cosine and ramp
// signals, a counter, a bit pattern, a state index, an alarm, a status text and console
// text over UDP, a serial device or an MQTT broker at a chosen rate, and prints every
// frame it receives. As a Modbus TCP server it offers the same signals in registers
// and bits instead, and prints every write.

#include <arpa/inet.h>
#include <modbus.h>
#include <mosquitto.h>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/uFrames.h"

namespace {

// Simulates a device that produces a fixed set of signals and speaks the panel's frame protocol or
// Modbus TCP. main parses the options and picks one of three loops, checked in this order: the
// Modbus TCP server, the MQTT link, or a serial or UDP descriptor. Each loop runs on a steady
// clock, builds set n from signalsAt at the seconds elapsed since start, and between sets waits in
// short slices for input. Incoming frames go through a TFrameScanner to Printer, whose Answer is
// appended to the next set. Every loop ends when g_stop is set by SIGINT or SIGTERM or when the
// number of sets asked for is reached.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag; each loop checks g_stop once per pass, so a signal ends the program within
// one short wait (at most about 10 ms, or at once inside pselect).
void onSignal(int)
{
    g_stop = 1;
}

// Holds the command line values; main fills them and the run functions only read them.
struct Options
{
    std::string local = "127.0.0.1:15006";
    std::string peer = "127.0.0.1:15005";
    std::string serial;
    std::string mqtt; // broker HOST:PORT
    std::string modbusTcp; // [IP:]PORT to serve on
    int baud = 115200;
    double rate = 10; // frames sets per second
    long sets = -1;   // stop after this many sets; -1 runs until a signal
};

void usage()
{
    std::fprintf(stderr,
                 "usage: zandrel-sim [--local IP:PORT] [--peer IP:PORT] [--serial DEVICE]\n"
                 "                   [--mqtt HOST:PORT] [--modbus-tcp [IP:]PORT] [--baud N]\n"
                 "                   [--rate PER_SECOND] [--sets N]\n"
                 "Sends on channels 1 (sine +-100, 10 s), 2 (cosine +-100, 10 s),\n"
                 "3 (ramp 0..100), 4 (counter), 5 (bit pattern 0..255), 6 (state 1..4),\n"
                 "7 (alarm 0/1, one second in fifteen), 8 (sine +-100, 5 s),\n"
                 "10 (status text) and 0 (console text every 5 s); prints received frames\n"
                 "and answers a text received on channel 11 on channel 12.\n"
                 "Defaults: UDP from 127.0.0.1:15006 to 127.0.0.1:15005, 10 sets per second.\n"
                 "--mqtt publishes each set on the topic zandrel/in of the broker and prints\n"
                 "the frames published on zandrel/out (a port in the \"frames\" mapping).\n"
                 "--modbus-tcp serves the signals as a Modbus TCP server instead (address\n"
                 "127.0.0.1 unless given, any unit id), updated at the same rate:\n"
                 "  holding registers 0 sine x10 (int16), 1 cosine x10 (int16),\n"
                 "    2-3 ramp (float32), 4 counter (low 16 bits), 5 bit pattern,\n"
                 "    6 state, 7 alarm, 8-9 sine of 5 s (float32);\n"
                 "  input registers 0-1 sine (float32), 2-3 cosine (float32),\n"
                 "    4-5 counter (uint32);\n"
                 "  coils 0 alarm, 8-15 bits of the pattern; discrete inputs 0-7 its bits.\n"
                 "  32-bit values put the high word first. Holding registers 100-119 and\n"
                 "  coils 100-115 are free to write; every write is printed.\n");
}

bool parseAddress(const std::string &text, sockaddr_in &addr)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    addr = {};
    addr.sin_family = AF_INET;
    const int port = std::atoi(text.c_str() + colon + 1);
    if (port <= 0 || port > 65535)
        return false;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, text.substr(0, colon).c_str(), &addr.sin_addr) == 1;
}

// Any rate not listed, including 0 from a bad --baud value, falls back to 115200.
speed_t baudConstant(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B115200;
    }
}

// Opened non-blocking so that read and write in the main loop never stall; the write there ignores
// EAGAIN for this reason. If tcgetattr fails, the descriptor is still returned with its settings
// unchanged.
int openSerial(const Options &o)
{
    const int fd = ::open(o.serial.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        // Raw mode turns off line editing and character translation, so frame bytes pass through
        // unchanged; CLOCAL ignores the modem lines and CREAD enables the receiver.
        cfmakeraw(&tio);
        cfsetspeed(&tio, baudConstant(o.baud));
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Binds to the local address and connects to the peer. This lets the main loop use plain write and
// read, and the socket then only receives datagrams from that peer.
int openUdp(const Options &o)
{
    sockaddr_in local{}, peer{};
    if (!parseAddress(o.local, local) || !parseAddress(o.peer, peer)) {
        std::fprintf(stderr, "zandrel-sim: bad address\n");
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
        std::fprintf(stderr, "zandrel-sim: %s\n", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Prints the frames found in received bytes, one per line. A text received on
// channel 11 is answered on channel 12, so a panel can show what it sent.
class Printer final : public IFrameReceiver
{
public:
    // Frames always count as accepted. For "#11Shello;" (10 bytes) the text is substr(4, 5),
    // "hello", answered as a channel 12 frame "Echo: hello". A later echo before the next set
    // replaces an earlier one. An empty frame fails the prefix test before back() is reached.
    bool ReceiveFrame(std::string_view frame, const TChannelFilter *, bool) override
    {
        std::printf("received %.*s\n", static_cast<int>(frame.size()), frame.data());
        std::fflush(stdout);
        constexpr std::string_view echoed = "#11S";
        if (frame.substr(0, echoed.size()) == echoed && frame.back() == ';')
            Answer = ComposeStringFrame(
                12, "Echo: " + std::string(frame.substr(4, frame.size() - 5)));
        return true;
    }

    std::string Answer; // sent with the next set
};

// The broker link of --mqtt: the library's thread delivers received messages, the
// main loop publishes the sets.
class MqttLink
{
public:
    // The scanner feeds the given printer, so the printer must outlive the link; runMqtt keeps
    // both on its stack.
    MqttLink(Printer &printer) : m_scanner(printer, nullptr) {}
    // Nothing to undo when Open never created a client; otherwise the network thread is stopped
    // before the client it uses is destroyed.
    ~MqttLink()
    {
        if (!m_client)
            return;
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }

    // A missing colon gives port 0 and fails before the library is touched. The client gets a
    // generated id, a clean session and this object as user data, which the message callback casts
    // back.
    bool Open(const std::string &address)
    {
        const size_t colon = address.rfind(':');
        const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
        if (port <= 0 || port > 65535)
            return false;
        mosquitto_lib_init();
        m_client = mosquitto_new(nullptr, true, this);
        if (!m_client)
            return false;
        // The subscription is made in the connect callback and not after mosquitto_connect, so it
        // is also renewed after each automatic reconnect.
        mosquitto_connect_callback_set(m_client, [](mosquitto *m, void *, int rc) {
            // Also after a reconnect: the clean session forgot the subscription.
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, "zandrel/out", 0);
        });
        // Runs on the library's thread; holding Lock keeps it from touching printer.Answer while
        // runMqtt reads and clears that answer in nextSet.
        mosquitto_message_callback_set(
            m_client, [](mosquitto *, void *self, const mosquitto_message *msg) {
                auto *link = static_cast<MqttLink *>(self);
                std::lock_guard lock(link->Lock);
                link->m_scanner.FeedChunk(static_cast<const char *>(msg->payload),
                                          static_cast<size_t>(msg->payloadlen));
            });
        // Reconnects wait from 1 s, doubling up to 8 s; the 30 passed to mosquitto_connect is the
        // keepalive in seconds.
        mosquitto_reconnect_delay_set(m_client, 1, 8, true);
        if (mosquitto_connect(m_client, address.substr(0, colon).c_str(), port, 30)
            != MOSQ_ERR_SUCCESS)
            return false;
        // The library's own thread now handles network traffic and callbacks, so the main loop
        // only publishes.
        return mosquitto_loop_start(m_client) == MOSQ_ERR_SUCCESS;
    }

    // QoS 0 and not retained: a set lost while the broker is away is not sent again.
    void Publish(const std::string &set)
    {
        mosquitto_publish(m_client, nullptr, "zandrel/in", static_cast<int>(set.size()),
                          set.data(), 0, false);
    }

    std::mutex Lock; // the printer's answer against the library's thread

private:
    TFrameScanner m_scanner;
    mosquitto *m_client = nullptr;
};

// Formats with the given number of decimals, then swaps the decimal point for the separator:
// fixed(3.14159, 3, ',') gives "3,142".
std::string fixed(double v, int decimals, char separator)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    for (char *p = buf; *p; ++p)
        if (*p == '.')
            *p = separator;
    return buf;
}

// The values of set n at the given time, the same for frames and registers.
struct Signals
{
    double sine, cosine, ramp, sine5;
    long counter;
    int bits, state;
    bool alarm;
};

// For n = 100 at 12.5 s: sine = 100*sin(2π*1.25) = 100, ramp = fmod(62.5, 100) = 62.5, bits = 20,
// state = (5 % 4) + 1 = 2, alarm false since fmod(12.5, 15) is not below 1.
Signals signalsAt(long n, double seconds)
{
    const double pi = 3.14159265358979323846;
    Signals s;
    s.sine = 100 * std::sin(2 * pi * seconds / 10);
    s.cosine = 100 * std::cos(2 * pi * seconds / 10);
    s.ramp = std::fmod(seconds * 5, 100);
    s.counter = n;
    // A binary count for LED bars, a state index 1..4 for pictures and colours, an
    // alarm of one second in every fifteen, and a sine at twice the frequency that
    // draws a figure eight against channel 2 on an XY chart.
    s.bits = static_cast<int>((n / 5) % 256);
    s.state = static_cast<int>((n / 20) % 4 + 1);
    s.alarm = std::fmod(seconds, 15) < 1;
    s.sine5 = 100 * std::sin(2 * pi * seconds / 5);
    return s;
}

// Channels 1 and 3 use a comma and 2 and 8 a point as decimal separator. The status text cycles
// through three entries every 20 sets, so it does not follow the four-value state on channel 6.
std::string buildSet(long n, double seconds)
{
    const Signals s = signalsAt(n, seconds);
    std::string out;
    out += ComposeNumberFrame(1, fixed(s.sine, 3, ','));
    out += ComposeNumberFrame(2, fixed(s.cosine, 3, '.'));
    out += ComposeNumberFrame(3, fixed(s.ramp, 1, ','));
    out += ComposeNumberFrame(4, std::to_string(s.counter));
    out += ComposeNumberFrame(5, std::to_string(s.bits));
    out += ComposeNumberFrame(6, std::to_string(s.state));
    out += ComposeNumberFrame(7, s.alarm ? "1" : "0");
    out += ComposeNumberFrame(8, fixed(s.sine5, 3, '.'));
    const char *states[] = {"Heizen", "Kühlen", "Bereit"};
    out += ComposeStringFrame(10, states[(n / 20) % 3]);
    return out;
}

// The frames of set n at the given time, with the console text every five seconds
// and the answer to a received text.
std::string nextSet(long n, double seconds, long &lastConsole, Printer &printer)
{
    // The pending answer is sent once and then cleared; the MQTT caller holds the link's lock
    // around this call because Answer is also written from the library's thread.
    std::string set = buildSet(n, seconds);
    set += printer.Answer;
    printer.Answer.clear();
    // Since lastConsole starts at -1, the first set always carries console text; afterwards it
    // follows each change of the five-second slot, for example 12.3 s gives slot 2.
    const long fiveSeconds = static_cast<long>(seconds / 5);
    if (fiveSeconds != lastConsole) {
        lastConsole = fiveSeconds;
        set += ComposeStringFrame(0, "Simulator: " + std::to_string(n) + " Sätze\\n");
    }
    return set;
}

int runMqtt(const Options &o, Printer &printer)
{
    MqttLink link(printer);
    if (!link.Open(o.mqtt)) {
        std::fprintf(stderr, "zandrel-sim: cannot reach the broker %s\n", o.mqtt.c_str());
        return 1;
    }
    std::printf("zandrel-sim: publishing on %s zandrel/in at %g sets/s\n", o.mqtt.c_str(),
                o.rate);
    std::fflush(stdout);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // The period is converted once to the clock's own units, so next advances by the same exact
    // step each set.
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / o.rate));
    auto next = start;
    long n = 0;
    long lastConsole = -1;
    // A negative sets count runs until a signal; otherwise exactly o.sets sets are published.
    while (!g_stop && (o.sets < 0 || n < o.sets)) {
        const auto now = clock::now();
        if (now < next) {
            // Short naps, so that a signal ends the program soon.
            std::this_thread::sleep_for(std::min<clock::duration>(next - now,
                                                                  std::chrono::milliseconds(10)));
            continue;
        }
        const double seconds = std::chrono::duration<double>(now - start).count();
        std::string set;
        {
            std::lock_guard lock(link.Lock);
            set = nextSet(n, seconds, lastConsole, printer);
        }
        link.Publish(set);
        ++n;
        // Advancing next by the period rather than from now keeps the average rate: a late set is
        // followed by the next ones without delay until the schedule is caught up.
        next += period;
    }
    std::printf("zandrel-sim: sent %ld sets\n", n);
    return 0;
}

// The Modbus layout. Holding registers 0..9, the input registers, coil 0, coils 8..15
// and the discrete inputs follow the signals; holding registers 100..119 and coils
// 100..115 belong to the panel. The gaps read as 0, and only the panel's areas take
// writes, so that nothing the simulator owns changes under a client's feet.
constexpr int PanelRegisters = 100;
// With these sizes the holding register table has 120 entries (0..119) and the coil table 116
// (0..115); the panel areas sit at the end of each.
constexpr int PanelRegisterCount = 20;
constexpr int PanelCoils = 100;
constexpr int PanelCoilCount = 16;
constexpr int InputBits = 8;
constexpr int InputRegisters = 6;

// 32-bit values go high word first (ABCD), the order most panels and PLCs expect.
void putWords(uint16_t *to, uint32_t value)
{
    // 0x12345678 is stored as to[0] = 0x1234 and to[1] = 0x5678.
    to[0] = static_cast<uint16_t>(value >> 16);
    to[1] = static_cast<uint16_t>(value & 0xFFFF);
}

void putFloat(uint16_t *to, double value)
{
    // The double is narrowed to float, and its bit pattern is stored as two words.
    putWords(to, std::bit_cast<uint32_t>(static_cast<float>(value)));
}

uint16_t int16Word(double value)
{
    // Rounds and wraps to 16 bits as two's complement: a sine of -73.2 times 10 is -732, stored as
    // 64804.
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(value)));
}

// Only the simulator's own entries are written, so the panel areas 100..119 and 100..115 keep what
// clients wrote there. Coils 8..15 and discrete inputs 0..7 carry the same eight pattern bits,
// lowest bit first.
void updateMapping(modbus_mapping_t *map, const Signals &s)
{
    uint16_t *hr = map->tab_registers;
    hr[0] = int16Word(s.sine * 10);
    hr[1] = int16Word(s.cosine * 10);
    putFloat(hr + 2, s.ramp);
    hr[4] = static_cast<uint16_t>(s.counter & 0xFFFF);
    hr[5] = static_cast<uint16_t>(s.bits);
    hr[6] = static_cast<uint16_t>(s.state);
    hr[7] = s.alarm ? 1 : 0;
    putFloat(hr + 8, s.sine5);
    uint16_t *ir = map->tab_input_registers;
    putFloat(ir, s.sine);
    putFloat(ir + 2, s.cosine);
    putWords(ir + 4, static_cast<uint32_t>(s.counter));
    map->tab_bits[0] = s.alarm ? 1 : 0;
    for (int bit = 0; bit < 8; ++bit) {
        const uint8_t on = (s.bits >> bit) & 1;
        map->tab_bits[8 + bit] = on;
        map->tab_input_bits[bit] = on;
    }
}

// Answers one request. A write is checked here first, so that libmodbus only ever
// carries out writes that succeed and every line printed is a value really stored.
void serveRequest(modbus_t *ctx, modbus_mapping_t *map, const uint8_t *req, int length)
{
    // h skips the protocol header, so req[h] is the function code and word(k) reads the big-endian
    // 16-bit value starting k bytes after it.
    const int h = modbus_get_header_length(ctx);
    auto word = [&](int at) { return (req[h + at] << 8) | req[h + at + 1]; };
    bool coils = false;
    bool valid = true;
    int address = 0;
    int count = 1;
    switch (req[h]) {
    case MODBUS_FC_WRITE_SINGLE_COIL:
        coils = true;
        address = word(1);
        // A single coil write only carries 0xFF00 for on or 0 for off; any other value is refused
        // with an illegal data value exception.
        valid = word(3) == 0xFF00 || word(3) == 0;
        break;
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_MASK_WRITE_REGISTER:
        address = word(1);
        break;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        coils = true;
        address = word(1);
        count = word(3);
        // The byte count must match the coil count rounded up to whole bytes: 10 coils need 2
        // bytes.
        valid = count >= 1 && count <= MODBUS_MAX_WRITE_BITS && req[h + 5] == (count + 7) / 8;
        break;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        address = word(1);
        count = word(3);
        // Three registers need a byte count of 6; any mismatch or count outside the protocol
        // limits is refused.
        valid = count >= 1 && count <= MODBUS_MAX_WRITE_REGISTERS && req[h + 5] == count * 2;
        break;
    case MODBUS_FC_WRITE_AND_READ_REGISTERS: {
        const int readAddress = word(1);
        const int readCount = word(3);
        address = word(5);
        count = word(7);
        // The read half is checked too, because a request refused here must not reach libmodbus
        // half-done.
        valid = count >= 1 && count <= MODBUS_MAX_WR_WRITE_REGISTERS && req[h + 9] == count * 2
                && readCount >= 1 && readCount <= MODBUS_MAX_WR_READ_REGISTERS
                && readAddress + readCount <= map->nb_registers;
        break;
    }
    default:
        // Requests that write nothing are left entirely to libmodbus, which answers reads from the
        // mapping.
        modbus_reply(ctx, req, length, map); // reads, and refusals of the unknown
        return;
    }
    if (!valid) {
        modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
        return;
    }
    const int first = coils ? PanelCoils : PanelRegisters;
    const int size = coils ? PanelCoilCount : PanelRegisterCount;
    // Writes must lie wholly inside the panel area: 3 registers from 118 end at 121, past 120, and
    // get an illegal data address exception, so the signal registers stay read-only.
    if (address < first || address + count > first + size) {
        modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        return;
    }
    // Values are printed only after libmodbus has applied the write, so each line shows what the
    // mapping now holds.
    if (modbus_reply(ctx, req, length, map) < 0)
        return;
    for (int a = address; a < address + count; ++a) {
        if (coils)
            std::printf("modbus write coil %d = %d\n", a, map->tab_bits[a] ? 1 : 0);
        else
            std::printf("modbus write HR %d = %u\n", a,
                        static_cast<unsigned>(map->tab_registers[a]));
    }
    std::fflush(stdout);
}

int runModbusTcp(const Options &o)
{
    std::string host = "127.0.0.1";
    std::string portText = o.modbusTcp;
    const size_t colon = o.modbusTcp.rfind(':');
    if (colon != std::string::npos) {
        host = o.modbusTcp.substr(0, colon);
        portText = o.modbusTcp.substr(colon + 1);
    }
    const int port = std::atoi(portText.c_str());
    in_addr probe{};
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &probe) != 1) {
        std::fprintf(stderr, "zandrel-sim: bad address %s\n", o.modbusTcp.c_str());
        return 2;
    }
    modbus_t *ctx = modbus_new_tcp(host.c_str(), port);
    // Table sizes are counts from address 0, so each holds its highest used address: 116 coils, 8
    // discrete inputs, 120 holding and 6 input registers.
    modbus_mapping_t *map =
        modbus_mapping_new(PanelCoils + PanelCoilCount, InputBits,
                           PanelRegisters + PanelRegisterCount, InputRegisters);
    // Listens with a backlog of 8; the server socket is only a listener, and each accepted client
    // is served through the same context by switching its socket.
    const int server = ctx && map ? modbus_tcp_listen(ctx, 8) : -1;
    if (server < 0) {
        std::fprintf(stderr, "zandrel-sim: cannot serve on %s:%d: %s\n", host.c_str(), port,
                     modbus_strerror(errno));
        modbus_mapping_free(map);
        if (ctx)
            modbus_free(ctx);
        return 1;
    }
    std::printf("zandrel-sim: serving Modbus TCP on %s:%d at %g sets/s\n", host.c_str(), port,
                o.rate);
    std::fflush(stdout);

    // The signals stay blocked except inside pselect, so that one arriving just
    // before the wait still ends it at once.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask before blocking is saved in waitMask; pselect installs it only for the wait, and a
    // signal then ends the wait with an error.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / o.rate));
    auto next = start;
    long n = 0;
    std::vector<int> clients;
    uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!g_stop && (o.sets < 0 || n < o.sets)) {
        const auto now = clock::now();
        // A due update is done before any waiting, so after a slow stretch several sets are
        // computed back to back and n keeps counting every period.
        if (now >= next) {
            updateMapping(map, signalsAt(n, std::chrono::duration<double>(now - start).count()));
            ++n;
            next += period;
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server, &readable);
        int highest = server;
        for (const int c : clients) {
            FD_SET(c, &readable);
            highest = std::max(highest, c);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
        // The time left until the next set splits into seconds and nanoseconds: 37 ms gives {0,
        // 37000000}.
        const timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                               static_cast<long>(wait.count() % 1000000000)};
        if (::pselect(highest + 1, &readable, nullptr, nullptr, &timeout, &waitMask) <= 0)
            continue; // the timer, or a signal
        if (FD_ISSET(server, &readable)) {
            const int c = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            // A descriptor at or above FD_SETSIZE cannot be put into an fd_set, so such a client
            // is closed at once.
            if (c >= FD_SETSIZE)
                ::close(c); // select cannot watch it
            else if (c >= 0)
                clients.push_back(c);
        }
        for (size_t i = 0; i < clients.size();) {
            const int c = clients[i];
            if (!FD_ISSET(c, &readable)) {
                ++i;
                continue;
            }
            modbus_set_socket(ctx, c);
            // Reads one request from the socket just set on the context.
            const int length = modbus_receive(ctx, req);
            if (length > 0)
                serveRequest(ctx, map, req, length);
            // A length of 0 keeps the client without a reply; only an error drops it. The erase
            // leaves i in place, so the next client is not skipped.
            if (length < 0) {
                // Gone, or talking something other than Modbus: dropped alone.
                ::close(c);
                clients.erase(clients.begin() + static_cast<long>(i));
                continue;
            }
            ++i;
        }
    }
    for (const int c : clients)
        ::close(c);
    ::close(server);
    // Clients and the listener are closed first, then the table and context they used are freed.
    modbus_mapping_free(map);
    modbus_free(ctx);
    std::printf("zandrel-sim: served %ld sets\n", n);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after an option; a missing one prints the usage and exits with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--local")
            o.local = value();
        else if (a == "--peer")
            o.peer = value();
        else if (a == "--serial")
            o.serial = value();
        else if (a == "--mqtt")
            o.mqtt = value();
        else if (a == "--modbus-tcp")
            o.modbusTcp = value();
        else if (a == "--baud")
            o.baud = std::atoi(value().c_str());
        else if (a == "--rate")
            o.rate = std::atof(value().c_str());
        else if (a == "--sets")
            o.sets = std::atol(value().c_str());
        else {
            // Any unknown word, including --help and -h, prints the usage; only those two exit
            // with 0.
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    // Written as a negation so that a NaN from atof fails too, since every comparison with NaN is
    // false; 0 from a non-numeric value is refused as well.
    if (!(o.rate > 0 && o.rate <= 100000)) {
        std::fprintf(stderr, "zandrel-sim: rate must lie between 0 and 100000\n");
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Ignored so that writing to a closed socket returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Modbus TCP wins over --mqtt, and --mqtt over --serial and UDP.
    if (!o.modbusTcp.empty())
        return runModbusTcp(o);
    Printer printer;
    if (!o.mqtt.empty())
        return runMqtt(o, printer);

    const bool serial = !o.serial.empty();
    const int fd = serial ? openSerial(o) : openUdp(o);
    if (fd < 0) {
        std::fprintf(stderr, "zandrel-sim: cannot open %s\n",
                     serial ? o.serial.c_str() : o.local.c_str());
        return 1;
    }
    std::printf("zandrel-sim: sending %s %s at %g sets/s\n", serial ? "on" : "to",
                serial ? o.serial.c_str() : o.peer.c_str(), o.rate);
    std::fflush(stdout);

    TFrameScanner scanner(printer, nullptr);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // Kept as a double duration and converted each time it is added to next.
    const auto period = std::chrono::duration<double>(1.0 / o.rate);
    auto next = start;
    long n = 0;
    long lastConsole = -1;
    char buf[2048];
    while (!g_stop && (o.sets < 0 || n < o.sets)) {
        const auto now = clock::now();
        if (now >= next) {
            const double seconds = std::chrono::duration<double>(now - start).count();
            const std::string set = nextSet(n, seconds, lastConsole, printer);
            // One datagram per set; a serial line gets the same bytes as a stream.
            if (::write(fd, set.data(), set.size()) < 0 && errno != EAGAIN)
                std::fprintf(stderr, "zandrel-sim: send: %s\n", std::strerror(errno));
            ++n;
            // Same catch-up scheme as the MQTT loop: next moves by whole periods from the start.
            next += std::chrono::duration_cast<clock::duration>(period);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        // The millisecond cast truncates, so 1 is added to avoid waking just before the set is
        // due; the wait is capped at 10 ms so a signal is noticed soon.
        if (::poll(&p, 1, static_cast<int>(std::min<long>(wait.count() + 1, 10))) > 0) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            // Serial bytes are fed as a stream and UDP reads as chunks, since each UDP read
            // returns one datagram.
            if (got > 0) {
                if (serial)
                    scanner.FeedStream(buf, static_cast<size_t>(got));
                else
                    scanner.FeedChunk(buf, static_cast<size_t>(got));
            } else if (got == 0 && serial) {
                // On the serial line a read of 0 means end of input, so sending stops; on UDP it
                // is an empty datagram and is ignored.
                break;
            }
        }
    }
    ::close(fd);
    // n counts the sets built, including any whose write failed.
    std::printf("zandrel-sim: sent %ld sets\n", n);
    return 0;
}
