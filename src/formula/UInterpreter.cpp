// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/UInterpreter.h"

#include "formula/udynamicfunctions.h"
#include "formula/uFormulaMath.h"
#include "formula/uFormulaOps.h"
#include "formula/uFormulaTrace.h"
#include "formula/uMemFunctions.h"
#include "formula/UParser.h"

using formulacode::TInstr;
using formulacode::TOp;

void TUPNStack::Push(double value)
{
    // On a full stack the value is dropped with a trace but no fault, so the run goes on with that
    // value missing.
    if (m_count >= Capacity) {
        FormulaTrace("Overflow of UPNStack, max 1000 Items");
        return; // the value is dropped; formulas of 255 characters never get here
    }
    m_items[static_cast<size_t>(m_count)] = value;
    ++m_count;
}

double TUPNStack::Pop()
{
    // An empty stack yields 0.0 with a trace rather than a fault, so the final Pop in
    // interpretTokens gives 0 for a program that left nothing.
    if (m_count <= 0) {
        FormulaTrace("Cant perform pop operation from empty UPNstack!");
        return 0.0;
    }
    --m_count;
    return m_items[static_cast<size_t>(m_count)];
}

namespace
{
// Constant-initialised: no guard on the hot path, alive before and after main.
constinit TUPNStack g_stack;
} // namespace

TUPNStack &UPNStack()
{
    return g_stack;
}

namespace
{

TEvalResult faulted(TEvalFault fault)
{
    return TEvalResult{false, fault, 0.0};
}

// The run token by token, with the full trace: used while the trace is on and for
// programs the fast path does not take.
TEvalResult interpretTokens(const TProgram &program, const TChannelArray &channels,
                            TUPNStack &stack)
{
    // Read once, so the trace decision stays fixed for the whole run.
    const bool tracing = FormulaTraceOn();
    for (const TToken *t : program.Items()) {
        switch (t->Kind) {
        case TToken::kInt: {
            const auto v = static_cast<const TIntToken *>(t)->Value;
            if (tracing) FormulaTrace("PUSH_Int(" + std::to_string(v) + ")");
            stack.Push(static_cast<double>(v));
            break;
        }
        case TToken::kReal: {
            const double v = static_cast<const TRealToken *>(t)->Value;
            if (tracing) FormulaTrace("PUSH_Real(" + TraceNumber(v) + ")");
            stack.Push(v);
            break;
        }
        case TToken::kChannel: {
            const int32_t ch = static_cast<const TChannelToken *>(t)->Channel;
            // A channel number outside 0..ChannelCount-1 reads as 0 instead of indexing past the
            // array.
            const double v =
                (ch >= 0 && ch < ChannelCount) ? channels[static_cast<size_t>(ch)].Value : 0.0;
            if (tracing)
                FormulaTrace("Channel(CH" + std::to_string(ch) + ":" + TraceNumber(v) + ")");
            stack.Push(v);
            break;
        }
        case TToken::kOperator: {
            const auto *op = static_cast<const TOperatorToken *>(t);
            const std::string &name = OperatorTable().Entry(op->Number).Name;
            // Punctuation entries such as "(" have no routine. If one reaches the program, it is
            // traced and skipped without pushing anything.
            if (op->Routine == nullptr) {
                FormulaTrace("Unknown Operator " + name);
                break;
            }
            if (tracing) FormulaTrace("Oprt(" + name + ")");
            op->Routine(stack);
            break;
        }
        case TToken::kFunction: {
            const auto *f = static_cast<const TFunctionToken *>(t);
            if (!f->Eval) {
                FormulaTrace("Unknown Function " + f->Definition->Name);
                break;
            }
            if (tracing) FormulaTrace("Fct(" + f->Definition->Name + ")");
            f->Eval(stack, f->ArgCount);
            break;
        }
        default:
            // continue skips the "/" trace and the fault check for token kinds not evaluated here,
            // such as strings.
            continue;
        }
        if (tracing) FormulaTrace("/");
        // Routines report faults only through the stack, so the fault is checked after each token
        // and ends the run at once.
        if (stack.Fault() != TEvalFault::None) {
            FormulaTrace("Arithmetic fault, no result");
            return faulted(stack.Fault());
        }
    }
    // The result is the value left on top.
    const double result = stack.Pop();
    if (tracing) {
        FormulaTrace("Result = " + TraceNumber(result));
        FormulaTrace("End Interpreting");
    }
    return TEvalResult{true, TEvalFault::None, result};
}

inline double channelValue(const char *base, uint32_t offset)
{
    // offset is a byte offset into the channel array, not a channel number. The fast path passes
    // positions counted in bytes from channels.data().
    return reinterpret_cast<const TKanal *>(base + offset)->Value;
}

} // namespace

