// SPDX-License-Identifier: GPL-3.0-or-later
// The analog display: scale geometry and its pixels, mark labels, label rows, modes,
// orientation, the knob dragged with real mouse events and sent through a real UDP
// port on loopback, and the project record.

#include <QTest>
#include <cmath>
#include <memory>
#include <set>
#include <poll.h>
#include <unistd.h>

#include "instTestUtil.h"
#include "instruments/uZDAnalogDisp.h"
#include "loopbackUdp.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"

namespace {
// Colours are compared in the form that ZDColorOf returns, where red sits in the low byte, so Red
// is 0x0000FF.
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t Red = 0x0000FF;

uint32_t pixelAt(const QImage &img, int x, int y)
{
    return ZDColorOf(QColor(img.pixel(x, y)));
}

struct PixelCase
{
    int x;
    int y;
    uint32_t color;
    const char *what;
};

// Each pixel that does not match is reported with its description and coordinates, and the loop
// goes on to check the rest.
void expectPixels(const QImage &img, std::initializer_list<PixelCase> cases)
{
    for (const PixelCase &c : cases)
        EXPECT_EQ(pixelAt(img, c.x, c.y), c.color)
            << c.what << " at (" << c.x << ", " << c.y << ")";
}

class AnalogTest : public InstrumentTest
{
protected:
    // The class listing and the record set are set up before any display is made. The surface is
    // given a size and shown so that the instruments made on it are shown too.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDAnalogDisp::InitListing();
        TZDAnalogDisp::InitRecord();
        host.surface.resize(900, 700);
        host.surface.show();
    }
    TZDAnalogDisp *analog()
    {
        auto *a = make<TZDAnalogDisp>();
        a->show();
        return a;
    }
    // Redraws the buffer on each call. The returned reference points into the scale, so its
    // content changes when the scale is painted again.
    static const QImage &painted(TZDAnalogDisp *a)
    {
        a->Scale->DrawBuffer();
        return a->Scale->Buffer;
    }
    static void showValue(TZDAnalogDisp *a, double v)
    {
        a->SetValue(v);
        a->Refresh();
    }
    // Returns the indexes of the mark labels that are not hidden, in order. Their texts are
    // checked separately.
    static std::vector<int> shownMarks(const TZDAnalogDisp *a)
    {
        std::vector<int> k;
        for (size_t i = 0; i < a->MarkLabels.size(); ++i)
            if (!a->MarkLabels[i]->isHidden())
                k.push_back(static_cast<int>(i));
        return k;
    }
};
} // namespace

TEST_F(AnalogTest, DefaultInstrumentHasTheScaleFiguresAndTheNeedleAtTwentyFive)
{
    auto *a = analog();
    // The scale sits 6 pixels inside the 200 × 40 instrument, giving 188 × 28. Its usable run is
    // Lo = 188 / 8 = 23 to Hi = 188 * 7 / 8 = 164, which is 141 pixels.
    EXPECT_EQ(a->size(), QSize(200, 40));
    EXPECT_EQ(a->InputKind, ikFormula);
    EXPECT_TRUE(a->CyclicRefresh);
    EXPECT_EQ(a->GetBckGndColor(), 0xF0F0F0u);
    EXPECT_EQ(a->Out->InputKind, ikOutput);
    EXPECT_EQ(a->SecondFormulas(), std::vector<TZDReceiver *>{a->Out});
    EXPECT_FALSE(a->Out->CyclicRefresh);
    EXPECT_EQ(a->Scale->geometry(), QRect(6, 6, 188, 28));
    EXPECT_EQ(a->Scale->Lo, 23);
    EXPECT_EQ(a->Scale->Hi, 164);
    EXPECT_EQ(a->MarkLabels.size(), 5u);
    EXPECT_EQ(a->LabelsHeight, 0);

    showValue(a, 25);
    // The default range is 0 to 100, so the value 25 stands a quarter of the way along the scale.
    EXPECT_DOUBLE_EQ(a->Scale->NeedlePos(), 0.25);
    const QImage &img = painted(a);
    ASSERT_EQ(img.size(), QSize(188, 28));
    // Needle at 23 + round(141 * 0.25) = 58, standing on the second main tick: the
    // centre line blends red with the black of the tick below it.
    const uint32_t blended = BlendColors(Red, Black, 0.4);
    // Blending 0.4 of red with black gives 0.4 * 255 = 102 = 0x66 in the red byte.
    ASSERT_EQ(blended, 0x000066u);
    // The needle at column 58 fills rows 0 to 3 and 25 to 27 in red. Between them its centre line
    // is blended, because the main tick covers those rows. Its side lines stand 2 columns away, at
    // 56 and 60.
    expectPixels(img, {
                          {58, 0, Red, "needle top segment"},
                          {58, 3, Red, "needle top segment end"},
                          {58, 4, blended, "centre line start"},
                          {58, 24, blended, "centre line end"},
                          {58, 25, Red, "bottom segment"},
                          {58, 27, Red, "bottom segment"},
                          {56, 0, Red, "side line"},
                          {60, 27, Red, "side line"},
                          {55, 14, White, "left of the needle"},
                          {61, 14, White, "right of the needle"},
                      });
}

TEST_F(AnalogTest, TicksCoverTheirPixelsExactly)
{
    auto *a = analog();
    // Main ticks stand at 23 + 141 * i / 4, giving 58, 93 and 128. A pen 3 wide covers one column
    // on each side, so the tick at 93 fills 92 to 94. A fine tick 2 wide covers at - 1 and at, so
    // the one at 100 (93 + 141 / 4 / 5 = 93 + 7) fills 99 and 100.
    const QImage &img = painted(a);
    // Main ticks width 3 at 23, 58, 93, 128 and the end 164, rows 4..23; fine ticks
    // width 2 every 7 pixels, rows 6..21. The needle stands at 23.
    expectPixels(img, {
                          {92, 4, Black, "main tick, left column"},
                          {94, 23, Black, "main tick, right column"},
                          {93, 3, White, "above the main tick"},
                          {93, 24, White, "below the main tick"},
                          {91, 14, White, "left of the main tick"},
                          {95, 14, White, "right of the main tick"},
                          {99, 6, Black, "fine tick, left column"},
                          {100, 21, Black, "fine tick, right column"},
                          {101, 14, White, "right of the fine tick"},
                          {100, 5, White, "above the fine tick"},
                          {100, 22, White, "below the fine tick"},
                          {121, 10, Black, "fourth fine tick"},
                          {58, 10, Black, "second main tick"},
                          {128, 10, Black, "fourth main tick"},
                          {163, 10, Black, "end tick"},
                          {165, 10, Black, "end tick"},
                          {166, 10, White, "past the end tick"},
                          {23, 1, Red, "needle at zero over the first tick"},
                      });
    // The background colour fills what no tick covers.
    a->SetScaleBckGndColor(0x00FFFF);
    // Row 2 lies above every tick, so only the background colour shows there.
    EXPECT_EQ(pixelAt(painted(a), 100, 2), 0x00FFFFu);
}

