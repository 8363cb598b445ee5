// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "instruments/uZDNumericDisp.h"
#include "instruments/uZDNumericOut.h"
#include "instTestUtil.h"

namespace {
class NumericTest : public InstrumentTest
{
protected:
    // Every test starts with the class listing and record set of both numeric instruments
    // initialised, and with an 800 x 600 host surface already shown, so instruments made on it are
    // real visible widgets that take QTest key and mouse events.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        // The class data is built before any instrument is made; later tests compare an instance's
        // RecordSet and listing with these class pointers and read entries from them by index.
        TZDNumericDisp::InitListing();
        TZDNumericDisp::InitRecord();
        TZDNumericOut::InitListing();
        TZDNumericOut::InitRecord();
        host.surface.resize(800, 600);
        host.surface.show();
    }
    // Creates an output instrument bound to a channel, shows it so key clicks reach its edit box,
    // and compiles all formulas only after the source is set; with the order swapped the
    // instrument would have no compiled source when it sends.
    TZDNumericOut *output(const char *channel)
    {
        auto *o = make<TZDNumericOut>();
        o->SetSource(channel);
        o->show();
        DynaFunctionManager().CompileAll();
        return o;
    }
    // Keeps the keys in the set's own order, so the comparisons below check both which keys a
    // record writes and the order they are written in.
    static std::vector<std::string> keys(const TFLSet &set)
    {
        std::vector<std::string> k;
        for (const auto &e : set.Entries)
            k.push_back(e->Key);
        return k;
    }
};
} // namespace

TEST_F(NumericTest, NewDisplayShowsZero)
{
    auto *d = make<TZDNumericDisp>();
    EXPECT_EQ(d->size(), QSize(200, 50));
    EXPECT_EQ(d->InputKind, ikFormula);
    EXPECT_TRUE(d->CyclicRefresh);
    EXPECT_TRUE(d->IsNumeric());
    EXPECT_FALSE(d->Changed());
    EXPECT_EQ(d->ValueText(), "0");
    EXPECT_EQ(d->ValueLabel->font().pointSize(), 16);
    // The comparison is of pointers: a new display refers to the one class-wide record set and
    // listing.
    EXPECT_EQ(d->RecordSet, TZDNumericDisp::ClassRecordSet());
    EXPECT_EQ(d->GetListing(), TZDNumericDisp::ClassListing());
}

TEST_F(NumericTest, DisplayTextsCutDecimalsPadAndAppendUnits)
{
    struct Case
    {
        int decimals;
        bool fixed;
        bool showUnit;
        double value;
        const char *shown;
    };
    // Texts use a decimal comma and cut extra digits without rounding: 2.999 with 2 decimals gives
    // "2,99". Without fixed decimals trailing zeros go ("7"); with them they are padded ("7,00"),
    // and 1.5e-7 is shown in exponent form as "1,50E-7". Zero decimals cut 12.9 to "12". The unit
    // "V" follows the number with no space, and only when ShowUnit is set.
    const Case cases[] = {
        {2, false, false, 13.3, "13,3"}, {2, false, false, 2.999, "2,99"},
        {2, false, false, 7, "7"},       {2, true, false, 7, "7,00"},
        {2, true, false, 1.5e-7, "1,50E-7"}, {0, false, false, 12.9, "12"},
        {2, false, true, 12.3, "12,3V"}, {3, true, true, -0.5, "-0,500V"},
    };
    auto *d = make<TZDNumericDisp>();
    d->SetUnit("V");
    for (const Case &c : cases) {
        d->SetDecimals(c.decimals);
        d->SetFixedDecimals(c.fixed);
        d->SetShowUnit(c.showUnit);
        d->SetValue(c.value);
        // SetValue only marks the display as changed; the text is redrawn by Refresh, which also
        // clears the mark, so reading ValueText before Refresh would still give the previous
        // case's text.
        EXPECT_TRUE(d->Changed());
        d->Refresh();
        EXPECT_FALSE(d->Changed());
        EXPECT_EQ(d->ValueText().toStdString(), c.shown) << c.value;
    }
}

TEST_F(NumericTest, ChangingDecimalsRedrawsAtOnce)
{
    auto *d = make<TZDNumericDisp>();
    d->SetValue(3.14159);
    d->Refresh();
    EXPECT_EQ(d->ValueText(), "3,14");
    // A change of decimals redraws at once, without a Refresh, and cuts again from the stored
    // value: 3.14159 becomes "3,1415", not "3,1416".
    d->SetDecimals(4);
    EXPECT_EQ(d->ValueText(), "3,1415");
    d->SetUnit("mm_too_long_unit");
    // The unit keeps only its first ten characters.
    EXPECT_EQ(d->Unit, "mm_too_lon");
}

