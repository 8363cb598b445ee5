// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDBeep.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "formula/uFormulaTrace.h"

namespace {
// Height of each text row. The name row sits at the top beside the picture and the source row
// below it.
constexpr int RowHeight = 20;
// Values above this count as on. For example, 0.0000005 leaves the beep silent.
constexpr double OnThreshold = 0.000001;
// The frame is grey while silent. showColour switches it to white while sounding if ShowTone is
// on.
constexpr uint32_t Silent = 0xC0C0C0;
constexpr uint32_t Sounding = 0xFFFFFF;
using D = TZDBeep;

// The fields of the class, each described once for the record and the listing.
const auto fShowName = Field<bool, D>("showDenom", &D::ShowName, &D::SetShowName);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fMode = [] {
    auto f = Field<int, D>("mode", &D::Mode, &D::SetMode);
    f.EnumNames = {"continuous", "pulsed", "impuls"};
    return f;
}();
const auto fOnTime = Field<double, D>("onTime", &D::OnTime, &D::SetOnTime);
const auto fFrequency = Field<int, D>("frequency", &D::Frequency, &D::SetFrequency);
const auto fHideInRun = Field<bool, D>("hideInRun", &D::HideInRun, &D::SetHideInRun);
const auto fShowTone = Field<bool, D>("showAnim", &D::ShowTone, &D::SetShowTone);
} // namespace

// ---- sound manager ---------------------------------------------------------------

TSoundManager &SoundManager()
{
    // Made on first use, so every beep shares one manager and one tone generator.
    static TSoundManager manager(ToneGenerator());
    return manager;
}

// Slots 1 to Count hold the beeps and slot 0 is never used. For example, with Count 2 only
// Stack[1] and Stack[2] are searched.
bool TSoundManager::Contains(const TZDBeep *beep) const
{
    return std::find(Stack.begin() + 1, Stack.begin() + 1 + Count, beep)
           != Stack.begin() + 1 + Count;
}

void TSoundManager::StartSound(TZDBeep *beep)
{
    if (Contains(beep)) {
        // The stack holds each beep once; the tone it already has stays.
        FormulaTrace("Internal Error: TSoundManager.StartSound: Called twice.");
        return;
    }
    // The newest beep's frequency always sounds. The ones below it wait in the stack.
    m_generator.Start(beep->Frequency);
    // A 21st beep takes the top place: the one it replaces is silent from now on.
    Count = std::min(Count + 1, MaxCount);
    Stack[static_cast<size_t>(Count)] = beep;
}

// If the top beep stops, the one below sounds again at its own frequency, or the generator stops
// when none is left. For example, with A at 440 Hz under B at 880 Hz, stopping B brings back 440
// Hz.
void TSoundManager::StopSound(TZDBeep *beep)
{
    if (Count == 0)
        return;
    if (Stack[static_cast<size_t>(Count)] == beep) {
        Stack[static_cast<size_t>(Count)] = nullptr;
        --Count;
        if (Count == 0)
            m_generator.Stop();
        else
            m_generator.Start(Stack[static_cast<size_t>(Count)]->Frequency);
        return;
    }
    // A beep lower down is removed by shifting the ones above it down a slot. The tone does not
    // change because the top still sounds. A beep that is not found changes nothing.
    for (int32_t i = Count - 1; i >= 1; --i) {
        if (Stack[static_cast<size_t>(i)] != beep)
            continue;
        for (int32_t j = i; j < Count; ++j)
            Stack[static_cast<size_t>(j)] = Stack[static_cast<size_t>(j + 1)];
        Stack[static_cast<size_t>(Count)] = nullptr;
        --Count;
        return;
    }
}

// ---- beep ------------------------------------------------------------------------

QImage TZDBeep::BeepPicture()
{
    // A loudspeaker with two sound waves.
    QImage img(24, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZDColor(0x404040), 1));
    p.setBrush(ZDColor(0x404040));
    // The speaker body. The two arcs run from -60 to +60 degrees (Qt counts in 16ths), so the
    // waves open to the right.
    p.drawPolygon(QPolygonF() << QPointF(2, 7) << QPointF(6, 7) << QPointF(11, 2)
                              << QPointF(11, 18) << QPointF(6, 13) << QPointF(2, 13));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ZDColor(0x0080FF), 1.5));
    p.drawArc(QRectF(9, 6, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(9, 2, 12, 16), -60 * 16, 120 * 16);
    return img;
}

