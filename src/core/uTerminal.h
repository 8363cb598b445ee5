// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/uFrames.h"
#include "core/uHubInterfaces.h"
#include "core/uLists.h"

// One of the 1000 channels: the last number and string received, and who reads
// it or writes to it.
class TKanal
{
public:
    double Value = 0;
    std::string Text;
    TPtrList<IHubInstrument> Dependants;
    TPtrList<IHubInstrument> Outputs;
    // Who stored the last number or text (the port's id, 0 for none) and when, by
    // the hub's store count. Written under HubLock beside the value, read on the
    // GUI thread without it.
    std::atomic<uint32_t> SetBy{0};
    std::atomic<uint64_t> SetStamp{0};
};

// The away port whose loss leaves a value stored by `setBy` at `setStamp` stale:
// the value came from that port and was stored before the loss was seen. nullptr
// for a fresh value or one no port stored.
const TAwayPort *StaleCause(uint32_t setBy, uint64_t setStamp,
                            const std::vector<TAwayPort> &away);

// Status lamp colours (0x00BBGGRR) and texts of the connection states.
uint32_t ConnectStateColor(TConnectState state);
std::string ConnectStateText(TConnectState state);

// The communication hub, despite its name: not the terminal view, which is TTerm
// (views/uTermSheet.h). It owns the channels, applies received frames to them and
// to the instruments on the receiving thread under HubLock, routes sent frames
// to the ports, connects and disconnects all ports together and paces redrawing.
class TTerminal final : public IFrameReceiver
{
public:
    // The layers above; any of them may be left out (nothing is done for it).
    struct TLinks
    {
        IHubPorts *Ports = nullptr;
        IHubFormulas *Formulas = nullptr;
        IHubInstruments *Instruments = nullptr;
        IHubTerminalView *TerminalView = nullptr;
        IHubConsole *Console = nullptr;
        IHubWindow *Window = nullptr;
        IHubCapture *Capture = nullptr;
        IHubPacer *Pacer = nullptr;
    };

    TTerminal();
    TTerminal(const TTerminal &) = delete;
    TTerminal &operator=(const TTerminal &) = delete;

    void SetLinks(const TLinks &links) { m_links = links; }
    const TLinks &Links() const { return m_links; }

    // Channels
    void AddDependant(int ch, IHubInstrument *el);
    void AddOutput(int ch, IHubInstrument *el);
    void ClearDependants();
    void ClearOutputs();
    void ResetChannels();
    void ResetValues();

    // Frames
    bool ReceiveFrame(std::string_view frame, const TChannelFilter *port, bool trigger) override;
    bool Send(int channel, std::string_view frame);
    // For senders that already hold HubLock (they run inside ReceiveFrame).
    bool SendUnlocked(int channel, std::string_view frame);
    void Recalculate(IHubInstrument *instrument);

    // Values stored into channels so far; each store is stamped with the new count.
    uint64_t StoreCount() const { return m_storeCount.load(std::memory_order_relaxed); }
    // The away port that leaves any of these channels stale (the first found), or
    // nullptr.
    const TAwayPort *StaleCause(const TIntList &channels,
                                const std::vector<TAwayPort> &away) const;

    // Connection (GUI thread)
    void Connect();
    void Disconnect();
    // One round of the run loop, driven by a 10 ms GUI timer while connected;
    // false once the connection has ended.
    bool RunLoopStep();
    void RefreshTick();
    void StartRun();
    void StopRun();

    // The main window's simulation fields. Return whether the frame was delivered.
    bool SimulateReceive(std::string_view text);
    bool SimulateSend(std::string_view text);

    bool Connected() const { return m_connected.load(std::memory_order_acquire); }
    TConnectState State() const { return m_state; }
    bool AliveState() const { return m_aliveState; }

    std::array<TKanal, ChannelCount> Channels;
    std::recursive_mutex HubLock;

private:
    void showState(TConnectState state);

    TLinks m_links;
    std::atomic<bool> m_connected{false};
    TConnectState m_state = TConnectState::Disconnected;
    bool m_aliveState = false;
    std::atomic<uint64_t> m_storeCount{0};
    // Some instrument may show stale: the next tick without away ports clears it.
    bool m_staleShown = false;
};

// The hub of this program run.
TTerminal &Terminal();
// Gives the program's hub the layers above it: start-up calls it once, when they all
// exist. ReleaseHub drops them again before they are destroyed at the end of the run.
void InitHub(const TTerminal::TLinks &links);
void ReleaseHub();
