// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>
#include <atomic>
#include <cmath>
#include <thread>

#include "instruments/uShape.h"
#include "instruments/uZDClock.h"
#include "instruments/uZDInOut.h"
#include "instTestUtil.h"

namespace {
class ClockInOutTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDInOut::InitListing();
        TZDInOut::InitRecord();
        TZDClock::InitListing();
        TZDClock::InitRecord();
        host.surface.resize(800, 600);
        host.surface.show();
    }

    TZDInOut *inOut(const char *in, const char *out)
    {
        auto *io = make<TZDInOut>();
        io->SetSource(in);
        io->SetOutSource(out);
        DynaFunctionManager().CompileAll();
        return io;
    }
    TZDClock *clock(const char *formula, const char *out)
    {
        auto *c = make<TZDClock>();
        c->SetFormulaSource(formula);
        c->SetSource(out);
        DynaFunctionManager().CompileAll();
        return c;
    }
    template <class T>
    std::vector<T *> live()
    {
        std::vector<T *> found;
        for (TZDElement *el : host.list)
            if (auto *t = dynamic_cast<T *>(el))
                found.push_back(t);
        return found;
    }
    // Runs the event loop for a while so that anything wrongly queued shows up.
    static void settle(int ms = 300) { QTest::qWait(ms); }

    static std::vector<std::string> keys(const TFLSet &set)
    {
        std::vector<std::string> k;
        for (const auto &e : set.Entries)
            k.push_back(e->Key);
        return k;
    }
    static std::vector<TEEKind> kinds(const TListingDesc *l)
    {
        std::vector<TEEKind> k;
        for (const TEntryDesc &e : l->Entries)
            k.push_back(e.Kind);
        return k;
    }
};
} // namespace

// ---- in/out ----------------------------------------------------------------------

TEST_F(ClockInOutTest, InOutStartsWithItsLabelsPictureAndAttachedOutput)
{
    auto *io = make<TZDInOut>();
    EXPECT_EQ(io->size(), QSize(120, 60));
    EXPECT_EQ(io->InputKind, ikFormulaText);
    EXPECT_EQ(io->TypeNumber, 13);
    EXPECT_TRUE(io->Listens);
    EXPECT_FALSE(io->CyclicRefresh);
    EXPECT_FALSE(io->WantsConnectNotify());
    EXPECT_EQ(io->FrameWidth, 4);
    EXPECT_EQ(io->FrameShape->PenWidth(), 4);
    EXPECT_EQ(io->GetFrameColor(), 0xC0C0C0u);
    EXPECT_EQ(io->GetBckGndColor(), 0xC0C0C0u);
    EXPECT_EQ(io->Denom, "E/A-Kanal");
    EXPECT_EQ(io->NameLabel->text(), "E/A-Kanal");
    EXPECT_TRUE(io->ShowName);
    EXPECT_FALSE(io->ShowAnim);
    EXPECT_EQ(io->NameLabel->geometry(), QRect(3, 0, 117, 20));
    EXPECT_EQ(io->SourceLabel->geometry(), QRect(28, 20, 117, 20));
    EXPECT_EQ(io->OutLabel->geometry(), QRect(28, 40, 117, 20));
    EXPECT_EQ(io->ArrowImage->geometry(), QRect(6, 27, 20, 28));
    EXPECT_FALSE(io->ArrowImage->pixmap().isNull());
    EXPECT_EQ(io->RecordSet, TZDInOut::ClassRecordSet());
    EXPECT_EQ(io->GetListing(), TZDInOut::ClassListing());

    ASSERT_NE(io->Out, nullptr);
    EXPECT_EQ(io->SecondFormulas(), std::vector<TZDReceiver *>{io->Out});
    EXPECT_EQ(io->Out->InputKind, ikOutput);
    EXPECT_EQ(host.list, (std::vector<TZDElement *>{io}));

    io->SetDenom("Echo");
    io->SetSource("#5*2");
    io->SetOutSource(std::string(300, '#'));
    EXPECT_EQ(io->NameLabel->text(), "Echo");
    EXPECT_EQ(io->SourceLabel->text(), "#5*2");
    EXPECT_EQ(io->OutSource().size(), 255u);
    EXPECT_EQ(io->OutLabel->text().size(), 255);
    io->SetWidth(200);
    EXPECT_EQ(io->SourceLabel->width(), 197);

    // Destroying the instrument takes its output instrument along.
    TZDElement::DestroyInstrument(io);
    EXPECT_TRUE(host.list.empty());
}

