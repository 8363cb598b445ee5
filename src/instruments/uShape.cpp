// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uShape.h"

#include <QPainter>

#include "instruments/uZDDrawing.h"

TShape::TShape(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::SetBrushColor(uint32_t color)
{
    // An unchanged value schedules no repaint; the other setters follow the same rule.
    if (color == m_brush)
        return;
    m_brush = color;
    update();
}

void TShape::SetPenColor(uint32_t color)
{
    if (color == m_pen)
        return;
    m_pen = color;
    update();
}

void TShape::SetPenWidth(int width)
{
    if (width == m_penWidth)
        return;
    m_penWidth = width;
    update();
}

void TShape::SetPenClear(bool clear)
{
    if (clear == m_penClear)
        return;
    m_penClear = clear;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, ZDColor(m_brush));
    // Only the brush shows when the pen is clear or has no width.
    if (m_penClear || m_penWidth <= 0)
        return;
    // The pen lies inside the bounds, so a frame of width w covers w pixels per edge.
    const int w = std::min({m_penWidth, (r.width() + 1) / 2, (r.height() + 1) / 2});
    const QColor pen = ZDColor(m_pen);
    // The width is capped at half of each side, rounded up: a 40 by 10 shape with pen width 8 gets
    // w = min(8, 20, 5) = 5, so the top and bottom bands meet and cover it whole.
    p.fillRect(QRect(0, 0, r.width(), w), pen);
    p.fillRect(QRect(0, r.height() - w, r.width(), w), pen);
    p.fillRect(QRect(0, 0, w, r.height()), pen);
    p.fillRect(QRect(r.width() - w, 0, w, r.height()), pen);
}
