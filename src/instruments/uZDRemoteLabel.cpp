// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDRemoteLabel.h"

#include <algorithm>

#include "core/uResStrings.h"

namespace
{
using D = TZDRemoteLabel;
// What the label shows until the first text arrives, in the current language.
std::string emptyText()
{
    return ResStr("uzdremotelabel.sempty", "leer");
}

const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
} // namespace

TZDRemoteLabel::TZDRemoteLabel(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikChannelText;
    resize(200, 50);
    ValueLabel = new QLabel(this);
    QFont f = ValueLabel->font();
    f.setPointSize(12);
    ValueLabel->setFont(f);
    ValueLabel->setAlignment(Qt::AlignCenter);
    ValueLabel->setWordWrap(true);
    ValueLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    CyclicRefresh = true;
    ShowEmpty();
}

TZDRemoteLabel::~TZDRemoteLabel() = default;

void TZDRemoteLabel::Refresh()
{
    const TZDValueState v = TakeValue();
    if (!v.IsNumeric) ValueLabel->setText(QStr(v.TextValue));
}

void TZDRemoteLabel::ResetValue()
{
    ShowEmpty();
}

// Through SetText, so that "leer" shows even after a number was the last value.
void TZDRemoteLabel::ShowEmpty()
{
    m_emptyText = emptyText();
    SetText(m_emptyText);
    Refresh();
}

// A label still waiting for its first text says so in the new language; a received
// text stays as it came.
void TZDRemoteLabel::LangUpdate()
{
    if (TextValue() == m_emptyText)
        ShowEmpty();
}

// Laid out here rather than only on resize, so a new frame width shows at once
// instead of leaving the label over the frame until the next resize.
void TZDRemoteLabel::PanelResize()
{
    if (!ValueLabel) return;
    const int fw = FrameWidth;
    ValueLabel->setGeometry(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
}

TFontDesc TZDRemoteLabel::GetFont() const
{
    return DescOfFont(ValueLabel->font(), m_fontColor);
}

void TZDRemoteLabel::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    SetLabelFont(ValueLabel, font);
    Realign();
}

QString TZDRemoteLabel::ShownText() const
{
    return ValueLabel->text();
}

void TZDRemoteLabel::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdremotelabel.srlbltitel", "Fernanzeige"));
    b.Linie();
    b.Zeichenfeld(T("uzdcontrols.szdname", "Name"), zdfield::Denom());
    b.Eingang(zdfield::Source()).FormulaKind = ikChannelText;
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        100, T("uzdremotelabel.srlbldescr",
               "Zeigt Zeichenfolge (\"S\") an, die über den in Signaleingang definierten Kanal "
               "eingeht.\r\nBsp: Mit Eingang \"#5\" erscheint die Anzeige \"Eins\" beim Befehl "
               "\"#5SEins;\""));
    b.Linie();
}

void TZDRemoteLabel::DescribeRecord(TZDRecord<D> &r)
{
    r.Add(zdfield::Denom(), zdfield::Source(), zdfield::Position(), zdfield::Size(), fFont,
          zdfield::BckGndColor(), zdfield::FrameColor(), zdfield::FrameWidth());
}
