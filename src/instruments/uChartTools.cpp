// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uChartTools.h"

#include <QFile>
#include <QMouseEvent>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/uZDConvert.h"
#include "instruments/uZDControls.h"

namespace
{
// The layer that every cursor item is put on. redraw replots only this layer when the plot has it.
constexpr const char *OverlayLayer = "overlay";
// The pixel distance between the mouse and the near corner of the readout box.
constexpr int BoxOffset = 12;

// The legend entry under `pos`, if the legend shows.
QCPPlottableLegendItem *legendItemAt(QCustomPlot *plot, const QPointF &pos)
{
    QCPLegend *legend = plot->legend;
    // With no legend, or a hidden one, nothing is hit and clicks go on to the plot.
    if (!legend || !legend->realVisibility()) return nullptr;
    for (int k = 0; k < legend->itemCount(); ++k) {
        auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(k));
        // selectTest returns a negative value for a miss. Any hit on a visible entry counts, and
        // the first one found wins.
        if (item && item->realVisibility() && item->selectTest(pos, false) >= 0) return item;
    }
    return nullptr;
}
} // namespace

// ---- value lookup --------------------------------------------------------------------

int SampleAtOrBefore(const QCPGraphDataContainer &data, double t)
{
    if (data.isEmpty() || std::isnan(t)) return -1;
    // The first sample after t; the one before it is at or before t.
    const auto after =
        std::upper_bound(data.constBegin(), data.constEnd(), t,
                         [](double key, const QCPGraphData &d) { return key < d.key; });
    // The result is -1 when every sample lies after t, and equal keys give the last of them. With
    // keys 1, 2, 2, 5 and t = 2, upper_bound lands on index 3, so the result is 2.
    return static_cast<int>(after - data.constBegin()) - 1;
}

int NearestPoint(const QCPCurveDataContainer &data, double x, double y, double pxPerX,
                 double pxPerY)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    int index = 0;
    // index counts every point, skipped ones included, so the result indexes into data directly.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it, ++index) {
        if (!std::isfinite(it->key) || !std::isfinite(it->value)) continue;
        // Both offsets are scaled to pixels so a unit on one axis does not outweigh the other, and
        // comparing squared distances suffices. The strict < keeps the first of equally near
        // points; with no finite point the result is -1.
        const double dx = (it->key - x) * pxPerX;
        const double dy = (it->value - y) * pxPerY;
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = index;
        }
    }
    return best;
}

// ---- table file ------------------------------------------------------------------------

std::string ChartNumberText(double x)
{
    std::string text;
    AppendTableNumber(text, x);
    return text;
}

void TChartCsv::separate()
{
    // The separator goes before every field except the first of a row. An Empty field still adds
    // its ';', which keeps the columns aligned.
    if (m_rowStarted) m_text.push_back(';');
    m_rowStarted = true;
}

void TChartCsv::Text(std::string_view text)
{
    separate();
    // A formula holds ";" between its arguments: such a field is quoted.
    AppendTableText(m_text, text, true);
}

void TChartCsv::Number(double x)
{
    separate();
    m_text += ChartNumberText(x);
}

void TChartCsv::Empty()
{
    separate();
}

void TChartCsv::EndRow()
{
    // The next field starts a new row without a separator.
    m_text.push_back('\n');
    m_rowStarted = false;
}

