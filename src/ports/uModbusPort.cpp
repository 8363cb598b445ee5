// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uModbusPort.h"

#include <modbus/modbus.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/uResStrings.h"

namespace
{

using TClock = std::chrono::steady_clock;

std::string areaText(TModbusArea area)
{
    switch (area) {
    case TModbusArea::Coil:
        return ResStr("umodbusport.scoil", "Spule");
    case TModbusArea::DiscreteInput:
        return ResStr("umodbusport.sdiscrete", "Digitaleingang");
    case TModbusArea::InputRegister:
        return ResStr("umodbusport.sinput", "Eingangsregister");
    case TModbusArea::HoldingRegister:
        break;
    }
    return ResStr("umodbusport.sholding", "Halteregister");
}

// The protocol's exception codes by their names.
std::string exceptionName(int code)
{
    switch (code) {
    case 1:
        return ResStr("umodbusport.sexfunction", "unzulässige Funktion");
    case 2:
        return ResStr("umodbusport.sexaddress", "unzulässige Datenadresse");
    case 3:
        return ResStr("umodbusport.sexvalue", "unzulässiger Datenwert");
    case 4:
        return ResStr("umodbusport.sexdevice", "Gerätefehler");
    case 5:
        return ResStr("umodbusport.sexack", "bestätigt, noch in Arbeit");
    case 6:
        return ResStr("umodbusport.sexbusy", "Gerät beschäftigt");
    case 8:
        return ResStr("umodbusport.sexparity", "Speicher-Paritätsfehler");
    case 10:
        return ResStr("umodbusport.sexgwpath", "Gateway-Pfad nicht verfügbar");
    case 11:
        return ResStr("umodbusport.sexgwtarget", "Gateway-Ziel antwortet nicht");
    default:
        return ResStr("umodbusport.sexother", "unbekannte Ausnahme");
    }
}

// Frames parsed on the send path: "#<n>F<number>;" or "#<n>S<text>;", perhaps after "/".
bool parseSent(std::string_view frame, int &channel, bool &number, double &value)
{
    // The '/' prefix is optional. For "/#3F1.5;" it is dropped, from_chars reads 3 and stops at
    // 'F' (index 2), and the number text is "1.5", the part between the type letter and the
    // closing ';'.
    if (!frame.empty() && frame.front() == '/') frame.remove_prefix(1);
    if (frame.size() < 4 || frame.front() != '#' || frame.back() != ';') return false;
    const auto [p, ec] = std::from_chars(frame.data() + 1, frame.data() + frame.size(), channel);
    // The channel indexes m_rowOfChannel in Send, so a value outside 0..ChannelCount-1, or a
    // missing number, rejects the frame.
    if (ec != std::errc() || channel < 0 || channel >= ChannelCount) return false;
    const size_t type = static_cast<size_t>(p - frame.data());
    // The type letter must come before the final ';'. For "#12;" the digits run up to the ';', so
    // the frame is rejected.
    if (type >= frame.size() - 1) return false;
    number = frame[type] == 'F';
    // A text frame parses as valid only so that Send can report that text cannot be written. Its
    // value is left untouched.
    if (!number) return frame[type] == 'S';
    return FrameTextToFloat(frame.substr(type + 1, frame.size() - type - 2), value);
}

} // namespace

TModbusPort::TModbusPort(IFrameReceiver &receiver) : TZDPort(receiver) {}

TModbusPort::~TModbusPort()
{
    notifyBoxDestroyed();
    Disconnect();
}

std::string TModbusPort::Describe() const
{
    if (Transport == TModbusTransport::RTU)
        return "Modbus RTU " + Line.DeviceName + " " + std::to_string(Line.BaudRate) + " #"
               + std::to_string(UnitId);
    return "Modbus TCP " + Host + ":" + std::to_string(TcpPort) + " #" + std::to_string(UnitId);
}

