// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDTimeChart.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "qtedge/uQtEdge.h"

namespace
{
using D = TZDTimeChart;
// The sample period is clamped to between one millisecond and one day in seconds.
constexpr double MinPeriod = 0.001;
constexpr double MaxPeriod = 86400;

// Date and time marks whose format follows the step between them.
class TChartDateTicker final : public QCPAxisTickerDateTime
{
protected:
    // The step is stored here so that the labels made after it are formatted for it.
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override
    {
        m_step = tickStep;
        return QCPAxisTickerDateTime::createTickVector(tickStep, range);
    }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        return keyToDateTime(tick).toString(format());
    }

private:
    QString format() const
    {
        constexpr double day = 86400;
        // The coarser the step, the coarser the format: a 30 s step gives "mm.ss", a 7200 s step
        // "dd. hh:00".
        if (m_step < 1) return QResStr("uzdtimechart.sdfmsec", "s.zzz");
        if (m_step < 60) return QResStr("uzdtimechart.sdfsec", "mm.ss");
        if (m_step < 3600) return QResStr("uzdtimechart.sdfmin", "hh:mm");
        if (m_step < day) return QResStr("uzdtimechart.sdfhour", "dd. hh:00");
        if (m_step < 7 * day) return QResStr("uzdtimechart.sdfday", "dd.MM.");
        if (m_step < 28 * day) return QResStr("uzdtimechart.sdfweek", "dd.MM.");
        if (m_step < 365 * day) return QResStr("uzdtimechart.sdfmonth", "MM.yyyy");
        return QResStr("uzdtimechart.sdfyear", "yyyy");
    }

    double m_step = 1;
};

// The red of a part that cannot run (0x00BBGGRR), as on a port box whose connect failed.
constexpr uint32_t SamplingFaultRed = 0x0000FF;

// The last sampling fault told on the terminal (GUI thread); empty after a good start.
std::string g_lastSamplingFault;

// Seconds since the epoch, with milliseconds as the fraction.
double nowSeconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

const auto fPeriod = Field<double, D>("dutycycle", &D::SamplePeriod, &D::SetSamplePeriod);
const auto fUseTimeDate = Field<bool, D>("useTimeDate", &D::UseTimeDate, &D::SetUseTimeDate);
} // namespace

TZDTimeChart::TZDTimeChart(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    Listens = false;
    Denom = ResStr("uzdtimechart.stcdenom", "Zeitdiagramm");
    Control->TypeString = "ZDTimeChCntrlCH";
    // Curve 0 is the chart's own formula; the other curves are extra receivers held in CurveInput
    // by index.
    CurveInput[0] = this;
    for (int i = 1; i < ChartMaxCurves; ++i) {
        // The curves are sampled by the chart's clock, never by arriving values.
        TZDReceiver *curve = AddFormula(false);
        curve->InputKind = ikFormula;
        curve->Listens = false;
        curve->TypeString = "ZDTimeChrtCH" + std::to_string(i + 1);
        CurveInput[static_cast<size_t>(i)] = curve;
    }
    for (int i = 0; i < ChartMaxCurves; ++i) {
        // A graph is made for every possible curve, not just those in use, and setSeries ties
        // graph i to curve i.
        QCPGraph *g = Plot->addGraph(Plot->xAxis, Plot->yAxis);
        g->setAdaptiveSampling(true);
        setSeries(i, g);
    }
    m_dateTicker = QSharedPointer<TChartDateTicker>::create();
    // Axis -1 is the time axis; it starts as a 20 s window with spacing 4.
    EditAxis(-1, [](TChartAxis &a) {
        a.Titel = "t/s";
        a.Min = 0;
        a.Max = 20;
        a.Spacing = 4;
    });
    layoutAxes();
    Ticker = std::make_unique<TCompareTimer>();
    // The ticker takes milliseconds: a period of 0.5 s gives 500.
    Ticker->SetInterval(static_cast<int>(std::lround(SamplePeriod() * 1000)));
    Ticker->SetOnTick([this](int64_t ms) { SampleTick(ms); });
    RestartTimeAxis();

    CyclicRefresh = true;
    SetWantsConnectNotify(true);
    NameChanged();
}