TEST_F(AnalogTest, KnobIsDrawnWithItsShadesAtAHalfRoundedToEven)
{
    auto *a = analog();
    // In output mode the knob is drawn and the needle is not, as the last pixel checked shows.
    a->SetMode(amOutput);
    a->Scale->SetSliderPos(0.5);
    const QImage &img = painted(a);
    // 23 + round(70.5) = 93: halves go to the even neighbour.
    expectPixels(img, {
                          {89, 1, 0xC3C3C3, "outer left shade, first row"},
                          {89, 26, 0xC3C3C3, "outer left shade, last row"},
                          {89, 0, White, "above the knob"},
                          {89, 27, White, "below the knob"},
                          {90, 10, 0xB4B4B4, "second shade"},
                          {91, 10, 0xA4A4A4, "body"},
                          {95, 10, 0xA4A4A4, "body"},
                          {96, 10, 0x8C8C8C, "right shade"},
                          {97, 10, 0x818181, "outer right shade"},
                          {93, 2, 0xA4A4A4, "body above the groove"},
                          {93, 3, 0x8C8C8C, "groove top"},
                          {93, 4, 0x606060, "groove"},
                          {93, 23, 0x606060, "groove end"},
                          {93, 24, 0x8C8C8C, "groove bottom"},
                          {23, 1, White, "no needle in output mode"},
                      });
}

TEST_F(AnalogTest, VerticalScaleRunsUpwards)
{
    auto *a = analog();
    a->SetOrientation(1);
    // Width and height swap: the scale becomes 28 × 188, and its run is counted in rows.
    ASSERT_EQ(a->Scale->size(), QSize(28, 188));
    showValue(a, 25);
    const QImage &img = painted(a);
    // Needle row 164 - round(141 * 0.25) = 129; the main tick rows are 23, 58, 93, 128.
    const uint32_t blended = BlendColors(Red, Black, 0.4);
    expectPixels(img, {
                          {0, 129, Red, "needle left segment"},
                          {14, 129, blended, "centre line over the tick"},
                          {27, 129, Red, "needle right segment"},
                          {0, 127, Red, "side line"},
                          {27, 131, Red, "side line"},
                          {14, 132, White, "below the needle"},
                          {4, 23, Black, "first main tick row"},
                          {3, 23, White, "left of the main tick"},
                          {10, 163, Black, "end tick"},
                      });
}

TEST_F(AnalogTest, NeedleIsClampedAndNaNStandsForZero)
{
    struct Case
    {
        double value;
        double pos;
    };
    // Values below the range put the needle at 0 and values above it at 1. NaN counts as 0 and
    // infinity as 1.
    const Case cases[] = {{25, 0.25},        {-50, 0},   {150, 1},     {100, 1},
                          {std::nan(""), 0}, {75, 0.75}, {HUGE_VAL, 1}};
    auto *a = analog();
    for (const Case &c : cases) {
        showValue(a, c.value);
        EXPECT_DOUBLE_EQ(a->Scale->NeedlePos(), c.pos) << c.value;
    }
    // NeedlePos and SliderPos are clamped the same way when set directly: NaN goes to 0 and 7 goes
    // to 1.
    a->Scale->SetNeedlePos(std::nan(""));
    EXPECT_EQ(a->Scale->NeedlePos(), 0);
    a->Scale->SetSliderPos(7);
    EXPECT_EQ(a->Scale->SliderPos(), 1);
}

TEST_F(AnalogTest, ReceivedValueMovesTheNeedleOnTheRefreshTick)
{
    auto *a = analog();
    a->SetSource("#5*2");
    a->SetShowNumeric(true);
    DynaFunctionManager().CompileAll();
    Terminal().ReceiveFrame("#5F30;", nullptr, true);
    EXPECT_EQ(a->Scale->NeedlePos(), 0); // stored only
    // On the refresh tick the formula #5*2 takes the stored 30 and gives 60, which is 0.6 of the 0
    // to 100 range.
    Terminal().RefreshTick();
    EXPECT_DOUBLE_EQ(a->Scale->NeedlePos(), 0.6);
    EXPECT_EQ(a->ValueLabel->text(), "60");
    // ResetValue sets the value to 0 at once, without waiting for a refresh tick.
    a->ResetValue();
    EXPECT_EQ(a->Scale->NeedlePos(), 0);
    EXPECT_EQ(a->ValueLabel->text(), "0");
}

// A formula result without a number form (0/0, 5/0) puts the needle at the start but
// has no text: the value label keeps the last number, as on the numeric display.
// "Werte löschen" shows 0 again.
TEST_F(AnalogTest, ValueLabelKeepsTheLastNumberForResultsWithoutOne)
{
    struct Case
    {
        const char *a, *b; // #5 and #6 (stored silently) of #5/#6; null: reset values
        const char *label;
        double needle;
    };
    // The 0/0 and 5/0 rows keep the label of the row before them, 60 and 25, with the needle at 0.
    // After the reset, 0/0 shows 0 because that is now the last number. 80 / 2 = 40 gives 0.4.
    const Case cases[] = {
        {"60", "1", "60", 0.6}, {"0", "0", "60", 0},        {"25", "1", "25", 0.25},
        {"5", "0", "25", 0},    {nullptr, nullptr, "0", 0}, {"0", "0", "0", 0},
        {"80", "2", "40", 0.4},
    };
    auto *a = analog();
    a->SetSource("#5/#6");
    a->SetShowNumeric(true);
    DynaFunctionManager().CompileAll();
    for (const Case &c : cases) {
        const std::string what = c.a ? std::string(c.a) + "/" + c.b : "reset";
        if (c.a) {
            // #6 is stored before #5 so that the divisor is already in place when the refresh
            // evaluates #5/#6.
            Terminal().ReceiveFrame(std::string("#6F") + c.b + ";", nullptr, false);
            Terminal().ReceiveFrame(std::string("#5F") + c.a + ";", nullptr, true);
            Terminal().RefreshTick();
        } else {
            a->ResetValue();
            EXPECT_TRUE(a->IsNumeric()) << what;
            EXPECT_EQ(a->Value(), 0) << what;
            EXPECT_FALSE(a->Changed()) << what;
        }
        EXPECT_EQ(a->ValueLabel->text(), c.label) << what;
        EXPECT_DOUBLE_EQ(a->Scale->NeedlePos(), c.needle) << what;
    }
}

