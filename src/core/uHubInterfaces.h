// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/uFrames.h"

// What the hub needs from the layers above it. Each higher layer implements one
// of these; app/ wires them into the hub at start-up, so core never includes them.

// An instrument as the hub sees it.
class IHubInstrument
{
public:
    virtual ~IHubInstrument() = default;
    virtual bool IsChanged() const = 0;
    // Draws the stored value and clears the changed flag (GUI thread).
    virtual void Refresh() = 0;
    virtual bool WantsConnectNotify() const { return false; }
    virtual void ConnectNotify() {}
    virtual void DisconnectNotify() {}
};

// A port that lost its peer while connected, from the tick that first saw it.
struct TAwayPort
{
    uint32_t PortId = 0;
    // The hub's store count at that tick: a channel this port stored at or before
    // it holds a value from before the loss.
    uint64_t SinceStamp = 0;
    // Wall clock of that tick, milliseconds since the epoch.
    int64_t SinceMs = 0;
    // The port's one-line summary, naming it to the user.
    std::string Name;
};

// The port list.
class IHubPorts
{
public:
    virtual ~IHubPorts() = default;
    // Connects every port in list order; on any failure all are closed again.
    virtual bool ConnectAll() = 0;
    virtual void DisconnectAll() = 0;
    // Starts the ports' threads; false (all closed again, each failed port marked
    // with its reason) if a thread could not start.
    virtual bool StartAll() = 0;
    virtual bool AnyFailed() = 0;
    virtual void HideStatusAll() = 0;
    virtual bool SendToAll(int channel, std::string_view frame) = 0;
    // Each port's id and its short name in a capture file ("UDP", "UDP2"), in list order.
    virtual std::vector<std::pair<uint32_t, std::string>> PortTokens() const { return {}; }
    // True while a port has lost its peer and is getting it back (GUI thread).
    virtual bool UpdateLinkStates() { return false; }
    // The ports UpdateLinkStates last found away, in list order.
    virtual const std::vector<TAwayPort> &AwayPorts() const
    {
        static const std::vector<TAwayPort> none;
        return none;
    }
};

// The formula manager: recomputes an instrument from its channels (under HubLock).
class IHubFormulas
{
public:
    virtual ~IHubFormulas() = default;
    virtual void Calculate(IHubInstrument *instrument) = 0;
    virtual void StringUpdate(IHubInstrument *instrument) = 0;
};

// All instruments of all sheets.
class IHubInstruments
{
public:
    virtual ~IHubInstruments() = default;
    // Instruments that are redrawn by the refresh tick, in order.
    virtual const std::vector<IHubInstrument *> &RefreshList() = 0;
    virtual std::vector<IHubInstrument *> AllInstruments() = 0;
    virtual void HideCompileStateAll() = 0;
    // Marks the instruments whose channels hold values from the away ports as stale,
    // and the others as fresh (GUI thread, on the refresh tick).
    virtual void UpdateStale(const std::vector<TAwayPort> &away) { (void)away; }
};

// The terminal view's model.
class IHubTerminalView
{
public:
    virtual ~IHubTerminalView() = default;
    virtual bool Active() = 0;
    virtual void Flush() = 0;
    virtual void UpdateIndicator() = 0;
};

// The console's model: text of channel 0.
class IHubConsole
{
public:
    virtual ~IHubConsole() = default;
    // Called on receive threads under HubLock; true when the console took the text.
    virtual bool Receive(std::string_view text) = 0;
    virtual bool ActiveOrRecording() = 0;
    virtual void Flush() = 0;
    virtual void HubConnected() = 0;
    virtual void HubDisconnected() = 0;
};

// Takes a copy of every frame the ports deliver, for a capture file.
class IHubCapture
{
public:
    virtual ~IHubCapture() = default;
    // On the receiving thread under HubLock, in arrival order; must not block on I/O.
    virtual void CaptureFrame(std::string_view frame, uint32_t portId, bool trigger) = 0;
    // GUI thread (refresh tick, disconnect): hands what was taken to the file.
    virtual void FlushCapture() = 0;
    // GUI thread, when the ports connect: the name each port id is written with.
    virtual void PortsConnected(const std::vector<std::pair<uint32_t, std::string>> &tokens)
    {
        (void)tokens;
    }
};

// Interrupted: connected, but a port lost its peer and is reconnecting.
enum class TConnectState { Disconnected, Connecting, Connected, Interrupted };

// The main window's part: lamp, status text, alive blinker, page switch.
class IHubWindow
{
public:
    virtual ~IHubWindow() = default;
    virtual void ShowConnectState(TConnectState state) = 0;
    virtual void ShowAlive(bool visible, bool white) = 0;
    virtual void ShowInterfacePage() = 0;
};

// The GUI thread's timers that call back into the hub: the 400 ms refresh tick
// (RefreshTick) and, while connected, the 10 ms run-loop round (RunLoopStep).
class IHubPacer
{
public:
    virtual ~IHubPacer() = default;
    virtual void SetRefreshTimerEnabled(bool enabled) = 0;
    virtual void SetRunLoopEnabled(bool enabled) = 0;
};
