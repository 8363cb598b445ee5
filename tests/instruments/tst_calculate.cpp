// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/udynamicfunctions.h"
#include "instTestUtil.h"

namespace {
// An instrument that counts what the formula manager hands it.
class Probe : public TZDElement
{
public:
    using TZDElement::TZDElement;
    // Each override first lets the base class act and then records the call, so tests can count
    // exactly how often the formula manager delivered a value, a text or a redraw.
    void SetValue(double number) override
    {
        TZDElement::SetValue(number);
        values.push_back(number);
    }
    void SetText(const std::string &text) override
    {
        TZDElement::SetText(text);
        texts.push_back(text);
    }
    void Refresh() override
    {
        TZDElement::Refresh();
        ++refreshes;
    }
    std::vector<double> values;
    std::vector<std::string> texts;
    int refreshes = 0;
};

// A lookup table as the formula manager sees it: a table that is valid or not and
// a function of one argument.
class FakeLUT final : public TZDElement, public ILUTFunction
{
public:
    // LUTTypeNumber marks the instrument as a table. Its function multiplies the argument by
    // factor, so a table of factor 10 turns 3 into 30.
    FakeLUT(QWidget *owner, const std::string &name, bool valid, double factor)
        : TZDElement(owner), m_valid(valid), m_def([factor](double x) { return x * factor; })
    {
        TypeNumber = LUTTypeNumber;
        Denom = name;
    }
    // Returning false means the table offers no function (see the 'broken' table).
    bool PrepareLUT() override { return m_valid; }
    TDynaFunctionDefins *LUTFunction() override { return &m_def; }

private:
    bool m_valid;
    TDynaFunctionDefins m_def;
};

// The helpers make Probe instruments of a given input kind and source, feed frames into the
// terminal, and read one channel's Dependants or Outputs list.
class CalculateTest : public InstrumentTest
{
protected:
    Probe *probe(TInputKind kind, const std::string &source)
    {
        auto *p = make<Probe>();
        p->InputKind = kind;
        p->SetSource(source);
        return p;
    }
    // With trigger false the value is only stored and dependants are not recomputed, and the call
    // then returns false.
    static bool receive(const char *frame, bool trigger = true)
    {
        return Terminal().ReceiveFrame(frame, nullptr, trigger);
    }
    static const std::vector<IHubInstrument *> &deps(int ch)
    {
        return Terminal().Channels[static_cast<size_t>(ch)].Dependants.Items;
    }
    static const std::vector<IHubInstrument *> &outs(int ch)
    {
        return Terminal().Channels[static_cast<size_t>(ch)].Outputs.Items;
    }
};
} // namespace

TEST_F(CalculateTest, CompileRulesPerInputKind)
{
    struct Case
    {
        TInputKind kind;
        const char *source;
        bool ok;
        bool empty;
        int outChannel;
        bool notPlain;
        std::vector<int> channelDeps;
    };
    // '#1000' does not compile. Channel-text and output kinds accept a single plain channel only,
    // and output records it in OutChannel with no dependencies. Formula-text accepts any formula
    // and sets NotPlainChannel when the source is more than one channel.
    const Case cases[] = {
        {ikFormula, "#5*2+1", true, false, 0, false, {5}},
        {ikFormula, "min(#1;#2)", true, false, 0, false, {1, 2}},
        {ikFormula, "", false, true, 0, false, {}},
        {ikFormula, "#5+", false, false, 0, false, {5}},
        {ikFormula, "#1000", false, false, 0, false, {}},
        {ikChannelText, "#7", true, false, 0, false, {7}},
        {ikChannelText, "#3+1", false, false, 0, false, {3}},
        {ikOutput, "#5", true, false, 5, false, {}},
        {ikOutput, "#5+1", false, false, 0, false, {}},
        {ikOutput, "#5 #6", false, false, 0, false, {}},
        {ikOutput, "", false, true, 0, false, {}},
        {ikFormulaText, "#3", true, false, 0, false, {3}},
        {ikFormulaText, "#3*2", true, false, 0, true, {3}},
    };
    for (const Case &c : cases) {
        Probe *p = probe(c.kind, c.source);
        DynaFunctionManager().CompileAll();
        EXPECT_EQ(p->SourceOk, c.ok) << c.source;
        EXPECT_EQ(p->SourceEmpty, c.empty) << c.source;
        EXPECT_EQ(p->OutChannel, c.outChannel) << c.source;
        if (c.ok && c.kind == ikFormulaText) {
            EXPECT_EQ(p->NotPlainChannel, c.notPlain) << c.source;
        }
        if (c.ok) {
            EXPECT_EQ(p->ChannelDeps.Items, c.channelDeps) << c.source;
        }
        // Destroyed each round, so later cases compile without it.
        TZDElement::DestroyInstrument(p);
    }
}