TEST_F(AnalogTest, MarksReadTheScaleValuesUnderTheirTicks)
{
    auto *a = analog();
    a->SetScaleLabeling(true);
    // The mark row is as high as a line of the mark font and is added below the scale, so only the
    // instrument grows.
    const int h = TextHeightOf(a->MarkLabels[0]->font());
    EXPECT_EQ(a->MarksHeight, h);
    EXPECT_EQ(a->size(), QSize(200, 40 + h)); // the scale kept its size
    EXPECT_EQ(a->Scale->size(), QSize(188, 28));
    EXPECT_EQ(a->MarksY, 6 + 28);
    const char *texts[] = {"0", "25", "50", "75", "100"};
    ASSERT_EQ(shownMarks(a), (std::vector<int>{0, 1, 2, 3, 4}));
    for (int k = 0; k <= 4; ++k) {
        const QLabel *l = a->MarkLabels[static_cast<size_t>(k)];
        EXPECT_EQ(l->text(), texts[k]);
        // Mark k is centred on its main tick. Tick k is at Lo + k * 141 / 4, moved by the scale's
        // 6 pixel inset, so k = 2 is centred on 23 + 6 + 70 = 99.
        const int x = 23 + 6 + k * 141 / 4;
        EXPECT_EQ(l->x(), x - TextWidthOf(l->text(), l->font()) / 2) << texts[k];
        EXPECT_EQ(l->y(), a->MarksY);
    }
    // With the range -1 to 1 and one decimal, mark 1 is -0.5, written with the decimal comma set
    // up for the tests.
    a->SetMinScale(-1);
    a->SetMaxScale(1);
    a->SetDecimals(1);
    EXPECT_EQ(a->MarkLabels[1]->text(), "-0,5");
    a->SetFixedDecimals(true);
    // With fixed decimals the middle mark keeps its one decimal and is written 0,0.
    EXPECT_EQ(a->MarkLabels[2]->text(), "0,0");
}