TZDBeep::TZDBeep(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(120, 40);
    // The frame is 4 pixels wide and filled with the same colour as its pen.
    FrameWidth = 4;
    FrameShape->SetPenWidth(FrameWidth);
    FrameColor = Silent;
    FrameShape->SetPenColor(Silent);
    FrameShape->SetBrushColor(Silent);

    const int w = width();
    NameLabel = MakeLabel(this);
    // The name starts at x = 28, to the right of the 24-pixel picture.
    NameLabel->setGeometry(28, 0, w - 3, RowHeight);
    SourceLabel = MakeLabel(this);
    SourceLabel->setGeometry(3, RowHeight, w - 3, RowHeight);
    BeepImage = new QLabel(this);
    // The picture lets mouse events pass through to the instrument.
    BeepImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    BeepImage->setGeometry(0, 0, 24, 20);
    BeepImage->setPixmap(QPixmap::fromImage(BeepPicture()));

    Timer = new QTimer(this);
    // Tone and pause are heard: their lengths should not wander.
    Timer->setTimerType(Qt::PreciseTimer);
    // The interval stays at 500 ms until SetOnTime sets an OnTime that differs from the current
    // one.
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });

    Denom = ResStr("uzdbeep.sbeepdenom", "Tongeber");
    CyclicRefresh = false;
    // Asks for connect notifications, which reset the beep's state and silence it.
    SetWantsConnectNotify(true);
    NameChanged();
}

TZDBeep::~TZDBeep()
{
    // Beeps are stopped at disconnect; one destroyed otherwise must not stay behind
    // in the stack.
    Timer->stop();
    SoundManager().StopSound(this);
}

void TZDBeep::SetValue(double number)
{
    TZDElement::SetValue(number);
    // The value is always stored, but sound is requested only while connected.
    if (!Terminal().Connected())
        return;
    if (number > OnThreshold) {
        // If a pulse is already running, a new on-value is only marked as pending and no request
        // is posted.
        if (Mode != bmPulse || m_state.load() == bsSilent)
            PostDeferred(this, 1);
        else
            m_pending = true;
    } else {
        PostDeferred(this, 0);
    }
}

void TZDBeep::HandleDeferred(int code)
{
    // A request handled after the disconnect would sound in edit mode.
    if (!Terminal().Connected())
        return;
    // Waiting requests of one code are merged, so a start and a stop can be handled
    // in another order than their values came; the latest value decides.
    const bool on = Value() > OnThreshold;
    // A stop is dropped if the latest value is on again.
    if (code == 0) {
        if (on)
            return;
        Timer->stop();
        endTone();
        m_state = bsSilent;
        // A pulse kept for later belongs to the values before the stop.
        m_pending = false;
        return;
    }
    if (code != 1)
        return;
    // Continuous and interval start only from silence. Interval also starts the timer, which then
    // alternates tone and pause.
    switch (Mode) {
    case bmContinuous:
        if (on && m_state.load() == bsSilent)
            startTone();
        break;
    case bmInterval:
        if (on && m_state.load() == bsSilent) {
            startTone();
            Timer->start();
        }
        break;
    default:
        // Two values can both find the beep silent before the first request is
        // handled: the second is kept as the one further pulse.
        if (m_state.load() != bsSilent) {
            m_pending = true;
            break;
        }
        startTone();
        Timer->start();
        break;
    }
}

void TZDBeep::TimerTick()
{
    if (m_state.load() == bsSounding) {
        endTone();
        m_state = bsPause;
    } else if (Mode == bmInterval || m_pending.load()) {
        startTone();
        m_pending = false;
    } else {
        Timer->stop();
        m_state = bsSilent;
    }
}

void TZDBeep::startTone()
{
    if (ShowTone)
        showColour(Sounding);
    SoundManager().StartSound(this);
    m_state = bsSounding;
    emit SoundingChanged(true);
}

void TZDBeep::endTone()
{
    // Checked before StopSound removes the beep, so SoundingChanged(false) is sent only for a beep
    // that was in the stack. A beep pushed out by a later one sends none.
    const bool wasSounding = SoundManager().Contains(this);
    showColour(Silent);
    SoundManager().StopSound(this);
    if (wasSounding)
        emit SoundingChanged(false);
}

void TZDBeep::showColour(uint32_t colour)
{
    // Only the frame shows the state. The labels and the picture stay the same.
    FrameColor = colour;
    FrameShape->SetPenColor(colour);
    FrameShape->SetBrushColor(colour);
}

void TZDBeep::ConnectNotify()
{
    // Each connection starts silent with no pulse pending.
    m_state = bsSilent;
    m_pending = false;
}

