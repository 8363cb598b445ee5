// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "FormulaTestUtil.h"

namespace
{

using ftest::compile;
using ftest::evalFast;
using ftest::evalReference;
using ftest::hub;
using ftest::sameValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

// The channel values feed the tables below: ordinary numbers on 1, 2, 3 and 7, infinity on 8, NaN
// on 9, and 1e308 on 10, so doubling it overflows. Channel 11 holds -8 and channel 12 holds 0;
// unset channels read 0, so "#5*2+1" gives 1. TearDown resets the shared hub and frees memory
// functions that the formulas created.
class Functions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &ch = hub().Channels;
        ch[1].Value = 4;
        ch[2].Value = 0.5;
        ch[3].Value = 12;
        ch[7].Value = 2.5;
        ch[8].Value = kInf;
        ch[9].Value = kNaN;
        ch[10].Value = 1e308;
        ch[11].Value = -8;
        ch[12].Value = 0;
    }
    void TearDown() override
    {
        hub().ResetValues();
        TMemFunction::FreeAll();
    }
};

struct TEvalCase {
    const char *Text;
    double Expected;
    double Tolerance; // 0: exactly (NaN equals NaN)
};

// Rules shown by the table: a comparison involving NaN is false, except /=. In min and max, a NaN
// argument replaces the running value, and the next argument replaces the NaN. For example,
// min(2;#9;1) goes 2, then NaN, then 1. In if, a condition at or below 0.000001 counts as false,
// as do NaN and negatives, and a missing else branch gives 0. Dividing by zero gives NaN rather
// than a fault.
const TEvalCase kEvalCases[] = {
    {"7", 7, 0},
    {"-#7", -2.5, 0},
    {"#1+#2*3", 5.5, 0},
    {"(#1+#2)*3", 13.5, 0},
    {"#1-#2-#3", -8.5, 0},
    {"#3/#1/2", 1.5, 0},
    {"#5*2+1", 1, 0},
    {"#1*2+1", 9, 0},
    {"#1*2-1", 7, 0},
    {"(#1+1)*2+1", 11, 0},
    {"(#1-#2)/#3*100", 29.166666666666668, 0},
    {"100/#1", 25, 0},
    // comparisons
    {"3==3", 1, 0},
    {"3/=3", 0, 0},
    {"2<3", 1, 0},
    {"3<=3", 1, 0},
    {"3>=4", 0, 0},
    {"4>3", 1, 0},
    {"#1==4", 1, 0},
    {"#1/=#1", 0, 0},
    {"#9==#9", 0, 0},
    {"#9/=#9", 1, 0},
    {"#9<1", 0, 0},
    {"#9<=1", 0, 0},
    {"#9>1", 0, 0},
    {"#9>=1", 0, 0},
    {"1<#9", 0, 0},
    {"#9/=1", 1, 0},
    // min / max
    {"min(3;1;2)", 1, 0},
    {"max(3;1;2)", 3, 0},
    {"min(5)", 5, 0},
    {"max(#7)", 2.5, 0},
    {"min(#1;#2;#3)", 0.5, 0},
    {"max(#1;#2;#3)", 12, 0},
    {"min(#9;1)", 1, 0},
    {"min(1;#9)", kNaN, 0},
    {"max(#9;1)", 1, 0},
    {"max(1;#9)", kNaN, 0},
    {"min(2;#9;1)", 1, 0},
    {"max(1;#9;0)", 1, 0},
    // if
    {"if(0;7)", 0, 0},
    {"if(0.000001;7)", 0, 0},
    {"if(0.0000011;7)", 7, 0},
    {"if(1;7;8)", 7, 0},
    {"if(0;7;8)", 8, 0},
    {"if(#9;7;8)", 8, 0},
    {"if(-1;7;8)", 8, 0},
    {"if(#3>10;1;0)", 1, 0},
    {"if(#3>20;1;0)", 0, 0},
    {"if(#1;#2;#3)", 0.5, 0},
    {"if(#12;#2;#3)", 12, 0},
    {"if(#1;#2)", 0.5, 0},
    // power
    {"2^10", 1024, 0},
    {"2^(-1)", 0.5, 0},
    {"0^0", 1, 0},
    {"0^3", 0, 0},
    {"4^0.5", 2, 0},
    {"#1^0.5", 2, 0},
    {"(-2)^3", -8, 0},
    {"(-2)^2", 4, 0},
    {"#11^2", 64, 0},
    {"#11^3", -512, 0},
    {"#9^0", 1, 0},
    {"#9^2", kNaN, 0},
    {"2^#9", kNaN, 0},
    {"#12^2", 0, 0},
    {"#12^0.5", 0, 0},
    {"2^0.5", 1.4142135623730951, 1e-15},
    {"#1^#2", 2, 0},
    {"10^(-2)", 0.01, 1e-17},
    {"#8^2", kInf, 0},
    {"#8^(-1)", 0, 0},
    {"1.5^3", 3.375, 0},
    {"10^(-400)", 0, 0},
    {"(-10)^(-401)", -0.0, 0},
    {"2^31", 2147483648.0, 0},
    {"2^(-3)", 0.125, 0},
    // roots, logarithms, trigonometry
    {"sqrt(16)", 4, 0},
    {"sqrt(#1^2+#2^2)", 4.031128874149275, 1e-15},
    {"sqrt(-1)", kNaN, 0},
    {"sqrt(#9)", kNaN, 0},
    {"sqrt(#8)", kInf, 0},
    {"nroot(3;27)", 3, 1e-15},
    {"nroot(2;-4)", kNaN, 0},
    {"nroot(2;#9)", kNaN, 0},
    {"nroot(2;16)", 4, 1e-15},
    {"nroot(1;5)", 5, 0},
    {"nroot(-1;4)", 0.25, 0},
    {"nroot(3;0)", 0, 0},
    {"log(1000)", 3, 1e-15},
    {"log(0)", kNaN, 0},
    {"log(-1)", kNaN, 0},
    {"ln(eule())", 1, 1e-15},
    {"ln(-1)", kNaN, 0},
    {"ln(0)", kNaN, 0},
    {"ln(#9)", kNaN, 0},
    {"sin(0)", 0, 0},
    {"cos(0)", 1, 0},
    {"tan(0)", 0, 0},
    {"sin(pi()/2)", 1, 1e-15},
    {"arcsin(1)", kPi / 2, 1e-15},
    {"arcsin(2)", kNaN, 0},
    {"arcsin(-1.5)", kNaN, 0},
    {"arccos(1)", 0, 0},
    {"arccos(-2)", kNaN, 0},
    {"arccos(#9)", kNaN, 0},
    {"arctan(1)", kPi / 4, 1e-15},
    {"arctan(#8)", kPi / 2, 1e-15},
    {"deg(pi())", 180, 0},
    {"rad(180)", kPi, 0},
    {"deg(#9)", kNaN, 0},
    {"abs(-3)", 3, 0},
    {"abs(#11)", 8, 0},
    {"abs(#9)", kNaN, 0},
    // constants, null, division
    {"pi()", kPi, 0},
    {"eule()", 2.718281828459045, 0},
    {"null(1;2;3)", 0, 0},
    {"null(#1)+5", 5, 0},
    {"5/0", kNaN, 0},
    {"#1/#12", kNaN, 0},
    {"0/0", kNaN, 0},
    {"#1/#9", kNaN, 0},
    {"1/#8", 0, 0},
    {"1/0*0", kNaN, 0},
    {"(1/0)+1", kNaN, 0},
    {"#8+1", kInf, 0},
    {"#8*2", kInf, 0},
    {"-#8", -kInf, 0},
};

