// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uPorts.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "ports/uComPort.h"
#include "ports/uMQTTPort.h"
#include "ports/uModbusPort.h"
#include "ports/uReplayPort.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"

namespace
{
// The lock covers both replacing the sink and calling it, so a sink is never swapped while it
// runs. A sink must not call PortTrace or SetPortTraceSink itself, since std::mutex is not
// recursive.
std::mutex g_traceLock;
TPortTraceSink g_traceSink;
} // namespace

void SetPortTraceSink(TPortTraceSink sink)
{
    std::lock_guard lock(g_traceLock);
    g_traceSink = std::move(sink);
}

void PortTrace(std::string_view text)
{
    std::lock_guard lock(g_traceLock);
    // With no sink set, the trace text is dropped.
    if (g_traceSink) g_traceSink(text);
}

uint32_t StatusMarkColor(TStatusMark mark)
{
    switch (mark) {
    case TStatusMark::Green:
        return StatusMarkGreen;
    case TStatusMark::Red:
        return StatusMarkRed;
    case TStatusMark::Hidden:
        break;
    }
    // Hidden, or a value outside the three cases, gives 0.
    return 0;
}

namespace
{

// Replaces every %1 with the subject, then every %2 with the detail. Each search resumes after the
// inserted value, so that value is not rescanned in the same pass; a subject holding "%2" is still
// replaced in the second pass. Example: "Keine Antwort von %1." with subject "host" becomes "Keine
// Antwort von host.".
std::string fillIn(std::string text, const std::string &subject, const std::string &detail)
{
    for (const auto &[mark, value] : {std::pair{"%1", &subject}, std::pair{"%2", &detail}})
        for (size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value->size()))
            text.replace(at, 2, *value);
    return text;
}

} // namespace

// Picks the template for the failure kind and fills it in. Most templates use only %1, the
// subject. InvalidSetting, Other and NoThread use only %2, the detail. NoURL and LoginRefused use
// neither, and None gives empty text.
std::string ConnectFailureText(TConnectFailure failure, const std::string &subject,
                               const std::string &detail)
{
    std::string text;
    switch (failure) {
    case TConnectFailure::None:
        return {};
    case TConnectFailure::NoURL:
        text = ResStr("uports.sfailnourl", "Keine URL eingetragen.");
        break;
    case TConnectFailure::DeviceMissing:
        text = ResStr("uports.sfaildevicemissing",
                      "Gerät %1 nicht gefunden. Ist es angeschlossen und der Name richtig?");
        break;
    case TConnectFailure::PermissionDenied:
        text = ResStr("uports.sfailpermission",
                      "Keine Berechtigung für %1. Den Benutzer in die Gruppe \"dialout\" "
                      "aufnehmen (sudo usermod -aG dialout $USER) und neu anmelden.");
        break;
    case TConnectFailure::DeviceBusy:
        text = ResStr("uports.sfaildevicebusy", "Gerät %1 wird von einem anderen Programm benutzt.");
        break;
    case TConnectFailure::NotASerialDevice:
        text = ResStr("uports.sfailnotserial", "%1 ist keine serielle Schnittstelle.");
        break;
    case TConnectFailure::AddressInUse:
        text = ResStr("uports.sfailaddressinuse",
                      "Adresse %1 ist schon belegt: ein anderes Programm oder eine andere "
                      "Schnittstelle nutzt diesen Port.");
        break;
    case TConnectFailure::AddressNotAvailable:
        text = ResStr("uports.sfailaddressnotavail",
                      "Die eigene Adresse %1 gibt es auf diesem Rechner nicht. Eine der "
                      "eigenen Adressen wählen.");
        break;
    case TConnectFailure::InvalidAddress:
        text = ResStr("uports.sfailinvalidaddress", "Ungültige Adresse: %1");
        break;
    case TConnectFailure::HostNotFound:
        text = ResStr("uports.sfailhostnotfound",
                      "Rechner %1 nicht gefunden. Namen und Netzwerk prüfen.");
        break;
    case TConnectFailure::ConnectionRefused:
        text = ResStr("uports.sfailrefused",
                      "%1 nimmt keine Verbindung an. Läuft der Dienst, stimmen Adresse und Port?");
        break;
    case TConnectFailure::NoAnswer:
        text = ResStr("uports.sfailnoanswer", "Keine Antwort von %1.");
        break;
    case TConnectFailure::LoginRefused:
        text = ResStr("uports.sfaillogin",
                      "Der Broker hat die Anmeldung abgelehnt. Benutzer und Passwort prüfen.");
        break;
    case TConnectFailure::InvalidSetting:
        text = ResStr("uports.sfailsetting", "Ungültige Einstellung: %2");
        break;
    case TConnectFailure::Other:
        text = ResStr("uports.sfailother", "Verbindung fehlgeschlagen: %2");
        break;
    case TConnectFailure::NoThread:
        text = ResStr("uports.sfailnothread", "Der Empfangs-Thread kann nicht starten: %2");
        break;
    }
    return fillIn(std::move(text), subject, detail);
}