// Each case builds a fresh in/out, connects only if asked, feeds one number frame on channel 5 and
// then checks what was sent and which animation kind was requested. Sending is checked right after
// ReceiveFrame returns, with no wait, so forwarding happens inside the receive call.
TEST_F(ClockInOutTest, InOutForwardsEveryComputedNumberAtOnce)
{
    struct Case
    {
        const char *in;
        const char *out;
        bool connected;
        bool deliver;
        const char *frame;
        std::vector<std::string> sent;
        int anim; // 0: no animation requested
    };
    // Worked case: input "#5*2" with 3 arriving gives 6, sent as "7:#7F6;", where the prefix is
    // the output channel. "#5/2" gives 1,5 with a comma separator. An undelivered frame is still
    // recorded but animates as akNotDelivered. Without a connection nothing is sent, yet
    // akNotDelivered is still requested. An invalid output or a division by zero gives akInvalid.
    // An empty output gives neither a frame nor an animation.
    const Case cases[] = {
        {"#5*2", "#7", true, true, "#5F3;", {"7:#7F6;"}, akDelivered},
        {"#5/2", "#7", true, true, "#5F3;", {"7:#7F1,5;"}, akDelivered},
        {"#5*2", "#7", true, false, "#5F3;", {"7:#7F6;"}, akNotDelivered},
        {"#5*2", "#7", false, true, "#5F3;", {}, akNotDelivered},
        {"#5*2", "#7+1", true, true, "#5F3;", {}, akInvalid},
        {"#5*2", "#7 #8", false, true, "#5F3;", {}, akNotDelivered}, // connection first
        {"#5*2", "", true, true, "#5F3;", {}, 0},
        {"#5*2", "", false, true, "#5F3;", {}, 0},
        // A result without a number form is not sent.
        {"#5/0", "#7", true, true, "#5F3;", {}, akInvalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        auto *io = inOut(c.in, c.out);
        io->SetShowAnim(true);
        // ports.deliver only decides the reported outcome: the third case shows the frame recorded
        // in Sent even when delivery fails.
        ports.deliver = c.deliver;
        ports.sent.clear();
        // Fixture state carries over from one loop iteration to the next, so the recorded frames
        // and animation requests are cleared per case.
        host.animRequests.clear();
        if (c.connected)
            Terminal().Connect();
        Terminal().ReceiveFrame(c.frame, nullptr, true);
        EXPECT_EQ(ports.Sent(), c.sent);
        // Animation requests arrive through the event loop, so they are awaited. When none is
        // expected, a short settle gives a wrongly queued request time to surface.
        if (c.anim) {
            ASSERT_TRUE(WaitFor([&] { return !host.animRequests.empty(); }));
            EXPECT_EQ(host.animRequests, std::vector<int>{c.anim});
        } else {
            settle(50);
            EXPECT_TRUE(host.animRequests.empty());
        }
        // Only the "#5*2" cases give 6; "#5/2" and "#5/0" produce other results.
        if (std::string(c.in) == "#5*2") {
            EXPECT_EQ(io->Value(), 6); // computed even when nothing goes out
        }
        // Disconnecting and destroying leaves the next case unconnected, with channel 5 free of
        // this instrument.
        Terminal().Disconnect();
        TZDElement::DestroyInstrument(io);
    }
}

TEST_F(ClockInOutTest, InOutAnimatesOnlyWhenAskedAndSeen)
{
    auto *io = inOut("#5", "#7");
    Terminal().Connect();
    // This frame and the three after it are all forwarded, as the final Sent check shows; only
    // visibility decides the animation.
    Terminal().ReceiveFrame("#5F1;", nullptr, true);
    settle(50);
    EXPECT_TRUE(host.animRequests.empty()); // ShowAnim is off by default

    io->SetShowAnim(true);
    // Either a hidden instrument or a hidden sheet suppresses the animation, while forwarding goes
    // on.
    io->hide(); // hidden in run mode
    Terminal().ReceiveFrame("#5F2;", nullptr, true);
    io->show();
    host.surface.hide(); // its sheet is not shown
    Terminal().ReceiveFrame("#5F3;", nullptr, true);
    settle(50);
    EXPECT_TRUE(host.animRequests.empty());

    host.surface.show();
    Terminal().ReceiveFrame("#5F4;", nullptr, true);
    ASSERT_TRUE(WaitFor([&] { return !host.animRequests.empty(); }));
    EXPECT_EQ(host.animRequests, std::vector<int>{akDelivered});
    // Exactly one bar runs, for the one frame sent while both the instrument and the sheet were
    // visible. Its colour is the one TAnim gives for akDelivered.
    ASSERT_EQ(RunningAnims(io).size(), 1u);
    EXPECT_EQ(RunningAnims(io)[0]->Bar->BrushColor(), TAnim::KindColor(akDelivered));
    // The input "#5" is a plain reference, so each arriving value 1 to 4 goes out unchanged.
    EXPECT_EQ(ports.Sent(),
              (std::vector<std::string>{"7:#7F1;", "7:#7F2;", "7:#7F3;", "7:#7F4;"}));
}

TEST_F(ClockInOutTest, InOutForwardsTextsOfAPlainChannelWithoutAnimation)
{
    struct Case
    {
        const char *in;
        const char *out;
        bool connected;
        std::vector<std::string> sent;
    };
    // Only a plain channel reference passes a text on; the formula "#5*2" drops it. An empty or
    // invalid output sends nothing, even while connected.
    const Case cases[] = {
        {"#5", "#7", true, {"7:#7SHallo;"}},
        {"#5", "#7", false, {}},
        {"#5*2", "#7", true, {}}, // a formula takes numbers only
        // Without an output the text must not land on channel 0, the peer's console.
        {"#5", "", true, {}},
        {"#5", "#7+1", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        auto *io = inOut(c.in, c.out);
        io->SetShowAnim(true);
        ports.sent.clear();
        host.animRequests.clear();
        if (c.connected)
            Terminal().Connect();
        Terminal().ReceiveFrame("#5SHallo;", nullptr, true);
        EXPECT_EQ(ports.Sent(), c.sent);
        // The text is stored in the instrument even in cases where it is not forwarded.
        if (std::string(c.in) == "#5") {
            EXPECT_EQ(io->TextValue(), "Hallo");
        }
        settle(50);
        // Text frames never request animation, even with ShowAnim switched on.
        EXPECT_TRUE(host.animRequests.empty());
        Terminal().Disconnect();
        TZDElement::DestroyInstrument(io);
    }
}

TEST_F(ClockInOutTest, InOutWithoutNameIsFortyPixelsHighWithTheRowsMovedUp)
{
    auto *io = make<TZDInOut>();
    io->SetDenom("Echo");
    io->SetShowName(false);
    EXPECT_EQ(io->height(), 40);
    EXPECT_FALSE(io->NameLabel->isVisible());
    // While hidden, the name label holds a single space instead of the denomination, which comes
    // back when the name is shown again.
    EXPECT_EQ(io->NameLabel->text(), " ");
    EXPECT_EQ(io->SourceLabel->y(), 0);
    EXPECT_EQ(io->OutLabel->y(), 20);
    // Every row moves up by 20: source 20 to 0, output 40 to 20, arrow 27 to 7.
    EXPECT_EQ(io->ArrowImage->y(), 7);
    // Entry 7 is the second integer pair of the listing; its second value reports the instrument's
    // height.
    EXPECT_EQ(TZDInOut::ClassListing()->Entries[7].GetInt2(static_cast<TZDElement *>(io)), 40);

    io->SetShowName(true);
    EXPECT_EQ(io->height(), 60);
    EXPECT_TRUE(io->NameLabel->isVisible());
    EXPECT_EQ(io->NameLabel->text(), "Echo");
    EXPECT_EQ(io->SourceLabel->y(), 20);
    EXPECT_EQ(io->OutLabel->y(), 40);
    EXPECT_EQ(io->ArrowImage->y(), 27);
}

// While compile state is shown, the frame pen colour combines the states of the input and output
// formulas. Both empty keeps 0xC0C0C0. A valid input with a valid or empty output gives 0x85C47D.
// Any failing part, or an output without an input, gives 0x2222BD. Unlike the in/out, a clock with
// a formula but no output counts as failing.
TEST_F(ClockInOutTest, CompileStateColoursCombineBothFormulas)
{
    struct Case
    {
        bool clock;
        const char *formula; // in/out: input; clock: the computed formula
        const char *out;
        uint32_t colour;
    };
    const Case cases[] = {
        {false, "", "", 0xC0C0C0},      {false, "#5", "#7", 0x85C47D},
        {false, "#5*2", "", 0x85C47D},  {false, "#5", "#7+1", 0x2222BD},
        {false, "#5+", "#7", 0x2222BD}, {false, "", "#7", 0x2222BD},
        {true, "", "", 0xC0C0C0},       {true, "time()", "#5", 0x85C47D},
        {true, "1", "#5+1", 0x2222BD},  {true, "1+", "#5", 0x2222BD},
        {true, "1", "", 0x2222BD},      {true, "", "#5", 0x2222BD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " / " + c.out);
        TZDElement *el = c.clock ? static_cast<TZDElement *>(clock(c.formula, c.out))
                                 : static_cast<TZDElement *>(inOut(c.formula, c.out));
        // Compile state is switched for every instrument at once; hiding it restores the default
        // frame colour.
        ShowCompileStateAll();
        ASSERT_TRUE(CompileStateShown());
        EXPECT_EQ(el->FrameShape->PenColor(), c.colour);
        HideCompileStateAll();
        EXPECT_EQ(el->FrameShape->PenColor(), 0xC0C0C0u);
        TZDElement::DestroyInstrument(el);
    }
}

TEST_F(ClockInOutTest, ResetValuesLeavesBothUntouched)
{
    auto *io = inOut("#5*2", "#7");
    // "4,5" is a constant written with a comma decimal. Connecting sends it once and starts the
    // timer.
    auto *c = clock("4,5", "#8");
    c->SetShowValue(true);
    Terminal().Connect();
    Terminal().ReceiveFrame("#5F3;", nullptr, true);
    // With the default 20 decimals the shown value keeps both digits.
    ASSERT_EQ(c->ValueLabel->text(), "4,5");
    const size_t sent = ports.Sent().size();
    io->ResetValue();
    c->ResetValue();
    EXPECT_EQ(io->Value(), 6);
    EXPECT_TRUE(io->IsNumeric());
    EXPECT_EQ(c->Formula->Value(), 4.5);
    EXPECT_EQ(c->ValueLabel->text(), "4,5");
    EXPECT_TRUE(c->Timer->isActive());
    // Resetting sends nothing: the count of sent frames is the same as before both resets.
    EXPECT_EQ(ports.Sent().size(), sent);
}

// ---- clock -----------------------------------------------------------------------

TEST_F(ClockInOutTest, ClockStartsWithItsRowsAndAStoppedTimer)
{
    auto *c = make<TZDClock>();
    EXPECT_EQ(c->size(), QSize(120, 60));
    EXPECT_EQ(c->InputKind, ikOutput);
    EXPECT_EQ(c->TypeNumber, 16);
    EXPECT_EQ(c->Denom, "Taktausgabe");
    EXPECT_EQ(c->NameLabel->text(), "Taktausgabe");
    EXPECT_TRUE(c->WantsConnectNotify());
    EXPECT_FALSE(c->CyclicRefresh);
    EXPECT_EQ(c->FrameWidth, 4);
    EXPECT_EQ(c->GetBckGndColor(), 0xC0C0C0u);
    // A clock animates by default, unlike an in/out.
    EXPECT_TRUE(c->ShowName && c->ShowAnim && c->ShowInSource && c->ShowOutSource);
    EXPECT_FALSE(c->ShowValue);
    EXPECT_EQ(c->Interval, 1.0);
    EXPECT_EQ(c->Decimals, 20);
    EXPECT_FALSE(c->FixedDecimals);
    EXPECT_FALSE(c->Timer->isActive());
    // Interval is in seconds and the timer in milliseconds: 1.0 s becomes 1000 ms.
    EXPECT_EQ(c->Timer->interval(), 1000);
    // The picture takes the top-left 24x20. The name sits beside it from x 28 with width 120-28-3
    // = 89. The output row spans 120-6 = 114 at y 40.
    EXPECT_EQ(c->ClockImage->geometry(), QRect(1, 0, 24, 20));
    EXPECT_FALSE(c->ClockImage->pixmap().isNull());
    EXPECT_EQ(c->NameLabel->geometry(), QRect(28, 0, 89, 20));
    EXPECT_EQ(c->OutLabel->geometry(), QRect(3, 40, 114, 20));
    ASSERT_NE(c->Formula, nullptr);
    // The computed formula is the clock's only second receiver; it is an ikFormula receiver and
    // does not listen.
    EXPECT_EQ(c->SecondFormulas(), std::vector<TZDReceiver *>{c->Formula});
    EXPECT_EQ(c->Formula->InputKind, ikFormula);
    EXPECT_FALSE(c->Formula->Listens);

    c->SetDenom("Takt");
    c->SetFormulaSource("time()");
    c->SetSource("#5");
    EXPECT_EQ(c->NameLabel->text(), "Takt");
    EXPECT_EQ(c->FormulaLabel->text(), "time()");
    // The formula label is sized to the width of its text, not to the instrument.
    EXPECT_EQ(c->FormulaLabel->width(), TextWidthOf("time()", c->FormulaLabel->font()));
    // The output label shows the output source with "=> " in front of it.
    EXPECT_EQ(c->OutLabel->text(), "=> #5");
    EXPECT_EQ(c->ValueLabel->text(), "");

    // The formula is never a dependant of its channels; only the clock computes it.
    c->SetFormulaSource("#3+1");
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(c->Formula->SourceOk);
    EXPECT_EQ(Terminal().Channels[3].Dependants.Count(), 0);
    // The output channel number is parsed from "#5".
    EXPECT_EQ(c->OutChannel, 5);
}

// Interval is clamped to the range 0.1 to 2592000 seconds, and the period in ms is interval*1000.
// For example 0.05 becomes 0.1, or 100 ms, and 3000000 becomes 2592000, or 2592000000 ms. That is
// beyond a 32-bit int, so TimerIntervalMs returns int64_t, while the timer's own int interval is
// only required to stay positive.
TEST_F(ClockInOutTest, ClockIntervalIsKeptWithinItsLimits)
{
    struct Case
    {
        double set;
        double stored;
        int64_t periodMs;
    };
    const Case cases[] = {
        {0.05, 0.1, 100},
        {0.1, 0.1, 100},
        {2.5, 2.5, 2500},
        {0.0004, 0.1, 100},
        {-3, 0.1, 100},
        {3000000, 2592000, 2592000000},
        {2592000, 2592000, 2592000000},
        {86400, 86400, 86400000},
    };
    auto *c = make<TZDClock>();
    // Entry 9 is the real field for the interval; setting it through the listing goes through the
    // same clamp as SetInterval.
    const TEntryDesc &cycle = TZDClock::ClassListing()->Entries[9];
    void *obj = static_cast<TZDElement *>(c);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.set);
        cycle.SetReal1(obj, k.set);
        EXPECT_EQ(c->Interval, k.stored);
        EXPECT_EQ(cycle.GetReal1(obj), k.stored);
        EXPECT_EQ(c->TimerIntervalMs(), k.periodMs);
        EXPECT_GT(c->Timer->interval(), 0);
    }
    c->SetInterval(0.05);
    bool ok = false;
    // Reals are formatted with a comma decimal separator.
    EXPECT_EQ(FloatToStrOk(c->Interval, ok), "0,1");
    // NaN falls back to the lower limit.
    c->SetInterval(std::nan(""));
    EXPECT_EQ(c->Interval, 0.1);
}

