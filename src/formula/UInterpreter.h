// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "core/uTerminal.h"

class ISheetSwitcher;
class TProgram;

using TChannelArray = std::array<TKanal, ChannelCount>;

// Why an evaluation ended without a result. Division by zero and the listed
// domain errors are not faults: they give NaN.
enum class TEvalFault : uint8_t {
    None,
    Overflow,     // a finite computation ran out of the double range
    InvalidOp,    // NaN from non-NaN operands (inf - inf, sin of infinity, ...)
    ZeroDivide,   // zero degree in nroot, zero base with a negative exponent
    NegativeBase, // negative base with a fractional exponent
    OutOfRange,   // an argument that cannot be cut to a whole number (sheet, floatavg)
};

// The single value stack of the formula engine and the state of the run that uses
// it: operator and function routines pop their operands (right-most first) and
// push exactly one result. Used only under HubLock, never by two runs at once.
class TUPNStack final
{
public:
    static constexpr int Capacity = 1000;

    void Push(double value);
    double Pop();
    void Clear() { m_count = 0; }
    int Count() const { return m_count; }
    // Slot i (1-based) holds the i-th value pushed.
    double Item(int i) const { return m_items[static_cast<size_t>(i - 1)]; }

    // The instrument's previous result during the current run (the function ans).
    double Previous() const { return m_previous; }
    void SetPrevious(double value) { m_previous = value; }

    // A routine hit an arithmetic fault: the run ends without a result.
    void SetFault(TEvalFault fault) { m_fault = fault; }
    TEvalFault Fault() const { return m_fault; }
    void ClearFault() { m_fault = TEvalFault::None; }

    // Where the function sheet of the current run switches sheets (null: nowhere).
    void SetSheetSwitcher(ISheetSwitcher *sheets) { m_sheets = sheets; }
    ISheetSwitcher *SheetSwitcher() const { return m_sheets; }

    // For the interpreter's fast path, which keeps the top value in a register.
    double *Slots() { return m_items.data(); }
    void SetCount(int count) { m_count = count; }

private:
    std::array<double, Capacity> m_items{};
    int m_count = 0;
    double m_previous = 0;
    TEvalFault m_fault = TEvalFault::None;
    ISheetSwitcher *m_sheets = nullptr;
};

// The stack of this program run.
TUPNStack &UPNStack();

// Outcome of one evaluation: Ok false means an arithmetic fault ended the run, and
// the instrument keeps its previous value.
struct TEvalResult {
    bool Ok = false;
    TEvalFault Fault = TEvalFault::None;
    double Value = 0; // valid when Ok
};

// Runs a postfix program against the current channel values. Allocates nothing
// (after the first run of a program built by hand rather than by TParser::Parse).
// Not re-entrant: callers hold the hub's lock.
class TInterpreter final
{
public:
    // `previous` is what ans returns; the function sheet asks `sheets` (may be null).
    // Channel values come from the hub Terminal().
    static TEvalResult Interpret(const TProgram &program, double previous,
                                 ISheetSwitcher *sheets = nullptr);
    static TEvalResult Interpret(const TProgram &program, double previous,
                                 const TChannelArray &channels,
                                 ISheetSwitcher *sheets = nullptr);
};
