// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/uTerminal.h"
#include "ports/uPorts.h"

// The line settings of one serial connection, copied when the port connects.
struct TSerialSettings {
    std::string DeviceName;
    int BaudRate = 115200;
    int DataBits = 8;
    char Parity = 'N';
    int StopBits = 0; // 0 one, 1 one and a half, 2 two
};

// Opens a serial device in raw mode with the settings (no flow control). Returns the
// non-blocking descriptor, or -1 with error set to a description and, if asked, failure
// to what the user can do about it.
int OpenSerialDevice(const TSerialSettings &settings, std::string &error,
                     TConnectFailure *failure = nullptr);

// What an error number from looking up or opening a device means to the user.
TConnectFailure SerialOpenFailure(int errnum);

// The serial devices present (ttyUSB*, ttyACM*, ttyS* with real hardware), sorted,
// at most 100; the single entry "-" when there is none. The directories are
// parameters so that a test can lay out its own.
std::vector<std::string> SerialDeviceList(const std::string &sysClassTty = "/sys/class/tty",
                                          const std::string &devDir = "/dev");

// A serial line: received bytes form one stream scanned for frames; a send writes
// the frame straight to the device from the sending thread, whole or not at all.
// A device that vanishes after a good connect (an adapter pulled out) does not end
// the connection: the port is away and its receive thread opens the same path again,
// with a growing delay, until the device is back; meanwhile sends are not delivered.
class TComPort final : public TDescriptorPort
{
public:
    explicit TComPort(IFrameReceiver &receiver = Terminal());
    ~TComPort() override;

    TPortKind Kind() const override { return TPortKind::Com; }
    void Connect() override;
    void Disconnect() override;
    bool Away() const override { return m_away.load(std::memory_order_acquire); }
    bool Send(std::string_view text) override;
    std::string Describe() const override;

    // Attempts to open the device again since it was lost.
    int ReconnectAttempts() const { return m_attempts.load(std::memory_order_relaxed); }

    static constexpr int FirstRetryMs = 250;
    static constexpr int MaxRetryMs = 8000;
    // How often a connected port checks that its path still leads to the open device.
    static constexpr int NodeCheckMs = 500;

    // The settings the next connect opens the device with.
    TSerialSettings Line{"COM5", 115200, 8, 'N', 0};

private:
    using TClock = std::chrono::steady_clock;

    void receiveLoop() override;
    // The device is gone: forget the frame in progress and close the descriptor.
    void lose(int err);
    // The path no longer leads to the open device: its node is gone, or a stable name
    // now names another device (the adapter is back as another ttyUSBn before the old
    // one reported a hang-up). Checked every NodeCheckMs.
    bool nodeGone();
    // Opens the connected path again with the connected settings; true when it is back.
    bool reopen();
    // Sleeps ms or until Disconnect; false when the port is to stop.
    bool waitRetry(int ms);
    // The longest a frame of `bytes` characters waits for room on the line.
    TClock::duration sendBound(size_t bytes) const;
    // Writes as much of `bytes` as the line takes before the deadline; the count written,
    // or -1 after a device error.
    long writeUntil(std::string_view bytes, TClock::time_point deadline);
    // Writes the rest of a frame the line took only in part (under m_sendLock).
    bool flushPending(TClock::time_point deadline);

    // The settings of this connection; a re-plugged device is opened with them.
    TSerialSettings m_settings;
    std::atomic<bool> m_away{false};
    TClock::time_point m_nextNodeCheck{}; // receive thread only, once it runs
    std::atomic<int> m_attempts{0};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    // Line time of one character at the connected settings.
    TClock::duration m_charTime{};
    // The tail of a frame whose start is already on the line; it goes out before
    // anything else so that the peer only ever sees whole frames (under m_sendLock).
    std::string m_pending;
    std::atomic<bool> m_hasPending{false};
};
