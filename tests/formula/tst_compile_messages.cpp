// SPDX-License-Identifier: GPL-3.0-or-later
// Why a formula does not compile: the lexer's or parser's message with the position
// in the text it points at, as the compile pass keeps it per receiver and as the
// property panel asks for it while a formula is typed.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "formula/uFormulaEngine.h"
#include "formula/uMemFunctions.h"
#include "formula/uZDReceiver.h"
#include "formulaErrorCases.h"

namespace {

// Each case from FormulaErrorCases is compiled as its own input kind. A broken formula must come
// back neither Ok nor Empty, with the listed error code and position. Its Message() must equal
// FormulaErrorText for that case. Only the first 40 characters of the source go into the trace.
TEST(CompileMessage, BrokenFormulasNameTheirPositionAndWhatWasExpected)
{
    InitFormulaEngine();
    for (const TFormulaErrorCase &c : FormulaErrorCases()) {
        SCOPED_TRACE(c.Source.substr(0, 40));
        TTokenList tokens;
        TIntList deps;
        TProgram program;
        const TCompileResult r = CompileFormulaAs(c.Kind, c.Source, tokens, deps, program);
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Empty);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.ErrorPos, c.Pos);
        EXPECT_EQ(r.Message(), FormulaErrorText(c));
    }
}

// A blank source, empty or only spaces, gives Empty and not Ok, and any other listed source gives
// Ok. Neither kind carries a message: "   " is Empty, while " #7 " as channel text is Ok despite
// its spaces.
TEST(CompileMessage, ValidAndBlankFormulasHaveNone)
{
    InitFormulaEngine();
    const struct {
        TInputKind Kind;
        const char *Source;
        bool Empty;
    } cases[] = {
        {ikFormula, "#5*2+1", false},  {ikFormula, "-(#1)+min(#2;3)", false},
        {ikFormula, "   ", true},      {ikFormula, "", true},
        {ikOutput, "#5", false},       {ikChannelText, " #7 ", false},
        {ikFormulaText, "#3", false},  {ikOutput, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Source);
        TTokenList tokens;
        TIntList deps;
        TProgram program;
        const TCompileResult r = CompileFormulaAs(c.Kind, c.Source, tokens, deps, program);
        EXPECT_EQ(r.Ok, !c.Empty);
        EXPECT_EQ(r.Empty, c.Empty);
        EXPECT_EQ(r.Message(), "");
    }
}

// FormulaPositionMsg puts "Position N: " in front and leaves the text untouched, so placeholders
// such as "%2 %1" are not filled in.
TEST(CompileMessage, PositionTextKeepsTheMessageAsItIs)
{
    EXPECT_EQ(FormulaPositionMsg(5, "Unclassifiable statement, expected operand"),
              "Position 5: Unclassifiable statement, expected operand");
    EXPECT_EQ(FormulaPositionMsg(2, "50%2 %1"), "Position 2: 50%2 %1");
}

// Registers its receiver list with DynaFunctionManager, so CompileAll reaches every receiver that
// make creates. TearDown unregisters the list and clears the terminal's dependants and outputs, so
// links made while compiling do not carry into the next test.
class CompileMessagePass : public ::testing::Test
{
protected:
    class Receivers : public IZDReceivers
    {
    public:
        // Hands out raw pointers; the receivers themselves are owned by the fixture's own vector.
        std::vector<TZDReceiver *> AllReceivers() override { return list; }
        void CompileDone() override {}
        std::vector<TZDReceiver *> list;
    };

    void SetUp() override
    {
        InitFormulaEngine();
        Terminal().ResetChannels();
        DynaFunctionManager().SetReceivers(&receivers);
    }
    void TearDown() override
    {
        DynaFunctionManager().SetReceivers(nullptr);
        Terminal().ClearDependants();
        Terminal().ClearOutputs();
    }
    // The returned reference stays valid when own grows, because each receiver lives in its own
    // unique_ptr.
    TZDReceiver &make(TInputKind kind, const std::string &source)
    {
        own.push_back(std::make_unique<TZDReceiver>());
        own.back()->InputKind = kind;
        own.back()->Source = source;
        receivers.list.push_back(own.back().get());
        return *own.back();
    }

    Receivers receivers;
    std::vector<std::unique_ptr<TZDReceiver>> own;
};

// Positions count from 1. In "#1 #2" the second '#' is at position 4, where an operator was
// expected. In "#5+1" compiled as an output, the '+' is at position 3, since an output takes a
// single channel. After the sources are corrected, the next CompileAll clears both messages and
// marks the formula SourceOk.
TEST_F(CompileMessagePass, EachReceiverKeepsItsLastMessageUntilItCompiles)
{
    TZDReceiver &broken = make(ikFormula, "#1 #2");
    TZDReceiver &output = make(ikOutput, "#5+1");
    TZDReceiver &good = make(ikFormula, "#1*2");
    TZDReceiver &blank = make(ikFormula, "");
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(broken.CompileMessage(),
              "Position 4: Unclassifiable statement, expected operator");
    EXPECT_EQ(output.CompileMessage(), "Position 3: " + FormulaMsgOneChannel());
    EXPECT_EQ(good.CompileMessage(), "");
    EXPECT_EQ(blank.CompileMessage(), "");

    broken.Source = "#1+#2";
    output.Source = "#5";
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(broken.SourceOk);
    EXPECT_EQ(broken.CompileMessage(), "");
    EXPECT_EQ(output.CompileMessage(), "");
}

// CheckFormula compiles only to report a result. Neither good nor broken text creates memory
// function instances such as count() or last(), or adds channel links. The receiver compiled
// earlier keeps its SourceOk flag and its one channel dependency.
TEST_F(CompileMessagePass, CheckingAFormulaLinksNothingAndLeavesNoMemoryFunctions)
{
    TZDReceiver &shown = make(ikFormula, "#2");
    DynaFunctionManager().CompileAll();
    const int instances = TMemFunction::InstanceCount();
    // Sums dependants and outputs over all channels, so any link that CheckFormula added would
    // raise the total.
    const auto dependants = [] {
        size_t n = 0;
        for (const TKanal &k : Terminal().Channels)
            n += k.Dependants.Items.size() + k.Outputs.Items.size();
        return n;
    };
    const size_t linked = dependants();

    const TCompileResult good = DynaFunctionManager().CheckFormula(ikFormula, "count()+last(#7)");
    EXPECT_TRUE(good.Ok);
    const TCompileResult bad = DynaFunctionManager().CheckFormula(ikFormula, "count()+(#7");
    // "count()+(#7" has eleven characters, so position 12 is just past its end, where the bracket
    // is missing.
    EXPECT_EQ(bad.Message(), "Position 12: Closing bracket expected");
    const TCompileResult out = DynaFunctionManager().CheckFormula(ikOutput, "#8");
    EXPECT_TRUE(out.Ok);

    EXPECT_EQ(TMemFunction::InstanceCount(), instances);
    EXPECT_EQ(dependants(), linked);
    EXPECT_TRUE(shown.SourceOk);
    EXPECT_EQ(shown.ChannelDeps.Count(), 1);
}

} // namespace
