// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDNumericDisp.h"

#include <algorithm>
#include <memory>

namespace {
// Longest unit kept by SetUnit; longer text is cut by CutText.
constexpr size_t MaxUnitLength = 10;
using D = TZDNumericDisp;

// The fields of the class, each described once for the record and the listing.
const auto fUnit = Field<std::string, D>("unit", &D::Unit, &D::SetUnit);
// Each field binds a record and listing key to a getter and setter of the instrument, so a value
// set through it runs that setter's refresh and relayout.
const auto fShowName = Field<bool, D>("showName", &D::ShowName, &D::SetShowName);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fShowUnit = Field<bool, D>("showUnit", &D::ShowUnit, &D::SetShowUnit);
const auto fDecimals = Field<int, D>("decimal", &D::Decimals, &D::SetDecimals);
const auto fFixedDecimals = Field<bool, D>("fixedDecimal", &D::FixedDecimals,
                                           &D::SetFixedDecimals);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);

QLabel *makeLabel(QWidget *parent, Qt::Alignment align)
{
    // Labels get a 16-point font, are centred vertically, and let mouse events through to the
    // instrument.
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setPointSize(16);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

TZDNumericDisp::TZDNumericDisp(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(200, 50);
    ValueLabel = makeLabel(this, Qt::AlignRight);
    // Shows "0", the decimal separator and "00" before the first Refresh, matching the default of
    // 2 decimals.
    ValueLabel->setText(QStringLiteral("0") + QChar(DecimalSeparator()) + QStringLiteral("00"));
    CaptionLabel = makeLabel(this, Qt::AlignLeft);
    CyclicRefresh = true;
    SetValue(0);
    Refresh();
}

TZDNumericDisp::~TZDNumericDisp() = default;

void TZDNumericDisp::Refresh()
{
    // A value that is not numeric, or that FloatToStrOk cannot format, returns early and leaves
    // the last text shown.
    const TZDValueState v = TakeValue();
    if (!v.IsNumeric)
        return;
    bool ok = false;
    const std::string text = FloatToStrOk(v.Value, ok);
    if (!ok)
        return;
    std::string shown = LimitDecimals(text, Decimals, FixedDecimals);
    // The unit is appended directly, with no space between number and unit.
    if (ShowUnit)
        shown += Unit;
    ValueLabel->setText(QStr(shown));
}

void TZDNumericDisp::ResetValue()
{
    // Resetting stores 0 and shows it at once rather than waiting for the next value.
    StoreValue(0);
    Refresh();
}

void TZDNumericDisp::NameChanged()
{
    // Each shown part ends in "=": Denom "U" and Source "#5" give "U=#5=". An empty name or source
    // is skipped even when its flag is set.
    std::string caption;
    if (ShowName && !Denom.empty())
        caption += Denom + "=";
    if (ShowSource && !Source.empty())
        caption += Source + "=";
    CaptionLabel->setText(QStr(caption));
    PanelResize();
}

void TZDNumericDisp::PanelResize()
{
    if (!ValueLabel)
        return;
    const int fw = FrameWidth;
    // The caption is exactly as wide as its text; with no caption w is 0 and the value label spans
    // the whole inner width.
    const int w = TextWidthOf(CaptionLabel->text(), CaptionLabel->font());
    // Both labels take the full inner height and are centred vertically by their alignment.
    const int h = height() - 2 * fw;
    CaptionLabel->setGeometry(fw + 3, fw, w, h);
    ValueLabel->setGeometry(fw + w - 3, fw, std::max(0, width() - 2 * fw - w), h);
}

void TZDNumericDisp::SetShowName(bool on)
{
    ShowName = on;
    NameChanged();
    Realign();
}

void TZDNumericDisp::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDNumericDisp::SetShowUnit(bool on)
{
    ShowUnit = on;
    Refresh();
    Realign();
}

void TZDNumericDisp::SetUnit(const std::string &text)
{
    Unit = CutText(text, MaxUnitLength);
    Refresh();
    Realign();
}

void TZDNumericDisp::SetDecimals(int value)
{
    // Clamped to 0..MaxShownDecimals, so a negative count shows no decimals.
    Decimals = std::clamp(value, 0, MaxShownDecimals);
    // The value is stored again before Refresh formats it with the new count.
    SetValue(Value());
    Refresh();
    Realign();
}

void TZDNumericDisp::SetFixedDecimals(bool on)
{
    FixedDecimals = on;
    Refresh();
    Realign();
}

TFontDesc TZDNumericDisp::GetFont() const
{
    return DescOfFont(ValueLabel->font(), m_fontColor);
}

void TZDNumericDisp::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    // Both labels share one font, so caption and value keep the same text height; the caption
    // width changes, hence PanelResize.
    for (QLabel *label : {ValueLabel, CaptionLabel})
        SetLabelFont(label, font);
    PanelResize();
    Realign();
}

QString TZDNumericDisp::CaptionText() const
{
    return CaptionLabel->text();
}

QString TZDNumericDisp::ValueText() const
{
    return ValueLabel->text();
}

void TZDNumericDisp::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdnumericdisp.snumititel", "Numerische Digitalanzeige"));
    b.Linie();
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowName);
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    b.ZeichenUAuswahl(T("uzdcontrols.szdunit", "Einheit"), show, fUnit, fShowUnit);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.IntFeld(T("uzdnumericdisp.snumidecimal", "Nachkommastellen"), fDecimals);
    b.AuswahlFeld(T("uzdnumericdisp.snumifixeddecim", "Feste Kommastellen"), {}, fFixedDecimals);
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        140, T("uzdnumericdisp.snumidescr",
               "Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten "
               "Berechnungsvorschrift bestimmt. Eingangswerte müssen als Zahlenwert (\"F\") "
               "formatiert sein \nBsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur "
               "Anzeige \"13,3\""));
    b.Linie();
}

void TZDNumericDisp::DescribeRecord(TZDRecord<D> &r)
{
    r.Add(zdfield::Denom(), zdfield::Source(), fUnit, zdfield::Position(), zdfield::Size(),
          fShowName, fShowSource, fShowUnit, fDecimals, fFixedDecimals, fFont,
          zdfield::BckGndColor(), zdfield::FrameColor(), zdfield::FrameWidth());
}
