// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain stand-ins for the layers above the hub: they record what the hub asks of them.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/uHubInterfaces.h"
#include "core/uTerminal.h"

// Counts each Refresh, and Refresh clears changed. changed is atomic, so it can be set and read
// from different threads without a data race.
class FakeInstrument : public IHubInstrument
{
public:
    bool IsChanged() const override { return changed; }
    void Refresh() override
    {
        ++refreshed;
        changed = false;
    }
    bool WantsConnectNotify() const override { return wantsNotify; }
    void ConnectNotify() override { ++connects; }
    void DisconnectNotify() override { ++disconnects; }

    std::atomic<bool> changed{false};
    int refreshed = 0;
    bool wantsNotify = false;
    int connects = 0;
    int disconnects = 0;
};

class FakeFormulas : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *el) override
    {
        calculated.push_back(el);
        // Marks the instrument changed, so a later IsChanged returns true until Refresh clears it.
        // The cast assumes every instrument passed in is a FakeInstrument.
        static_cast<FakeInstrument *>(el)->changed = true;
    }
    void StringUpdate(IHubInstrument *el) override { updated.push_back(el); }
    std::vector<IHubInstrument *> calculated;
    std::vector<IHubInstrument *> updated;
};

class FakeInstruments : public IHubInstruments
{
public:
    // Returns a reference to the member, so edits a test makes to refreshList after wiring show up
    // on the next call. AllInstruments returns a copy instead.
    const std::vector<IHubInstrument *> &RefreshList() override { return refreshList; }
    std::vector<IHubInstrument *> AllInstruments() override { return all; }
    void HideCompileStateAll() override { ++hideCompileState; }
    // Keeps the whole list from each call, so a test can check every UpdateStale call in order.
    void UpdateStale(const std::vector<TAwayPort> &away) override { staleUpdates.push_back(away); }
    std::vector<IHubInstrument *> refreshList;
    std::vector<std::vector<TAwayPort>> staleUpdates;
    std::vector<IHubInstrument *> all;
    int hideCompileState = 0;
};

// The lifecycle calls append their names to log, so a test can assert the order of calls. Their
// results come from connectOk, startOk, failed and away, which a test sets beforehand.
class FakePorts : public IHubPorts
{
public:
    bool ConnectAll() override
    {
        log.push_back("ConnectAll");
        return connectOk;
    }
    void DisconnectAll() override { log.push_back("DisconnectAll"); }
    bool StartAll() override
    {
        log.push_back("StartAll");
        return startOk;
    }
    bool AnyFailed() override { return failed; }
    void HideStatusAll() override { log.push_back("HideStatusAll"); }
    // Guarded by m, because sends may come from several threads. Each entry is written as
    // channel:frame, so channel 3 with frame #1F1; is stored as 3:#1F1;.
    bool SendToAll(int channel, std::string_view frame) override
    {
        std::lock_guard lock(m);
        sent.emplace_back(std::to_string(channel) + ":" + std::string(frame));
        return sendResult;
    }
    // Reports the away flag, and AwayPorts hands out awayPorts by reference.
    bool UpdateLinkStates() override { return away; }
    const std::vector<TAwayPort> &AwayPorts() const override { return awayPorts; }

    bool connectOk = true;
    bool startOk = true;
    bool away = false;
    std::vector<TAwayPort> awayPorts;
    std::atomic<bool> failed{false};
    bool sendResult = true;
    std::vector<std::string> log;
    std::mutex m;
    std::vector<std::string> sent;
};

class FakeTerminalView : public IHubTerminalView
{
public:
    bool Active() override { return active; }
    void Flush() override { ++flushes; }
    void UpdateIndicator() override { ++indicatorUpdates; }
    bool active = false;
    int flushes = 0;
    int indicatorUpdates = 0;
};

class FakeConsole : public IHubConsole
{
public:
    // Keeps every text received and returns the same flag that ActiveOrRecording reports.
    bool Receive(std::string_view text) override
    {
        texts.emplace_back(text);
        return activeOrRecording;
    }
    bool ActiveOrRecording() override { return activeOrRecording; }
    void Flush() override { ++flushes; }
    void HubConnected() override { ++connected; }
    void HubDisconnected() override { ++disconnected; }
    bool activeOrRecording = false;
    std::vector<std::string> texts;
    int flushes = 0;
    int connected = 0;
    int disconnected = 0;
};

class FakeWindow : public IHubWindow
{
public:
    void ShowConnectState(TConnectState s) override { states.push_back(s); }
    // Keeps only the values of the latest call, while states records every ShowConnectState call
    // in order.
    void ShowAlive(bool visible, bool white) override
    {
        aliveVisible = visible;
        aliveWhite = white;
    }
    void ShowInterfacePage() override { ++interfacePage; }
    std::vector<TConnectState> states;
    bool aliveVisible = false;
    bool aliveWhite = false;
    int interfacePage = 0;
};

class FakePacer : public IHubPacer
{
public:
    // Each setter keeps only the last enabled state.
    void SetRefreshTimerEnabled(bool e) override { refreshTimer = e; }
    void SetRunLoopEnabled(bool e) override { runLoop = e; }
    bool refreshTimer = false;
    bool runLoop = false;
};

// A hub wired to one of each double.
struct HubFixture
{
    FakePorts ports;
    FakeFormulas formulas;
    FakeInstruments instruments;
    FakeTerminalView term;
    FakeConsole console;
    FakeWindow window;
    FakePacer pacer;

    // Each link points at a member of this fixture, so the fixture must outlive the TTerminal that
    // uses them. No Capture link is set here; tests that need one add it themselves.
    TTerminal::TLinks links()
    {
        TTerminal::TLinks l;
        l.Ports = &ports;
        l.Formulas = &formulas;
        l.Instruments = &instruments;
        l.TerminalView = &term;
        l.Console = &console;
        l.Window = &window;
        l.Pacer = &pacer;
        return l;
    }
};
