// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "instruments/uZDBlinkLED.h"
#include "instruments/uZDMultiLED.h"
#include "instruments/uZDled.h"
#include "instTestUtil.h"

namespace {
// Fixture shared by every LED case. It prepares the class-wide listings and records of the single,
// blinking and bar LEDs, and adds helpers that make fed instruments, find them again after loading
// and read their records.
class LedTest : public InstrumentTest
{
protected:
    // The Init calls run before any case reads ClassListing() or ClassRecordSet(), which the cases
    // below dereference directly. The surface is sized and shown because several cases read label
    // geometry and grab pictures of instruments placed on it.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDled::InitListing();
        TZDled::InitRecord();
        TZDBlinkLED::InitListing();
        TZDBlinkLED::InitRecord();
        TZDMultiLED::InitListing();
        TZDMultiLED::InitRecord();
        host.surface.resize(800, 600);
        host.surface.show();
    }
    // Makes an instrument of class T, gives it a formula, then compiles all formulas. The compile
    // comes after SetSource so the new formula is included; only then do frames for its channel
    // reach the instrument.
    template <class T>
    T *withSource(const char *source)
    {
        auto *el = make<T>();
        el->SetSource(source);
        DynaFunctionManager().CompileAll();
        return el;
    }
    // Collects the instruments of class T from the host's list by dynamic type. A case can then
    // find what loading created without relying on list order.
    template <class T>
    std::vector<T *> live()
    {
        std::vector<T *> found;
        for (TZDElement *el : host.list)
            if (auto *t = dynamic_cast<T *>(el))
                found.push_back(t);
        return found;
    }
    // Keys of every entry in a class record set, in table order, whatever state any instrument is
    // in. writtenKeys below gives only what one instrument actually writes.
    static std::vector<std::string> keys(const TFLSet &set)
    {
        std::vector<std::string> k;
        for (const auto &e : set.Entries)
            k.push_back(e->Key);
        return k;
    }
    // The keys of a written record, in writing order.
    static std::vector<std::string> writtenKeys(const std::string &record)
    {
        std::vector<std::string> k;
        // Skips the first line, which holds the record tag. Example: "ZDLED\ndenom \"p\"\nsize
        // 50\n" starts at the 'd' and yields {"denom", "size"}, each key being the text before the
        // first space. Every written line ends with a newline, as the expected records in these
        // cases show.
        size_t pos = record.find('\n') + 1;
        while (pos < record.size()) {
            const size_t end = record.find('\n', pos);
            const std::string line = record.substr(pos, end - pos);
            k.push_back(line.substr(0, line.find(' ')));
            pos = end + 1;
        }
        return k;
    }
    // Writes el through its class's shared record set, which takes a pointer to the TZDElement
    // base.
    template <class T>
    static std::string record(T *el)
    {
        return T::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(el));
    }
};

// The LEDs of a bar as its picture shows them, rightmost (least significant) first,
// read along the middle row: runs of LED colour separated by 2-pixel gaps.
struct TBarReading
{
    // One flag per LED found, rightmost first: true where the run has the lit colour, false where
    // it has the night colour.
    std::vector<bool> Lit;
    // Pixel width of each LED run, in the same order as Lit.
    std::vector<int> Widths;
    // Stays true only while every gap run is exactly 2 pixels wide and follows at least one LED,
    // and no pixel in the row has a colour other than lit, night or gap.
    bool GapsOk = true;
};

// Walks the middle row from right to left and splits it into runs of one colour. Example: an 8-bit
// bar showing 5 reads lit, gap, night, gap, lit, then five night LEDs, so Lit is
// {1,0,1,0,0,0,0,0}. The const_cast is needed because grab() is not const.
TBarReading readBar(const TLEDBar &bar)
{
    const QImage img = const_cast<TLEDBar &>(bar).grab().toImage();
    // The bar's colours are mapped through ZDColor so they can be compared with the grabbed
    // pixels.
    const QRgb lit = ZDColor(bar.LedColor).rgb();
    const QRgb off = ZDColor(bar.LedOffColor).rgb();
    const QRgb gap = ZDColor(bar.GapColor).rgb();
    const int y = img.height() / 2;
    TBarReading r;
    int x = img.width() - 1;
    while (x >= 0) {
        const QRgb c = img.pixel(x, y);
        int run = 0;
        while (x >= 0 && img.pixel(x, y) == c) {
            ++run;
            --x;
        }
        // A gap seen before any LED means the bar does not end with an LED at its right edge.
        if (c == gap) {
            r.GapsOk = r.GapsOk && run == 2 && !r.Lit.empty();
        } else if (c == lit || c == off) {
            r.Lit.push_back(c == lit);
            r.Widths.push_back(run);
        } else {
            r.GapsOk = false;
        }
    }
    return r;
}

// Lowest bit first, matching readBar's rightmost-first order: bitsOf(5, 3) is {1,0,1}. n must be
// at most 32 for the shift to be defined.
std::vector<bool> bitsOf(uint32_t v, int n)
{
    std::vector<bool> b;
    for (int i = 0; i < n; ++i)
        b.push_back((v >> i) & 1u);
    return b;
}
} // namespace

// ---- single LED ----------------------------------------------------------------------