TEST_F(AnalogTest, AMarkThatWouldOverlapTheEndIsHiddenAndTheEndShown)
{
    auto *a = analog();
    a->SetScaleLabeling(true);
    const QFont f = a->MarkLabels[0]->font();
    auto w = [&](const char *t) { return TextWidthOf(t, f); };
    // A width at which 25, 50 and 75 fit after their neighbours but 100 does not.
    int chosen = 0;
    for (int width = 60; width < 400 && chosen == 0; ++width) {
        const int sw = width - 12;
        const int span = sw * 7 / 8 - sw / 8;
        auto x = [&](int k) { return k * span / 4; };
        if ((w("25") + w("0") + 10) / 2 < x(1) && (w("50") + w("25") + 10) / 2 < x(2) - x(1)
            && (w("75") + w("50") + 10) / 2 < x(3) - x(2)
            && (w("100") + w("75") + 10) / 2 >= x(4) - x(3))
            chosen = width;
    }
    ASSERT_NE(chosen, 0);
    a->SetWidth(chosen);
    // When 100 does not fit after 75, the mark before the end is hidden so that the end mark can
    // stay.
    EXPECT_EQ(shownMarks(a), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(a->MarkLabels[4]->text(), "100");
    // Too narrow for any mark but the first: the end stays unlabelled.
    a->SetWidth(30);
    // At width 30 not even the end mark fits beside the first one, so only mark 0 is shown.
    EXPECT_EQ(shownMarks(a), (std::vector<int>{0}));
    // Without labelling every mark is hidden, and no row is kept for them.
    a->SetWidth(200);
    a->SetScaleLabeling(false);
    EXPECT_TRUE(shownMarks(a).empty());
    EXPECT_EQ(a->MarksHeight, 0);
}

TEST_F(AnalogTest, OrientationSwitchTurnsTheScale)
{
    auto *a = analog();
    a->SetOrientation(1);
    EXPECT_TRUE(a->Scale->Vertical);
    // Switching orientation swaps the instrument's size, and Lo and Hi stay at 23 and 164.
    EXPECT_EQ(a->size(), QSize(40, 200));
    EXPECT_EQ(a->Scale->geometry(), QRect(6, 6, 28, 188));
    EXPECT_EQ(a->Scale->Lo, 23);
    EXPECT_EQ(a->Scale->Hi, 164);
    a->SetOrientation(1); // already vertical: nothing changes
    EXPECT_EQ(a->size(), QSize(40, 200));
    a->SetOrientation(0);
    EXPECT_EQ(a->size(), QSize(200, 40));
    EXPECT_EQ(a->Scale->geometry(), QRect(6, 6, 188, 28));

    // With marks, the vertical scale keeps its width and the marks stand right of it.
    a->SetScaleLabeling(true);
    a->SetOrientation(1);
    EXPECT_EQ(a->Scale->size(), QSize(28, 188));
    // The width is the 12 pixels of inset, the 28 pixel scale, the widest mark and 5 more pixels.
    // The marks start 2 pixels right of the scale, at 6 + 28 + 2.
    EXPECT_EQ(a->width(), 12 + 28 + a->MarksWidth + 5);
    EXPECT_EQ(a->MarksX, 28 + 6 + 2);
    const int h = TextHeightOf(a->MarkLabels[0]->font());
    EXPECT_EQ(a->MarkLabels[0]->text(), "0");
    // On a vertical scale the start is at the bottom, so mark 0 is centred on row 6 + 164 and mark
    // 4 on the row 141 above it.
    EXPECT_EQ(a->MarkLabels[0]->pos(), QPoint(a->MarksX, 6 + 164 - h / 2));
    EXPECT_EQ(a->MarkLabels[4]->text(), "100");
    EXPECT_EQ(a->MarkLabels[4]->pos(), QPoint(a->MarksX, 6 + 164 - 141 - h / 2));
    int widest = 0;
    for (int k : shownMarks(a))
        widest = std::max(widest, a->MarkLabels[static_cast<size_t>(k)]->width());
    EXPECT_EQ(a->MarksWidth, widest);
}

TEST_F(AnalogTest, LabelRowsFollowTheModeAndTheScaleKeepsItsSize)
{
    struct Case
    {
        int mode;
        bool showName, showOutName, showUnit, showNumeric;
        const char *name;    // nullptr: the row is hidden
        const char *outName; // nullptr: the row is hidden
    };
    // With the unit shown the name reads "Temp in V". With the numeric value shown it ends in "="
    // instead, ready for the number. In output mode the input name row is hidden, and with names
    // off the output row still carries " in V".
    const Case cases[] = {
        {amInput, true, true, true, false, "Temp in V", nullptr},
        {amInput, true, false, true, true, "Temp=", nullptr},
        {amOutput, true, true, true, false, nullptr, "Soll in V"},
        {amOutput, false, false, true, false, nullptr, " in V"},
        {amInOut, true, true, false, true, "Temp=", "Soll="},
        {amInOut, true, false, true, false, "Temp in V", nullptr},
    };
    for (const Case &c : cases) {
        auto *a = analog();
        a->SetDenom("Temp");
        a->SetOutDenom("Soll");
        a->SetUnit("V");
        a->SetMode(c.mode);
        a->SetShowName(c.showName);
        a->SetShowOutName(c.showOutName);
        a->SetShowUnit(c.showUnit);
        a->SetShowNumeric(c.showNumeric);
        const int h = TextHeightOf(a->NameLabel->font());
        const int rows = (c.name ? 1 : 0) + (c.outName ? 1 : 0);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rows " << rows);
        EXPECT_EQ(a->NameLabel->isHidden(), c.name == nullptr);
        EXPECT_EQ(a->OutNameLabel->isHidden(), c.outName == nullptr);
        if (c.name) {
            EXPECT_EQ(a->NameLabel->text(), c.name);
        }
        if (c.outName) {
            EXPECT_EQ(a->OutNameLabel->text(), c.outName);
        }
        // Each shown name row adds one text line to the height. The numeric labels do not add to
        // it.
        EXPECT_EQ(a->LabelsHeight, rows * h);
        EXPECT_EQ(a->ValueLabel->isHidden(), !(c.showNumeric && c.mode != amOutput));
        EXPECT_EQ(a->OutValueLabel->isHidden(), !(c.showNumeric && c.mode != amInput));
        // Rows are added above the scale, which keeps its size.
        EXPECT_EQ(a->Scale->size(), QSize(188, 28));
        // When any name row is shown, the scale moves down by the rows plus a 5 pixel gap;
        // otherwise it stays at the 6 pixel inset.
        EXPECT_EQ(a->Scale->y(), rows ? 6 + rows * h + 5 : 6);
        EXPECT_EQ(a->height(), rows ? 40 + rows * h + 5 : 40);
        TZDElement::DestroyInstrument(a);
    }
}

TEST_F(AnalogTest, OutputModeIgnoresInputValues)
{
    auto *a = analog();
    a->SetSource("#5");
    a->SetMode(amOutput);
    a->SetShowNumeric(true);
    DynaFunctionManager().CompileAll();
    Terminal().ReceiveFrame("#5F50;", nullptr, true);
    Terminal().RefreshTick();
    const QImage &img = painted(a);
    // No pixel of the top row is red, so no needle was drawn although #5 received 50.
    for (int x = 0; x < img.width(); ++x)
        ASSERT_NE(pixelAt(img, x, 0), Red) << "a needle at x " << x;
    EXPECT_EQ(a->Scale->SliderPos(), 0);
    // With the knob at the start, column 23, its body spans 21 to 25, so column 22 shows the body
    // shade.
    EXPECT_EQ(pixelAt(img, 22, 10), 0xA4A4A4u); // the knob stayed at the start
    EXPECT_TRUE(a->ValueLabel->isHidden());
    EXPECT_EQ(a->OutValueLabel->text(), "0");
}

TEST_F(AnalogTest, InputModeIgnoresTheMouse)
{
    auto *a = analog();
    a->SetSource("#5");
    a->SetOutSource("#6");
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    // The display is in its default input mode here. A press in the middle of the scale starts no
    // drag, moves no knob, sends no frame and starts no animation.
    QTest::mousePress(a->Scale, Qt::LeftButton, {}, QPoint(93, 14));
    EXPECT_FALSE(a->Scale->Dragging);
    QTest::mouseRelease(a->Scale, Qt::LeftButton, {}, QPoint(93, 14));
    EXPECT_EQ(a->Scale->SliderPos(), 0);
    EXPECT_TRUE(ports.Sent().empty());
    EXPECT_TRUE(RunningAnims(a).empty());
}

TEST_F(AnalogTest, ListingShowsTheEntriesOfTheMode)
{
    // The listing is shared by the class, not kept per instrument. Each entry reads and writes an
    // instrument through the void pointer it is given.
    const TListingDesc &l = *TZDAnalogDisp::ClassListing();
    using K = TEEKind;
    std::vector<K> kinds;
    for (const TEntryDesc &e : l.Entries)
        kinds.push_back(e.Kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::Titel,           K::Linie,           K::ZeichenUAuswahl,
                                     K::ZeichenUAuswahl, K::EingangUAuswahl, K::AusgangUAuswahl,
                                     K::ZeichenUAuswahl, K::Linie,           K::Auswahlbox,
                                     K::Auswahlbox,      K::Linie,           K::AuswahlFeld,
                                     K::AuswahlFeld,     K::IntFeld,         K::AuswahlFeld,
                                     K::Linie,           K::IntPaar,         K::IntPaar,
                                     K::Linie,           K::RealPaar,        K::Linie,
                                     K::IntDoppel,       K::RealDoppel,      K::Linie,
                                     K::IntFeld,         K::Linie,           K::Font,
                                     K::Farbe,           K::Farbe,           K::Farbe,
                                     K::Farbe,           K::Farbe,           K::IntFeld,
                                     K::Linie,           K::Beschreibung,    K::Linie}));
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Analoganzeige/-schieber");
    EXPECT_EQ(l.Entries[3].Caption.Text(), "Name Ausgang");
    EXPECT_EQ(l.Entries[8].Items[2].Text(), "Ein- und Ausgang");
    EXPECT_EQ(l.Entries[9].Items[1].Text(), "Vertikal");
    EXPECT_EQ(l.Entries[21].Caption1.Text(), "Teilung");
    EXPECT_EQ(l.Entries[22].Caption1.Text(), "Skalenstärke");
    EXPECT_EQ(l.Entries[24].Caption.Text(), "Schritte Schieber");
    EXPECT_EQ(l.Entries[27].Caption.Text(), "Zeigerfarbe");
    EXPECT_EQ(l.Entries[30].Caption.Text(), "Skalenhintergrund");
    EXPECT_EQ(l.Entries[34].Height, 200);

    struct Case
    {
        int mode;
        bool input;
        bool output;
    };
    auto *a = analog();
    void *obj = static_cast<TZDElement *>(a);
    for (const Case c :
         {Case{amInput, true, false}, Case{amOutput, false, true}, Case{amInOut, true, true}}) {
        // Entry 8 sets the mode. Entries 2 and 4 belong to the input and are visible only when the
        // mode has an input; entries 3 and 5 belong to the output and likewise; entry 24, the
        // slider steps, is enabled only with an output.
        l.Entries[8].SetIndex(obj, c.mode);
        EXPECT_EQ(a->GetMode(), c.mode);
        EXPECT_EQ(l.Entries[2].Visible(obj), c.input) << c.mode;
        EXPECT_EQ(l.Entries[4].Visible(obj), c.input) << c.mode;
        EXPECT_EQ(l.Entries[3].Visible(obj), c.output) << c.mode;
        EXPECT_EQ(l.Entries[5].Visible(obj), c.output) << c.mode;
        EXPECT_EQ(l.Entries[24].Enabled1(obj), c.output) << c.mode;
    }
    // The entries reach the instrument through its set operations.
    l.Entries[21].SetInt1(obj, 5);
    // Spacing 5 gives one mark per division and one for the end, so 6 labels.
    EXPECT_EQ(a->MarkLabels.size(), 6u);
    l.Entries[19].SetReal2(obj, 50);
    EXPECT_EQ(a->MaxScale, 50);
    l.Entries[9].SetIndex(obj, 1);
    EXPECT_TRUE(a->Scale->Vertical);
}

