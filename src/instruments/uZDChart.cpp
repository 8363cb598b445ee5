// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDChart.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/uFilePaths.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "qtedge/uQtEdge.h"

namespace
{
// Curve sources and the control channel's source are cut to this many characters.
constexpr size_t MaxSourceLength = 255;
// The unit text is cut to this many characters.
constexpr size_t MaxUnitLength = 10;
// Height in pixels of the row holding the name and unit above the plot.
constexpr int RowHeight = 18;
// Curve pen widths are clamped to 0 through this value; 0 draws no line.
constexpr int MaxStrength = 20;
constexpr int BufferStep = 100;
constexpr uint32_t ChartBckGndColor = 0xF0F0F0;
// A right press may move this many pixels, measured as a Manhattan distance, and still count as a
// click that opens the menu.
constexpr int ClickSlack = 3;
// Legend text colour for a curve that is switched off.
const QColor HiddenCurveText(160, 160, 160);

// Entry i is the starting colour of curve i+1.
const uint32_t DefaultCurveColor[ChartMaxCurves] = {0x1C46F0, 0x926221, 0x0F8815, 0x4E34A7,
                                                    0x05CCFE, 0x000040, 0x6A6A6A, 0x8000FF,
                                                    0xFF8000, 0xFFFF00};

// Only the characters of text are lower-cased, so word must be given in lower case, as "clear" and
// "reset" are. For example "CLEAR all" matches "clear".
bool startsWithNoCase(const std::string &text, const char *word)
{
    const size_t n = std::char_traits<char>::length(word);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}
} // namespace

// ---- pan tool --------------------------------------------------------------------

TChartPanFilter::TChartPanFilter(QCustomPlot *plot) : QObject(plot), m_plot(plot)
{
    // The filter sits on the plot itself, so it sees mouse events before QCustomPlot handles them.
    plot->installEventFilter(this);
}

bool TChartPanFilter::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // A left press passes through to the plot for its rectangle zoom; a right or middle press
        // is taken here and not passed on.
        if (!(me->button() == Qt::RightButton || me->button() == Qt::MiddleButton)) return false;
        m_dragging = true;
        m_panning = false;
        m_button = me->button();
        m_last = me->position().toPoint();
        m_pressed = m_last;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging) return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        // A right click wobbles by a pixel or two; only a drag beyond that pans.
        if (!m_panning && (p - m_pressed).manhattanLength() <= ClickSlack) return true;
        m_panning = true;
        for (QCPAxis *ax : m_plot->axisRect()->axes()) {
            // Hidden axes keep their range; the bottom x axis is always moved, even when hidden.
            if (!ax->visible() && ax->axisType() != QCPAxis::atBottom) continue;
            const bool horizontal = ax->orientation() == Qt::Horizontal;
            // Each axis shifts by the coordinate distance the mouse travelled. For example, if the
            // last pixel maps to x = 10 and the current one to 12, moveRange(-2) is applied, so
            // the point under the mouse stays under it.
            const double from = ax->pixelToCoord(horizontal ? m_last.x() : m_last.y());
            const double to = ax->pixelToCoord(horizontal ? p.x() : p.y());
            ax->moveRange(from - to);
        }
        // Each move shifts by its own small step, because the reference point moves with the
        // mouse.
        m_last = p;
        // A queued replot merges a fast run of moves into one repaint.
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        emit panned();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging) return false;
        m_dragging = false;
        // A right press without a pan opens the menu; a middle click without a pan does nothing.
        if (!m_panning && m_button == Qt::RightButton)
            emit menuRequested(static_cast<QMouseEvent *>(event)->position().toPoint());
        return true;
    default:
        return false;
    }
}

// ---- construction ----------------------------------------------------------------