TZDTimeChart::~TZDTimeChart()
{
    // The tick thread samples through the members below; it ends before they go.
    Ticker->Stop();
}

// ---- sampling (tick thread) ------------------------------------------------------

void TZDTimeChart::SampleTick(int64_t)
{
    // Runs on the tick thread: it recalculates each curve, builds one row of time plus values and
    // puts it into the buffer for the GUI thread.
    TTerminal &hub = Terminal();
    // A sample's time is the sum of the periods, the same count the window follows;
    // the ticker's own clock, late when the machine is busy, would drift from it.
    const int64_t count = m_samples.fetch_add(1, std::memory_order_relaxed) + 1;
    double row[ChartMaxCurves + 1];
    hub.Recalculate(this);
    // With time and date the key is the wall clock; otherwise it is count times period, e.g. the
    // fifth sample at 0.2 s gives 1.0 s.
    row[0] = UseTimeDate() ? nowSeconds() : static_cast<double>(count) * SamplePeriod();
    row[1] = Value();
    const int n = CurveQty();
    for (int i = 1; i < n; ++i) {
        TZDReceiver *curve = CurveInput[static_cast<size_t>(i)];
        hub.Recalculate(curve);
        row[i + 1] = curve->Value();
    }
    // Columns of curves not in use are zeroed so the row holds no stale stack values.
    for (int i = n + 1; i <= ChartMaxCurves; ++i)
        row[i] = 0;
    Buffer->Put(row);
    // The refresh tick drains the buffer only for a changed chart, and a first curve
    // that does not compile never sets its value: the row itself is the change.
    SetChanged(true);
}

double TZDTimeChart::Elapsed() const
{
    // The same count as the sample keys, so the window moves exactly with the data: 50 samples at
    // 0.1 s give 5 s.
    return static_cast<double>(m_samples.load(std::memory_order_relaxed)) * SamplePeriod();
}

// ---- drawing (GUI thread) --------------------------------------------------------

void TZDTimeChart::Refresh()
{
    TZDReceiver::Refresh();
    // Rows are drained only after Swap reports new ones; without them only the window scroll and
    // redraw run.
    if (Buffer->Swap()) {
        const int width = Buffer->Width();
        // The buffer may be narrower than the curve count, so no more columns are read than it
        // holds.
        const int n = std::min(CurveQty(), width - 1);
        const int rows = Buffer->ReadCount();
        std::array<QVector<double>, ChartMaxCurves> values;
        QVector<double> keys;
        keys.reserve(rows);
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)].reserve(rows);
        const double *row = nullptr;
        while (Buffer->Get(row)) {
            keys.push_back(row[0]);
            for (int i = 0; i < n; ++i)
                values[static_cast<size_t>(i)].push_back(row[i + 1]);
        }
        for (int i = 0; i < n; ++i) {
            // A curve without a valid formula only repeats a stale value: its points
            // keep the time but leave a gap instead of a line.
            if (!CurveInput[static_cast<size_t>(i)]->SourceOk)
                values[static_cast<size_t>(i)].fill(std::numeric_limits<double>::quiet_NaN());
            // While paused, new points go to m_held instead of the graph, so the drawn picture
            // stays still; releaseHeld adds them later.
            if (Paused()) {
                QVector<QCPGraphData> &held = m_held[static_cast<size_t>(i)];
                for (int r = 0; r < keys.size(); ++r)
                    held.push_back({keys[r], values[static_cast<size_t>(i)][r]});
                // The same bound as the drawn points: what would go on adding them.
                while (held.size() > MaxPoints)
                    held.remove(0, PointChunk);
                continue;
            }
            QCPGraph *g = Graph(i);
            // The keys come in time order, so they are added as already sorted.
            g->addData(keys, values[static_cast<size_t>(i)], true);
            auto data = g->data();
            // The oldest points are dropped in blocks of PointChunk until at most MaxPoints
            // remain.
            while (data->size() > MaxPoints)
                data->removeBefore((data->constBegin() + PointChunk)->key);
        }
    }
    // The window is checked on every refresh, not only when rows arrive.
    scrollWindow();
    if (!Paused()) redrawIfShown();
}

