// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDMultiLED.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
using D = TZDMultiLED;

// Each field binds a record and listing key to a getter and setter of the instrument. The LED
// fields reach the TLEDBar only through those accessors, so a value set through a field is clamped
// and repainted as in editing.
const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fShowValue = Field<bool, D>("showValue", &D::ShowValue, &D::SetShowValue);
const auto fBits = Field<int, D>("bits", &D::GetBits, &D::SetBits);
const auto fLedColor = Field<uint32_t, D>("ledColor", &D::GetLedColor, &D::SetLedColor);
const auto fLedOffColor = Field<uint32_t, D>("ledOffColor", &D::GetLedOffColor,
                                             &D::SetLedOffColor);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
// Spelled apart from the "bckGndColor" of the other instruments.
const auto fBackGndColor = Field<uint32_t, D>("backGndColor", &D::GetBckGndColor,
                                              &D::SetBckGndColor);

// Gives the label the height of one text row at its font, because PanelResize and showFlagChanged
// take the label row's height from NameLabel; the width stays 0 until PanelResize sets it from the
// text.
QLabel *makeLabel(QWidget *parent, Qt::Alignment align)
{
    QLabel *label = MakeLabel(parent, align);
    label->resize(0, TextHeightOf(label->font()));
    return label;
}
} // namespace

// ---- the LED row -------------------------------------------------------------------

