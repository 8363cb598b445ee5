// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDXYChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "qtedge/uQtEdge.h"

namespace
{
using D = TZDXYChart;

// The key "sourceX" stores the chart's own Source, which is the X formula. "lineVisible" reads and
// writes the line style through LineVisible and SetLineVisible.
const auto fSourceX = Field<std::string, D>("sourceX", &D::Source, &D::SetSource);
const auto fLineVisible = Field<bool, D>("lineVisible", &D::LineVisible, &D::SetLineVisible);
} // namespace

// ---- Y formulas -------------------------------------------------------------------

void TXYCurveInput::SetValue(double number)
{
    TZDReceiver::SetValue(number);
    // From the first value set on, HasValue is true until ResetValue or ForgetValue clears the
    // flag again.
    m_calculated.store(true, std::memory_order_relaxed);
}

void TXYCurveInput::ResetValue()
{
    TZDReceiver::ResetValue();
    ForgetValue();
}

bool TXYCurveInput::HasValue() const
{
    // Example: a Y formula that reads no channel has ChannelDeps.Count() 0, so its curve takes a
    // point from the very first X value.
    return m_calculated.load(std::memory_order_relaxed) || ChannelDeps.Count() == 0;
}

// ---- the chart ---------------------------------------------------------------------

TZDXYChart::TZDXYChart(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    Listens = true;
    Denom = ResStr("uzdxychart.sxydenom", "XY-Diagramm");
    Control->TypeString = "ZDXYChControlCH";
    // All ChartMaxCurves inputs and curves are made here, not only CurveQty of them. SetValue and
    // Refresh use only the first CurveQty, and the others stay idle until the count grows.
    for (int i = 0; i < ChartMaxCurves; ++i) {
        auto *curve = AddFormula<TXYCurveInput>(false);
        curve->InputKind = ikFormula;
        curve->Listens = true;
        // Channel type names count from 1, so curve 0 is "ZDXYChrtCH1".
        curve->TypeString = "ZDXYChrtCH" + std::to_string(i + 1);
        CurveInput[static_cast<size_t>(i)] = curve;
        auto *c = new TXYCurve(Plot->xAxis, Plot->yAxis);
        setSeries(i, c);
    }
    // Lines end on whole pixels, so a curve's thinned path draws the same pixels as
    // the full one.
    Plot->setPlottingHint(QCP::phFastPolylines, true);
    // Axis index -1 is the X axis, the same index the listing uses for "Skala X". It starts at
    // 0..20.
    EditAxis(-1, [](TChartAxis &a) {
        a.Titel = "X";
        a.Min = 0;
        a.Max = 20;
    });
    layoutAxes();
    // Sets lines with no point marks on every curve, then replots and realigns.
    SetLineVisible(true);

    CyclicRefresh = true;
    NameChanged();
}

TZDXYChart::~TZDXYChart()
{
    // A delivering thread reads the Y instruments under HubLock in SetValue.
    UnlinkFormulas();
    // UnlinkFormulas runs first, and the pointers are cleared under HubLock. A SetValue already
    // holding the lock finishes with live inputs. One that comes after finds a null curve and
    // drops its row.
    std::lock_guard lock(Terminal().HubLock);
    CurveInput.fill(nullptr);
}

// ---- taking points (delivering thread) -------------------------------------------

void TZDXYChart::SetValue(double number)
{
    TZDElement::SetValue(number);
    const int n = CurveQty();
    // Row layout: row[0] is X and row[i+1] is curve i's Y. Fields past CurveQty stay 0.
    double row[ChartMaxCurves + 1] = {};
    row[0] = number;
    for (int i = 0; i < n; ++i) {
        const auto *curve = static_cast<const TXYCurveInput *>(CurveInput[static_cast<size_t>(i)]);
        // A missing curve drops the whole row, so no partial row reaches the buffer.
        if (!curve) return;
        // NaN: this curve has no Y yet and takes no point from this row.
        row[i + 1] = curve->HasValue() ? curve->Value() : std::numeric_limits<double>::quiet_NaN();
    }
    // The row waits in the buffer until Refresh on the GUI thread takes it after Swap.
    Buffer->Put(row);
}

// ---- drawing (GUI thread) --------------------------------------------------------

