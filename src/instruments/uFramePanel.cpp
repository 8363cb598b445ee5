// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uFramePanel.h"

#include <QPainter>

#include "instruments/uZDDrawing.h"

TFramePanel::TFramePanel(QWidget *owner) : QWidget(owner) {}

void TFramePanel::SetColor(uint32_t color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TFramePanel::drawFrame(QImage &image) const
{
    const int w = image.width();
    const int h = image.height();
    QPainter p(&image);
    // Outer rectangle: pen $B3ADAB over the panel colour, covering 0..W-1 x 0..H-1.
    p.fillRect(0, 0, w, h, ZDColor(m_color));
    p.setPen(ZDColor(0xB3ADAB));
    p.drawRect(0, 0, w - 1, h - 1);
    // Inner white line (1,1) -> (1,H-2) -> (W-2,H-2) -> (W-2,1) -> (1,1).
    p.setPen(ZDColor(0xFFFFFF));
    if (w > 3 && h > 3)
        p.drawRect(1, 1, w - 3, h - 3);
}

void TFramePanel::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    if (Buffer.size() != size())
        Buffer = QImage(size(), QImage::Format_RGB32);
    drawFrame(Buffer);
    QPainter(this).drawImage(0, 0, Buffer);
}