void TZDTimeChart::scrollWindow()
{
    // The window jumps by whole widths once the samples reach its right edge; a
    // window the user zoomed into stays put and catches up when the zoom is reset.
    const double elapsed = Elapsed();
    if (Zoomed() || Paused()) {
        // While zoomed or paused the shift is only counted: with window 0..20, elapsed 21 makes
        // PendingShift 20, elapsed 41 makes it 40; once unzoomed the window jumps to 40..60 in one
        // step.
        if (elapsed > PendingShift + WindowMax) PendingShift += WindowWidth;
    } else {
        double s = PendingShift;
        PendingShift = 0;
        if (elapsed > s + WindowMax) s += WindowWidth;
        if (s > 0) SetTimeWindow(WindowMin + s, WindowMax + s);
    }
}

void TZDTimeChart::releaseHeld()
{
    for (int i = 0; i < ChartMaxCurves; ++i) {
        QVector<QCPGraphData> &held = m_held[static_cast<size_t>(i)];
        if (held.isEmpty()) continue;
        auto data = Graph(i)->data();
        // Held points are later than the drawn ones, so they are added as sorted and then trimmed
        // like any other.
        data->add(held, true);
        held.clear();
        while (data->size() > MaxPoints)
            data->removeBefore((data->constBegin() + PointChunk)->key);
    }
    scrollWindow();
    replot();
}

void TZDTimeChart::SetTimeWindow(double min, double max)
{
    WindowMin = min;
    WindowMax = max;
    // The window is kept in seconds from the start; with time and date the axis shows epoch
    // seconds, so StartTime is added to whole-second offsets.
    if (UseTimeDate()) {
        setXRange(StartTime + std::round(min), StartTime + std::round(max));
    } else {
        setXRange(min, max);
        xTicker()->Min = min;
        xTicker()->Max = max;
    }
}

void TZDTimeChart::RestartTimeAxis()
{
    // The ticker's schedule starts again with the time axis.
    if (Ticker) Ticker->Reset();
    StartTime = nowSeconds();
    m_samples.store(0, std::memory_order_relaxed);
    PendingShift = 0;
    // Samples count from zero again and the window goes back to the configured x range.
    SetTimeWindow(XAxisSettings().Min, XAxisSettings().Max);
}

void TZDTimeChart::Unzoom()
{
    TZDChart::Unzoom();
    // After the base unzoom the range returns to the scrolled time window, not the configured one.
    SetTimeWindow(WindowMin, WindowMax);
    replot();
}

int TZDTimeChart::PointCount(int i) const
{
    // Points held while paused count too, though they are not yet drawn.
    return Graph(i)->data()->size() + static_cast<int>(m_held[static_cast<size_t>(i)].size());
}

QCPRange TZDTimeChart::PointKeys(int i) const
{
    // From the keys alone: a curve without a valid formula has times but no values.
    const auto data = Graph(i)->data();
    // An empty graph gives an empty range; held points are not included.
    if (data->isEmpty()) return {};
    return {data->constBegin()->key, (data->constEnd() - 1)->key};
}

void TZDTimeChart::ClearPoints()
{
    for (int i = 0; i < ChartMaxCurves; ++i) {
        Graph(i)->data()->clear();
        m_held[static_cast<size_t>(i)].clear();
    }
    replot();
}

QCPGraph *TZDTimeChart::Graph(int i) const
{
    return static_cast<QCPGraph *>(series(i));
}

// ---- commands and state ----------------------------------------------------------

void TZDTimeChart::Command(int code)
{
    if (code == cmdClear) {
        ClearPoints();
    } else if (code == cmdReset) {
        // The first Refresh drains rows already buffered so that ClearPoints removes them too; the
        // second runs the scroll and redraw on the emptied chart.
        Ticker->Reset();
        RestartTimeAxis();
        Refresh();
        ClearPoints();
        Refresh();
    }
}