// Every case must compile and run Ok both on the prepared program and on the token-by-token traced
// path. A tolerance of 0 uses sameValue, so "(-10)^(-401)" must give -0.0, not 0.
TEST_F(Functions, TableOfResults)
{
    for (const TEvalCase &c : kEvalCases) {
        SCOPED_TRACE(c.Text);
        auto f = compile(c.Text);
        ASSERT_TRUE(f->Result.Ok) << f->Result.Error;
        for (bool reference : {false, true}) {
            const TEvalResult r = reference ? evalReference(*f) : evalFast(*f);
            ASSERT_TRUE(r.Ok) << (reference ? "reference" : "fast");
            if (c.Tolerance == 0)
                EXPECT_TRUE(sameValue(r.Value, c.Expected))
                    << (reference ? "reference " : "fast ") << ftest::show(r.Value);
            else
                EXPECT_NEAR(r.Value, c.Expected, c.Tolerance);
        }
    }
}

struct TFaultCase {
    const char *Text;
    TEvalFault Fault;
};

// Results past double range are Overflow, for example 1e308*10. A zero root degree or 0 to a
// negative power is ZeroDivide, and a negative base with a fractional exponent is NegativeBase.
// Infinity minus infinity, infinity times 0 and trigonometry of infinity are InvalidOp. A faulting
// argument is not masked, even in an untaken if branch: "if(1;2;10^400)" still overflows.
const TFaultCase kFaultCases[] = {
    {"10^400", TEvalFault::Overflow},
    {"#10*10", TEvalFault::Overflow},
    {"#10+#10", TEvalFault::Overflow},
    {"-#10-#10", TEvalFault::Overflow},
    {"#10/0.5", TEvalFault::Overflow},
    {"#10*2+1", TEvalFault::Overflow},
    {"(#10+0)*2-1", TEvalFault::Overflow},
    {"#10^2", TEvalFault::Overflow},
    {"#10^3", TEvalFault::Overflow},
    {"2^2000.5", TEvalFault::Overflow},
    {"(1/10^200)^(-2)", TEvalFault::Overflow},
    {"deg(#10)", TEvalFault::Overflow},
    {"nroot(0;27)", TEvalFault::ZeroDivide},
    {"nroot(#12;#1)", TEvalFault::ZeroDivide},
    {"(-8)^0.5", TEvalFault::NegativeBase},
    {"#11^(1/3)", TEvalFault::NegativeBase},
    {"0^(-1)", TEvalFault::ZeroDivide},
    {"#12^(-0.5)", TEvalFault::ZeroDivide},
    {"#8-#8", TEvalFault::InvalidOp},
    {"#8*0", TEvalFault::InvalidOp},
    {"#8/#8", TEvalFault::InvalidOp},
    {"sin(#8)", TEvalFault::InvalidOp},
    {"cos(#8)", TEvalFault::InvalidOp},
    {"tan(#8)", TEvalFault::InvalidOp},
    {"1^#8", TEvalFault::InvalidOp},
    {"sheet(#9)", TEvalFault::OutOfRange},
    {"floatavg(#1;#9)", TEvalFault::OutOfRange},
    {"floatavg(#1;2000000)", TEvalFault::OutOfRange},
    {"min(10^400;1)", TEvalFault::Overflow},
    {"if(1;2;10^400)", TEvalFault::Overflow},
};