TEST_F(CalculateTest, ChannelsLearnTheirDependantsAndOutputs)
{
    // '#1+#2*#1' names channel 1 twice, yet f appears only once in deps(1).
    Probe *f = probe(ikFormula, "#1+#2*#1");
    Probe *t = probe(ikChannelText, "#2");
    Probe *o = probe(ikOutput, "#2");
    Probe *deaf = probe(ikFormula, "#1");
    // A probe that does not listen still compiles, but it is left out of channel 1's dependants.
    deaf->Listens = false;
    // An ikNone probe does not compile, even with a valid channel.
    Probe *none = probe(ikNone, "#1");
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(deps(1), (std::vector<IHubInstrument *>{f}));
    EXPECT_EQ(deps(2), (std::vector<IHubInstrument *>{f, t}));
    EXPECT_EQ(outs(2), (std::vector<IHubInstrument *>{o}));
    EXPECT_TRUE(deaf->SourceOk);
    EXPECT_FALSE(none->SourceOk);

    // A new compile pass rebuilds the lists from scratch.
    f->SetSource("#3");
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(deps(1), (std::vector<IHubInstrument *>{}));
    EXPECT_EQ(deps(3), (std::vector<IHubInstrument *>{f}));

    // A destroyed instrument leaves no trace in the channel lists.
    TZDElement::DestroyInstrument(t);
    EXPECT_EQ(deps(2), (std::vector<IHubInstrument *>{}));
}

TEST_F(CalculateTest, NumbersRecomputeExactlyTheDependants)
{
    Probe *a = probe(ikFormula, "#5+1");
    Probe *twice = probe(ikFormula, "#1+#1");
    Probe *other = probe(ikFormula, "#6");
    DynaFunctionManager().CompileAll();
    // #5 becomes 12.3, so a = 12.3 + 1 = 13.3. The frame writes the number with a decimal comma.
    EXPECT_TRUE(receive("#5F12,3;"));
    EXPECT_EQ(a->values, (std::vector<double>{13.3}));
    EXPECT_TRUE(other->values.empty());
    receive("#1F2;");
    EXPECT_EQ(twice->values, (std::vector<double>{4})); // once per frame
    // A silent frame stores the value without recomputing.
    EXPECT_FALSE(receive("#5F1;", false));
    EXPECT_EQ(a->values.size(), 1u);
    // The silent frame still stores 1 in channel 5.
    EXPECT_EQ(Terminal().Channels[5].Value, 1);
    receive("#6F0;");
    EXPECT_EQ(a->values.size(), 1u);
}

TEST_F(CalculateTest, TextsReachChannelTextAndPlainFormulaTextInstruments)
{
    Probe *label = probe(ikChannelText, "#7");
    Probe *inout = probe(ikFormulaText, "#3");
    Probe *computed = probe(ikFormulaText, "#3*2");
    DynaFunctionManager().CompileAll();
    receive("#7SHallo;");
    // A number on #7 does not reach the channel-text probe.
    receive("#7F1;");
    EXPECT_EQ(label->texts, (std::vector<std::string>{"Hallo"}));
    EXPECT_TRUE(label->values.empty());
    receive("#3F2;");
    receive("#3Sabc;");
    EXPECT_EQ(inout->values, (std::vector<double>{2}));
    EXPECT_EQ(inout->texts, (std::vector<std::string>{"abc"}));
    // computed gets 2 * 2 = 4 from the number but no text, since '#3*2' is not a plain channel.
    EXPECT_EQ(computed->values, (std::vector<double>{4}));
    EXPECT_TRUE(computed->texts.empty());
}

TEST_F(CalculateTest, CalculateUsesThePreviousValueAndKeepsItOnFaults)
{
    // ans() yields the probe's previous result: 0 + 2 = 2, then 2 + 3 = 5.
    Probe *acc = probe(ikFormula, "ans()+#1");
    Probe *root = probe(ikFormula, "#2^0,5");
    DynaFunctionManager().CompileAll();
    receive("#1F2;");
    receive("#1F3;");
    EXPECT_EQ(acc->Value(), 5);
    receive("#2F16;");
    EXPECT_EQ(root->Value(), 4);
    receive("#2F-4;"); // negative base, fractional exponent: a fault
    // The fault keeps the old value 4, and SetValue is not called again.
    EXPECT_EQ(root->Value(), 4);
    EXPECT_EQ(root->values.size(), 1u);
    // Invalid formulas and the wrong input kinds are never evaluated.
    Probe *bad = probe(ikFormula, "#1+");
    Probe *out = probe(ikOutput, "#1");
    DynaFunctionManager().CompileAll();
    DynaFunctionManager().Calculate(bad);
    DynaFunctionManager().Calculate(out);
    EXPECT_TRUE(bad->values.empty());
    EXPECT_TRUE(out->values.empty());
}

