// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/uFormulaCode.h"

#include "formula/udynamicfunctions.h"
#include "formula/uFormulaMath.h"
#include "formula/uFormulaOps.h"
#include "formula/ULexer.h"
#include "formula/uMemFunctions.h"

using formulacode::TInstr;
using formulacode::TOp;

namespace
{

// The binary operators in the order of ZD_BIN_OPS; each has six consecutive modes.
enum TBin { bEQ, bNE, bLE, bLT, bGE, bGT, bADD, bSUB, bMUL, bDIV, bPOW, bNone };
// Where the operands are: S both on the stack, K stack left and constant right, C stack left and
// channel right, CK channel left and constant right, CC two channels, KC constant left and channel
// right.
enum TMode { mS, mK, mC, mCK, mCC, mKC };

TOp binOp(TBin b, TMode m)
{
    // This relies on TOp listing each operator's six modes in a row from EQ_S, in TBin order: bADD
    // (6) with mCK (3) gives EQ_S+39.
    return static_cast<TOp>(static_cast<int>(TOp::EQ_S) + 6 * static_cast<int>(b) + m);
}

TBin binOf(TOperatorRoutine r)
{
    // A routine outside this list gives bNone, which binary() turns into a generic CALLOP.
    if (r == oprt::Equal) return bEQ;
    if (r == oprt::NotEqual) return bNE;
    if (r == oprt::LessEqual) return bLE;
    if (r == oprt::Less) return bLT;
    if (r == oprt::GreaterEqual) return bGE;
    if (r == oprt::Greater) return bGT;
    if (r == oprt::Add) return bADD;
    if (r == oprt::Subtract) return bSUB;
    if (r == oprt::Multiply) return bMUL;
    if (r == oprt::Divide) return bDIV;
    if (r == oprt::Power) return bPOW;
    return bNone;
}

double evalBin(TBin b, double l, double r, TEvalFault &f)
{
    // Arithmetic used for folding constants at build time; faults are reported through f.
    switch (b) {
    case bEQ:
        return fmath::eq(l, r, f);
    case bNE:
        return fmath::ne(l, r, f);
    case bLE:
        return fmath::le(l, r, f);
    case bLT:
        return fmath::lt(l, r, f);
    case bGE:
        return fmath::ge(l, r, f);
    case bGT:
        return fmath::gt(l, r, f);
    case bADD:
        return fmath::add(l, r, f);
    case bSUB:
        return fmath::sub(l, r, f);
    case bMUL:
        return fmath::mul(l, r, f);
    case bDIV:
        return fmath::div(l, r, f);
    case bPOW:
        return fmath::pow(l, r, f);
    default:
        return 0;
    }
}

// A pure one-argument built-in: its instruction and its arithmetic for folding.
struct TUnaryFn {
    // Routine identifies the built-in, Op is its instruction, and Eval computes it for a constant
    // argument.
    TFunctionRoutine Routine;
    TOp Op;
    double (*Eval)(double, TEvalFault &);
};

double evAsin(double x, TEvalFault &)
{
    // These adapt helpers to the (double, TEvalFault&) signature and never set the fault.
    return fmath::arcsin(x);
}
double evAcos(double x, TEvalFault &)
{
    return fmath::arccos(x);
}
double evAtan(double x, TEvalFault &)
{
    return std::atan(x);
}
double evSqrt(double x, TEvalFault &)
{
    return fmath::sqrtNan(x);
}
double evLog(double x, TEvalFault &)
{
    return fmath::log10Nan(x);
}
double evLn(double x, TEvalFault &)
{
    return fmath::lnNan(x);
}
double evAbs(double x, TEvalFault &)
{
    return std::fabs(x);
}

// Matched only when the call has exactly one argument.
const TUnaryFn kUnary[] = {
    {fct::Sin, TOp::SIN, fmath::sin},
    {fct::Cos, TOp::COS, fmath::cos},
    {fct::Tan, TOp::TAN, fmath::tan},
    {fct::ArcSin, TOp::ASIN, evAsin},
    {fct::ArcCos, TOp::ACOS, evAcos},
    {fct::ArcTan, TOp::ATAN, evAtan},
    {fct::Deg, TOp::DEG, fmath::degChecked},
    {fct::Rad, TOp::RAD, fmath::radChecked},
    {fct::Sqrt, TOp::SQRT, evSqrt},
    {fct::Log, TOp::LOG, evLog},
    {fct::Ln, TOp::LN, evLn},
    {fct::Abs, TOp::ABS, evAbs},
};

uint32_t channelOffset(int32_t channel)
{
    // Byte offset of a channel in an array of TKanal; depthOk has already limited channels to
    // 0..ChannelCount-1. Channel 3 gives 3*sizeof(TKanal).
    return static_cast<uint32_t>(channel) * static_cast<uint32_t>(sizeof(TKanal));
}

class TBuilder
{
public:
    explicit TBuilder(std::vector<TInstr> &out) : m_out(out) {}

