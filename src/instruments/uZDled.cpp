// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDled.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
using D = TZDled;
// Subtracted in ColorIndex, so a value a rounding error above a whole number still shows that
// number's colour.
constexpr double Tolerance = 0.000001;

const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fColorQty = Field<int, D>("colorQty", &D::ColorQty, &D::SetColorQty);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);

// The night colour is Colors[0] and is stored under "ledOff".
const auto fNightColor = Field<uint32_t, D>(
    "ledOff", [](const D &d) { return d.GetColor(0); },
    [](D &d, uint32_t c) { d.SetColor(0, c); });
// The light colours 1..10; only those up to the count are written and shown.
const auto gLightColors = Group<uint32_t, D>("ledColor#", 1, D::MaxColors, &D::GetColor,
                                             &D::SetColor)
                              .OnlyWhile([](const D &d, int i) { return i <= d.ColorQty; });
} // namespace

// ---- caption shared with the blinking LED ----------------------------------------

QLabel *MakeLedCaption(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // Clicks pass through the caption to the LED beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = label->palette();
    // The same grey as the default font colour, m_fontColor.
    pal.setColor(QPalette::WindowText, ZDColor(0x808080));
    label->setPalette(pal);
    return label;
}

std::string LedCaptionText(const TZDElement &el, bool showDenom, bool showSource)
{
    // Example: Denom "Pump" and Source "K1" give "Pump=K1", "Pump" or "=K1", depending on the
    // flags.
    if (showDenom && showSource)
        return el.Denom + "=" + el.Source;
    if (showDenom)
        return el.Denom;
    if (showSource)
        return "=" + el.Source;
    return {};
}

void PlaceLedCaption(QLabel *caption, const TZDElement &el)
{
    const int fw = el.FrameWidth;
    // Example: a 50×50 LED with frame width 3 gets a caption at 3,3 of size 44×44. Sizes below
    // twice the frame clamp to 0.
    caption->setGeometry(fw, fw, std::max(0, el.width() - 2 * fw),
                         std::max(0, el.height() - 2 * fw));
}

// ---- the single LED ----------------------------------------------------------------

TZDled::TZDled(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(50, 50);
    // A new LED shows the night colour.
    FrameShape->SetBrushColor(Colors[0]);
    CaptionLabel = MakeLedCaption(this);
    CyclicRefresh = true;
}

TZDled::~TZDled() = default;

int TZDled::ColorIndex(double value, int colorQty)
{
    // Example with ColorQty 3: 0 gives 0, 1.0000005 gives 1, 1.5 gives 2, and 7 gives 3. Any value
    // ≤ 0 gives 0.
    const double t = value - Tolerance;
    for (int i = 0; i < colorQty; ++i)
        if (t < i)
            return i;
    return colorQty;
}

void TZDled::Refresh()
{
    const TZDValueState v = TakeValue();
    // A value without a number (0/0) has no colour; the LED keeps the one it shows.
    if (!v.IsNumeric || std::isnan(v.Value))
        return;
    // ColorIndex returns 0..ColorQty, and SetColorQty keeps ColorQty within 1..MaxColors.
    FrameShape->SetBrushColor(Colors[ColorIndex(v.Value, ColorQty)]);
}

void TZDled::NameChanged()
{
    CaptionLabel->setText(QStr(LedCaptionText(*this, ShowDenom, ShowSource)));
}

void TZDled::PanelResize()
{
    if (CaptionLabel)
        PlaceLedCaption(CaptionLabel, *this);
}

void TZDled::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
    Realign();
}

void TZDled::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDled::showNewColors()
{
    // Drawn at once rather than at the next refresh tick, which only runs while
    // connected: a colour chosen in edit mode or loaded from a file shows right away.
    SetValue(Value());
    Refresh();
}

void TZDled::SetColorQty(int value)
{
    // Example: 0 becomes 1, and 12 becomes 10.
    value = std::clamp(value, 1, MaxColors);
    if (value != ColorQty) {
        ColorQty = value;
        showNewColors();
        // The panel shows the colour entries in use.
        ListingRefresh();
    }
    Realign();
}

uint32_t TZDled::GetColor(int index) const
{
    // Indices are clamped to the 11 entries: -1 reads the night colour, and 11 reads Colors[10].
    return Colors[static_cast<size_t>(std::clamp(index, 0, MaxColors))];
}

void TZDled::SetColor(int index, uint32_t color)
{
    Colors[static_cast<size_t>(std::clamp(index, 0, MaxColors))] = color;
    showNewColors();
    Realign();
}

TFontDesc TZDled::GetFont() const
{
    return DescOfFont(CaptionLabel->font(), m_fontColor);
}

void TZDled::SetFont(const TFontDesc &font)
{
    // The label's font carries no colour, so the colour is kept here and combined again in
    // GetFont.
    m_fontColor = font.Color;
    SetLabelFont(CaptionLabel, font);
    Realign();
}

void TZDled::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdled.sledtitel", "LED-Anzeige"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowDenom);
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.IntFeld(T("uzdled.sledcolqty", "Anzahl Farben"), fColorQty);
    TResText night = T("uzdled.slednachtcol", "Nachtfarbe");
    night.Suffix = " (=0)";
    b.Farbe(night, fNightColor);
    // Light colour i is captioned "(=i)". Through OnlyWhile, an entry appears only for i up to
    // ColorQty.
    b.Each(gLightColors, [&b](const auto &color, int i) -> TEntryDesc & {
        TResText caption = T("uzdled.sledleuchtcol", "LeuchtFarbe");
        caption.Suffix = " (=" + std::to_string(i) + ")";
        return b.Farbe(caption, color);
    });
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        160, T("uzdled.sleddescr",
               "Einzelne LED. Die Anzahl der Leuchtfarben kann bis maximal 10 Farben eingestellt "
               "werden. Jeder Farbe ist ein Index zugeordnet (0;1;2;3...) über welchen sie über "
               "den Eingang angewählt werden kann. Ein Eingangswert von 0 zeigt die Nachtfarbe, "
               "ein Wert von 1 die Leuchtfarbe 1 usw.. Zwischenwerte werden aufgerundet."));
    b.Linie();
}

void TZDled::DescribeRecord(TZDRecord<D> &r)
{
    // The colour count comes before the colours, and gLightColors writes only entries up to
    // ColorQty.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, zdfield::Position(),
          zdfield::Size(), fColorQty, fNightColor, gLightColors, fFont, zdfield::FrameColor(),
          zdfield::FrameWidth());
}