void TZDXYChart::Refresh()
{
    TZDReceiver::Refresh();
    // Swap returning false means no rows are waiting.
    if (!Buffer->Swap()) return;
    const int width = Buffer->Width();
    // A row holds Width values: X plus Width−1 Y values. Example: with CurveQty 3 but Width 3,
    // only 2 curves are read, so no field past the row is touched.
    const int n = std::min(CurveQty(), width - 1);
    const int rows = Buffer->ReadCount();
    std::array<QVector<QCPCurveData>, ChartMaxCurves> add;
    for (int i = 0; i < n; ++i)
        add[static_cast<size_t>(i)].reserve(rows);
    const double *row = nullptr;
    while (Buffer->Get(row)) {
        // Every row gets one t, shared by all curves. Example: rows get t 0, 1, 2. If curve 2 has
        // NaN in the second row, it keeps t 0 and 2. SaveData lines the curves up again by these
        // t.
        const double t = m_nextT++;
        for (int i = 0; i < n; ++i) {
            if (std::isnan(row[i + 1])) continue;
            // t is the curve's parameter, key is X and value is Y.
            add[static_cast<size_t>(i)].push_back(QCPCurveData(t, row[0], row[i + 1]));
        }
    }
    for (int i = 0; i < n; ++i) {
        QVector<QCPCurveData> &points = add[static_cast<size_t>(i)];
        if (Paused()) {
            QVector<QCPCurveData> &held = m_held[static_cast<size_t>(i)];
            held += points;
            // The same bound as the drawn points: what would go on adding them.
            while (held.size() > MaxPoints)
                held.remove(0, PointChunk);
        } else {
            addPoints(i, points);
        }
    }
    // A paused view is not redrawn; its points wait in m_held until releaseHeld.
    if (!Paused()) redrawIfShown();
}

void TZDXYChart::addPoints(int i, const QVector<QCPCurveData> &points)
{
    QCPCurve *c = Curve(i);
    auto data = c->data();
    // t only grows, so the new points are already sorted by t, which is the sort key of curve
    // data.
    data->add(points, true);
    while (data->size() > MaxPoints)
        data->removeBefore((data->constBegin() + PointChunk)->t);
    // A parametric curve is drawn point by point; past a few thousand points the
    // smoothing of its edges costs more than it shows.
    c->setAntialiased(data->size() < SmoothPoints);
}

void TZDXYChart::releaseHeld()
{
    for (int i = 0; i < ChartMaxCurves; ++i) {
        QVector<QCPCurveData> &held = m_held[static_cast<size_t>(i)];
        if (held.isEmpty()) continue;
        // Held points were taken after the drawn ones, so they keep the t order when appended.
        addPoints(i, held);
        held.clear();
    }
    replot();
}

int TZDXYChart::PointCount(int i) const
{
    // Counts points held during a pause as well as those drawn.
    return Curve(i)->data()->size() + static_cast<int>(m_held[static_cast<size_t>(i)].size());
}

QCPRange TZDXYChart::PointKeys(int i) const
{
    bool found = false;
    // The range covers X values of drawn points only; whether any were found is not passed on.
    return Curve(i)->data()->keyRange(found);
}

void TZDXYChart::ClearPoints()
{
    for (int i = 0; i < ChartMaxCurves; ++i) {
        // m_nextT keeps counting, so t still grows across a clear.
        Curve(i)->data()->clear();
        m_held[static_cast<size_t>(i)].clear();
    }
    replot();
}

TXYCurve *TZDXYChart::Curve(int i) const
{
    return static_cast<TXYCurve *>(series(i));
}

bool TZDXYChart::LineVisible() const
{
    // Reads curve 0 only, because SetLineVisible gives every curve the same style.
    return Curve(0)->lineStyle() == QCPCurve::lsLine;
}