TLEDBar::TLEDBar(QWidget *parent) : QWidget(parent)
{
    // The picture covers every pixel of the control, so Qt need not clear the background first;
    // mouse events pass through to the instrument underneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLEDBar::SetBitValue(int32_t n)
{
    m_bitValue = n;
    update();
}

QImage TLEDBar::Picture() const
{
    const int w = width();
    const int h = height();
    // A zero-sized QImage would be null, so the picture is at least 1×1 pixel and comes back
    // filled with the gap colour when the control has no area.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(ZDColor(GapColor));
    if (w <= 0 || h <= 0)
        return img;
    QPainter p(&img);
    // Columns from the right: each LED s pixels wide, the `spare` rightmost one
    // more, 2-pixel gaps between them, so the row fills the width exactly.
    const int bits = std::clamp(Bits, MinBits, MaxBits);
    // Example with w=100 and 8 bits: 7 gaps take 14 pixels, room is 86, s is 10 and spare is 6, so
    // the six rightmost LEDs are 11 pixels wide and the two leftmost 10: 66+20+14 = 100.
    const int room = w - 2 * (bits - 1);
    const int s = room / bits;
    int spare = room % bits;
    int x = w - 1; // the next column to fill, going left
    // Read as unsigned so that bit 31 of a negative value is shifted like any other bit; with 32
    // LEDs the value -1 lights all of them.
    const auto value = static_cast<uint32_t>(m_bitValue);
    for (int i = 0; i < bits; ++i) {
        int ledWidth = std::max(s, 0);
        if (spare > 0) {
            ++ledWidth;
            --spare;
        }
        // Bit i goes to the i-th LED counted from the right, so bit 0 is the rightmost.
        const bool lit = (value >> i) & 1u;
        // The LED spans x-ledWidth+1..x inclusive; for the first LED at w=100 that is columns 89
        // to 99, after which x becomes 88 and the gap covers columns 87 and 88.
        p.fillRect(x - ledWidth + 1, 0, ledWidth, h, ZDColor(lit ? LedColor : LedOffColor));
        x -= ledWidth;
        if (i != bits - 1) {
            p.fillRect(x - 1, 0, 2, h, ZDColor(GapColor));
            x -= 2;
        }
    }
    // A 4×4 square in the gap colour cut out of the bottom right corner marks the least
    // significant LED.
    p.fillRect(w - 4, h - 4, 4, 4, ZDColor(GapColor));
    return img;
}

void TLEDBar::paintEvent(QPaintEvent *)
{
    // The picture is rebuilt on every paint from the current size, bits and colours, so changing
    // any public field needs only an update() call.
    m_buffer = Picture();
    QPainter p(this);
    p.drawImage(0, 0, m_buffer);
}

// ---- the instrument ----------------------------------------------------------------

TZDMultiLED::TZDMultiLED(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(200, 40);
    FrameShape->SetBrushColor(0xC0C0C0);
    NameLabel = makeLabel(this, Qt::AlignLeft);
    ValueLabel = makeLabel(this, Qt::AlignRight);
    LedBar = new TLEDBar(this);
    // Provisional layout with a 6-pixel margin; PanelResize later places the row from FrameWidth
    // and the label row.
    LedBar->setGeometry(6, 6, width() - 12, height() - 12);
    LedBar->Bits = 8;
    LedBar->LedColor = 0x11BCEE;
    // The off colour is derived as in SetLedColor: the light colour dimmed to 40 %.
    LedBar->LedOffColor = DimColor(0x11BCEE, 0.4);
    LedBar->SetBitValue(0);
    // New values reach the LEDs through SetValue and HandleDeferred instead of a cyclic refresh.
    CyclicRefresh = false;
}

TZDMultiLED::~TZDMultiLED() = default;

bool TZDMultiLED::BitValueOf(double value, int32_t &n)
{
    // NaN and infinities leave n untouched and return false, so callers keep what they showed.
    if (!std::isfinite(value))
        return false;
    // nearbyint rounds halves to the even neighbour; fmod keeps the low 32 bits
    // exactly, whatever the size of the number.
    constexpr double Modulus = 4294967296.0;
    // Under the default rounding mode 5.5 rounds to 6 (the second and third LEDs from the right).
    // For -1, fmod gives -1; adding the modulus gives 4294967295, which becomes -1 with all bits
    // set. 2^32+5 gives 5.
    double low = std::fmod(std::nearbyint(value), Modulus);
    if (low < 0)
        low += Modulus;
    n = static_cast<int32_t>(static_cast<uint32_t>(low));
    return true;
}

void TZDMultiLED::SetValue(double number)
{
    // The value is stored at once. The LEDs and the number label are updated later in
    // HandleDeferred with code 0, which reads it back through Value().
    TZDElement::SetValue(number);
    PostDeferred(this, 0);
}

void TZDMultiLED::HandleDeferred(int)
{
    int32_t n = 0;
    if (!BitValueOf(Value(), n))
        return; // nothing to show; the LEDs keep the last number
    LedBar->SetBitValue(n);
    // With ShowValue off the label is emptied, so this method and NameChanged agree on what the
    // value label holds.
    ValueLabel->setText(ShowValue ? QString::number(n) : QString());
}

void TZDMultiLED::NameChanged()
{
    // With Denom "A", Source "#5" and all three flags set, the name label reads "A=#5=" and the
    // value label holds the number. With only ShowSource it reads "=#5"; with only ShowValue it is
    // empty.
    std::string s;
    if (ShowDenom)
        s = Denom;
    if (ShowSource)
        s += "=" + Source;
    if (ShowValue && (ShowDenom || ShowSource))
        s += "=";
    NameLabel->setText(QStr(s));
    int32_t n = 0;
    // A non-finite value leaves the old number in place rather than clearing it.
    if (!ShowValue)
        ValueLabel->clear();
    else if (BitValueOf(Value(), n))
        ValueLabel->setText(QString::number(n));
    // The name label's width follows its text, so the row is laid out again after every caption
    // change.
    PanelResize();
}

void TZDMultiLED::PanelResize()
{
    // PanelResize can be called before the constructor has created the LED row.
    if (!LedBar)
        return;
    const int fw = FrameWidth;
    const int w = width();
    const int h = height();
    const int labelHeight = NameLabel->height();
    // The LEDs start below the label row only while some caption part is shown; otherwise they
    // fill the whole frame interior.
    const int top = anyShown() ? fw + labelHeight : fw;
    const int textWidth = TextWidthOf(NameLabel->text(), NameLabel->font());
    LedBar->setGeometry(fw, top, std::max(0, w - 2 * fw), std::max(0, h - top - fw));
    NameLabel->setGeometry(fw, fw, textWidth, labelHeight);
    // The value label starts where the caption text ends and stops 3 pixels short of the right
    // frame edge, so the right-aligned number keeps a margin.
    ValueLabel->setGeometry(fw + textWidth, fw, std::max(0, w - textWidth - 2 * fw - 3),
                            labelHeight);
}

void TZDMultiLED::SetFrameColor(uint32_t color)
{
    TZDElement::SetFrameColor(color);
    // The gaps between the LEDs always have the frame colour.
    if (LedBar->GapColor != color) {
        // Repainted only when the colour actually changes.
        LedBar->GapColor = color;
        LedBar->update();
    }
}

// ---- get and set operations ------------------------------------------------------

void TZDMultiLED::showFlagChanged()
{
    // The label row is added above the LEDs or taken away; the LED area keeps its size.
    const int labelHeight = NameLabel->height();
    // Whether the label row currently takes space is read from the LED row's position, since
    // PanelResize puts it at FrameWidth exactly when nothing is shown. With height 40 and a
    // 16-pixel row, turning the first flag on gives 56 and turning the last off gives 40 again.
    if (anyShown() && LedBar->y() == FrameWidth)
        SetHeight(height() + labelHeight);
    else if (!anyShown() && LedBar->y() > FrameWidth)
        SetHeight(height() - labelHeight);
    // The listing and caption texts are renewed, and NameChanged lays out the new height through
    // PanelResize, before Realign and the edit marks see the result.
    ListingRefresh();
    NameChanged();
    Realign();
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
}

void TZDMultiLED::SetShowDenom(bool on)
{
    ShowDenom = on;
    showFlagChanged();
}

void TZDMultiLED::SetShowSource(bool on)
{
    ShowSource = on;
    showFlagChanged();
}

void TZDMultiLED::SetShowValue(bool on)
{
    ShowValue = on;
    showFlagChanged();
}

void TZDMultiLED::SetBits(int value)
{
    // Widths are clamped to 2..32, so 40 becomes 32 and 0 becomes 2; the row repaints only when
    // the width changes.
    value = std::clamp(value, TLEDBar::MinBits, TLEDBar::MaxBits);
    if (value != LedBar->Bits) {
        LedBar->Bits = value;
        LedBar->update();
    }
    Realign();
}

void TZDMultiLED::SetLedColor(uint32_t color)
{
    LedBar->LedColor = color;
    // Setting the light colour always replaces the night colour with a 40 % dimmed copy, so a
    // night colour set earlier is lost.
    LedBar->LedOffColor = DimColor(color, 0.4);
    // The night colour entry shows the derived colour.
    ListingRefresh();
    LedBar->update();
    Realign();
}

void TZDMultiLED::SetLedOffColor(uint32_t color)
{
    LedBar->LedOffColor = color;
    // Resending the current value goes through HandleDeferred to SetBitValue, which always
    // repaints, so the new night colour appears.
    SetValue(Value());
    Realign();
}

TFontDesc TZDMultiLED::GetFont() const
{
    // QFont holds no colour, so the font colour is kept in m_fontColor and joined back here.
    return DescOfFont(NameLabel->font(), m_fontColor);
}

void TZDMultiLED::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    // Both labels get the row height of the new font before PanelResize, which takes the label row
    // height from NameLabel.
    const int rowHeight = TextHeightOf(FontOfDesc(font));
    for (QLabel *label : {NameLabel, ValueLabel}) {
        SetLabelFont(label, font);
        label->resize(label->width(), rowHeight);
    }
    PanelResize();
    Realign();
}