TEST_F(AnalogTest, CompileStateCombinesInputAndOutput)
{
    struct Case
    {
        int mode;
        const char *in;
        const char *out;
        uint32_t color;
    };
    const Case cases[] = {
        {amInput, "", "#6", 0xC0C0C0},       {amInput, "#5+", "", 0x2222BD},
        {amInput, "#5*2", "#6+1", 0x85C47D}, {amOutput, "#5+", "#6", 0x85C47D},
        {amOutput, "", "#6+1", 0x2222BD},    {amOutput, "#5", "", 0xC0C0C0},
        {amInOut, "", "", 0xC0C0C0},         {amInOut, "#5", "", 0x85C47D},
        {amInOut, "", "#6", 0x85C47D},       {amInOut, "#5", "#6+1", 0x2222BD},
    };
    auto *a = analog();
    for (const Case &c : cases) {
        a->SetMode(c.mode);
        a->SetSource(c.in);
        a->SetOutSource(c.out);
        DynaFunctionManager().CompileAll();
        a->ShowCompileState();
        EXPECT_EQ(a->FrameShape->PenColor(), c.color) << c.mode << " " << c.in << " " << c.out;
    }
}

TEST_F(AnalogTest, SettingsWithoutAUsableRangeStaySafe)
{
    auto *a = analog();
    a->SetScaleLabeling(true);
    // Spacing is kept between 1 and MaxSpacing. Spacing 1 gives two mark labels, one at the start
    // and one at the end.
    a->SetSpacing(0);
    EXPECT_EQ(a->Scale->Spacing, 1);
    EXPECT_EQ(a->MarkLabels.size(), 2u);
    a->SetSpacing(-7);
    EXPECT_EQ(a->Scale->Spacing, 1);
    a->SetSpacing(2000000000);
    EXPECT_EQ(a->Scale->Spacing, TAnalogDisp::MaxSpacing);
    a->SetSubSpacing(0);
    EXPECT_EQ(a->Scale->SubSpacing, 1);
    a->SetSlideSteps(0);
    EXPECT_EQ(a->Scale->SlideSteps, 1);
    a->SetThickness(-3);
    a->SetSpacing(4);

    // An empty range: the needle stands at the start, or at the end above it.
    a->SetMinScale(10);
    a->SetMaxScale(10);
    showValue(a, 10);
    EXPECT_EQ(a->Scale->NeedlePos(), 0);
    showValue(a, 11);
    EXPECT_EQ(a->Scale->NeedlePos(), 1);
    showValue(a, 9);
    EXPECT_EQ(a->Scale->NeedlePos(), 0);
    for (const QLabel *l : a->MarkLabels)
        EXPECT_EQ(l->text(), "10");
    EXPECT_FALSE(painted(a).isNull());

    // An instrument too small for a scale draws nothing and still takes the mouse.
    a->SetMode(amOutput);
    a->SetWidth(5);
    a->SetHeight(5);
    // At 5 × 5 the scale has no room, so the buffer stays a null image. A click neither moves the
    // knob nor fails.
    EXPECT_TRUE(painted(a).isNull());
    QTest::mousePress(a->Scale, Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseRelease(a->Scale, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(a->Scale->SliderPos(), 0);
}

namespace {
// The ticks as the scale defines them, one division and one fine tick after the
// other, with every pixel kept once.
std::pair<std::set<int>, std::set<int>> ticksOneByOne(int lo, int hi, int spacing, int sub)
{
    std::set<int> main;
    std::set<int> fine;
    // Computed in 64 bits because span * i can exceed the int range on long scales with many
    // divisions. The sets keep each pixel once, however many ticks fall on it.
    const int64_t span = hi - lo;
    for (int64_t i = 0; i < spacing; ++i) {
        const int at = lo + static_cast<int>(span * i / spacing);
        main.insert(at);
        // The fine tick offset divides by spacing and then by sub, each in integer arithmetic, as
        // the scale does. For the default scale, 141 * 1 / 4 / 5 = 7.
        for (int64_t j = 1; j < sub; ++j)
            fine.insert(at + static_cast<int>(span * j / spacing / sub));
    }
    main.insert(hi);
    return {main, fine};
}
} // namespace

TEST(AnalogScaleTicks, EveryPixelOfATickIsDrawnOnce)
{
    struct Case
    {
        int lo, hi, spacing, sub;
    };
    const Case cases[] = {
        {23, 164, 4, 5},          // the default scale
        {11, 77, 1000, 1000},     // a million ticks on 66 pixels
        {1125, 7875, 1000, 1000}, // a million ticks on a long scale
        {23, 164, 1, 1000},       {23, 164, 1000, 1}, {3, 21, 7, 3},
        {100, 7000, 13, 997},     {0, 0, 4, 5},       {5, 5, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lo << ".." << c.hi << " " << c.spacing << "/" << c.sub);
        // ScaleTickPositions must give the same sorted pixels without duplicates. Even a million
        // ticks give no more entries than the Hi - Lo + 1 pixels of the scale. Cases 0..0 and 5..5
        // have no run at all.
        const TScaleTicks t = ScaleTickPositions(c.lo, c.hi, c.spacing, c.sub);
        const auto [main, fine] = ticksOneByOne(c.lo, c.hi, c.spacing, c.sub);
        EXPECT_EQ(t.Main, std::vector<int>(main.begin(), main.end()));
        EXPECT_EQ(t.Fine, std::vector<int>(fine.begin(), fine.end()));
        const size_t pixels = static_cast<size_t>(c.hi - c.lo) + 1;
        EXPECT_LE(t.Main.size(), pixels);
        EXPECT_LE(t.Fine.size(), pixels);
    }
    const TScaleTicks d = ScaleTickPositions(23, 164, 4, 5);
    EXPECT_EQ(d.Main, (std::vector<int>{23, 58, 93, 128, 164}));
    // The first four fine ticks lie in the first division, 7 apart from 23. The fifth belongs to
    // the next division at 58: 58 + 7 = 65.
    EXPECT_EQ(std::vector<int>(d.Fine.begin(), d.Fine.begin() + 5),
              (std::vector<int>{30, 37, 44, 51, 65}));
}

TEST_F(AnalogTest, ScalesLookAsIfEveryTickWereDrawnOnItsOwn)
{
    struct Case
    {
        int w, h, spacing, sub;
        double thick, subThick;
        bool vertical;
    };
    const Case cases[] = {
        {200, 40, 4, 5, 3, 2, false},   {300, 60, 10, 10, 1, 1, false},
        {120, 300, 5, 2, 4, 1.5, true}, {500, 80, 7, 3, 6, 5, false},
        {90, 30, 20, 10, 2, 2, false},  {60, 400, 13, 7, 9, 3, true},
        {400, 50, 100, 4, 1, 1, false}, {250, 45, 3, 1000, 1, 1, false},
        {700, 40, 1000, 1, 1, 1, false}, {160, 50, 30, 30, 4, 3, false},
    };
    auto *a = analog();
    // A black needle looks like a tick, so only the columns or rows near it are left out below.
    a->SetNeedleColor(Black);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.spacing << "/" << c.sub);
        a->SetOrientation(c.vertical ? 1 : 0);
        a->SetWidth(c.w);
        a->SetHeight(c.h);
        a->SetSpacing(c.spacing);
        a->SetSubSpacing(c.sub);
        a->SetThickness(c.thick);
        a->SetSubThickness(c.subThick);
        const TAnalogDisp *s = a->Scale;
        const QImage &img = painted(a);
        // Each tick as its own rectangle, pen w covering w / 2 pixels before it.
        QImage expected(img.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        const int across = c.vertical ? img.width() : img.height();
        auto tick = [&](int at, int from, double thickness) {
            // The width is rounded with the current mode, to nearest with halves to even by
            // default, and never goes below 1. A thickness of 1.5 draws 2 pixels, and a pen 3 wide
            // starts at at - 1.
            const int w = static_cast<int>(std::nearbyint(std::max(thickness, 1.0)));
            for (int p = at - w / 2; p < at - w / 2 + w; ++p)
                for (int q = from; q < across - from; ++q) {
                    const int x = c.vertical ? q : p;
                    const int y = c.vertical ? p : q;
                    if (expected.valid(x, y))
                        expected.setPixel(x, y, qRgb(0, 0, 0));
                }
        };
        const int span = s->Hi - s->Lo;
        for (int i = 0; i < c.spacing; ++i) {
            const int at = s->Lo + span * i / c.spacing;
            tick(at, 4, c.thick);
            for (int j = 1; j < c.sub; ++j)
                tick(at + span * j / c.spacing / c.sub, 6, c.subThick);
        }
        tick(s->Hi, 4, c.thick);
        // The needle at zero stands beside the first tick; all else is ticks.
        const int needle = c.vertical ? s->Hi : s->Lo;
        int differing = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (std::abs((c.vertical ? y : x) - needle) > 8
                    && img.pixel(x, y) != expected.pixel(x, y))
                    ++differing;
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(AnalogTest, AScaleFinerThanItsPixelsIsPaintedAsOneTickPerPixel)
{
    for (const char *orientation : {"horz", "vert"}) {
        SCOPED_TRACE(orientation);
        // Loaded from a record so that a 9000 pixel long instrument with 1000 × 1000 ticks can be
        // made.
        LoadProjectText(std::string("ZDANALOGDISP\norientation ") + orientation
                        + "\nsize x=100 y=9000\nspacing 1000\nsubspacing 1000\n");
        ASSERT_EQ(host.list.size(), 1u); // its output is a formula, not a widget
        auto *a = static_cast<TZDAnalogDisp *>(host.list.front());
        ASSERT_EQ(a->size(), QSize(100, 9000));
        ASSERT_EQ(a->Scale->Spacing, 1000);
        ASSERT_EQ(a->Scale->SubSpacing, 1000);
        const TAnalogDisp *s = a->Scale;
        const TScaleTicks t = ScaleTickPositions(s->Lo, s->Hi, s->Spacing, s->SubSpacing);
        const size_t pixels = static_cast<size_t>(s->Hi - s->Lo) + 1;
        EXPECT_LE(t.Main.size(), pixels);
        EXPECT_LE(t.Fine.size(), pixels);

        // grab renders the whole widget, so this checks what is shown on screen, not only the
        // scale buffer.
        const QImage shot = a->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(100, 9000));
        // With a tick on every pixel the scale is black from end to end, away from
        // the needle at its start.
        const QPoint mid = s->geometry().topLeft()
                           + (s->Vertical ? QPoint(s->width() / 2, (s->Lo + s->Hi) / 2)
                                          : QPoint((s->Lo + s->Hi) / 2, s->height() / 2));
        EXPECT_EQ(pixelAt(shot, mid.x(), mid.y()), Black);
        TZDElement::DestroyInstrument(a);
    }
}

TEST_F(AnalogTest, RecordWritesEveryKeyInOrderAndReadsItBack)
{
    std::vector<std::string> keys;
    for (const auto &e : TZDAnalogDisp::ClassRecordSet()->Entries)
        keys.push_back(e->Key);
    // The record writes its keys in this order. Reading the text back and writing it again must
    // give the same text.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "denom",      "outDenom",    "source",           "outSource",     "unit",
                  "showName",   "showOutName", "showSource",       "showOutSource", "showUnit",
                  "mode",       "orientation", "showNumeric",      "scaleLabeling", "position",
                  "size",       "decimal",     "fixedDecimal",     "minScale",      "maxScale",
                  "spacing",    "subspacing",  "thickness",        "subThickness",  "slideSpacing",
                  "font",       "bckGndColor", "scaleBckGndColor", "needleColor",   "scaleColor",
                  "frameColor", "framewidth"}));

    // A hand-written record: the size from the file stands, although the label rows
    // and the orientation change while it is read.
    const std::string text = "ZDANALOGDISP\n"
                             "denom \"Druck\"\n"
                             "outDenom \"Soll\"\n"
                             "source \"#5\"\n"
                             "outSource \"#6\"\n"
                             "unit \"bar\"\n"
                             "showName true\n"
                             "showOutName true\n"
                             "showSource true\n"
                             "showOutSource true\n"
                             "showUnit true\n"
                             "mode inOut\n"
                             "orientation vert\n"
                             "showNumeric true\n"
                             "scaleLabeling true\n"
                             "position x=30 y=40\n"
                             "size x=120 y=300\n"
                             "decimal 1\n"
                             "fixedDecimal true\n"
                             "minScale -2,5\n"
                             "maxScale 7,5\n"
                             "spacing 5\n"
                             "subspacing 2\n"
                             "thickness 4\n"
                             "subThickness 1,5\n"
                             "slideSpacing 10\n"
                             "font name=\"DejaVu Sans\" size=11 color=$00000080 style=bold\n"
                             "bckGndColor $00102030\n"
                             "scaleBckGndColor $00EEEEEE\n"
                             "needleColor $0000FF00\n"
                             "scaleColor $00404040\n"
                             "frameColor $00808080\n"
                             "framewidth 3\n";
    // Reading sets the label rows and the vertical orientation, but the size must end as written
    // in the file.
    LoadProjectText(text);
    ASSERT_EQ(host.list.size(), 1u); // its output is a formula, not a widget
    auto *a = static_cast<TZDAnalogDisp *>(host.list.front());
    EXPECT_EQ(a->Denom, "Druck");
    EXPECT_EQ(a->OutDenom(), "Soll");
    EXPECT_EQ(a->Source, "#5");
    EXPECT_EQ(a->OutSource(), "#6");
    EXPECT_EQ(a->Unit, "bar");
    EXPECT_TRUE(a->ShowName && a->ShowOutName && a->ShowSource && a->ShowOutSource);
    EXPECT_TRUE(a->ShowUnit && a->ShowNumeric && a->ScaleLabeling && a->FixedDecimals);
    EXPECT_EQ(a->GetMode(), amInOut);
    EXPECT_TRUE(a->Scale->Vertical);
    EXPECT_EQ(a->pos(), QPoint(30, 40));
    EXPECT_EQ(a->size(), QSize(120, 300));
    EXPECT_EQ(a->Decimals, 1);
    EXPECT_DOUBLE_EQ(a->MinScale, -2.5);
    EXPECT_DOUBLE_EQ(a->MaxScale, 7.5);
    EXPECT_EQ(a->Scale->Spacing, 5);
    EXPECT_EQ(a->MarkLabels.size(), 6u);
    EXPECT_EQ(a->Scale->SubSpacing, 2);
    EXPECT_DOUBLE_EQ(a->Scale->Thickness, 4);
    EXPECT_DOUBLE_EQ(a->Scale->SubThickness, 1.5);
    EXPECT_EQ(a->Scale->SlideSteps, 10);
    EXPECT_EQ(a->GetFont().Size, 11);
    EXPECT_TRUE(a->GetFont().Bold);
    EXPECT_EQ(a->GetFont().Color, 0x80u);
    EXPECT_EQ(a->GetBckGndColor(), 0x102030u);
    EXPECT_EQ(a->Scale->ScaleBckGndColor, 0xEEEEEEu);
    EXPECT_EQ(a->Scale->NeedleColor, 0x00FF00u);
    EXPECT_EQ(a->Scale->ScaleColor, 0x404040u);
    EXPECT_EQ(a->FrameColor, 0x808080u);
    EXPECT_EQ(a->FrameWidth, 3);
    // With the source and the numeric value shown, the name row reads the name, "=", the source
    // and a trailing "=".
    EXPECT_EQ(a->NameLabel->text(), "Druck=#5=");
    EXPECT_EQ(a->MarkLabels[0]->text(), "-2,5");

    // Written again, the record is the text it was read from; its clone writes the
    // same record but for the position.
    const TFLSet &set = *TZDAnalogDisp::ClassRecordSet();
    EXPECT_EQ(set.WriteRecord(static_cast<TZDElement *>(a)), text);
    // The clone is a new instrument at 0,0, so its record differs only in the position line.
    auto *copy = static_cast<TZDAnalogDisp *>(a->Clone());
    ASSERT_NE(copy, nullptr);
    std::string moved = text;
    // Replaces the 9 characters of "x=30 y=40".
    moved.replace(moved.find("x=30 y=40"), 9, "x=0 y=0");
    EXPECT_EQ(set.WriteRecord(static_cast<TZDElement *>(copy)), moved);
}