void TZDXYChart::SetLineVisible(bool on)
{
    // Without lines the points themselves show.
    for (int i = 0; i < ChartMaxCurves; ++i) {
        Curve(i)->setLineStyle(on ? QCPCurve::lsLine : QCPCurve::lsNone);
        // Without lines, each point is drawn as a disc of size 3.
        Curve(i)->setScatterStyle(on ? QCPScatterStyle(QCPScatterStyle::ssNone)
                                     : QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
    }
    replot();
    Realign();
}

void TZDXYChart::setExtent()
{
    const TChartAxis &x = XAxisSettings();
    // The ticker and the visible X range both take the X axis settings' Min and Max.
    xTicker()->Min = x.Min;
    xTicker()->Max = x.Max;
    setXRange(x.Min, x.Max);
}

void TZDXYChart::Unzoom()
{
    TZDChart::Unzoom();
    // Puts the X range back to the configured scale after the base unzoom.
    setExtent();
    replot();
}

// ---- commands and state ----------------------------------------------------------

void TZDXYChart::Command(int code)
{
    if (code == cmdClear) {
        ClearPoints();
    } else if (code == cmdReset) {
        setExtent();
        // Refreshing before ClearPoints moves rows already in the buffer into the curves, so the
        // clear removes them too.
        Refresh();
        ClearPoints();
        Refresh();
    }
}

void TZDXYChart::ResetValue()
{
    // The Y formulas are reset with every instrument as well; the chart does it itself
    // so that its next points never depend on the order of the two.
    for (TZDReceiver *curve : CurveInput)
        if (curve) static_cast<TXYCurveInput *>(curve)->ForgetValue();
    TZDElement::ResetValue();
    Refresh();
    ClearPoints();
    setExtent();
    layoutAxes();
}

void TZDXYChart::applyXAxis()
{
    TZDChart::applyXAxis();
    setExtent();
    replot();
}

void TZDXYChart::curveQtyChanged()
{
    // One field for X plus one per curve, matching the row SetValue builds.
    Buffer->SetWidth(CurveQty() + 1);
}

std::string TZDXYChart::FormulaCaption(const TZDReceiver *f) const
{
    // The chart itself is the X formula.
    return f == this ? ResStr("uzdxychart.sxinput", "Eingang X") : TZDChart::FormulaCaption(f);
}

TCompileState TZDXYChart::CompileState() const
{
    std::vector<TFormulaPart> parts = curveParts();
    // The chart's own X formula goes first, ahead of the curves' parts, so its state is judged
    // along with theirs.
    parts.insert(parts.begin(), {this, true});
    return CompileStateOf(parts);
}

// ---- readout and export ------------------------------------------------------------

void TZDXYChart::fillCursor(QPointF pixel, double &, std::vector<TCursorMark> &marks,
                            QStringList &lines) const
{
    const QRect area = Plot->axisRect()->rect();
    for (int i = 0; i < ChartMaxCurves; ++i) {
        if (!CurveVisible(i)) continue;
        const TXYCurve *c = Curve(i);
        const QCPAxis *xa = c->keyAxis();
        const QCPAxis *ya = c->valueAxis();
        // Pixels per unit on each axis, handed to NearestPoint. Example: 400 px over an X range of
        // 20 gives 20 px per unit.
        const double pxPerX = area.width() / xa->range().size();
        const double pxPerY = area.height() / ya->range().size();
        const int at = NearestPoint(*c->data(), xa->pixelToCoord(pixel.x()),
                                    ya->pixelToCoord(pixel.y()), pxPerX, pxPerY);
        // A negative index means the curve offers no point.
        if (at < 0) continue;
        const QCPCurveData &d = *(c->data()->constBegin() + at);
        marks.push_back(
            {QPointF(xa->coordToPixel(d.key), ya->coordToPixel(d.value)), c->pen().color()});
        lines << QStringLiteral("%1: X = %2, Y = %3")
                     .arg(QStr(CurveLabel(i)), QStr(ChartNumberText(d.key)),
                          QStr(ChartNumberText(d.value)));
    }
}

bool TZDXYChart::SaveData(const QString &path) const
{
    TChartCsv csv;
    // The first column is headed by the X axis title, or "X" if it has none.
    csv.Text(XAxisSettings().Titel.empty() ? std::string("X") : XAxisSettings().Titel);
    std::vector<QCPCurveDataContainer::const_iterator> at, end;
    for (int i = 0; i < ChartMaxCurves; ++i) {
        if (!CurveVisible(i)) continue;
        csv.Text(CurveLabel(i));
        at.push_back(Curve(i)->data()->constBegin());
        end.push_back(Curve(i)->data()->constEnd());
    }
    csv.EndRow();
    // The points one X value added share their order number: one row each; a curve
    // that took no point from it leaves its field empty.
    for (;;) {
        // Each pass takes the smallest t among the curves' next points. Its X comes from the first
        // curve holding that t, since points with one t came from one row.
        double t = std::numeric_limits<double>::infinity();
        double x = 0;
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] != end[k] && at[k]->t < t) {
                t = at[k]->t;
                x = at[k]->key;
            }
        // t stays infinite only when every curve is exhausted. Only drawn points are written, not
        // those held during a pause.
        if (std::isinf(t)) break;
        csv.Number(x);
        for (size_t k = 0; k < at.size(); ++k) {
            // Example: curve A has t {0,1,2} and curve B has t {0,2}. The rows come out as
            // X,yA,yB, then X,yA,(empty), then X,yA,yB.
            if (at[k] != end[k] && at[k]->t == t) {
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

void TZDXYChart::DescribeListing(TZDListing<D> &b)
{
    namespace cf = chartfield;
    using zdlist::T;
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.Titel(T("uzdxychart.sxytitel", "XY-Diagramm"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(),
                      chartfield::ShowName());
    // The X input entry edits the chart's own formula through fSourceX.
    TEntryDesc &x = b.Eingang(fSourceX);
    x.Caption = T("uzdxychart.sxinput", "Eingang X");
    b.IntFeld(T("uzdxychart.scurveqty", "Anzahl Kurven"), cf::CurveQty());
    chartlisting::CurveEntries(b);
    b.ZeichenUAuswahl(T("uzdcontrols.szdunit", "Einheit"), show, chartfield::Unit(),
                      chartfield::ShowUnit());
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    // Index -1 sets the X scale, and index 0 sets the Y scale.
    b.RealPaar(T("uzdxychart.sxscale", "Skala X"), {"", "Min"}, {"", "Max"}, cf::Min(-1, ""),
               cf::Max(-1, ""));
    b.RealPaar(T("uzdtimechart.svalscaley", "Werteskala Y"), {"", "Min"}, {"", "Max"},
               cf::Min(0, ""), cf::Max(0, ""));
    b.Titel(T("uzdtimechart.sspacing", "Skalenteilung"));
    b.IntDoppel(T("uzdxychart.sx", "X"), T("uzdxychart.sy", "Y"), cf::Spacing(-1, ""),
                cf::Spacing(0, ""));
    b.AuswahlFeld(T("uzdxychart.slines", "Verbindungslinien"), show, fLineVisible);
    TListingDesc &axes = chartlisting::AxisSettings(
        b, T("uzdxychart.sxaxis", "Einstellungen X-Achse"), T("uzdxychart.sxscale", "Skala X"));
    b.SubLister(T("uzdtimechart.saxsettings", "Achseneinstellungen"), axes);
    b.SubLister(T("uzdtimechart.scontrol", "Steuerkanal"), chartlisting::ControlSettings(b));
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), chartfield::Font());
    b.Farbe(T("uzdtimechart.scurveback", "Kurvenhintergrund"), cf::CurveBackColor());
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(200,
                   T("uzdxychart.sxydescr",
                     "Zeichnet bis zu 10 Kurven von Y-Werten über einem gemeinsamen X-Wert. Jeder "
                     "neue Wert des X-Eingangs fügt jeder Kurve einen Punkt hinzu. Über den "
                     "Steuerkanal löschen die Texte 'Clear' und 'Reset' beide alle Werte."));
    b.Linie();
}

void TZDXYChart::DescribeRecord(TZDRecord<D> &r)
{
    namespace cf = chartfield;
    r.Add(zdfield::Denom(), fSourceX, cf::CurveQty());
    r.Add(cf::Curves<std::string>([](int i) { return cf::CurveSource(i, "sourceY"); }),
          cf::Curves<uint32_t>(cf::CurveColor), cf::Curves<int>(cf::CurveStrength));
    r.Add(chartfield::Unit(), zdfield::Position(), zdfield::Size(), chartfield::ShowName(),
          chartfield::ShowUnit(), cf::ControlSource(), chartfield::Font(), zdfield::BckGndColor(),
          cf::CurveBackColor(), zdfield::FrameColor(), zdfield::FrameWidth(),
          cf::Titel(-1, "xAxisTitle"), cf::ShowLabel(-1, "showXAchsLabel"),
          cf::Min(-1, "scaleXMin"), cf::Max(-1, "scaleXMax"), cf::Spacing(-1, "spacingX"),
          cf::Decimal(-1, "axisXDecimal"), cf::FixDecimal(-1, "axisXFixDecimal"), fLineVisible,
          cf::Color(-1, "xAxisColor"), cf::ScaleFont(-1, "xAxisLabelFont"),
          cf::TitelFont(-1, "xAxisTitleFont"), cf::AxisQty());
    cf::AddAxisKeys(r);
    // Curve axis choices are added after the axis keys.
    r.Add(cf::Curves<int>(cf::CurveAxis));
}