// Both paths must report not Ok with the listed fault. Memory functions are freed after each case,
// so none pile up across the loop.
TEST_F(Functions, UnguardedArithmeticFaultsEndTheRunWithoutResult)
{
    for (const TFaultCase &c : kFaultCases) {
        SCOPED_TRACE(c.Text);
        auto f = compile(c.Text);
        ASSERT_TRUE(f->Result.Ok) << f->Result.Error;
        for (bool reference : {false, true}) {
            const TEvalResult r = reference ? evalReference(*f) : evalFast(*f);
            EXPECT_FALSE(r.Ok) << (reference ? "reference " : "fast ") << ftest::show(r.Value);
            EXPECT_EQ(r.Fault, c.Fault) << (reference ? "reference" : "fast");
        }
        TMemFunction::FreeAll();
    }
}

// The two count() instances exist in source order, and ResetAll gives them a known start. The
// first runs before #10*10 overflows, once per path, so it reaches 2. The second comes after the
// fault and is never reached, so it stays 0.
TEST_F(Functions, AFaultStopsBeforeLaterMemoryFunctions)
{
    auto f = compile("null(count();#10*10;count())");
    ASSERT_TRUE(f->Result.Ok);
    TMemFunction::ResetAll();
    ASSERT_EQ(TMemFunction::InstanceCount(), 2);
    auto *first = dynamic_cast<TMemFctCount *>(TMemFunction::Instance(0));
    auto *second = dynamic_cast<TMemFctCount *>(TMemFunction::Instance(1));
    EXPECT_FALSE(evalFast(*f).Ok);
    EXPECT_FALSE(evalReference(*f).Ok);
    EXPECT_EQ(first->Value, 2);
    EXPECT_EQ(second->Value, 0);
}

// ans() yields the previous value passed in. Feeding each result back, "ans()+1" gives 1, 2 and 3,
// and a NaN or negative previous value comes back unchanged.
TEST_F(Functions, AnsReturnsThePreviousResult)
{
    auto f = compile("ans()+1");
    ASSERT_TRUE(f->Result.Ok);
    double previous = 0;
    for (int i = 1; i <= 3; ++i) {
        const TEvalResult r = evalFast(*f, previous);
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.Value, i);
        EXPECT_EQ(evalReference(*f, previous).Value, i);
        previous = r.Value;
    }
    auto g = compile("ans()");
    EXPECT_TRUE(sameValue(evalFast(*g, kNaN).Value, kNaN));
    EXPECT_EQ(evalReference(*g, -2.5).Value, -2.5);
}

