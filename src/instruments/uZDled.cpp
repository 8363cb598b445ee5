// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDled.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
using D = TZDled;
constexpr double Tolerance = 0.000001;

// The record's light colour entries 2..10, written only up to ColorQty (the
// listing hides its entries by the same count). Entry 1 is always written.
std::array<TFLEintrag *, D::MaxColors + 1> g_colorRecordEntries{};

void applyColorEntryState(int qty)
{
    for (int i = 2; i <= D::MaxColors; ++i)
        if (g_colorRecordEntries[i])
            g_colorRecordEntries[i]->Active = i <= qty;
}

const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
// Reading the count also sets which colour entries count, so a record written
// after it ("colorQty" precedes the colour keys) holds exactly the colours in use.
const auto fColorQty = Field<int, D>(
    "colorQty",
    [](const D &d) {
        applyColorEntryState(d.ColorQty);
        return d.ColorQty;
    },
    &D::SetColorQty);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);

TZDField<D, uint32_t> colorField(int index, std::string key)
{
    return Field<uint32_t, D>(
        std::move(key), [index](const D &d) { return d.GetColor(index); },
        [index](D &d, uint32_t c) { d.SetColor(index, c); });
}
} // namespace

// ---- caption shared with the blinking LED ----------------------------------------

QLabel *MakeLedCaption(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ZDColor(0x808080));
    label->setPalette(pal);
    return label;
}

std::string LedCaptionText(const TZDElement &el, bool showDenom, bool showSource)
{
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
    caption->setGeometry(fw, fw, std::max(0, el.width() - 2 * fw),
                         std::max(0, el.height() - 2 * fw));
}

// ---- the single LED ----------------------------------------------------------------

TZDled::TZDled(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(50, 50);
    FrameShape->SetBrushColor(Colors[0]);
    CaptionLabel = MakeLedCaption(this);
    CyclicRefresh = true;
}

TZDled::~TZDled() = default;

int TZDled::ColorIndex(double value, int colorQty)
{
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

int TZDled::GetColorQty() const
{
    applyColorEntryState(ColorQty);
    return ColorQty;
}

void TZDled::SetColorQty(int value)
{
    value = std::clamp(value, 1, MaxColors);
    if (value != ColorQty) {
        ColorQty = value;
        applyColorEntryState(ColorQty);
        showNewColors();
        // The panel shows the colour entries in use.
        ListingRefresh();
    }
    Realign();
}

uint32_t TZDled::GetColor(int index) const
{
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
    b.Farbe(night, colorField(0, ""));
    for (int i = 1; i <= MaxColors; ++i) {
        TResText caption = T("uzdled.sledleuchtcol", "LeuchtFarbe");
        caption.Suffix = " (=" + std::to_string(i) + ")";
        TEntryDesc &e = b.Farbe(caption, colorField(i, ""));
        e.Indexed = true;
        e.Index = i;
        if (i >= 2)
            TZDListing<D>::ShowWhen(e, [i](const D &d) { return i <= d.GetColorQty(); });
    }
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
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, zdfield::Position(),
          zdfield::Size(), fColorQty, colorField(0, "ledOff"));
    for (int i = 1; i <= MaxColors; ++i) {
        const auto f = colorField(i, "ledColor" + std::to_string(i));
        g_colorRecordEntries[static_cast<size_t>(i)] = &r.Set().Color<TZDElement>(
            f.Key, zdkit_detail::getter<D>(f), zdkit_detail::setter<D, D, uint32_t>(f), i);
    }
    applyColorEntryState(1);
    r.Add(fFont, zdfield::FrameColor(), zdfield::FrameWidth());
}
