// SPDX-License-Identifier: GPL-3.0-or-later
// Formula texts through the lexer, the parser and the interpreter, as an instrument
// compiles its formula and evaluates it on received values. Input: the formula up to
// the first line break (at most 255 characters, as an instrument keeps it); the bytes
// after it, eight at a time, are the values of the channels the formula reads.
//
// Besides the sanitizers it checks that the prepared program and the token-by-token
// run (the traced path) agree, value for value, over a few evaluations of two
// instruments with the same formula.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formula/uFormulaEngine.h"

namespace
{

constexpr size_t MaxSourceLength = 255;
constexpr int Rounds = 3;

TTerminal &hub()
{
    static TTerminal *terminal = new TTerminal;
    return *terminal;
}

TDynaFunctionDefins &lut()
{
    static TDynaFunctionDefins *f = [] {
        auto *d = new TDynaFunctionDefins([](double x) { return x < 10 ? 2 * x : x - 1; });
        d->Name = "lut";
        return d;
    }();
    return *f;
}

bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The clock functions give another value on each call.
bool readsTheClock(const TTokenList &tokens)
{
    for (const TToken *t : tokens.Items()) {
        if (t->Kind != TToken::kFunction)
            continue;
        const std::string &name = static_cast<const TFunctionToken *>(t)->Definition->Name;
        if (name == "datetime" || name == "date" || name == "time")
            return true;
    }
    return false;
}

struct TRun {
    TEvalResult Results[Rounds];
};

TRun evaluate(const TProgram &program)
{
    TRun run;
    double previous = 0;
    for (TEvalResult &r : run.Results) {
        r = TInterpreter::Interpret(program, previous, hub().Channels);
        if (r.Ok)
            previous = r.Value;
    }
    return run;
}

// A formula compiled as an instrument holds it, with memory-function instances of its own.
struct TCompiled {
    TTokenList Tokens;
    TIntList Deps;
    TProgram Program;
    TCompileResult Result;
    explicit TCompiled(std::string_view source)
    {
        Result = CompileFormula(source, Tokens, Deps, Program);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    InitFormulaEngine();
    DynaFunctionList().Add(&lut());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t eol = std::min(input.find('\n'), input.size());
    const std::string_view source = input.substr(0, std::min(eol, MaxSourceLength));
    std::string_view values = eol < input.size() ? input.substr(eol + 1) : std::string_view();

    TMemFunction::FreeAll();
    // Two instruments with the same formula: one runs the prepared program, the
    // other the traced path. Each starts from fresh memory functions.
    TCompiled fast(source);
    TCompiled traced(source);
    const TCompileResult &compiled = fast.Result;
    if (compiled.Ok != traced.Result.Ok)
        __builtin_trap();
    if (!compiled.Ok) {
        if (!compiled.Empty && compiled.Error.empty())
            __builtin_trap(); // a failed compile always says why
        return 0;
    }
    TMemFunction::ResetAll();

    TTerminal &h = hub();
    h.ResetValues();
    for (int i = 0; i < fast.Deps.Count(); ++i) {
        const int ch = fast.Deps.Items[static_cast<size_t>(i)];
        if (ch < 0 || ch >= ChannelCount)
            __builtin_trap();
        double v = 0;
        if (values.size() >= sizeof v) {
            std::memcpy(&v, values.data(), sizeof v);
            values.remove_prefix(sizeof v);
        }
        h.Channels[static_cast<size_t>(ch)].Value = v;
    }

    const TRun prepared = evaluate(fast.Program);
    SetFormulaTraceSink([](std::string_view) {});
    const TRun reference = evaluate(traced.Program);
    SetFormulaTraceSink({});
    if (!readsTheClock(fast.Tokens)) {
        for (int i = 0; i < Rounds; ++i) {
            const TEvalResult &a = prepared.Results[i];
            const TEvalResult &b = reference.Results[i];
            if (a.Ok != b.Ok || a.Fault != b.Fault || (a.Ok && !sameValue(a.Value, b.Value)))
                __builtin_trap();
        }
    }
    fast.Program.Clear();
    traced.Program.Clear();
    TMemFunction::FreeAll();
    return 0;
}
