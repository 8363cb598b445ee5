// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FormulaTestUtil.h"

namespace
{

using ftest::compile;

// One table row holds a formula text and either its postfix program or the exact error message.
struct TParseCase {
    const char *Text;
    const char *Program; // postfix, or the expected message when Error is set
    bool Error;
};

// Rows pin the grammar. A comma inside a number is a decimal point. Equal operators group from the
// left, ^ included. A leading minus becomes -1 and a multiplication; it is accepted at the start,
// after '(' and after ';', but not after an operator. Calls print as name/argument count. A stray
// ')' or ';' after a complete expression ends parsing without error.
const TParseCase kParseCases[] = {
    {"#7", "#7", false},
    {"7", "7", false},
    {"2,5", "2.5", false},
    {"1+2*3", "1 2 3 * +", false},
    {"2^3^2", "2 3 ^ 2 ^", false},
    {"1-2-3", "1 2 - 3 -", false},
    {"8/4/2", "8 4 / 2 /", false},
    {"1+2^3*4", "1 2 3 ^ 4 * +", false},
    {"1*2+3*4^5-6", "1 2 * 3 4 5 ^ * + 6 -", false},
    {"#1<#2==1", "#1 #2 < 1 ==", false},
    {"#1+1>#2*2", "#1 1 + #2 2 * >", false},
    {"#1+#2*3", "#1 #2 3 * +", false},
    {"(#1+#2)*3", "#1 #2 + 3 *", false},
    {"((#1))", "#1", false},
    {"min(#1;#2;0)", "#1 #2 0 min/3", false},
    {"max(#1)", "#1 max/1", false},
    {"min(1;max(2;3);4)", "1 2 3 max/2 4 min/3", false},
    {"sin(#1+1)*2", "#1 1 + sin/1 2 *", false},
    {"-#1", "-1 #1 *", false},
    {"-2^2", "-1 2 * 2 ^", false},
    {"-#1+#2", "-1 #1 * #2 +", false},
    {"-(-#1)", "-1 -1 #1 * *", false},
    {"2*(-3)", "2 -1 3 * *", false},
    {"min(-1;-#2)", "-1 1 * -1 #2 * min/2", false},
    {"-sin(1)", "-1 1 sin/1 *", false},
    {"pi()", "pi/0", false},
    {"datetime()", "datetime/0", false},
    {"if(#1;2)", "#1 2 if/2", false},
    {"if(#1;2;3)", "#1 2 3 if/3", false},
    {"if(#3>10;1;0)", "#3 10 > 1 0 if/3", false},
    {"null(count())", "count/0 null/1", false},
    {"min(1,2)", "1.2 min/1", false},
    {"#1)", "#1", false},
    {"#1;#2", "#1", false},
    {"#1);#2", "#1", false},
    {"#1)+", "#1", false},
    // failures
    {"2*-3", "Unclassifiable statement, expected operand", true},
    {"+3", "Unclassifiable statement, expected operand", true},
    {"'abc'", "Unclassifiable statement, expected operand", true},
    {"#1+'a'", "Unclassifiable statement, expected operand", true},
    {"()", "Unclassifiable statement, expected operand", true},
    {"min(;1)", "Unclassifiable statement, expected operand", true},
    {"min(1;)", "Unclassifiable statement, expected operand", true},
    {"#1=#2", "Unclassifiable statement, missing or wrong operator", true},
    {"#1,#2", "Unclassifiable statement, missing or wrong operator", true},
    {"min(#1,#2)", "Unclassifiable statement, missing or wrong operator", true},
    {"#1(2)", "Unclassifiable statement, missing or wrong operator", true},
    {"#1+2(3)", "Unclassifiable statement, missing or wrong operator", true},
    {"#1 #2", "Unclassifiable statement, expected operator", true},
    {"#1+2 3", "Unclassifiable statement, expected operator", true},
    {"(1 2)", "Unclassifiable statement, expected operator", true},
    {"(2*(3)", "Closing bracket expected", true},
    {"(1;2)", "Closing bracket expected", true},
    {"sin(2", "Parser: Statement incomplete", true},
    {"min(2;", "Parser: Statement incomplete", true},
    {"#1+", "Parser: Statement incomplete", true},
    {"(", "Parser: Statement incomplete", true},
    {"-", "Parser: Statement incomplete", true},
    {"sin", "Parser: Statement incomplete", true},
    {"sin 2", "Parser: Expected '(' ", true},
    {"sin#1", "Parser: Expected '(' ", true},
    {"pi(1)", "Parser: Wrong number of arguments!", true},
    {"if(#1)", "Parser: Wrong number of arguments!", true},
    {"if(#1;2;3;4)", "Parser: Wrong number of arguments!", true},
    {"min()", "Parser: Wrong number of arguments!", true},
    {"nroot(2)", "Parser: Wrong number of arguments!", true},
    {"floatavg(#1)", "Parser: Wrong number of arguments!", true},
    {"count(1)", "Parser: Wrong number of arguments!", true},
    {"sin(1;2)", "Parser: Wrong number of arguments!", true},
    // lexer failures reach the caller the same way
    {"1.2.3*#1", "Lexer: Number conversion failed, ", true},
    {"#1+99999999999", "Lexer: Number conversion failed, ", true},
    {"#1000", "Lexer: Highest allowed Channel number #999", true},
};

TEST(Parser, TableOfFormulas)
{
    for (const TParseCase &c : kParseCases) {
        SCOPED_TRACE(c.Text);
        auto f = compile(c.Text);
        if (c.Error) {
            EXPECT_FALSE(f->Result.Ok);
            // Messages are compared in full, trailing spaces and commas included.
            EXPECT_EQ(f->Result.Error, c.Program);
        } else {
            EXPECT_TRUE(f->Result.Ok) << f->Result.Error;
            EXPECT_EQ(ProgramText(f->Program), c.Program);
        }
    }
    // The row null(count()) leaves a count instance behind.
    TMemFunction::FreeAll();
}

TEST(Parser, LeadingMinusRewritesItsTokenAndAddsMinusOne)
{
    TTokenList tokens;
    TIntList deps;
    // A minus followed by a channel is two tokens.
    ASSERT_TRUE(TLexer::Tokenise("-#1", tokens, deps).Complete);
    ASSERT_EQ(tokens.Count(), 2);
    TToken *minus = tokens[0];
    TProgram program;
    ASSERT_TRUE(TParser::Parse(tokens, program).ParseOk);
    // Parsing changes the token list itself: a new -1 token is inserted in front, so there are
    // three tokens.
    ASSERT_EQ(tokens.Count(), 3);
    // The -1 stands in front of the rewritten token.
    ASSERT_EQ(tokens[0]->Kind, TToken::kInt);
    EXPECT_EQ(static_cast<TIntToken *>(tokens[0])->Value, -1);
    EXPECT_EQ(tokens[1], minus);
    // The minus token is reused as the multiplication, with its number and routine replaced.
    EXPECT_EQ(static_cast<TOperatorToken *>(minus)->Number, opMultiply);
    EXPECT_EQ(static_cast<TOperatorToken *>(minus)->Routine, oprt::Multiply);
    // Program order is -1, #1, multiply, matching the postfix "-1 #1 *".
    ASSERT_EQ(program.Count(), 3);
    EXPECT_EQ(program[0], tokens[0]);
    EXPECT_EQ(program[1], tokens[2]);
    EXPECT_EQ(program[2], minus);
}

TEST(Parser, ProgramRefersToTheTokensAndSetsArgumentCounts)
{
    auto f = compile("min(#1;#2;0)");
    ASSERT_TRUE(f->Result.Ok);
    ASSERT_EQ(f->Program.Count(), 4);
    // The program holds pointers into the token list rather than tokens of its own.
    for (int i = 0; i < f->Program.Count(); ++i) {
        bool found = false;
        for (const TToken *t : f->Tokens.Items())
            found = found || t == f->Program[i];
        EXPECT_TRUE(found);
    }
    auto *fn = static_cast<TFunctionToken *>(f->Program[3]);
    // The parser sets ArgCount from the arguments it read, so min shows 3.
    EXPECT_EQ(fn->ArgCount, 3);
    EXPECT_EQ(fn->Definition->Name, "min");
}

TEST(Parser, CompileReportsLexerErrorsAndEmptyTexts)
{
    auto f = compile("#1+#1000");
    // A lexer error leaves Ok and Empty both false and the program with no entries.
    EXPECT_FALSE(f->Result.Ok);
    EXPECT_FALSE(f->Result.Empty);
    EXPECT_EQ(f->Result.Error, "Lexer: Highest allowed Channel number #999");
    EXPECT_EQ(f->Program.Count(), 0);

    // A text of only blanks counts as empty, not as an error, and carries no message.
    auto e = compile("  ");
    EXPECT_FALSE(e->Result.Ok);
    EXPECT_TRUE(e->Result.Empty);
    EXPECT_EQ(e->Result.Error, "");

    // Compiling again into the same lists starts from scratch.
    auto g = compile("#1");
    ASSERT_TRUE(g->Result.Ok);
    // Compiling into the same lists replaces their content: 2 dependencies and 3 tokens, none of
    // them left from "#1".
    CompileFormula("#2+#3", g->Tokens, g->Deps, g->Program);
    EXPECT_EQ(ProgramText(g->Program), "#2 #3 +");
    EXPECT_EQ(g->Deps.Count(), 2);
    EXPECT_EQ(g->Tokens.Count(), 3);
}

TEST(Parser, LongTextsNeitherCrashNorRecurseWithoutBound)
{
    // Far beyond any 255-character formula: nesting is refused, not followed.
    std::string deep(100000, '(');
    deep += "1";
    // 100000 opening brackets must end in the nesting message rather than deep recursion.
    auto f = compile(deep);
    EXPECT_FALSE(f->Result.Ok);
    EXPECT_EQ(f->Result.Error, "Parser: Formula nested too deeply");

    // 127 bracket pairs around one digit make exactly 255 characters, and this depth must still
    // compile.
    std::string nested;
    for (int i = 0; i < 127; ++i)
        nested += '(';
    nested += '1';
    for (int i = 0; i < 127; ++i)
        nested += ')';
    auto g = compile(nested);
    ASSERT_TRUE(g->Result.Ok) << g->Result.Error;
    // Brackets leave nothing in the program.
    EXPECT_EQ(ProgramText(g->Program), "1");
}

} // namespace
