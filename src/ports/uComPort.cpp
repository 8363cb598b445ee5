// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uComPort.h"

#include "ports/uSerialDevices.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

// In its own file: the kernel's termios2 header clashes with <termios.h>.
bool SetCustomBaudRate(int fd, int rate);

namespace
{

constexpr int RoundMs = 10;

std::string errorText(int err)
{
    return std::strerror(err);
}

speed_t standardSpeed(int rate)
{
    switch (rate) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 576000:
        return B576000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 1152000:
        return B1152000;
    case 1500000:
        return B1500000;
    case 2000000:
        return B2000000;
    case 2500000:
        return B2500000;
    case 3000000:
        return B3000000;
    case 3500000:
        return B3500000;
    case 4000000:
        return B4000000;
    default:
        return B0;
    }
}

// A pseudo-terminal keeps 8 bits without parity whatever it is asked (the C library
// then reports EINVAL); everything else of the settings must have been applied.
bool framingIgnored(int fd, const termios &wanted)
{
    struct stat st {
    };
    const unsigned ptySlaveMajorFirst = 136, ptySlaveMajorLast = 143;
    if (fstat(fd, &st) != 0 || major(st.st_rdev) < ptySlaveMajorFirst ||
        major(st.st_rdev) > ptySlaveMajorLast)
        return false;
    termios got{};
    if (tcgetattr(fd, &got) != 0) return false;
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR;
    return (got.c_cflag & ~framing) == (wanted.c_cflag & ~framing) &&
           got.c_iflag == wanted.c_iflag && got.c_lflag == wanted.c_lflag &&
           cfgetospeed(&got) == cfgetospeed(&wanted);
}

// Raw 8-bit line without any flow control; the caller has checked the values.
bool configure(int fd, const TSerialSettings &s, std::string &error)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        error = errorText(errno);
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    switch (s.DataBits) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    switch (s.Parity) {
    case 'E':
        t.c_cflag |= PARENB;
        break;
    case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
    case 'M':
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 'S':
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // One and a half stop bits exist only as CSTOPB with five data bits.
    if (s.StopBits != 0) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = standardSpeed(s.BaudRate);
    if (speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0 && !(errno == EINVAL && framingIgnored(fd, t))) {
        error = errorText(errno);
        return false;
    }
    if (speed == B0 && !SetCustomBaudRate(fd, s.BaudRate)) {
        error = errorText(errno);
        return false;
    }
    return true;
}

bool validSettings(const TSerialSettings &s, std::string &error)
{
    if (s.BaudRate <= 0)
        error = "baud rate " + std::to_string(s.BaudRate);
    else if (s.DataBits < 5 || s.DataBits > 8)
        error = "data bits " + std::to_string(s.DataBits);
    else if (std::string_view("NEOMS").find(s.Parity) == std::string_view::npos)
        error = std::string("parity ") + s.Parity;
    else if (s.StopBits < 0 || s.StopBits > 2)
        error = "stop bits " + std::to_string(s.StopBits);
    else
        return true;
    return false;
}

} // namespace

TConnectFailure SerialOpenFailure(int errnum)
{
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return TConnectFailure::DeviceMissing;
    case EACCES:
    case EPERM:
        return TConnectFailure::PermissionDenied;
    case EBUSY:
        return TConnectFailure::DeviceBusy;
    default:
        return TConnectFailure::Other;
    }
}

int OpenSerialDevice(const TSerialSettings &settings, std::string &error,
                     TConnectFailure *failure)
{
    auto fail = [&](TConnectFailure why) {
        if (failure) *failure = why;
        return -1;
    };
    if (!validSettings(settings, error)) return fail(TConnectFailure::InvalidSetting);
    // Only character devices: a path from a project file must not reach anything else.
    struct stat st {
    };
    if (stat(settings.DeviceName.c_str(), &st) != 0) {
        const int err = errno;
        error = errorText(err);
        return fail(SerialOpenFailure(err));
    }
    if (!S_ISCHR(st.st_mode)) {
        error = "not a character device";
        return fail(TConnectFailure::NotASerialDevice);
    }
    const int fd = open(settings.DeviceName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        error = errorText(err);
        return fail(SerialOpenFailure(err));
    }
    if (!isatty(fd)) {
        error = "not a terminal device";
        close(fd);
        return fail(TConnectFailure::NotASerialDevice);
    }
    if (!configure(fd, settings, error)) {
        close(fd);
        return fail(TConnectFailure::Other);
    }
    if (failure) *failure = TConnectFailure::None;
    return fd;
}

