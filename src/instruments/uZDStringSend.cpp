// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDStringSend.h"

#include <QKeyEvent>
#include <algorithm>

#include "core/uFrames.h"
#include "instruments/uZDDrawing.h"
#include "instruments/uZDPictures.h"

namespace
{
// Used for both pen and brush, so the shape behind the edit box is one solid dark rectangle.
constexpr uint32_t EditBackColor = 0x707070;
using D = TZDStringSend;

// Each field binds a record name to a read and a write of the instrument; the same objects serve
// both the listing and the record below.
const auto fShowName = Field<bool, D>("showName", &D::ShowName, &D::SetShowName);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
const auto fEditBackColor =
    Field<uint32_t, D>("editBackColor", &D::GetEditBackColor, &D::SetEditBackColor);
const auto fEditText = Field<std::string, D>("edittext", &D::EditText, &D::SetEditText);

// A text travels only if it fits one frame that the peer cuts out as sent: the frame
// scanner ends a frame at ";" and restarts it at "#", and drops longer frames.
bool travelsInOneFrame(int channel, const std::string &text)
{
    // Both tests must pass. The length test measures the whole composed frame for this channel,
    // not just the text.
    return text.find_first_of(";#") == std::string::npos &&
           ComposeStringFrame(channel, text).size() <= static_cast<size_t>(MaxFrameLength);
}
} // namespace

TZDStringSend::TZDStringSend(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikOutput;
    resize(200, 50);

    // Created before the edit box, so the edit, as a later sibling, is stacked above this
    // background.
    EditBack = new TShape(this);
    EditBack->SetPenColor(EditBackColor);
    EditBack->SetBrushColor(EditBackColor);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setFrame(false);
    ValueEdit->installEventFilter(this);
    // NoFocus lets a click send without taking the focus out of the edit box. raise keeps the
    // button above the back and the edit where they overlap.
    SendButton = new QPushButton(this);
    SendButton->setFocusPolicy(Qt::NoFocus);
    SendButton->raise();
    connect(SendButton, &QPushButton::clicked, this, [this] { SendText(); });
    CaptionLabel = new QLabel(this);
    CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CaptionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    CaptionLabel->hide();
    // The 120 x 120 built-in picture; PanelResize turns it into a glyph at the button's size.
    ButtonPicture = ZDPicture("ausgang4");

    CyclicRefresh = false;
}

TZDStringSend::~TZDStringSend() = default;

void TZDStringSend::NameChanged()
{
    if (!CaptionLabel) return;
    std::string text;
    // With both flags on, a name "Pump" and an output "#5", the caption reads "Pump => #5".
    if (ShowName && !Denom.empty()) text += Denom + " ";
    if (ShowSource && !Source.empty()) text += "=> " + Source;
    CaptionLabel->setText(QStr(text));
    if (ShowName || ShowSource) {
        // A CaptionHeight above 0 is what makes PanelResize leave room for the caption.
        CaptionHeight = TextHeightOf(CaptionLabel->font());
        CaptionLabel->show();
    } else {
        CaptionHeight = 0;
        CaptionLabel->hide();
    }
    PanelResize();
}

