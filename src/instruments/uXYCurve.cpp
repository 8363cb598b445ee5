// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uXYCurve.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Far beyond any plot; keeps the rounding of a coordinate within int.
constexpr double MaxCoordinate = 1e7;

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The pixel an aliased pen draws the point at: QCPPainter rounds the ends of its
// lines to whole pixels.
bool pixelOf(const QRect &area, const QPointF &p, int &x, int &y)
{
    // Non-finite or far-off points are refused before rounding, so qRound never overflows int.
    if (!finitePoint(p) || std::fabs(p.x()) > MaxCoordinate || std::fabs(p.y()) > MaxCoordinate)
        return false;
    x = qRound(p.x());
    y = qRound(p.y());
    // x and y are set even for a point outside the area; callers must use them only when the
    // result is true.
    return area.contains(x, y);
}

size_t indexOf(const QRect &area, int x, int y)
{
    // Row-major index computed in size_t so large areas do not overflow int; x and y must lie
    // inside the area.
    return static_cast<size_t>(y - area.top()) * static_cast<size_t>(area.width())
           + static_cast<size_t>(x - area.left());
}

// A NaN point marks a break in the output path; draw skips every segment that touches it.
const QPointF Gap(qQNaN(), qQNaN());
} // namespace

// ---- path ------------------------------------------------------------------------

TPixelPathThinner::TPixelPathThinner(const QRect &area)
    : m_area(area),
      m_lit(area.isValid() ? static_cast<size_t>(area.width()) * static_cast<size_t>(area.height())
                           : 0)
{
}

bool TPixelPathThinner::cell(const QPointF &p, int &x, int &y) const
{
    return pixelOf(m_area, p, x, y);
}

bool TPixelPathThinner::lit(int x, int y) const
{
    return m_lit[indexOf(m_area, x, y)] != 0;
}

void TPixelPathThinner::light(int x, int y)
{
    m_lit[indexOf(m_area, x, y)] = 1;
}

void TPixelPathThinner::Break()
{
    // The next point is then only remembered, so no segment joins it to the point before the
    // break.
    m_havePrev = false;
}

void TPixelPathThinner::Feed(const QVector<QPointF> &points)
{
    for (const QPointF &p : points) {
        if (!finitePoint(p)) {
            Break();
            continue;
        }
        int x = 0;
        int y = 0;
        const bool inside = cell(p, x, y);
        if (m_havePrev) {
            // A segment adds nothing when both ends lie inside, in the same or neighbouring
            // pixels, and both pixels are already lit, since a one-pixel aliased pen would draw
            // just those two pixels.
            const bool nothingNew = inside && m_prevInside && std::abs(x - m_px) <= 1
                                    && std::abs(y - m_py) <= 1 && lit(x, y) && lit(m_px, m_py);
            // Example: A(5,5), B(6,5), A again, then D(20,5) emits A, B, then skips B to A, then
            // emits Gap, A, D, because A was not emitted as the end of a kept segment.
            if (nothingNew) {
                m_prevEmitted = false;
            } else {
                if (!m_prevEmitted) {
                    // A Gap goes in only when the output does not already end in one, so a dropped
                    // segment never becomes a line between unrelated points.
                    if (!m_out.isEmpty() && finitePoint(m_out.constLast())) m_out.push_back(Gap);
                    m_out.push_back(m_prev);
                }
                m_out.push_back(p);
                // Both ends of a kept segment are lit, so later segments over the same pixels can
                // be dropped.
                if (m_prevInside) light(m_px, m_py);
                if (inside) light(x, y);
                m_prevEmitted = true;
            }
        } else {
            // The first point of a run has no segment of its own yet.
            m_havePrev = true;
            m_prevEmitted = false;
        }
        m_prev = p;
        m_px = x;
        m_py = y;
        m_prevInside = inside;
    }
}

// ---- the curve -------------------------------------------------------------------

const QVector<QPointF> &TXYCurve::DrawnPath() const
{
    static const QVector<QPointF> none;
    // Empty whenever the last draw went through the plain curve drawing instead of the thinner.
    return m_drawnThin ? m_path.Path() : none;
}

