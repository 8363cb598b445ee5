// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "FormulaTestUtil.h"

// Counts allocations of this test program while a test asks for it. The replacement
// pairs malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace
{
// Counting is on only around the measured loop. The counter is read after counting is switched off
// on the same thread, so relaxed ordering is used.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

// Counts each call while counting is on. It allocates with malloc, asking for 1 byte when size is
// 0 so each call gets its own non-null pointer, and throws bad_alloc when malloc fails. Every
// delete form below therefore uses free.
void *operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Array allocations go through the counting operator, so they are counted too.
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
// The sized forms ignore the size and free like the unsized ones.
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using ftest::compile;
using ftest::hub;

// Popping an empty stack gives 0.0 and leaves the count at 0. A push beyond Capacity is dropped,
// so after the overflow the top is Capacity-1, the last value accepted.
TEST(UPNStack, PushPopAndTheirLimits)
{
    TUPNStack &s = UPNStack();
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Pop(), 0.0); // empty: 0.0
    EXPECT_EQ(s.Count(), 0);
    s.Push(1.5);
    s.Push(2.5);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Item(1), 1.5);
    EXPECT_EQ(s.Pop(), 2.5);
    EXPECT_EQ(s.Pop(), 1.5);
    for (int i = 0; i < TUPNStack::Capacity; ++i)
        s.Push(i);
    s.Push(-1); // dropped
    EXPECT_EQ(s.Count(), TUPNStack::Capacity);
    EXPECT_EQ(s.Pop(), TUPNStack::Capacity - 1);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}

// With #1 = 4 and #2 = 0.5, the postfix program "#1 #2 3 * +" gives 4 + 0.5*3 = 5.5 on every run
// of both paths. With #2 = 1 it gives 7, and the stack is empty afterwards.
TEST(Interpreter, WorkedExampleAndRepeatedRuns)
{
    hub().Channels[1].Value = 4;
    hub().Channels[2].Value = 0.5;
    auto f = compile("#1+#2*3");
    ASSERT_EQ(ProgramText(f->Program), "#1 #2 3 * +");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ftest::evalFast(*f).Value, 5.5);
        EXPECT_EQ(ftest::evalReference(*f).Value, 5.5);
    }
    hub().Channels[2].Value = 1;
    EXPECT_EQ(ftest::evalFast(*f).Value, 7);
    EXPECT_EQ(UPNStack().Count(), 0);
    hub().ResetValues();
}

// Without a channel array, Interpret reads the hub the program belongs to: 6*7 = 42.
TEST(Interpreter, ReadsTheProgramsHubByDefault)
{
    Terminal().Channels[42].Value = 6;
    auto f = compile("#42*7");
    const TEvalResult r = TInterpreter::Interpret(f->Program, 0);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Value, 42);
    Terminal().Channels[42].Value = 0;
}

TEST(Interpreter, HandBuiltProgramsRunTokenByToken)
{
    TTokenList tokens;
    // "5 -" pops 5 as the right operand and 0.0 for the missing left one, giving 0-5 = -5. The
    // program was never checked by the compiler and ends up on the reference path.
    TProgram program;
    // Too few operands: the missing one pops as 0.0.
    program.Add(tokens.Add<TIntToken>(5));
    program.Add(tokens.Add<TOperatorToken>(opMinus, oprt::Subtract));
    EXPECT_TRUE(program.Code().Valid() == false);
    TEvalResult r = TInterpreter::Interpret(program, 0, hub().Channels);
    EXPECT_TRUE(program.Code().UseReference());
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Value, -5);

    // Two values left: the top one is the result.
    program.Clear();
    program.Add(tokens.Add<TIntToken>(1));
    program.Add(tokens.Add<TIntToken>(2));
    EXPECT_EQ(TInterpreter::Interpret(program, 0, hub().Channels).Value, 2);

    // Nothing at all: 0.0. Strings and operators without routine are skipped.
    program.Clear();
    program.Add(tokens.Add<TStringToken>("x"));
    program.Add(tokens.Add<TOperatorToken>(opBracketOpen, nullptr));
    r = TInterpreter::Interpret(program, 0, hub().Channels);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Value, 0);

    // More than 1000 values: the stack keeps the first 1000.
    program.Clear();
    // Values 0 to 999 are kept and 1000 to 1199 are dropped, so the top, 999, is the result.
    for (int i = 0; i < 1200; ++i)
        program.Add(tokens.Add<TIntToken>(i));
    r = TInterpreter::Interpret(program, 0, hub().Channels);
    EXPECT_EQ(r.Value, 999);
}