// ---------------------------------------------------------------------------------

namespace
{
std::atomic<uint32_t> g_lastPortId{0};
} // namespace

TZDPort::TZDPort(IFrameReceiver &receiver) : m_receiver(receiver)
{
    // Ids come from a process-wide counter starting at 1: the first port gets 1, the next 2, and
    // ids are not reused after a removal. Relaxed order is enough because only uniqueness matters.
    m_filter.PortId = g_lastPortId.fetch_add(1, std::memory_order_relaxed) + 1;
}

TZDPort::~TZDPort()
{
    // Tells the box before the port's members are destroyed, so the box can drop its pointer.
    notifyBoxDestroyed();
}

void TZDPort::notifyBoxDestroyed()
{
    // Box is cleared before the call, so the box is told at most once even if PortDestroyed leads
    // back here.
    if (Box) {
        IPortBox *box = Box;
        Box = nullptr;
        box->PortDestroyed();
    }
}

void TZDPort::Connect()
{
    // The mark follows Connected() as it stands when this runs: green if connected, red if not. A
    // running test then gets a chance to repaint through statusShown.
    m_statusMark = Connected() ? TStatusMark::Green : TStatusMark::Red;
    if (Box) Box->StatusMarkChanged();
    if (m_list) m_list->statusShown();
}

void TZDPort::threadFailed(const std::string &error)
{
    // The subject is left empty because the NoThread template uses only the detail, %2.
    setFailure(TConnectFailure::NoThread, {}, error);
    m_statusMark = TStatusMark::Red;
    if (Box) Box->StatusMarkChanged();
}

void TZDPort::HideStatus()
{
    // Returns early when nothing is shown, so repeat calls do not make the box repaint.
    if (m_statusMark == TStatusMark::Hidden && m_failure == TConnectFailure::None) return;
    m_statusMark = TStatusMark::Hidden;
    m_failure = TConnectFailure::None;
    if (Box) Box->StatusMarkChanged();
}

void TZDPort::setFailure(TConnectFailure failure, std::string subject, std::string detail)
{
    m_failure = failure;
    m_failureSubject = std::move(subject);
    m_failureDetail = std::move(detail);
}

std::string TZDPort::FailureText() const
{
    // With no recorded connect failure, the text is the current problem the port reported, which
    // may be empty.
    if (m_failure == TConnectFailure::None) return Problem();
    return ConnectFailureText(m_failure, m_failureSubject, m_failureDetail);
}

std::string TZDPort::Problem() const
{
    std::lock_guard lock(m_problemLock);
    return m_problem;
}

// Keeps the current problem and queues it once as a notice. A text equal to the current problem
// returns at once. An empty text clears the problem without a notice. A text equal to the last
// notice is not queued again, and at most MaxWaitingNotices wait. The changed flag is set even
// when nothing is queued.
void TZDPort::reportProblem(std::string_view text)
{
    std::lock_guard lock(m_problemLock);
    if (text == m_problem) return;
    m_problem = text;
    if (!text.empty() && text != m_lastNotice && m_notices.size() < MaxWaitingNotices) {
        m_notices.emplace_back(text);
        m_lastNotice = text;
    }
    m_problemChanged.store(true, std::memory_order_release);
}

