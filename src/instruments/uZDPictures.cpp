// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cstring>
#include <map>
#include <string>

#include "instruments/uZDDrawing.h"

namespace {
// An output symbol: a box with an arrow leaving it, on the transparent colour $DDDDDD.
QImage drawAusgang()
{
    // Everything not drawn over keeps this $DDDDDD fill, the colour the function's comment names
    // as transparent.
    QImage img(120, 120, QImage::Format_RGB888);
    img.fill(ZDColor(0xDDDDDD));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZDColor(0x404040), 8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(12, 22, 56, 76), 8, 8);
    QPainterPath arrow;
    // The arrow's shaft runs from x 40 to 78 between y 50 and 70, so it starts inside the box,
    // which ends at x 68. Its head widens to y 30 ... 90, with the tip at x 112, y 60.
    arrow.moveTo(40, 50);
    arrow.lineTo(78, 50);
    arrow.lineTo(78, 30);
    arrow.lineTo(112, 60);
    arrow.lineTo(78, 90);
    arrow.lineTo(78, 70);
    arrow.lineTo(40, 70);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ZDColor(0x008000));
    p.drawPath(arrow);
    return img;
}

// A scroll arrow of the tab strip: a triangle, dark when it can be used.
QImage drawArrow(bool right, bool active)
{
    QImage img(21, 20, QImage::Format_RGB888);
    img.fill(ZDColor(0xE4E4E4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZDColor(active ? 0x404040 : 0xB4B4B4));
    QPolygonF tri;
    // The two triangles mirror each other about x 10.5 of the 21-pixel width: 7 and 14, 15 and 6.
    if (right)
        tri << QPointF(7, 5) << QPointF(15, 10) << QPointF(7, 15);
    else
        tri << QPointF(14, 5) << QPointF(6, 10) << QPointF(14, 15);
    p.drawPolygon(tri);
    return img;
}
} // namespace

const QImage &ZDPicture(const char *name)
{
    // Filled on the first call; later calls only look names up, so a returned reference keeps
    // pointing at the same picture.
    static std::map<std::string, QImage> pictures;
    // A static null image, so a reference returned for an unknown name stays valid.
    static const QImage none;
    if (pictures.empty()) {
        pictures["ausgang4"] = drawAusgang();
        pictures["aktiv_links"] = drawArrow(false, true);
        pictures["inaktiv_links"] = drawArrow(false, false);
        pictures["aktiv_rechts"] = drawArrow(true, true);
        pictures["inaktiv_rechts"] = drawArrow(true, false);
    }
    const auto it = pictures.find(name);
    return it == pictures.end() ? none : it->second;
}