TEST_F(ClockInOutTest, ClockSendsOnceAtConnectThenEveryInterval)
{
    // The sent values 1, 2, 3 show that count() is evaluated anew for each frame sent.
    auto *c = clock("count()", "#9");
    c->SetInterval(0.1);
    Terminal().Connect();
    // The first frame goes out within the connect itself.
    EXPECT_EQ(ports.Sent(), std::vector<std::string>{"9:#9F1;"});
    EXPECT_TRUE(c->Timer->isActive());
    ASSERT_EQ(RunningAnims(c).size(), 1u);
    EXPECT_EQ(RunningAnims(c)[0]->Bar->BrushColor(), TAnim::KindColor(akDelivered));

    // With a 0.1 s interval, three frames arrive well within the wait.
    ASSERT_TRUE(WaitFor([&] { return ports.Sent().size() >= 3; }));
    const std::vector<std::string> sent = ports.Sent();
    EXPECT_EQ(sent[1], "9:#9F2;"); // computed anew on every tick
    EXPECT_EQ(sent[2], "9:#9F3;");

    // Disconnecting stops the timer. Settling for 300 ms, about three intervals, confirms that
    // nothing more is sent.
    Terminal().Disconnect();
    EXPECT_FALSE(c->Timer->isActive());
    const size_t afterDisconnect = ports.Sent().size();
    settle();
    EXPECT_EQ(ports.Sent().size(), afterDisconnect);
}