// Queues a notice without touching the problem text, with the same duplicate and limit rules as
// reportProblem.
void TZDPort::postNotice(std::string_view text)
{
    std::lock_guard lock(m_problemLock);
    if (text == m_lastNotice || m_notices.size() >= MaxWaitingNotices) return;
    m_notices.emplace_back(text);
    m_lastNotice = text;
    m_problemChanged.store(true, std::memory_order_release);
}

TChannelFilter TZDPort::SendFilter() const
{
    // While connected, the copy taken by prepareReceive applies, read under its lock. Otherwise
    // the filter is built from the current settings fields.
    if (Connected()) {
        std::lock_guard lock(m_filterLock);
        return m_filter;
    }
    return TChannelFilter{FilterActive, FilterLow, FilterHigh};
}

void TZDPort::SetTerminalFeed(ITerminalFeed *feed)
{
    m_scanner.SetTerminalFeed(feed);
}

void TZDPort::setConnected(bool connected)
{
    m_connected.store(connected, std::memory_order_release);
}

// Copies the settings' filter into the copy that SendFilter uses while connected, so editing the
// settings during a session does not change filtering. It also resets the scanner.
void TZDPort::prepareReceive()
{
    std::lock_guard lock(m_filterLock);
    // PortId stays: it was given at construction.
    m_filter.FilterActive = FilterActive;
    m_filter.FilterLow = FilterLow;
    m_filter.FilterHigh = FilterHigh;
    m_scanner.Reset();
}

void TZDPort::traceOnce(std::string_view text)
{
    // Only the first call after the flag was last cleared traces; later calls find it already
    // true.
    if (!m_errorReported.exchange(true, std::memory_order_relaxed)) PortTrace(text);
}

// ---------------------------------------------------------------------------------

TPortList::TPortList(TTerminal &hub) : m_hub(hub) {}

TPortList::~TPortList()
{
    // The page that showed the ports may already be gone.
    m_view = nullptr;
    // m_view is cleared first so that FreeAll does not call AllFreed on a page that may be gone.
    FreeAll();
}

void TPortList::append(std::unique_ptr<TZDPort> port)
{
    // The port's back pointer is set before the view hears of the new port.
    port->m_list = this;
    TZDPort &p = *port;
    m_ports.push_back(std::move(port));
    if (m_view) m_view->PortAdded(p);
}

TZDPort *TPortList::NewPort(TPortKind kind)
{
    // No port is created while the terminal is connected; callers such as the record loader then
    // get nullptr.
    if (m_hub.Connected()) return nullptr;
    switch (kind) {
    case TPortKind::Com:
        return Add(std::make_unique<TComPort>(m_hub));
    case TPortKind::UDP:
        return Add(std::make_unique<TUDPPort>(m_hub));
    case TPortKind::URL:
        return Add(std::make_unique<TURLPort>(m_hub));
    case TPortKind::MQTT:
        return Add(std::make_unique<TMQTTPort>(m_hub));
    case TPortKind::Modbus:
        return Add(std::make_unique<TModbusPort>(m_hub));
    case TPortKind::Replay:
        return Add(std::make_unique<TReplayPort>(m_hub));
    }
    return nullptr;
}

const char *PortKindShortName(TPortKind kind)
{
    switch (kind) {
    case TPortKind::Com:
        return "COM";
    case TPortKind::UDP:
        return "UDP";
    case TPortKind::URL:
        return "URL";
    case TPortKind::MQTT:
        return "MQTT";
    case TPortKind::Modbus:
        return "MBUS";
    case TPortKind::Replay:
        return "PLAY";
    }
    return "?";
}