void TModbusPort::Connect()
{
    // A second Connect leaves the running link, its thread and its snapshot of the settings as
    // they are.
    if (Connected()) {
        PortTrace("Modbus: Verbindung ist bereits vorhanden");
        return;
    }
    resetErrorReport();
    clearFailure();
    reportProblem({});
    // Later edits to Transport, Map, PollMs and the other public fields reach the poll thread only
    // through the next Connect.
    m_transport = Transport;
    m_map = Map;
    for (TModbusRow &row : m_map) NormaliseRow(row);
    m_plan = PlanReads(m_map);
    // Both buffers hold the largest planned read, so every request can land at index 0. They never
    // get fewer than two entries, even with an empty map.
    const int largest = std::max(LargestRead(m_plan), 2);
    m_regs.assign(static_cast<size_t>(largest), 0);
    m_bits.assign(static_cast<size_t>(largest), 0);
    // The value -1 marks a channel that no row feeds, and Send refuses it.
    m_rowOfChannel.fill(-1);
    // The first writable row of a channel takes its sends; else the first row, so that
    // a send to it can say why it was refused.
    for (size_t i = 0; i < m_map.size(); ++i) {
        int16_t &slot = m_rowOfChannel[static_cast<size_t>(m_map[i].Channel)];
        // Suppose channel 4 has a read-only row 0 and writable rows 2 and 5. The slot takes 0,
        // then 2, and row 5 does not replace it.
        if (slot < 0 || (!m_map[static_cast<size_t>(slot)].Writable && m_map[i].Writable))
            slot = static_cast<int16_t>(i);
    }
    // The interval is limited to one hour. A negative value becomes 0, which pollLoop runs back to
    // back.
    m_pollMs = std::clamp(PollMs, 0, 3600000);
    m_queue.clear();
    // Send never queues past MaxWaitingWrites, so push_back stays within the reserved space. The
    // swap in writeQueued trades the two reserved buffers.
    m_queue.reserve(MaxWaitingWrites);
    m_taken.reserve(MaxWaitingWrites);
    m_timeoutsInARow = 0;
    m_rounds.store(0);
    m_attempts.store(0);
    m_name = Describe();

    std::string error;
    // InvalidSetting is the failure reported when a check below sets the error. Only the first bad
    // setting, in the order tested, is named.
    TConnectFailure failure = TConnectFailure::InvalidSetting;
    std::string subject;
    const bool rtu = m_transport == TModbusTransport::RTU;
    const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(Line.Parity)));
    if (UnitId < 0 || UnitId > 247)
        error = "Geräteadresse " + std::to_string(UnitId);
    else if (!rtu && (TcpPort < 1 || TcpPort > 65535))
        error = "Port " + std::to_string(TcpPort);
    else if (rtu && (parity != 'N' && parity != 'E' && parity != 'O'))
        error = std::string("Parität ") + Line.Parity;
    else if (rtu && Line.StopBits != 0 && Line.StopBits != 2)
        error = "Stoppbit";
    else if (rtu && (Line.DataBits < 5 || Line.DataBits > 8))
        error = "Datenbit " + std::to_string(Line.DataBits);

    modbus_t *ctx = nullptr;
    if (error.empty()) {
        if (rtu)
            ctx = modbus_new_rtu(Line.DeviceName.c_str(), Line.BaudRate, parity, Line.DataBits,
                                 Line.StopBits == 2 ? 2 : 1);
        else
            ctx = modbus_new_tcp_pi(Host.c_str(), std::to_string(TcpPort).c_str());
        // The libmodbus constructors return NULL and set errno when they fail.
        if (!ctx) error = std::strerror(errno);
    }
    if (ctx) {
        // The timeout is split into seconds and microseconds. For example, 1500 ms becomes 1 s and
        // 500000 µs.
        const int timeout = std::clamp(TimeoutMs, 1, 60000);
        modbus_set_response_timeout(ctx, static_cast<uint32_t>(timeout / 1000),
                                    static_cast<uint32_t>(timeout % 1000) * 1000);
        modbus_set_slave(ctx, UnitId);
        // openLink works on m_ctx, so the context must be stored before the call.
        m_ctx = ctx;
        if (!openLink()) {
            const int err = errno;
            error = modbus_strerror(err);
            if (rtu) {
                failure = SerialOpenFailure(err);
                subject = Line.DeviceName;
            } else {
                // For TCP, a timeout counts as no answer. Every other connect error counts as
                // refused.
                failure = err == ETIMEDOUT ? TConnectFailure::NoAnswer
                                           : TConnectFailure::ConnectionRefused;
                subject = Host + ":" + std::to_string(TcpPort);
            }
            // A failed port keeps no context, so a later release finds m_ctx null.
            m_ctx = nullptr;
            modbus_free(ctx);
            ctx = nullptr;
        }
    }
    if (ctx) {
        PortTrace("Modbus: Verbindung erfolgreich");
        prepareReceive();
        m_link.store(TModbusLink::Up, std::memory_order_release);
        setConnected(true);
    } else {
        PortTrace("Modbus: Verbindung konnte nicht hergestellt werden; " + error);
        // Only the Other failure has the subject placed before the error text.
        setFailure(failure, subject,
                   failure == TConnectFailure::Other ? subject + ": " + error : error);
    }
    // The base Connect runs after success and failure alike.
    TZDPort::Connect();
}

