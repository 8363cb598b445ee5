// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

// The diagnostic sink of the formula engine (lexer, parser, interpreter, memory
// functions). Silent by default: callers test FormulaTraceOn() before composing a
// line, so a silent trace costs one relaxed load. Setting the environment variable
// ZD_FORMULA_TRACE to "1" or "stderr" sends the lines to standard error, any other
// non-empty value names a file the lines are appended to.

using TFormulaTraceSink = std::function<void(std::string_view line)>;

namespace formulatrace_detail
{
extern std::atomic<bool> g_on;
}

inline bool FormulaTraceOn()
{
    return formulatrace_detail::g_on.load(std::memory_order_relaxed);
}

// Writes one line (without line end) if the trace is on.
void FormulaTrace(std::string_view line);

// Installs a sink (an empty function silences the trace again). For diagnosis and tests.
void SetFormulaTraceSink(TFormulaTraceSink sink);

// Reads ZD_FORMULA_TRACE; done once by InitFormulaEngine().
void InitFormulaTraceFromEnvironment();

// Number text of trace lines: up to 15 significant digits, "." as separator.
std::string TraceNumber(double value);