namespace
{

// The fast path: the prepared instructions, threaded dispatch, the top of the stack
// in a register and the rest in the shared stack's slots.
TEvalResult runCode(const TInstr *ip, const char *const chBase, double previous)
{
#define ZD_LABEL_ADDR(name) &&L_##name,
    // Dispatch uses computed goto (the GCC/Clang labels-as-values extension). The table is built
    // from the ZD_OPCODES list, so entry i must be the label for the TOp value i.
    static const void *const labels[] = {ZD_OPCODES(ZD_LABEL_ADDR)};
#undef ZD_LABEL_ADDR

    TUPNStack &stack = g_stack;
    // Layout: the top value lives in the variable top, and base[0] up to sp-1 holds the values
    // below it. The first PUSH spills the initial 0.0 into base[0], so the stored part then
    // carries one extra value beneath the real operands.
    double *const base = stack.Slots();
    double *sp = base;
    double top = 0.0;
    TEvalFault f = TEvalFault::None;

#define CH(off) channelValue(chBase, (off))
// NEXT checks f before dispatching, for handlers whose fmath call can report a fault. NEXT_PURE
// skips that check for handlers that cannot set f.
#define NEXT()                                                                                     \
    do {                                                                                           \
        if (f != TEvalFault::None) [[unlikely]]                                                    \
            goto fault;                                                                            \
        ++ip;                                                                                      \
        goto *labels[static_cast<int>(ip->Op)];                                                    \
    } while (0)
#define NEXT_PURE()                                                                                \
    do {                                                                                           \
        ++ip;                                                                                      \
        goto *labels[static_cast<int>(ip->Op)];                                                    \
    } while (0)
// Spills the old top into the next slot and keeps the new value in the register.
#define PUSH(v)                                                                                    \
    do {                                                                                           \
        *sp++ = top;                                                                               \
        top = (v);                                                                                 \
    } while (0)

    // Jumps to the first instruction. Each handler ends in a jump; the function returns only from
    // L_END and the fault label.
    goto *labels[static_cast<int>(ip->Op)];

L_END:
    return TEvalResult{true, TEvalFault::None, top};
L_NOP:
    NEXT_PURE();
L_PUSH_K:
    PUSH(ip->K);
    NEXT_PURE();
L_PUSH_C:
    PUSH(CH(ip->Ch));
    NEXT_PURE();
L_ANS:
    PUSH(previous);
    NEXT_PURE();

// Six forms per operator, chosen by where the operands are. _S takes the left operand from the
// slots and the right from top. _K and _C combine top with a constant or a channel. _CK, _CC and
// _KC need no stack operand and push their result; for example, SUB_CK with K=2 pushes the
// channel's value minus 2.
#define ZD_BIN_HANDLERS(NAME, FN)                                                                  \
    L_##NAME##_S:                                                                                  \
    {                                                                                              \
        const double l = *--sp;                                                                    \
        top = fmath::FN(l, top, f);                                                                \
        NEXT();                                                                                    \
    }                                                                                              \
    L_##NAME##_K : top = fmath::FN(top, ip->K, f);                                                 \
    NEXT();                                                                                        \
    L_##NAME##_C : top = fmath::FN(top, CH(ip->Ch), f);                                            \
    NEXT();                                                                                        \
    L_##NAME##_CK : PUSH(fmath::FN(CH(ip->Ch), ip->K, f));                                         \
    NEXT();                                                                                        \
    L_##NAME##_CC : PUSH(fmath::FN(CH(ip->Ch), CH(ip->Ch2), f));                                   \
    NEXT();                                                                                        \
    L_##NAME##_KC : PUSH(fmath::FN(ip->K, CH(ip->Ch), f));                                         \
    NEXT();

    ZD_BIN_HANDLERS(EQ, eq)
    ZD_BIN_HANDLERS(NE, ne)
    ZD_BIN_HANDLERS(LE, le)
    ZD_BIN_HANDLERS(LT, lt)
    ZD_BIN_HANDLERS(GE, ge)
    ZD_BIN_HANDLERS(GT, gt)
    ZD_BIN_HANDLERS(ADD, add)
    ZD_BIN_HANDLERS(SUB, sub)
    ZD_BIN_HANDLERS(MUL, mul)
    ZD_BIN_HANDLERS(DIV, div)
    ZD_BIN_HANDLERS(POW, pow)
#undef ZD_BIN_HANDLERS

L_SQR:
    // x squared as top*top, through mul, so overflow is reported the same way as for "*".
    top = fmath::mul(top, top, f);
    NEXT();
L_C_SQR : {
    const double x = CH(ip->Ch);
    PUSH(fmath::mul(x, x, f));
    NEXT();
}
L_MULADD : {
    // Computes top*K+K2 in place; for example, top 5 with K=2 and K2=3 gives 13. Either step may
    // set f.
    const double p = fmath::mul(top, ip->K, f);
    top = fmath::add(p, ip->K2, f);
    NEXT();
}
L_C_MULADD : {
    const double p = fmath::mul(CH(ip->Ch), ip->K, f);
    PUSH(fmath::add(p, ip->K2, f));
    NEXT();
}
L_SIN:
    top = fmath::sin(top, f);
    NEXT();
L_COS:
    top = fmath::cos(top, f);
    NEXT();
L_TAN:
    top = fmath::tan(top, f);
    NEXT();
L_ASIN:
    // arcsin, arccos, atan, sqrtNan, log10Nan, lnNan and fabs take no fault argument, so these
    // handlers continue with NEXT_PURE.
    top = fmath::arcsin(top);
    NEXT_PURE();
L_ACOS:
    top = fmath::arccos(top);
    NEXT_PURE();
L_ATAN:
    top = std::atan(top);
    NEXT_PURE();
L_DEG:
    top = fmath::degChecked(top, f);
    NEXT();
L_RAD:
    top = fmath::radChecked(top, f);
    NEXT();
L_SQRT:
    top = fmath::sqrtNan(top);
    NEXT_PURE();
L_LOG:
    top = fmath::log10Nan(top);
    NEXT_PURE();
L_LN:
    top = fmath::lnNan(top);
    NEXT_PURE();
L_ABS:
    top = std::fabs(top);
    NEXT_PURE();
L_NROOT : {
    // The degree n is the left argument and sits below top; the radicand is top.
    const double n = *--sp;
    top = fmath::nroot(n, top, f);
    NEXT();
}
L_IF2 : {
    // Two-argument if: the condition is below the value, and the else-value is 0.
    const double c = *--sp;
    top = fmath::ifValue(c, top, 0.0);
    NEXT_PURE();
}
L_IF3 : {
    // Three arguments: top is the else-value, below it the then-value, and below that the
    // condition.
    const double a = *--sp;
    const double c = *--sp;
    top = fmath::ifValue(c, a, top);
    NEXT_PURE();
}
L_IF_KK:
    // The condition is on top; both branch values are constants of the instruction.
    top = fmath::ifValue(top, ip->K, ip->K2);
    NEXT_PURE();
L_MIN : {
    // Arguments below the top: sp[-1] is the second-to-last, sp[-(n-1)] the first.
    double result = top;
    const int n = ip->N;
    for (int i = 1; i < n; ++i)
        if (result > sp[-i]) result = sp[-i];
    sp -= n - 1;
    top = result;
    NEXT_PURE();
}
L_MAX : {
    double result = top;
    const int n = ip->N;
    for (int i = 1; i < n; ++i)
        if (result < sp[-i]) result = sp[-i];
    sp -= n - 1;
    top = result;
    NEXT_PURE();
}
L_NULLN:
    // Drops the n-1 stored arguments and replaces the last argument, held in top, with 0.
    sp -= ip->N - 1;
    top = 0.0;
    NEXT_PURE();
L_MEM_LAST:
    // P holds the instance this instruction is bound to; Step's result replaces top.
    top = static_cast<TMemFctLast *>(ip->P)->Step(top);
    NEXT_PURE();
L_MEM_SEQMIN:
    top = static_cast<TMemFctSeqMin *>(ip->P)->Step(top);
    NEXT_PURE();
L_MEM_SEQMAX:
    top = static_cast<TMemFctSeqMax *>(ip->P)->Step(top);
    NEXT_PURE();
L_MEM_COUNT:
    // count takes no argument, so its value is pushed rather than replacing top.
    PUSH(static_cast<TMemFctCount *>(ip->P)->Step());
    NEXT_PURE();
L_MEM_FLOATAVG : {
    // Top is the window length and x, below it, is the value. A window that WindowLength rejects
    // sets OutOfRange and jumps straight to the fault exit.
    const double x = *--sp;
    int window = 0;
    if (!TMemFctFloatAvg::WindowLength(top, window)) {
        f = TEvalFault::OutOfRange;
        goto fault;
    }
    top = static_cast<TMemFctFloatAvg *>(ip->P)->Step(x, window);
    NEXT_PURE();
}
L_MEM_FLOATAVG_K:
    // The window length comes from N, so only the value is on the stack.
    top = static_cast<TMemFctFloatAvg *>(ip->P)->Step(top, ip->N);
    NEXT_PURE();
L_DYNA : {
    const auto &provider = static_cast<TDynaFunctionDefins *>(ip->P)->Provider;
    // A dynamic function with an empty Provider gives 0.
    top = provider ? provider(top) : 0.0;
    NEXT_PURE();
}
L_CALL:
L_CALLOP : {
    // A routine of its own: hand it the real stack, then take the top back.
    *sp++ = top;
    stack.SetCount(static_cast<int>(sp - base));
    stack.ClearFault();
    stack.SetPrevious(previous);
    if (ip->Op == TOp::CALL)
        ip->Fn(*static_cast<TFunctionDefins *>(ip->P), stack, ip->N);
    else
        ip->OpFn(stack);
    if (stack.Fault() != TEvalFault::None) {
        f = stack.Fault();
        goto fault;
    }
    // The new top is reloaded from the last slot. If Count() is 0, the routine also consumed the
    // filler, so the register state restarts empty.
    if (stack.Count() >= 1) {
        sp = base + stack.Count() - 1;
        top = *sp;
    } else {
        sp = base;
        top = 0.0;
    }
    // The shared stack is emptied again because the fast path tracks depth in sp itself.
    stack.SetCount(0);
    NEXT_PURE();
}

fault:
    // On a fault the shared stack is emptied and no value is returned.
    stack.SetCount(0);
    return faulted(f);

#undef CH
#undef NEXT
#undef NEXT_PURE
#undef PUSH
}

} // namespace

