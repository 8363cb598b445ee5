// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "FormulaTestUtil.h"

namespace
{

using ftest::compile;
using ftest::hub;

// Pieces of the formula language, from single characters to whole calls, so that
// the random texts reach deep into the parser as well as into its error paths.
const char *const kPieces[] = {
    "0",       "1",          "2",           "7",       "10",    "255",        "0,5",
    "1.25",    "2147483647", "99999999999", "1.2.3",   "#",     "#0",         "#1",
    "#2",      "#3",         "#8",          "#9",      "#999",  "#1000",      "#",
    "# ",      "+",          "-",           "*",       "/",     "^",          "==",
    "=",       "/=",         "<",           "<=",      ">",     ">=",         ",",
    ";",       "(",          ")",           "(",       ")",     "(",          ")",
    ";",       "'",          "\"",          "'ab'",    "/'",    " ",          "\t",
    "min(",    "max(",       "pi()",        "sheet(",  "if(",   "sin(",       "cos(",
    "tan(",    "arcsin(",    "arccos(",     "arctan(", "deg(",  "rad(",       "sqrt(",
    "nroot(",  "eule()",     "log(",        "ln(",     "abs(",  "datetime()", "date()",
    "time()",  "null(",      "ans()",       "last(",   "z(",    "seqmin(",    "seqmax(",
    "count()", "floatavg(",  "lut(",        "SIN(",    "sinus", "x",          "\n",
    "!",
};

std::string randomText(std::mt19937 &rng)
{
    // Any piece may be chosen each time, and repeats are allowed.
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<size_t> length(1, 255);
    // A length limit from 1 to 255 is drawn once per text.
    const size_t limit = length(rng);
    std::string text;
    for (;;) {
        const std::string p = kPieces[piece(rng)];
        // Building stops at the first piece that would pass the limit. The text can therefore fall
        // short of the limit, or be empty if the first piece is already too long.
        if (text.size() + p.size() > limit) break;
        text += p;
    }
    return text;
}

// Mostly well-formed formulas: expressions over the same pieces, built by grammar.
std::string randomFormula(std::mt19937 &rng, int depth)
{
    // 14 cases are drawn: 0 to 2 give an atom, 3 to 5 a binary operator, and 6 to 13 brackets,
    // minus, or calls.
    std::uniform_int_distribution<int> pick(0, 13);
    const char *ops[] = {"+", "-", "*", "/", "^", "==", "/=", "<", "<=", ">", ">="};
    const char *unary[] = {"sin",  "cos", "tan",    "arcsin", "arccos", "arctan",
                           "deg",  "rad", "sqrt",   "log",    "ln",     "abs",
                           "last", "z",   "seqmin", "seqmax", "lut"};
    const char *atoms[] = {"0",  "1",  "2",  "3",  "0,5",  "10",     "400",   "#0",     "#1",
                           "#2", "#3", "#8", "#9", "pi()", "eule()", "ans()", "count()"};
    // Past depth 4 only atoms are produced, which bounds the recursion and the text length.
    const int k = depth > 4 ? 0 : pick(rng);
    // Each sub() draws from the same generator, so the order of calls decides the text.
    auto sub = [&] { return randomFormula(rng, depth + 1); };
    switch (k) {
    case 0:
    case 1:
    case 2:
        return atoms[std::uniform_int_distribution<size_t>(0, std::size(atoms) - 1)(rng)];
    case 3:
    case 4:
    case 5:
        return sub() + ops[std::uniform_int_distribution<size_t>(0, std::size(ops) - 1)(rng)] +
               sub();
    case 6:
        return "(" + sub() + ")";
    case 7:
        // The minus always follows '(', where the parser accepts it.
        return "(-" + sub() + ")";
    case 8:
        return std::string(
                   unary[std::uniform_int_distribution<size_t>(0, std::size(unary) - 1)(rng)]) +
               "(" + sub() + ")";
    case 9:
        return "min(" + sub() + ";" + sub() + ";" + sub() + ")";
    case 10:
        return "max(" + sub() + ";" + sub() + ")";
    case 11:
        return "if(" + sub() + ";" + sub() + (k % 2 ? ";" + sub() : "") + ")";
    case 12:
        return "nroot(" + sub() + ";" + sub() + ")";
    default:
        // Case 13 and any other value build floatavg with a computed window length.
        return "floatavg(" + sub() + ";" + sub() + ")";
    }
}

void setRandomChannels(std::mt19937 &rng)
{
    // Extreme inputs: signed zeros, near-overflow and tiny numbers, infinity, NaN, and 2^31.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.5,
                             3.0,
                             -8.0,
                             1e308,
                             -1e308,
                             1e-308,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             2147483648.0,
                             1000.0};
    std::uniform_int_distribution<size_t> pick(0, std::size(values) - 1);
    // These are the channel numbers that the pieces and atoms refer to.
    for (int ch : {0, 1, 2, 3, 8, 9, 999})
        hub().Channels[static_cast<size_t>(ch)].Value = values[pick(rng)];
}

