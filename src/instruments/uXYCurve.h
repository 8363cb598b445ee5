// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVector>
#include <cstdint>
#include <qcustomplot.h>
#include <vector>

// Thins a path in pixel coordinates to what an aliased one-pixel pen draws of it.
// Such a pen draws a point at its rounded pixel, and a line between neighbouring
// pixels lights just those two; a step between two pixels that earlier lines already
// lit adds nothing and is left out, and the path continues after a gap (NaN) from the
// next step that lights a new pixel. The kept points are a subsequence of the path in
// its order, and every pixel the path lights, its extremes among them, is the end of
// a kept step. Points outside `area` are always kept. Feeding a path in parts gives
// the same result as feeding it whole.
class TPixelPathThinner
{
public:
    explicit TPixelPathThinner(const QRect &area = {});
    // Takes the next points; a NaN point is a gap of the path.
    void Feed(const QVector<QPointF> &points);
    // The path continues after a gap (a new part of the data starts here).
    void Break();
    const QVector<QPointF> &Path() const { return m_out; }
    QVector<QPointF> TakePath() { return std::move(m_out); }

private:
    bool lit(int x, int y) const;
    void light(int x, int y);
    bool cell(const QPointF &p, int &x, int &y) const;

    QRect m_area;
    std::vector<uint8_t> m_lit;
    QVector<QPointF> m_out;
    bool m_havePrev = false;
    bool m_prevEmitted = false;
    QPointF m_prev;
    int m_px = 0, m_py = 0;
    bool m_prevInside = false;
};

// A parametric curve that draws only what its pixels can show when it draws its
// lines without smoothing with a one-pixel pen: at a million points the full path
// costs ten times a frame. Wider pens and marks are drawn as the component does. The
// stored data stays complete and exact; only the drawn path is thinned, made again
// when the data, the axes' ranges or the plot's size change, and extended when points
// are only added.
class TXYCurve final : public QCPCurve
{
public:
    TXYCurve(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPCurve(keyAxis, valueAxis) {}

    // Off, every point is drawn as the component does (the reference the thinned
    // drawing is compared with).
    bool Thinning = true;
    // The thinned path last drawn (pixel coordinates, NaN gaps); empty while the curve
    // draws every point.
    const QVector<QPointF> &DrawnPath() const;

protected:
    void draw(QCPPainter *painter) override;

private:
    struct View {
        QCPRange keys, values;
        QRect rect;
        QCPAxis *valueAxis = nullptr;
        double penWidth = 0;
        QColor color;
        bool operator==(const View &) const = default;
    };
    View currentView() const;
    void rebuild(bool whole);

    View m_view;
    bool m_valid = false;     // m_view and m_path belong to the data
    bool m_drawnThin = false; // the last drawing used them
    int m_done = 0; // points of the data taken into the drawn path
    double m_firstT = 0, m_lastT = 0;
    TPixelPathThinner m_path;
    // The path drawn once into a picture of the plot's size, so a redraw of unchanged
    // data copies it; added points are drawn onto it.
    QImage m_picture;
    qsizetype m_painted = 0; // points of m_path drawn into m_picture
};