TZDChart::TZDChart(QWidget *owner) : TZDElement(owner)
{
    resize(300, 200);
    FrameShape->SetBrushColor(ChartBckGndColor);
    Buffer = std::make_unique<TRealArrayExtendBuffer>(BufferStep, 2);
    // Each curve starts with its default colour, a width of 1 and axis 1.
    for (int i = 0; i < ChartMaxCurves; ++i) {
        m_curveColor[static_cast<size_t>(i)] = DefaultCurveColor[i];
        m_curveStrength[static_cast<size_t>(i)] = 1;
        m_curveAxis[static_cast<size_t>(i)] = 1;
    }
    for (TChartAxis &a : m_axis)
        a.Titel = "Y";
    m_curveShown.fill(true);

    NameLabel = MakeLabel(this, Qt::AlignLeft);
    UnitLabel = MakeLabel(this, Qt::AlignRight);
    // The labels show the font the chart writes, as they do once it is reloaded.
    for (QLabel *label : {NameLabel, UnitLabel})
        SetLabelFont(label, m_font);

    Plot = new TChartPlot(this);
    Plot->setNoAntialiasingOnDrag(true);
    Plot->setPlottingHint(QCP::phCacheLabels, true);
    // Zoom by wheel on every axis; zoom by a rectangle dragged with the left button;
    // pan with the right or middle button (TChartPanFilter).
    Plot->setInteractions(QCP::iRangeZoom);
    Plot->setSelectionRectMode(QCP::srmZoom);
    // The plot's built-in y axes stay hidden; layoutAxes adds the chart's own y axes on the side
    // each one asks for.
    Plot->yAxis->setVisible(false);
    Plot->yAxis2->setVisible(false);
    Plot->xAxis2->setVisible(false);
    // The plot paints over the frame's fill, so it takes the same colours loading
    // gives it; otherwise a new chart would look different from a reloaded one.
    Plot->setBackground(QBrush(ZDColor(ChartBckGndColor)));
    Plot->axisRect()->setBackground(QBrush(ZDColor(m_curveBackColor)));
    m_xTicker = QSharedPointer<TFixedIntervalChartSource>::create();
    m_xTicker->OnMarkText = [this](double v, double s0, double s) {
        return MarkText(v, s0, s, m_xAxis);
    };
    Plot->xAxis->setTicker(m_xTicker);
    m_xTicker->SetAxis(Plot->xAxis);
    for (int n = 0; n < ChartMaxAxes; ++n) {
        auto t = QSharedPointer<TFixedIntervalChartSource>::create();
        // Each y ticker captures its axis index, so every mark is labelled with that axis's
        // current settings.
        t->OnMarkText = [this, n](double v, double s0, double s) {
            return MarkText(v, s0, s, m_axis[static_cast<size_t>(n)]);
        };
        m_yTickers[static_cast<size_t>(n)] = t;
    }
    auto *pan = new TChartPanFilter(Plot);
    connect(pan, &TChartPanFilter::panned, this, [this] { m_zoomed = true; });
    connect(Plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &) {
                // The chart's own range changes are wrapped in m_settingView, so only a zoom by
                // the user marks the view as zoomed.
                if (!m_settingView) m_zoomed = true;
            });
    connect(Plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *) { Unzoom(); });
    connect(pan, &TChartPanFilter::menuRequested, this, &TZDChart::showMenu);
    m_cursor = new TChartCursor(Plot);
    connect(m_cursor, &TChartCursor::moved, this, &TZDChart::ShowCursorAt);
    // Clicking a legend entry switches the matching curve on or off.
    connect(m_cursor, &TChartCursor::legendClicked, this, [this](QCPAbstractPlottable *curve) {
        for (int i = 0; i < ChartMaxCurves; ++i)
            if (m_series[static_cast<size_t>(i)] == curve) SetCurveShown(i, !CurveShown(i));
    });
    buildMenu();
    // A paused view looks live: the note says why it does not move.
    m_pausedNote = new QCPItemText(Plot);
    m_pausedNote->setLayer("overlay");
    m_pausedNote->setSelectable(false);
    m_pausedNote->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_pausedNote->position->setAxisRect(Plot->axisRect());
    m_pausedNote->position->setCoords(0, 0);
    m_pausedNote->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pausedNote->setPadding(QMargins(4, 2, 4, 2));
    m_pausedNote->setBrush(QColor(255, 255, 210, 230));
    m_pausedNote->setVisible(false);

    // The control channel: its text commands the chart.
    Control = AddFormula<TAttachedReceiver>(false, this);
    Control->InputKind = ikChannelText;
}

TZDChart::~TZDChart()
{
    // A delivering thread may be handing a command through Control; it holds
    // HubLock while it does.
    UnlinkFormulas();
    // The lock waits out any delivery in progress before Control is cleared.
    std::lock_guard lock(Terminal().HubLock);
    Control = nullptr;
}

void TZDChart::setSeries(int i, QCPAbstractPlottable *s)
{
    // A new series takes on the curve's colour, width and axis at once.
    m_series[static_cast<size_t>(i)] = s;
    applyCurve(i);
}

// ---- commands --------------------------------------------------------------------

