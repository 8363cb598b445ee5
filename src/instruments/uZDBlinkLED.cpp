// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDBlinkLED.h"

#include <algorithm>
#include <cmath>

#include "core/uTerminal.h"
#include "instruments/uZDled.h"

namespace {
using D = TZDBlinkLED;
// A value must be above this to start a flash, and a new OnTime must differ from the old one by
// more than this before the timer interval is set again.
constexpr double Tolerance = 0.000001;

// Each field pairs a stored key with the member or getter it reads and the setter it writes
// through; the listing and the record below are built from these.
const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fLedColor = Field<uint32_t, D>("ledColor", &D::LedColor, &D::SetLedColor);
const auto fLedOffColor = Field<uint32_t, D>("ledOffColor", &D::LedOffColor, &D::SetLedOffColor);
const auto fOnTime = Field<double, D>("onTime", &D::OnTime, &D::SetOnTime);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
} // namespace

TZDBlinkLED::TZDBlinkLED(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(50, 50);
    // The night colour starts as the light colour dimmed, the same one SetLedColor derives, so a
    // new LED matches one whose light colour was set afterwards.
    LedOffColor = DimColor(LedColor, 0.1);
    FrameShape->SetBrushColor(LedOffColor);
    CaptionLabel = MakeLedCaption(this);
    Timer = new QTimer(this);
    // Precise timers keep flash and pause the same length.
    Timer->setTimerType(Qt::PreciseTimer);
    // The interval is in milliseconds: OnTime 0.5 gives 500 ms. Each tick ends either a flash or a
    // pause, so one flash together with its pause takes twice this.
    Timer->setInterval(static_cast<int>(std::lround(1000 * OnTime)));
    connect(Timer, &QTimer::timeout, this, [this] { BlinkTick(); });
    CyclicRefresh = false;
    SetWantsConnectNotify(true);
}

TZDBlinkLED::~TZDBlinkLED()
{
    Timer->stop();
}

// ---- flashing ----------------------------------------------------------------------

void TZDBlinkLED::SetValue(double number)
{
    // The base element records the value first, whether or not it starts a flash.
    TZDElement::SetValue(number);
    // Only a positive value while connected flashes; NaN fails the comparison and is ignored as
    // well.
    if (!Terminal().Connected() || !(number > Tolerance))
        return;
    // An idle LED does not light here; the flash is handed to the GUI thread by PostDeferred,
    // since this may run on a receiving thread.
    if (BlinkState.load() == bsIdle) {
        PostDeferred(this, 0);
        return;
    }
    // A single flag rather than a count: any number of values during one flash or its pause queue
    // exactly one more flash.
    Pending.store(true);
    // The flash may have ended between the two reads; its last tick then missed the
    // request, so it starts a flash of its own instead of being lost.
    if (BlinkState.load() == bsIdle)
        PostDeferred(this, 0);
}

void TZDBlinkLED::HandleDeferred(int)
{
    // A request that was under way when the ports disconnected comes too late.
    if (!Terminal().Connected())
        return;
    // A request that finds the LED idle is the flash itself, not a queued one.
    if (BlinkState.load() == bsIdle)
        Pending.store(false);
    // The timer is started only when it is stopped, so a request that arrives while it runs
    // relights the LED without restarting the running interval.
    FrameShape->SetBrushColor(LedColor);
    BlinkState.store(bsLit);
    if (!Timer->isActive())
        Timer->start();
}

void TZDBlinkLED::BlinkTick()
{
    // Worked trace with OnTime 0.5 and values at 0, 0.1 and 0.2 s: lit at 0, pause at 0.5, the
    // queued value relights at 1.0, pause at 1.5, idle at 2.0. The second and third values became
    // one flash.
    if (BlinkState.load() == bsLit) {
        FrameShape->SetBrushColor(LedOffColor);
        BlinkState.store(bsPause);
    } else if (Pending.exchange(false)) {
        FrameShape->SetBrushColor(LedColor);
        BlinkState.store(bsLit);
    } else {
        // Idle is stored only after the timer stops; SetValue's second read of the state catches a
        // value whose flag was set after the exchange above.
        Timer->stop();
        BlinkState.store(bsIdle);
    }
}

