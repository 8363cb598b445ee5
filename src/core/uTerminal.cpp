// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uTerminal.h"

#include "core/uResStrings.h"

uint32_t ConnectStateColor(TConnectState state)
{
    switch (state) {
    case TConnectState::Connecting:
        return 0x00FFFF; // yellow
    case TConnectState::Connected:
        return 0x00FF00; // lime
    case TConnectState::Interrupted:
        return 0x0080FF; // orange
    case TConnectState::Disconnected:
        break;
    }
    // Disconnected, and any value outside the enum, falls through to silver.
    return 0xC0C0C0; // silver
}

std::string ConnectStateText(TConnectState state)
{
    switch (state) {
    case TConnectState::Connecting:
        return ResStr("uterminal.sterconnecting", "Verbinden...");
    case TConnectState::Connected:
        return ResStr("uterminal.sterconnec", "Verbunden");
    case TConnectState::Interrupted:
        return ResStr("uterminal.sterinterrupted", "Verbindung unterbrochen");
    case TConnectState::Disconnected:
        break;
    }
    return ResStr("uterminal.sterdiscon", "Getrennt");
}

// Example: for an away port with SinceStamp 120, a value it stored with stamp 118 is stale and
// that port is returned; a value stamped 125 arrived after the loss was seen, so it is fresh and
// the result is nullptr.
const TAwayPort *StaleCause(uint32_t setBy, uint64_t setStamp,
                            const std::vector<TAwayPort> &away)
{
    // Port id 0 marks a cleared or simulated value, which no port's loss can make stale.
    if (setBy == 0)
        return nullptr;
    // The first away entry with the storing port's id decides; other away ports do not affect this
    // value.
    for (const TAwayPort &a : away)
        if (a.PortId == setBy)
            return setStamp <= a.SinceStamp ? &a : nullptr;
    return nullptr;
}

// A function-local static, built on first use.
TTerminal &Terminal()
{
    static TTerminal hub;
    return hub;
}

void InitHub(const TTerminal::TLinks &links)
{
    Terminal().SetLinks(links);
}

void ReleaseHub()
{
    // A default TLinks is all nulls, so after this every hub call does nothing for each layer.
    Terminal().SetLinks({});
}

TTerminal::TTerminal()
{
    ResetChannels();
}

void TTerminal::AddDependant(int ch, IHubInstrument *el)
{
    // The index is not checked, so ch must be below ChannelCount. The Contains check keeps a
    // single received value from recalculating one instrument twice.
    TPtrList<IHubInstrument> &deps = Channels[static_cast<size_t>(ch)].Dependants;
    if (!deps.Contains(el))
        deps.Add(el);
}

void TTerminal::AddOutput(int ch, IHubInstrument *el)
{
    TKanal &k = Channels[static_cast<size_t>(ch)];
    // An instrument that is already a dependant of the channel is not also listed as one of its
    // outputs, so AddDependant must come first for this exclusion to take effect.
    if (!k.Dependants.Contains(el))
        k.Outputs.Add(el);
}

void TTerminal::ClearDependants()
{
    for (TKanal &k : Channels)
        k.Dependants.Clear();
}

void TTerminal::ClearOutputs()
{
    for (TKanal &k : Channels)
        k.Outputs.Clear();
}

// Unlike ResetValues, this takes no lock and also drops the dependants; Text and SetStamp are left
// as they were.
void TTerminal::ResetChannels()
{
    for (TKanal &k : Channels) {
        k.Value = 0;
        k.SetBy.store(0, std::memory_order_relaxed);
        k.Dependants.Clear();
    }
}

void TTerminal::ResetValues()
{
    // Holding HubLock keeps a receive thread from storing a value halfway through the clear.
    std::lock_guard lock(HubLock);
    // Cleared values came from no port, so no port's loss makes them stale.
    for (TKanal &k : Channels) {
        k.Value = 0;
        k.SetBy.store(0, std::memory_order_relaxed);
    }
}