TEST_F(ClockInOutTest, ClockShowsRedWhenTheFrameIsNotDeliveredAndHonoursItsSwitches)
{
    auto *c = clock("1", "#9");
    // For a clock, a failed delivery of the connect frame animates with the akInvalid colour,
    // whereas an in/out uses akNotDelivered for an undelivered frame.
    ports.deliver = false;
    Terminal().Connect();
    ASSERT_EQ(RunningAnims(c).size(), 1u);
    EXPECT_EQ(RunningAnims(c)[0]->Bar->BrushColor(), TAnim::KindColor(akInvalid));
    Terminal().Disconnect();

    auto *quiet = clock("1", "#9");
    quiet->SetShowAnim(false);
    auto *hidden = clock("1", "#9");
    hidden->SetHideInRun(true);
    settle(200); // the first animations end
    // Second connect: c, quiet and hidden each send once. Together with c's earlier undelivered
    // frame this gives 4. ShowAnim off and HideInRun only suppress the animation.
    Terminal().Connect();
    EXPECT_TRUE(RunningAnims(quiet).empty());
    EXPECT_TRUE(RunningAnims(hidden).empty());
    EXPECT_EQ(ports.Sent().size(), 4u); // one by the first clock per connect, and theirs
}

TEST_F(ClockInOutTest, ClockWithAnInvalidFormulaAtConnectStaysSilentForThatConnection)
{
    struct Case
    {
        const char *formula;
        const char *out;
    };
    // The three cases are an invalid output formula, a broken value formula and an empty output;
    // none of them starts the timer.
    const Case cases[] = {{"1", "#5+1"}, {"1+", "#5"}, {"1", ""}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.formula) + " -> " + k.out);
        auto *c = clock(k.formula, k.out);
        c->SetInterval(0.1);
        ports.sent.clear();
        Terminal().Connect();
        EXPECT_FALSE(c->Timer->isActive());
        // Corrected meanwhile: no compiling while connected, so it stays silent.
        c->SetFormulaSource("1");
        c->SetSource("#5");
        DynaFunctionManager().CompileAll();
        settle();
        EXPECT_TRUE(ports.Sent().empty());
        EXPECT_TRUE(RunningAnims(c).empty());

        // Once disconnected and recompiled, the next connect sends the corrected value
        // immediately.
        Terminal().Disconnect();
        DynaFunctionManager().CompileAll();
        Terminal().Connect();
        EXPECT_EQ(ports.Sent(), std::vector<std::string>{"5:#5F1;"});
        Terminal().Disconnect();
        TZDElement::DestroyInstrument(c);
    }
}