void TZDTimeChart::ResetValue()
{
    TZDElement::ResetValue();
    Ticker->Reset();
    Refresh();
    ClearPoints();
    RestartTimeAxis();
    layoutAxes();
}

void TZDTimeChart::ConnectNotify()
{
    // The period is read again at connect, and in time and date mode the start time becomes the
    // moment of connecting.
    Ticker->SetInterval(static_cast<int>(std::lround(SamplePeriod() * 1000)));
    if (UseTimeDate()) RestartTimeAxis();
    if (Ticker->SetRunning(true)) {
        // A good start clears the last fault, so the same failure later is told again.
        g_lastSamplingFault.clear();
    } else {
        showSamplingFault(Ticker->StartError());
    }
}

void TZDTimeChart::DisconnectNotify()
{
    Ticker->SetRunning(false);
    // Only a chart that showed a fault restores its earlier tooltip and frame.
    if (m_samplingFault) {
        m_samplingFault = false;
        setToolTip(m_toolTipBeforeFault);
        ShowNormalFrame();
    }
}

void TZDTimeChart::showSamplingFault(const std::string &reason)
{
    const std::string text = ResStr("uzdtimechart.snosampling", "Abtastung kann nicht starten: ")
                             + reason;
    // A thousand charts failing for one cause make one line, not a thousand.
    if (text != g_lastSamplingFault) {
        g_lastSamplingFault = text;
        std::fprintf(stderr, "%s: %s\n", Denom.c_str(), text.c_str());
        std::fflush(stderr);
        if (ZDHost()) ZDHost()->ShowNotice(Denom + ": " + text);
    }
    // The tooltip is saved only on the first fault, so repeated faults do not save the fault text
    // as the one to restore.
    if (!m_samplingFault) m_toolTipBeforeFault = toolTip();
    m_samplingFault = true;
    setToolTip(QString::fromStdString(text));
    showFault();
}

void TZDTimeChart::showFault()
{
    // Called after the frame is drawn normally or for the compile state, so the fault red is not
    // painted over.
    if (m_samplingFault) FrameShape->SetPenColor(SamplingFaultRed);
}

void TZDTimeChart::SetSamplePeriod(double seconds)
{
    // NaN is ignored, since it would pass through clamp.
    if (std::isnan(seconds)) return;
    const double v = std::clamp(seconds, MinPeriod, MaxPeriod);
    // Elapsed counts samples of one period; a new period starts a new count.
    const double elapsed = Elapsed();
    m_samplePeriod.store(v, std::memory_order_relaxed);
    m_samples.store(static_cast<int64_t>(std::llround(elapsed / v)), std::memory_order_relaxed);
    Ticker->SetInterval(static_cast<int>(std::lround(v * 1000)));
    Realign();
}

void TZDTimeChart::SetUseTimeDate(bool on)
{
    if (on == UseTimeDate()) return;
    m_useTimeDate.store(on, std::memory_order_relaxed);
    // Keys change meaning between seconds from the start and epoch seconds, so the old points are
    // dropped.
    ClearPoints();
    Ticker->Reset();
    Plot->xAxis->setTicker(on ? m_dateTicker : xTicker().staticCast<QCPAxisTicker>());
    RestartTimeAxis();
    replot();
    Realign();
}

void TZDTimeChart::applyXAxis()
{
    TZDChart::applyXAxis();
    const TChartAxis &x = XAxisSettings();
    WindowWidth = x.Max - x.Min;
    // A new range moves the window, not the time: the window takes the new range,
    // shifted by whole widths to where the samples have got to.
    const double elapsed = Elapsed();
    double shift = 0;
    // The positive width guards the division: range 0..20 with 45 s elapsed gives a shift of
    // ceil(25 / 20) * 20 = 40, so the window 40..60.
    if (WindowWidth > 0 && elapsed > x.Max)
        shift = std::ceil((elapsed - x.Max) / WindowWidth) * WindowWidth;
    PendingShift = 0;
    SetTimeWindow(x.Min + shift, x.Max + shift);
    replot();
}