TEST_F(LedTest, LedStartsDarkInItsNightColour)
{
    auto *led = make<TZDled>();
    EXPECT_EQ(led->size(), QSize(50, 50));
    EXPECT_EQ(led->InputKind, ikFormula);
    EXPECT_TRUE(led->CyclicRefresh);
    // A fresh LED shows Colors[0], the first of the defaults below, before any value arrives.
    EXPECT_EQ(led->ShownColor(), 0x001122u);
    EXPECT_EQ(led->ColorQty, 1);
    // Eleven colours. Index 0 is the night colour shown for value 0; indexes 1 to 10 are the light
    // colours.
    const std::array<uint32_t, 11> defaults = {0x001122, 0x07F113, 0x0000FF, 0x00FFFF,
                                               0x0080FF, 0xFF5413, 0x8000FF, 0xFFFF00,
                                               0x008080, 0x008000, 0xF5F5F5};
    EXPECT_EQ(led->Colors, defaults);
    EXPECT_EQ(led->CaptionLabel->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(led->CaptionLabel->alignment(), Qt::AlignCenter);
    // The caption covers the LED inset by 6 on each side: 50 - 2 * 6 = 38.
    EXPECT_EQ(led->CaptionLabel->geometry(), QRect(6, 6, 38, 38));
}

TEST_F(LedTest, LedColourIndexRoundsUpAndStaysWithinTheColoursInUse)
{
    struct Case
    {
        const char *value;
        int index;
    };
    // Values use a decimal comma. The index is the value rounded up and clamped to 0..ColorQty:
    // 0,5 gives 1, 2,5 gives 3, 99 gives 3 with three colours, and -2 gives 0. Excesses as small
    // as 0,0000005 over 0 or 0,0000009 over 2 are not rounded up.
    const Case cases[] = {{"-2", 0}, {"0", 0}, {"0,5", 1}, {"1", 1}, {"2", 2},
                          {"2,5", 3}, {"99", 3}, {"0,0000005", 0}, {"2,0000009", 2}};
    auto *led = withSource<TZDled>("#5");
    led->SetColorQty(3);
    for (const Case &c : cases) {
        // A frame for channel 5 carrying the case's value, the channel the formula "#5" reads.
        Terminal().ReceiveFrame(std::string("#5F") + c.value + ";", nullptr, true);
        // CyclicRefresh is on, so the new index only takes effect at the next refresh tick.
        EXPECT_EQ(led->ShownColor(), 0x001122u) << "drawn before the refresh tick";
        Terminal().RefreshTick();
        EXPECT_EQ(led->ShownColor(), led->Colors[static_cast<size_t>(c.index)]) << c.value;
        // Back to night between cases, so every case shows a change.
        Terminal().ReceiveFrame("#5F0;", nullptr, true);
        Terminal().RefreshTick();
    }
    // A value without a number leaves the light as it is.
    led->SetValue(2);
    // Lights colour 2 first, so the NaN that follows would visibly change the light if it were
    // taken.
    led->Refresh();
    led->SetValue(std::nan(""));
    led->Refresh();
    EXPECT_EQ(led->ShownColor(), led->Colors[2]);
}

TEST_F(LedTest, LedColourCountIsClampedAndNewColoursShowAtTheNextRefresh)
{
    auto *led = make<TZDled>();
    // ColorQty is kept within 1..10: 0 becomes 1 and 11 becomes 10.
    led->SetColorQty(0);
    EXPECT_EQ(led->ColorQty, 1);
    led->SetColorQty(11);
    EXPECT_EQ(led->ColorQty, 10);

    // The night colour entry and a light colour entry of the panel.
    const TListingDesc &l = *TZDled::ClassListing();
    // Listing accessors take an untyped pointer to the TZDElement base, so the cast to the base
    // must come before the conversion to void*.
    void *obj = static_cast<TZDElement *>(led);
    // Colours show at once, without waiting for a refresh tick (edit mode has none).
    l.Entries[9].SetColor(obj, 0x333333); // Nachtfarbe (=0)
    EXPECT_EQ(led->ShownColor(), 0x333333u);
    // Value 4 is shown first, so changing light colour 4 must repaint the current light.
    led->SetValue(4);
    led->Refresh();
    l.Entries[13].SetColor(obj, 0x444444); // LeuchtFarbe (=4)
    EXPECT_EQ(led->Colors[4], 0x444444u);
    EXPECT_EQ(l.Entries[13].GetColor(obj), 0x444444u);
    EXPECT_EQ(led->ShownColor(), 0x444444u);
    led->SetColorQty(2); // 4 is beyond the colours in use now
    // With two colours in use, value 4 clamps to index 2 at once, without a refresh.
    EXPECT_EQ(led->ShownColor(), led->Colors[2]);
}

TEST_F(LedTest, LedColourCountDecidesTheEntriesShownAndTheKeysWritten)
{
    const TListingDesc &l = *TZDled::ClassListing();
    auto *led = make<TZDled>();
    auto *other = make<TZDled>();
    led->SetColorQty(4);
    std::vector<std::string> shown;
    for (const TEntryDesc &e : l.Entries) {
        // Only the LED's own colour entries are counted. The frame colour entry has the same kind
        // and is skipped by its caption key.
        if (e.Kind != TEEKind::Farbe || e.Caption.Key == "uzdcontrols.szdframecol")
            continue;
        // An entry without a Visible test is always shown.
        if (!e.Visible || e.Visible(static_cast<TZDElement *>(led)))
            shown.push_back(e.Caption.Text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Nachtfarbe (=0)", "LeuchtFarbe (=1)",
                                               "LeuchtFarbe (=2)", "LeuchtFarbe (=3)",
                                               "LeuchtFarbe (=4)"}));
    // Eleven keys are always written. Of the light colours, only the ColorQty in use are written,
    // here ledColor1 to ledColor4.
    EXPECT_EQ(writtenKeys(record(led)),
              (std::vector<std::string>{"denom", "source", "showDenom", "showSource", "position",
                                        "size", "colorQty", "ledOff", "ledColor1", "ledColor2",
                                        "ledColor3", "ledColor4", "font", "frameColor",
                                        "framewidth"}));
    // The class-wide record follows whichever LED is written.
    const std::vector<std::string> one = writtenKeys(record(other));
    // other keeps the default of one colour, so only ledColor1 appears in its record, even though
    // both LEDs share one record set.
    EXPECT_EQ(std::count(one.begin(), one.end(), "ledColor1"), 1);
    EXPECT_EQ(std::count(one.begin(), one.end(), "ledColor2"), 0);
    led->SetColorQty(10);
    const std::vector<std::string> ten = writtenKeys(record(led));
    EXPECT_EQ(std::count(ten.begin(), ten.end(), "ledColor10"), 1);
    // 11 fixed keys plus all 10 light colours gives 21.
    EXPECT_EQ(ten.size(), 21u);
}