bool TTerminal::ReceiveFrame(std::string_view frame, const TChannelFilter *port, bool trigger)
{
    std::lock_guard lock(HubLock);
    // Capture comes before parsing and filtering, so the file gets every frame a port delivers,
    // including ones rejected below. Simulated frames (no port) are not captured.
    if (port && m_links.Capture)
        m_links.Capture->CaptureFrame(frame, port->PortId, trigger);
    TFrameParts parts;
    if (!ParseFrame(frame, parts))
        return false;
    const int ch = parts.Channel;
    if (port && !port->Passes(ch))
        return false;

    // Channel 0 is the console's text: it is stored in no channel and gets no stamp.
    if (ch == 0) {
        IHubConsole *console = m_links.Console;
        return console && console->Receive(parts.Body);
    }

    TKanal &k = Channels[static_cast<size_t>(ch)];
    const bool number = parts.Type == 'F';
    if (number) {
        double v = 0;
        // A number that does not convert leaves the value, stamp and owner unchanged.
        if (!FrameTextToFloat(parts.Value, v))
            return false;
        k.Value = v;
    } else {
        k.Text.assign(parts.Value);
    }
    // Only this thread writes the count now (HubLock): no locked increment needed.
    const uint64_t stamp = m_storeCount.load(std::memory_order_relaxed) + 1;
    m_storeCount.store(stamp, std::memory_order_relaxed);
    k.SetStamp.store(stamp, std::memory_order_relaxed);
    // A frame without a port (simulated) stores 0 as its owner.
    k.SetBy.store(port ? port->PortId : 0, std::memory_order_relaxed);
    // The value is stored in either case. True only when trigger is set and the channel has
    // dependants to walk.
    if (!trigger || k.Dependants.Count() == 0)
        return false;
    if (IHubFormulas *formulas = m_links.Formulas) {
        // Index loop: a recalculation may send, which must not invalidate the walk.
        for (int i = 0; i < k.Dependants.Count(); ++i) {
            IHubInstrument *el = k.Dependants.Items[static_cast<size_t>(i)];
            if (number)
                formulas->Calculate(el);
            else
                formulas->StringUpdate(el);
        }
    }
    return true;
}

bool TTerminal::Send(int channel, std::string_view frame)
{
    // Checking first keeps a send while disconnected from waiting on the lock; SendUnlocked checks
    // again under it.
    if (!Connected())
        return false;
    std::lock_guard lock(HubLock);
    return SendUnlocked(channel, frame);
}

bool TTerminal::SendUnlocked(int channel, std::string_view frame)
{
    if (!Connected() || !m_links.Ports)
        return false;
    return m_links.Ports->SendToAll(channel, frame);
}

void TTerminal::Recalculate(IHubInstrument *instrument)
{
    std::lock_guard lock(HubLock);
    if (m_links.Formulas)
        m_links.Formulas->Calculate(instrument);
}

const TAwayPort *TTerminal::StaleCause(const TIntList &channels,
                                       const std::vector<TAwayPort> &away) const
{
    // With no port away nothing can be stale, so the channels are not walked.
    if (away.empty())
        return nullptr;
    for (const int ch : channels.Items) {
        // Entries outside 0..ChannelCount-1 are skipped instead of indexing past the array.
        if (ch < 0 || ch >= ChannelCount)
            continue;
        const TKanal &k = Channels[static_cast<size_t>(ch)];
        // Owner and stamp are read as two separate atomics without HubLock; the first stale
        // channel in list order wins.
        if (const TAwayPort *cause =
                ::StaleCause(k.SetBy.load(std::memory_order_relaxed),
                             k.SetStamp.load(std::memory_order_relaxed), away))
            return cause;
    }
    return nullptr;
}

void TTerminal::showState(TConnectState state)
{
    m_state = state;
    if (m_links.Window) {
        m_links.Window->ShowConnectState(state);
        // The alive blinker is visible only while connected or interrupted, and keeps its current
        // phase.
        m_links.Window->ShowAlive(
            state == TConnectState::Connected || state == TConnectState::Interrupted,
            m_aliveState);
    }
}

void TTerminal::Connect()
{
    if (Connected())
        return;
    if (m_links.Instruments)
        m_links.Instruments->HideCompileStateAll();
    showState(TConnectState::Connecting);

    // Without a port list, connecting counts as success.
    bool ok = m_links.Ports ? m_links.Ports->ConnectAll() : true;
    // The capture learns each port's name before StartAll starts the threads that deliver frames.
    if (ok && m_links.Capture && m_links.Ports)
        m_links.Capture->PortsConnected(m_links.Ports->PortTokens());
    m_connected.store(ok, std::memory_order_release);
    if (ok) {
        if (m_links.Ports)
            m_links.Ports->HideStatusAll();
        if (m_links.TerminalView)
            m_links.TerminalView->UpdateIndicator();
        if (m_links.Console)
            m_links.Console->HubConnected();
        // A port whose thread cannot start fails the connect like one that cannot
        // open; the port list has closed them all again and told why.
        if (m_links.Ports && !m_links.Ports->StartAll()) {
            // This undoes the success steps above in reverse: indicator, console, lamp, then the
            // interface page.
            m_connected.store(false, std::memory_order_release);
            if (m_links.TerminalView)
                m_links.TerminalView->UpdateIndicator();
            if (m_links.Console)
                m_links.Console->HubDisconnected();
            showState(TConnectState::Disconnected);
            if (m_links.Window)
                m_links.Window->ShowInterfacePage();
            return;
        }
        // The refresh timer and connect notices come before the lamp turns to Connected, and the
        // run loop starts last.
        StartRun();
        showState(TConnectState::Connected);
        if (m_links.Pacer)
            m_links.Pacer->SetRunLoopEnabled(true);
    } else {
        if (m_links.TerminalView)
            m_links.TerminalView->UpdateIndicator();
        if (m_links.Console)
            m_links.Console->HubDisconnected();
        StopRun();
        showState(TConnectState::Disconnected);
        if (m_links.Window)
            m_links.Window->ShowInterfacePage();
    }
}