int TZDChart::CommandOf(const std::string &text)
{
    // The command is matched as a case-insensitive prefix: "Clear all" gives cmdClear, and any
    // other text gives 0, which AttachedText ignores.
    if (startsWithNoCase(text, "clear")) return cmdClear;
    if (startsWithNoCase(text, "reset")) return cmdReset;
    return 0;
}

void TZDChart::AttachedText(TAttachedReceiver *sender)
{
    // The points belong to the GUI thread, which draws them; the command is done
    // there, in order with every other request.
    const int code = CommandOf(sender->TextValue());
    if (code) PostDeferred(this, code);
}

void TZDChart::HandleDeferred(int code)
{
    Command(code);
}

// ---- curves and axes -------------------------------------------------------------

void TZDChart::SetCurveQty(int n)
{
    // The count is clamped to between 1 and the number of curves: 0 becomes 1. The listing is
    // refreshed even when the count is unchanged.
    n = std::clamp(n, 1, ChartMaxCurves);
    if (n != CurveQty()) {
        // The store is atomic with relaxed ordering: readers see a whole value, but it is not
        // ordered against any other data.
        m_curveQty.store(n, std::memory_order_relaxed);
        // Every curve is applied again, so each one takes CurveVisible for the new count.
        for (int i = 0; i < ChartMaxCurves; ++i)
            applyCurve(i);
        curveQtyChanged();
        updateLegend();
        replot();
    }
    ListingRefresh();
    Realign();
}

void TZDChart::SetAxisQty(int n)
{
    n = std::clamp(n, 1, ChartMaxAxes);
    // layoutAxes runs only on a change; it shows or hides the axes and moves each curve to the
    // axis it is drawn on.
    if (n != m_axisQty) {
        m_axisQty = n;
        layoutAxes();
    }
    ListingRefresh();
    Realign();
}

void TZDChart::SetCurveColor(int i, uint32_t c)
{
    // The top byte is dropped: 0xFF1C46F0 is stored as 0x1C46F0.
    m_curveColor[static_cast<size_t>(i)] = c & 0xFFFFFF;
    applyCurve(i);
    replot();
    Realign();
}

void TZDChart::SetCurveStrength(int i, int w)
{
    // For example, 25 becomes 20 and -1 becomes 0, which draws no line.
    m_curveStrength[static_cast<size_t>(i)] = std::clamp(w, 0, MaxStrength);
    applyCurve(i);
    replot();
    Realign();
}

void TZDChart::SetCurveAxis(int i, int axis)
{
    m_curveAxis[static_cast<size_t>(i)] = std::clamp(axis, 1, ChartMaxAxes);
    applyCurve(i);
    replot();
    Realign();
}

int TZDChart::ShownAxisOf(int i) const
{
    // The stored axis is 1-based and the result is 0-based. A curve on an axis past the shown
    // count is drawn on the first axis: axis 3 with two axes shown gives 0.
    const int a = m_curveAxis[static_cast<size_t>(i)];
    return a <= m_axisQty ? a - 1 : 0;
}

std::string TZDChart::CurveSource(int i) const
{
    // An unused slot has no input and reads as an empty source.
    const TZDReceiver *in = CurveInput[static_cast<size_t>(i)];
    return in ? in->Source : std::string();
}

void TZDChart::SetCurveSource(int i, const std::string &text)
{
    TZDReceiver *in = CurveInput[static_cast<size_t>(i)];
    if (!in) return;
    // The input can be the chart itself; its source then goes through the element's own SetSource.
    if (in == this) {
        SetSource(text);
        return;
    }
    in->Source = CutText(text, MaxSourceLength);
    SourceChanged();
    Realign();
}

std::string TZDChart::ControlSource() const
{
    return Control ? Control->Source : std::string();
}

void TZDChart::SetControlSource(const std::string &text)
{
    if (Control) Control->Source = CutText(text, MaxSourceLength);
}

void TZDChart::applyCurve(int i)
{
    QCPAbstractPlottable *s = m_series[static_cast<size_t>(i)];
    // Before its series exists a curve has nothing to style; setSeries applies the style once the
    // series is set.
    if (!s) return;
    const int width = m_curveStrength[static_cast<size_t>(i)];
    QPen pen(ZDColor(m_curveColor[static_cast<size_t>(i)]));
    pen.setWidth(width);
    // A width of 0 switches the pen off but leaves the series visible.
    if (width == 0) pen.setStyle(Qt::NoPen);
    s->setPen(pen);
    s->setVisible(CurveVisible(i));
    // While the axis slot is still empty, the curve keeps the value axis it had.
    if (QCPAxis *ax = m_yAxes[static_cast<size_t>(ShownAxisOf(i))]) s->setValueAxis(ax);
}

