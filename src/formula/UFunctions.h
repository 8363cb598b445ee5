// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <memory>
#include <string>

#include "formula/UInterpreter.h"

class TFunctionDefins;

// Evaluation routine of an operator: works on the shared stack only.
using TOperatorRoutine = void (*)(TUPNStack &stack);
// Evaluation routine of a function, called on the object it belongs to (the
// definition itself or a memory-function instance) with the argument count.
using TFunctionRoutine = void (*)(TFunctionDefins &self, TUPNStack &stack, int argCount);

// A function routine together with the object it runs on.
struct TFunctionEval {
    TFunctionRoutine Routine = nullptr;
    TFunctionDefins *Self = nullptr;

    explicit operator bool() const { return Routine != nullptr; }
    void operator()(TUPNStack &stack, int argCount) const { Routine(*Self, stack, argCount); }
};

constexpr int MaxFunctionNameLength = 20;

// A function the lexer can recognise by name: its routine and its arity.
class TFunctionDefins
{
public:
    TFunctionDefins() = default;
    TFunctionDefins(const TFunctionDefins &) = delete;
    TFunctionDefins &operator=(const TFunctionDefins &) = delete;
    virtual ~TFunctionDefins() = default;

    TFunctionEval Eval;
    std::string Name; // lower case, at most MaxFunctionNameLength characters
    bool VariableArity = false;
    int MinCount = 0;
    int MaxCount = 0; // with VariableArity: 0 means no upper limit

    bool AcceptsArgCount(int n) const
    {
        if (!VariableArity) return n == MinCount;
        return n >= MinCount && (MaxCount == 0 || n <= MaxCount);
    }
};

// The built-in function table: slots 1..100, the used ones first.
class TFunctionTable final
{
public:
    static constexpr int Slots = 100;

    TFunctionTable();
    // Slot 1..100; nullptr for an empty slot.
    TFunctionDefins *Slot(int number) const
    {
        return m_slots[static_cast<size_t>(number - 1)].get();
    }
    // Number of the first slot not filled (25 with the 24 built-ins).
    int FillCounter() const { return m_fill; }
    TFunctionDefins *Find(std::string_view name) const;

private:
    std::array<std::unique_ptr<TFunctionDefins>, Slots> m_slots;
    int m_fill = 1;
};

// The table of this program run, filled on first use.
const TFunctionTable &FunctionTable();

// What the function sheet needs from the sheet tab strip. It may be called on a
// port's receive thread under HubLock, so an implementation must not wait for the
// GUI thread.
class ISheetSwitcher
{
public:
    virtual ~ISheetSwitcher() = default;
    // Asks to show the sheet with this 0-based index (which may be invalid);
    // returns the 0-based index of the sheet shown afterwards.
    virtual int ActivateSheet(long long index) = 0;
};


// Operator routines of the operator table.
namespace oprt
{
void Equal(TUPNStack &s);
void NotEqual(TUPNStack &s);
void LessEqual(TUPNStack &s);
void Less(TUPNStack &s);
void GreaterEqual(TUPNStack &s);
void Greater(TUPNStack &s);
void Add(TUPNStack &s);
void Subtract(TUPNStack &s);
void Multiply(TUPNStack &s);
void Divide(TUPNStack &s);
void Power(TUPNStack &s);
} // namespace oprt

// Built-in function routines (for recognising them when a program is prepared).
namespace fct
{
void Min(TFunctionDefins &, TUPNStack &s, int n);
void Max(TFunctionDefins &, TUPNStack &s, int n);
void Pi(TFunctionDefins &, TUPNStack &s, int n);
void Sheet(TFunctionDefins &, TUPNStack &s, int n);
void If(TFunctionDefins &, TUPNStack &s, int n);
void Sin(TFunctionDefins &, TUPNStack &s, int n);
void Cos(TFunctionDefins &, TUPNStack &s, int n);
void Tan(TFunctionDefins &, TUPNStack &s, int n);
void ArcSin(TFunctionDefins &, TUPNStack &s, int n);
void ArcCos(TFunctionDefins &, TUPNStack &s, int n);
void ArcTan(TFunctionDefins &, TUPNStack &s, int n);
void Deg(TFunctionDefins &, TUPNStack &s, int n);
void Rad(TFunctionDefins &, TUPNStack &s, int n);
void Sqrt(TFunctionDefins &, TUPNStack &s, int n);
void NRoot(TFunctionDefins &, TUPNStack &s, int n);
void Eule(TFunctionDefins &, TUPNStack &s, int n);
void Log(TFunctionDefins &, TUPNStack &s, int n);
void Ln(TFunctionDefins &, TUPNStack &s, int n);
void Abs(TFunctionDefins &, TUPNStack &s, int n);
void DateTime(TFunctionDefins &, TUPNStack &s, int n);
void Date(TFunctionDefins &, TUPNStack &s, int n);
void Time(TFunctionDefins &, TUPNStack &s, int n);
void Null(TFunctionDefins &, TUPNStack &s, int n);
void Ans(TFunctionDefins &, TUPNStack &s, int n);
} // namespace fct
