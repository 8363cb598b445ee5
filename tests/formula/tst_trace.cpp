// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "FormulaTestUtil.h"

namespace
{

using ftest::compile;
using ftest::hub;

// Collects the trace lines while it lives.
class TCapture
{
public:
    // The sink receives every trace line as a string_view, so each line is copied into Lines.
    // While a sink is installed FormulaTraceOn() reports true, and the destructor installs an
    // empty sink, after which it reports false again.
    TCapture()
    {
        SetFormulaTraceSink([this](std::string_view line) { Lines.emplace_back(line); });
    }
    ~TCapture() { SetFormulaTraceSink({}); }
    // Matches whole lines exactly, so a search for "Expression " needs its trailing space and does
    // not match a longer line that starts with it.
    bool has(const std::string &line) const
    {
        for (const std::string &l : Lines)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> Lines;
};

// FormulaTraceOn() is false before the capture exists, so the first message reaches no one and the
// capture holds only "heard".
TEST(FormulaTrace, SilentByDefault)
{
    EXPECT_FALSE(FormulaTraceOn());
    FormulaTrace("nobody hears this");
    TCapture capture;
    EXPECT_TRUE(FormulaTraceOn());
    FormulaTrace("heard");
    ASSERT_EQ(capture.Lines.size(), 1u);
    EXPECT_EQ(capture.Lines[0], "heard");
}

TEST(FormulaTrace, TokeniseParseAndInterpret)
{
    // With channel 1 at 4 the formula gives 4 + 2 * 3 = 10, the value checked after interpreting.
    hub().Channels[1].Value = 4;
    TCapture capture;
    auto f = compile("#1+2*3");
    ASSERT_TRUE(f->Result.Ok);
    const std::vector<std::string> lexer = {"## Tokenise #1+2*3", "Channel 1",  "Operator +",
                                            "Integer 2",          "Operator *", "Integer 3",
                                            "## End Tokenise"};
    // The tokeniser's lines must be the first lines captured and must come in this order. The
    // parser's lines that follow are only checked for presence.
    ASSERT_GE(capture.Lines.size(), lexer.size());
    for (size_t i = 0; i < lexer.size(); ++i)
        EXPECT_EQ(capture.Lines[i], lexer[i]);
    EXPECT_TRUE(capture.has("## Parsing"));
    EXPECT_TRUE(capture.has("Expression "));
    EXPECT_TRUE(capture.has("Operator "));
    EXPECT_TRUE(capture.has("Operand "));
    EXPECT_TRUE(capture.has("## End Parsing"));

    // Cleared so that the comparison below covers only the interpreter's lines, not those of the
    // compile.
    capture.Lines.clear();
    const TEvalResult r = TInterpreter::Interpret(f->Program, 0, hub().Channels);
    EXPECT_EQ(r.Value, 10);
    // The program runs in postfix order: channel 1, then 2 and 3, then *, giving "Mul 2 3" = 6,
    // then +, giving "Add 4 6" = 10. Each "/" marks the step between two instructions.
    const std::vector<std::string> run = {"## Interpreting",
                                          "Channel(CH1:4)",
                                          "/",
                                          "PUSH_Int(2)",
                                          "/",
                                          "PUSH_Int(3)",
                                          "/",
                                          "Oprt(*)",
                                          "Mul 2 3 ",
                                          "Done",
                                          "/",
                                          "Oprt(+)",
                                          "Add 4 6 ",
                                          "Done",
                                          "/",
                                          "Result = 10",
                                          "End Interpreting"};
    EXPECT_EQ(capture.Lines, run);
    // The hub is shared by all tests, so channel 1 is set back before the next test reads it.
    hub().ResetValues();
}

TEST(FormulaTrace, RunTimeMessages)
{
    TCapture capture;
    // With a decimal comma, "1,5" is one real number, 1.5. The division by zero is reported only
    // when the program runs.
    auto f = compile("1,5/0+min(2;3)");
    TInterpreter::Interpret(f->Program, 0, hub().Channels);
    EXPECT_TRUE(capture.has("PUSH_Real(1.5)"));
    EXPECT_TRUE(capture.has("Runtime error: Divide by zero"));
    EXPECT_TRUE(capture.has("Fct(min)"));

    UPNStack().Clear();
    // Clear empties the stack, so this Pop finds nothing to remove and is traced as an error.
    UPNStack().Pop();
    EXPECT_TRUE(capture.has("Cant perform pop operation from empty UPNstack!"));
    // Pushes Capacity + 1 items, one more than the stack holds, so the last push is traced as an
    // overflow.
    for (int i = 0; i <= TUPNStack::Capacity; ++i)
        UPNStack().Push(1);
    EXPECT_TRUE(capture.has("Overflow of UPNStack, max 1000 Items"));
    UPNStack().Clear();

    // Freeing first leaves only the two memory functions of the next compile, seqmin and count,
    // which gives the count 2 in "TMemFunction.ResetAll:2".
    TMemFunction::FreeAll();
    auto g = compile("seqmin(#1)+count()");
    TMemFunction::ResetAll();
    EXPECT_TRUE(capture.has("TMemFunction.ResetAll:2"));
    EXPECT_TRUE(capture.has("TMemFctSeqMin.Reset"));
    TInterpreter::Interpret(g->Program, 0, hub().Channels);
    EXPECT_TRUE(capture.has("TMemFctSeqMin.StoreVal:0"));
    TMemFunction::FreeAll();
}

// A lexer error takes four lines: the message, the text read before the failure, the rest from
// where it failed, and an empty line. They are the last four lines, after the tokeniser's own
// lines.
TEST(FormulaTrace, LexerErrorsAsFourLines)
{
    TCapture capture;
    auto f = compile("#1+a==b");
    EXPECT_FALSE(f->Result.Ok);
    const std::vector<std::string> expected = {"Lexer: Unclassifiable statement, ", "#1+", "a==b",
                                               ""};
    ASSERT_GE(capture.Lines.size(), 4u);
    const std::vector<std::string> tail(capture.Lines.end() - 4, capture.Lines.end());
    EXPECT_EQ(tail, expected);
}

TEST(FormulaTrace, ParserErrors)
{
    TCapture capture;
    EXPECT_FALSE(compile("sin(2")->Result.Ok);
    // "sin(2" runs out of tokens before its closing bracket, so the parser reports it as
    // incomplete and names the token where it stopped.
    EXPECT_TRUE(capture.has("Token:3"));
    EXPECT_TRUE(capture.has("Parser: Statement incomplete"));
    EXPECT_TRUE(capture.has("Function "));
    EXPECT_FALSE(compile("(2*(3)")->Result.Ok);
    EXPECT_TRUE(capture.has("BracketL "));
    EXPECT_TRUE(capture.has("BraR "));
    EXPECT_TRUE(capture.has("Closing bracket expected"));
}

TEST(FormulaTrace, EnvironmentVariableSendsTheTraceToAFile)
{
    // mkstemp replaces the Xs to make a unique file. The descriptor is closed at once because the
    // trace opens the file by its path.
    char path[] = "/tmp/zd_formula_traceXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The third argument 1 overwrites any value already in the environment.
    setenv("ZD_FORMULA_TRACE", path, 1);
    InitFormulaTraceFromEnvironment();
    EXPECT_TRUE(FormulaTraceOn());
    compile("#3");
    // Tracing to the file stops before it is read back. The variable is removed as well, so the
    // call below finds it unset.
    SetFormulaTraceSink({});
    unsetenv("ZD_FORMULA_TRACE");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Each trace line is written to the file ending in a newline, in the same order as a sink
    // receives it.
    EXPECT_NE(text.str().find("## Tokenise #3\nChannel 3\n## End Tokenise\n"), std::string::npos);
    std::remove(path);

    InitFormulaTraceFromEnvironment(); // unset: stays silent
    EXPECT_FALSE(FormulaTraceOn());
}

} // namespace