int TZDChart::MarkDecimals(double value, double step)
{
    // A step that is not positive (NaN included) or a value that is not finite gets the maximum
    // number of decimals.
    if (!(step > 0) || !std::isfinite(value)) return MaxShownDecimals;
    // The decimals the step itself needs, and up to two more when marks fall on them
    // exactly (2.5, 0.125); a step like 10/3 is shown to one place past its own.
    const int base = std::max(0, static_cast<int>(std::ceil(-std::log10(step))));
    // Worked example with step 0.5: base is ceil(0.301) = 1. For value 2.5, d = 0 leaves 0.5 over,
    // while d = 1 gives exactly 25, so 1 is returned.
    for (int d = 0; d <= base + 2 && d <= MaxShownDecimals; ++d) {
        const double scale = std::pow(10.0, d);
        const double scaled = value * scale;
        // Noise is measured against the step: tiny values on a tiny step still count.
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * step * scale) return d;
    }
    // When no tried place fits, one place past the step's own is used.
    return base + 1;
}

std::string TZDChart::MarkText(double value, double step0, double step, const TChartAxis &axis)
{
    bool ok = false;
    // Rounded to what the step can tell apart: cutting 6.6666666667 would show 6.6
    // and a long tail of digits would run the marks into each other.
    const int needed = MarkDecimals(value, step);
    // Rounding is done only below the maximum; at the maximum the text is left as it is for
    // LimitDecimals.
    if (needed < MaxShownDecimals) {
        const double scale = std::pow(10.0, needed);
        value = std::round(value * scale) / scale;
    }
    if (value == 0) value = 0; // no "-0" for a mark next to zero
    const std::string text = FloatToStrOk(value, ok);
    if (!ok) return {};
    // DecadeExponent of step0/step adds decimals to the axis's own; a negative result counts as
    // none.
    int extra = step > 0 ? DecadeExponent(step0 / step) : 0;
    if (extra < 0) extra = 0;
    // For example, axis.Decimal 1 plus 1 extra shows 2 places, capped at MaxShownDecimals.
    const int decimals = std::min(axis.Decimal + extra, MaxShownDecimals);
    return LimitDecimals(text, decimals, axis.FixDecimal);
}

void TZDChart::applyAxis(QCPAxis *ax, const TChartAxis &s, TFixedIntervalChartSource &ticker)
{
    // At least one interval, even when the spacing is 0.
    ticker.Intervals = std::max(1, s.Spacing);
    ax->setLabel(s.ShowLabel ? QStr(s.Titel) : QString());
    const QColor c = ZDColor(s.Color);
    ax->setBasePen(QPen(c));
    ax->setTickPen(QPen(c));
    ax->setSubTickPen(QPen(c));
    ax->setTickLabelFont(FontOfDesc(s.ScaleFont));
    ax->setTickLabelColor(ZDColor(s.ScaleFont.Color));
    ax->setLabelFont(FontOfDesc(s.TitelFont));
    ax->setLabelColor(ZDColor(s.TitelFont.Color));
}

void TZDChart::layoutAxes()
{
    QCPAxisRect *rect = Plot->axisRect();
    for (int n = 0; n < ChartMaxAxes; ++n) {
        const TChartAxis &s = m_axis[static_cast<size_t>(n)];
        // Every axis slot is built, shown or not, so a curve assigned to any axis always has one
        // to attach to.
        QCPAxis *&ax = m_yAxes[static_cast<size_t>(n)];
        const QCPAxis::AxisType side = s.Left ? QCPAxis::atLeft : QCPAxis::atRight;
        if (!ax || ax->axisType() != side) {
            // An axis keeps its side for life: a new one replaces it.
            QCPAxis *old = ax;
            ax = rect->addAxis(side);
            ax->setTicker(m_yTickers[static_cast<size_t>(n)]);
            m_yTickers[static_cast<size_t>(n)]->SetAxis(ax);
            // Only the first axis draws grid lines.
            ax->grid()->setVisible(n == 0);
            // Curves are moved to the replacement axis before the old one is removed, so no curve
            // is left pointing at a removed axis.
            for (QCPAbstractPlottable *p : m_series)
                if (p && p->valueAxis() == old) p->setValueAxis(ax);
            if (old) rect->removeAxis(old);
        }
        TFixedIntervalChartSource &t = *m_yTickers[static_cast<size_t>(n)];
        t.Min = s.Min;
        t.Max = s.Max;
        applyAxis(ax, s, t);
        ax->setVisible(n < m_axisQty);
        m_settingView = true;
        ax->setRange(s.Min, s.Max);
        m_settingView = false;
    }
    // Wheel zoom acts on the x axis and on the shown y axes only.
    QList<QCPAxis *> zoomAxes{Plot->xAxis};
    for (int n = 0; n < m_axisQty; ++n)
        zoomAxes << m_yAxes[static_cast<size_t>(n)];
    rect->setRangeZoomAxes(zoomAxes);
    for (int i = 0; i < ChartMaxCurves; ++i)
        applyCurve(i);
    replot();
}