TEST_F(LedTest, LedCaptionShowsNameAndFormulaOverTheLight)
{
    auto *led = make<TZDled>();
    led->SetDenom("Pumpe");
    led->SetSource("#3>10");
    struct Case
    {
        bool denom, source;
        const char *caption;
    };
    // The name is written as it is, the formula follows an "=", and both appear side by side when
    // both are on.
    const Case cases[] = {{false, false, ""}, {true, false, "Pumpe"},
                          {false, true, "=#3>10"}, {true, true, "Pumpe=#3>10"}};
    for (const Case &c : cases) {
        led->SetShowDenom(c.denom);
        led->SetShowSource(c.source);
        EXPECT_EQ(led->CaptionLabel->text().toStdString(), c.caption);
    }
    led->SetFrameWidth(2);
    led->SetWidth(80);
    // The caption follows the frame width: at width 2 on an 80x50 LED it sits at (2,2) and
    // measures 80 - 4 by 50 - 4.
    EXPECT_EQ(led->CaptionLabel->geometry(), QRect(2, 2, 76, 46));
}

// ---- LED bar -----------------------------------------------------------------------

TEST_F(LedTest, MultiLedStartsWithEightDarkLedsInItsFrame)
{
    auto *m = make<TZDMultiLED>();
    EXPECT_EQ(m->size(), QSize(200, 40));
    EXPECT_FALSE(m->CyclicRefresh);
    EXPECT_EQ(m->GetBckGndColor(), 0xC0C0C0u);
    // The bar is inset by 6 in the 200x40 instrument: 200 - 12 = 188 wide and 40 - 12 = 28 high.
    EXPECT_EQ(m->LedBar->geometry(), QRect(6, 6, 188, 28));
    EXPECT_EQ(m->LedBar->Bits, 8);
    EXPECT_EQ(m->LedBar->LedColor, 0x11BCEEu);
    EXPECT_EQ(m->LedBar->LedOffColor, 0x064B5Fu);
    // The gaps start in the background colour, 0xC0C0C0.
    EXPECT_EQ(m->LedBar->GapColor, 0xC0C0C0u);
    const TBarReading r = readBar(*m->LedBar);
    EXPECT_EQ(r.Lit, bitsOf(0, 8));
    EXPECT_TRUE(r.GapsOk);
}

TEST_F(LedTest, LedBarShowsTheBitsOfTheRoundedValue)
{
    struct Case
    {
        int bits;
        double value;
        uint32_t shown;
    };
    // The value is rounded half to even, then its two's-complement bits modulo 2^bits are shown.
    // Worked: 2,5 and -0,5 round to 2 and 0, and 3,5 rounds to 4, which is 00 on 2 bits.
    // 4294967301 is 2^32 + 5 and shows 5; 1e20 modulo 2^32 is 1661992960; -4294967297 is -(2^32 +
    // 1), that is -1, with all 32 lit.
    const Case cases[] = {
        {8, 5, 0b101},          {8, 2.5, 2},
        {8, 3.5, 4},            {8, 256, 0},
        {8, -1, 0xFF},          {8, -0.5, 0},
        {2, 5, 0b01},           {2, -1, 0b11},
        {2, -2, 0b10},          {2, 2.5, 0b10},
        {2, 3.5, 0b00},         {2, 1.4999, 0b01},
        {32, -1, 0xFFFFFFFF},   {32, 2147483648.0, 0x80000000},
        {32, 4294967301.0, 5},  {32, -2147483648.5, 0x80000000},
        {32, 1e20, 1661992960}, {32, -4294967297.0, 0xFFFFFFFF},
    };
    auto *m = make<TZDMultiLED>();
    m->SetShowValue(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, value " << c.value);
        m->SetBits(c.bits);
        m->SetValue(c.value);
        // Values reach the bar through queued requests, which are handled here.
        ProcessZDRequests();
        const TBarReading r = readBar(*m->LedBar);
        EXPECT_EQ(r.Lit, bitsOf(c.shown, c.bits));
        EXPECT_TRUE(r.GapsOk);
        // The LEDs fill the row, the spare pixels going to the rightmost ones.
        ASSERT_EQ(r.Widths.size(), static_cast<size_t>(c.bits));
        // Widths are stored rightmost first, so read in reverse they must not decrease: the
        // rightmost LEDs are widest, by at most one pixel. For example, n LED pixels with n = 8*21
        // + 6 give six LEDs of 22 and two of 21.
        EXPECT_TRUE(std::is_sorted(r.Widths.rbegin(), r.Widths.rend()));
        EXPECT_LE(r.Widths.front() - r.Widths.back(), 1);
        // The value label shows the bits read back as a signed 32-bit number.
        const int32_t n = m->LedBar->BitValue();
        EXPECT_EQ(m->ValueLabel->text(), QString::number(n));
    }
    // Without a number the bar keeps what it shows.
    m->SetValue(std::numeric_limits<double>::infinity());
    ProcessZDRequests();
    // Infinity is ignored, so the bar still shows the last case's 32 lit bits, which read back as
    // -1.
    EXPECT_EQ(m->LedBar->BitValue(), -1);
}

