// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDButton.h"

#include <QEvent>

#include "core/uFrames.h"

namespace {
using D = TZDButton;

const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
// The names are listed in the order of TButtonMode, 0 to 3.
const auto fMode = [] {
    auto f = Field<int, D>("mode", &D::GetMode, &D::SetMode);
    f.EnumNames = {"standard", "doubleNotify", "freeText", "freeNumber"};
    return f;
}();
// Only the free value of the button's mode is written and shown.
const auto fFreeText =
    OnlyWhen(Field<std::string, D>("freeText", &D::FreeText, &D::SetFreeText),
             [](const D &d) { return d.Mode == D::bmFreeText; });
const auto fFreeNumber =
    OnlyWhen(Field<double, D>("freeNumber", &D::FreeNumber, &D::SetFreeNumber),
             [](const D &d) { return d.Mode == D::bmFreeNumber; });
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);

} // namespace

TZDButton::TZDButton(QWidget *owner) : TZDKit(owner)
{
    // The constructor fills in the name and the flag directly and calls NameChanged itself,
    // because those assignments do not go through the setters.
    InputKind = ikOutput;
    resize(100, 50);
    SetBckGndColor(0x707070);

    // The button is made before NameChanged runs, because NameChanged writes the button's text.
    Button = new QPushButton(this);
    Button->raise();
    // The caption comes from the name, so a new button is named "Start" and shows
    // its name: that is what it writes, and what a reloaded button shows again.
    Denom = "Start";
    ShowDenom = true;
    NameChanged();
    // Press and release of any mouse button are seen here before the button acts.
    Button->installEventFilter(this);
    // clicked handles the standard and free modes; the on/off mode sends from the event filter on
    // press and release instead.
    connect(Button, &QPushButton::clicked, this, [this] { SendClick(); });

    CyclicRefresh = false;
}

TZDButton::~TZDButton() = default;

void TZDButton::NameChanged()
{
    // Worked example with name "Start" and source "#5": both shown gives "Start =>#5", only the
    // source gives "=>#5", and neither gives an empty caption.
    std::string caption;
    if (ShowDenom && ShowSource)
        caption = Denom + " =>" + Source;
    else if (ShowDenom)
        caption = Denom;
    else if (ShowSource)
        caption = "=>" + Source;
    // An ampersand would otherwise become a shortcut marker and vanish.
    Button->setText(QStr(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void TZDButton::PanelResize()
{
    // Without this check, PanelResize would use the button before the constructor has made it.
    if (!Button)
        return;
    const int fw = FrameWidth;
    // The button fills the area inside the frame: at 100x50 with frame 2 it is 96x46 at (2,2). The
    // max calls keep the size from going negative when the frame is wider than half the element.
    Button->setGeometry(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
}

void TZDButton::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDButton::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
    Realign();
}

int32_t TZDButton::GetMode() const
{
    return Mode;
}

void TZDButton::SetMode(int32_t mode)
{
    // Out-of-range modes are clamped: -1 becomes standard and 7 becomes free number. The listing
    // is refreshed because the free value that is written depends on the mode.
    Mode = std::clamp(mode, static_cast<int32_t>(bmStandard), static_cast<int32_t>(bmFreeNumber));
    ListingRefresh();
    Realign();
}

void TZDButton::SetFreeText(const std::string &text)
{
    FreeText = text;
    Realign();
}

void TZDButton::SetFreeNumber(double value)
{
    FreeNumber = value;
    Realign();
}

TFontDesc TZDButton::GetFont() const
{
    return DescOfFont(Button->font(), m_fontColor);
}

void TZDButton::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    Button->setFont(FontOfDesc(font));
    QPalette pal = Button->palette();
    pal.setColor(QPalette::ButtonText, ZDColor(font.Color));
    Button->setPalette(pal);
    Realign();
}

// SendSequence builds the frame from the text the callback fills in; the callback returning true
// marks that text as valid. stringFrame selects the string frame, shown as (S) in the listing,
// over the number frame (F).
int TZDButton::send(const std::string &valueText, bool stringFrame)
{
    return SendSequence(
        *this,
        [&valueText](std::string &text) {
            text = valueText;
            return true;
        },
        stringFrame);
}

int TZDButton::SendClick()
{
    switch (Mode) {
    case bmStandard:
        // The standard mode always sends the number 1; with output "#5" this gives the command
        // quoted in the description.
        return send("1", false);
    case bmFreeText:
        return send(FreeText, true);
    case bmFreeNumber: {
        bool ok = false;
        const std::string number = FloatToStrOk(FreeNumber, ok);
        // A number without a number form has no frame: shown as an invalid value.
        return SendSequence(
            *this,
            [&](std::string &text) {
                // ok comes from FloatToStrOk; it is captured by reference and returned, so it
                // decides whether the number is valid.
                text = number;
                return ok;
            },
            false);
    }
    default:
        return 0; // on/off sends on press and release only
    }
}

int TZDButton::SendPressed(bool down)
{
    // Only the on/off mode acts on press and release; every other mode returns 0 here and sends
    // from clicked.
    if (Mode != bmOnOff)
        return 0;
    return send(down ? "1" : "0", false);
}

bool TZDButton::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches the button and never consumes the event itself: a press sends 1 and
    // a release sends 0, so a double click gives 1, 0, 1, 0.
    if (watched == Button) {
        // A double click arrives as a second press, so every press has its release.
        if (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
            SendPressed(true);
        else if (event->type() == QEvent::MouseButtonRelease)
            SendPressed(false);
    }
    // The event goes on to the base element's filter, and that result decides whether the button
    // still receives it.
    return TZDElement::eventFilter(watched, event);
}

void TZDButton::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdbutton.sbuttitel", "Taster"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowDenom);
    b.AusgangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    // The choices are in mode order, so the position of each entry is the mode number that fMode
    // stores.
    b.Auswahlbox(T("uzdcontrols.szdmodus", "Modus"),
                 {T("uzdbutton.sbutstandard", "Standard (F1)"),
                  T("uzdbutton.sbutonoff", "Ein-Aus-Signal (F1+F0)"),
                  T("uzdbutton.sbutfreitext", "Freitext Zeichen (S)"),
                  T("uzdbutton.sbutfreizahl", "Freitext Zahl (F)")},
                 fMode);
    b.Zeichenfeld(T("uzdbutton.sbutausgabetext", "Ausgabetext (S):"), fFreeText);
    b.RealFeld(T("uzdbutton.sbutausgabewert", "Ausgabewert (F):"), fFreeNumber);
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        140, T("uzdbutton.sbutdescr",
               "Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (\"F\"). Im Modus "
               "\"Ein-Aus-Signal\" wird beim Durchdrücken des Tasters der Wert 1 und beim "
               "Loslassen der Wert 0 gesendet.\r\nBsp: Mit Ausgang \"#5\" erzeugt ein Drücken "
               "den Befehl \"#5F1;\""));
    b.Linie();
}

void TZDButton::DescribeRecord(TZDRecord<D> &r)
{
    // The mode comes before the free values; only the free value matching that mode is written.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, zdfield::Position(),
          zdfield::Size(), fMode, fFreeText, fFreeNumber, fFont, zdfield::FrameColor(),
          zdfield::FrameWidth());
}