bool readsTheClock(const std::string &text)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The check ignores case, so DATE( is caught as well as date(.
    return lower.find("date") != std::string::npos || lower.find("time") != std::string::npos;
}

// Compiles the text; when it compiles, the fast path and the token-by-token run must
// agree exactly, fault for fault and bit for bit. Each run gets its own compile, so
// both start from fresh memory-function instances.
void checkText(const std::string &text, std::mt19937 &rng, int &compiled)
{
    // Any instances left from the previous text are dropped before compiling.
    TMemFunction::FreeAll();
    auto f = compile(text);
    if (!f->Result.Ok) return;
    ++compiled;
    // A second compile of the same text gives the reference run its own memory instances, so
    // neither run sees the other's state.
    auto g = compile(text);
    // The reset comes after both compiles so that it covers both sets of instances.
    TMemFunction::ResetAll();
    setRandomChannels(rng);
    // Both runs get the same previous value.
    const double previous = std::uniform_real_distribution<double>(-5, 5)(rng);
    const TEvalResult fast = ftest::evalFast(*f, previous);
    const TEvalResult reference = ftest::evalReference(*g, previous);
    // Formulas that read date or time are still evaluated, but their two runs may see different
    // clock values, so they are not compared.
    if (readsTheClock(text)) return;
    ASSERT_EQ(fast.Ok, reference.Ok) << text;
    EXPECT_EQ(fast.Fault, reference.Fault) << text;
    if (fast.Ok) {
        ASSERT_TRUE(ftest::sameValue(fast.Value, reference.Value))
            << text << ": fast " << ftest::show(fast.Value) << " reference "
            << ftest::show(reference.Value);
    }
}

// The fixture registers a dynamic function named lut so that texts using lut( can compile;
// TearDown clears it along with the instances and channel values.
class Random : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lut.Name = "lut";
        DynaFunctionList().Add(&m_lut);
    }
    void TearDown() override
    {
        DynaFunctionList().Clear();
        TMemFunction::FreeAll();
        hub().ResetValues();
    }

private:
    // lut halves positive inputs and returns -1 otherwise.
    TDynaFunctionDefins m_lut{[](double x) { return x > 0 ? x * 0.5 : -1.0; }};
};

TEST_F(Random, TextsOfTheLanguagesAlphabetNeverCrash)
{
    // A fixed seed repeats the same texts on every run.
    std::mt19937 rng(20240611);
    int compiled = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string text = randomText(rng);
        ASSERT_LE(text.size(), 255u);
        checkText(text, rng, compiled);
        // An ASSERT failing inside checkText returns only from that helper, so the loop has to
        // check for the failure and stop itself.
        if (HasFatalFailure()) return;
    }
    // Most random texts fail to compile; at least 100 of 30000 must still compile.
    EXPECT_GT(compiled, 100);
}

TEST_F(Random, FastPathEqualsTheTokenByTokenRun)
{
    std::mt19937 rng(7);
    int compiled = 0;
    int tried = 0;
    while (tried < 20000) {
        const std::string text = randomFormula(rng, 0);
        // Texts over 255 characters are dropped without counting as tried.
        if (text.size() > 255) continue;
        ++tried;
        checkText(text, rng, compiled);
        if (HasFatalFailure()) return;
    }
    // Every grammar-built formula within the length limit must compile.
    EXPECT_EQ(compiled, tried);
}

} // namespace