TEST_F(ClockInOutTest, ClockShowsTheSentValueWithItsDecimals)
{
    auto *c = clock("3,14159", "#5");
    EXPECT_EQ(c->ValueLabel->text(), "");
    c->SetShowValue(true);
    // Showing the value before anything has been computed displays "0".
    EXPECT_EQ(c->ValueLabel->text(), "0"); // nothing computed yet
    c->SetDecimals(2);
    Terminal().Connect();
    // The frame keeps full precision; Decimals only trims the label, to "3,14".
    EXPECT_EQ(ports.Sent(), std::vector<std::string>{"5:#5F3,14159;"});
    EXPECT_EQ(c->ValueLabel->text(), "3,14");
    // With the value shown, "=" is appended to the formula label and the value follows it at x =
    // fw+5, with width 120-fw-8, which leaves a 3 px right margin.
    EXPECT_EQ(c->FormulaLabel->text(), "3,14159=");
    const int fw = TextWidthOf("3,14159=", c->FormulaLabel->font());
    EXPECT_EQ(c->ValueLabel->geometry(), QRect(fw + 5, 20, 120 - fw - 8, 20));

    struct Case
    {
        int decimals;
        bool fixed;
        int stored;
        const char *shown;
    };
    // Digits are cut off, not rounded: 4 decimals of 3,14159 show "3,1415". Fixed decimals pad
    // with zeros, so 7 gives "3,1415900". Decimals are clamped to 0..20, so 25 becomes 20 and -2
    // becomes 0. Without fixed decimals no padding is added: 20 shows "3,14159".
    const Case cases[] = {
        {0, false, 0, "3"},         {4, false, 4, "3,1415"}, {7, true, 7, "3,1415900"},
        {25, false, 20, "3,14159"}, {-2, true, 0, "3"},
    };
    for (const Case &k : cases) {
        c->SetFixedDecimals(k.fixed);
        c->SetDecimals(k.decimals);
        EXPECT_EQ(c->Decimals, k.stored);
        EXPECT_EQ(c->ValueLabel->text().toStdString(), k.shown) << k.decimals;
    }
    // Hiding the value empties its label and removes the "=" from the formula.
    c->SetShowValue(false);
    EXPECT_EQ(c->ValueLabel->text(), "");
    EXPECT_EQ(c->FormulaLabel->text(), "3,14159");
}