// date() reads as year*10000 + month*100 + day, and time() as hour*10000 + minute*100 + second, so
// 14:05:09 gives 140509. datetime() is the date times 1000000 plus the time. All three are in
// local time.
TEST_F(Functions, DateAndTimeReadTheLocalClock)
{
    auto dt = compile("datetime()");
    auto d = compile("date()");
    auto t = compile("time()");
    // Retried if the second changes while sampling.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const double vdt = evalFast(*dt).Value;
        const double vd = evalReference(*d).Value;
        const double vt = evalFast(*t).Value;
        const std::time_t after = std::time(nullptr);
        // The samples may straddle a tick of the second, so that attempt is dropped; at most five
        // attempts are made.
        if (before != after) continue;
        std::tm tm{};
        localtime_r(&before, &tm);
        const double date = (tm.tm_year + 1900) * 10000.0 + (tm.tm_mon + 1) * 100.0 + tm.tm_mday;
        const double time = tm.tm_hour * 10000.0 + tm.tm_min * 100.0 + tm.tm_sec;
        EXPECT_EQ(vd, date);
        EXPECT_EQ(vt, time);
        EXPECT_EQ(vdt, date * 1000000.0 + time);
        return;
    }
    FAIL() << "the clock never held still for one second";
}

// A tab strip of three sheets.
class TFakeTabs final : public ISheetSwitcher
{
public:
    // Records every request but switches only for indices 0 to 2. It returns the active index
    // either way, so a refused request leaves the previous sheet in place.
    int ActivateSheet(long long index) override
    {
        Requests.push_back(index);
        if (index >= 0 && index < 3) Active = static_cast<int>(index);
        return Active;
    }
    int Active = 0;
    std::vector<long long> Requests;
};

// sheet(n) requests n minus one, cut to a whole number (3.9 gives 2, -0.5 gives -1), and yields
// the active index plus one. Active carries over between cases. sheet(7) requests 6, which is
// refused, so it stays on 2. sheet(-0.5) is refused and keeps 3 from the case before. null() still
// sends the request but yields 0.
TEST_F(Functions, SheetSwitchesThroughTheTabStrip)
{
    EXPECT_EQ(evalFast(*compile("sheet(2)")).Value, 0); // no tab strip: 0
    TFakeTabs tabs;
    struct {
        const char *Text;
        double Result;
        long long Request;
    } cases[] = {
        {"sheet(2)", 2, 1},     {"sheet(7)", 2, 6}, {"sheet(3.9)", 3, 2},
        {"sheet(-0.5)", 3, -1}, {"sheet(1)", 1, 0}, {"null(sheet(3))", 0, 2},
    };
    for (const auto &c : cases) {
        auto f = compile(c.Text);
        ASSERT_TRUE(f->Result.Ok);
        tabs.Requests.clear();
        EXPECT_EQ(evalFast(*f, 0, &tabs).Value, c.Result) << c.Text;
        ASSERT_EQ(tabs.Requests.size(), 1u);
        EXPECT_EQ(tabs.Requests[0], c.Request) << c.Text;
        tabs.Requests.clear();
        EXPECT_EQ(evalReference(*f, 0, &tabs).Value, c.Result) << c.Text;
        ASSERT_EQ(tabs.Requests.size(), 1u);
        // A run without a switcher after one with it does not reach the old one.
        tabs.Requests.clear();
        EXPECT_EQ(evalFast(*f).Value, 0) << c.Text;
        EXPECT_TRUE(tabs.Requests.empty()) << c.Text;
    }
}

// A provider built from a one-argument lambda takes exactly one argument. Once added to
// DynaFunctionList, its name compiles as a function: #1=4 maps to 100 and #3=12 maps to 200, so
// 100+200*2 gives 500. Two arguments fail to parse, and after Clear the name no longer compiles.
TEST_F(Functions, DynamicFunctionsCallTheirProvider)
{
    TDynaFunctionDefins lut([](double x) { return x < 10 ? 100.0 : 200.0; });
    lut.Name = "kennlinie";
    EXPECT_FALSE(lut.VariableArity);
    EXPECT_EQ(lut.MinCount, 1);
    EXPECT_EQ(lut.MaxCount, 1);
    DynaFunctionList().Add(&lut);
    auto f = compile("kennlinie(#1)+kennlinie(#3)*2");
    ASSERT_TRUE(f->Result.Ok) << f->Result.Error;
    EXPECT_EQ(evalFast(*f).Value, 500);
    EXPECT_EQ(evalReference(*f).Value, 500);
    EXPECT_EQ(compile("kennlinie(1;2)")->Result.Error, "Parser: Wrong number of arguments!");
    DynaFunctionList().Clear();
    EXPECT_FALSE(compile("kennlinie(#1)")->Result.Ok);
}

} // namespace
