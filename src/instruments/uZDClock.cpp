// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDClock.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "core/uResStrings.h"
#include "core/uTerminal.h"

namespace {
// Formula text longer than this many characters is cut by SetFormulaSource before the kit sees it.
constexpr size_t MaxSourceLength = 255;
// Each label row is 20 px high, so the clock is either 40 px (two rows) or 60 px (three rows)
// tall.
constexpr int RowHeight = 20;
constexpr int PictureWidth = 28; // the picture and its gap, left of the first row
using D = TZDClock;

// The fields of the class, each described once for the record and the listing.
const auto fInSource = Field<std::string, D>("inSource", &D::FormulaSource,
                                             &D::SetFormulaSource);
// The output text goes through the base SetSource, which cuts it to its own length limit and calls
// SourceChanged.
const auto fOutSource = Field<std::string, D>("outSource", &D::Source, &D::SetSource);
// The record key for the name switch is "showDenom", while the member is ShowName.
const auto fShowName = Field<bool, D>("showDenom", &D::ShowName, &D::SetShowName);
const auto fShowInSource = Field<bool, D>("showInSource", &D::ShowInSource,
                                          &D::SetShowInSource);
const auto fShowOutSource = Field<bool, D>("showOutSource", &D::ShowOutSource,
                                           &D::SetShowOutSource);
// Values read from a record pass through SetInterval, so they are checked and clamped like panel
// input.
const auto fInterval = Field<double, D>("interval", &D::Interval, &D::SetInterval);
const auto fHideInRun = Field<bool, D>("hideInRun", &D::HideInRun, &D::SetHideInRun);
const auto fShowAnim = Field<bool, D>("showAnim", &D::ShowAnim, &D::SetShowAnim);
// Shown in the listing only; the record keeps its keys above.
const auto fShowValue = Field<bool, D>("", &D::ShowValue, &D::SetShowValue);
const auto fDecimals = Field<int, D>("", &D::Decimals, &D::SetDecimals);
const auto fFixedDecimals = Field<bool, D>("", &D::FixedDecimals, &D::SetFixedDecimals);
} // namespace