TEST_F(ClockInOutTest, ClockLayoutFollowsTheRowsShown)
{
    // Rows stay in place: name beside the picture, formula and value below it, the
    // output below those or, without them, in their row. The height follows the
    // last change: a formula row change sets it by the rows, a name change by the name.
    struct Case
    {
        bool name, in, out, value;
        int height;
        int outTop;
        const char *formula;
        const char *output;
    };
    // Worked cases: with all rows shown but no value, the clock is 60 high with the output at 40.
    // Hiding the formula row moves the output to 20 and makes the clock 40 high. Showing the value
    // keeps that row in use, so the output stays at 40 and the height at 60. With the output row
    // hidden the height is 40.
    const Case cases[] = {
        {true, true, true, false, 60, 40, "#1", "=> #5"},
        {true, true, true, true, 60, 40, "#1=", "=> #5"},
        {true, false, true, false, 40, 20, "", "=> #5"},
        {true, false, true, true, 60, 40, "", "=> #5"},
        {true, true, false, false, 40, 40, "#1", ""},
        {true, false, false, false, 40, 20, "", ""},
        {false, true, true, false, 40, 40, "#1", "=> #5"},
        {false, false, true, false, 40, 20, "", "=> #5"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.name << k.in << k.out << k.value);
        auto *c = make<TZDClock>();
        c->SetDenom("Takt");
        c->SetFormulaSource("#1");
        c->SetSource("#5");
        c->SetShowValue(k.value);
        c->SetShowOutSource(k.out);
        c->SetShowInSource(k.in);
        // The name is applied last, and in every case where it is hidden the height ends at 40,
        // whatever rows are shown.
        c->SetShowName(k.name);
        EXPECT_EQ(c->height(), k.height);
        EXPECT_EQ(c->NameLabel->isVisible(), k.name);
        EXPECT_EQ(c->NameLabel->text(), k.name ? "Takt" : " ");
        EXPECT_EQ(c->NameLabel->pos(), QPoint(28, 0));
        EXPECT_EQ(c->FormulaLabel->pos(), QPoint(3, 20));
        EXPECT_EQ(c->ValueLabel->y(), 20);
        EXPECT_EQ(c->OutLabel->pos(), QPoint(3, k.outTop));
        EXPECT_EQ(c->OutLabel->width(), 120 - 3 - 3);
        EXPECT_EQ(c->FormulaLabel->text().toStdString(), k.formula);
        EXPECT_EQ(c->OutLabel->text().toStdString(), k.output);
        void *obj = static_cast<TZDElement *>(c);
        // The listing's height entry reports the same height as the widget.
        EXPECT_EQ(TZDClock::ClassListing()->Entries[7].GetInt2(obj), k.height);
        TZDElement::DestroyInstrument(c);
    }
}

TEST_F(ClockInOutTest, ClockIsSixtyHighWithItsNameAndFortyWithout)
{
    // With both formula rows hidden the clock is 40 high. Hiding the name keeps 40, and showing it
    // again gives 60 even though no row below it is shown.
    auto *c = make<TZDClock>();
    c->SetShowInSource(false);
    c->SetShowOutSource(false);
    EXPECT_EQ(c->height(), 40);
    c->SetShowName(false);
    EXPECT_EQ(c->height(), 40);
    c->SetShowName(true);
    EXPECT_EQ(c->height(), 60);
}

// ---- descriptions ----------------------------------------------------------------

TEST_F(ClockInOutTest, RecordsListTheirKeysInOrder)
{
    EXPECT_EQ(TZDInOut::ClassRecordSet()->Tag, "ZDINOUT");
    EXPECT_EQ(keys(*TZDInOut::ClassRecordSet()),
              (std::vector<std::string>{"denom", "inSource", "outSource", "showDenom", "position",
                                        "size", "hideInRun", "showAnim"}));
    EXPECT_EQ(TZDClock::ClassRecordSet()->Tag, "ZDCLOCK");
    // Keys are compared in their written order. The clock adds showInSource, showOutSource and
    // interval but has no key for the value display or the decimals, which is why those settings
    // do not survive saving and loading.
    EXPECT_EQ(keys(*TZDClock::ClassRecordSet()),
              (std::vector<std::string>{"denom", "inSource", "outSource", "showDenom",
                                        "showInSource", "showOutSource", "position", "size",
                                        "interval", "hideInRun", "showAnim"}));
}

