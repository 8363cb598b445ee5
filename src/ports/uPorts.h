// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/uFrames.h"
#include "core/uHubInterfaces.h"
#include "core/uThreadStart.h"

class TZDPort;

// What the port list tells the page that shows it: a port was added (create its
// box), all ports were freed (reset selection and layout), and pending GUI work may
// run (during a connection test, so the marks appear port by port).
class IPortListView
{
public:
    virtual ~IPortListView() = default;
    virtual void PortAdded(TZDPort &port) = 0;
    virtual void AllFreed() = 0;
    virtual void ProcessMessages() = 0;
};

// Where the port list tells the user in words what went wrong: the terminal view.
class IPortNotices
{
public:
    virtual ~IPortNotices() = default;
    // One line, on the GUI thread.
    virtual void ShowNotice(std::string_view text) = 0;
};

class TTerminal;
class TPortList;

// Diagnostic traces of the ports. Discarded unless a sink is installed; never
// carries a password.
using TPortTraceSink = std::function<void(std::string_view)>;
void SetPortTraceSink(TPortTraceSink sink);
void PortTrace(std::string_view text);

enum class TPortKind { Com = 1, UDP = 2, URL = 3, MQTT = 4, Modbus = 5, Replay = 6 };

// The short name a port kind is known by in a capture file: COM, UDP, URL, MQTT, MBUS, PLAY.
const char *PortKindShortName(TPortKind kind);

// The result of the last connect attempt as the port's settings box shows it.
enum class TStatusMark { Hidden, Green, Red };

constexpr uint32_t StatusMarkGreen = 0x008000; // 0x00BBGGRR
constexpr uint32_t StatusMarkRed = 0x0000FF;
// The fill and outline colour of a visible mark; 0 for a hidden one.
uint32_t StatusMarkColor(TStatusMark mark);

// Why the last connect attempt of a port failed, in the terms the user can act on.
enum class TConnectFailure {
    None,
    NoURL,               // the URL port has nothing to ask
    DeviceMissing,       // subject: the device path
    PermissionDenied,    // subject: the device path (the dialout group grants it)
    DeviceBusy,          // subject: the device path
    NotASerialDevice,    // subject: the path
    AddressInUse,        // subject: "address:port"
    AddressNotAvailable, // subject: the local address
    InvalidAddress,      // subject: the address as entered
    HostNotFound,        // subject: the host name
    ConnectionRefused,   // subject: "host:port" or the URL
    NoAnswer,            // subject: "host:port" or the URL
    LoginRefused,        // the broker turned down user name or password
    InvalidSetting,      // detail: which one
    NoThread,            // detail: the system's words why no thread could start
    Other,               // detail: the system's own words
};

// The user's text for a failure (current language); empty for None.
std::string ConnectFailureText(TConnectFailure failure, const std::string &subject,
                               const std::string &detail);

// The settings box of a port on the interface page; it attaches itself to the port.
class IPortBox
{
public:
    virtual ~IPortBox() = default;
    // The status mark changed (GUI thread).
    virtual void StatusMarkChanged() = 0;
    // The port is being destroyed; the box must not touch it afterwards.
    virtual void PortDestroyed() = 0;
};

// One configured connection to the outside: serial line, UDP socket, HTTP endpoint or
// MQTT broker.
// Settings are plain fields edited on the GUI thread while disconnected; each port
// copies them when it connects, so its threads never read a field being edited.
class TZDPort
{
public:
    explicit TZDPort(IFrameReceiver &receiver);
    virtual ~TZDPort();
    TZDPort(const TZDPort &) = delete;
    TZDPort &operator=(const TZDPort &) = delete;

