// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the port receive benchmarks share: a hub whose one dependant counts every
// value delivered to channel 5, the payloads sent round-robin, the window that keeps
// the sender at most a few messages ahead of the receiver, and the rate read back
// from the reporter.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "benchSummary.h"
#include "core/uTerminal.h"

namespace portbench
{

constexpr int Batch = 256;      // messages per benchmark iteration
constexpr long Window = 64;     // messages sent but not yet counted
constexpr int Distinct = 1024;  // distinct payloads, sent round-robin

inline std::atomic<long> g_received{0};

// Channel 5 of a hub with a counting dependant; g_received counts its recalculations.
class CountingHub
{
public:
    CountingHub()
    {
        g_received = 0;
        Hub.AddDependant(5, &m_instrument);
        TTerminal::TLinks links;
        links.Formulas = &m_formulas;
        Hub.SetLinks(links);
    }
    TTerminal Hub;

private:
    class Instrument final : public IHubInstrument
    {
    public:
        bool IsChanged() const override { return false; }
        void Refresh() override {}
    };
    class CountingFormulas final : public IHubFormulas
    {
    public:
        void Calculate(IHubInstrument *) override
        {
            g_received.fetch_add(1, std::memory_order_release);
        }
        void StringUpdate(IHubInstrument *) override {}
    };
    Instrument m_instrument;
    CountingFormulas m_formulas;
};

inline const std::vector<std::string> &payloads()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (int i = 0; i < Distinct; ++i)
            out.push_back("#5F" + std::to_string(i) + "," + std::to_string(i % 97) + ";");
        return out;
    }();
    return list;
}

// Waits until the receiver has counted all but `inFlight` of the sent messages; false
// when it stopped counting (a message was lost), and `sent` is corrected.
inline bool waitForReceiver(long &sent, long inFlight)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent - g_received.load(std::memory_order_acquire) > inFlight) {
        if (std::chrono::steady_clock::now() > giveUp) {
            sent = g_received.load();
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Sends one batch through `send`, never more than Window ahead of the receiver.
template <class Send> void sendBatch(long &sent, size_t &next, Send &&send)
{
    const auto &texts = payloads();
    for (int i = 0; i < Batch; ++i) {
        waitForReceiver(sent, Window - 1);
        send(texts[next]);
        next = (next + 1) % texts.size();
        ++sent;
    }
}

// The counter of the run whose name starts with the benchmark's name.
inline double rate(const zdbench::CollectingReporter &r, const std::string &name,
                   const std::string &counter)
{
    for (const auto &[run, counters] : r.counters)
        if (run.rfind(name + "/", 0) == 0 || run == name)
            if (auto it = counters.find(counter); it != counters.end()) return it->second;
    return 0;
}

} // namespace portbench