void TZDMultiLED::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.Titel(T("uzdmultiled.smledtitel", "LED-Leiste"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowDenom);
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.AuswahlFeld(T("uzdmultiled.smlednumval", "Numerischen Wert"), show, fShowValue);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.IntFeld(T("uzdmultiled.smledanzahl", "Bitbreite"), fBits);
    // The listing puts the night colour before the light colour, the reverse of the record order.
    b.Farbe(T("uzdmultiled.smlednachtcol", "Nachtfarbe"), fLedOffColor);
    b.Farbe(T("uzdmultiled.smledleuchtcol", "Leuchtfarbe"), fLedColor);
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        200, T("uzdmultiled.smleddescr",
               "LED-Leiste zur binären Anzeige von Zahlen. Die über den Eingang empfangene Zahl "
               "wird auf ganze Zahlen gerundet und setzt oder löscht das Bit entsprechend ihrer "
               "Binärdarstellung. Zahlen die den Wertebereich übersteigen, werden innerhalb des "
               "gültigen Bereiches berücksichtigt. Die Bitbreite und damit die Anzahl der LEDs "
               "kann eingestellt werden. \rBeispiel: Ein Eingangswert von 5 setzt die 1. und 3. "
               "LED von rechts."));
    b.Linie();
}

void TZDMultiLED::DescribeRecord(TZDRecord<D> &r)
{
    // The light colour first: setting it derives a night colour, which the stored
    // night colour then replaces.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, fShowValue,
          zdfield::Position(), zdfield::Size(), fBits, fLedColor, fLedOffColor, fFont,
          fBackGndColor, zdfield::FrameColor(), zdfield::FrameWidth());
}
