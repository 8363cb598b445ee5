// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cmath>
#include <thread>

#include "instruments/uShape.h"
#include "instruments/uToneGenerator.h"
#include "instruments/uZDBeep.h"
#include "instTestUtil.h"

namespace {
// Frame colour while a tone sounds and ShowTone is on; Grey is the colour when silent or when
// ShowTone is off, and also the expected default background.
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Grey = 0xC0C0C0;

// Upward zero crossings in a buffer: one per period of the tone.
int upwardCrossings(const std::vector<int16_t> &s)
{
    int n = 0;
    // A sample below zero followed by one at or above zero counts once, so {-1, 2, -3, 0} gives 2;
    // an empty or one-sample buffer gives 0.
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            ++n;
    return n;
}

// The tone changes of one beep, with the time each happened.
struct ToneLog
{
    // The clock starts before the connection, so each logged time is milliseconds since the log
    // was made; the beep is the context object, so the lambda runs in the beep's thread.
    explicit ToneLog(TZDBeep *beep)
    {
        clock.start();
        connection = QObject::connect(beep, &TZDBeep::SoundingChanged, beep, [this](bool on) {
            changes.push_back({on, clock.elapsed()});
        });
    }
    // Disconnecting here keeps the lambda, which captures this, from running after the log is
    // gone.
    ~ToneLog() { QObject::disconnect(connection); }
    // Returns false on timeout, which the tests turn into a failed ASSERT rather than reading a
    // short log.
    bool waitForCount(size_t n, int timeoutMs = 10000)
    {
        return WaitFor([&] { return changes.size() >= n; }, timeoutMs);
    }
    // Drops the times so tests can compare only the on/off order.
    std::vector<bool> states() const
    {
        std::vector<bool> s;
        for (const auto &c : changes)
            s.push_back(c.first);
        return s;
    }
    QElapsedTimer clock;
    QMetaObject::Connection connection;
    // Pairs of (sounding, elapsed ms), in the order the signal arrived.
    std::vector<std::pair<bool, qint64>> changes;
};

class BeepTest : public InstrumentTest
{
protected:
    // InitListing and InitRecord run before any beep is made in each test; the listing and record
    // checks further down read what they build.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        // The real generator plays into ALSA's null device: the whole path runs
        // and nothing is heard while the tests run.
        ToneGenerator().SetDevice("null");
        TZDBeep::InitListing();
        TZDBeep::InitRecord();
    }
    // Runs after the base teardown, so any test that leaves a beep on the stack or the generator
    // running fails here.
    void TearDown() override
    {
        InstrumentTest::TearDown();
        EXPECT_EQ(SoundManager().Count, 0);
        EXPECT_EQ(ToneGenerator().Frequency(), 0);
    }
    // Each beep made here reads channel 4; CompileAll runs after the source is set so the formula
    // is in force before the first value arrives.
    TZDBeep *beep(int mode, double onTime = 0.2, int frequency = 500)
    {
        auto *b = make<TZDBeep>();
        b->SetSource("#4");
        b->SetMode(mode);
        b->SetOnTime(onTime);
        b->SetFrequency(frequency);
        DynaFunctionManager().CompileAll();
        return b;
    }
    static void value(double v, int channel = 4)
    {
        bool ok = false;
        // Builds a frame of '#', channel, 'F', the number and ';' and hands it to the terminal as
        // if it had been received; ok is not checked.
        Terminal().ReceiveFrame("#" + std::to_string(channel) + "F" + FloatToStrOk(v, ok) + ";",
                                nullptr, true);
    }
};
} // namespace

// Two seconds built 10 ms at a time, with phase carried between calls, must equal one call over
// the whole span: any seam at a buffer edge would make the vectors differ.
TEST(ToneSamples, ASineOfTheAskedFrequencyThatJoinsAcrossBuffers)
{
    constexpr int Rate = TToneGenerator::SampleRate;
    for (int f : {120, 440, 500, 1000, 4000, 15000}) {
        SCOPED_TRACE(f);
        // Two seconds, made in 10 ms buffers as the generator makes them.
        std::vector<int16_t> all(2 * Rate);
        double phase = 0;
        // Rate / 100 samples is 10 ms; phase is passed by reference, so each call continues where
        // the last one stopped.
        for (size_t at = 0; at < all.size(); at += Rate / 100)
            ToneSamples(f, Rate, 0.3, phase, all.data() + at, Rate / 100);
        // f Hz over two seconds gives 2*f periods, e.g. 880 upward crossings at 440 Hz; one either
        // way allows for where the first and last periods fall.
        EXPECT_NEAR(upwardCrossings(all), 2 * f, 1);
        const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
        // Amplitude 0.3 of full scale caps samples at lround(9830.1) = 9830 in either direction.
        EXPECT_LE(*hi, std::lround(0.3 * 32767));
        EXPECT_GE(*lo, -std::lround(0.3 * 32767));
        // The peak must come close to the cap (0.29 * 32767, about 9502); above 4000 Hz few
        // samples land near the crest, so only 80% of that, about 7602, is required.
        EXPECT_GT(*hi, 0.29 * 32767 * (f > 4000 ? 0.8 : 1));

        std::vector<int16_t> once(2 * Rate);
        double p = 0;
        ToneSamples(f, Rate, 0.3, p, once.data(), once.size());
        EXPECT_EQ(once, all);
    }
}