TEST_F(ClockInOutTest, ListingsListTheirEntriesInOrder)
{
    using K = TEEKind;
    const TListingDesc &io = *TZDInOut::ClassListing();
    EXPECT_EQ(kinds(&io),
              (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::Eingang, K::Ausgang,
                              K::Linie, K::IntPaar, K::IntPaar, K::Linie, K::AuswahlFeld,
                              K::AuswahlFeld, K::Linie, K::Beschreibung, K::Linie}));
    // Captions are compared with their full German texts, as the listings produce them.
    EXPECT_EQ(io.Entries[0].Caption.Text(), "Eingabe/Ausgabe");
    EXPECT_EQ(io.Entries[9].Caption.Text(), "Beim Ausführen");
    EXPECT_EQ(io.Entries[9].CheckCaption.Text(), "ausblenden");
    EXPECT_EQ(io.Entries[10].Caption.Text(), "Sendeanimation");
    EXPECT_EQ(io.Entries[12].Height, 160);
    EXPECT_EQ(io.Entries[12].Caption.Key, "uzdinout.siodescr");
    EXPECT_EQ(io.Entries[12].Caption.Text(),
              "Eingehende Werte werden berechnet und sofort an den Ausgang geleitet. Auf diese "
              "Weise können von der Gegenstelle ausgelöste Berechungen durchgeführt werden oder "
              "auch Werte von einer Schnittstelle an die nächste weitergeleitet werden.\nWenn kein "
              "Ausgang angegeben ist, wird der Eingang dennoch berechnet.");

    const TListingDesc &cl = *TZDClock::ClassListing();
    EXPECT_EQ(
        kinds(&cl),
        (std::vector<K>{K::Titel,           K::Linie,       K::ZeichenUAuswahl, K::EingangUAuswahl,
                        K::AusgangUAuswahl, K::Linie,       K::IntPaar,         K::IntPaar,
                        K::Linie,           K::RealFeld,    K::Linie,           K::AuswahlFeld,
                        K::IntFeld,         K::AuswahlFeld, K::Linie,           K::AuswahlFeld,
                        K::AuswahlFeld,     K::Linie,       K::Beschreibung,    K::Linie}));
    EXPECT_EQ(cl.Entries[0].Caption.Text(), "Getaktete Ausgabe");
    EXPECT_EQ(cl.Entries[3].Caption.Text(), "Wert");
    EXPECT_EQ(cl.Entries[3].CheckCaption.Text(), "zeigen");
    EXPECT_EQ(cl.Entries[9].Caption.Text(), "Takt in Sekunden");
    EXPECT_EQ(cl.Entries[11].Caption.Text(), "Ausgabewert");
    EXPECT_EQ(cl.Entries[12].Caption.Text(), "Nachkommastellen");
    EXPECT_EQ(cl.Entries[13].Caption.Text(), "Feste Kommastellen");
    EXPECT_TRUE(cl.Entries[13].CheckCaption.Empty());
    EXPECT_EQ(cl.Entries[15].Caption.Key, "uzdclock.sclkonrun");
    EXPECT_EQ(cl.Entries[16].Caption.Key, "uzdclock.sclkanimation");
    EXPECT_EQ(cl.Entries[18].Height, 180);
    EXPECT_EQ(cl.Entries[18].Caption.Text(),
              "Sendet Zahlenwert zyklisch an angegebenen Ausgang, das Interval wird in Sekunden "
              "angegeben. Der Ausgabewert kann konstant oder eine Berechnungsformel sein. Die "
              "Berechnung erfolgt immer im Zeitpunkt der Ausgabe und nicht eingangsgetriggert wie "
              "in anderen Instrumenten. \nSo ist es bspw. möglich mit der Funktion time() die "
              "jeweils aktuelle Uhrzeit zu übermitteln.");

    // The heights follow the rows; their fields cannot be edited.
    for (const TListingDesc *l : {&io, &cl}) {
        // Enabled2 must be set, and it returns false even for a null object, so the height fields
        // stay read-only.
        ASSERT_TRUE(l->Entries[7].Enabled2);
        EXPECT_FALSE(l->Entries[7].Enabled2(nullptr));
    }

    // The entries reach the instruments through their bound operations.
    auto *i = make<TZDInOut>();
    auto *c = make<TZDClock>();
    void *oi = static_cast<TZDElement *>(i);
    void *oc = static_cast<TZDElement *>(c);
    // Index mapping: for the in/out, entry 4 is the output on Out, 10 is ShowAnim and 2 is
    // ShowName, which also resizes the instrument. For the clock, 3 is the formula source, 4 the
    // output, 11 ShowValue, 12 Decimals and 15 HideInRun.
    io.Entries[4].SetText(oi, "#7");
    EXPECT_EQ(i->Out->Source, "#7");
    io.Entries[10].SetBool(oi, true);
    EXPECT_TRUE(i->ShowAnim);
    io.Entries[2].SetBool(oi, false);
    EXPECT_EQ(i->height(), 40);
    cl.Entries[3].SetText(oc, "time()");
    EXPECT_EQ(c->Formula->Source, "time()");
    cl.Entries[4].SetText(oc, "#5");
    EXPECT_EQ(c->Source, "#5");
    cl.Entries[11].SetBool(oc, true);
    EXPECT_TRUE(c->ShowValue);
    cl.Entries[12].SetInt1(oc, 3);
    EXPECT_EQ(c->Decimals, 3);
    cl.Entries[15].SetBool(oc, true);
    EXPECT_TRUE(c->HideInRun);
}