void TZDBlinkLED::ConnectNotify()
{
    // DisconnectNotify leaves the state as it was, so this clears a flash stopped midway;
    // otherwise the first value after connecting would only be queued behind a flash that never
    // ends.
    BlinkState.store(bsIdle);
    Pending.store(false);
}

void TZDBlinkLED::DisconnectNotify()
{
    // The state is left unchanged here; ConnectNotify resets it on the next connection.
    Timer->stop();
    FrameShape->SetBrushColor(LedOffColor);
}

// ---- caption and layout ----------------------------------------------------------

void TZDBlinkLED::NameChanged()
{
    // The caption text is built from the name and the source, each shown only when its flag is
    // set.
    CaptionLabel->setText(QStr(LedCaptionText(*this, ShowDenom, ShowSource)));
}

void TZDBlinkLED::PanelResize()
{
    // The constructor resizes the LED before it makes the caption, so the label can still be null
    // here.
    if (CaptionLabel)
        PlaceLedCaption(CaptionLabel, *this);
}

// ---- get and set operations ------------------------------------------------------

void TZDBlinkLED::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
    Realign();
}

void TZDBlinkLED::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDBlinkLED::SetLedOffColor(uint32_t color)
{
    LedOffColor = color;
    // A dark LED shows its new night colour at once, also right after loading.
    if (BlinkState.load() != bsLit)
        FrameShape->SetBrushColor(LedOffColor);
    // The current value is fed in again: if it is positive and the ports are connected, this
    // starts or queues a flash.
    SetValue(Value());
    Realign();
}

void TZDBlinkLED::SetLedColor(uint32_t color)
{
    LedColor = color;
    // Any night colour set before is replaced by the dimmed new light colour, and the LED shows it
    // at once, even during a flash, until the next tick.
    LedOffColor = DimColor(LedColor, 0.1);
    FrameShape->SetBrushColor(LedOffColor);
    Realign();
}

void TZDBlinkLED::SetOnTime(double seconds)
{
    // std::clamp would return NaN unchanged, so NaN is turned away first.
    if (std::isnan(seconds))
        return;
    // For example, 0.05 becomes 0.1, which gives a 100 ms interval.
    seconds = std::clamp(seconds, MinOnTime, MaxOnTime);
    if (std::abs(seconds - OnTime) > Tolerance) {
        OnTime = seconds;
        Timer->setInterval(static_cast<int>(std::lround(1000 * OnTime)));
    }
    Realign();
}

TFontDesc TZDBlinkLED::GetFont() const
{
    // The label's font carries no colour of its own, so the colour is kept separately and added to
    // the description.
    return DescOfFont(CaptionLabel->font(), m_fontColor);
}

void TZDBlinkLED::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    SetLabelFont(CaptionLabel, font);
    Realign();
}

void TZDBlinkLED::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdblinkled.sbledtitel", "Blink-LED"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowDenom);
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    TResText night = T("uzdblinkled.sblednachtcol", "Nachtfarbe");
    // The suffixes mark the night colour as the one for 0 and the light colour as the one for 1.
    night.Suffix = "  (=0)";
    b.Farbe(night, fLedOffColor);
    TResText light = T("uzdblinkled.sbledleuchtcol", "LeuchtFarbe");
    light.Suffix = " (=1)";
    b.Farbe(light, fLedColor);
    b.Linie();
    b.RealFeld(T("uzdblinkled.sbledeindauer", "Einschaltdauer/Sek."), fOnTime);
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        180, T("uzdblinkled.sbleddescr",
               "Blink-LED. Löst immer dann ein Blinkvorgang mit eingestellter Leuchtdauer aus, "
               "wenn ein Wert größer 0 eingeht. Die Pausenzeit ist mindestens so lange wie die "
               "Leuchtdauer. Der erste während einem aktiven Blinkvorgang eingehende Wert wird "
               "gespeichert und löst sofort nach der Pausenzeit ein neues Blinken aus. So wird "
               "ein gleichmäßiges Blinken erreicht, wenn viele Befehle schnell hintereinander "
               "eingehen."));
    b.Linie();
}

void TZDBlinkLED::DescribeRecord(TZDRecord<D> &r)
{
    // The light colour first: setting it derives a night colour, which the stored
    // night colour then replaces.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, zdfield::Position(),
          zdfield::Size(), fLedColor, fLedOffColor, fOnTime, fFont, zdfield::FrameColor(),
          zdfield::FrameWidth());
}