void TZDChart::applyXAxis()
{
    applyAxis(Plot->xAxis, m_xAxis, *m_xTicker);
    replot();
}

void TZDChart::axisSettingsChanged(int n)
{
    // A negative n selects the x axis.
    TChartAxis &a = n < 0 ? m_xAxis : m_axis[static_cast<size_t>(n)];
    // Settings are brought back into range before use: a spacing of 0 becomes 1, and the top byte
    // of the colour is dropped.
    a.Spacing = std::clamp(a.Spacing, 1, 1000);
    a.Decimal = std::clamp(a.Decimal, 0, MaxShownDecimals);
    a.Color &= 0xFFFFFF;
    if (n < 0)
        applyXAxis();
    else
        layoutAxes();
    Realign();
}

void TZDChart::setXRange(double lo, double hi)
{
    m_settingView = true;
    Plot->xAxis->setRange(lo, hi);
    m_settingView = false;
}

void TZDChart::Unzoom()
{
    m_zoomed = false;
    // The y axes get their stored ranges back; the x range is not set here.
    layoutAxes();
}

void TZDChart::redrawIfShown()
{
    // A hidden chart is not repainted; the flag makes showEvent repaint it once it is shown.
    if (isVisible()) {
        replot();
        m_redrawOnShow = false;
    } else {
        m_redrawOnShow = true;
    }
}

void TZDChart::showEvent(QShowEvent *event)
{
    TZDElement::showEvent(event);
    if (m_redrawOnShow) {
        m_redrawOnShow = false;
        replot();
    }
}

void TZDChart::replot()
{
    // A readout that stays under a resting mouse follows new data and settings.
    if (m_cursor && m_cursor->Visible()) ShowCursorAt(m_cursor->Mouse());
    Plot->replot(QCustomPlot::rpQueuedReplot);
}

// ---- look ------------------------------------------------------------------------

void TZDChart::SetUnit(const std::string &text)
{
    // The unit is cut to at most 10 characters.
    Unit = CutText(text, MaxUnitLength);
    NameChanged();
    Realign();
}

void TZDChart::SetShowName(bool on)
{
    ShowName = on;
    NameChanged();
    Realign();
}

void TZDChart::SetShowUnit(bool on)
{
    ShowUnit = on;
    NameChanged();
    Realign();
}

void TZDChart::SetFont(const TFontDesc &font)
{
    m_font = font;
    for (QLabel *label : {NameLabel, UnitLabel})
        SetLabelFont(label, font);
    Realign();
}

void TZDChart::SetCurveBackColor(uint32_t c)
{
    m_curveBackColor = c & 0xFFFFFF;
    Plot->axisRect()->setBackground(QBrush(ZDColor(m_curveBackColor)));
    replot();
    Realign();
}

void TZDChart::SetBckGndColor(uint32_t color)
{
    TZDElement::SetBckGndColor(color);
    // The element's background colour also becomes the plot's outer background, which would
    // otherwise cover it.
    Plot->setBackground(QBrush(ZDColor(color)));
    replot();
}

void TZDChart::NameChanged()
{
    // Before the labels are made this does nothing.
    if (!NameLabel) return;
    updateLegend();
    NameLabel->setText(ShowName ? QStr(Denom) : QString());
    UnitLabel->setText(ShowUnit ? QStr(Unit) : QString());
    layoutChildren();
}

void TZDChart::PanelResize()
{
    layoutChildren();
}

void TZDChart::LangUpdate()
{
    NameChanged();
    m_pausedNote->setText(QResStr("uzdtimechart.spaused", "Angehalten"));
    replot();
}

