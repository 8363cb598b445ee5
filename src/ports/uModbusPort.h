// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/uTerminal.h"
#include "ports/uComPort.h"
#include "ports/uModbusMap.h"
#include "ports/uPorts.h"

typedef struct _modbus modbus_t;

enum class TModbusTransport { TCP, RTU };

// Where the link to the device stands while connected.
enum class TModbusLink { Down, Up, Away };

// A Modbus client polling a PLC's registers into channels. Its thread reads the map in
// the fewest requests every poll interval and puts each value on its channel as a
// received frame does; a frame sent on a writable row's channel is written by the same
// thread before its next poll. A lost TCP connection or vanished serial device is
// reopened by the thread with a growing delay; meanwhile sends are not delivered.
class TModbusPort final : public TZDPort
{
public:
    explicit TModbusPort(IFrameReceiver &receiver = Terminal());
    ~TModbusPort() override;

    TPortKind Kind() const override { return TPortKind::Modbus; }
    void Connect() override;
    void Disconnect() override;
    bool Start() override;
    bool Send(std::string_view text) override;
    std::string Describe() const override;
    bool Away() const override { return Link() == TModbusLink::Away; }

    TModbusLink Link() const { return m_link.load(std::memory_order_acquire); }
    // Completed poll rounds since the connect (tests and the benchmark wait on it).
    long PollRounds() const { return m_rounds.load(std::memory_order_acquire); }
    int ReconnectAttempts() const { return m_attempts.load(std::memory_order_relaxed); }

    static constexpr int FirstRetryMs = 250;
    static constexpr int MaxRetryMs = 8000;
    static constexpr int MaxWaitingWrites = 256;
    // Timeouts in a row after which a TCP peer counts as gone.
    static constexpr int TimeoutsUntilAway = 3;

    TModbusTransport Transport = TModbusTransport::TCP;
    // Loopback by default, as every new port.
    std::string Host = "127.0.0.1";
    int TcpPort = 502;
    // The line of the RTU transport; 19200 8E1 is the protocol's usual default.
    TSerialSettings Line{"/dev/ttyUSB0", 19200, 8, 'E', 0};
    int UnitId = 1;
    int PollMs = 100;    // 0 polls back to back
    int TimeoutMs = 1000;
    std::vector<TModbusRow> Map;

private:
    struct TWrite
    {
        int Row;
        uint16_t Regs[2];
    };
    enum class TOutcome { Ok, Problem, LinkLost };

    void pollLoop();
    bool reconnect();
    void pollOnce();
    void writeQueued();
    TOutcome check(int rc, TModbusArea area, int address);
    void goAway(const std::string &why);
    void deliver(int channel, double value);
    bool waitFor(std::chrono::steady_clock::time_point until);
    std::string where(TModbusArea area, int address) const;
    void release();
    // Closes the link and forgets its socket (poll thread, or no thread running).
    void closeLink();
    bool openLink();

    modbus_t *m_ctx = nullptr;
    // Copies taken at connect, read by the thread.
    TModbusTransport m_transport = TModbusTransport::TCP;
    std::vector<TModbusRow> m_map;
    std::vector<TModbusRead> m_plan;
    int m_pollMs = 100;
    std::string m_name; // "Modbus <address>" in notices
    std::array<int16_t, ChannelCount> m_rowOfChannel{};
    std::vector<uint16_t> m_regs;
    std::vector<uint8_t> m_bits;
    int m_timeoutsInARow = 0;
    bool m_roundFailed = false;

    // The open TCP socket, so that a disconnect can cut short a request waiting for a
    // silent device instead of the window waiting out the response timeout.
    std::mutex m_sockLock;
    int m_sock = -1;
    std::mutex m_queueLock; // m_queue, m_stop's wake-up
    std::condition_variable m_wake;
    std::vector<TWrite> m_queue, m_taken;
    std::atomic<bool> m_stop{false};
    std::atomic<TModbusLink> m_link{TModbusLink::Down};
    std::atomic<long> m_rounds{0};
    std::atomic<int> m_attempts{0};
    std::thread m_thread;
};
