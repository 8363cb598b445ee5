// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>

#include "FormulaTestUtil.h"

namespace
{

// Tokens as "kind:payload": operators by number, functions by name.
std::string dump(const TTokenList &list)
{
    // Kinds are the numeric TToken kinds. For example, "7:5 4:14 1:2" is channel 5, operator 14
    // (*) and int 2. Reals are printed with %.17g, so 3.25 reads back exactly.
    std::string out;
    for (const TToken *t : list.Items()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t->Kind) + ':';
        switch (t->Kind) {
        case TToken::kInt:
            out += std::to_string(static_cast<const TIntToken *>(t)->Value);
            break;
        case TToken::kReal: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", static_cast<const TRealToken *>(t)->Value);
            out += buf;
            break;
        }
        case TToken::kString:
            out += static_cast<const TStringToken *>(t)->Text;
            break;
        case TToken::kOperator:
            out += std::to_string(static_cast<const TOperatorToken *>(t)->Number);
            break;
        case TToken::kFunction:
            out += static_cast<const TFunctionToken *>(t)->Definition->Name;
            break;
        case TToken::kChannel:
            out += std::to_string(static_cast<const TChannelToken *>(t)->Channel);
            break;
        }
    }
    return out;
}

// Joined in the order of occurrence, with duplicates kept: "#1+#1" gives "1,1".
std::string deps(const TIntList &list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(list.Items[static_cast<size_t>(i)]);
    }
    return out;
}

// Tokens and Deps hold what was produced before any error. ErrorPos is 1-based; in "#3+#9999...",
// 4 points at the second '#'.
struct TLexCase {
    const char *Text;
    const char *Tokens;
    const char *Deps;
    const char *Error; // nullptr: complete
    int ErrorPos;
};

const std::string kIncomplete = "Lexer: Unclassifiable statement, Incomplete Source identifier, ";
const std::string kHighest = "Lexer: Highest allowed Channel number #999";
const std::string kNotEnded = "Lexer: Character string started but not ended, ";
const std::string kUnclass = "Lexer: Unclassifiable statement, ";
const std::string kConversion = "Lexer: Number conversion failed, ";