// max(1;...;1200) keeps only the first 1000 arguments on the stack, so it gives 1000 and the
// program uses the reference path. max over channels #0 to #499, with only #321 set to 7, fits,
// stays on the fast path and gives 7.
TEST(Interpreter, ManyArgumentsBeyondTheFastStack)
{
    // 1200 arguments: more than the stack holds, so the lost ones read as 0.
    std::string text = "max(";
    for (int i = 0; i < 1200; ++i)
        text += (i ? ";" : "") + std::to_string(i + 1);
    text += ")";
    auto f = compile(text);
    ASSERT_TRUE(f->Result.Ok);
    EXPECT_TRUE(f->Program.Code().UseReference());
    EXPECT_EQ(ftest::evalFast(*f).Value, 1000);

    // 500 arguments fit.
    text = "max(";
    for (int i = 0; i < 500; ++i)
        text += (i ? ";#" : "#") + std::to_string(i);
    text += ")";
    hub().Channels[321].Value = 7;
    auto g = compile(text);
    ASSERT_TRUE(g->Result.Ok);
    EXPECT_FALSE(g->Program.Code().UseReference());
    EXPECT_EQ(ftest::evalFast(*g).Value, 7);
    EXPECT_EQ(ftest::evalReference(*g).Value, 7);
    hub().ResetValues();
}

TEST(Interpreter, EvaluationAllocatesNothing)
{
    TMemFunction::FreeAll();
    hub().Channels[1].Value = 3;
    hub().Channels[2].Value = 4;
    hub().Channels[3].Value = 12;
    TDynaFunctionDefins lut([](double x) { return x * 2; });
    lut.Name = "lut";
    DynaFunctionList().Add(&lut);
    const char *texts[] = {
        "#5*2+1",
        "min(#1;#2;#3)",
        "if(#3>10;1;0)",
        "(#1-#2)/#3*100",
        "sqrt(#1^2+#2^2)",
        "floatavg(#1;10)",
        "floatavg(#1;#2)",
        "last(#1)+count()",
        "seqmin(#1)-seqmax(#2)",
        "lut(#1)",
        "nroot(3;#1)+sin(#2)^2.5",
        "sheet(1)",
        "null(ans();datetime())",
    };
    std::vector<std::unique_ptr<ftest::TFormula>> formulas;
    for (const char *t : texts) {
        formulas.push_back(compile(t));
        ASSERT_TRUE(formulas.back()->Result.Ok) << t;
    }
    TMemFunction::ResetAll();
    // One run of each formula first, so one-time sizing happens before counting. Then 1000 rounds
    // of the 13 formulas must allocate nothing. The running sum is passed as the previous value
    // that ans() reads.
    for (auto &f : formulas) // the window of floatavg(#1;#2) is sized by its first run
        ftest::evalFast(*f);
    g_allocations = 0;
    g_counting = true;
    double sum = 0;
    for (int i = 0; i < 1000; ++i) {
        hub().Channels[1].Value = i;
        for (auto &f : formulas)
            sum += TInterpreter::Interpret(f->Program, sum, hub().Channels).Value;
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    DynaFunctionList().Clear();
    TMemFunction::FreeAll();
    hub().ResetValues();
}

// Uses a separate hub; the receive thread holds its HubLock while writing #7 and interpreting.
// count() gives i on the i-th run, so each result is 2i + i = 3i. The 101st run, with #7 left at
// 100, gives 200 + 101.
TEST(Interpreter, RunsOnAReceiveThreadUnderTheHubLock)
{
    TTerminal local;
    auto f = compile("#7*2+count()");
    TMemFunction::ResetAll();
    std::thread receiver([&] {
        for (int i = 1; i <= 100; ++i) {
            std::lock_guard<std::recursive_mutex> lock(local.HubLock);
            local.Channels[7].Value = i;
            const TEvalResult r = TInterpreter::Interpret(f->Program, 0, local.Channels);
            EXPECT_EQ(r.Value, 3 * i);
        }
    });
    receiver.join();
    std::lock_guard<std::recursive_mutex> lock(local.HubLock);
    EXPECT_EQ(TInterpreter::Interpret(f->Program, 0, local.Channels).Value, 200 + 101);
    TMemFunction::FreeAll();
}

} // namespace