void TZDChart::layoutChildren()
{
    if (!Plot) return;
    const int fw = FrameWidth;
    const int w = std::max(0, width() - 2 * fw);
    // Worked example at 300x200 with frame 1: w = 298; with the row shown, top = 19 and the plot
    // is 298x180 at (1,19).
    const bool row = ShowName || ShowUnit;
    const int top = fw + (row ? RowHeight : 0);
    // The name takes the left half and the unit the right half; a label that is not shown still
    // keeps its place.
    NameLabel->setGeometry(fw + 2, fw, w / 2, RowHeight);
    UnitLabel->setGeometry(fw + w / 2, fw, w / 2 - 2, RowHeight);
    NameLabel->setVisible(ShowName);
    UnitLabel->setVisible(ShowUnit);
    Plot->setGeometry(fw, top, w, std::max(0, height() - top - fw));
}

// ---- fields ----------------------------------------------------------------------

namespace chartfield
{
namespace
{
const TChartAxis &axisOf(const C &c, int n)
{
    // A negative n selects the x axis.
    return n < 0 ? c.XAxisSettings() : c.AxisSettings(n);
}
template <class T, T TChartAxis::*M> TZDField<C, T> axisField(int n, std::string key)
{
    // The getter reads member M of the axis; the setter passes its change through EditAxis instead
    // of writing the member directly.
    return Field<T, C>(
        std::move(key), [n](const C &c) { return axisOf(c, n).*M; },
        [n](C &c, const T &v) { c.EditAxis(n, [&v](TChartAxis &a) { a.*M = v; }); });
}
} // namespace

TZDField<C, std::string> CurveSource(int i, const std::string &prefix)
{
    // The key is the prefix followed by the 1-based curve number, so curve index 0 ends in "1".
    return Field<std::string, C>(
        prefix + std::to_string(i + 1), [i](const C &c) { return c.CurveSource(i); },
        [i](C &c, const std::string &v) { c.SetCurveSource(i, v); });
}
TZDField<C, uint32_t> CurveColor(int i)
{
    return Field<uint32_t, C>(
        "curve" + std::to_string(i + 1) + "Color", [i](const C &c) { return c.CurveColor(i); },
        [i](C &c, uint32_t v) { c.SetCurveColor(i, v); });
}
TZDField<C, int> CurveStrength(int i)
{
    return Field<int, C>(
        "curve" + std::to_string(i + 1) + "Strength",
        [i](const C &c) { return c.CurveStrength(i); },
        [i](C &c, int v) { c.SetCurveStrength(i, v); });
}
TZDField<C, int> CurveAxis(int i)
{
    // For curve index 0 the key is "curve1axis", with "axis" in lower case, unlike the Color and
    // Strength keys.
    return Field<int, C>(
        "curve" + std::to_string(i + 1) + "axis", [i](const C &c) { return c.CurveAxis(i); },
        [i](C &c, int v) { c.SetCurveAxis(i, v); });
}
const TZDField<C, int> &CurveQty()
{
    // The static local is built on the first call, and each later call returns that same field.
    static const auto f = Field<int, C>("curveQty", &C::CurveQty, &C::SetCurveQty);
    return f;
}
const TZDField<C, int> &AxisQty()
{
    static const auto f = Field<int, C>("axisQty", &C::AxisQty, &C::SetAxisQty);
    return f;
}
const TZDField<C, std::string> &Unit()
{
    static const auto f = Field<std::string, C>("unit", &C::Unit, &C::SetUnit);
    return f;
}
const TZDField<C, bool> &ShowName()
{
    static const auto f = Field<bool, C>("showName", &C::ShowName, &C::SetShowName);
    return f;
}
const TZDField<C, bool> &ShowUnit()
{
    static const auto f = Field<bool, C>("showUnit", &C::ShowUnit, &C::SetShowUnit);
    return f;
}
const TZDField<C, std::string> &ControlSource()
{
    static const auto f =
        Field<std::string, C>("controlSource", &C::ControlSource, &C::SetControlSource);
    return f;
}
const TZDField<C, TFontDesc> &Font()
{
    static const auto f = Field<TFontDesc, C>("font", &C::GetFont, &C::SetFont);
    return f;
}
const TZDField<C, uint32_t> &CurveBackColor()
{
    static const auto f =
        Field<uint32_t, C>("curveBackColor", &C::CurveBackColor, &C::SetCurveBackColor);
    return f;
}
TZDField<C, std::string> Titel(int n, std::string key)
{
    return axisField<std::string, &TChartAxis::Titel>(n, std::move(key));
}
TZDField<C, bool> ShowLabel(int n, std::string key)
{
    return axisField<bool, &TChartAxis::ShowLabel>(n, std::move(key));
}
TZDField<C, bool> Left(int n, std::string key)
{
    return axisField<bool, &TChartAxis::Left>(n, std::move(key));
}
TZDField<C, double> Min(int n, std::string key)
{
    return axisField<double, &TChartAxis::Min>(n, std::move(key));
}
TZDField<C, double> Max(int n, std::string key)
{
    return axisField<double, &TChartAxis::Max>(n, std::move(key));
}
TZDField<C, int> Spacing(int n, std::string key)
{
    return axisField<int, &TChartAxis::Spacing>(n, std::move(key));
}
TZDField<C, int> Decimal(int n, std::string key)
{
    return axisField<int, &TChartAxis::Decimal>(n, std::move(key));
}
TZDField<C, bool> FixDecimal(int n, std::string key)
{
    return axisField<bool, &TChartAxis::FixDecimal>(n, std::move(key));
}
TZDField<C, uint32_t> Color(int n, std::string key)
{
    return axisField<uint32_t, &TChartAxis::Color>(n, std::move(key));
}
TZDField<C, TFontDesc> ScaleFont(int n, std::string key)
{
    return axisField<TFontDesc, &TChartAxis::ScaleFont>(n, std::move(key));
}
TZDField<C, TFontDesc> TitelFont(int n, std::string key)
{
    return axisField<TFontDesc, &TChartAxis::TitelFont>(n, std::move(key));
}
} // namespace chartfield