TEST_F(NumericTest, ValueWithoutNumberFormLeavesTheTextStanding)
{
    auto *d = make<TZDNumericDisp>();
    d->SetValue(5);
    d->Refresh();
    // NaN has no number form, so the refresh leaves "5" standing; SetText does not change the
    // shown number either.
    d->SetValue(std::nan(""));
    d->Refresh();
    EXPECT_EQ(d->ValueText(), "5");
    d->SetText("ignored");
    d->Refresh();
    EXPECT_EQ(d->ValueText(), "5");
}

TEST_F(NumericTest, ReceivedValueIsDrawnByTheRefreshTick)
{
    auto *d = make<TZDNumericDisp>();
    d->SetSource("#5+1");
    DynaFunctionManager().CompileAll();
    // The last argument stores the received value for channel 5 without drawing, so the display
    // still reads "0" until the refresh tick evaluates "#5+1" as 12.3 + 1 = 13,3.
    Terminal().ReceiveFrame("#5F12,3;", nullptr, true);
    EXPECT_EQ(d->ValueText(), "0"); // stored only
    Terminal().RefreshTick();
    EXPECT_EQ(d->ValueText(), "13,3");
    // ResetValue redraws at once, without waiting for a tick.
    d->ResetValue();
    EXPECT_EQ(d->ValueText(), "0");
}

TEST_F(NumericTest, DisplayCaptionShowsNameAndFormula)
{
    auto *d = make<TZDNumericDisp>();
    d->SetDenom("Temp");
    d->SetSource("#5+1");
    EXPECT_EQ(d->CaptionText(), "");
    d->SetShowName(true);
    // Each shown part is followed by "="; with both on, the name comes before the formula.
    EXPECT_EQ(d->CaptionText(), "Temp=");
    d->SetShowSource(true);
    EXPECT_EQ(d->CaptionText(), "Temp=#5+1=");
    d->SetShowName(false);
    EXPECT_EQ(d->CaptionText(), "#5+1=");
}

TEST_F(NumericTest, DisplayLayoutFollowsCaptionAndFrame)
{
    auto *d = make<TZDNumericDisp>();
    d->SetDenom("Temp");
    d->SetShowName(true);
    const int fw = d->FrameWidth;
    const int w = TextWidthOf("Temp=", d->CaptionLabel->font());
    // The caption starts 3 px inside the left frame edge and fills the inner height, 50 - 2 * fw;
    // the value label ends 3 px inside the right frame edge, so a frame of 2 puts its right edge +
    // 1 at 195.
    EXPECT_EQ(d->CaptionLabel->geometry(), QRect(fw + 3, fw, w, 50 - 2 * fw));
    EXPECT_EQ(d->ValueLabel->geometry().right() + 1, 200 - fw - 3);
    d->SetFrameWidth(2);
    EXPECT_EQ(d->ValueLabel->geometry().right() + 1, 200 - 2 - 3);
    // At a width of 30 the frame and caption need more room than there is; the value label is then
    // kept at zero width.
    d->SetWidth(30); // the value label never gets a negative width
    EXPECT_GE(d->ValueLabel->width(), 0);
}