bool TTerminal::RunLoopStep()
{
    // Once disconnected, the run loop turns its own timer off.
    if (!Connected()) {
        if (m_links.Pacer)
            m_links.Pacer->SetRunLoopEnabled(false);
        return false;
    }
    if (m_links.TerminalView && m_links.TerminalView->Active())
        m_links.TerminalView->Flush();
    if (m_links.Console && m_links.Console->ActiveOrRecording())
        m_links.Console->Flush();
    // A single failed port ends the whole connection.
    if (m_links.Ports && m_links.Ports->AnyFailed()) {
        Disconnect();
        return false;
    }
    return true;
}

void TTerminal::Disconnect()
{
    if (!Connected())
        return;
    // The run loop stops first so it cannot call Disconnect again while the ports close.
    if (m_links.Pacer)
        m_links.Pacer->SetRunLoopEnabled(false);
    if (m_links.Ports)
        m_links.Ports->DisconnectAll();
    m_connected.store(false, std::memory_order_release);
    StopRun();
    // One last tick draws the final values; because Connected is now false, it also clears any
    // stale marks left from an interruption.
    RefreshTick();
    showState(TConnectState::Disconnected);
    if (m_links.Capture)
        m_links.Capture->FlushCapture();
    if (m_links.TerminalView)
        m_links.TerminalView->UpdateIndicator();
    if (m_links.Console)
        m_links.Console->HubDisconnected();
}

void TTerminal::RefreshTick()
{
    // Frames captured since the last tick go to the file each tick.
    if (m_links.Capture)
        m_links.Capture->FlushCapture();
    if (m_links.Instruments) {
        const std::vector<IHubInstrument *> &list = m_links.Instruments->RefreshList();
        for (IHubInstrument *el : list)
            if (el->IsChanged())
                el->Refresh();
    }
    // A port that lost its peer while connected reconnects by itself; the window
    // shows it until the peer is back.
    bool anyAway = false;
    if (Connected() && m_links.Ports) {
        anyAway = m_links.Ports->UpdateLinkStates();
        const TConnectState state =
            anyAway ? TConnectState::Interrupted : TConnectState::Connected;
        // The window is told only when the state actually changes between Connected and
        // Interrupted.
        if (state != m_state)
            showState(state);
    }
    // Stale values are judged while a port is away (a fresh value may arrive on any
    // tick) and once more when none is, to clear the marks.
    if (m_links.Instruments && (anyAway || m_staleShown)) {
        static const std::vector<TAwayPort> none;
        // anyAway is true only when Ports is set, so the dereference happens only with a port list
        // present.
        m_links.Instruments->UpdateStale(anyAway ? m_links.Ports->AwayPorts() : none);
        m_staleShown = anyAway;
    }
    // The phase flips each tick, so the blinker alternates white every 400 ms; it is shown only
    // while connected.
    m_aliveState = !m_aliveState;
    if (m_links.Window)
        m_links.Window->ShowAlive(Connected(), m_aliveState);
}

void TTerminal::StartRun()
{
    if (m_links.Pacer)
        m_links.Pacer->SetRefreshTimerEnabled(true);
    if (m_links.Instruments)
        for (IHubInstrument *el : m_links.Instruments->AllInstruments())
            if (el->WantsConnectNotify())
                el->ConnectNotify();
}

void TTerminal::StopRun()
{
    if (m_links.Pacer)
        m_links.Pacer->SetRefreshTimerEnabled(false);
    if (m_links.Instruments)
        for (IHubInstrument *el : m_links.Instruments->AllInstruments())
            if (el->WantsConnectNotify())
                el->DisconnectNotify();
}

bool TTerminal::SimulateReceive(std::string_view text)
{
    text = text.substr(0, MaxFrameLength);
    // The frame starts at the first '#', and text before it is dropped. Without a '#', an empty
    // frame is handed on. Example: "x/#..." stores without recalculating, because a '/' directly
    // before the '#' clears trigger.
    const size_t hash = text.find('#');
    std::string_view frame;
    bool trigger = true;
    if (hash != std::string_view::npos) {
        frame = text.substr(hash);
        trigger = !(hash > 0 && text[hash - 1] == '/');
    }
    // No port: no capture, no channel filter, and owner 0.
    const bool delivered = ReceiveFrame(frame, nullptr, trigger);
    // While disconnected the refresh timer is off, so one tick is run here to draw the result.
    if (!Connected())
        RefreshTick();
    return delivered;
}

bool TTerminal::SimulateSend(std::string_view text)
{
    if (!Connected())
        return false;
    // Simulated sends go out on channel 1.
    return Send(1, text);
}
