// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared pieces of the instrument tests: a plain sheet stand-in, ports that record
// what is sent, and a fixture wiring the real hub to the real formula manager.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "core/uFrames.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uSendAnim.h"
#include "instruments/uZDControls.h"

// One sheet: a surface widget and its instrument list.
class TestHost : public IZDHost
{
public:
    QWidget *ActiveSheetSurface() override { return &surface; }
    void InstrumentCreated(TZDElement *el) override { list.push_back(el); }
    void InstrumentDestroyed(TZDElement *el) override
    {
        ++destroyed;
        std::erase(list, el);
    }
    void ForAllInstruments(const std::function<void(TZDElement *)> &op) override
    {
        const std::vector<TZDElement *> copy = list;
        for (TZDElement *el : copy)
            op(el);
    }
    bool IsOnActiveSheet(const TZDElement *) override { return active; }
    bool InEditMode() override { return editMode; }
    void HandleAnimRequest(TZDElement *el, int kind) override
    {
        animRequests.push_back(kind);
        if (active)
            TAnim::Restart(el, el->width(), 6, kind);
    }
    void HandleDeferredRequest(TZDElement *el, int code) override { el->HandleDeferred(code); }
    void ShowNotice(const std::string &text) override { notices.push_back(text); }

    QWidget surface;
    std::vector<std::string> notices;
    std::vector<TZDElement *> list;
    bool active = true;
    bool editMode = false;
    int destroyed = 0;
    std::vector<int> animRequests;
};

// Ports that accept (or refuse) every frame and remember it.
class RecordingPorts : public IHubPorts
{
public:
    bool ConnectAll() override { return true; }
    void DisconnectAll() override {}
    bool StartAll() override { return true; }
    bool AnyFailed() override { return false; }
    void HideStatusAll() override {}
    bool SendToAll(int channel, std::string_view frame) override
    {
        std::lock_guard lock(m);
        sent.push_back(std::to_string(channel) + ":" + std::string(frame));
        return deliver;
    }
    std::vector<std::string> Sent()
    {
        std::lock_guard lock(m);
        return sent;
    }

    bool deliver = true;
    std::mutex m;
    std::vector<std::string> sent;
};

// The running send animations of an instrument.
inline std::vector<TAnim *> RunningAnims(QObject *el)
{
    const QList<TAnim *> l = el->findChildren<TAnim *>(Qt::FindDirectChildrenOnly);
    return std::vector<TAnim *>(l.begin(), l.end());
}

// Waits for a condition while the event loop runs, up to a generous limit.
inline bool WaitFor(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// A hub wired to recording ports, the formula manager and the instrument layer,
// and a sheet stand-in installed as the instruments' host.
class InstrumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        SetZDHost(&host);
        TTerminal::TLinks links;
        links.Ports = &ports;
        links.Formulas = &DynaFunctionManager();
        links.Instruments = &ZDHubInstruments();
        Terminal().SetLinks(links);
        Terminal().ResetValues();
        for (TKanal &k : Terminal().Channels)
            k.Text.clear();
    }
    void TearDown() override
    {
        Terminal().Disconnect();
        const std::vector<TZDElement *> left = host.list;
        for (auto it = left.rbegin(); it != left.rend(); ++it)
            if (std::find(host.list.begin(), host.list.end(), *it) != host.list.end())
                TZDElement::DestroyInstrument(*it);
        DynaFunctionManager().CompileAll();
        Terminal().SetLinks({});
        SetZDHost(nullptr);
        QCoreApplication::processEvents();
    }

    // Instrument classes are made finished by their kit; bare elements directly.
    template <class T>
    T *make()
    {
        if constexpr (requires { T::Create(static_cast<QWidget *>(nullptr)); })
            return T::Create(host.ActiveSheetSurface());
        else
            return new T(host.ActiveSheetSurface());
    }

    TestHost host;
    RecordingPorts ports;
};