TEST_F(NumericTest, DisplayFontReachesBothLabels)
{
    auto *d = make<TZDNumericDisp>();
    TFontDesc f;
    f.Name = "DejaVu Sans";
    f.Size = 11;
    f.Bold = true;
    f.Color = 0x0000FF;
    d->SetFont(f);
    EXPECT_EQ(d->CaptionLabel->font().pointSize(), 11);
    EXPECT_TRUE(d->CaptionLabel->font().bold());
    // The stored colour 0x0000FF is drawn as QColor(255, 0, 0), so its low byte is the red part;
    // GetFont gives the stored value back unchanged.
    EXPECT_EQ(d->CaptionLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    const TFontDesc back = d->GetFont();
    EXPECT_EQ(back.Size, 11);
    EXPECT_TRUE(back.Bold);
    EXPECT_EQ(back.Color, 0x0000FFu);
}

TEST_F(NumericTest, RecordsListTheirKeysInOrder)
{
    EXPECT_EQ(keys(*TZDNumericDisp::ClassRecordSet()),
              (std::vector<std::string>{"denom", "source", "unit", "position", "size", "showName",
                                        "showSource", "showUnit", "decimal", "fixedDecimal", "font",
                                        "bckGndColor", "frameColor", "framewidth"}));
    EXPECT_EQ(TZDNumericDisp::ClassRecordSet()->Tag, "ZDNUMERICDISP");
    // The output writes "intOnly" and "edittext" where the display writes "decimal" and
    // "fixedDecimal"; the remaining keys keep the same order.
    EXPECT_EQ(keys(*TZDNumericOut::ClassRecordSet()),
              (std::vector<std::string>{"denom", "source", "unit", "position", "size", "showName",
                                        "showSource", "showUnit", "intOnly", "font", "bckGndColor",
                                        "frameColor", "framewidth", "edittext"}));
    EXPECT_EQ(TZDNumericOut::ClassRecordSet()->Tag, "ZDNUMERICOUT");
}

TEST_F(NumericTest, ListingsListTheirEntriesInOrder)
{
    auto kinds = [](const TListingDesc *l) {
        std::vector<TEEKind> k;
        for (const TEntryDesc &e : l->Entries)
            k.push_back(e.Kind);
        return k;
    };
    using K = TEEKind;
    // The index-based reads below rely on this order: 2 is the name field, 7 the size pair, 9 the
    // decimals field, 13 the first colour and 17 the description. The output listing has no
    // decimals field, so its description sits at 16.
    EXPECT_EQ(kinds(TZDNumericDisp::ClassListing()),
              (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::EingangUAuswahl,
                              K::ZeichenUAuswahl, K::Linie, K::IntPaar, K::IntPaar, K::Linie,
                              K::IntFeld, K::AuswahlFeld, K::Linie, K::Font, K::Farbe, K::Farbe,
                              K::IntFeld, K::Linie, K::Beschreibung, K::Linie}));
    EXPECT_EQ(kinds(TZDNumericOut::ClassListing()),
              (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::AusgangUAuswahl,
                              K::ZeichenUAuswahl, K::Linie, K::IntPaar, K::IntPaar, K::Linie,
                              K::AuswahlFeld, K::Linie, K::Font, K::Farbe, K::Farbe, K::IntFeld,
                              K::Linie, K::Beschreibung, K::Linie}));
    const TListingDesc &l = *TZDNumericDisp::ClassListing();
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Numerische Digitalanzeige");
    EXPECT_EQ(l.Entries[17].Height, 140);
    EXPECT_EQ(TZDNumericOut::ClassListing()->Entries[16].Height, 100);

    // The entries reach the shown instrument through their bound operations.
    auto *d = make<TZDNumericDisp>();
    // The bound operations are handed the instrument as a void pointer made from its TZDElement
    // base, not from the TZDNumericDisp pointer.
    void *obj = static_cast<TZDElement *>(d);
    l.Entries[9].SetInt1(obj, 1); // "Nachkommastellen"
    EXPECT_EQ(d->Decimals, 1);
    l.Entries[7].SetInt1(obj, 150); // "Abmaße", width
    EXPECT_EQ(l.Entries[7].GetInt1(obj), 150);
    l.Entries[2].SetText(obj, "Druck");
    // The name entry carries both the text and its show flag, so these two calls together make the
    // caption "Druck=".
    l.Entries[2].SetBool(obj, true);
    EXPECT_EQ(d->CaptionText(), "Druck=");
    // The first colour entry reads white on a new display.
    EXPECT_EQ(l.Entries[13].GetColor(obj), 0xFFFFFFu);
}