namespace {
// The analog display connected through a real UDP port on loopback to a test peer.
class AnalogUdpTest : public AnalogTest
{
protected:
    void SetUp() override
    {
        AnalogTest::SetUp();
        // The peer is a plain socket on loopback. Its port number, returned through m_peerPort, is
        // where the UDP port sends.
        m_peerFd = boundUdpSocket(m_peerPort);
        ASSERT_GE(m_peerFd, 0);
        auto *udp = m_ports.Add(std::make_unique<TUDPPort>(Terminal()));
        // LocalPort "0" leaves the choice of the local port to the system, and the client port
        // points at the test peer.
        udp->LocalPort = "0";
        udp->ClientPort = std::to_string(m_peerPort);
        // Only the port list is replaced; the formula and instrument links set by the base fixture
        // stay.
        TTerminal::TLinks links = Terminal().Links();
        links.Ports = &m_ports;
        Terminal().SetLinks(links);
    }
    void TearDown() override
    {
        // The base TearDown disconnects the terminal before the peer socket is closed.
        AnalogTest::TearDown();
        ::close(m_peerFd);
    }
    // The next datagram at the peer, or "" after a generous wait.
    std::string received()
    {
        // Waits up to 5 seconds for one datagram. A timeout or a failed receive gives an empty
        // string, which fails the comparison in the test.
        pollfd p{m_peerFd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return {};
        char buf[300];
        const ssize_t n = ::recv(m_peerFd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

    // Initialised when the fixture is made, before SetUp adds the UDP port to it.
    TPortList m_ports{Terminal()};
    int m_peerFd = -1;
    int m_peerPort = 0;
};
} // namespace

TEST_F(AnalogUdpTest, DraggingTheKnobSendsTheSteppedValue)
{
    auto *a = analog();
    a->SetOutSource("#5");
    a->SetMode(amOutput);
    a->SetShowNumeric(true);
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    ASSERT_TRUE(Terminal().Connected());
    TAnalogDisp *s = a->Scale;

    // While moving, the label shows the knob in steps of 5; releasing sends.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_TRUE(s->Dragging);
    EXPECT_EQ(a->OutValueLabel->text(), "10");
    QTest::mouseMove(s, QPoint(60, 14));
    EXPECT_DOUBLE_EQ(s->SliderPos(), 0.25);
    EXPECT_EQ(a->OutValueLabel->text(), "25");
    // At x 86, 63 / 141 is about 0.447, so the value rounds to 45 and "#5F45;" is sent when the
    // button is released. The output formula then holds 45.
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(86, 14));
    EXPECT_FALSE(s->Dragging);
    EXPECT_EQ(received(), "#5F45;");
    EXPECT_DOUBLE_EQ(a->Out->Value(), 45);
    EXPECT_EQ(a->OutValueLabel->text(), "45");
    // The send animation starts through the host, so it is awaited with the event loop running.
    // Its colour shows that the frame was delivered.
    ASSERT_TRUE(WaitFor([&] { return !RunningAnims(a).empty(); }));
    EXPECT_EQ(RunningAnims(a).front()->Bar->BrushColor(), TAnim::KindColor(akDelivered));

    // Pulled below the control, the knob goes back to the value sent; releasing
    // there sends nothing, so the next datagram is the one of the next drag.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(150, 14));
    EXPECT_EQ(a->OutValueLabel->text(), "90");
    QTest::mouseMove(s, QPoint(150, s->height() + 10));
    EXPECT_DOUBLE_EQ(s->SliderPos(), 0.45);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(150, s->height() + 10));
    EXPECT_DOUBLE_EQ(s->SliderPos(), 0.45);
    EXPECT_EQ(a->OutValueLabel->text(), "45");
    // 70 / 141 is about 0.496, which rounds to 50. Because the cancelled drag sent nothing, this
    // is the next datagram the peer receives.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(93, 14));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(93, 14));
    EXPECT_EQ(received(), "#5F50;");