TEST_F(ClockInOutTest, SavedAndLoadedInstrumentsKeepTheirKeysOnly)
{
    auto *io = make<TZDInOut>();
    io->SetDenom("Echo");
    io->SetSource("#5*2");
    io->SetOutSource("#7");
    io->SetShowName(false);
    io->SetLeft(30);
    io->SetTop(40);
    io->SetWidth(150);
    io->SetHideInRun(true);
    io->SetShowAnim(true);

    auto *c = make<TZDClock>();
    c->SetDenom("Takt");
    c->SetFormulaSource("time()");
    c->SetSource("#9");
    c->SetShowInSource(false);
    c->SetLeft(200);
    c->SetInterval(2.5);
    c->SetShowAnim(false);
    c->SetShowValue(true);
    c->SetDecimals(2);
    c->SetFixedDecimals(true);

    const std::string text =
        TZDInOut::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(io))
        + TZDClock::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(c));
    // Values are written as a key, a space and the value on their own line, with strings quoted
    // and reals written with a comma.
    EXPECT_NE(text.find("inSource \"#5*2\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("interval 2,5\n"), std::string::npos) << text;
    TZDElement::DestroyInstrument(io);
    TZDElement::DestroyInstrument(c);
    ASSERT_TRUE(host.list.empty());

    // Loading rebuilds the instruments from the text; since no pointers remain, they are found
    // again through live.
    LoadProjectText(text);
    ASSERT_EQ(live<TZDInOut>().size(), 1u);
    ASSERT_EQ(live<TZDClock>().size(), 1u);
    TZDInOut *io2 = live<TZDInOut>()[0];
    TZDClock *c2 = live<TZDClock>()[0];
    EXPECT_EQ(io2->Denom, "Echo");
    EXPECT_EQ(io2->Source, "#5*2");
    EXPECT_EQ(io2->OutSource(), "#7");
    EXPECT_FALSE(io2->ShowName);
    // The height is 40 because the hidden name was stored along with it.
    EXPECT_EQ(io2->geometry(), QRect(30, 40, 150, 40));
    EXPECT_TRUE(io2->HideInRun);
    EXPECT_TRUE(io2->ShowAnim);
    EXPECT_EQ(io2->OutLabel->y(), 20);

    EXPECT_EQ(c2->Denom, "Takt");
    EXPECT_EQ(c2->FormulaSource(), "time()");
    EXPECT_EQ(c2->Source, "#9");
    EXPECT_FALSE(c2->ShowInSource);
    EXPECT_TRUE(c2->ShowOutSource);
    // The stored size, taken while the value row was shown.
    EXPECT_EQ(c2->geometry(), QRect(200, 0, 120, 60));
    EXPECT_EQ(c2->OutLabel->y(), 20);
    EXPECT_EQ(c2->Interval, 2.5);
    EXPECT_EQ(c2->TimerIntervalMs(), 2500);
    EXPECT_FALSE(c2->ShowAnim);
    // Not stored: a loaded clock has the defaults again.
    EXPECT_FALSE(c2->ShowValue);
    EXPECT_EQ(c2->Decimals, 20);
    EXPECT_FALSE(c2->FixedDecimals);
}

TEST_F(ClockInOutTest, ClonesCopyTheirRecordValuesToTheOrigin)
{
    auto *io = make<TZDInOut>();
    io->SetSource("#5");
    io->SetOutSource("#7");
    io->SetShowName(false);
    io->SetLeft(50);
    // The copy takes the record values, including the hidden name and its height of 40, but not
    // the position, and it gets its own Out receiver.
    auto *ioCopy = static_cast<TZDInOut *>(io->Clone());
    ASSERT_NE(ioCopy, nullptr);
    EXPECT_EQ(ioCopy->OutSource(), "#7");
    EXPECT_EQ(ioCopy->height(), 40);
    EXPECT_EQ(ioCopy->pos(), QPoint(0, 0));
    EXPECT_NE(ioCopy->Out, io->Out);

    auto *c = make<TZDClock>();
    c->SetFormulaSource("2");
    c->SetInterval(0.5);
    c->SetShowValue(true);
    auto *cCopy = static_cast<TZDClock *>(c->Clone());
    ASSERT_NE(cCopy, nullptr);
    EXPECT_EQ(cCopy->FormulaSource(), "2");
    EXPECT_EQ(cCopy->Interval, 0.5);
    // ShowValue has no record key, so the copy does not take it.
    EXPECT_FALSE(cCopy->ShowValue);
}

// ---- threads ---------------------------------------------------------------------

TEST_F(ClockInOutTest, InOutForwardsFromAReceiveThreadWhileTheSheetChanges)
{
    // A receive thread feeds 3000 number frames and 3000 text frames while the GUI thread keeps
    // toggling the sheet's visibility and processing the queued events.
    constexpr int Frames = 3000;
    auto *io = inOut("#5*2", "#7");
    io->SetShowAnim(true);
    auto *text = inOut("#6", "#8");
    Terminal().Connect();

    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 1; i <= Frames; ++i) {
            // Frames on channels 5 and 6 alternate, and the outputs must keep that order: channel
            // 7 gets 2*i and channel 8 gets "x" followed by i.
            Terminal().ReceiveFrame("#5F" + std::to_string(i) + ";", nullptr, true);
            Terminal().ReceiveFrame("#6Sx" + std::to_string(i) + ";", nullptr, true);
        }
        done = true;
    });
    // The GUI thread switches the sheet and handles the queued animations meanwhile.
    bool shown = true;
    // Animation requests posted from the receive thread are handled here, while the sheet flips
    // between shown and hidden on every pass.
    while (!done.load()) {
        shown = !shown;
        host.surface.setVisible(shown);
        QCoreApplication::processEvents();
    }
    receiver.join();
    host.surface.show();
    QCoreApplication::processEvents();

    const std::vector<std::string> sent = ports.Sent();
    // The exact count shows that no frame was lost or duplicated while visibility changed
    // concurrently.
    ASSERT_EQ(sent.size(), 2u * Frames);
    for (int i = 1; i <= Frames; ++i) {
        const size_t k = 2 * static_cast<size_t>(i - 1);
        ASSERT_EQ(sent[k], "7:#7F" + std::to_string(2 * i) + ";");
        ASSERT_EQ(sent[k + 1], "8:#8Sx" + std::to_string(i) + ";");
    }
    EXPECT_EQ(io->Value(), 2.0 * Frames);
    EXPECT_EQ(text->TextValue(), "x" + std::to_string(Frames));
    // Any animation request recorded is of the delivered kind; the text frames add none.
    for (int kind : host.animRequests)
        EXPECT_EQ(kind, akDelivered);
}

TEST_F(ClockInOutTest, DestroyingAnInOutWhileItForwardsIsSafe)
{
    auto *io = inOut("#5", "#7");
    Terminal().Connect();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            Terminal().ReceiveFrame("#5F1;", nullptr, true);
            ++frames;
        }
    });
    // Waiting for more than 200 frames makes the destruction happen in the middle of the stream.
    ASSERT_TRUE(WaitFor([&] { return frames.load() > 200; }));
    TZDElement::DestroyInstrument(io);
    const size_t sentAtDestroy = ports.Sent().size();
    const int after = frames.load();
    // Another 200 frames after the destruction show that nothing more is forwarded and that
    // channel 5 lists no dependant any more.
    ASSERT_TRUE(WaitFor([&] { return frames.load() > after + 200; }));
    stop = true;
    receiver.join();
    EXPECT_EQ(ports.Sent().size(), sentAtDestroy);
    EXPECT_EQ(Terminal().Channels[5].Dependants.Count(), 0);
}