    virtual TPortKind Kind() const = 0;
    // Opens the device; the base shows the status mark.
    virtual void Connect();
    // Closes the device and joins the port's threads.
    virtual void Disconnect() {}
    // Starts the receive thread of a connected port; false, with the reason recorded
    // as for a failed connect, if it could not start.
    virtual bool Start() { return true; }
    // True after a device error that ends the connection.
    virtual bool Failed() const { return false; }
    // True while a connected port has lost its peer and tries to get it back by itself.
    virtual bool Away() const { return false; }
    // Hands a composed frame to the device; false when it was not taken (not
    // connected, or the device could not take the whole frame in time).
    virtual bool Send(std::string_view text)
    {
        (void)text;
        return false;
    }
    // One-line summary for the terminal's port list.
    virtual std::string Describe() const { return {}; }

    bool Connected() const { return m_connected.load(std::memory_order_acquire); }
    // Unique in this program run and never reused, so a channel set by a port that
    // was removed is never taken for one set by a later port.
    uint32_t PortId() const { return m_filter.PortId; }

    TStatusMark StatusMark() const { return m_statusMark; }
    // Hides the mark and forgets the failure it showed.
    void HideStatus();

    // Why the last connect attempt failed; None after a good one or once the mark
    // is hidden again. The text is composed in the current language on each call.
    TConnectFailure Failure() const { return m_failure; }
    std::string FailureText() const;
    // What went wrong while connected (a device's refusal, a lost link), shown on the
    // box in place of a connect failure until it clears; any thread.
    std::string Problem() const;

    // The filter that sent frames are checked against: the copy taken at connect
    // while connected, the fields otherwise.
    TChannelFilter SendFilter() const;

    // Shows this port's traffic in the terminal view (feed) or stops it (nullptr).
    void SetTerminalFeed(ITerminalFeed *feed);

    // Channel filter (defaults: off, 50..999).
    bool FilterActive = false;
    int FilterLow = 50;
    int FilterHigh = 999;
    // This port's traffic is what the terminal view shows.
    bool TerminalActive = false;
    // The settings box, attached by the interface page; not owned.
    IPortBox *Box = nullptr;

protected:
    void setConnected(bool connected);
    // Copies the filter fields for the receive thread and resets the scanner.
    void prepareReceive();
    TFrameScanner &scanner() { return m_scanner; }
    // Once per connect attempt: the first call after resetErrorReport traces.
    void traceOnce(std::string_view text);
    void resetErrorReport() { m_errorReported.store(false, std::memory_order_relaxed); }
    // Records why this connect attempt failed (GUI thread, inside Connect).
    void setFailure(TConnectFailure failure, std::string subject = {}, std::string detail = {});
    void clearFailure() { setFailure(TConnectFailure::None); }
    // Starts a thread of the port; if it cannot start, marks the port red with the
    // reason as a failed connect does (GUI thread, inside Connect or Start).
    template <class F> bool startThread(std::thread &thread, F &&body)
    {
        std::string error;
        if (StartThread(thread, std::forward<F>(body), &error))
            return true;
        threadFailed(error);
        return false;
    }
    void threadFailed(const std::string &error);
    // Sets the problem (empty clears it); a new one is also told once in the terminal.
    // Any thread; costs a lock and a compare while nothing changes.
    void reportProblem(std::string_view text);
    // Tells the terminal once, without marking the box (e.g. why a send was refused);
    // the same text twice in a row is told once.
    void postNotice(std::string_view text);
    // The base destructor cannot reach a derived Disconnect; each kind's calls this.
    void notifyBoxDestroyed();

    IFrameReceiver &m_receiver;

private:
    friend class TPortList;

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_errorReported{false};
    TStatusMark m_statusMark = TStatusMark::Hidden;
    TConnectFailure m_failure = TConnectFailure::None;
    std::string m_failureSubject, m_failureDetail;
    // Written only while no receive thread runs; the lock keeps a late sender on
    // another thread from reading it while the next connect copies the fields.
    mutable std::mutex m_filterLock;
    TChannelFilter m_filter;
    TFrameScanner m_scanner{m_receiver, &m_filter};
    TPortList *m_list = nullptr;
    // Problems and notices wait here for the GUI thread's next tick; bounded, so a
    // device that fails in new ways on every poll cannot pile them up.
    static constexpr size_t MaxWaitingNotices = 32;
    mutable std::mutex m_problemLock;
    std::string m_problem, m_lastNotice;
    std::vector<std::string> m_notices;
    std::atomic<bool> m_problemChanged{false};
};