std::vector<std::string> SerialDeviceList(const std::string &sysClassTty, const std::string &devDir)
{
    std::vector<std::string> list;
    for (const std::string &n : SerialTtyNames(sysClassTty, devDir)) {
        if (list.size() == 100) break;
        list.push_back(devDir + "/" + n);
    }
    if (list.empty()) list.emplace_back("-");
    return list;
}

// ---------------------------------------------------------------------------------

TComPort::TComPort(IFrameReceiver &receiver) : TDescriptorPort(receiver) {}

TComPort::~TComPort()
{
    notifyBoxDestroyed();
    Disconnect();
}

void TComPort::Connect()
{
    if (Connected()) {
        PortTrace("ComPort: Verbindung ist bereits vorhanden");
        return;
    }
    resetErrorReport();
    clearFailure();
    m_away.store(false, std::memory_order_release);
    m_attempts.store(0, std::memory_order_relaxed);
    const TSerialSettings settings = Line;
    std::string error;
    TConnectFailure failure = TConnectFailure::None;
    const int fd = OpenSerialDevice(settings, error, &failure);
    if (fd >= 0) {
        prepareReceive();
        // Start bit, data bits, parity bit and stop bits (one and a half counted as two).
        const int bits = 1 + settings.DataBits + (settings.Parity == 'N' ? 0 : 1)
                         + (settings.StopBits == 0 ? 1 : 2);
        {
            std::lock_guard lock(m_sendLock);
            m_fd = fd;
            m_settings = settings;
            m_nextNodeCheck = TClock::now() + std::chrono::milliseconds(NodeCheckMs);
            m_charTime = std::chrono::duration_cast<TClock::duration>(
                std::chrono::nanoseconds(1'000'000'000LL * bits / settings.BaudRate));
            m_pending.clear();
            m_hasPending.store(false, std::memory_order_relaxed);
            setConnected(true);
        }
        PortTrace("ComPort: Verbindung erfolgreich");
    } else {
        PortTrace("ComPort: Verbindung konnte nicht hergestellt werden; " + error);
        setFailure(failure, settings.DeviceName, error);
    }
    TZDPort::Connect();
}

void TComPort::Disconnect()
{
    {
        // Under the wake lock, so a receive thread about to sleep out a retry delay
        // cannot miss it.
        std::lock_guard lock(m_wakeLock);
        m_stop.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    TDescriptorPort::Disconnect();
    m_away.store(false, std::memory_order_release);
}

void TComPort::lose(int err)
{
    PortTrace("ComPort: Gerät verloren, neuer Versuch folgt; " + errorText(err));
    // The cut-off frame is not delivered half, and the first bytes of the device once
    // it is back must not complete it.
    scanner().Reset();
    std::lock_guard lock(m_sendLock);
    m_away.store(true, std::memory_order_release);
    ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_hasPending.store(false, std::memory_order_relaxed);
}

bool TComPort::reopen()
{
    m_attempts.fetch_add(1, std::memory_order_relaxed);
    std::string error;
    // The path as the user gave it: a /dev/serial/by-id name follows the adapter to
    // whichever ttyUSBn the kernel gives it this time.
    const int fd = OpenSerialDevice(m_settings, error);
    if (fd < 0) return false;
    m_nextNodeCheck = TClock::now() + std::chrono::milliseconds(NodeCheckMs);
    {
        std::lock_guard lock(m_sendLock);
        m_fd = fd;
        m_away.store(false, std::memory_order_release);
    }
    PortTrace("ComPort: Gerät wieder verbunden");
    return true;
}

bool TComPort::nodeGone()
{
    const TClock::time_point now = TClock::now();
    if (now < m_nextNodeCheck) return false;
    m_nextNodeCheck = now + std::chrono::milliseconds(NodeCheckMs);
    struct stat atPath {};
    struct stat opened {};
    if (fstat(m_fd, &opened) != 0) return true;
    return stat(m_settings.DeviceName.c_str(), &atPath) != 0 || atPath.st_rdev != opened.st_rdev;
}

bool TComPort::waitRetry(int ms)
{
    std::unique_lock lock(m_wakeLock);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_stop.load(std::memory_order_relaxed); });
}

void TComPort::receiveLoop()
{
    char buf[4096];
    int delay = FirstRetryMs;
    // Only this thread changes m_fd while it runs (under m_sendLock, for the senders).
    while (!m_stop.load(std::memory_order_relaxed)) {
        if (m_fd < 0) {
            if (!waitRetry(delay)) break;
            delay = reopen() ? FirstRetryMs : std::min(delay * 2, MaxRetryMs);
            continue;
        }
        if (nodeGone()) {
            lose(ENODEV);
            continue;
        }
        const bool pending = m_hasPending.load(std::memory_order_acquire);
        pollfd p{m_fd, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0};
        const int r = poll(&p, 1, RoundMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            lose(errno);
            continue;
        }
        if (r == 0) continue;
        if (p.revents & POLLOUT) {
            if (m_sendLock.try_lock()) {
                flushPending(TClock::now());
                m_sendLock.unlock();
            } else if (!(p.revents & POLLIN)) {
                // A sender holds the lock and flushes the tail itself; do not spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (p.revents & POLLIN) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n > 0) {
                scanner().FeedStream(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // End of file on a terminal is a hang-up: the line is gone.
            lose(n == 0 ? EIO : errno);
            continue;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lose(EIO);
    }
}

TComPort::TClock::duration TComPort::sendBound(size_t bytes) const
{
    // Sends hold the hub lock and may come from the GUI thread: on a slow line a
    // long frame is refused rather than freezing the window for seconds.
    constexpr auto MaxWait = std::chrono::milliseconds(200);
    const TClock::duration bound =
        m_charTime * static_cast<long>(bytes) + std::chrono::milliseconds(RoundMs);
    return std::min<TClock::duration>(bound, MaxWait);
}

long TComPort::writeUntil(std::string_view bytes, TClock::time_point deadline)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            traceOnce("ComPort: Fehler beim Senden; " + errorText(errno));
            return -1;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        pollfd p{m_fd, POLLOUT, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    }
    return static_cast<long>(done);
}

bool TComPort::flushPending(TClock::time_point deadline)
{
    if (m_pending.empty()) return true;
    const long n = writeUntil(m_pending, deadline);
    if (n < 0)
        m_pending.clear(); // the device failed; the receive thread notices it is gone
    else
        m_pending.erase(0, static_cast<size_t>(n));
    m_hasPending.store(!m_pending.empty(), std::memory_order_release);
    return m_pending.empty();
}

bool TComPort::Send(std::string_view text)
{
    std::lock_guard lock(m_sendLock);
    if (!Connected() || m_fd < 0) return false;
    // The line drains at the baud rate: a frame that finds no room within its own
    // line time (and a round) would only wait behind a stalled peer.
    const auto deadline = TClock::now() + sendBound(m_pending.size() + text.size());
    if (!flushPending(deadline)) {
        traceOnce("ComPort: Ausgabepuffer voll, Rahmen nicht gesendet");
        return false;
    }
    const long n = writeUntil(text, deadline);
    if (n == 0) traceOnce("ComPort: Ausgabepuffer voll, Rahmen nicht gesendet");
    if (n <= 0) return false;
    // The kernel may take a frame in part (a pseudo-terminal does, a UART with room
    // for one frame does not); the started frame is finished before the next one.
    m_pending.assign(text.substr(static_cast<size_t>(n)));
    m_hasPending.store(!m_pending.empty(), std::memory_order_release);
    return true;
}

std::string TComPort::Describe() const
{
    return Line.DeviceName + " | " + std::to_string(Line.BaudRate);
}