TEST_F(LedTest, LedBarMarksItsLeastSignificantLedAndTakesTheFrameColourForItsGaps)
{
    auto *m = make<TZDMultiLED>();
    // Value 1 lights only the rightmost LED, the one carrying the mark.
    m->SetValue(1);
    ProcessZDRequests();
    // Setting the frame colour also sets the bar's gap colour.
    m->SetFrameColor(0x0000FF);
    EXPECT_EQ(m->LedBar->GapColor, 0x0000FFu);
    const QImage img = m->LedBar->grab().toImage();
    const int w = img.width();
    const int h = img.height();
    const QRgb red = QColor(255, 0, 0).rgb();
    const QRgb lit = ZDColor(0x11BCEE).rgb();
    // The rightmost four pixels of the bottom row are red. The pixel five rows up at the right
    // edge and the fifth pixel from the right on the bottom row are lit, which bounds the mark on
    // those two sides.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(img.pixel(w - k, h - 1), red);
    EXPECT_EQ(img.pixel(w - 1, h - 5), lit);
    EXPECT_EQ(img.pixel(w - 5, h - 1), lit);
    EXPECT_TRUE(readBar(*m->LedBar).GapsOk);
}

TEST_F(LedTest, MultiLedSettingsAreClampedAndDeriveTheNightColour)
{
    auto *m = make<TZDMultiLED>();
    m->SetBits(1);
    // Bits is kept within 2..32.
    EXPECT_EQ(m->LedBar->Bits, 2);
    m->SetBits(40);
    EXPECT_EQ(m->LedBar->Bits, 32);
    m->SetLedColor(0x00FF00);
    // A new light colour also derives the night colour: each 0xFF channel becomes 0x66, 102 of
    // 255. Setting the night colour afterwards leaves the light colour as it was.
    EXPECT_EQ(m->LedBar->LedOffColor, 0x006600u);
    m->SetLedOffColor(0x010101);
    EXPECT_EQ(m->LedBar->LedColor, 0x00FF00u);
    EXPECT_EQ(m->LedBar->LedOffColor, 0x010101u);
}

TEST_F(LedTest, MultiLedLabelRowGrowsAndShrinksTheInstrument)
{
    auto *m = withSource<TZDMultiLED>("#3");
    m->SetDenom("Status");
    // Height of the label row that showing a value, name or formula adds above the bar.
    const int rowHeight = m->NameLabel->height();
    ASSERT_GT(rowHeight, 0);
    const QSize bar = m->LedBar->size();

    m->SetShowValue(true);
    // The row grows the instrument by its height, while the bar keeps its size and moves down by
    // the same amount.
    EXPECT_EQ(m->height(), 40 + rowHeight);
    EXPECT_EQ(m->LedBar->size(), bar);
    EXPECT_EQ(m->LedBar->y(), 6 + rowHeight);
    Terminal().ReceiveFrame("#3F41,6;", nullptr, true);
    // The frame travels through the receiving path, so the label is waited for; 41,6 shows as 42.
    ASSERT_TRUE(WaitFor([&] { return m->ValueLabel->text() == "42"; }));
    EXPECT_TRUE(m->ValueLabel->alignment() & Qt::AlignRight);
    // Name and formula are off, so the name part of the row stays empty.
    EXPECT_EQ(m->NameLabel->text(), "");
    // The value label spans the inner width, 200 - 2 * 6, less 3 pixels at the right.
    EXPECT_EQ(m->ValueLabel->geometry(), QRect(6, 6, 200 - 12 - 3, rowHeight));

    m->SetShowDenom(true);
    m->SetShowSource(true);
    EXPECT_EQ(m->height(), 40 + rowHeight); // the row is there already
    // Name, then "=" and the formula, then a trailing "=" before the value.
    EXPECT_EQ(m->NameLabel->text(), "Status=#3=");
    const int w = TextWidthOf("Status=#3=", m->NameLabel->font());
    EXPECT_EQ(m->NameLabel->geometry(), QRect(6, 6, w, rowHeight));
    // The value label starts where the name label ends.
    EXPECT_EQ(m->ValueLabel->x(), 6 + w);

    m->SetShowValue(false);
    EXPECT_EQ(m->ValueLabel->text(), "");
    // Without the value, the trailing "=" goes too.
    EXPECT_EQ(m->NameLabel->text(), "Status=#3");
    m->SetShowDenom(false);
    m->SetShowSource(false);
    // With nothing left to show, the row goes away and the instrument and bar return to their
    // first geometry.
    EXPECT_EQ(m->height(), 40);
    EXPECT_EQ(m->LedBar->geometry(), QRect(QPoint(6, 6), bar));
}

// ---- blinking LED ------------------------------------------------------------------