TXYCurve::View TXYCurve::currentView() const
{
    View v;
    v.keys = mKeyAxis->range();
    v.values = mValueAxis->range();
    v.rect = mParentPlot->viewport();
    v.valueAxis = mValueAxis.data();
    v.penWidth = mPen.widthF();
    v.color = mPen.color();
    return v;
}

void TXYCurve::rebuild(bool whole)
{
    const int count = mDataContainer->size();
    int from = m_done;
    if (whole) {
        // A whole rebuild drops the lit pixels, the cached picture and the count of painted path
        // points.
        m_path = TPixelPathThinner(m_view.rect);
        m_picture = QImage();
        m_painted = 0;
        from = 0;
    } else {
        // The new points continue the path from the last one taken.
        m_path.Break();
        // Starting one point back feeds the last point taken again, so after Break the new lines
        // join on to it.
        from = m_done - 1;
    }
    QVector<QPointF> lines;
    getCurveLines(&lines, QCPDataRange(from, count), m_view.penWidth);
    m_path.Feed(lines);
    m_done = count;
    // The first and last keys are kept so the next draw can tell whether the data only grew.
    m_firstT = mDataContainer->constBegin()->t;
    m_lastT = (mDataContainer->constEnd() - 1)->t;
}

void TXYCurve::draw(QCPPainter *painter)
{
    applyDefaultAntialiasingHint(painter);
    // Smoothed or vector output and wider pens draw every point: the thinning stands
    // for an aliased one-pixel pen on a pixel grid. So do marks, whose pixels depend on
    // where their centres lie within a pixel.
    if (!Thinning || mDataContainer->isEmpty() || painter->antialiasing()
        || painter->modes().testFlag(QCPPainter::pmVectorized) || mPen.widthF() > 1
        || mLineStyle == lsNone || !mScatterStyle.isNone()) {
        m_drawnThin = false;
        QCPCurve::draw(painter);
        return;
    }
    const View view = currentView();
    const int count = mDataContainer->size();
    // The view holds both axis ranges, the viewport, pen width and colour; any change rebuilds the
    // whole path.
    const bool sameView = m_valid && view == m_view;
    // Only added points: the first and the last point taken are still where they were.
    const bool added = sameView && count >= m_done && m_done > 0
                       && mDataContainer->constBegin()->t == m_firstT
                       && (mDataContainer->constBegin() + (m_done - 1))->t == m_lastT;
    if (!added) {
        m_view = view;
        rebuild(true);
    } else if (count > m_done) {
        rebuild(false);
    }
    m_valid = true;
    m_drawnThin = true;
    // The path stays up to date even when nothing would show, so a later visible pen need not
    // rebuild it.
    if (mPen.style() == Qt::NoPen || mPen.color().alpha() == 0) return;
    // A one-pixel pen is drawn as a cosmetic one, as the component does.
    QPen pen = mPen;
    pen.setWidth(0);
    const QVector<QPointF> &path = m_path.Path();
    auto linesFrom = [&path](qsizetype from) {
        QVector<QLine> lines;
        for (qsizetype i = std::max<qsizetype>(1, from); i < path.size(); ++i)
            if (finitePoint(path[i - 1]) && finitePoint(path[i]))
                lines.push_back(QLineF(path[i - 1], path[i]).toLine());
        return lines;
    };
    // The cached picture is in untransformed viewport pixels, so a scaled or transformed painter
    // gets the whole path as lines each time.
    if (painter->device()->devicePixelRatioF() != 1 || !painter->transform().isIdentity()) {
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(linesFrom(0));
        return;
    }
    // A new picture starts transparent and resets m_painted so the whole path is drawn into it;
    // after a whole rebuild the picture is null and always lands here.
    if (m_picture.size() != m_view.rect.size()) {
        m_picture = QImage(m_view.rect.size(), QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        m_painted = 0;
    }
    // Only the path points added since the last draw are painted into the picture.
    if (m_painted < path.size()) {
        QPainter p(&m_picture);
        // Viewport coordinates are shifted so the viewport's top-left corner lands at the
        // picture's origin.
        p.translate(-m_view.rect.topLeft());
        p.setPen(pen);
        p.drawLines(linesFrom(m_painted));
        m_painted = path.size();
    }
    painter->drawImage(m_view.rect.topLeft(), m_picture);
}