std::string TZDChart::FormulaCaption(const TZDReceiver *f) const
{
    // The control channel is checked first, then the curve inputs, which are given 1-based
    // numbers; any other formula gets the base element's caption.
    if (f == Control)
        return ResStr("uzdtimechart.scontrol", "Steuerkanal");
    for (size_t i = 0; i < CurveInput.size(); ++i)
        if (CurveInput[i] == f)
            return ResStr("uzdtimechart.scurveinput", "Eingang Kurve") + " " + std::to_string(i + 1);
    return TZDElement::FormulaCaption(f);
}

std::vector<TFormulaPart> TZDChart::curveParts() const
{
    std::vector<TFormulaPart> parts;
    // Only the inputs of the curves in use are listed.
    for (int i = 0; i < CurveQty(); ++i)
        parts.push_back({CurveInput[static_cast<size_t>(i)], false});
    return parts;
}

// ---- run-mode tools --------------------------------------------------------------

void TZDChart::SetPaused(bool on)
{
    // Setting the same state again does nothing, so the view is not unzoomed twice.
    if (on == m_paused) return;
    m_paused = on;
    // The text is set each time, so the note follows the current language.
    m_pausedNote->setText(QResStr("uzdtimechart.spaused", "Angehalten"));
    m_pausedNote->setVisible(on);
    if (!on) {
        // Back to the live view, which then takes what was stored meanwhile.
        Unzoom();
        releaseHeld();
    }
    replot();
}

QString TZDChart::PausedNote() const
{
    // The result is empty while the chart is not paused.
    return m_pausedNote->visible() ? m_pausedNote->text() : QString();
}

void TZDChart::SetCurveShown(int i, bool on)
{
    m_curveShown[static_cast<size_t>(i)] = on;
    applyCurve(i);
    updateLegend();
    // The readout is hidden, since its marks may belong to the curve that just changed.
    m_cursor->Hide();
    replot();
}

std::string TZDChart::CurveLabel(int i) const
{
    std::string label = CurveSource(i);
    // Without a source the label is numbered, for example "Kurve 2".
    if (label.empty())
        label = ResStr("uzdtimechart.scurvelabel", "Kurve") + " " + std::to_string(i + 1);
    return label;
}

void TZDChart::updateLegend()
{
    if (!Plot) return;
    for (int i = 0; i < ChartMaxCurves; ++i) {
        QCPAbstractPlottable *s = m_series[static_cast<size_t>(i)];
        if (!s) continue;
        s->setName(QStr(CurveLabel(i)));
        // Added in curve order: the curves in use are always the first ones.
        if (i < CurveQty())
            s->addToLegend();
        else
            s->removeFromLegend();
        if (QCPPlottableLegendItem *item = Plot->legend->itemWithPlottable(s))
            item->setTextColor(CurveShown(i) ? QColor(Qt::black) : HiddenCurveText);
    }
    // The legend is wanted only when two or more curves are in use.
    Plot->SetLegendWanted(CurveQty() >= 2);
}