TEST_F(CalculateTest, RefreshTickRedrawsOnlyChangedInstruments)
{
    Probe *a = probe(ikFormula, "#1");
    Probe *b = probe(ikFormula, "#2");
    Probe *notCyclic = probe(ikFormula, "#1");
    a->CyclicRefresh = true;
    b->CyclicRefresh = true;
    DynaFunctionManager().CompileAll();
    // Only probes with CyclicRefresh are on the refresh list, in creation order.
    EXPECT_EQ(RefreshList(), (std::vector<IHubInstrument *>{a, b}));
    receive("#1F1;");
    receive("#1F2;");
    Terminal().RefreshTick();
    EXPECT_EQ(a->refreshes, 1); // many values, one redraw
    EXPECT_EQ(b->refreshes, 0);
    EXPECT_EQ(notCyclic->refreshes, 0);
    // Nothing changed since the last tick, so there is no second redraw.
    Terminal().RefreshTick();
    EXPECT_EQ(a->refreshes, 1);
}

TEST_F(CalculateTest, CompileAllDoesNothingWhileConnected)
{
    Probe *p = probe(ikFormula, "#1");
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    p->SetSource("#2");
    // Ignored while connected, so channel 1 still lists p and channel 2 does not.
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(deps(1), (std::vector<IHubInstrument *>{p}));
    Terminal().Disconnect();
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(deps(2), (std::vector<IHubInstrument *>{p}));
}

TEST_F(CalculateTest, MemoryFunctionsStartAfreshAfterCompiling)
{
    // '#1*0' ties the formula to channel 1 without adding to it, so count() alone sets the result.
    Probe *p = probe(ikFormula, "count()+#1*0");
    DynaFunctionManager().CompileAll();
    receive("#1F1;");
    receive("#1F1;");
    EXPECT_EQ(p->Value(), 2);
    // Compiling again restarts count(), so the next frame gives 1.
    DynaFunctionManager().CompileAll();
    receive("#1F1;");
    EXPECT_EQ(p->Value(), 1);
}

TEST_F(CalculateTest, LookupTablesOfferFunctionsUnderUniqueNames)
{
    auto *lut = new FakeLUT(&host.surface, "Lut", true, 10);
    // The table named 'Lut' is called here as lut, so names match regardless of case.
    Probe *user = probe(ikFormula, "lut(#1)");
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(lut->SourceOk);
    ASSERT_TRUE(user->SourceOk);
    receive("#1F3;");
    EXPECT_EQ(user->Value(), 30);

    // A second table with the same name makes both unusable.
    auto *twin = new FakeLUT(&host.surface, "lut", true, 100);
    DynaFunctionManager().CompileAll();
    EXPECT_FALSE(user->SourceOk);
    EXPECT_FALSE(twin->SourceOk);
    EXPECT_FALSE(lut->SourceOk);
    // After the clash no table function is offered at all.
    EXPECT_EQ(DynaFunctionList().Count(), 0);
    TZDElement::DestroyInstrument(twin);

    // An invalid table offers nothing.
    auto *broken = new FakeLUT(&host.surface, "other", false, 1);
    user->SetSource("other(#1)");
    DynaFunctionManager().CompileAll();
    EXPECT_FALSE(user->SourceOk);
    TZDElement::DestroyInstrument(broken);
}

TEST_F(CalculateTest, LookupTableNameCheckComparesPrefixesInOrder)
{
    // temp offered after temperature clashes with it...
    auto *temperature = new FakeLUT(&host.surface, "temperature", true, 1);
    // 'temp' is a prefix of the earlier 'temperature', so this table fails and neither is offered.
    auto *temp = new FakeLUT(&host.surface, "temp", true, 1);
    DynaFunctionManager().CompileAll();
    EXPECT_FALSE(temp->SourceOk);
    EXPECT_EQ(DynaFunctionList().Count(), 0);
    TZDElement::DestroyInstrument(temperature);
    TZDElement::DestroyInstrument(temp);

    // ...while temperature offered after temp does not.
    auto *t1 = new FakeLUT(&host.surface, "temp", true, 2);
    auto *t2 = new FakeLUT(&host.surface, "Temperature", true, 3);
    Probe *user = probe(ikFormula, "temp(#1)+temperature(#1)");
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(t1->SourceOk);
    EXPECT_TRUE(t2->SourceOk);
    ASSERT_EQ(DynaFunctionList().Count(), 2);
    // 'Temperature' is listed in lower case and comes second, after temp.
    EXPECT_EQ(DynaFunctionList()[1]->Name, "temperature");
    ASSERT_TRUE(user->SourceOk);
    receive("#1F1;");
    // temp gives 1 * 2 = 2 and temperature gives 1 * 3 = 3, summing to 5.
    EXPECT_EQ(user->Value(), 5);
}

TEST_F(CalculateTest, ShowHiddenSwitchesOnlyHiddenTopLevelInstruments)
{
    Probe *plain = probe(ikNone, "");
    Probe *hidden = probe(ikNone, "");
    hidden->HideInRun = true;
    for (Probe *p : {plain, hidden})
        p->setVisible(true);
    // Only HideInRun probes are hidden; plain stays shown in both calls.
    SetHiddenInstrumentsVisible(false);
    EXPECT_FALSE(plain->isHidden());
    EXPECT_TRUE(hidden->isHidden());
    SetHiddenInstrumentsVisible(true);
    EXPECT_FALSE(hidden->isHidden());
}
