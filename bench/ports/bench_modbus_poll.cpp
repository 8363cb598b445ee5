// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus polling: a map of 300 registers read from a libmodbus server on 127.0.0.1 by a
// TModbusPort, polling back to back and putting every value into the hub, against a
// bare libmodbus client loop reading the same requests from the same server. And how
// late each poll comes at a 10 ms interval, after the one before it.

#include <modbus/modbus.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "benchSummary.h"
#include "modbusPeers.h"
#include "ports/uModbusPort.h"

namespace
{

using TClock = std::chrono::steady_clock;

modbustest::LibServer &server()
{
    static modbustest::LibServer s;
    return s;
}

// 250 holding registers in two requests and 25 float32 input registers in one.
std::vector<TModbusRow> benchMap()
{
    std::vector<TModbusRow> map;
    for (int i = 0; i < 250; ++i) {
        TModbusRow r;
        r.Channel = 50 + i;
        r.Address = i;
        map.push_back(r);
    }
    for (int i = 0; i < 25; ++i) {
        TModbusRow r;
        r.Channel = 300 + i;
        r.Area = TModbusArea::InputRegister;
        r.Address = 2 * i;
        r.Type = TModbusType::Float32;
        map.push_back(r);
    }
    return map;
}

int registersOf(const std::vector<TModbusRow> &map)
{
    int n = 0;
    for (const TModbusRow &r : map) n += RegisterCount(r.Type);
    return n;
}

void BM_ModbusPollPort(benchmark::State &state)
{
    TTerminal hub;
    TModbusPort port(hub);
    port.TcpPort = server().port();
    port.Map = benchMap();
    port.PollMs = 0;
    port.Connect();
    if (!port.Connected()) {
        state.SkipWithError("the port did not connect");
        return;
    }
    port.Start();
    // The port polls on its own thread; this one only sleeps, so that it takes no core
    // from the port and the server.
    const long first = port.PollRounds();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long rounds = port.PollRounds() - first;
    port.Disconnect();
    state.counters["registers"] = benchmark::Counter(
        static_cast<double>(rounds * registersOf(benchMap())), benchmark::Counter::kIsRate);
}

void BM_ModbusPollBareLibrary(benchmark::State &state)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", server().port());
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("no connection");
        modbus_free(ctx);
        return;
    }
    const auto plan = PlanReads(benchMap());
    std::vector<uint16_t> regs(MaxReadRegisters);
    long rounds = 0;
    for (auto _ : state) {
        for (const TModbusRead &r : plan) {
            const int rc = r.Area == TModbusArea::InputRegister
                               ? modbus_read_input_registers(ctx, r.Start, r.Count, regs.data())
                               : modbus_read_registers(ctx, r.Start, r.Count, regs.data());
            benchmark::DoNotOptimize(rc);
        }
        ++rounds;
    }
    modbus_close(ctx);
    modbus_free(ctx);
    state.counters["registers"] = benchmark::Counter(
        static_cast<double>(rounds * registersOf(benchMap())), benchmark::Counter::kIsRate);
}

// Takes the time of the first value of every poll round.
class RoundClock final : public IFrameReceiver
{
public:
    bool ReceiveFrame(std::string_view frame, const TChannelFilter *, bool) override
    {
        if (frame.rfind("#50F", 0) == 0) {
            std::lock_guard lock(m_lock);
            times.push_back(TClock::now());
        }
        return true;
    }
    std::vector<TClock::time_point> take()
    {
        std::lock_guard lock(m_lock);
        return times;
    }

private:
    std::mutex m_lock;
    std::vector<TClock::time_point> times;
};

double g_lateP99Ms = 0, g_lateMaxMs = 0;

void BM_ModbusPollJitter(benchmark::State &state)
{
    constexpr int IntervalMs = 10;
    for (auto _ : state) {
        RoundClock clock;
        TModbusPort port(clock);
        port.TcpPort = server().port();
        port.Map = benchMap();
        port.PollMs = IntervalMs;
        port.Connect();
        port.Start();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        port.Disconnect();
        const auto times = clock.take();
        if (times.size() < 100) {
            state.SkipWithError("too few rounds");
            return;
        }
        // Each round against 10 ms after the one before: a round that ran late makes the
        // port start its schedule anew rather than catch up in a burst.
        std::vector<double> late;
        for (size_t k = 1; k < times.size(); ++k) {
            const double ms =
                std::chrono::duration<double, std::milli>(times[k] - times[k - 1]).count();
            late.push_back(std::max(0.0, ms - IntervalMs));
        }
        std::sort(late.begin(), late.end());
        g_lateP99Ms = late[late.size() * 99 / 100];
        g_lateMaxMs = late.back();
        state.counters["rounds"] = static_cast<double>(times.size());
    }
}

} // namespace

BENCHMARK(BM_ModbusPollPort)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ModbusPollBareLibrary)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ModbusPollJitter)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        auto rate = [&r](const std::string &name) {
            for (const auto &[run, counters] : r.counters)
                if (run.rfind(name, 0) == 0)
                    if (auto it = counters.find("registers"); it != counters.end())
                        return it->second;
            return 0.0;
        };
        const double port = rate("BM_ModbusPollPort"), bare = rate("BM_ModbusPollBareLibrary");
        zdbench::printFigure("modbus_poll", port, "registers/s");
        zdbench::printFigure("modbus_bare_libmodbus", bare, "registers/s");
        zdbench::printFigure("modbus_poll_ratio_vs_bare_libmodbus", bare > 0 ? port / bare : 0,
                             "ratio");
        zdbench::printFigure("modbus_poll_late_p99_at_10ms", g_lateP99Ms, "ms");
        zdbench::printFigure("modbus_poll_late_max_at_10ms", g_lateMaxMs, "ms");
    });
}