// A comma between digits is a decimal separator, so "min(1,2)" gives the real 1.2. A too-large
// channel number is clamped to 2147483647 and reported as above #999. A slash escapes the next
// quote. A word stops at its known name, so "sinus" gives sin and fails at position 4.
const TLexCase kLexCases[] = {
    {" #5 * 2 ", "7:5 4:14 1:2", "5", nullptr, 0},
    {"#5\t*\t2", "7:5 4:14 1:2", "5", nullptr, 0},
    {"#999", "7:999", "999", nullptr, 0},
    {"#007", "7:7", "7", nullptr, 0},
    {"#0", "7:0", "0", nullptr, 0},
    {"#1000", "7:1000", "", kHighest.c_str(), 1},
    {"#01000", "7:1000", "", kHighest.c_str(), 1},
    {"#3+#99999999999999999999", "7:3 4:12 7:2147483647", "3", kHighest.c_str(), 4},
    {"#", "", "", kIncomplete.c_str(), 1},
    {"# 5", "", "", kIncomplete.c_str(), 1},
    {"#1+#a", "7:1 4:12", "1", kIncomplete.c_str(), 4},
    {"3,25", "2:3.25", "", nullptr, 0},
    {"3.25", "2:3.25", "", nullptr, 0},
    {"3", "1:3", "", nullptr, 0},
    {"007", "1:7", "", nullptr, 0},
    {"5.", "2:5", "", nullptr, 0},
    {"2147483647", "1:2147483647", "", nullptr, 0},
    {"2147483648", "", "", kConversion.c_str(), 1},
    {"1.2.3", "", "", kConversion.c_str(), 1},
    {"1,2.5", "", "", kConversion.c_str(), 1},
    {"#1+1..2", "7:1 4:12", "1", kConversion.c_str(), 4},
    {"min(1,2)", "5:min 4:3 2:1.2 4:4", "", nullptr, 0},
    {"a==b", "", "", kUnclass.c_str(), 1},
    {"#1==#2", "7:1 4:1 7:2", "1,2", nullptr, 0},
    {"#1=#2", "7:1 4:2 7:2", "1,2", nullptr, 0},
    {"#1<=#2", "7:1 4:8 7:2", "1,2", nullptr, 0},
    {"#1>=#2", "7:1 4:10 7:2", "1,2", nullptr, 0},
    {"#1/=#2", "7:1 4:7 7:2", "1,2", nullptr, 0},
    {"#1/#2", "7:1 4:15 7:2", "1,2", nullptr, 0},
    {"#1<#2>#3", "7:1 4:9 7:2 4:11 7:3", "1,2,3", nullptr, 0},
    {"(+-*/^;,)", "4:3 4:12 4:13 4:14 4:15 4:16 4:6 4:5 4:4", "", nullptr, 0},
    {"sin(#1)", "5:sin 4:3 7:1 4:4", "1", nullptr, 0},
    {"SIN(#1)", "5:sin 4:3 7:1 4:4", "1", nullptr, 0},
    {"SiN(#1)", "5:sin 4:3 7:1 4:4", "1", nullptr, 0},
    {"sinus", "5:sin", "", kUnclass.c_str(), 4},
    {"datetime()", "5:datetime 4:3 4:4", "", nullptr, 0},
    {"date()+time()", "5:date 4:3 4:4 4:12 5:time 4:3 4:4", "", nullptr, 0},
    {"arcsin(1)+arccos(1)+arctan(1)",
     "5:arcsin 4:3 1:1 4:4 4:12 5:arccos 4:3 1:1 4:4 4:12 5:arctan 4:3 1:1 4:4", "", nullptr, 0},
    {"pi eule ans null", "5:pi 5:eule 5:ans 5:null", "", nullptr, 0},
    {"LAST(#2)*Z(#3)", "5:last 4:3 7:2 4:4 4:14 5:z 4:3 7:3 4:4", "2,3", nullptr, 0},
    {"seqmin seqmax count floatavg", "5:seqmin 5:seqmax 5:count 5:floatavg", "", nullptr, 0},
    {"#1+#1", "7:1 4:12 7:1", "1,1", nullptr, 0},
    {"#1\n+2", "7:1", "1", kUnclass.c_str(), 3},
    {"#1+2\r\n", "7:1 4:12 1:2", "1", nullptr, 0},
    {"#1+2 \t\x01", "7:1 4:12 1:2", "1", nullptr, 0},
    {"'abc", "", "", kNotEnded.c_str(), 1},
    {"#4+'abc", "7:4 4:12", "4", kNotEnded.c_str(), 4},
    {"'a/'b'", "3:a'b", "", nullptr, 0},
    {"'it/'s'", "3:it's", "", nullptr, 0},
    {"''", "3:", "", nullptr, 0},
    {"'abc\"", "3:abc", "", nullptr, 0},
    {"\"x\"'y'", "3:x 3:y", "", nullptr, 0},
    {"'a/\"b'", "3:a\"b", "", nullptr, 0},
    {"'/'", "", "", kNotEnded.c_str(), 1},
    {"#12abc", "7:12", "12", kUnclass.c_str(), 4},
    {"1 2", "1:1 1:2", "", nullptr, 0},
    {"$", "", "", kUnclass.c_str(), 1},
    {"5!", "1:5", "", kUnclass.c_str(), 2},
    {"e5", "", "", kUnclass.c_str(), 1},
    {"\xc3\xa4", "", "", kUnclass.c_str(), 1},
};

TEST(Lexer, TableOfTexts)
{
    for (const TLexCase &c : kLexCases) {
        SCOPED_TRACE(c.Text);
        TTokenList tokens;
        TIntList channelDeps;
        // Tokenise does not stop at an error: the tokens and dependencies read before it are kept
        // and compared.
        const TTokeniseResult r = TLexer::Tokenise(c.Text, tokens, channelDeps);
        EXPECT_EQ(dump(tokens), c.Tokens);
        EXPECT_EQ(deps(channelDeps), c.Deps);
        EXPECT_FALSE(r.Empty);
        if (c.Error == nullptr) {
            EXPECT_TRUE(r.Complete);
            EXPECT_EQ(r.Error, "");
        } else {
            EXPECT_FALSE(r.Complete);
            EXPECT_EQ(r.Error, c.Error);
            EXPECT_EQ(r.ErrorPos, c.ErrorPos);
        }
        // Freeing must empty the list. The memory-function instances created by cases such as LAST
        // and Z are dropped by FreeAll afterwards.
        TLexer::FreeTokens(tokens);
        EXPECT_EQ(tokens.Count(), 0);
    }
    TMemFunction::FreeAll();
}