void TZDStringSend::PanelResize()
{
    if (!CaptionLabel) return;
    const int fw = FrameWidth;
    const int W = width();
    const int H = height();
    int top = fw;
    int backHeight = H - 2 * fw;
    // With fw 2, H 50 and a caption 16 high: top is 2 + 16 + 5 = 23 and backHeight 50 - 23 - 2 =
    // 25. Without a caption, top is 2 and backHeight 46.
    if (CaptionHeight > 0) {
        top = fw + CaptionHeight + 5;
        backHeight = H - top - fw;
    }
    backHeight = std::max(0, backHeight);
    const int backWidth = std::max(0, W - 2 * fw);
    EditBack->setGeometry(fw, top, backWidth, backHeight);
    CaptionLabel->setGeometry(fw + 6, fw + 3, std::max(0, W - 2 * fw - 6), CaptionHeight);
    // Leaves room on the right for the square button. For W 200 and fw 2, backWidth is 196; with
    // backHeight 25, the edit is 170 wide.
    const int editWidth = std::max(0, backWidth - backHeight - 1);
    // Inset by one pixel on every side, so a dark border of the back shows around the edit.
    ValueEdit->setGeometry(fw + 1, top + 1, editWidth, std::max(0, backHeight - 2));
    // A square a little larger than the dark border, over its right end.
    const int side = backHeight + 2;
    // In the example, side is 27 and the button spans x 172 to 199 from y 22. It overhangs the
    // back, which spans x 2 to 198 from y 23.
    SendButton->setGeometry(fw + editWidth, top - 1, side, side);
    // Called on every layout, so the glyph follows each new button size.
    RenewButtonGlyph(SendButton, ButtonPicture, ButtonGlyph, side);
}

void TZDStringSend::SetShowName(bool on)
{
    ShowName = on;
    NameChanged();
    Realign();
}

void TZDStringSend::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

TFontDesc TZDStringSend::GetFont() const
{
    return DescOfFont(ValueEdit->font(), m_fontColor);
}

void TZDStringSend::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    // The text colour goes into the palette's Text role, and m_fontColor keeps it so GetFont can
    // report it.
    ValueEdit->setFont(FontOfDesc(font));
    QPalette pal = ValueEdit->palette();
    pal.setColor(QPalette::Text, ZDColor(font.Color));
    ValueEdit->setPalette(pal);
    Realign();
}

uint32_t TZDStringSend::GetEditBackColor() const
{
    // The palette is the only store of this colour, so it is read back from there.
    return ZDColorOf(ValueEdit->palette().color(QPalette::Base));
}

void TZDStringSend::SetEditBackColor(uint32_t color)
{
    QPalette pal = ValueEdit->palette();
    pal.setColor(QPalette::Base, ZDColor(color));
    ValueEdit->setPalette(pal);
    Realign();
}

std::string TZDStringSend::EditText() const
{
    return StdStr(ValueEdit->text());
}

void TZDStringSend::SetEditText(const std::string &text)
{
    ValueEdit->setText(QStr(text));
    Realign();
}

QString TZDStringSend::CaptionText() const
{
    return CaptionLabel->text();
}

int TZDStringSend::SendText()
{
    const std::string typed = EditText();
    return SendSequence(
        *this,
        [this, &typed](std::string &text) {
            // Returning false sends nothing when the typed text could not travel in one frame.
            if (!travelsInOneFrame(OutChannel, typed)) return false;
            text = typed;
            return true;
        },
        true);
}

bool TZDStringSend::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ValueEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter send the text and are consumed, so the line edit never receives them.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SendText();
            return true;
        }
    }
    return TZDElement::eventFilter(watched, event);
}

void TZDStringSend::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdstringsend.sstrotitel", "Zeichenausgabe"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowName);
    b.AusgangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.BckGndColor();
    b.Farbe(T("uzdstringsend.sstrocoltextback", "Farbe Schriftfeld"), fEditBackColor);
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        120, T("uzdstringsend.sstrodescr",
               "Sendet beliebige im Textfeld eingegebene Zeichenfolge an den in Signalausgang "
               "angegebenen Kanal.\r\nBsp: Zeichenfolge \"Test12\" und Ausgang \"#5\" resultiert "
               "in Ausgabe \"#5STest12;\""));
    b.Linie();
}

void TZDStringSend::DescribeRecord(TZDRecord<D> &r)
{
    // fEditText must stay the last entry, because the next line marks the last entry as operating.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowName, fShowSource, zdfield::Position(),
          zdfield::Size(), fFont, zdfield::BckGndColor(), fEditBackColor, zdfield::FrameColor(),
          zdfield::FrameWidth(), fEditText);
    // The box's text is what the user types to send, not part of the design.
    r.Set().Entries.back()->Operating = true;
}