bool TChartCsv::Save(const QString &path) const
{
    // Written aside and renamed over, so a failed export leaves an older file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(m_text.size());
    // cancelWriting discards the temporary file on a short write. commit performs the rename, and
    // its result is what Save returns.
    if (file.write(m_text.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// ---- plot ------------------------------------------------------------------------------

TChartPlot::TChartPlot(QWidget *parent) : QCustomPlot(parent)
{
    // The legend starts hidden; syncLegend shows it only when it is wanted and the host is not in
    // edit mode.
    legend->setVisible(false);
    QFont f = font();
    // One point smaller than the widget font but never below 6 pt; the cursor box is sized by the
    // same rule.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
    legend->setFont(f);
    legend->setIconSize(14, 8);
    legend->setRowSpacing(0);
    legend->setBrush(QColor(255, 255, 255, 210));
}

void TChartPlot::SetLegendWanted(bool on)
{
    m_legendWanted = on;
    // Replots only when the visibility actually changed. The replot is queued, so several changes
    // within one event cycle cause one replot.
    if (syncLegend()) replot(rpQueuedReplot);
}

bool TChartPlot::syncLegend()
{
    IZDHost *host = ZDHost();
    // Without a host, the legend follows m_legendWanted alone.
    const bool show = m_legendWanted && !(host && host->InEditMode());
    if (legend->visible() == show) return false;
    legend->setVisible(show);
    return true;
}

void TChartPlot::paintEvent(QPaintEvent *event)
{
    // The mode changes without telling the instruments; the picture taken for edit
    // mode and the first paint in run mode both come through here.
    if (syncLegend()) replot(rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}

// ---- cursor ----------------------------------------------------------------------------

TChartCursor::TChartCursor(QCustomPlot *plot) : QObject(plot), m_plot(plot)
{
    // Mouse tracking makes move events arrive without a pressed button. The event filter sees them
    // before the plot does.
    plot->setMouseTracking(true);
    plot->installEventFilter(this);
    m_line = new QCPItemStraightLine(plot);
    m_line->setPen(QPen(QColor(80, 80, 80), 0));
    m_box = new QCPItemText(plot);
    m_box->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_box->setTextAlignment(Qt::AlignLeft);
    m_box->setPen(QPen(QColor(120, 120, 120)));
    m_box->setBrush(QColor(255, 255, 255, 230));
    m_box->setPadding(QMargins(4, 2, 4, 2));
    QFont f = plot->font();
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
    m_box->setFont(f);
    // Every item starts hidden, unselectable and on the overlay layer, with its positions in
    // absolute pixels, so Show passes widget pixel coordinates.
    std::vector<QCPAbstractItem *> items{m_line, m_box};
    for (QCPItemTracer *&mark : m_marks) {
        mark = new QCPItemTracer(plot);
        mark->setStyle(QCPItemTracer::tsCircle);
        mark->setSize(7);
        mark->setBrush(Qt::NoBrush);
        items.push_back(mark);
    }
    for (QCPAbstractItem *item : items) {
        item->setLayer(OverlayLayer);
        item->setSelectable(false);
        for (QCPItemPosition *p : item->positions())
            p->setType(QCPItemPosition::ptAbsolute);
        item->setVisible(false);
    }
}

bool TChartCursor::eventFilter(QObject *, QEvent *event)
{
    // With no box, every event passes through unhandled.
    if (!m_box) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // While a button is down the user zooms or pans: no readout in the way.
        if (me->buttons() != Qt::NoButton) {
            Hide();
            return false;
        }
        // The move is reported through moved and still goes on to the plot.
        emit moved(me->position());
        return false;
    }
    case QEvent::Leave:
        Hide();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Hidden first: the readout under the mouse must not take the click.
        Hide();
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton) return false;
        QCPPlottableLegendItem *item = legendItemAt(m_plot, me->position());
        // A click beside the legend goes on to the plot. A click on an entry is consumed, and only
        // the press, not the double click, emits legendClicked.
        if (!item) return false;
        if (event->type() == QEvent::MouseButtonPress) emit legendClicked(item->plottable());
        return true;
    }
    default:
        return false;
    }
}

void TChartCursor::Show(QPointF mouse, double lineX, const std::vector<TCursorMark> &marks,
                        const QStringList &lines)
{
    const QRect area = m_plot->axisRect()->rect();
    m_mouse = mouse;
    m_lineX = lineX;
    // A NaN lineX hides the vertical line, while the box and the marks can still show.
    m_line->setVisible(!std::isnan(lineX));
    if (!std::isnan(lineX)) {
        m_line->point1->setCoords(lineX, area.top());
        m_line->point2->setCoords(lineX, area.bottom());
    }
    // Only as many marks as there are tracers are shown; further marks are dropped and unused
    // tracers are hidden.
    for (size_t k = 0; k < m_marks.size(); ++k) {
        QCPItemTracer *mark = m_marks[k];
        const bool on = k < marks.size();
        mark->setVisible(on);
        if (!on) continue;
        mark->position->setCoords(marks[k].Pixel);
        mark->setPen(QPen(marks[k].Color, 1.5));
    }
    m_box->setText(lines.join('\n'));
    m_box->setVisible(!lines.isEmpty());
    // By the mouse, on the side where the box fits into the plot.
    const QFontMetrics fm(m_box->font());
    // The text bounds are enlarged by (10, 6) to allow for the box's padding and border when
    // testing whether it fits.
    const QSize size = fm.boundingRect(QRect(), 0, m_box->text()).size() + QSize(10, 6);
    double x = mouse.x() + BoxOffset;
    double y = mouse.y() + BoxOffset;
    // The box flips to the left of or above the mouse when it would cross the right or bottom of
    // the axis rect. The max then keeps it inside at the left and top, so a box larger than the
    // area is pinned to the top-left corner.
    if (x + size.width() > area.right()) x = mouse.x() - BoxOffset - size.width();
    if (y + size.height() > area.bottom()) y = mouse.y() - BoxOffset - size.height();
    m_box->position->setCoords(std::max<double>(x, area.left()), std::max<double>(y, area.top()));
    redraw();
}

void TChartCursor::Hide()
{
    // When nothing is shown there is no redraw, so repeated Leave events cost nothing.
    if (!m_box || (!Visible() && !m_line->visible())) return;
    m_line->setVisible(false);
    m_box->setVisible(false);
    for (QCPItemTracer *mark : m_marks)
        mark->setVisible(false);
    redraw();
}

bool TChartCursor::Visible() const
{
    // The box's visibility stands for the readout as a whole, although the line can show without
    // it.
    return m_box && m_box->visible();
}

QString TChartCursor::Text() const
{
    return Visible() ? m_box->text() : QString();
}

void TChartCursor::redraw()
{
    // The readout has a layer of its own: moving it does not draw the curves again.
    if (QCPLayer *layer = m_plot->layer(OverlayLayer))
        layer->replot();
    else
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}
