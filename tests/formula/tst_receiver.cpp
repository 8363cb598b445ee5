// SPDX-License-Identifier: GPL-3.0-or-later
// The receive side of instruments without any widget: frames reach the hub, the
// formula manager compiles and evaluates, and receivers store what arrives.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "formula/uFormulaEngine.h"
#include "formula/uZDReceiver.h"

namespace {
// This class gives the formula manager its receiver list and counts the compile passes it reports.
class Receivers : public IZDReceivers
{
public:
    std::vector<TZDReceiver *> AllReceivers() override { return list; }
    void CompileDone() override { ++passes; }
    std::vector<TZDReceiver *> list;
    int passes = 0;
};

TZDReceiver &make(std::vector<std::unique_ptr<TZDReceiver>> &own, TInputKind kind,
                  const std::string &source)
{
    // Each receiver lives on the heap behind a unique_ptr, so the returned reference stays valid
    // while the vector grows.
    own.push_back(std::make_unique<TZDReceiver>());
    TZDReceiver &r = *own.back();
    r.InputKind = kind;
    r.Source = source;
    return r;
}

class ReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The terminal is linked to the formula manager and its channels are cleared before the
        // receivers are registered. TearDown undoes these steps in reverse order.
        InitFormulaEngine();
        TTerminal::TLinks links;
        links.Formulas = &DynaFunctionManager();
        Terminal().SetLinks(links);
        Terminal().ResetChannels();
        DynaFunctionManager().SetReceivers(&receivers);
    }
    void TearDown() override
    {
        DynaFunctionManager().SetReceivers(nullptr);
        Terminal().SetLinks({});
        Terminal().ClearDependants();
        Terminal().ClearOutputs();
    }
    void compile()
    {
        // Receivers are registered only at this point, so the manager sees all receivers the test
        // made in one CompileAll.
        for (auto &r : own)
            receivers.list.push_back(r.get());
        DynaFunctionManager().CompileAll();
    }
    bool receive(const std::string &frame)
    {
        // The hub lock is held for each frame, as the threaded test needs.
        std::lock_guard lock(Terminal().HubLock);
        return Terminal().ReceiveFrame(frame, nullptr, true);
    }

    Receivers receivers;
    std::vector<std::unique_ptr<TZDReceiver>> own;
};
} // namespace

TEST_F(ReceiverTest, FramesReachEachInputKindAsItsCompileRulesSay)
{
    TZDReceiver &formula = make(own, ikFormula, "#5*2+1");
    TZDReceiver &text = make(own, ikChannelText, "#7");
    TZDReceiver &plain = make(own, ikFormulaText, "#3");
    TZDReceiver &scaled = make(own, ikFormulaText, "#3*2");
    TZDReceiver &output = make(own, ikOutput, "#9");
    // An output receiver with a computed source is expected to fail, while a bare channel such as
    // #9 compiles.
    TZDReceiver &badOutput = make(own, ikOutput, "#5+1");
    compile();
    EXPECT_EQ(receivers.passes, 1);

    EXPECT_TRUE(formula.SourceOk);
    EXPECT_TRUE(output.SourceOk);
    EXPECT_EQ(output.OutChannel, 9);
    EXPECT_EQ(output.ChannelDeps.Count(), 0);
    EXPECT_FALSE(badOutput.SourceOk);

    // A frame with 3 for channel 5 gives #5*2+1 = 7.
    receive("#5F3;");
    TZDValueState v = formula.TakeValue();
    EXPECT_TRUE(v.Changed);
    EXPECT_TRUE(v.IsNumeric);
    EXPECT_DOUBLE_EQ(v.Value, 7);
    // TakeValue clears the changed mark.
    EXPECT_FALSE(formula.Changed()); // taken

    // A channel text receiver ignores numeric frames and keeps only text frames.
    receive("#7F1;");
    EXPECT_FALSE(text.Changed());
    receive("#7SHallo;");
    EXPECT_EQ(text.TextValue(), "Hallo");
    EXPECT_FALSE(text.IsNumeric());

    // A bare channel used as formula text shows the text. #3*2 computes 2*2=4 from the numeric
    // frame and has no text.
    receive("#3F2;");
    receive("#3Sabc;");
    EXPECT_EQ(plain.TextValue(), "abc");
    EXPECT_DOUBLE_EQ(scaled.Value(), 4);
    EXPECT_EQ(scaled.TextValue(), "");
}

TEST_F(ReceiverTest, ADestroyedReceiverIsNoLongerADependant)
{
    TZDReceiver &keep = make(own, ikFormula, "#4");
    make(own, ikFormula, "#4+1");
    compile();
    EXPECT_EQ(Terminal().Channels[4].Dependants.Count(), 2);
    // The pointer leaves the manager's list before its receiver is destroyed, so the list never
    // holds a freed receiver.
    receivers.list.pop_back();
    own.pop_back();
    // Destroying the receiver removed it from the dependants of channel 4.
    EXPECT_EQ(Terminal().Channels[4].Dependants.Count(), 1);
    receive("#4F8;");
    EXPECT_DOUBLE_EQ(keep.Value(), 8);
}

TEST_F(ReceiverTest, ValuesStoredOnAnotherThreadAreTakenWhole)
{
    TZDReceiver &r = make(own, ikFormula, "#1");
    compile();
    // The sender stores 1 to 20000 in order while this thread takes values concurrently.
    std::thread sender([&] {
        for (int i = 1; i <= 20000; ++i)
            receive("#1F" + std::to_string(i) + ";");
    });
    double last = 0;
    int rounds = 0;
    // The round limit stops the loop if the last value is never seen.
    while (last < 20000 && rounds < 10'000'000) {
        const TZDValueState v = r.TakeValue();
        if (v.Changed) {
            EXPECT_GE(v.Value, last); // values arrive in order and are never torn
            last = v.Value;
        }
        ++rounds;
    }
    sender.join();
    // After the join, the last stored value is 20000.
    EXPECT_DOUBLE_EQ(r.Value(), 20000);
}