TEST(Lexer, BlankTextIsEmptyNotComplete)
{
    // Blank or control-only text is Empty and not Complete, and yields no tokens or dependencies.
    for (const char *text : {"", " ", "   \t ", "\r\n", "\t\x01\x1f "}) {
        TTokenList tokens;
        TIntList channelDeps;
        const TTokeniseResult r = TLexer::Tokenise(text, tokens, channelDeps);
        EXPECT_TRUE(r.Empty) << '"' << text << '"';
        EXPECT_FALSE(r.Complete);
        EXPECT_EQ(tokens.Count(), 0);
        EXPECT_EQ(channelDeps.Count(), 0);
    }
}

TEST(Lexer, OperatorTableHasTheSixteenEntries)
{
    struct TOp {
        const char *Name;
        int Priority;
        bool TwoOperand;
        bool HasRoutine;
    };
    // Entries 1 to 16 in number order. Priority ranks ^ (10) above * and / (9), above + and - (8),
    // above the comparisons (6). "=", brackets and separators have no routine.
    const TOp expected[] = {
        {"==", 6, true, true},  {"=", 4, false, false}, {"(", 3, false, false},
        {")", 3, false, false}, {",", 3, false, false}, {";", 3, false, false},
        {"/=", 6, true, true},  {"<=", 6, true, true},  {"<", 6, true, true},
        {">=", 6, true, true},  {">", 6, true, true},   {"+", 8, true, true},
        {"-", 8, true, true},   {"*", 9, true, true},   {"/", 9, true, true},
        {"^", 10, true, true},
    };
    const TOperatorTable &table = OperatorTable();
    for (int n = 1; n <= 16; ++n) {
        const TOperatorEntry &e = table.Entry(n);
        const TOp &x = expected[n - 1];
        EXPECT_EQ(e.Number, n);
        EXPECT_EQ(e.Name, x.Name);
        EXPECT_EQ(e.Priority, x.Priority) << x.Name;
        EXPECT_EQ(e.TwoOperand, x.TwoOperand) << x.Name;
        EXPECT_EQ(e.Routine != nullptr, x.HasRoutine) << x.Name;
    }
    // Every slot after the sixteenth is unused and reads Number 0.
    for (int n = 17; n <= TOperatorTable::Entries; ++n)
        EXPECT_EQ(table.Entry(n).Number, 0);
}

TEST(Lexer, FunctionTableHasTheTwentyFourBuiltins)
{
    // Slots 1 to 24 hold these built-ins in this order and the rest are empty. FillCounter reads
    // 25, one past the last filled slot. if takes 2 or 3 arguments, min at least 1 with MaxCount
    // 0, and nroot is fixed-arity with MinCount 2.
    const char *names[] = {"min", "max",      "pi",     "sheet",  "if",     "sin",
                           "cos", "tan",      "arcsin", "arccos", "arctan", "deg",
                           "rad", "sqrt",     "nroot",  "eule",   "log",    "ln",
                           "abs", "datetime", "date",   "time",   "null",   "ans"};
    const TFunctionTable &table = FunctionTable();
    for (int slot = 1; slot <= 24; ++slot) {
        ASSERT_NE(table.Slot(slot), nullptr);
        EXPECT_EQ(table.Slot(slot)->Name, names[slot - 1]);
    }
    for (int slot = 25; slot <= TFunctionTable::Slots; ++slot)
        EXPECT_EQ(table.Slot(slot), nullptr);
    EXPECT_EQ(table.FillCounter(), 25);
    const TFunctionDefins *ifDef = table.Find("if");
    EXPECT_TRUE(ifDef->VariableArity);
    EXPECT_EQ(ifDef->MinCount, 2);
    EXPECT_EQ(ifDef->MaxCount, 3);
    const TFunctionDefins *minDef = table.Find("min");
    EXPECT_TRUE(minDef->VariableArity);
    EXPECT_EQ(minDef->MinCount, 1);
    EXPECT_EQ(minDef->MaxCount, 0);
    EXPECT_FALSE(table.Find("nroot")->VariableArity);
    EXPECT_EQ(table.Find("nroot")->MinCount, 2);
}