bool TZDChart::SaveImage(const QString &path)
{
    // The readout is hidden so that it does not appear in the saved image.
    m_cursor->Hide();
    // The suffix alone picks the format, ignoring case: ".PDF" saves a PDF, and any other suffix,
    // ".jpg" included, saves a PNG.
    if (QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) == 0)
        return Plot->savePdf(path);
    return Plot->savePng(path);
}

void TZDChart::ShowCursorAt(QPointF pixel)
{
    IZDHost *host = ZDHost();
    QCPLegend *legend = Plot->legend;
    const bool overLegend = legend->realVisibility() && legend->selectTest(pixel, false) >= 0;
    // No readout in edit mode, over the legend, or outside the axis rectangle.
    if ((host && host->InEditMode()) || overLegend ||
        !Plot->axisRect()->rect().contains(pixel.toPoint())) {
        m_cursor->Hide();
        return;
    }
    // lineX starts as NaN; fillCursor may set it.
    double lineX = std::numeric_limits<double>::quiet_NaN();
    std::vector<TCursorMark> marks;
    QStringList lines;
    fillCursor(pixel, lineX, marks, lines);
    m_cursor->Show(pixel, lineX, marks, lines);
}

void TZDChart::buildMenu()
{
    m_menu = new QMenu(this);
    // One action both pauses and resumes; showMenu sets its text to match the state.
    m_pauseAction = m_menu->addAction(QString(), this, [this] { SetPaused(!Paused()); });
    m_menu->addSeparator();
    m_imageAction = m_menu->addAction(QString(), this, &TZDChart::saveImageAs);
    m_dataAction = m_menu->addAction(QString(), this, &TZDChart::saveDataAs);
}

void TZDChart::showMenu(QPoint pos)
{
    // There is no menu in edit mode.
    if (ZDHost() && ZDHost()->InEditMode()) return;
    m_cursor->Hide();
    // Texts set at each opening, so they follow the language and the pause.
    m_pauseAction->setText(Paused() ? QResStr("uzdtimechart.sresume", "Fortsetzen")
                                    : QResStr("uzdtimechart.spause", "Anhalten"));
    m_imageAction->setText(QResStr("uzdtimechart.ssaveimage", "Bild speichern…"));
    m_dataAction->setText(QResStr("uzdtimechart.ssavedata", "Daten speichern…"));
    m_menu->popup(Plot->mapToGlobal(pos));
}

namespace
{
// A file name in the project's folder after the chart's name.
QString defaultExportName(const std::string &denom, const char *suffix)
{
    std::string name = denom.empty() ? "chart" : denom;
    // Slashes become underscores so that the name cannot reach into subfolders: "a/b" gives
    // "a_b.png".
    std::replace(name.begin(), name.end(), '/', '_');
    return QStr(ProjectPath() + name + suffix);
}

void reportSaveError(QWidget *parent, const QString &title)
{
    QMessageBox::warning(
        parent, title,
        QResStr("uzdtimechart.ssavefailed", "Die Datei konnte nicht gespeichert werden."));
}
} // namespace

void TZDChart::saveImageAs()
{
    const QString title = QResStr("uzdtimechart.ssaveimage", "Bild speichern…");
    const QString png = QResStr("uzdtimechart.spngfiles", "PNG-Bild (*.png)");
    const QString pdf = QResStr("uzdtimechart.spdffiles", "PDF-Dokument (*.pdf)");
    QString filter = png;
    QString path = QFileDialog::getSaveFileName(this, title, defaultExportName(Denom, ".png"),
                                                png + ";;" + pdf, &filter);
    if (path.isEmpty()) return;
    // A name typed without a suffix gets one from the chosen filter.
    if (QFileInfo(path).suffix().isEmpty()) path += filter == pdf ? ".pdf" : ".png";
    if (!SaveImage(path)) reportSaveError(this, title);
}

void TZDChart::saveDataAs()
{
    const QString title = QResStr("uzdtimechart.ssavedata", "Daten speichern…");
    const QString csv = QResStr("uzdtimechart.scsvfiles", "CSV-Datei (*.csv)");
    QString path = QFileDialog::getSaveFileName(this, title, defaultExportName(Denom, ".csv"), csv);
    if (path.isEmpty()) return;
    // A name typed without a suffix gets ".csv".
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    if (!SaveData(path)) reportSaveError(this, title);
}