TEST_F(NumericTest, CloneCopiesEveryRecordValueToTheOrigin)
{
    auto *d = make<TZDNumericDisp>();
    d->SetDenom("Temp");
    d->SetSource("#5");
    d->SetUnit("V");
    d->SetShowUnit(true);
    d->SetDecimals(3);
    d->SetLeft(40);
    d->SetTop(16);
    d->SetWidth(250);
    d->SetBckGndColor(0x123456);
    auto *copy = static_cast<TZDNumericDisp *>(d->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Denom, "Temp");
    EXPECT_EQ(copy->Source, "#5");
    EXPECT_EQ(copy->Unit, "V");
    EXPECT_TRUE(copy->ShowUnit);
    EXPECT_EQ(copy->Decimals, 3);
    EXPECT_EQ(copy->width(), 250);
    EXPECT_EQ(copy->GetBckGndColor(), 0x123456u);
    // The copy keeps every record value except the position, which starts at 0,0, and is added to
    // the host list next to the original; the original's record still holds its own position.
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    EXPECT_EQ(host.list.size(), 2u);
    const std::string rec = TZDNumericDisp::ClassRecordSet()->WriteRecord(
        static_cast<TZDElement *>(d));
    EXPECT_NE(rec.find("position x=40 y=16\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("decimal 3\n"), std::string::npos) << rec;
}

TEST_F(NumericTest, OutputKeyFilterAcceptsNumberKeysOnly)
{
    auto *o = output("#5");
    o->ValueEdit->clear();
    // Only digits, comma, point, e, E and minus pass the filter: "1a2,3x.eE-" becomes "12,3.eE-".
    QTest::keyClicks(o->ValueEdit, "1a2,3x.eE-");
    EXPECT_EQ(o->ValueEdit->text(), "12,3.eE-");
    QTest::keyClick(o->ValueEdit, Qt::Key_Backspace);
    EXPECT_EQ(o->ValueEdit->text(), "12,3.eE");
    // Cursor keys still move within the box.
    QTest::keyClick(o->ValueEdit, Qt::Key_Home);
    // Home moves the cursor to the start, so the "9" goes in front.
    QTest::keyClicks(o->ValueEdit, "9");
    EXPECT_EQ(o->ValueEdit->text(), "912,3.eE");

    o->SetIntOnly(true);
    o->ValueEdit->clear();
    // With IntOnly, comma, point and both e's are dropped as well: "1,2,3e4E-5" becomes "1234-5".
    QTest::keyClicks(o->ValueEdit, "1,2.3e4E-5");
    EXPECT_EQ(o->ValueEdit->text(), "1234-5");
}

TEST_F(NumericTest, OutputSendsTheTypedTextExactly)
{
    auto *o = output("#5");
    // Sending needs a connection; without one SendValue refuses, as the next test shows.
    Terminal().Connect();
    struct Case
    {
        const char *typed;
        int kind;
        const char *frame;
    };
    // Valid texts are sent as typed, without reformatting ("1e3" stays "1e3"); a lone minus, two
    // commas or an empty box are refused and no frame is sent.
    const Case cases[] = {
        {"12,3", akDelivered, "5:#5F12,3;"}, {"1e3", akDelivered, "5:#5F1e3;"},
        {"-", akInvalid, nullptr},           {"1,2,3", akInvalid, nullptr},
        {"", akInvalid, nullptr},            {"-7", akDelivered, "5:#5F-7;"},
    };
    for (const Case &c : cases) {
        ports.sent.clear();
        o->ValueEdit->setText(c.typed);
        QTest::keyClick(o->ValueEdit, Qt::Key_Return);
        EXPECT_EQ(o->ValueEdit->text(), c.typed); // stays after sending
        if (c.frame)
            EXPECT_EQ(ports.Sent(), (std::vector<std::string>{c.frame})) << c.typed;
        else
            EXPECT_TRUE(ports.Sent().empty()) << c.typed;
        // Every send attempt, refused ones included, starts an animation whose bar colour is the
        // colour of its result kind.
        const std::vector<TAnim *> a = RunningAnims(o);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.back()->Bar->BrushColor(), TAnim::KindColor(c.kind)) << c.typed;
    }
    // With IntOnly, Enter still sends.
    o->SetIntOnly(true);
    ports.sent.clear();
    o->ValueEdit->setText("42");
    // The keypad Enter key sends as well as Return.
    QTest::keyClick(o->ValueEdit, Qt::Key_Enter);
    EXPECT_EQ(ports.Sent(), (std::vector<std::string>{"5:#5F42;"}));
    // The button sends as well.
    ports.sent.clear();
    // The button sends the text that is in the box again.
    QTest::mouseClick(o->SendButton, Qt::LeftButton);
    EXPECT_EQ(ports.Sent(), (std::vector<std::string>{"5:#5F42;"}));
}

TEST_F(NumericTest, OutputRefusesWhenNotConnectedOrInvalid)
{
    auto *o = output("#5");
    // Not connected, even a valid channel gives akNotDelivered.
    EXPECT_EQ(o->SendValue(), akNotDelivered);
    auto *bad = output("#5+1");
    Terminal().Connect();
    // With "#5+1" as source the output refuses with akInvalid although connected, and no frame is
    // sent.
    EXPECT_EQ(bad->SendValue(), akInvalid);
    EXPECT_TRUE(ports.Sent().empty());
}

TEST_F(NumericTest, OutputLayoutPlacesEditBetweenCaptionUnitAndButton)
{
    auto *o = make<TZDNumericOut>();
    EXPECT_EQ(o->size(), QSize(200, 40));
    EXPECT_EQ(o->GetBckGndColor(), 0xF0F0F0u);
    EXPECT_EQ(o->InputKind, ikOutput);
    EXPECT_FALSE(o->CyclicRefresh);
    const int fw = o->FrameWidth;
    const int bw = 40 - 2 * fw;
    // The send button is a square of side bw = 40 - 2 * fw, placed against the right inner frame
    // edge.
    EXPECT_EQ(o->SendButton->geometry(), QRect(200 - fw - bw, fw, bw, bw));
    // Without unit and caption the edit runs from the frame to the button.
    EXPECT_EQ(o->ValueEdit->geometry(), QRect(fw, fw, 200 - fw - bw - fw, bw));
    // The glyph is 4 px smaller than the button in each direction.
    EXPECT_EQ(o->ButtonGlyph.size(), QSize(bw - 4, bw - 4));

    o->SetUnit("V");
    o->SetShowUnit(true);
    EXPECT_EQ(o->UnitWidth, TextWidthOf("V", o->UnitLabel->font()));
    EXPECT_EQ(o->UnitLabel->text(), "V");
    // With the unit shown, the edit box ends 5 px before the unit label.
    EXPECT_EQ(o->ValueEdit->geometry().right() + 1, o->UnitLabel->x() - 5);

    o->SetDenom("Soll");
    o->SetShowName(true);
    const int cw = TextWidthOf("Soll=", o->CaptionLabel->font());
    // The caption is inset 3 px from the frame at the top as well as the left, so its height is 3
    // px less than the inner height; the edit box starts 5 px after it.
    EXPECT_EQ(o->CaptionLabel->geometry(), QRect(fw + 3, fw + 3, cw, 40 - 2 * fw - 3));
    EXPECT_EQ(o->ValueEdit->x(), fw + 3 + cw + 5);

    o->SetShowUnit(false);
    // Hiding the unit sets its width to 0, and the edit box then runs up to the button again.
    EXPECT_EQ(o->UnitWidth, 0);
    EXPECT_EQ(o->ValueEdit->geometry().right() + 1, o->SendButton->x());
}

TEST_F(NumericTest, OutputKeepsItsTextInTheRecord)
{
    auto *o = make<TZDNumericOut>();
    o->SetEditText("3,5");
    const std::string rec = TZDNumericOut::ClassRecordSet()->WriteRecord(
        static_cast<TZDElement *>(o));
    // The edit text is written as a quoted string.
    EXPECT_NE(rec.find("edittext \"3,5\"\n"), std::string::npos) << rec;
    o->SetValue(4);
    o->ResetValue();
    // ResetValue zeroes the value but keeps the typed text.
    EXPECT_EQ(o->Value(), 0);
    EXPECT_EQ(o->EditText(), "3,5");
}

TEST_F(NumericTest, ExtremeValuesFromAFileAreClampedBeforeUse)
{
    struct Case
    {
        const char *line;
        int decimals, frameWidth, x, y, w, h;
    };
    // Defaults: 2 decimals, frame 6, at 0,0, 200 x 50.
    const Case cases[] = {
        {"decimal 200000000", 20, 6, 0, 0, 200, 50},
        {"decimal -5", 0, 6, 0, 0, 200, 50},
        {"framewidth 2147483647", 2, 1000, 0, 0, 200, 50},
        {"framewidth -3", 2, 0, 0, 0, 200, 50},
        {"position x=2147483647 y=9001", 2, 6, 0, 0, 200, 50},
        {"size x=2147483647 y=9000", 2, 6, 0, 0, 200, 9000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const size_t before = host.list.size();
        LoadProjectText(std::string("ZDNUMERICDISP\nfixedDecimal true\n") + c.line + "\n");
        ASSERT_EQ(host.list.size(), before + 1);
        auto *d = static_cast<TZDNumericDisp *>(host.list.back());
        EXPECT_EQ(d->Decimals, c.decimals);
        EXPECT_EQ(d->FrameWidth, c.frameWidth);
        EXPECT_EQ(d->geometry(), QRect(c.x, c.y, c.w, c.h));
        d->SetValue(1.0 / 3);
        d->Refresh();
        // With 20 decimals the most that can show for 1/3 is "0," followed by MaxShownDecimals
        // digits.
        EXPECT_LE(d->ValueText().size(), 2 + MaxShownDecimals);
        // Removing each loaded instrument keeps the host list at the same size for every case.
        TZDElement::DestroyInstrument(d);
    }
    // Files hold no negative positions, but the panel does: far left stops at -9000.
    auto *d = make<TZDNumericDisp>();
    // Left is clamped at -9000; a small negative top such as -20 is kept.
    d->SetLeft(-2147483647);
    d->SetTop(-20);
    EXPECT_EQ(d->pos(), QPoint(-9000, -20));
}