TEST(ToneGeneratorTest, PlaysThroughALSAAndStaysSilentWithoutADevice)
{
    TToneGenerator gen("null");
    // Frequency changes as soon as Start returns, while Output reaches Playing only later, hence
    // the WaitFor.
    gen.Start(880);
    EXPECT_EQ(gen.Frequency(), 880);
    ASSERT_TRUE(WaitFor([&] { return gen.Output() == TToneGenerator::Playing; }));
    gen.Start(440);
    EXPECT_EQ(gen.Frequency(), 440);
    gen.Stop();
    EXPECT_EQ(gen.Frequency(), 0);
    ASSERT_TRUE(WaitFor([&] { return gen.Output() == TToneGenerator::Idle; }));

    // No such card: silent, no message, and the next start tries again.
    testing::internal::CaptureStderr();
    // A card that does not exist: Start must end in NoDevice without printing anything.
    gen.SetDevice("hw:97,0");
    gen.Start(500);
    ASSERT_TRUE(WaitFor([&] { return gen.Output() == TToneGenerator::NoDevice; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Back on the null device, the next Start plays, so NoDevice is not kept from one start to the
    // next.
    gen.SetDevice("null");
    gen.Start(500);
    ASSERT_TRUE(WaitFor([&] { return gen.Output() == TToneGenerator::Playing; }));
    gen.Stop();
}

TEST_F(BeepTest, TheLastStartedBeepIsHeard)
{
    TSoundManager &sm = SoundManager();
    TToneGenerator &gen = ToneGenerator();
    auto *a = beep(0, 0.5, 500);
    auto *b = beep(0, 0.5, 1000);
    auto *c = beep(0, 0.5, 2000);

    // The generator plays the frequency of the beep on top of the stack.
    sm.StartSound(a);
    sm.StartSound(b);
    EXPECT_EQ(gen.Frequency(), 1000);
    sm.StopSound(b);
    EXPECT_EQ(gen.Frequency(), 500);
    sm.StartSound(b);
    sm.StopSound(a); // not on top: the tone stays
    EXPECT_EQ(gen.Frequency(), 1000);
    EXPECT_EQ(sm.Count, 1);
    sm.StartSound(a);
    sm.StartSound(c);
    // Stack is indexed from 1: after a leaves, b sits at 1 and c at 2.
    sm.StopSound(a); // from the middle: those above move down
    EXPECT_EQ(sm.Count, 2);
    EXPECT_EQ(sm.Stack[1], b);
    EXPECT_EQ(sm.Stack[2], c);
    sm.StartSound(c); // already sounding: nothing changes
    EXPECT_EQ(sm.Count, 2);
    sm.StopSound(c);
    sm.StopSound(b);
    EXPECT_EQ(gen.Frequency(), 0);
    EXPECT_EQ(sm.Count, 0);
    sm.StopSound(b); // an empty stack stays empty

    // A 21st beep takes the top place; the one it replaced is out.
    std::vector<TZDBeep *> many;
    // Twenty-one beeps at 200 to 400 Hz; the stack holds 20, so the 21st takes the top place and
    // many[19] (390 Hz) is dropped.
    for (int i = 0; i < 21; ++i) {
        many.push_back(beep(0, 0.5, 200 + 10 * i));
        sm.StartSound(many.back());
    }
    EXPECT_EQ(sm.Count, 20);
    EXPECT_EQ(sm.Stack[20], many[20]);
    EXPECT_FALSE(sm.Contains(many[19]));
    // many[19] is no longer on the stack, so stopping it changes nothing.
    sm.StopSound(many[19]);
    EXPECT_EQ(sm.Count, 20);
    sm.StopSound(many[20]);
    // With many[20] gone, many[18] is on top: 200 + 10 * 18 = 380 Hz.
    EXPECT_EQ(gen.Frequency(), 200 + 10 * 18);
    for (TZDBeep *m : many)
        sm.StopSound(m);
    EXPECT_EQ(sm.Count, 0);
}

TEST_F(BeepTest, ContinuousToneFollowsTheValueAndShowsWhite)
{
    auto *b = beep(0);
    ToneLog log(b);
    value(1); // disconnected: stored, silent
    QTest::qWait(50);
    EXPECT_EQ(b->Value(), 1);
    EXPECT_TRUE(log.changes.empty());

    Terminal().Connect();
    // After connecting, 1, 2 and 3 give one change only: a beep that already sounds logs no new
    // change.
    value(1);
    value(2);
    value(3);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(ToneGenerator().Frequency(), 500);
    EXPECT_EQ(b->FrameShape->PenColor(), White);
    EXPECT_EQ(b->FrameShape->BrushColor(), White);
    value(0.0000005); // at most the threshold counts as off
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(b->FrameShape->PenColor(), Grey);
    EXPECT_EQ(ToneGenerator().Frequency(), 0);
    // The tone still starts with ShowTone off, but the frame stays Grey.
    b->SetShowTone(false);
    value(1);
    ASSERT_TRUE(log.waitForCount(3));
    EXPECT_EQ(b->FrameShape->PenColor(), Grey);
    EXPECT_EQ(log.states(), (std::vector<bool>{true, false, true}));

    // Disconnecting ends the tone at once: the false is already in the log without waiting.
    Terminal().Disconnect();
    EXPECT_EQ(log.states(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(ToneGenerator().Frequency(), 0);
}

TEST_F(BeepTest, IntervalToneAlternatesToneAndPauseUntilStopped)
{
    constexpr double OnTime = 0.2;
    auto *b = beep(1, OnTime);
    ToneLog log(b);
    Terminal().Connect();
    value(1);
    ASSERT_TRUE(log.waitForCount(5));
    value(0);
    // After a 0, the interval beep returns to silent and its timer stops.
    ASSERT_TRUE(WaitFor([&] { return b->State() == TZDBeep::bsSilent; }));
    EXPECT_FALSE(b->Timer->isActive());
    const size_t n = log.changes.size();
    // Changes start with an on and alternate.
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(log.changes[i].first, i % 2 == 0) << i;
    // Tone and pause last at least OnTime each; a loaded machine makes them longer.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_GE(log.changes[i].second - log.changes[i - 1].second, 1000 * OnTime - 20);
    QTest::qWait(3 * 1000 * OnTime);
    // If n is odd, a tone was sounding when n was taken and exactly one off follows; if n is even,
    // nothing more is logged during three OnTimes (600 ms).
    EXPECT_EQ(log.changes.size(), n + (n % 2)); // at most the closing end of a tone
    EXPECT_EQ(ToneGenerator().Frequency(), 0);
}

TEST_F(BeepTest, PulsesKeepOneFurtherPulseAndStopAtOnce)
{
    constexpr double OnTime = 0.2;
    auto *b = beep(2, OnTime);
    ToneLog log(b);
    Terminal().Connect();
    value(1);
    ASSERT_TRUE(log.waitForCount(1));
    // 2, 3 and 4 arrive while the first pulse sounds; together they keep a single further pulse,
    // so the log shows two pulses, not four.
    value(2);
    value(3);
    value(4);
    EXPECT_TRUE(b->Pending());
    ASSERT_TRUE(WaitFor([&] { return b->State() == TZDBeep::bsSilent && !b->Timer->isActive(); },
                        10000));
    EXPECT_EQ(log.states(), (std::vector<bool>{true, false, true, false}));
    EXPECT_GE(log.changes[1].second - log.changes[0].second, 1000 * OnTime - 20);
    EXPECT_GE(log.changes[2].second - log.changes[1].second, 1000 * OnTime - 20);

    // A 0 during a pulse ends it at once, and forgets a pulse kept for later.
    log.changes.clear();
    // A 5 s pulse: if the 0 did not end it, the 3000 ms wait below would time out.
    b->SetOnTime(5);
    value(1);
    ASSERT_TRUE(log.waitForCount(1));
    // This 1 sets a further pulse aside, which the 0 right after must forget.
    value(1);
    value(0);
    ASSERT_TRUE(log.waitForCount(2, 3000)); // long before the 5 s pulse would end
    EXPECT_FALSE(b->Pending());
    EXPECT_FALSE(b->Timer->isActive());
    EXPECT_EQ(ToneGenerator().Frequency(), 0);
}

TEST_F(BeepTest, TwoBeepsShareTheGeneratorThroughTheirValues)
{
    auto *low = beep(0, 0.5, 500);
    auto *high = beep(0, 0.5, 1000);
    // high reads channel 5, so each beep follows its own channel.
    high->SetSource("#5");
    DynaFunctionManager().CompileAll();
    ToneLog lowLog(low);
    ToneLog highLog(high);
    Terminal().Connect();
    value(1, 4);
    ASSERT_TRUE(lowLog.waitForCount(1));
    value(1, 5);
    ASSERT_TRUE(highLog.waitForCount(1));
    EXPECT_EQ(ToneGenerator().Frequency(), 1000);
    value(0, 5);
    ASSERT_TRUE(highLog.waitForCount(2));
    EXPECT_EQ(ToneGenerator().Frequency(), 500);
    value(1, 5);
    ASSERT_TRUE(highLog.waitForCount(3));
    // low stops while high is on top, so the tone stays at 1000 Hz.
    value(0, 4);
    ASSERT_TRUE(lowLog.waitForCount(2));
    EXPECT_EQ(ToneGenerator().Frequency(), 1000);
    // The generator really plays the tone (into the null device).
    ASSERT_TRUE(WaitFor([] { return ToneGenerator().Output() == TToneGenerator::Playing; }));
}

TEST_F(BeepTest, PulsesFromAReceivingThread)
{
    auto *b = beep(2, 0.1);
    ToneLog log(b);
    Terminal().Connect();
    std::atomic<bool> done{false};
    // 2000 values from another thread in the repeating pattern 0, 1, 1 (i % 3 == 0 gives 0), then
    // a closing 1.
    std::thread receiver([&] {
        for (int i = 0; i < 2000; ++i)
            value(i % 3 == 0 ? 0 : 1);
        value(1);
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done.load(); }, 30000));
    receiver.join();
    // The last value was positive: a pulse sounds, and then everything ends.
    ASSERT_TRUE(log.waitForCount(1));
    // Done only when no requests remain queued, the beep is silent and its timer has stopped.
    ASSERT_TRUE(WaitFor([&] {
        return PendingZDRequests() == 0 && b->State() == TZDBeep::bsSilent
               && !b->Timer->isActive();
    }, 10000));
    // Every tone that started also ended, and the stack is empty again.
    for (size_t i = 0; i < log.changes.size(); ++i)
        EXPECT_EQ(log.changes[i].first, i % 2 == 0);
    // An even count means every logged start has its matching end.
    EXPECT_EQ(log.changes.size() % 2, 0u);
    EXPECT_EQ(SoundManager().Count, 0);
}

TEST_F(BeepTest, SettingsAreClampedAndTheModeHidesThePulseLength)
{
    auto *b = make<TZDBeep>();
    EXPECT_EQ(b->size(), QSize(120, 40));
    EXPECT_EQ(b->InputKind, ikFormula);
    EXPECT_EQ(b->TypeNumber, 17);
    EXPECT_TRUE(b->WantsConnectNotify());
    EXPECT_EQ(b->Denom, "Tongeber");
    EXPECT_EQ(b->NameLabel->geometry(), QRect(28, 0, 117, 20));
    EXPECT_EQ(b->SourceLabel->geometry(), QRect(3, 20, 117, 20));
    EXPECT_FALSE(b->BeepImage->pixmap().isNull());
    EXPECT_EQ(b->FrameShape->PenWidth(), 4);
    EXPECT_EQ(b->GetBckGndColor(), Grey);
    EXPECT_EQ(b->Timer->interval(), 500);

    struct Case
    {
        int frequency;
        int storedFrequency;
        double onTime;
        double storedOnTime;
        int intervalMs;
    };
    // Frequency is held to 120..15000 Hz and OnTime to 0.1..10000 s; the timer interval is OnTime
    // in ms, rounded, e.g. 1.2345 s gives 1234.5, then 1235 ms, and 10000 s gives 10000000 ms.
    const Case cases[] = {{50, 120, 0, 0.1, 100},        {20000, 15000, 20000, 10000, 10000000},
                          {440, 440, 1.2345, 1.2345, 1235}, {120, 120, 0.1, 0.1, 100}};
    for (const Case &c : cases) {
        b->SetFrequency(c.frequency);
        b->SetOnTime(c.onTime);
        EXPECT_EQ(b->Frequency, c.storedFrequency);
        EXPECT_DOUBLE_EQ(b->OnTime, c.storedOnTime);
        EXPECT_EQ(b->Timer->interval(), c.intervalMs);
    }

    b->SetSource("#4>10");
    // The label shows the source with "=" in front.
    EXPECT_EQ(b->SourceLabel->text(), "=#4>10");
    b->SetShowSource(false);
    b->SetSource("#5");
    // With ShowSource off, a new source does not update the label.
    EXPECT_EQ(b->SourceLabel->text(), "=#4>10"); // left as it was

    const TListingDesc &l = *TZDBeep::ClassListing();
    // Entries[10] is the on-time field and Entries[8] the mode box; the mode decides whether the
    // on-time field is shown.
    const TEntryDesc &onTime = l.Entries[10];
    EXPECT_EQ(onTime.Caption.Text(), "Signaldauer (Sek)");
    void *obj = static_cast<TZDElement *>(b);
    // Mode 0 hides the on-time field, and mode 2 shows it again.
    l.Entries[8].SetIndex(obj, 0);
    EXPECT_FALSE(onTime.Visible(obj));
    l.Entries[8].SetIndex(obj, 2);
    EXPECT_EQ(b->Mode, 2);
    EXPECT_TRUE(onTime.Visible(obj));
}

TEST_F(BeepTest, RecordAndListingInTheirOrder)
{
    std::vector<std::string> keys;
    for (const auto &e : TZDBeep::ClassRecordSet()->Entries)
        keys.push_back(e->Key);
    EXPECT_EQ(TZDBeep::ClassRecordSet()->Tag, "ZDBEEP");
    // Keys must come in this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"denom", "source", "showDenom", "showSource",
                                              "position", "size", "mode", "onTime",
                                              "frequency", "hideInRun", "showAnim"}));
    using K = TEEKind;
    const TListingDesc &l = *TZDBeep::ClassListing();
    std::vector<K> kinds;
    for (const TEntryDesc &e : l.Entries)
        kinds.push_back(e.Kind);
    // Eighteen listing entries, in order; the indexes used in these tests (8, 10, 11, 14, 16)
    // refer to this list.
    EXPECT_EQ(kinds, (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::EingangUAuswahl,
                                     K::Linie, K::IntPaar, K::IntPaar, K::Linie, K::Auswahlbox,
                                     K::Linie, K::RealFeld, K::IntFeld, K::Linie, K::AuswahlFeld,
                                     K::AuswahlFeld, K::Linie, K::Beschreibung, K::Linie}));
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Signalton");
    EXPECT_EQ(l.Entries[8].Caption.Text(), "Modus");
    EXPECT_EQ(l.Entries[8].Items[1].Text(), "Intervallton");
    EXPECT_EQ(l.Entries[11].Caption.Text(), "Tonfrequenz (Hz)");
    EXPECT_EQ(l.Entries[14].Caption.Text(), "Tonausgabe");
    EXPECT_EQ(l.Entries[16].Height, 240);
    EXPECT_EQ(l.Entries[16].Caption.Key, "uzdbeep.sbeepdescr");

    auto *b = make<TZDBeep>();
    b->SetDenom("Alarm");
    b->SetSource("#4>50");
    b->SetMode(1);
    b->SetOnTime(0.25);
    b->SetFrequency(880);
    b->SetShowName(false);
    b->SetShowTone(false);
    b->SetHideInRun(true);
    b->SetLeft(10);
    // Mode 1 is written as the word "pulsed", and OnTime uses a comma as decimal sign.
    const std::string text = TZDBeep::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(b));
    EXPECT_NE(text.find("mode pulsed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("onTime 0,25\n"), std::string::npos) << text;
    // The clone keeps the frequency but sits at (0, 0) although Left is 10; the written record
    // still carries x = 10.
    auto *copy = static_cast<TZDBeep *>(b->Clone());
    EXPECT_EQ(copy->Frequency, 880);
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    TZDElement::DestroyInstrument(copy);
    TZDElement::DestroyInstrument(b);

    // Reading the text back must give one beep with every setting restored, including the 250 ms
    // interval derived from OnTime 0.25 s.
    LoadProjectText(text);
    ASSERT_EQ(host.list.size(), 1u);
    auto *loaded = dynamic_cast<TZDBeep *>(host.list[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Denom, "Alarm");
    EXPECT_EQ(loaded->Source, "#4>50");
    EXPECT_EQ(loaded->Mode, 1);
    EXPECT_DOUBLE_EQ(loaded->OnTime, 0.25);
    EXPECT_EQ(loaded->Timer->interval(), 250);
    EXPECT_EQ(loaded->Frequency, 880);
    EXPECT_FALSE(loaded->ShowName);
    EXPECT_FALSE(loaded->ShowTone);
    EXPECT_TRUE(loaded->HideInRun);
    EXPECT_EQ(loaded->x(), 10);
}