void TZDBeep::DisconnectNotify()
{
    // Stops the timer first, so no tick can restart the tone after it ends.
    Timer->stop();
    endTone();
}

// ---- texts -----------------------------------------------------------------------

void TZDBeep::NameChanged()
{
    // Returns while the labels are not made yet.
    if (!NameLabel)
        return;
    // Switched off, a label keeps what it showed.
    if (ShowName)
        NameLabel->setText(QStr(Denom));
    if (ShowSource)
        SourceLabel->setText(QStr("=" + Source));
}

void TZDBeep::PanelResize()
{
    if (!NameLabel)
        return;
    // The labels grow with the panel, and their left edges stay where the constructor put them.
    NameLabel->resize(width() - 3, RowHeight);
    SourceLabel->resize(width() - 3, RowHeight);
}

// ---- set operations --------------------------------------------------------------

void TZDBeep::SetShowName(bool on)
{
    ShowName = on;
    NameChanged();
    Realign();
}

void TZDBeep::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDBeep::SetShowTone(bool on)
{
    ShowTone = on;
}

void TZDBeep::SetHideInRun(bool on)
{
    HideInRun = on;
}

void TZDBeep::SetMode(int mode)
{
    // A mode out of range, or the same mode again, is ignored.
    if (mode < bmContinuous || mode > bmPulse || mode == Mode)
        return;
    Mode = mode;
    // The pulse length entry comes and goes with the mode.
    ListingRefresh();
}

void TZDBeep::SetOnTime(double seconds)
{
    // NaN fails both comparisons; it must not reach the timer.
    if (std::isnan(seconds))
        return;
    // For example, 0.25 s sets a 250 ms interval, which times both the tone and the pause. Changes
    // of up to 0.000001 s are ignored.
    const double v = std::clamp(seconds, MinOnTime, MaxOnTime);
    if (std::fabs(v - OnTime) <= 0.000001)
        return;
    OnTime = v;
    Timer->setInterval(static_cast<int>(std::lround(1000 * v)));
}

void TZDBeep::SetFrequency(int hz)
{
    // The clamped frequency is used the next time the tone starts.
    Frequency = std::clamp(hz, MinFrequency, MaxFrequency);
}

// ---- descriptions ----------------------------------------------------------------

void TZDBeep::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.Titel(T("uzdbeep.sbeeptitel", "Signalton"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowName);
    // The input entry uses the shared source field, with a checkbox that shows it on the
    // instrument.
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.Auswahlbox(T("uzdcontrols.szdmodus", "Modus"),
                 {T("uzdbeep.sbeepdauerton", "Dauerton"),
                  T("uzdbeep.sbeepintervton", "Intervallton"),
                  T("uzdbeep.sbeepimpulston", "Einzelimpuls")},
                 fMode);
    b.Linie();
    // A continuous tone has no length of its own.
    b.ShowWhen(b.RealFeld(T("uzdbeep.sbeepeindauer", "Signaldauer (Sek)"), fOnTime),
               [](const D &beep) { return beep.Mode != bmContinuous; });
    b.IntFeld(T("uzdbeep.sbeepfreq", "Tonfrequenz (Hz)"), fFrequency);
    b.Linie();
    b.AuswahlFeld(T("uzdbeep.sbeeponrun", "Beim Ausführen"), T("uzdbeep.sbeephide", "ausblenden"),
                  fHideInRun);
    b.AuswahlFeld(T("uzdbeep.sbeepanim", "Tonausgabe"), show, fShowTone);
    b.Linie();
    b.Beschreibung(
        240, T("uzdbeep.sbeepdescr",
               "Tongeber für Signaltöne mit einstellbarer Frequenz. Im Modus Dauerton wird die "
               "Tonausgabe bei einem Eingangswert größer 0 gestartet und bei einem Wert kleiner "
               "gleich 0 beendet. In gleicher Weise verhält es sich im Modus Intervallton "
               "allerdings mit intermittierendem Ton. Im Modus Einzelimpuls wird bei jedem "
               "eingehenden Wert größer Null ein Tonimpuls mit angegebener Länge ausgegeben. "
               "Gehen weitere Werte während einer Tonausgabe ein, so werden diese, bis auf einen, "
               "verworfen."));
    b.Linie();
}

void TZDBeep::DescribeRecord(TZDRecord<D> &r)
{
    // Each field of this class appears once here, together with the shared zdfield fields.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowName, fShowSource, zdfield::Position(),
          zdfield::Size(), fMode, fOnTime, fFrequency, fHideInRun, fShowTone);
}
