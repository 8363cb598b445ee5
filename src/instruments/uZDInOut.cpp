// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDInOut.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <memory>

#include "core/uResStrings.h"
#include "core/uTerminal.h"

namespace {
// Limit applied through CutText to the output source before it is stored.
constexpr size_t MaxSourceLength = 255;
// Three label rows, each 20 pixels high: name, input and output.
constexpr int RowHeight = 20;
using D = TZDInOut;

// The fields of the class, each described once for the record and the listing.
const auto fInSource = Field<std::string, D>("inSource", &D::Source, &D::SetSource);
// The input source is the element's own Source; the output source lives on the Out formula.
const auto fOutSource = Field<std::string, D>("outSource", &D::OutSource, &D::SetOutSource);
const auto fShowName = Field<bool, D>("showDenom", &D::ShowName, &D::SetShowName);
const auto fHideInRun = Field<bool, D>("hideInRun", &D::HideInRun, &D::SetHideInRun);
const auto fShowAnim = Field<bool, D>("showAnim", &D::ShowAnim, &D::SetShowAnim);
} // namespace

QImage TZDInOut::ForwardPicture()
{
    // A bent arrow: down from the input row, then right into the output row.
    QImage img(20, 28, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZDColor(0x404040), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath shaft;
    shaft.moveTo(4, 2);
    shaft.lineTo(4, 20);
    shaft.lineTo(12, 20);
    p.drawPath(shaft);
    p.setPen(Qt::NoPen);
    p.setBrush(ZDColor(0x404040));
    // A filled triangle at the end of the shaft points right, into the output row.
    p.drawPolygon(QPolygonF() << QPointF(11, 14) << QPointF(19, 20) << QPointF(11, 26));
    return img;
}

TZDInOut::TZDInOut(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormulaText;
    Denom = ResStr("uzdinout.siodenom", "E/A-Kanal");
    FrameWidth = 4;
    FrameShape->SetPenWidth(FrameWidth);
    FrameColor = 0xC0C0C0;
    FrameShape->SetPenColor(FrameColor);
    FrameShape->SetBrushColor(0xC0C0C0);
    // 60 pixels high: one row each for name, input and output.
    resize(120, 60);

    NameLabel = MakeLabel(this);
    NameLabel->setGeometry(3, 0, width() - 3, RowHeight);
    SourceLabel = MakeLabel(this);
    // The input and output labels start at x 28, beside the 20-pixel-wide arrow at x 6.
    SourceLabel->setGeometry(28, 20, width() - 3, RowHeight);
    OutLabel = MakeLabel(this);
    OutLabel->setGeometry(28, 40, width() - 3, RowHeight);

    // A second formula, of output kind, names the channel that values go to.
    Out = AddFormula(false);
    Out->InputKind = ikOutput;
    Out->TypeString = "ZDInOut.Out";

    ArrowImage = new QLabel(this);
    ArrowImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    ArrowImage->setGeometry(6, 27, 20, 28);
    ArrowImage->setPixmap(QPixmap::fromImage(ForwardPicture()));

    // No cyclic refresh is used: values are forwarded directly from SetValue and SetText.
    CyclicRefresh = false;
    Listens = true;
    NameChanged();
}

TZDInOut::~TZDInOut()
{
    // A receiving thread may be forwarding through Out right now; it holds HubLock
    // while it does, so Out is let go under that lock before it is destroyed.
    std::lock_guard lock(Terminal().HubLock);
    Out = nullptr;
}


void TZDInOut::showEvent(QShowEvent *event)
{
    TZDElement::showEvent(event);
    // The visibility is copied into an atomic because the receiving thread reads it in SetValue
    // and must not ask the widget.
    m_onScreen.store(isVisible(), std::memory_order_relaxed);
}

void TZDInOut::hideEvent(QHideEvent *event)
{
    TZDElement::hideEvent(event);
    m_onScreen.store(isVisible(), std::memory_order_relaxed);
}

void TZDInOut::SetValue(double number)
{
    TZDElement::SetValue(number);
    // Out is read once, so a single pointer is used for the whole send.
    const TZDReceiver *out = Out;
    if (!out)
        return;
    // The animation needs the option, a visible panel and an output with a source.
    const bool animate =
        ShowAnim && m_onScreen.load(std::memory_order_relaxed) && !out->SourceEmpty;
    TTerminal &hub = Terminal();
    // Without a connection the value is computed but not sent; with the animation on, it shows as
    // not delivered.
    if (!hub.Connected()) {
        if (animate)
            PostAnim(this, akNotDelivered);
        return;
    }
    // A value without a number form would go out as a frame no peer can read.
    if (!SourceOk || !out->SourceOk || !std::isfinite(number)) {
        if (animate)
            PostAnim(this, akInvalid);
        return;
    }
    const std::string frame = ComposeNumberFrame(out->OutChannel, FloatToFrameText(number));
    // The receiving thread already holds HubLock while forwarding (see the destructor), so the
    // unlocked send is used.
    const bool delivered = hub.SendUnlocked(out->OutChannel, frame);
    if (animate)
        PostAnim(this, delivered ? akDelivered : akNotDelivered);
}

void TZDInOut::SetText(const std::string &text)
{
    // Text is forwarded like numbers but without any animation.
    TZDElement::SetText(text);
    const TZDReceiver *out = Out;
    // Without a valid output the text would go to channel 0, the peer's console.
    if (!out || !out->SourceOk || !SourceOk)
        return;
    TTerminal &hub = Terminal();
    if (!hub.Connected())
        return;
    hub.SendUnlocked(out->OutChannel, ComposeStringFrame(out->OutChannel, text));
}

void TZDInOut::ResetValue()
{
    // "Werte löschen" leaves the forwarder as it is.
}

void TZDInOut::NameChanged()
{
    if (!NameLabel)
        return;
    // A hidden name shows a blank.
    NameLabel->setText(ShowName ? QStr(Denom) : QStringLiteral(" "));
    SourceLabel->setText(QStr(Source));
    OutLabel->setText(QStr(OutSource()));
}

void TZDInOut::PanelResize()
{
    if (!NameLabel)
        return;
    const int w = width() - 3;
    NameLabel->resize(w, RowHeight);
    SourceLabel->resize(w, RowHeight);
    OutLabel->resize(w, RowHeight);
}

TCompileState TZDInOut::CompileState() const
{
    // State of the own input formula (flag true) combined with the output formula.
    return CompileStateOf({{this, true}, {Out, false}});
}





void TZDInOut::SetShowName(bool on)
{
    // An unchanged setting returns early, so no layout or redraw happens.
    if (on == ShowName)
        return;
    ShowName = on;
    // With the name shown, the input row is at 20, the output at 40 and the arrow at 27; hidden,
    // they are at 0, 20 and 7.
    const int top = on ? RowHeight : 0;
    NameLabel->setVisible(on);
    SourceLabel->move(SourceLabel->x(), top);
    OutLabel->move(OutLabel->x(), top + RowHeight);
    ArrowImage->move(ArrowImage->x(), top + 7);
    // The height follows the name row; SetHeight realigns and redraws the marks.
    SetHeight(on ? 3 * RowHeight : 2 * RowHeight);
    ListingRefresh();
    NameChanged();
    Realign();
    // The edit marks are redrawn only when edit hooks exist.
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
}

void TZDInOut::SetShowAnim(bool on)
{
    ShowAnim = on;
}

void TZDInOut::SetHideInRun(bool on)
{
    HideInRun = on;
}

std::string TZDInOut::OutSource() const
{
    return Out ? Out->Source : std::string();
}

void TZDInOut::SetOutSource(const std::string &text)
{
    if (!Out)
        return;
    // SourceChanged follows the new output source, and Realign updates the layout.
    Out->Source = CutText(text, MaxSourceLength);
    SourceChanged();
    Realign();
}

void TZDInOut::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdinout.siotitel", "Eingabe/Ausgabe"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowName);
    b.Eingang(fInSource);
    b.Ausgang(fOutSource);
    b.Linie();
    b.Position();
    // The height follows the name row.
    b.Size().Enabled2 = [](const void *) { return false; };
    b.Linie();
    b.AuswahlFeld(T("uzdinout.sioonrun", "Beim Ausführen"), T("uzdinout.siohide", "ausblenden"),
                  fHideInRun);
    b.AuswahlFeld(T("uzdcontrols.szdsendanim", "Sendeanimation"),
                  T("uzdcontrols.szdshow", "zeigen"), fShowAnim);
    b.Linie();
    b.Beschreibung(
        160, T("uzdinout.siodescr",
               "Eingehende Werte werden berechnet und sofort an den Ausgang geleitet. Auf diese "
               "Weise können von der Gegenstelle ausgelöste Berechungen durchgeführt werden oder "
               "auch Werte von einer Schnittstelle an die nächste weitergeleitet werden.\nWenn "
               "kein Ausgang angegeben ist, wird der Eingang dennoch berechnet."));
    b.Linie();
}

void TZDInOut::DescribeRecord(TZDRecord<D> &r)
{
    // The fields are saved in this order.
    r.Add(zdfield::Denom(), fInSource, fOutSource, fShowName, zdfield::Position(),
          zdfield::Size(), fHideInRun, fShowAnim);
}