namespace
{

// Everything but the prepared fast path: preparing, tracing, malformed programs.
[[gnu::noinline]] TEvalResult interpretSlow(const TProgram &program, double previous,
                                            const TChannelArray &channels,
                                            ISheetSwitcher *sheets)
{
    const TFormulaCode &code = program.Code();
    // An invalid code is prepared first. If tracing is off and the reference path is not
    // requested, Interpret runs again to use the prepared fast path.
    if (!code.Valid()) program.Prepare();
    if (!FormulaTraceOn() && !code.UseReference())
        return TInterpreter::Interpret(program, previous, channels, sheets);
    // Token path: the shared stack starts empty, with the fault cleared and the sheet switcher and
    // ans value set for this run.
    TUPNStack &stack = g_stack;
    stack.SetSheetSwitcher(sheets);
    stack.Clear();
    stack.ClearFault();
    stack.SetPrevious(previous);
    FormulaTrace("## Interpreting");
    return interpretTokens(program, channels, stack);
}

} // namespace

TEvalResult TInterpreter::Interpret(const TProgram &program, double previous,
                                    const TChannelArray &channels, ISheetSwitcher *sheets)
{
    const TFormulaCode &code = program.Code();
    // While tracing, every run takes the token path so each step appears in the trace.
    if (FormulaTraceOn()) [[unlikely]]
        return interpretSlow(program, previous, channels, sheets);
    const char *const chBase = reinterpret_cast<const char *>(channels.data());
    const TInstr *ip = code.Instr.data();
    switch (code.Mode) {
    case TFormulaCode::General:
        // Only this mode runs routines, including sheet, which reads the switcher from the stack;
        // the channel-only modes below call none.
        g_stack.SetSheetSwitcher(sheets);
        return runCode(ip, chBase, previous);
    case TFormulaCode::Channel:
        // A program that is a single channel reference returns that value with no stack work.
        return TEvalResult{true, TEvalFault::None, channelValue(chBase, ip->Ch)};
    case TFormulaCode::ChannelMulAdd: {
        // The scaled channel #n*a+b, most instruments' formula, without dispatch.
        TEvalFault f = TEvalFault::None;
        const double x = channelValue(chBase, ip->Ch);
        const double v = fmath::add(fmath::mul(x, ip->K, f), ip->K2, f);
        if (f != TEvalFault::None) [[unlikely]]
            return faulted(f);
        return TEvalResult{true, TEvalFault::None, v};
    }
    default:
        // Any other mode goes through interpretSlow, which prepares the code if it is not valid.
        return interpretSlow(program, previous, channels, sheets);
    }
}

TEvalResult TInterpreter::Interpret(const TProgram &program, double previous,
                                    ISheetSwitcher *sheets)
{
    return Interpret(program, previous, Terminal().Channels, sheets);
}