bool TModbusPort::Start()
{
    // Having nothing to start, because the port is not connected or the thread is already running,
    // still counts as success.
    if (!Connected() || m_thread.joinable()) return true;
    m_stop.store(false);
    return startThread(m_thread, [this] { pollLoop(); });
}

void TModbusPort::Disconnect()
{
    {
        // Stop and disconnect are set under the queue lock. Send, which tests m_stop under the
        // same lock, then cannot queue afterwards, and waitFor's predicate cannot miss the
        // wake-up.
        std::lock_guard lock(m_queueLock);
        setConnected(false);
        m_stop.store(true);
    }
    m_wake.notify_all();
    {
        std::lock_guard lock(m_sockLock);
        // In RTU mode m_sock stays -1, so a pending serial request runs until its response timeout
        // before the join below returns.
        if (m_sock >= 0) ::shutdown(m_sock, SHUT_RDWR);
    }
    // The thread must finish before release frees the context it uses.
    if (m_thread.joinable()) m_thread.join();
    release();
}

void TModbusPort::release()
{
    // After a failed connect or an earlier release, m_ctx is null, so the destructor's second
    // Disconnect leaves the context alone.
    if (m_ctx) {
        closeLink();
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
    m_link.store(TModbusLink::Down, std::memory_order_release);
}

bool TModbusPort::Send(std::string_view text)
{
    // While the link is Away or Down, sends are refused outright, not held for later.
    if (!Connected() || Link() != TModbusLink::Up) return false;
    int channel = 0;
    bool number = false;
    double value = 0;
    if (!parseSent(text, channel, number, value)) return false;
    const int row = m_rowOfChannel[static_cast<size_t>(channel)];
    if (row < 0) return false; // not a channel of this device
    const TModbusRow &r = m_map[static_cast<size_t>(row)];
    const std::string ch = std::to_string(channel);
    if (!number) {
        postNotice(FillIn(ResStr("umodbusport.snotext",
                               "%1: Kanal %2: ein Text kann nicht geschrieben werden"),
                        {m_name, ch}));
        return false;
    }
    if (!r.Writable) {
        postNotice(FillIn(ResStr("umodbusport.sreadonly", "%1: Kanal %2 ist nur lesbar (%3)"),
                        {m_name, ch, where(r.Area, r.Address)}));
        return false;
    }
    // Regs is zeroed before EncodeValue fills the words of the row's type.
    TWrite write{row, {0, 0}};
    if (EncodeValue(r, value, write.Regs) != TModbusRefusal::None) {
        postNotice(FillIn(ResStr("umodbusport.srange", "%1: Kanal %2: %3 passt nicht in %4 (%5)"),
                        {m_name, ch, FormatGeneral(value, '.'), TypeName(r.Type),
                         where(r.Area, r.Address)}));
        return false;
    }
    {
        std::lock_guard lock(m_queueLock);
        // A full queue or a stopping port refuses the write without a notice.
        if (m_stop.load() || m_queue.size() >= MaxWaitingWrites) return false;
        m_queue.push_back(write);
    }
    // Waking the thread sends the write before the next poll instead of after the poll interval.
    m_wake.notify_one();
    return true;
}

std::string TModbusPort::where(TModbusArea area, int address) const
{
    return areaText(area) + " " + std::to_string(address);
}

bool TModbusPort::waitFor(TClock::time_point until)
{
    std::unique_lock lock(m_queueLock);
    // The wait ends early for a stop or a queued write. Only a stop returns false, and callers
    // then leave the loop.
    m_wake.wait_until(lock, until, [this] { return m_stop.load() || !m_queue.empty(); });
    return !m_stop.load();
}

void TModbusPort::pollLoop()
{
    // A new loop polls at once.
    auto next = TClock::now();
    int delay = FirstRetryMs;
    while (!m_stop.load(std::memory_order_relaxed)) {
        if (Link() != TModbusLink::Up) {
            // The retry delay is waited even before the first attempt, and a stop during the wait
            // ends the thread.
            if (!waitFor(TClock::now() + std::chrono::milliseconds(delay))) break;
            {
                // Writes accepted before the link went are not carried over.
                std::lock_guard lock(m_queueLock);
                m_queue.clear();
            }
            m_attempts.fetch_add(1, std::memory_order_relaxed);
            if (!reconnect()) {
                // The retry delay doubles: 250, 500, 1000 … up to 8000 ms, then stays there.
                delay = std::min(delay * 2, MaxRetryMs);
                continue;
            }
            delay = FirstRetryMs;
            // A reopened link polls at once instead of waiting out the old schedule.
            next = TClock::now();
        }
        // Writes go out before the poll, so the next read already sees the written values.
        writeQueued();
        // A write that lost the link skips the poll, and the next pass reconnects.
        if (Link() != TModbusLink::Up) continue;
        const auto now = TClock::now();
        if (now >= next) {
            pollOnce();
            m_rounds.fetch_add(1, std::memory_order_release);
            // A poll that ran late starts the schedule anew instead of catching up in
            // a burst.
            next += std::chrono::milliseconds(m_pollMs);
            // With a 100 ms interval, a poll due at 0 that ends at 350 gives next = 100, which is
            // in the past, so next becomes 450.
            if (next < now) next = now + std::chrono::milliseconds(m_pollMs);
        }
        // With an interval of 0 there is no wait, so writes are only picked up between
        // back-to-back rounds.
        if (m_pollMs > 0 && !waitFor(next)) break;
    }
}

void TModbusPort::closeLink()
{
    std::lock_guard lock(m_sockLock);
    // The socket is forgotten under the lock before the close, so Disconnect never shuts down a
    // descriptor number that modbus_close has already given back.
    m_sock = -1;
    modbus_close(m_ctx);
}

bool TModbusPort::openLink()
{
    if (modbus_connect(m_ctx) != 0) return false;
    std::lock_guard lock(m_sockLock);
    // Only a TCP socket can be shut down by Disconnect, so RTU records -1.
    m_sock = m_transport == TModbusTransport::TCP ? modbus_get_socket(m_ctx) : -1;
    return true;
}

bool TModbusPort::reconnect()
{
    closeLink();
    if (!openLink()) return false;
    // Flushing drops any bytes left over from before the loss, so they are not read as the first
    // answer.
    modbus_flush(m_ctx);
    m_timeoutsInARow = 0;
    m_link.store(TModbusLink::Up, std::memory_order_release);
    PortTrace("Modbus: wieder verbunden");
    reportProblem({});
    return true;
}

void TModbusPort::goAway(const std::string &why)
{
    // Only the first failure while Up reports a loss. Later ones find the link Away and return.
    if (Link() != TModbusLink::Up) return;
    m_link.store(TModbusLink::Away, std::memory_order_release);
    closeLink();
    PortTrace("Modbus: Verbindung verloren; " + why);
    reportProblem(FillIn(ResStr("umodbusport.slost", "%1: Verbindung unterbrochen (%2)"),
                       {m_name, why}));
}

TModbusPort::TOutcome TModbusPort::check(int rc, TModbusArea area, int address)
{
    if (rc >= 0) {
        // Any success clears the run of timeouts, so only consecutive timeouts count toward Away.
        m_timeoutsInARow = 0;
        return TOutcome::Ok;
    }
    const int err = errno;
    // Every failure marks the round, so pollOnce keeps its problem report standing.
    m_roundFailed = true;
    // A disconnect cut the request short: nothing went wrong with the device.
    if (m_stop.load()) return TOutcome::LinkLost;
    std::string what;
    // libmodbus reports an exception response as MODBUS_ENOBASE plus the protocol code. An illegal
    // data address, for example, gives code 2.
    if (err > MODBUS_ENOBASE && err <= EMBXGTAR) {
        const int code = err - MODBUS_ENOBASE;
        what = FillIn(ResStr("umodbusport.sexception", "Ausnahme %1 (%2)"),
                    {std::to_string(code), exceptionName(code)});
    } else if (err == ETIMEDOUT) {
        // Only TCP goes Away after TimeoutsUntilAway timeouts in a row. An RTU device keeps being
        // reported as not answering while the link stays Up.
        if (m_transport == TModbusTransport::TCP && ++m_timeoutsInARow >= TimeoutsUntilAway) {
            goAway(modbus_strerror(err));
            return TOutcome::LinkLost;
        }
        what = ResStr("umodbusport.stimeout", "keine Antwort");
    } else if (err == EMBBADCRC) {
        what = ResStr("umodbusport.scrc", "Prüfsummenfehler (CRC)");
    } else if (err == EMBBADDATA || err == EMBBADEXC || err == EMBUNKEXC || err == EMBMDATA
               || err == EMBBADSLAVE) {
        what = ResStr("umodbusport.sbadanswer", "ungültige Antwort");
    } else {
        goAway(modbus_strerror(err));
        return TOutcome::LinkLost;
    }
    // A late or broken answer must not be taken for the next request's.
    modbus_flush(m_ctx);
    reportProblem(m_name + ": " + where(area, address) + ": " + what);
    return TOutcome::Problem;
}

void TModbusPort::pollOnce()
{
    // Once set by check, the flag stops the clearing at the end of the round.
    m_roundFailed = false;
    for (const TModbusRead &read : m_plan) {
        int rc = -1;
        switch (read.Area) {
        case TModbusArea::Coil:
            // Every read fills the same buffer from index 0, so its rows are delivered before the
            // next request overwrites it.
            rc = modbus_read_bits(m_ctx, read.Start, read.Count, m_bits.data());
            break;
        case TModbusArea::DiscreteInput:
            rc = modbus_read_input_bits(m_ctx, read.Start, read.Count, m_bits.data());
            break;
        case TModbusArea::InputRegister:
            rc = modbus_read_input_registers(m_ctx, read.Start, read.Count, m_regs.data());
            break;
        case TModbusArea::HoldingRegister:
            rc = modbus_read_registers(m_ctx, read.Start, read.Count, m_regs.data());
            break;
        }
        const TOutcome outcome = check(rc, read.Area, read.Start);
        // A lost link ends the round at once, and pollLoop then reconnects.
        if (outcome == TOutcome::LinkLost) return;
        if (outcome != TOutcome::Ok) continue;
        for (const int i : read.Rows) {
            const TModbusRow &row = m_map[static_cast<size_t>(i)];
            // A row at address 105 in a read starting at 100 takes buffer index 5.
            const auto at = static_cast<size_t>(row.Address - read.Start);
            deliver(row.Channel, IsBitArea(read.Area) ? RowBitValue(row, m_bits[at] != 0)
                                                       : RowValue(row, &m_regs[at]));
        }
    }
    // The shown problem is cleared only after a round in which every read succeeded.
    if (!m_roundFailed) reportProblem({});
}

void TModbusPort::writeQueued()
{
    {
        std::lock_guard lock(m_queueLock);
        if (m_queue.empty()) return;
        // Swapping under the lock lets Send keep queuing while the taken writes go out without the
        // lock.
        m_taken.swap(m_queue);
    }
    // Writes to neighbouring addresses of one area, waiting together, go out as one
    // request (functions 15 and 16); a lone coil or register uses 5 or 6.
    for (size_t i = 0; i < m_taken.size() && Link() == TModbusLink::Up;) {
        const TModbusRow &first = m_map[static_cast<size_t>(m_taken[i].Row)];
        const bool bits = first.Area == TModbusArea::Coil;
        uint16_t regs[MaxReadRegisters];
        uint8_t flags[MaxReadRegisters];
        int count = 0;
        size_t j = i;
        for (; j < m_taken.size(); ++j) {
            const TModbusRow &r = m_map[static_cast<size_t>(m_taken[j].Row)];
            const int width = RegisterCount(r.Type);
            // A group breaks at a change of area, at a gap in addresses, or past 120 words. Coils
            // queued as 10, 11, 12 go out as one request of 3; coils queued as 10, 12 need two
            // requests.
            if (r.Area != first.Area || r.Address != first.Address + count
                || count + width > 120)
                break;
            for (int k = 0; k < width; ++k) {
                regs[count + k] = m_taken[j].Regs[k];
                flags[count + k] = m_taken[j].Regs[k] != 0;
            }
            // A coil takes one address, whatever width its type has.
            count += bits ? 1 : width;
        }
        int rc;
        if (bits)
            rc = count == 1 ? modbus_write_bit(m_ctx, first.Address, flags[0])
                            : modbus_write_bits(m_ctx, first.Address, count, flags);
        else
            rc = count == 1 ? modbus_write_register(m_ctx, first.Address, regs[0])
                            : modbus_write_registers(m_ctx, first.Address, count, regs);
        // The result is only reported. A failed write is not queued again.
        check(rc, first.Area, first.Address);
        i = j;
    }
    // Clearing keeps the capacity for the next swap.
    m_taken.clear();
}

void TModbusPort::deliver(int channel, double value)
{
    // NaN and infinite values are dropped rather than sent as a frame.
    if (!std::isfinite(value)) return;
    char frame[64];
    char *p = frame;
    *p++ = '#';
    // The channel number may use at most 7 characters. The value keeps one byte free for the ';'.
    p = std::to_chars(p, frame + 8, channel).ptr;
    *p++ = 'F';
    p = std::to_chars(p, frame + sizeof frame - 1, value).ptr;
    *p++ = ';';
    // The frame, for example "#3F1.5;", goes through the same scanner as a received frame.
    scanner().FeedFrame(std::string_view(frame, static_cast<size_t>(p - frame)));
}