std::vector<std::pair<uint32_t, std::string>> TPortList::PortTokens() const
{
    std::vector<std::pair<uint32_t, std::string>> tokens;
    // Names each port by kind and numbers repeats from the second one on, in list order: COM, UDP,
    // COM gives COM, UDP, COM2. The kind is masked to 0 to 7 to index seen.
    int seen[8] = {};
    for (const auto &port : m_ports) {
        const int n = ++seen[static_cast<int>(port->Kind()) & 7];
        std::string token = PortKindShortName(port->Kind());
        if (n > 1)
            token += std::to_string(n);
        tokens.emplace_back(port->PortId(), std::move(token));
    }
    return tokens;
}

bool TPortList::Remove(TZDPort *port)
{
    // Refused while connected, or for a port not in the list. The terminal index is 1-based with 0
    // meaning none. Example: with A, B, C and C selected (3), removing A (i = 0) moves the
    // selection to 2.
    if (m_hub.Connected()) return false;
    const int i = IndexOf(port);
    if (i < 0) return false;
    std::unique_ptr<TZDPort> owned = std::move(m_ports[static_cast<size_t>(i)]);
    m_ports.erase(m_ports.begin() + i);
    // The port is destroyed here, which tells its box, before the selection is recomputed over the
    // shorter list.
    owned.reset();
    // The selection follows its port; removing the selected port selects none.
    if (m_terminalIndex == i + 1)
        SelectTerminalPort(0);
    else if (m_terminalIndex > i + 1)
        SelectTerminalPort(m_terminalIndex - 1);
    return true;
}

int TPortList::IndexOf(const TZDPort *port) const
{
    for (size_t i = 0; i < m_ports.size(); ++i)
        if (m_ports[i].get() == port) return static_cast<int>(i);
    return -1;
}

bool TPortList::ConnectAll()
{
    PortTrace("TZDPort.ConnectAll");
    bool result = true;
    // Every port is connected even after one fails, so each gets its own status mark. On any
    // failure the reports go out as notices and all ports are disconnected, the connected ones
    // included.
    for (auto &p : m_ports) {
        p->Connect();
        result = result && p->Connected();
    }
    if (!result) {
        if (m_notices)
            for (const std::string &line : FailureReports())
                m_notices->ShowNotice(line);
        DisconnectAll();
    }
    return result;
}

void TPortList::DisconnectAll()
{
    PortTrace("TZDPort.DisconnectAll");
    for (auto &p : m_ports)
        p->Disconnect();
    m_away.clear();
}

bool TPortList::StartAll()
{
    // Stops at the first port that cannot start. DisconnectAll then stops the threads that earlier
    // ports had started.
    for (auto &p : m_ports) {
        if (p->Start())
            continue;
        PortTrace("TZDPort.StartAll: " + p->FailureText());
        if (m_notices)
            for (const std::string &line : FailureReports())
                m_notices->ShowNotice(line);
        DisconnectAll();
        return false;
    }
    return true;
}

bool TPortList::AnyFailed()
{
    return std::any_of(m_ports.begin(), m_ports.end(), [](auto &p) { return p->Failed(); });
}

void TPortList::HideStatusAll()
{
    for (auto &p : m_ports)
        p->HideStatus();
}

bool TPortList::SendToAll(int channel, std::string_view frame)
{
    bool delivered = false;
    // A frame goes to each port whose filter passes the channel. The result is true when at least
    // one port accepted it.
    for (auto &p : m_ports) {
        if (!p->SendFilter().Passes(channel)) continue;
        if (p->Send(frame)) delivered = true;
    }
    return delivered;
}

