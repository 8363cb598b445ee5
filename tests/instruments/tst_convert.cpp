// SPDX-License-Identifier: GPL-3.0-or-later
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "core/uFrames.h"
#include "core/uZDConvert.h"
#include "instruments/uZDDrawing.h"

namespace {
// One row of an integer parsing table: the input text, whether parsing must succeed, and the value
// expected back, which is 0 for every failing row.
struct IntCase
{
    const char *text;
    bool ok;
    int32_t value;
};

// The separator is set to ',' before every test, so each test starts with ',' even when an earlier
// one switched it, and the expected texts below are written with commas.
class ConvertTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDecimalSeparator(','); }
};
} // namespace

TEST_F(ConvertTest, StrToIntOkTakesOnlyPlainDecimals)
{
    // StrToIntOk accepts only an optional '-' followed by digits. A space on either side, a '+' or
    // a trailing letter fails. The full int32 range passes, and one past INT32_MAX already fails
    // instead of wrapping.
    const IntCase cases[] = {
        {"-12", true, -12},   {"0", true, 0},         {"42", true, 42},
        {"-", false, 0},      {"12a", false, 0},      {"", false, 0},
        {" 1", false, 0},     {"+1", false, 0},       {"1 ", false, 0},
        {"2147483647", true, 2147483647},             {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},                     {"99999999999", false, 0},
    };
    for (const IntCase &c : cases) {
        // ok starts as the opposite of the expected result, so the check proves the call writes ok
        // on success and on failure alike rather than leaving it untouched.
        bool ok = !c.ok;
        EXPECT_EQ(StrToIntOk(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST_F(ConvertTest, StrToIntTryTakesHexAndDecimal)
{
    // StrToIntTry is wider than StrToIntOk: it takes '$' and '0x' hex prefixes, a leading space
    // and a '+'. Eight hex digits wrap into the signed range ($FFFFFFFF gives -1). Nine hex
    // digits, or a decimal above INT32_MAX, fail.
    const IntCase cases[] = {
        {"255", true, 255},      {"$000000FF", true, 255}, {"$FFFFFFFF", true, -1},
        {"0x10", true, 16},      {" 7", true, 7},          {"-8", true, -8},
        {"+9", true, 9},         {"$", false, 0},          {"12a", false, 0},
        {"", false, 0},          {"$1FFFFFFFF", false, 0}, {"3000000000", false, 0},
    };
    for (const IntCase &c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StrToIntTry(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST_F(ConvertTest, StrToFloatOkAcceptsEitherSeparatorOnce)
{
    struct Case
    {
        const char *text;
        bool ok;
        double value;
    };
    // Either ',' or '.' is accepted as the decimal point whatever the current separator is, and so
    // is an exponent. A second separator of either kind ("1,2,3", "1.2.3") makes the text invalid.
    const Case cases[] = {
        {"12,3", true, 12.3}, {"12.3", true, 12.3}, {"1e3", true, 1000},  {"-0,5", true, -0.5},
        {"7", true, 7},       {"-", false, 0},      {"1,2,3", false, 0},  {"", false, 0},
        {"1.2.3", false, 0},  {"abc", false, 0},    {"1,5E-7", true, 1.5e-7},
    };
    for (const Case &c : cases) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(StrToFloatOk(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST_F(ConvertTest, FloatToStrOkUsesGeneralFormatAndLocaleSeparator)
{
    bool ok = false;
    // The result is written with the current separator in a general format. 0.1 + 0.2 prints as
    // "0,3", so the digits are cut short of full double precision. The exponent form uses an
    // upper-case E and no '+' or leading zeros.
    EXPECT_EQ(FloatToStrOk(13.3, ok), "13,3");
    EXPECT_TRUE(ok);
    EXPECT_EQ(FloatToStrOk(1.5e-7, ok), "1,5E-7");
    EXPECT_EQ(FloatToStrOk(7, ok), "7");
    EXPECT_EQ(FloatToStrOk(0.1 + 0.2, ok), "0,3");
    // The separator is switched for one check and set back at once, so the comma-based
    // expectations that follow still hold.
    SetDecimalSeparator('.');
    EXPECT_EQ(FloatToStrOk(2.5, ok), "2.5");
    SetDecimalSeparator(',');
    EXPECT_EQ(FloatToStrComma(2.5), "2,5");
    // NaN and both infinities give an empty string and clear ok. ok is preset to true each time,
    // so the false really comes from the call.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        ok = true;
        EXPECT_EQ(FloatToStrOk(bad, ok), "");
        EXPECT_FALSE(ok);
    }
}

TEST_F(ConvertTest, LimitDecimalsCutsAndPads)
{
    struct Case
    {
        const char *text;
        int decimals;
        bool fixed;
        const char *expected;
    };
    // LimitDecimals cuts and never rounds: "2,999" with 2 gives "2,99" and "12,9" with 0 gives
    // "12". Zeros are padded only when fixed is set ("12" becomes "12,00"). In exponent form only
    // the mantissa is cut or padded ("1,5E-7" becomes "1,50E-7"). A text with fewer decimals and
    // fixed off stays as it is. "-0,5" with 0 keeps its sign as "-0".
    const Case cases[] = {
        {"12,3456", 2, false, "12,34"}, {"12,9", 0, false, "12"},     {"12", 2, true, "12,00"},
        {"12,5", 3, true, "12,500"},    {"1,23456E-5", 2, false, "1,23E-5"},
        {"7", 0, true, "7"},            {"7,25", 1, true, "7,2"},     {"-0,5", 0, false, "-0"},
        {"2,999", 2, false, "2,99"},    {"13,3", 2, false, "13,3"},
        {"1,5E-7", 2, true, "1,50E-7"},
        {"7", 2, false, "7"},           {"1E20", 2, true, "1,00E20"}, {"12.5", 1, false, "12.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LimitDecimals(c.text, c.decimals, c.fixed), c.expected)
            << c.text << " " << c.decimals << " " << c.fixed;
}

TEST_F(ConvertTest, SmallTextHelpers)
{
    bool ok = false;
    // The checks are case-sensitive. "trueish" counts as true and sets ok, while "True" and the
    // empty text both fail with ok cleared.
    EXPECT_TRUE(StrToBoolOk("trueish", ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(StrToBoolOk("false", ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(StrToBoolOk("True", ok));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(StrToBoolOk("", ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(BoolToStr(true), "true");
    EXPECT_EQ(BoolToStr(false), "false");
    // IntToHexStr writes '$' and eight upper-case hex digits, using two's complement for
    // negatives. This is the same form that StrToIntTry reads back.
    EXPECT_EQ(IntToHexStr(255), "$000000FF");
    EXPECT_EQ(IntToHexStr(-1), "$FFFFFFFF");
    // A count of zero or below gives an empty string, not an error.
    EXPECT_EQ(ZeroString(3), "000");
    EXPECT_EQ(ZeroString(0), "");
    EXPECT_EQ(ZeroString(-2), "");
    // Only the first separator of either kind is replaced: in "1.2,3" that is the '.', and the ','
    // stays. NormalizeDecSep turns a '.' into the current separator.
    EXPECT_EQ(ReplaceFirstSep("1.2,3", ';'), "1;2,3");
    EXPECT_EQ(NormalizeDecSep("1.5"), "1,5");
    EXPECT_EQ(CutText("abcdef", 3), "abc");
    // CutText counts bytes but never splits a UTF-8 sequence. Cutting "ab" plus a two-byte
    // character at 3 would leave half of that character, so the whole character is dropped and
    // "ab" remains.
    EXPECT_EQ(CutText("ab\xC3\xA4", 3), "ab"); // never half a character
}

TEST_F(ConvertTest, DecadeExponentCountsPowersOfTen)
{
    // The result rounds log10 of the magnitude away from zero. For 11, log10 is about 1.04, giving
    // 2. For 0.5, log10 is about -0.30, giving -1. Exact powers of ten give their own exponent.
    // Zero maps to -100 and 1e300 to 100.
    EXPECT_EQ(DecadeExponent(1), 0);
    EXPECT_EQ(DecadeExponent(0.5), -1);
    EXPECT_EQ(DecadeExponent(-0.001), -3);
    EXPECT_EQ(DecadeExponent(10), 1);
    EXPECT_EQ(DecadeExponent(11), 2);
    EXPECT_EQ(DecadeExponent(-250), 3);
    EXPECT_EQ(DecadeExponent(0), -100);
    EXPECT_EQ(DecadeExponent(1e300), 100);
}

TEST_F(ConvertTest, ColourHelpers)
{
    // ZD colours keep red in the low byte and blue in the high byte, so 0x0000FF is pure red as a
    // QColor. ZDColorOf is the inverse.
    EXPECT_EQ(ZDColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ZDColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ZDColorOf(QColor(0x12, 0x34, 0x56)), 0x563412u);
    // A weight of 1 gives the first colour and 0 or less the second, and weights above 1 are
    // clamped. Half of red 255 against black is 127.5, which ends as 0x7F, so channels are
    // truncated.
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 1), 0x0000FFu);
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 7), 0x0000FFu); // clamped
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, -1), 0xFF0000u);
    EXPECT_EQ(BlendColors(0x0000FF, 0x000000, 0.5), 0x00007Fu);
    // Each byte is scaled and truncated. With 0.4: 0x80 is 128 * 0.4 = 51.2, giving 0x33; 0xFF
    // gives 102 = 0x66; 0x10 gives 6.4, which becomes 6. With 0.1, 255 gives 25.5, which becomes
    // 0x19.
    EXPECT_EQ(DimColor(0x80FF10, 0.4), 0x336606u);
    EXPECT_EQ(DimColor(0xFFFFFF, 0.1), 0x191919u);
}

TEST_F(ConvertTest, StretchSmoothAveragesByCoverage)
{
    // 4 x 1 -> 2 x 1: each output pixel is the mean of two inputs.
    QImage src(4, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(0, 0, 0));
    src.setPixel(1, 0, qRgb(100, 10, 255));
    src.setPixel(2, 0, qRgb(200, 20, 0));
    src.setPixel(3, 0, qRgb(201, 21, 1));
    QImage dst(2, 1, QImage::Format_RGB32);
    // StretchSmooth fills dst at the size it already has. Each output pixel is the mean of the
    // inputs it covers, weighted by how much of each it covers, rounded half up: the second pixel
    // is (200 + 201) / 2 = 200.5, giving 201.
    StretchSmooth(src, dst);
    EXPECT_EQ(dst.size(), QSize(2, 1));
    EXPECT_EQ(QColor(dst.pixel(0, 0)), QColor(50, 5, 128)); // 127.5 rounds up
    EXPECT_EQ(QColor(dst.pixel(1, 0)), QColor(201, 21, 1)); // halves round up
    // 3 -> 2: the middle input is shared half and half.
    QImage three(1, 3, QImage::Format_RGB32);
    three.setPixel(0, 0, qRgb(0, 0, 0));
    three.setPixel(0, 1, qRgb(90, 90, 90));
    three.setPixel(0, 2, qRgb(180, 180, 180));
    QImage two(1, 2, QImage::Format_RGB32);
    StretchSmooth(three, two);
    EXPECT_EQ(qRed(two.pixel(0, 0)), 30);  // (1*0 + 0.5*90) / 1.5
    EXPECT_EQ(qRed(two.pixel(0, 1)), 150); // (0.5*90 + 1*180) / 1.5
    // Enlarging a single pixel repeats it.
    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixel(0, 0, qRgb(12, 34, 56));
    QImage big(3, 3, QImage::Format_RGB32);
    // Every output pixel lies inside the single input pixel, so each takes that pixel's colour
    // unchanged.
    StretchSmooth(one, big);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(QColor(big.pixel(x, y)), QColor(12, 34, 56));
}
