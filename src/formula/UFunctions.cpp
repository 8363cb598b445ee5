// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/UFunctions.h"

#include <ctime>

#include "formula/uFormulaMath.h"
#include "formula/uFormulaTrace.h"

// ---- Operator routines ----------------------------------------------------------

namespace
{

using TBinary = double (*)(double, double, TEvalFault &);
using TUnary = double (*)(double, TEvalFault &);

// Pops the right operand first, since it was pushed last. A fault from op is stored on the stack,
// but the result is still pushed, so the stack keeps one value per finished operator and the
// caller decides from Fault() whether the run ends.
void binary(TUPNStack &s, TBinary op)
{
    const double r = s.Pop();
    const double l = s.Pop();
    TEvalFault fault = TEvalFault::None;
    const double result = op(l, r, fault);
    if (fault != TEvalFault::None) s.SetFault(fault);
    s.Push(result);
}

// One-operand counterpart of binary: the fault goes to the stack and the result is pushed either
// way.
void unary(TUPNStack &s, TUnary fn)
{
    const double x = s.Pop();
    TEvalFault fault = TEvalFault::None;
    const double result = fn(x, fault);
    if (fault != TEvalFault::None) s.SetFault(fault);
    s.Push(result);
}

// The trace of "+", "-" and "*": the operands, then "Done" after the result.
void tracedBinary(TUPNStack &s, const char *name, TBinary op)
{
    if (!FormulaTraceOn()) {
        binary(s, op);
        return;
    }
    // The operands are popped only to be printed, then pushed back in their order because binary
    // pops them again itself; the stack ends as if binary had been called alone.
    const double r = s.Pop();
    const double l = s.Pop();
    FormulaTrace(std::string(name) + " " + TraceNumber(l) + " " + TraceNumber(r) + " ");
    s.Push(l);
    s.Push(r);
    binary(s, op);
    FormulaTrace("Done");
}

} // namespace

namespace oprt
{

void Equal(TUPNStack &s)
{
    binary(s, fmath::eq);
}
void NotEqual(TUPNStack &s)
{
    binary(s, fmath::ne);
}
void LessEqual(TUPNStack &s)
{
    binary(s, fmath::le);
}
void Less(TUPNStack &s)
{
    binary(s, fmath::lt);
}
void GreaterEqual(TUPNStack &s)
{
    binary(s, fmath::ge);
}
void Greater(TUPNStack &s)
{
    binary(s, fmath::gt);
}
void Add(TUPNStack &s)
{
    tracedBinary(s, "Add", fmath::add);
}
void Subtract(TUPNStack &s)
{
    tracedBinary(s, "Sub", fmath::sub);
}
void Multiply(TUPNStack &s)
{
    tracedBinary(s, "Mul", fmath::mul);
}
void Power(TUPNStack &s)
{
    binary(s, fmath::pow);
}

void Divide(TUPNStack &s)
{
    // Item(Count()) is the top value, which is the divisor. A zero divisor is not a TEvalFault, so
    // only the trace mentions it. The Count() > 0 test keeps Item from reading before slot 1 on an
    // empty stack.
    if (FormulaTraceOn() && s.Count() > 0 && s.Item(s.Count()) == 0.0)
        FormulaTrace("Runtime error: Divide by zero");
    binary(s, fmath::div);
}

} // namespace oprt

// ---- Built-in functions ---------------------------------------------------------