TEST_F(LedTest, BlinkLedFlashesOnceAndQueuesExactlyOneFurtherFlash)
{
    auto *b = withSource<TZDBlinkLED>("#5");
    EXPECT_EQ(b->size(), QSize(50, 50));
    // Night colour 0x001900 and a 500 ms on-time are the defaults.
    EXPECT_EQ(b->LedOffColor, 0x001900u);
    EXPECT_EQ(b->ShownColor(), 0x001900u);
    EXPECT_EQ(b->Timer->interval(), 500);
    // The timer would never fire within the test: the steps are driven by hand.
    b->SetOnTime(10000);
    // Values are only taken while the terminal is connected.
    Terminal().Connect();
    const uint32_t on = b->LedColor;
    const uint32_t off = b->LedOffColor;

    Terminal().ReceiveFrame("#5F1;", nullptr, true);
    EXPECT_EQ(b->ShownColor(), off) << "lit only on the GUI thread";
    // The request is handled here on the GUI thread: the LED lights and its timer starts.
    ProcessZDRequests();
    EXPECT_EQ(b->GetBlinkState(), TZDBlinkLED::bsLit);
    EXPECT_EQ(b->ShownColor(), on);
    EXPECT_TRUE(b->Timer->isActive());
    // Five more values while lit leave no request behind. They only mark one further flash as
    // pending, however many arrive.
    for (int i = 0; i < 5; ++i)
        Terminal().ReceiveFrame("#5F1;", nullptr, true);
    EXPECT_EQ(PendingZDRequests(), 0u) << "values during a flash only queue it";
    EXPECT_TRUE(b->IsPending());

    struct Step
    {
        int state;
        uint32_t color;
        bool timer;
    };
    // Pause, the queued flash, its pause, idle.
    const Step steps[] = {{TZDBlinkLED::bsPause, off, true},
                          {TZDBlinkLED::bsLit, on, true},
                          {TZDBlinkLED::bsPause, off, true},
                          {TZDBlinkLED::bsIdle, off, false}};
    // Each tick steps the cycle. Lit goes to pause; pause with a pending flash goes to lit, using
    // up the pending flash; pause without one goes to idle, which stops the timer.
    for (const Step &s : steps) {
        b->BlinkTick();
        EXPECT_EQ(b->GetBlinkState(), s.state);
        EXPECT_EQ(b->ShownColor(), s.color);
        EXPECT_EQ(b->Timer->isActive(), s.timer);
    }
    EXPECT_FALSE(b->IsPending());
}

TEST_F(LedTest, BlinkLedIgnoresSmallValuesAndValuesWhileDisconnected)
{
    auto *b = withSource<TZDBlinkLED>("#5");
    // Still disconnected, so the value posts no request.
    Terminal().ReceiveFrame("#5F1;", nullptr, true);
    EXPECT_EQ(PendingZDRequests(), 0u);
    Terminal().Connect();
    // Zero, negatives and 0,000001 are too small to cause a flash.
    for (const char *v : {"0", "-3", "0,000001"})
        Terminal().ReceiveFrame(std::string("#5F") + v + ";", nullptr, true);
    EXPECT_EQ(PendingZDRequests(), 0u);
    ProcessZDRequests();
    EXPECT_EQ(b->GetBlinkState(), TZDBlinkLED::bsIdle);
    EXPECT_FALSE(b->Timer->isActive());

    // Disconnecting while lit stops the flash and shows the night colour at once; a
    // request still under way then comes too late.
    Terminal().ReceiveFrame("#5F2;", nullptr, true);
    // The LED is lit by the value 2 before the disconnect is exercised.
    ProcessZDRequests();
    ASSERT_EQ(b->ShownColor(), b->LedColor);
    // A second value while lit queues a further flash, which the disconnect must drop.
    Terminal().ReceiveFrame("#5F2;", nullptr, true);
    Terminal().Disconnect();
    EXPECT_FALSE(b->Timer->isActive());
    EXPECT_EQ(b->ShownColor(), b->LedOffColor);
    // Stands for a request posted before the disconnect and handled after it.
    b->HandleDeferred(0);
    EXPECT_EQ(b->ShownColor(), b->LedOffColor);
    // Connecting again starts from idle, without the queued flash.
    Terminal().Connect();
    EXPECT_EQ(b->GetBlinkState(), TZDBlinkLED::bsIdle);
    EXPECT_FALSE(b->IsPending());
}

TEST_F(LedTest, BlinkLedOnTimeIsClampedAndSetsTheTimer)
{
    struct Case
    {
        double set, onTime;
        int interval;
    };
    // OnTime is clamped to 0.1..10000 seconds, and the timer interval is OnTime in milliseconds,
    // rounded. So 0.05 becomes 0.1 and 100 ms, 20000 becomes 10000 and 10000000 ms, and 1.2345
    // gives 1235 ms. The tiny excess of 1.2345004 is dropped.
    const Case cases[] = {{0.05, 0.1, 100},     {20000, 10000, 10000000}, {1.2345, 1.2345, 1235},
                          {1.2345004, 1.2345, 1235}, {0.25, 0.25, 250}};
    auto *b = make<TZDBlinkLED>();
    for (const Case &c : cases) {
        b->SetOnTime(c.set);
        EXPECT_DOUBLE_EQ(b->OnTime, c.onTime) << c.set;
        EXPECT_EQ(b->Timer->interval(), c.interval) << c.set;
    }
    b->SetOnTime(std::nan(""));
    // A NaN on-time is ignored and the previous 0.25 stays.
    EXPECT_EQ(b->OnTime, 0.25);
}