// Static and stateless: it paints a 24 x 20 image, the same size as the ClockImage label that
// shows it at (1, 0).
QImage TZDClock::ClockPicture()
{
    // A clock face with its hands and a small arrow leaving it to the right.
    QImage img(24, 20, QImage::Format_ARGB32_Premultiplied);
    // The image is filled transparent first, because a new QImage holds no defined pixels and the
    // premultiplied format would show garbage around the face.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ZDColor(0x404040);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(ZDColor(0xFFFFFF));
    // The face is centred at (9, 10) with radius 7.5, so with the 1.5 px pen it stays inside the
    // 20 px height.
    p.drawEllipse(QPointF(9, 10), 7.5, 7.5);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    // The hour hand points 5 px up and the minute hand 3.5 px right from the centre.
    p.drawLine(QPointF(9, 10), QPointF(9, 5));
    p.drawLine(QPointF(9, 10), QPointF(12.5, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(ZDColor(0x008000));
    // A green triangle from x 18 to 23 sits right of the face.
    p.drawPolygon(QPolygonF() << QPointF(18, 6) << QPointF(23, 10) << QPointF(18, 14));
    return img;
}

// The constructor sets the defaults and lays the labels out for the initial width; clockTexts
// later sizes them to their texts.
TZDClock::TZDClock(QWidget *owner) : TZDKit(owner)
{
    // The clock itself is the output; its Source is the channel text shown after "=> ".
    InputKind = ikOutput;
    Denom = ResStr("uzdclock.sclkdenom", "Taktausgabe");
    FrameWidth = 4;
    FrameShape->SetPenWidth(FrameWidth);
    FrameColor = 0xC0C0C0;
    FrameShape->SetPenColor(FrameColor);
    FrameShape->SetBrushColor(0xC0C0C0);
    // With w = 120: NameLabel runs from 28 with width 89, ValueLabel starts at 67 with width 50,
    // and OutLabel is 117 wide.
    resize(120, 60);
    const int w = width();

    NameLabel = MakeLabel(this, Qt::AlignLeft);
    NameLabel->setGeometry(PictureWidth, 0, w - 31, RowHeight);
    FormulaLabel = MakeLabel(this, Qt::AlignLeft);
    // The formula label starts 0 px wide until clockTexts measures its text.
    FormulaLabel->setGeometry(3, 20, 0, RowHeight);
    ValueLabel = MakeLabel(this, Qt::AlignRight);
    ValueLabel->setGeometry(w - 53, 20, 50, RowHeight);
    OutLabel = MakeLabel(this, Qt::AlignLeft);
    OutLabel->setGeometry(3, 40, w - 3, RowHeight);

    // The formula is computed by the clock alone, never by arriving values.
    Formula = AddFormula(false);
    Formula->InputKind = ikFormula;
    Formula->Listens = false;
    Formula->TypeString = "ZDClock.Formula";

    ClockImage = new QLabel(this);
    ClockImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    ClockImage->setGeometry(1, 0, 24, 20);
    ClockImage->setPixmap(QPixmap::fromImage(ClockPicture()));

    // The timer is a child of the clock and goes with it. Its 1000 ms matches the default Interval
    // of 1.0 and m_intervalMs, so applyInterval is not needed until the interval changes.
    Timer = new QTimer(this);
    // Precise timers schedule from the previous timeout, so the period does not drift.
    Timer->setTimerType(Qt::PreciseTimer);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { onTimer(); });

    // The clock stays off the list that BuildRefreshList makes; it sends on its own timer instead.
    CyclicRefresh = false;
    SetWantsConnectNotify(true);
    // Sets the name text and runs clockTexts once the labels and Formula exist.
    NameChanged();
}

TZDClock::~TZDClock()
{
    // The timer is stopped so that no timeout reaches the clock while it is being destroyed.
    Timer->stop();
}


// ---- sending ---------------------------------------------------------------------

void TZDClock::ConnectNotify()
{
    // A formula or output that did not compile keeps the clock silent until the
    // next connection.
    if (!SourceOk || !Formula || !Formula->SourceOk)
        return;
    // Counting starts afresh at each connection, so a split interval is not cut short by parts
    // left over from before.
    m_partsDone = 0;
    Timer->start();
    // The first value goes out at once on connecting; the next ones follow every Interval.
    Tick();
}

void TZDClock::DisconnectNotify()
{
    Timer->stop();
}

void TZDClock::onTimer()
{
    // With m_parts = 1, every timeout ticks. With m_parts = 2, only every second one does.
    if (++m_partsDone < m_parts)
        return;
    m_partsDone = 0;
    Tick();
}

// Returns silently when not connected. Otherwise it recomputes, sends, and then updates the label
// and the animation.
void TZDClock::Tick()
{
    TTerminal &hub = Terminal();
    if (!hub.Connected() || !Formula)
        return;
    // Since the formula does not listen to arriving values, it must be recomputed here before
    // Value() is read.
    hub.Recalculate(Formula);
    const double value = Formula->Value();
    bool delivered = false;
    // A value without a number form would go out as a frame no peer can read.
    if (std::isfinite(value))
        delivered = hub.Send(OutChannel, ComposeNumberFrame(OutChannel, FloatToFrameText(value)));
    if (ShowValue)
        showTheValue();
    // A failed send and a non-finite value both show as akInvalid.
    if (ShowAnim && !HideInRun)
        StartAnim(delivered ? akDelivered : akInvalid);
}

// When FloatToStrOk fails, the label keeps its previous text.
void TZDClock::showTheValue()
{
    if (!ShowValue || !Formula)
        return;
    bool ok = false;
    const std::string text = FloatToStrOk(Formula->Value(), ok);
    if (ok)
        ValueLabel->setText(QStr(LimitDecimals(text, Decimals, FixedDecimals)));
}

// Example: Interval 1.5 gives 1500 ms and (1500 + INT_MAX − 1) / INT_MAX = 1 part. MaxInterval
// gives 2,592,000,000 ms, which is 2 parts of 1,296,000,000 ms each.
void TZDClock::applyInterval()
{
    m_intervalMs = std::llround(1000.0 * Interval);
    m_parts = static_cast<int>((m_intervalMs + INT_MAX - 1) / INT_MAX);
    m_partsDone = 0;
    const double part = static_cast<double>(m_intervalMs) / m_parts;
    // Rounding each part can shift the whole period by at most half a millisecond per part.
    Timer->setInterval(static_cast<int>(std::llround(part)));
}

// ---- layout and texts ------------------------------------------------------------

void TZDClock::placeRows()
{
    // Fixed rows: the name beside the picture, the formula with its value, and the
    // output, which moves up into the formula row when that row is empty.
    NameLabel->move(PictureWidth, 0);
    FormulaLabel->move(3, RowHeight);
    ValueLabel->move(ValueLabel->x(), RowHeight);
    // With both ShowInSource and ShowValue off, the output row sits at y 20, directly under the
    // name.
    OutLabel->move(3, (ShowInSource || ShowValue) ? 2 * RowHeight : RowHeight);
}

// Builds the texts, sizes the formula label to its text, and lets the value label fill the rest of
// the row.
void TZDClock::clockTexts()
{
    if (!NameLabel || !Formula)
        return;
    const int w = width();
    OutLabel->setText(ShowOutSource ? QStr("=> " + Source) : QString());
    QString formula;
    if (ShowInSource)
        formula = QStr(Formula->Source) + (ShowValue ? QStringLiteral("=") : QString());
    FormulaLabel->setText(formula);

    NameLabel->resize(w - 31, RowHeight);
    const int fw = TextWidthOf(formula, FormulaLabel->font());
    FormulaLabel->resize(fw, RowHeight);
    // Example: FormulaLabel at x 3 with a 40 px text puts the value at 45, with width w − 48.
    const int valueLeft = FormulaLabel->x() + fw + 2;
    // std::max keeps the widths at 0 when the text is wider than the clock.
    ValueLabel->setGeometry(valueLeft, ValueLabel->y(), std::max(0, w - valueLeft - 3), RowHeight);
    OutLabel->resize(std::max(0, w - OutLabel->x() - 3), RowHeight);

    if (ShowValue)
        showTheValue();
    else
        ValueLabel->clear();
}

// Rows and height are set first, so clockTexts measures against the final geometry.
void TZDClock::clockLayout()
{
    placeRows();
    // The height is 60 only when the output row and the formula row both show; otherwise the two
    // shown rows give 40.
    SetHeight(ShowOutSource && (ShowInSource || ShowValue) ? 3 * RowHeight : 2 * RowHeight);
    ListingRefresh();
    clockTexts();
}

void TZDClock::NameChanged()
{
    // Returns until the constructor has made the labels.
    if (!NameLabel)
        return;
    NameLabel->setText(ShowName ? QStr(Denom) : QStringLiteral(" "));
    clockTexts();
}

void TZDClock::PanelResize()
{
    // LayoutNow and SetFrameWidth call this, possibly before the labels and Formula exist.
    if (!NameLabel || !Formula)
        return;
    placeRows();
    clockTexts();
}

TCompileState TZDClock::CompileState() const
{
    // Both parts are required. If both are empty the state is Empty; if only one is empty, or
    // either fails to compile, it is Invalid.
    return CompileStateOf({{this, true}, {Formula, true}});
}

void TZDClock::ResetValue()
{
    // "Werte löschen" leaves the clock as it is.
}





// ---- set operations --------------------------------------------------------------

void TZDClock::SetShowName(bool on)
{
    if (on == ShowName)
        return;
    ShowName = on;
    NameLabel->setVisible(on);
    SetHeight(on ? 3 * RowHeight : 2 * RowHeight);
    ListingRefresh();
    NameChanged();
    Realign();
    // The hooks are null when no editor is set.
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
}

// Read at the next Tick.
void TZDClock::SetShowAnim(bool on)
{
    ShowAnim = on;
}

void TZDClock::SetHideInRun(bool on)
{
    // Also read by SetHiddenInstrumentsVisible, which hides the clock again when compile states
    // are taken down.
    HideInRun = on;
}

void TZDClock::SetShowInSource(bool on)
{
    // Unchanged values return early, which spares a relayout when a record replays every field.
    if (on == ShowInSource)
        return;
    ShowInSource = on;
    clockLayout();
    Realign();
}

void TZDClock::SetShowOutSource(bool on)
{
    if (on == ShowOutSource)
        return;
    ShowOutSource = on;
    clockLayout();
    Realign();
}

void TZDClock::SetShowValue(bool on)
{
    if (on == ShowValue)
        return;
    ShowValue = on;
    clockLayout();
    Realign();
    // The number-format entries of the panel come and go with the value.
    ListingRefresh();
}

std::string TZDClock::FormulaSource() const
{
    // Empty while there is no formula.
    return Formula ? Formula->Source : std::string();
}

void TZDClock::SetFormulaSource(const std::string &text)
{
    if (!Formula)
        return;
    // Text over 255 characters is cut before SourceChanged sees it.
    Formula->Source = CutText(text, MaxSourceLength);
    SourceChanged();
    Realign();
}

void TZDClock::SetInterval(double seconds)
{
    // NaN fails both comparisons; it must not reach the timer.
    double v = std::isnan(seconds) ? Interval : seconds;
    // Example: 0.05 becomes 0.1, 1e9 becomes 2592000, and NaN keeps the current interval.
    v = std::clamp(v, MinInterval, MaxInterval);
    if (v == Interval)
        return;
    Interval = v;
    // The interval only changes while disconnected; a running timer keeps its period.
    if (!Timer->isActive())
        applyInterval();
}

void TZDClock::SetDecimals(int value)
{
    // Out-of-range values are clamped, not rejected. The default of 20 is reduced to
    // MaxShownDecimals if that is lower.
    value = std::clamp(value, 0, MaxShownDecimals);
    if (value == Decimals)
        return;
    Decimals = value;
    showTheValue();
    Realign();
}

void TZDClock::SetFixedDecimals(bool on)
{
    // showTheValue does nothing while the value is hidden.
    FixedDecimals = on;
    showTheValue();
    Realign();
}

// ---- descriptions ----------------------------------------------------------------

void TZDClock::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    // Entries appear in the panel in the order they are added here; T pairs a resource key with
    // its German fallback.
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.Titel(T("uzdclock.sclktitel", "Getaktete Ausgabe"));
    b.Linie();
    // One entry edits the Denom text together with the ShowName checkbox.
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowName);
    // The input entry is returned by reference, so its captions can be replaced after creation.
    TEntryDesc &value = b.EingangUAuswahl(fInSource, fShowInSource);
    value.Caption = T("uzdclock.sclkvalue", "Wert");
    value.CheckCaption = show;
    b.AusgangUAuswahl(fOutSource, fShowOutSource);
    b.Linie();
    b.Position();
    // The height follows the rows shown.
    b.Size().Enabled2 = [](const void *) { return false; };
    b.Linie();
    // The panel writes through SetInterval, so typed values are clamped too.
    b.RealFeld(T("uzdclock.sclkcycle", "Takt in Sekunden"), fInterval);
    b.Linie();
    b.AuswahlFeld(T("uzdclock.sclkoutvalue", "Ausgabewert"), show, fShowValue);
    // The number format only matters while the value is shown.
    const auto valueShown = [](const D &c) { return c.ShowValue; };
    // ShowWhen shows the entry only while the predicate holds for the clock.
    b.ShowWhen(b.IntFeld(T("uzdclock.sclkdecimal", "Nachkommastellen"), fDecimals), valueShown);
    b.ShowWhen(b.AuswahlFeld(T("uzdclock.sclkfixeddecim", "Feste Kommastellen"), {},
                             fFixedDecimals),
               valueShown);
    b.Linie();
    b.AuswahlFeld(T("uzdclock.sclkonrun", "Beim Ausführen"), T("uzdclock.sclkhide", "ausblenden"),
                  fHideInRun);
    b.AuswahlFeld(T("uzdclock.sclkanimation", "Sendeanimation"), show, fShowAnim);
    b.Linie();
    b.Beschreibung(
        180, T("uzdclock.sclkdescr",
               "Sendet Zahlenwert zyklisch an angegebenen Ausgang, das Interval wird in Sekunden "
               "angegeben. Der Ausgabewert kann konstant oder eine Berechnungsformel sein. Die "
               "Berechnung erfolgt immer im Zeitpunkt der Ausgabe und nicht eingangsgetriggert "
               "wie in anderen Instrumenten. \nSo ist es bspw. möglich mit der Funktion time() "
               "die jeweils aktuelle Uhrzeit zu übermitteln."));
    b.Linie();
}

// The fields are written in this order. ShowValue, Decimals and FixedDecimals are not among them,
// so they are not stored.
void TZDClock::DescribeRecord(TZDRecord<D> &r)
{
    r.Add(zdfield::Denom(), fInSource, fOutSource, fShowName, fShowInSource, fShowOutSource,
          zdfield::Position(), zdfield::Size(), fInterval, fHideInRun, fShowAnim);
}