namespace fct
{

// Arguments come off the stack last first, which is the order the result walks.
void Min(TFunctionDefins &, TUPNStack &s, int n)
{
    // n is the argument count, at least 1 by the table's MinCount. The last argument seeds the
    // result and n-1 more are popped. For min(4,1,7): 7 is popped first, 1 replaces it, 4 does
    // not, so 1 is pushed. Because comparisons with NaN are false, a NaN seed stays and a later
    // NaN argument is passed over.
    double result = s.Pop();
    for (int i = n - 2; i >= 0; --i) {
        const double arg = s.Pop();
        if (result > arg) result = arg;
    }
    s.Push(result);
}

void Max(TFunctionDefins &, TUPNStack &s, int n)
{
    // Min with the comparison reversed: max(4,1,7) pops 7, keeps it against 1 and 4, and pushes 7.
    double result = s.Pop();
    for (int i = n - 2; i >= 0; --i) {
        const double arg = s.Pop();
        if (result < arg) result = arg;
    }
    s.Push(result);
}

void Pi(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(fmath::Pi);
}

void Sheet(TFunctionDefins &, TUPNStack &s, int)
{
    // The argument is a 1-based sheet number. A value truncToInt64 cannot cut to an integer faults
    // with OutOfRange, and 0 is still pushed so the routine leaves one result.
    const double x = s.Pop();
    long long page = 0;
    if (!fmath::truncToInt64(x, page)) {
        s.SetFault(TEvalFault::OutOfRange);
        s.Push(0.0);
        return;
    }
    // Without a switcher the run has no sheets to show: sheet gives 0.
    ISheetSwitcher *switcher = s.SheetSwitcher();
    // The switcher works 0-based, so the number is shifted down and the shown index back up.
    // sheet(3) asks for index 2 and pushes 3 if that sheet is shown; with no switcher, -1 + 1
    // gives the 0 noted above.
    const int shown = switcher != nullptr ? switcher->ActivateSheet(page - 1) : -1;
    s.Push(static_cast<double>(shown) + 1.0);
}

void If(TFunctionDefins &, TUPNStack &s, int n)
{
    // With two arguments the third value is 0. Pops go right to left: b, then a, then the
    // condition c, matching the order ifValue(c, a, b) takes.
    const double b = n >= 3 ? s.Pop() : 0.0;
    const double a = s.Pop();
    const double c = s.Pop();
    s.Push(fmath::ifValue(c, a, b));
}

void Sin(TFunctionDefins &, TUPNStack &s, int)
{
    unary(s, fmath::sin);
}
void Cos(TFunctionDefins &, TUPNStack &s, int)
{
    unary(s, fmath::cos);
}
void Tan(TFunctionDefins &, TUPNStack &s, int)
{
    unary(s, fmath::tan);
}

void ArcSin(TFunctionDefins &, TUPNStack &s, int)
{
    // These routines have no fault out-parameter, so unlike Sin they cannot end the run.
    s.Push(fmath::arcsin(s.Pop()));
}

void ArcCos(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(fmath::arccos(s.Pop()));
}

void ArcTan(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(std::atan(s.Pop()));
}

void Deg(TFunctionDefins &, TUPNStack &s, int)
{
    unary(s, fmath::degChecked);
}
void Rad(TFunctionDefins &, TUPNStack &s, int)
{
    unary(s, fmath::radChecked);
}

void Sqrt(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(fmath::sqrtNan(s.Pop()));
}

void NRoot(TFunctionDefins &, TUPNStack &s, int)
{
    // Popped right to left: x is the second argument, and n, the first argument, is passed first
    // to nroot as the degree.
    const double x = s.Pop();
    const double n = s.Pop();
    TEvalFault fault = TEvalFault::None;
    const double result = fmath::nroot(n, x, fault);
    if (fault != TEvalFault::None) s.SetFault(fault);
    s.Push(result);
}

void Eule(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(fmath::Eule);
}

void Log(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(fmath::log10Nan(s.Pop()));
}

void Ln(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(fmath::lnNan(s.Pop()));
}

void Abs(TFunctionDefins &, TUPNStack &s, int)
{
    s.Push(std::fabs(s.Pop()));
}

void DateTime(TFunctionDefins &, TUPNStack &s, int)
{
    double date = 0;
    double time = 0;
    fmath::localDateTime(date, time);
    // date is YYYYMMDD and time is HHMMSS as plain decimals. Multiplying by 1000000 puts the six
    // time digits after the date digits; 13:05:09, for example, contributes 130509.
    s.Push(date * 1000000.0 + time);
}

void Date(TFunctionDefins &, TUPNStack &s, int)
{
    double date = 0;
    double time = 0;
    fmath::localDateTime(date, time);
    s.Push(date);
}

void Time(TFunctionDefins &, TUPNStack &s, int)
{
    double date = 0;
    double time = 0;
    fmath::localDateTime(date, time);
    s.Push(time);
}

void Null(TFunctionDefins &, TUPNStack &s, int n)
{
    // Discards all n arguments and pushes a single 0, keeping the one-result rule.
    for (int i = 0; i < n; ++i)
        s.Pop();
    s.Push(0.0);
}

void Ans(TFunctionDefins &, TUPNStack &s, int)
{
    // Previous() is set by the interpreter before a token run and before each routine call from
    // the fast path.
    s.Push(s.Previous());
}

} // namespace fct