TEST(Lexer, EveryMemoryFunctionOccurrenceGetsItsOwnInstance)
{
    // Each occurrence of a memory function gets its own instance, numbered in order of appearance,
    // so two count() calls keep separate state. tokens[4] is the second count, after "count", "(",
    // ")" and "+".
    TMemFunction::FreeAll();
    TTokenList tokens;
    TIntList channelDeps;
    ASSERT_TRUE(TLexer::Tokenise("count()+count()+last(#1)", tokens, channelDeps).Complete);
    ASSERT_EQ(TMemFunction::InstanceCount(), 3);
    auto *first = static_cast<TFunctionToken *>(tokens[0]);
    auto *second = static_cast<TFunctionToken *>(tokens[4]);
    EXPECT_NE(first->Definition, second->Definition);
    EXPECT_EQ(first->Definition, TMemFunction::Instance(0));
    EXPECT_EQ(second->Definition, TMemFunction::Instance(1));
    EXPECT_EQ(first->Definition->Name, "count");
    EXPECT_EQ(first->Eval.Self, first->Definition);
    EXPECT_EQ(first->Definition->MinCount, 0);
    EXPECT_FALSE(first->Definition->VariableArity);
    EXPECT_NE(dynamic_cast<TMemFctLast *>(TMemFunction::Instance(2)), nullptr);
    TLexer::FreeTokens(tokens);
    TMemFunction::FreeAll();
    EXPECT_EQ(TMemFunction::InstanceCount(), 0);
}

TEST(Lexer, DynamicFunctionsEndAtAWordBoundary)
{
    // A dynamic name matches only as a whole word, ignoring case, with a space allowed before the
    // bracket. "lut2", "lut_a" and "lutx" fail, and "kurve2" is found even though "kurve" is
    // listed before it.
    TDynaFunctionDefins lut([](double x) { return 2 * x; });
    lut.Name = "lut";
    TDynaFunctionDefins kurve2([](double x) { return x + 2; });
    kurve2.Name = "kurve2";
    TDynaFunctionDefins kurve([](double x) { return x + 1; });
    kurve.Name = "kurve";
    TDynaFunctionDefins sinus([](double x) { return x; });
    sinus.Name = "sinus";
    DynaFunctionList().Add(&lut);
    DynaFunctionList().Add(&kurve);
    DynaFunctionList().Add(&kurve2);
    DynaFunctionList().Add(&sinus);

    struct TCase {
        const char *Text;
        const TFunctionDefins *Expected; // nullptr: fails
    } cases[] = {
        {"lut(#1)", &lut},      {"LUT(#1)", &lut},      {"lut (#1)", &lut}, {"lut", &lut},
        {"lut2(#1)", nullptr},  {"lut_a(1)", nullptr},  {"lutx", nullptr},  {"kurve(1)", &kurve},
        {"kurve2(1)", &kurve2}, {"kurve3(1)", nullptr},
    };
    for (const TCase &c : cases) {
        TTokenList tokens;
        TIntList channelDeps;
        const TTokeniseResult r = TLexer::Tokenise(c.Text, tokens, channelDeps);
        if (c.Expected == nullptr) {
            EXPECT_FALSE(r.Complete) << c.Text;
            EXPECT_EQ(r.Error, kUnclass) << c.Text;
            continue;
        }
        ASSERT_TRUE(r.Complete) << c.Text;
        auto *f = static_cast<TFunctionToken *>(tokens[0]);
        EXPECT_EQ(f->Definition, c.Expected) << c.Text;
        EXPECT_EQ(f->Eval.Routine, DynaFunctionEval);
    }
    // A name that begins with a built-in one is read as the built-in.
    TTokenList tokens;
    TIntList channelDeps;
    const TTokeniseResult r = TLexer::Tokenise("sinus(1)", tokens, channelDeps);
    EXPECT_FALSE(r.Complete);
    EXPECT_EQ(r.ErrorPos, 4);
    DynaFunctionList().Clear();
}

} // namespace
