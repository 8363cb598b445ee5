// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "FormulaTestUtil.h"

namespace
{

using ftest::compile;
using ftest::hub;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs one formula over a sequence of values of channel 1 (and optionally channel 2),
// once on the fast path and once token by token, after the reset that ends every
// recompile; both must give `expected`.
void expectSequence(const char *text, const std::vector<double> &ch1,
                    const std::vector<double> &expected, const std::vector<double> &ch2 = {})
{
    // Each formula runs twice, first on the fast path and then through the reference evaluation,
    // with a fresh compile each time.
    for (bool reference : {false, true}) {
        SCOPED_TRACE(std::string(text) + (reference ? " (reference)" : " (fast)"));
        // Dropping every memory-function instance left from the previous pass means each pass
        // holds only the instances this compile creates.
        TMemFunction::FreeAll();
        auto f = compile(text);
        ASSERT_TRUE(f->Result.Ok) << f->Result.Error;
        // Memory stays zero between creation and the first reset, so the expectations depend on
        // ResetAll. For example, seqmin only reads +inf before its first number because of this
        // reset.
        TMemFunction::ResetAll();
        for (size_t i = 0; i < ch1.size(); ++i) {
            hub().Channels[1].Value = ch1[i];
            // The second channel is written only when values are given, and then it must be as
            // long as ch1.
            if (!ch2.empty()) hub().Channels[2].Value = ch2[i];
            const TEvalResult r = reference ? ftest::evalReference(*f) : ftest::evalFast(*f);
            ASSERT_TRUE(r.Ok);
            // sameValue is used instead of plain equality because some expectations are NaN, which
            // never compares equal to itself.
            EXPECT_TRUE(ftest::sameValue(r.Value, expected[i]))
                << "step " << i << ": " << ftest::show(r.Value);
        }
    }
    // Later tests must find no instances and reset channel values.
    TMemFunction::FreeAll();
    hub().ResetValues();
}

TEST(MemFunctions, Sequences)
{
    const double inf = std::numeric_limits<double>::infinity();
    // last returns the value of the previous step and 0 on the first, so the inputs 5, 7, 4 give
    // 0, 5, 7.
    expectSequence("last(#1)", {5, 7, 4}, {0, 5, 7});
    // z is expected to behave exactly like last.
    expectSequence("z(#1)", {5, 7, 4}, {0, 5, 7});
    expectSequence("#1-last(#1)", {5, 7, 4}, {5, 2, -3});
    expectSequence("seqmin(#1)", {5, 7, 4}, {5, 5, 4});
    expectSequence("seqmax(#1)", {5, 7, 4}, {5, 7, 7});
    expectSequence("count()", {5, 7, 4}, {1, 2, 3});
    // Each count() in a formula is a separate instance, so two of them count 1, 2, 3 each and sum
    // to 2, 4, 6.
    expectSequence("count()+count()", {5, 7, 4}, {2, 4, 6});
    // NaN inputs are skipped. Before the first number seqmin reads +inf and seqmax reads -inf.
    expectSequence("seqmin(#1)", {kNaN, 3, kNaN}, {inf, 3, 3});
    expectSequence("seqmax(#1)", {kNaN, -3, kNaN}, {-inf, -3, -3});
    // last keeps a NaN as it arrives, so the second step returns it.
    expectSequence("last(#1)", {kNaN, 1}, {0, kNaN});
    // The window starts as four zero slots and the sum is always divided by 4: 4/4=1, then
    // (4+8)/4=3.
    expectSequence("floatavg(#1;4)", {4, 8}, {1, 3});
    // Later steps: (4+8+4)/4=4, then 24/4=6. At step five the oldest 4 is replaced by a new 4, so
    // the result stays 24/4=6.
    expectSequence("floatavg(#1;4)", {4, 8, 4, 8, 4}, {1, 3, 4, 6, 6});
    expectSequence("floatavg(#1;1)", {5, 7, 4}, {5, 7, 4});
    // A window length of zero or below yields 0.
    expectSequence("floatavg(#1;0)", {5, 7, 4}, {0, 0, 0});
    expectSequence("floatavg(#1;-3)", {5, 7}, {0, 0});
    // The length 2.9 is truncated to 2: 4/2=2, then (4+8)/2=6.
    expectSequence("floatavg(#1;2.9)", {4, 8}, {2, 6});
    // The window follows its argument: a new length restarts the window.
    expectSequence("floatavg(#1;#2)", {4, 8, 6, 2}, {1, 3, 3, 4}, {4, 4, 2, 2});
    // Length 0 gives 0. Length 4 then starts an empty window, so the earlier 4 is lost and the
    // result is 8/4=2.
    expectSequence("floatavg(#1;#2)", {4, 8}, {0, 2}, {0, 4});
    // Every argument is evaluated, the unchosen branch of if included.
    expectSequence("if(count()>2;count();0)", {1, 1, 1}, {0, 0, 3});
    expectSequence("null(count())", {1, 1}, {0, 0});
    // The leading minus multiplies by -1, so the first step gives -1*0 = -0.0.
    expectSequence("-last(#1)", {5, 7}, {-0.0, -5});
}

TEST(MemFunctions, NullStillAdvancesTheCounter)
{
    TMemFunction::FreeAll();
    auto f = compile("null(count())");
    ASSERT_TRUE(f->Result.Ok);
    TMemFunction::ResetAll();
    // Instance 0 is the only instance, the count created by this compile.
    auto *count = dynamic_cast<TMemFctCount *>(TMemFunction::Instance(0));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(ftest::evalFast(*f).Value, 0);
    EXPECT_EQ(ftest::evalReference(*f).Value, 0);
    // Two evaluations advanced the counter twice, although null hid its value both times.
    EXPECT_EQ(count->Value, 2);
    TMemFunction::FreeAll();
}

TEST(MemFunctions, ResetAllStartsEveryInstanceAfresh)
{
    TMemFunction::FreeAll();
    auto c = compile("count()");
    auto m = compile("seqmax(#1)");
    auto a = compile("floatavg(#1;2)");
    // The three compiles share one global instance list, numbered in creation order 0, 1, 2.
    ASSERT_EQ(TMemFunction::InstanceCount(), 3);
    // Between creation and the first reset the memory is zero.
    hub().Channels[1].Value = -5;
    EXPECT_EQ(ftest::evalFast(*m).Value, 0);
    TMemFunction::ResetAll();
    for (double v : {3.0, 9.0, 1.0}) {
        hub().Channels[1].Value = v;
        ftest::evalFast(*c);
        ftest::evalFast(*m);
        ftest::evalFast(*a);
    }
    auto *avg = dynamic_cast<TMemFctFloatAvg *>(TMemFunction::Instance(2));
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(avg->Size, 2);
    // Index points at the slot written next and wraps at Size. Three writes starting at 0 leave it
    // at 1, 0 and then 1.
    EXPECT_EQ(avg->Index, 1);

    TMemFunction::ResetAll();
    hub().Channels[1].Value = 2;
    // After the reset, count restarts at 1 and seqmax forgets the earlier 9.
    EXPECT_EQ(ftest::evalFast(*c).Value, 1);
    EXPECT_EQ(ftest::evalFast(*m).Value, 2);
    // Size and index stay; the zeroed buffer restarts the average.
    EXPECT_EQ(avg->Size, 2);
    // Only 2 is in the zeroed window of 2, giving 2/2=1. The write at slot 1 wraps Index back to
    // 0.
    EXPECT_EQ(ftest::evalFast(*a).Value, 1);
    EXPECT_EQ(avg->Index, 0);
    hub().ResetValues();
    TMemFunction::FreeAll();
}

TEST(MemFunctions, FactoriesAndInstanceList)
{
    const std::vector<TMemFunctionDefins *> &list = MemFunctionList();
    const char *names[] = {"last", "z", "seqmin", "seqmax", "count", "floatavg"};
    const int counts[] = {1, 1, 1, 1, 0, 2};
    // The list order is fixed: count takes no argument and floatavg takes two.
    ASSERT_EQ(list.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i]->Name, names[i]);
        EXPECT_EQ(list[i]->MinCount, counts[i]);
        EXPECT_FALSE(list[i]->VariableArity);
    }
    TMemFunction::FreeAll();
    // Each NewInstance makes a distinct object and appends it to the global instance list.
    TMemFunction *a = list[5]->NewInstance();
    TMemFunction *b = list[5]->NewInstance();
    EXPECT_NE(a, b);
    EXPECT_EQ(TMemFunction::InstanceCount(), 2);
    EXPECT_EQ(TMemFunction::Instance(0), a);
    EXPECT_EQ(a->Name, "floatavg");
    EXPECT_EQ(a->MinCount, 2);
    // All instances share the routine MemFunctionEval, and Self carries the instance it works on.
    EXPECT_EQ(a->Eval.Routine, MemFunctionEval);
    EXPECT_EQ(a->Eval.Self, a);

    // The instance's routine works on the shared stack.
    TUPNStack &s = UPNStack();
    s.Clear();
    s.Push(10);
    s.Push(2);
    // Window 2 over the fresh buffer: the call pops 10 and 2 and pushes 10/2=5.
    a->Eval(s, 2);
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Pop(), 5);
    TMemFunction::FreeAll();
    EXPECT_EQ(TMemFunction::InstanceCount(), 0);
}

TEST(MemFunctions, AConstantWindowIsReservedAtCompileTime)
{
    TMemFunction::FreeAll();
    auto f = compile("floatavg(#1;500)");
    ASSERT_TRUE(f->Result.Ok);
    auto *avg = dynamic_cast<TMemFctFloatAvg *>(TMemFunction::Instance(0));
    ASSERT_NE(avg, nullptr);
    // A constant window length reserves buffer space at compile time, while Size stays 0 until the
    // first evaluation.
    EXPECT_GE(avg->Buffer.capacity(), 500u);
    EXPECT_EQ(avg->Size, 0);
    TMemFunction::FreeAll();
}

} // namespace
