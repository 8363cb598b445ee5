// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins for the layers the main window reaches through the hub: they record what
// they are asked.

#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "core/uHubInterfaces.h"

// Calculate in TestFormulas sets changed, and Refresh counts its calls and clears changed again. A
// test can therefore see which instruments were calculated and how often they were refreshed.
class TestInstrument final : public IHubInstrument
{
public:
    bool IsChanged() const override { return changed; }
    void Refresh() override
    {
        ++refreshed;
        changed = false;
    }
    bool changed = false;
    int refreshed = 0;
};

class TestFormulas final : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *el) override
    {
        // Every instrument passed in must be a TestInstrument; the cast is not checked.
        static_cast<TestInstrument *>(el)->changed = true;
    }
    void StringUpdate(IHubInstrument *el) override { Calculate(el); }
};

class TestInstruments final : public IHubInstruments
{
public:
    const std::vector<IHubInstrument *> &RefreshList() override { return refreshList; }
    // It returns a copy of refreshList, so both lists always hold the same instruments.
    std::vector<IHubInstrument *> AllInstruments() override { return refreshList; }
    void HideCompileStateAll() override {}
    std::vector<IHubInstrument *> refreshList;
};

class TestPorts final : public IHubPorts
{
public:
    bool ConnectAll() override
    {
        log.push_back("ConnectAll");
        // The hook runs after "ConnectAll" is logged and before the result is returned, so a test
        // can act in the middle of connecting.
        if (onConnect)
            onConnect();
        return connectOk;
    }
    void DisconnectAll() override { log.push_back("DisconnectAll"); }
    bool StartAll() override
    {
        log.push_back("StartAll");
        return true;
    }
    bool AnyFailed() override { return failed; }
    void HideStatusAll() override {}
    bool SendToAll(int channel, std::string_view frame) override
    {
        // Each send is recorded as "channel:frame"; for example, channel 2 with frame ABC gives
        // "2:ABC".
        sent.push_back(std::to_string(channel) + ":" + std::string(frame));
        return sendResult;
    }

    bool connectOk = true;
    bool failed = false;
    bool sendResult = true;
    std::function<void()> onConnect;
    std::vector<std::string> log;
    std::vector<std::string> sent;
};
