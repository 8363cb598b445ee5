// SPDX-License-Identifier: GPL-3.0-or-later
#include <atomic>
#include <thread>

#include "instruments/uZDNumericDisp.h"
#include "instTestUtil.h"

namespace {
// Posts a deferred request for every value, as the LED instruments do.
class DeferredCounter final : public TZDElement
{
public:
    using TZDElement::TZDElement;
    // Stores the value through the base class, then posts it truncated to int, so each frame on
    // the source channel becomes exactly one entry in codes once the deferred request is handled.
    void SetValue(double number) override
    {
        TZDElement::SetValue(number);
        PostDeferred(this, static_cast<int>(number));
    }
    void HandleDeferred(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

class ThreadTest : public InstrumentTest
{
protected:
    // Sends frames "#<channel>F1;" through "#<channel>F<frames>;" one by one, so the channel's
    // final value equals frames (channel 2 with 20000 frames ends on "#2F20000;"). done is raised
    // only after the last frame, which lets the loop in the test tell when this thread has
    // finished.
    static void pump(int channel, int frames, std::atomic<int> &done)
    {
        for (int i = 1; i <= frames; ++i) {
            const std::string f = "#" + std::to_string(channel) + "F" + std::to_string(i) + ";";
            Terminal().ReceiveFrame(f, nullptr, true);
        }
        ++done;
    }
};
} // namespace

TEST_F(ThreadTest, FramesFromTwoThreadsWhileTheGuiThreadRefreshes)
{
    // The expected results follow from the sources: d1 shows 20000, d2 ("#2*2") shows 40000 and
    // both ("#1+#2") shows 20000 + 20000 = 40000.
    constexpr int Frames = 20000;
    auto *d1 = make<TZDNumericDisp>();
    d1->SetSource("#1");
    auto *d2 = make<TZDNumericDisp>();
    d2->SetSource("#2*2");
    auto *both = make<TZDNumericDisp>();
    both->SetSource("#1+#2");
    auto *counter = make<DeferredCounter>();
    counter->InputKind = ikFormula;
    counter->SetSource("#2");
    DynaFunctionManager().CompileAll();

    std::atomic<int> done{0};
    std::thread a(pump, 1, Frames, std::ref(done));
    std::thread b(pump, 2, Frames, std::ref(done));
    // The loop refreshes and processes events while frames arrive, and it runs until both pumps
    // have raised done.
    int ticks = 0;
    while (done.load() < 2) {
        Terminal().RefreshTick();
        QCoreApplication::processEvents();
        ++ticks;
    }
    a.join();
    b.join();
    // One more refresh after the joins lets the displays pick up frames that arrived after the
    // loop's last tick.
    Terminal().RefreshTick();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(d1->ValueText(), QString::number(Frames));
    EXPECT_EQ(d2->ValueText(), QString::number(2 * Frames));
    EXPECT_EQ(both->ValueText(), QString::number(2 * Frames));

    // Every deferred request arrives, in the order it was posted.
    ASSERT_TRUE(WaitFor([&] { return counter->codes.size() == Frames; }));
    // Channel 2 only ever carries 1, 2, …, Frames in sending order, so the codes rise only if
    // deferred requests are handled in the order they were posted.
    EXPECT_TRUE(std::is_sorted(counter->codes.begin(), counter->codes.end()));
    EXPECT_EQ(counter->codes.back(), Frames);
}

TEST_F(ThreadTest, DestroyingAnInstrumentWhileFramesArriveIsSafe)
{
    // Both instruments depend on channel 3, so frames keep arriving for the survivor while the
    // victim is destroyed.
    auto *victim = make<DeferredCounter>();
    victim->InputKind = ikFormula;
    victim->SetSource("#3");
    auto *survivor = make<DeferredCounter>();
    survivor->InputKind = ikFormula;
    survivor->SetSource("#3");
    DynaFunctionManager().CompileAll();

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    // Sends ever-increasing values on channel 3 until stop is set. sent holds the index of the
    // last frame that ReceiveFrame returned from.
    std::thread t([&] {
        int i = 0;
        while (!stop.load()) {
            const std::string f = "#3F" + std::to_string(++i) + ";";
            Terminal().ReceiveFrame(f, nullptr, true);
            sent.store(i);
        }
    });
    // The instrument is destroyed only after 500 frames have gone through, and the test then waits
    // for 500 more. This puts the destruction in the middle of traffic and shows that frames keep
    // flowing afterwards.
    ASSERT_TRUE(WaitFor([&] { return sent.load() > 500; }));
    TZDElement::DestroyInstrument(victim);
    const int after = sent.load();
    ASSERT_TRUE(WaitFor([&] { return sent.load() > after + 500; }));
    stop = true;
    t.join();
    // After the join sent is final, and the survivor must have one code per frame sent.
    ASSERT_TRUE(WaitFor(
        [&] { return survivor->codes.size() == static_cast<size_t>(sent.load()); }));
    // Destruction must also remove the victim from channel 3's dependants, leaving the survivor
    // alone.
    EXPECT_EQ(Terminal().Channels[3].Dependants.Items, (std::vector<IHubInstrument *>{survivor}));
}
