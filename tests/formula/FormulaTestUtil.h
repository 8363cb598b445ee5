// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "formula/uFormulaEngine.h"

namespace ftest
{

// One formula with the three lists an instrument keeps for it.
struct TFormula {
    TTokenList Tokens;
    TIntList Deps;
    TProgram Program;
    TCompileResult Result;
};

inline std::unique_ptr<TFormula> compile(std::string_view text)
{
    auto f = std::make_unique<TFormula>();
    f->Result = CompileFormula(text, f->Tokens, f->Deps, f->Program);
    return f;
}

// A hub of its own per test, so channel values never leak between tests.
inline TTerminal &hub()
{
    static TTerminal terminal;
    return terminal;
}

// Runs the program token by token (the traced path) instead of the prepared form.
class TReferenceRun
{
public:
    TReferenceRun()
    {
        SetFormulaTraceSink([](std::string_view) {});
    }
    ~TReferenceRun() { SetFormulaTraceSink({}); }
};

inline TEvalResult evalFast(const TFormula &f, double previous = 0,
                            ISheetSwitcher *sheets = nullptr)
{
    return TInterpreter::Interpret(f.Program, previous, hub().Channels, sheets);
}

inline TEvalResult evalReference(const TFormula &f, double previous = 0,
                                 ISheetSwitcher *sheets = nullptr)
{
    TReferenceRun reference;
    return TInterpreter::Interpret(f.Program, previous, hub().Channels, sheets);
}

// Same double: bit for bit, every NaN equal to every NaN.
inline bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string show(double v)
{
    return TraceNumber(v);
}

} // namespace ftest