    void token(const TToken *t);

private:
    TInstr &emit(TOp op)
    {
        // The returned reference is valid only until the next push onto m_out.
        m_out.push_back(TInstr{});
        m_out.back().Op = op;
        return m_out.back();
    }
    bool lastIs(TOp op, size_t back = 1) const
    {
        // back counts from the end: 1 is the last instruction, 2 the one before it.
        return m_out.size() >= back && m_out[m_out.size() - back].Op == op;
    }
    TInstr &last(size_t back = 1) { return m_out[m_out.size() - back]; }

    void binary(TBin b, TOperatorRoutine routine);
    void function(const TFunctionToken &f);
    bool memory(TFunctionDefins *self);

    std::vector<TInstr> &m_out;
};

void TBuilder::token(const TToken *t)
{
    switch (t->Kind) {
    case TToken::kInt:
        emit(TOp::PUSH_K).K = static_cast<const TIntToken *>(t)->Value;
        return;
    case TToken::kReal:
        emit(TOp::PUSH_K).K = static_cast<const TRealToken *>(t)->Value;
        return;
    case TToken::kChannel:
        emit(TOp::PUSH_C).Ch = channelOffset(static_cast<const TChannelToken *>(t)->Channel);
        return;
    case TToken::kOperator: {
        const auto *op = static_cast<const TOperatorToken *>(t);
        // An operator without a routine does no arithmetic and becomes a no-op.
        if (op->Routine == nullptr)
            emit(TOp::NOP);
        else
            binary(binOf(op->Routine), op->Routine);
        return;
    }
    case TToken::kFunction:
        function(*static_cast<const TFunctionToken *>(t));
        return;
    default:
        return;
    }
}

void TBuilder::binary(TBin b, TOperatorRoutine routine)
{
    // A peephole on the tail of m_out: pushes of constants and channels just emitted are merged
    // into the operator's instruction.
    if (b == bNone) {
        emit(TOp::CALLOP).OpFn = routine;
        return;
    }
    // "2 3 +" folds to a single PUSH_K 5; a fault leaves both pushes so the run reports it.
    if (lastIs(TOp::PUSH_K) && lastIs(TOp::PUSH_K, 2)) {
        TEvalFault f = TEvalFault::None;
        const double v = evalBin(b, last(2).K, last().K, f);
        if (f == TEvalFault::None) { // faults stay for the run to report
            m_out.pop_back();
            last().K = v;
            return;
        }
    }
    if (lastIs(TOp::PUSH_K)) {
        const double k = last().K;
        // x*a+b and x*a-b: the usual scaling, as one instruction (x-b == x+(-b) exactly).
        if ((b == bADD || b == bSUB) && (lastIs(TOp::MUL_K, 2) || lastIs(TOp::MUL_CK, 2))) {
            m_out.pop_back();
            last().Op = last().Op == TOp::MUL_K ? TOp::MULADD : TOp::C_MULADD;
            last().K2 = b == bADD ? k : -k;
            return;
        }
        if (lastIs(TOp::PUSH_C, 2)) {
            m_out.pop_back();
            // "#1 2 ^" becomes C_SQR; any other power stays a general channel-constant operation.
            last().Op = (b == bPOW && k == 2.0) ? TOp::C_SQR : binOp(b, mCK);
            last().K = k;
            return;
        }
        // The PUSH_K is rewritten in place and keeps its K as the right operand.
        last().Op = (b == bPOW && k == 2.0) ? TOp::SQR : binOp(b, mK);
        return;
    }
    if (lastIs(TOp::PUSH_C)) {
        const uint32_t ch = last().Ch;
        if (lastIs(TOp::PUSH_C, 2)) {
            m_out.pop_back();
            last().Op = binOp(b, mCC);
            last().Ch2 = ch;
            return;
        }
        // The constant pushed before the channel becomes the left operand; Ch is set from the
        // channel push just removed.
        if (lastIs(TOp::PUSH_K, 2)) {
            m_out.pop_back();
            last().Op = binOp(b, mKC);
            last().Ch = ch;
            return;
        }
        last().Op = binOp(b, mC);
        return;
    }
    // Both operands come from the stack.
    emit(binOp(b, mS));
}

bool TBuilder::memory(TFunctionDefins *self)
{
    auto *inst = dynamic_cast<TMemFunction *>(self);
    // Returning false lets function() go on to the dynamic and generic CALL cases.
    if (inst == nullptr) return false;
    if (dynamic_cast<TMemFctLast *>(inst) != nullptr) {
        emit(TOp::MEM_LAST).P = inst;
    } else if (dynamic_cast<TMemFctSeqMin *>(inst) != nullptr) {
        emit(TOp::MEM_SEQMIN).P = inst;
    } else if (dynamic_cast<TMemFctSeqMax *>(inst) != nullptr) {
        emit(TOp::MEM_SEQMAX).P = inst;
    } else if (dynamic_cast<TMemFctCount *>(inst) != nullptr) {
        emit(TOp::MEM_COUNT).P = inst;
    } else if (auto *avg = dynamic_cast<TMemFctFloatAvg *>(inst)) {
        int window = 0;
        // A constant window folds the PUSH_K into MEM_FLOATAVG_K with the window length from
        // WindowLength; otherwise the window is read from the stack at run time.
        if (lastIs(TOp::PUSH_K) && TMemFctFloatAvg::WindowLength(last().K, window)) {
            // A constant window: its buffer is reserved now, so no run allocates it.
            avg->Buffer.reserve(static_cast<size_t>(window));
            last().Op = TOp::MEM_FLOATAVG_K;
            last().N = window;
            last().P = avg;
        } else {
            emit(TOp::MEM_FLOATAVG).P = avg;
        }
    } else {
        return false;
    }
    return true;
}

void TBuilder::function(const TFunctionToken &f)
{
    const TFunctionRoutine r = f.Eval.Routine;
    const int n = f.ArgCount;
    if (r == nullptr) {
        emit(TOp::NOP);
        return;
    }
    // A constant argument is folded: abs(-3) becomes PUSH_K 3. A faulting argument still emits the
    // instruction.
    for (const TUnaryFn &u : kUnary) {
        if (r != u.Routine || n != 1) continue;
        if (lastIs(TOp::PUSH_K)) {
            TEvalFault fault = TEvalFault::None;
            const double v = u.Eval(last().K, fault);
            if (fault == TEvalFault::None) {
                last().K = v;
                return;
            }
        }
        emit(u.Op);
        return;
    }
    if (r == fct::Pi && n == 0) {
        emit(TOp::PUSH_K).K = fmath::Pi;
    } else if (r == fct::Eule && n == 0) {
        emit(TOp::PUSH_K).K = fmath::Eule;
    } else if (r == fct::Ans && n == 0) {
        emit(TOp::ANS);
    } else if ((r == fct::Min || r == fct::Max) && n >= 1) {
        // For n == 1 nothing is emitted, leaving the single argument on the stack.
        if (n > 1) // one argument is its own minimum
            emit(r == fct::Min ? TOp::MIN : TOp::MAX).N = n;
    } else if (r == fct::If && (n == 2 || n == 3)) {
        // "if(c;a;b)" with constant a and b becomes c then IF_KK with K=a, K2=b; with two
        // arguments the missing branch is 0.
        if (n == 3 && lastIs(TOp::PUSH_K) && lastIs(TOp::PUSH_K, 2)) {
            const double b = last().K;
            m_out.pop_back();
            last().Op = TOp::IF_KK;
            last().K2 = b;
        } else if (n == 2 && lastIs(TOp::PUSH_K)) {
            last().Op = TOp::IF_KK;
            last().K2 = 0.0;
        } else {
            emit(n == 3 ? TOp::IF3 : TOp::IF2);
        }
    } else if (r == fct::NRoot && n == 2) {
        emit(TOp::NROOT);
    } else if (r == fct::Null && n >= 1) {
        // Arguments are on the stack; N tells the instruction how many.
        emit(TOp::NULLN).N = n;
    } else if (r == MemFunctionEval && memory(f.Eval.Self)) {
        // emitted by memory()
    } else if (r == DynaFunctionEval && n == 1) {
        emit(TOp::DYNA).P = f.Eval.Self;
    } else {
        // Anything else, including a memory function memory() does not recognise, is a generic
        // call with its routine, instance and argument count.
        TInstr &call = emit(TOp::CALL);
        call.Fn = r;
        call.P = f.Eval.Self;
        call.N = n;
    }
}

// Stack depth of the token-by-token run; false for programs the fast path must not
// run (channel out of range, a pop from an empty stack, deeper than its stack,
// not exactly one value left).
bool depthOk(const std::vector<TToken *> &program)
{
    int depth = 0;
    for (const TToken *t : program) {
        int pops = 0;
        int pushes = 0;
        switch (t->Kind) {
        case TToken::kInt:
        case TToken::kReal:
            pushes = 1;
            break;
        case TToken::kChannel: {
            const int32_t ch = static_cast<const TChannelToken *>(t)->Channel;
            if (ch < 0 || ch >= ChannelCount) return false;
            pushes = 1;
            break;
        }
        case TToken::kOperator:
            if (static_cast<const TOperatorToken *>(t)->Routine != nullptr) {
                pops = 2;
                pushes = 1;
            }
            break;
        case TToken::kFunction: {
            const auto *f = static_cast<const TFunctionToken *>(t);
            if (f->Eval) {
                pops = f->ArgCount;
                pushes = 1;
            }
            break;
        }
        default:
            break;
        }
        // "#1 #2 +" goes to depths 1, 2, 1 and passes; "+" alone would pop from an empty stack and
        // fail.
        if (pops < 0 || depth < pops) return false;
        depth += pushes - pops;
        // The fast path keeps the top value in a register plus one spare slot.
        if (depth >= TUPNStack::Capacity) return false;
    }
    return depth == 1;
}

} // namespace

void BuildFormulaCode(const std::vector<TToken *> &program, TFormulaCode &code)
{
    code.Instr.clear();
    // A program that fails the depth check gets no instructions and is marked Reference.
    if (!depthOk(program)) {
        code.Mode = TFormulaCode::Reference;
        return;
    }
    TBuilder builder(code.Instr);
    for (const TToken *t : program)
        builder.token(t);
    // END terminates the instruction list.
    code.Instr.push_back(TInstr{});
    code.Instr.back().Op = TOp::END;
    code.Instr.shrink_to_fit();
    code.Mode = TFormulaCode::General;
    // "#5" alone (PUSH_C plus END) and "#1*a+b" (C_MULADD plus END) get modes of their own.
    if (code.Instr.size() == 2 && code.Instr[0].Op == TOp::PUSH_C)
        code.Mode = TFormulaCode::Channel;
    else if (code.Instr.size() == 2 && code.Instr[0].Op == TOp::C_MULADD)
        code.Mode = TFormulaCode::ChannelMulAdd;
}