void TZDTimeChart::curveQtyChanged()
{
    // One column for the time plus one per curve in use.
    Buffer->SetWidth(CurveQty() + 1);
}

void TZDTimeChart::LangUpdate()
{
    TZDChart::LangUpdate();
}

TCompileState TZDTimeChart::CompileState() const
{
    return CompileStateOf(curveParts());
}

void TZDTimeChart::ShowCompileState()
{
    TZDElement::ShowCompileState();
    showFault();
}

void TZDTimeChart::ShowNormalFrame()
{
    TZDChart::ShowNormalFrame();
    showFault();
}

// ---- readout and export ------------------------------------------------------------

QString TZDTimeChart::timeText(double t) const
{
    if (UseTimeDate())
        return QDateTime::fromMSecsSinceEpoch(std::llround(t * 1000))
            .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
    // Samples come at most every millisecond.
    return QStr(ChartNumberText(std::round(t * 1000) / 1000));
}

void TZDTimeChart::fillCursor(QPointF pixel, double &lineX, std::vector<TCursorMark> &marks,
                              QStringList &lines) const
{
    const double t = Plot->xAxis->pixelToCoord(pixel.x());
    lineX = pixel.x();
    lines << (UseTimeDate() ? timeText(t) : QStringLiteral("t = %1 s").arg(timeText(t)));
    for (int i = 0; i < ChartMaxCurves; ++i) {
        if (!CurveVisible(i)) continue;
        const QCPGraph *g = Graph(i);
        // Each visible curve shows its sample at or before the cursor time, or "-" when there is
        // none.
        const int at = SampleAtOrBefore(*g->data(), t);
        QString value = QStringLiteral("-");
        if (at >= 0) {
            const QCPGraphData &d = *(g->data()->constBegin() + at);
            value = QStr(ChartNumberText(d.value));
            // Only finite values get a mark, so the NaN points of a curve without a valid formula
            // show text but no dot.
            if (std::isfinite(d.value))
                marks.push_back({QPointF(g->keyAxis()->coordToPixel(d.key),
                                         g->valueAxis()->coordToPixel(d.value)),
                                 g->pen().color()});
        }
        lines << QStr(CurveLabel(i)) + QStringLiteral(": ") + value;
    }
}

bool TZDTimeChart::SaveData(const QString &path) const
{
    TChartCsv csv;
    csv.Text(UseTimeDate() ? ResStr("uzdtimechart.scsvdatetime", "Datum und Uhrzeit")
                           : ResStr("uzdtimechart.scsvseconds", "Zeit/s"));
    std::vector<int> shown;
    for (int i = 0; i < ChartMaxCurves; ++i)
        if (CurveVisible(i)) shown.push_back(i);
    // One iterator per visible curve walks its points; only drawn points are written, not those
    // held while paused.
    std::vector<QCPGraphDataContainer::const_iterator> at, end;
    for (int i : shown) {
        csv.Text(CurveLabel(i));
        at.push_back(Graph(i)->data()->constBegin());
        end.push_back(Graph(i)->data()->constEnd());
    }
    csv.EndRow();
    // One row per time; a curve that has no sample at that time leaves its field empty.
    for (;;) {
        // Each row takes the smallest next key among the curves; infinity means every curve is
        // used up and ends the loop. Keys 1 and 2 on one curve and 2 on another give the rows 1
        // (value, empty) and 2 (value, value).
        double t = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] != end[k]) t = std::min(t, at[k]->key);
        if (std::isinf(t)) break;
        if (UseTimeDate())
            csv.Text(StdStr(timeText(t)));
        else
            csv.Number(t);
        for (size_t k = 0; k < at.size(); ++k) {
            if (at[k] != end[k] && at[k]->key == t) {
                csv.Number(at[k]->value);
                ++at[k];
            } else {
                csv.Empty();
            }
        }
        csv.EndRow();
    }
    return csv.Save(path);
}

// ---- descriptions ----------------------------------------------------------------