// A port on one file descriptor read by one receive thread: the serial line and
// the UDP socket. Sends and disconnect share m_sendLock, so a send never writes to
// a descriptor that is being closed.
class TDescriptorPort : public TZDPort
{
public:
    using TZDPort::TZDPort;
    bool Start() override;
    // Stops and joins the receive thread, then closes the descriptor.
    void Disconnect() override;

protected:
    // The receive thread's body; returns once m_stop is set or the device fails.
    virtual void receiveLoop() = 0;

    mutable std::mutex m_sendLock;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// All ports in creation order; owns them. This order is the order of connecting,
// sending, terminal selection and of the boxes on the interface page.
class TPortList final : public IHubPorts
{
public:
    explicit TPortList(TTerminal &hub);
    ~TPortList() override;
    TPortList(const TPortList &) = delete;
    TPortList &operator=(const TPortList &) = delete;

    // Takes ownership and appends.
    template <class T> T *Add(std::unique_ptr<T> port)
    {
        T *p = port.get();
        append(std::move(port));
        return p;
    }
    // A new port of the kind with default settings, delivering to the hub;
    // nullptr while the hub is connected.
    TZDPort *NewPort(TPortKind kind);
    // Destroys the port; false (and nothing happens) while the hub is connected.
    bool Remove(TZDPort *port);

    int Count() const { return static_cast<int>(m_ports.size()); }
    TZDPort *Items(int index) const { return m_ports[static_cast<size_t>(index)].get(); }
    int IndexOf(const TZDPort *port) const;

    bool ConnectAll() override;
    void DisconnectAll() override;
    bool StartAll() override;
    bool AnyFailed() override;
    void HideStatusAll() override;
    bool SendToAll(int channel, std::string_view frame) override;
    std::vector<std::pair<uint32_t, std::string>> PortTokens() const override;
    // Shows a red mark on the boxes of ports that are away and hides it again when
    // they are back; true while any is away (GUI thread, on the refresh tick).
    bool UpdateLinkStates() override;
    const std::vector<TAwayPort> &AwayPorts() const override { return m_away; }
    // "<port>: <reason>" for every port whose last connect failed, in list order.
    std::vector<std::string> FailureReports() const;
    // Receives those lines once after each connect that failed; nullptr for none.
    void SetNoticeSink(IPortNotices *sink) { m_notices = sink; }

    // index = position + 1 selects that port for the terminal view; 0 selects none.
    void SelectTerminalPort(int index);
    // The terminal view's model, wired in at start-up.
    void SetTerminalFeed(ITerminalFeed *feed);
    // Destroys every port, last first.
    void FreeAll();
    // Connects and disconnects every port once so that the status marks show which
    // would work; nothing while the hub is connected or a test is running.
    void TestConnectAll();
    bool TestRunning() const { return m_testRunning; }

    // The interface page that shows the ports, or none.
    void SetView(IPortListView *view) { m_view = view; }
    IPortListView *View() const { return m_view; }

    TTerminal &Hub() { return m_hub; }

private:
    IPortListView *m_view = nullptr;
    friend class TZDPort;
    void append(std::unique_ptr<TZDPort> port);
    void statusShown();

    TTerminal &m_hub;
    std::vector<std::unique_ptr<TZDPort>> m_ports;
    std::vector<TAwayPort> m_away;
    ITerminalFeed *m_terminalFeed = nullptr;
    IPortNotices *m_notices = nullptr;
    int m_terminalIndex = 0;
    bool m_testRunning = false;
};

// The port list of this program run, delivering to Terminal().
TPortList &PortList();