void fmath::localDateTime(double &date, double &time)
{
    // Each of DateTime, Date and Time reads the clock separately. localtime_r fills the local tm,
    // so no shared static buffer is involved. tm_year counts from 1900 and tm_mon from 0, hence
    // the corrections below.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    date = (local.tm_year + 1900) * 10000.0 + (local.tm_mon + 1) * 100.0 + local.tm_mday;
    time = local.tm_hour * 10000.0 + local.tm_min * 100.0 + local.tm_sec;
}

// ---- The table ------------------------------------------------------------------

namespace
{

// One row of kBuiltins, copied into a TFunctionDefins. Variable-arity rows with MaxCount 0 have no
// upper limit; fixed-arity rows use MinCount as the exact count.
struct TBuiltin {
    const char *Name;
    TFunctionRoutine Routine;
    bool VariableArity;
    int MinCount;
    int MaxCount;
};

// Order matters: the lexer takes the first row whose name starts the text. "datetime" must
// therefore stay before "date", or "datetime" would lex as date followed by time.
constexpr TBuiltin kBuiltins[] = {
    {"min", fct::Min, true, 1, 0},        {"max", fct::Max, true, 1, 0},
    {"pi", fct::Pi, false, 0, 0},         {"sheet", fct::Sheet, false, 1, 1},
    {"if", fct::If, true, 2, 3},          {"sin", fct::Sin, false, 1, 1},
    {"cos", fct::Cos, false, 1, 1},       {"tan", fct::Tan, false, 1, 1},
    {"arcsin", fct::ArcSin, false, 1, 1}, {"arccos", fct::ArcCos, false, 1, 1},
    {"arctan", fct::ArcTan, false, 1, 1}, {"deg", fct::Deg, false, 1, 1},
    {"rad", fct::Rad, false, 1, 1},       {"sqrt", fct::Sqrt, false, 1, 1},
    {"nroot", fct::NRoot, false, 2, 2},   {"eule", fct::Eule, false, 0, 0},
    {"log", fct::Log, false, 1, 1},       {"ln", fct::Ln, false, 1, 1},
    {"abs", fct::Abs, false, 1, 1},       {"datetime", fct::DateTime, false, 0, 0},
    {"date", fct::Date, false, 0, 0},     {"time", fct::Time, false, 0, 0},
    {"null", fct::Null, true, 1, 0},      {"ans", fct::Ans, false, 0, 0},
};

// Strict less-than leaves at least one empty slot, so the lexer's slot scan, which stops at the
// first nullptr, ends on an empty slot rather than running off the table.
static_assert(std::size(kBuiltins) < TFunctionTable::Slots,
              "Internal Error: Functions-Array too small");

} // namespace

TFunctionTable::TFunctionTable()
{
    for (const TBuiltin &b : kBuiltins) {
        auto def = std::make_unique<TFunctionDefins>();
        def->Name = b.Name;
        def->VariableArity = b.VariableArity;
        def->MinCount = b.MinCount;
        def->MaxCount = b.MaxCount;
        // Binds the routine to the definition that owns it, so the routine receives this
        // TFunctionDefins as self.
        def->Eval = TFunctionEval{b.Routine, def.get()};
        // m_fill is 1-based and starts at 1, so each row lands at array index m_fill-1. After 24
        // rows m_fill is 25, the first free slot.
        m_slots[static_cast<size_t>(m_fill - 1)] = std::move(def);
        ++m_fill;
    }
}

TFunctionDefins *TFunctionTable::Find(std::string_view name) const
{
    // Scans all 100 slots, skipping empty ones. The match is exact and case-sensitive, and the
    // stored names are lower case.
    for (const auto &slot : m_slots)
        if (slot && slot->Name == name) return slot.get();
    return nullptr;
}

const TFunctionTable &FunctionTable()
{
    // Built on the first call, because a function-local static is initialised once and
    // thread-safely by the language, then shared for the rest of the run.
    static const TFunctionTable table;
    return table;
}