TEST_F(LedTest, BlinkLedBlinksEvenlyWhileValuesKeepComing)
{
    auto *b = withSource<TZDBlinkLED>("#5");
    // Ticks are then 200 ms apart, the figure the timing checks below rely on.
    b->SetOnTime(0.2);
    // Each tick's outcome, seen right after the LED handled it.
    std::vector<std::pair<int, qint64>> ticks;
    QElapsedTimer clock;
    clock.start();
    // Connected after the LED set up its timer, and Qt calls slots in connection order, so each
    // recorded state is the one the LED has just moved to.
    QObject::connect(b->Timer, &QTimer::timeout, b,
                     [&] { ticks.emplace_back(b->GetBlinkState(), clock.elapsed()); });
    Terminal().Connect();

    std::atomic<bool> stop{false};
    // Sends a value for channel 5 every 5 ms from a second thread until told to stop.
    std::thread receiver([&] {
        while (!stop.load()) {
            Terminal().ReceiveFrame("#5F1;", nullptr, true);
            // Pacing of the sender only; nothing is checked against it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool enough = WaitFor([&] { return ticks.size() >= 6; }, 30000);
    // The sender is stopped and joined before any assertion can end the case with the thread still
    // running.
    stop = true;
    receiver.join();
    ASSERT_TRUE(enough);
    // After the last value at most one queued flash remains, so the LED must reach idle.
    ASSERT_TRUE(WaitFor([&] { return b->GetBlinkState() == TZDBlinkLED::bsIdle; }, 30000));

    // Pause and flash alternate; after the last value one queued flash at most, then
    // its pause, then idle.
    ASSERT_GE(ticks.size(), 7u);
    EXPECT_EQ(ticks.back().first, TZDBlinkLED::bsIdle);
    for (size_t i = 0; i + 1 < ticks.size(); ++i) {
        // Even ticks end a flash and start a pause; odd ticks start the next flash from the values
        // still coming. The last tick, checked above, is the idle one.
        EXPECT_EQ(ticks[i].first, i % 2 == 0 ? TZDBlinkLED::bsPause : TZDBlinkLED::bsLit) << i;
    }
    // Tick k comes no earlier than k on-times after the first flash began, which was
    // after the clock started; a late tick only delays the later ones.
    for (size_t k = 0; k < ticks.size(); ++k)
        EXPECT_GE(ticks[k].second, static_cast<qint64>(200 * (k + 1)) - 1) << k;
    EXPECT_EQ(b->ShownColor(), b->LedOffColor);
}

TEST_F(LedTest, AFloodOfValuesQueuesOneRequestPerLedAndNeverWaitsForTheGuiThread)
{
    constexpr int Frames = 30000;
    auto *b = withSource<TZDBlinkLED>("#5");
    // A 10000 s on-time keeps the first flash lit through the whole second flood.
    b->SetOnTime(10000);
    // A bar on the same channel, so each frame concerns two LEDs.
    auto *m = withSource<TZDMultiLED>("#5");
    Terminal().Connect();
    // Floods channel 5 from a receiving thread while the GUI thread handles nothing:
    // the receiver must finish on its own. Gives the most requests ever waiting.
    auto flood = [](int from) {
        std::atomic<bool> done{false};
        std::atomic<size_t> mostWaiting{0};
        std::thread receiver([&] {
            for (int i = from; i < from + Frames; ++i) {
                Terminal().ReceiveFrame("#5F" + std::to_string(i) + ";", nullptr, true);
                // Only this thread writes mostWaiting; the GUI thread reads it after the join.
                mostWaiting = std::max(mostWaiting.load(), PendingZDRequests());
            }
            done = true;
        });
        QElapsedTimer t;
        t.start();
        // The GUI thread only polls here, handling no requests, for up to a minute.
        while (!done.load() && t.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool finished = done.load();
        receiver.join();
        EXPECT_TRUE(finished);
        return mostWaiting.load();
    };

    // While the LED is dark every value asks for the flash; the requests coalesce.
    EXPECT_EQ(flood(1), 2u);
    ProcessZDRequests();
    // Coalesced requests keep the latest value, so the bar shows the last frame, 30000.
    EXPECT_EQ(m->LedBar->BitValue(), Frames);
    EXPECT_EQ(b->GetBlinkState(), TZDBlinkLED::bsLit);
    EXPECT_FALSE(b->IsPending());
    // While it is lit, values only queue the one further flash.
    EXPECT_EQ(flood(Frames + 1), 1u);
    ProcessZDRequests();
    EXPECT_EQ(m->LedBar->BitValue(), 2 * Frames);
    EXPECT_TRUE(b->IsPending());
    int flashes = 1;
    // Ticks until the timer stops, at most 10 times: pause, the pending flash, pause, idle.
    for (int i = 0; i < 10 && b->Timer->isActive(); ++i) {
        b->BlinkTick();
        if (b->GetBlinkState() == TZDBlinkLED::bsLit)
            ++flashes;
    }
    EXPECT_EQ(flashes, 2);
    EXPECT_EQ(b->GetBlinkState(), TZDBlinkLED::bsIdle);
}

// ---- records and listings ----------------------------------------------------------

TEST_F(LedTest, RecordsListTheirKeysInOrder)
{
    std::vector<std::string> led = {"denom", "source", "showDenom", "showSource", "position",
                                    "size", "colorQty", "ledOff"};
    // The ten light colours sit between ledOff and font.
    for (int i = 1; i <= 10; ++i)
        led.push_back("ledColor" + std::to_string(i));
    led.insert(led.end(), {"font", "frameColor", "framewidth"});
    EXPECT_EQ(keys(*TZDled::ClassRecordSet()), led);
    // Entries[9] is ledColor2, after ledColor1 at position 8, and carries its number as Index.
    EXPECT_EQ(TZDled::ClassRecordSet()->Entries[9]->Index, 2);
    EXPECT_EQ(keys(*TZDBlinkLED::ClassRecordSet()),
              (std::vector<std::string>{"denom", "source", "showDenom", "showSource", "position",
                                        "size", "ledColor", "ledOffColor", "onTime", "font",
                                        "frameColor", "framewidth"}));
    EXPECT_EQ(keys(*TZDMultiLED::ClassRecordSet()),
              (std::vector<std::string>{"denom", "source", "showDenom", "showSource",
                                        "showValue", "position", "size", "bits", "ledColor",
                                        "ledOffColor", "font", "backGndColor", "frameColor",
                                        "framewidth"}));
    EXPECT_EQ(TZDled::ClassRecordSet()->Tag, "ZDLED");
    EXPECT_EQ(TZDBlinkLED::ClassRecordSet()->Tag, "ZDBLINKLED");
    // The bar's tag is in mixed case, unlike the other two.
    EXPECT_EQ(TZDMultiLED::ClassRecordSet()->Tag, "ZDMultiLED");
}

TEST_F(LedTest, ListingsListTheirEntriesInOrderWithTheirTexts)
{
    using K = TEEKind;
    struct E
    {
        K kind;
        const char *text;
    };
    // Description entries are compared by Height rather than by their long texts.
    auto entries = [](const TListingDesc *l) {
        std::vector<std::pair<K, std::string>> v;
        for (const TEntryDesc &e : l->Entries)
            v.emplace_back(e.Kind, e.Kind == K::Beschreibung ? std::to_string(e.Height)
                                                              : e.Caption.Text());
        return v;
    };
    auto expect = [](std::initializer_list<E> l) {
        std::vector<std::pair<K, std::string>> v;
        for (const E &e : l)
            v.emplace_back(e.kind, e.text);
        return v;
    };
    std::vector<std::pair<K, std::string>> led = expect(
        {{K::Titel, "LED-Anzeige"}, {K::Linie, ""}, {K::ZeichenUAuswahl, "Name"},
         {K::EingangUAuswahl, "Eingang"}, {K::Linie, ""}, {K::IntPaar, "Position"},
         {K::IntPaar, "Abmaße"}, {K::Linie, ""}, {K::IntFeld, "Anzahl Farben"},
         {K::Farbe, "Nachtfarbe (=0)"}});
    for (int i = 1; i <= 10; ++i)
        led.emplace_back(K::Farbe, "LeuchtFarbe (=" + std::to_string(i) + ")");
    // The tail shared by the single and the blinking LED; only the description's height differs.
    const auto tail = [&](const char *height) {
        return expect({{K::Linie, ""}, {K::Font, "Schriftart"}, {K::Farbe, "Rahmenfarbe"},
                       {K::IntFeld, "Rahmenbreite"}, {K::Linie, ""}, {K::Beschreibung, height},
                       {K::Linie, ""}});
    };
    for (auto &e : tail("160"))
        led.push_back(e);
    EXPECT_EQ(entries(TZDled::ClassListing()), led);

    std::vector<std::pair<K, std::string>> blink = expect(
        {{K::Titel, "Blink-LED"}, {K::Linie, ""}, {K::ZeichenUAuswahl, "Name"},
         {K::EingangUAuswahl, "Eingang"}, {K::Linie, ""}, {K::IntPaar, "Position"},
         {K::IntPaar, "Abmaße"}, {K::Linie, ""}, {K::Farbe, "Nachtfarbe  (=0)"},
         {K::Farbe, "LeuchtFarbe (=1)"}, {K::Linie, ""},
         {K::RealFeld, "Einschaltdauer/Sek."}});
    for (auto &e : tail("180"))
        blink.push_back(e);
    EXPECT_EQ(entries(TZDBlinkLED::ClassListing()), blink);

    std::vector<std::pair<K, std::string>> multi = expect(
        {{K::Titel, "LED-Leiste"}, {K::Linie, ""}, {K::ZeichenUAuswahl, "Name"},
         {K::EingangUAuswahl, "Eingang"}, {K::Linie, ""}, {K::AuswahlFeld, "Numerischen Wert"},
         {K::Linie, ""}, {K::IntPaar, "Position"}, {K::IntPaar, "Abmaße"}, {K::Linie, ""},
         {K::IntFeld, "Bitbreite"}, {K::Farbe, "Nachtfarbe"}, {K::Farbe, "Leuchtfarbe"},
         {K::Linie, ""}, {K::Font, "Schriftart"}, {K::Farbe, "Hintergrundfarbe"},
         {K::Farbe, "Rahmenfarbe"}, {K::IntFeld, "Rahmenbreite"}, {K::Linie, ""},
         {K::Beschreibung, "200"}, {K::Linie, ""}});
    EXPECT_EQ(entries(TZDMultiLED::ClassListing()), multi);

    // The indexed light colours of the single LED, and the descriptions' texts.
    const TListingDesc &l = *TZDled::ClassListing();
    // Entries 10 to 19 are the light colours, indexed 1 to 10.
    EXPECT_TRUE(l.Entries[10].Indexed);
    EXPECT_EQ(l.Entries[10].Index, 1);
    EXPECT_EQ(l.Entries[19].Index, 10);
    // LeuchtFarbe (=1) is always shown; (=2) only from two colours on.
    auto *one = make<TZDled>();
    // An entry without a Visible test counts as shown.
    const auto shown = [one](const TEntryDesc &e) { return !e.Visible || e.Visible(one); };
    EXPECT_TRUE(shown(l.Entries[10]));
    EXPECT_FALSE(shown(l.Entries[11]));
    one->SetColorQty(2);
    EXPECT_TRUE(shown(l.Entries[11]));
    // rfind with position 0 checks that the text starts with the given words. Entry 25 is the
    // description that follows the tail's lines.
    EXPECT_EQ(l.Entries[25].Caption.Text().rfind("Einzelne LED.", 0), 0u);
    const std::string multiText = TZDMultiLED::ClassListing()->Entries[19].Caption.Text();
    // The bar's description holds a carriage return before its example.
    EXPECT_NE(multiText.find("kann eingestellt werden. \rBeispiel: Ein Eingangswert von 5"),
              std::string::npos);
    EXPECT_EQ(TZDBlinkLED::ClassListing()->Entries[17].Caption.Text().rfind("Blink-LED. ", 0),
              0u);
}

TEST_F(LedTest, SavedAndLoadedLedsKeepEveryKey)
{
    TFontDesc font;
    font.Name = "DejaVu Sans";
    font.Size = 12;
    font.Color = 0x0000FF;
    font.Bold = true;

    auto *led = make<TZDled>();
    led->SetDenom("Pumpe");
    led->SetSource("#4");
    led->SetShowDenom(true);
    led->SetShowSource(true);
    led->SetLeft(10);
    led->SetTop(20);
    led->SetWidth(60);
    led->SetHeight(70);
    led->SetColorQty(3);
    for (int i = 0; i <= 3; ++i)
        led->SetColor(i, 0x101010u * static_cast<uint32_t>(i + 1));
    led->SetColor(4, 0xABCDEF); // beyond the count: not written
    led->SetFont(font);
    led->SetFrameColor(0x123456);
    led->SetFrameWidth(3);

    auto *b = make<TZDBlinkLED>();
    b->SetDenom("Takt");
    b->SetSource("#4>2");
    b->SetShowDenom(true);
    b->SetLeft(100);
    b->SetWidth(40);
    b->SetHeight(30);
    b->SetLedColor(0x0000FF);
    b->SetLedOffColor(0x000033); // not a tenth of the light colour
    b->SetOnTime(1.25);
    b->SetFont(font);
    b->SetFrameColor(0x654321);
    b->SetFrameWidth(1);

    auto *m = make<TZDMultiLED>();
    m->SetDenom("Bits");
    m->SetSource("#4");
    m->SetShowSource(true);
    m->SetShowValue(true);
    m->SetLeft(200);
    m->SetTop(5);
    m->SetWidth(300);
    m->SetBits(16);
    m->SetLedColor(0x00FF00);
    m->SetLedOffColor(0x002200);
    m->SetFont(font);
    m->SetBckGndColor(0x202020);
    m->SetFrameColor(0x0000FF);
    m->SetFrameWidth(4);
    // The stored height includes the label row that showing the formula and value added.
    const int multiHeight = m->height();

    const std::string text = record(led) + record(b) + record(m);
    // Each record is a tag line plus one line per key: 1 + 11 + 3 colours for the LED, 1 + 12 for
    // the blinking LED, and 1 + 14 for the bar.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15 + 13 + 15) << text;
    EXPECT_NE(text.find("ledColor3 $00404040\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ledColor4"), std::string::npos) << text;
    EXPECT_NE(text.find("onTime 1,25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("backGndColor $00202020\n"), std::string::npos) << text;
    for (TZDElement *el : std::vector<TZDElement *>{led, b, m})
        TZDElement::DestroyInstrument(el);
    // With the list empty, every instrument found after loading came from the text.
    ASSERT_TRUE(host.list.empty());

    LoadProjectText(text);
    ASSERT_EQ(live<TZDled>().size(), 1u);
    ASSERT_EQ(live<TZDBlinkLED>().size(), 1u);
    ASSERT_EQ(live<TZDMultiLED>().size(), 1u);
    TZDled *led2 = live<TZDled>()[0];
    TZDBlinkLED *b2 = live<TZDBlinkLED>()[0];
    TZDMultiLED *m2 = live<TZDMultiLED>()[0];
    // Written again, every instrument gives the same record.
    EXPECT_EQ(record(led2) + record(b2) + record(m2), text);

    EXPECT_EQ(led2->CaptionLabel->text(), "Pumpe=#4");
    EXPECT_EQ(led2->geometry(), QRect(10, 20, 60, 70));
    EXPECT_EQ(led2->ColorQty, 3);
    EXPECT_EQ(led2->Colors[3], 0x404040u);
    // ledColor4 was not written, so Colors[4] keeps its default 0x0080FF rather than 0xABCDEF.
    EXPECT_EQ(led2->Colors[4], 0x0080FFu);
    // The loaded night colour shows without any value or refresh.
    EXPECT_EQ(led2->ShownColor(), 0x101010u) << "the loaded night colour";
    EXPECT_EQ(led2->GetFont(), font);
    EXPECT_EQ(led2->FrameShape->PenWidth(), 3);

    EXPECT_EQ(b2->LedColor, 0x0000FFu);
    EXPECT_EQ(b2->LedOffColor, 0x000033u);
    EXPECT_EQ(b2->ShownColor(), 0x000033u) << "the stored night colour shows at once";
    EXPECT_EQ(b2->Timer->interval(), 1250);
    EXPECT_EQ(b2->CaptionLabel->text(), "Takt");
    // Top was never set, so it loads as 0.
    EXPECT_EQ(b2->geometry(), QRect(100, 0, 40, 30));

    EXPECT_EQ(m2->LedBar->Bits, 16);
    EXPECT_EQ(m2->LedBar->LedOffColor, 0x002200u);
    EXPECT_EQ(m2->LedBar->GapColor, 0x0000FFu);
    EXPECT_EQ(m2->GetBckGndColor(), 0x202020u);
    EXPECT_EQ(m2->height(), multiHeight) << "the stored size includes the label row";
    // Name off, formula and value on: "=#4" plus the trailing "=".
    EXPECT_EQ(m2->NameLabel->text(), "=#4=");
    EXPECT_EQ(m2->NameLabel->height(), TextHeightOf(m2->NameLabel->font()));
    // The bar sits below the frame width of 4 and the label row.
    EXPECT_EQ(m2->LedBar->y(), 4 + m2->NameLabel->height());

    // Clones copy every key the same way, the stored night colours included.
    auto *bc = static_cast<TZDBlinkLED *>(b2->Clone());
    auto *mc = static_cast<TZDMultiLED *>(m2->Clone());
    auto *lc = static_cast<TZDled *>(led2->Clone());
    ASSERT_TRUE(bc && mc && lc);
    EXPECT_EQ(bc->LedOffColor, 0x000033u);
    EXPECT_EQ(mc->LedBar->LedOffColor, 0x002200u);
    EXPECT_EQ(lc->Colors, led2->Colors);
    // The clone is placed at (0,0), not at the position of the instrument it was copied from.
    EXPECT_EQ(bc->pos(), QPoint(0, 0));
}