bool TPortList::UpdateLinkStates()
{
    // Each away port keeps the moment it was first seen away until it is back.
    std::vector<TAwayPort> nowAway;
    for (auto &p : m_ports) {
        // Notices are swapped out under the lock and shown outside it, so ShowNotice never runs
        // while the lock is held.
        if (p->m_problemChanged.exchange(false, std::memory_order_acq_rel)) {
            std::vector<std::string> notices;
            {
                std::lock_guard lock(p->m_problemLock);
                notices.swap(p->m_notices);
            }
            if (m_notices)
                for (const std::string &line : notices) m_notices->ShowNotice(line);
            if (p->Box) p->Box->StatusMarkChanged();
        }
        // Only connected ports count as away.
        const bool away = p->Connected() && p->Away();
        if (away) {
            const auto seen = std::find_if(m_away.begin(), m_away.end(), [&](const TAwayPort &a) {
                return a.PortId == p->PortId();
            });
            // A port still away keeps its first entry, so its time and store count stay those of
            // when it was first seen away. A newly away port records the hub's store count and the
            // milliseconds since the epoch.
            if (seen != m_away.end()) {
                nowAway.push_back(std::move(*seen));
            } else {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                nowAway.push_back(TAwayPort{
                    p->PortId(), m_hub.StoreCount(),
                    std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                    p->Describe()});
            }
        }
        // Going away turns the mark red. Coming back while connected clears it through HideStatus,
        // which also clears the failure.
        if (away && p->m_statusMark != TStatusMark::Red) {
            p->m_statusMark = TStatusMark::Red;
            if (p->Box) p->Box->StatusMarkChanged();
        } else if (!away && p->Connected() && p->m_statusMark == TStatusMark::Red) {
            p->HideStatus();
        }
    }
    m_away = std::move(nowAway);
    // True while any port is away.
    return !m_away.empty();
}

std::vector<std::string> TPortList::FailureReports() const
{
    std::vector<std::string> lines;
    for (auto &p : m_ports)
        if (p->Failure() != TConnectFailure::None)
            lines.push_back(p->Describe() + ": " + p->FailureText());
    return lines;
}

void TPortList::SelectTerminalPort(int index)
{
    // The index is 1-based and 0 selects none. Only the selected port gets the feed; every other
    // port's feed is set to nullptr.
    m_terminalIndex = index;
    for (int i = 0; i < Count(); ++i) {
        TZDPort *p = Items(i);
        p->TerminalActive = i + 1 == index;
        p->SetTerminalFeed(p->TerminalActive ? m_terminalFeed : nullptr);
    }
}

void TPortList::SetTerminalFeed(ITerminalFeed *feed)
{
    m_terminalFeed = feed;
    SelectTerminalPort(m_terminalIndex);
}

void TPortList::FreeAll()
{
    // Ports are destroyed from the back, one at a time, each taken out of the list before it is
    // destroyed.
    while (!m_ports.empty()) {
        std::unique_ptr<TZDPort> last = std::move(m_ports.back());
        m_ports.pop_back();
        last.reset();
    }
    m_away.clear();
    m_terminalIndex = 0;
    if (m_view) m_view->AllFreed();
}

void TPortList::TestConnectAll()
{
    // Refused while the terminal is connected or a test is already running. Marks are cleared and
    // the view repaints before connecting, and all ports are disconnected right after.
    if (m_hub.Connected() || m_testRunning) return;
    m_testRunning = true;
    HideStatusAll();
    if (m_view) m_view->ProcessMessages();
    ConnectAll();
    DisconnectAll();
    m_testRunning = false;
}

void TPortList::statusShown()
{
    // Each port's Connect calls this, so during a test the view repaints between ports.
    if (m_testRunning && m_view) m_view->ProcessMessages();
}

TPortList &PortList()
{
    static TPortList list(Terminal());
    return list;
}

bool TDescriptorPort::Start()
{
    // Succeeds without doing anything when not connected or when the thread already runs.
    // Otherwise the stop flag is cleared before the new thread starts.
    if (!Connected() || m_thread.joinable())
        return true;
    m_stop.store(false, std::memory_order_relaxed);
    return startThread(m_thread, [this] { receiveLoop(); });
}

void TDescriptorPort::Disconnect()
{
    {
        // The connected flag is cleared under the send lock, so a send holding that lock finishes
        // first.
        std::lock_guard lock(m_sendLock);
        setConnected(false);
    }
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
    // The descriptor is closed only after the join, so it stays open for as long as the thread
    // runs.
    std::lock_guard lock(m_sendLock);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