    // A right button does not drag.
    QTest::mousePress(s, Qt::RightButton, {}, QPoint(150, 14));
    EXPECT_FALSE(s->Dragging);
    QTest::mouseRelease(s, Qt::RightButton, {}, QPoint(150, 14));
    // The slider stays at 0.5, where the last drag left it.
    EXPECT_DOUBLE_EQ(s->SliderPos(), 0.5);
}

TEST_F(AnalogUdpTest, VerticalKnobSendsFromTheBottomUp)
{
    auto *a = analog();
    a->SetOutSource("#7");
    a->SetMode(amInOut);
    a->SetOrientation(1);
    a->SetMinScale(-10);
    a->SetMaxScale(10);
    DynaFunctionManager().CompileAll();
    Terminal().Connect();
    TAnalogDisp *s = a->Scale;
    // Row 164 is the start (-10), row 23 the end (10); row 58 is 3/4 up the scale.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(14, 58));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(14, 58));
    EXPECT_EQ(received(), "#7F5;");
    // Across a vertical scale, leaving sideways cancels.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(14, 164));
    // Released outside the scale sideways, the drag is cancelled: the knob stays at 0.75 and
    // nothing is sent.
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(-3, 164));
    EXPECT_DOUBLE_EQ(s->SliderPos(), 0.75);
    // Row 400 lies below the start, so the position is clamped to 0, the minimum -10.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(14, 400)); // below: clamped to -10
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(14, 400));
    EXPECT_EQ(received(), "#7F-10;");
}
