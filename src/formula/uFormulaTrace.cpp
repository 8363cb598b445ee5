// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/uFormulaTrace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace formulatrace_detail
{
// Mirrors whether a sink is installed. It is written only under the state lock and read relaxed by
// FormulaTraceOn.
std::atomic<bool> g_on{false};
}

namespace
{

// The sink is only touched while tracing is on, so its lock costs nothing otherwise.
struct TTraceState {
    std::mutex lock;
    TFormulaTraceSink sink;
};

TTraceState &traceState()
{
    // A function-local static, so it is built on first use and its initialisation is thread-safe.
    static TTraceState state;
    return state;
}

} // namespace

void FormulaTrace(std::string_view line)
{
    // A sink cleared between this test and the lock is caught by the sink test below.
    if (!FormulaTraceOn()) return;
    TTraceState &st = traceState();
    std::lock_guard<std::mutex> guard(st.lock);
    if (st.sink) st.sink(line);
}

void SetFormulaTraceSink(TFormulaTraceSink sink)
{
    TTraceState &st = traceState();
    std::lock_guard<std::mutex> guard(st.lock);
    st.sink = std::move(sink);
    formulatrace_detail::g_on.store(static_cast<bool>(st.sink), std::memory_order_relaxed);
}

void InitFormulaTraceFromEnvironment()
{
    const char *value = std::getenv("ZD_FORMULA_TRACE");
    // Unset, empty or "0" leaves the trace off.
    if (value == nullptr || *value == '\0' || std::string_view(value) == "0") return;
    const std::string target(value);
    if (target == "1" || target == "stderr") {
        SetFormulaTraceSink([](std::string_view line) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        });
        return;
    }
    // The deleter tests for null because shared_ptr calls it even when fopen has failed. A
    // shared_ptr is used so that the copyable lambda can hold the file.
    std::shared_ptr<std::FILE> file(std::fopen(target.c_str(), "a"), [](std::FILE *f) {
        if (f != nullptr) std::fclose(f);
    });
    // An unopenable file leaves the trace off without a message.
    if (!file) return;
    // The file is closed when the sink is replaced.
    SetFormulaTraceSink([file](std::string_view line) {
        std::fprintf(file.get(), "%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(file.get());
    });
}

std::string TraceNumber(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}