void TZDTimeChart::DescribeListing(TZDListing<D> &b)
{
    namespace cf = chartfield;
    using zdlist::T;
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.Titel(T("uzdtimechart.stctitel", "Zeitdiagramm"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(),
                      chartfield::ShowName());
    b.IntFeld(T("uzdtimechart.scurveqty", "Anzahl Kurven"), cf::CurveQty());
    chartlisting::CurveEntries(b);
    b.ZeichenUAuswahl(T("uzdcontrols.szdunit", "Einheit"), show, chartfield::Unit(),
                      chartfield::ShowUnit());
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.RealFeld(T("uzdtimechart.speriod", "Abtastperiode/Sek"), fPeriod);
    // Axis -1 is the time axis and axis 0 the value axis, both for the range here and for the
    // spacing below.
    b.RealPaar(T("uzdtimechart.stimescale", "Zeitskala X"), {"", "Min"}, {"", "Max"},
               cf::Min(-1, ""), cf::Max(-1, ""));
    b.RealPaar(T("uzdtimechart.svalscaley", "Werteskala Y"), {"", "Min"}, {"", "Max"},
               cf::Min(0, ""), cf::Max(0, ""));
    b.Titel(T("uzdtimechart.sspacing", "Skalenteilung"));
    b.IntDoppel(T("uzdtimechart.stimex", "Zeit X"), T("uzdtimechart.svaluey", "Wert Y"),
                cf::Spacing(-1, ""), cf::Spacing(0, ""));
    b.AuswahlFeld(T("uzdtimechart.stimedate", "Uhrzeit und Datum"), show, fUseTimeDate);
    TListingDesc &axes =
        chartlisting::AxisSettings(b, T("uzdtimechart.stimeaxis", "Einstellungen Zeitachse"),
                                   T("uzdtimechart.stimescale", "Zeitskala X"));
    b.SubLister(T("uzdtimechart.saxsettings", "Achseneinstellungen"), axes);
    b.SubLister(T("uzdtimechart.scontrol", "Steuerkanal"), chartlisting::ControlSettings(b));
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), chartfield::Font());
    b.Farbe(T("uzdtimechart.scurveback", "Kurvenhintergrund"), cf::CurveBackColor());
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        200, T("uzdtimechart.smchdescr",
               "Zeichnet bis zu 10 Kurven über der Zeit auf, solange die Schnittstellen "
               "verbunden sind. Alle Eingänge werden im Takt der Abtastperiode berechnet. Über "
               "den Steuerkanal löscht der Text 'Clear' alle Werte, 'Reset' löscht alle Werte "
               "und startet die Zeitachse neu."));
    b.Linie();
}

void TZDTimeChart::DescribeRecord(TZDRecord<D> &r)
{
    namespace cf = chartfield;
    // The curve count comes before the per-curve entries that depend on it.
    r.Add(zdfield::Denom(), cf::CurveQty());
    r.Add(cf::Curves<std::string>([](int i) { return cf::CurveSource(i, "source"); }),
          cf::Curves<uint32_t>(cf::CurveColor), cf::Curves<int>(cf::CurveStrength));
    r.Add(chartfield::Unit(), zdfield::Position(), zdfield::Size(), chartfield::ShowName(),
          chartfield::ShowUnit(), fPeriod, fUseTimeDate, cf::ControlSource(), chartfield::Font(),
          zdfield::BckGndColor(), cf::CurveBackColor(), zdfield::FrameColor(),
          zdfield::FrameWidth(), cf::Titel(-1, "xAxisTitle"), cf::ShowLabel(-1, "showXAchsLabel"),
          cf::Min(-1, "scaleTMin"), cf::Max(-1, "scaleTMax"), cf::Spacing(-1, "spacingX"),
          cf::Decimal(-1, "axisXDecimal"), cf::FixDecimal(-1, "axisXFixDecimal"),
          cf::Color(-1, "xAxisColor"), cf::ScaleFont(-1, "xAxisLabelFont"),
          cf::TitelFont(-1, "xAxisTitleFont"), cf::AxisQty());
    // The axis keys are added before each curve's axis choice, which refers to them.
    cf::AddAxisKeys(r);
    r.Add(cf::Curves<int>(cf::CurveAxis));
}
