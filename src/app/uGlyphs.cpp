// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "qtedge/uQtEdge.h"

namespace {
// Colours shared by all glyphs. Ink draws outlines, and Paper fills pages, labels and knobs.
const QColor Ink(60, 60, 60);
const QColor Blue(40, 100, 190);
const QColor Green(30, 150, 60);
const QColor Red(200, 40, 40);
const QColor Paper(250, 250, 250);
const QColor Yellow(235, 190, 60);

// A page whose top-right corner is cut from (15, 2) to (19, 6); the two lines draw the fold. New,
// Clear and File draw on this page.
void page(QPainter &p)
{
    QPainterPath path;
    path.moveTo(5, 2);
    path.lineTo(15, 2);
    path.lineTo(19, 6);
    path.lineTo(19, 22);
    path.lineTo(5, 22);
    path.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawPath(path);
    p.drawLine(QPointF(15, 2), QPointF(15, 6));
    p.drawLine(QPointF(15, 6), QPointF(19, 6));
}

// A blue disk with a paper shutter at the top and a grey label at the bottom, shared by Save and
// SaveAs.
void disk(QPainter &p)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(Blue);
    p.drawRect(QRectF(3, 3, 18, 18));
    p.setBrush(Paper);
    p.drawRect(QRectF(7, 3, 10, 7));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(6, 14, 12, 7));
}

// d is the unit direction of the shaft; max(1, length) avoids dividing by zero for a zero-length
// arrow, whose head then collapses onto the tip. n is d turned a quarter turn. Each head stroke
// runs 4 units back and 3 to one side: from (12, 3) to (12, 20), d is (0, 1) and n is (-1, 0), so
// the strokes end at (9, 16) and (15, 16).
void arrow(QPainter &p, QPointF from, QPointF to, const QColor &c)
{
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - 4 * d + 3 * n);
    p.drawLine(to, to - 4 * d - 3 * n);
}

// A bent arrow turning back (undo) or on (redo, mirrored).
void turn(QPainter &p, bool mirrored)
{
    // save and restore keep the mirroring from reaching later drawing. Translating by 24 and then
    // scaling x by -1 maps x to 24 − x, so the tip at x = 6 lands at 18.
    p.save();
    if (mirrored) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(Blue, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // A straight run from the tip at (6, 10), a half loop through the cubic down to (15, 20), then
    // back left to (9, 20); the two strokes from (6, 10) form the head.
    path.moveTo(6, 10);
    path.lineTo(15, 10);
    path.cubicTo(22, 10, 22, 20, 15, 20);
    path.lineTo(9, 20);
    p.drawPath(path);
    p.drawLine(QPointF(6, 10), QPointF(10, 6));
    p.drawLine(QPointF(6, 10), QPointF(10, 14));
    p.restore();
}

void screen(QPainter &p)
{
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Paper);
    p.drawRect(QRectF(2, 4, 20, 14));
    // The blue title bar is inset by 0.6 so it stays inside the frame's pen.
    p.fillRect(QRectF(2.6, 4.6, 19, 2.4), Blue);
}

// Joined: green halves span 3–10 and 14–21, with two bars bridging 10–14. Apart: red halves
// narrowed by 3 to 3–7 and 17–21, with no bars. Cable stubs run from 0–3 and 21–24 either way.
void plug(QPainter &p, bool joined)
{
    const QColor c = joined ? Green : Red;
    p.setPen(QPen(Ink, 1));
    p.setBrush(c);
    const double gap = joined ? 0 : 3;
    p.drawRect(QRectF(3, 9, 7 - gap, 6));
    p.drawRect(QRectF(14 + gap, 9, 7 - gap, 6));
    p.setPen(QPen(Ink, 1.6));
    p.drawLine(QPointF(0, 12), QPointF(3, 12));
    p.drawLine(QPointF(21, 12), QPointF(24, 12));
    if (joined) {
        p.drawLine(QPointF(10, 10.5), QPointF(14, 10.5));
        p.drawLine(QPointF(10, 13.5), QPointF(14, 13.5));
    }
}

// Coordinates are on the 24 × 24 grid that DrawGlyph sets up. Pen and brush carry over between
// draw calls, so each case sets what it needs before drawing.
void drawOn(QPainter &p, TGlyph g)
{
    switch (g) {
    case TGlyph::New:
        page(p);
        // A green plus centred at (12, 14) on the page.
        p.setPen(QPen(Green, 2));
        p.drawLine(QPointF(12, 10), QPointF(12, 18));
        p.drawLine(QPointF(8, 14), QPointF(16, 14));
        break;
    case TGlyph::Open:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Yellow);
        p.drawRect(QRectF(2, 6, 18, 14));
        p.setBrush(QColor(250, 215, 110));
        // Open: the folder's back, then its lighter front flap as a slanted quadrilateral.
        p.drawPolygon(QPolygonF({{5, 11}, {23, 11}, {20, 20}, {2, 20}}));
        break;
    case TGlyph::SaveAs:
        disk(p);
        p.setPen(QPen(Red, 2.5, Qt::SolidLine, Qt::RoundCap));
        // SaveAs: a red stroke across the disk's lower right corner.
        p.drawLine(QPointF(13, 21), QPointF(22, 12));
        break;
    case TGlyph::Save:
        disk(p);
        break;
    case TGlyph::Extras:
        p.setPen(QPen(Ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        for (int y : {6, 12, 18})
            p.drawLine(QPointF(5, y), QPointF(19, y));
        break;
    case TGlyph::Connect:
        plug(p, true);
        break;
    case TGlyph::Disconnect:
        plug(p, false);
        break;
    case TGlyph::ValReset:
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(Paper);
        p.drawRect(QRectF(3, 5, 18, 14));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9, QFont::Bold));
        p.setPen(Blue);
        p.drawText(QRectF(3, 5, 18, 14), Qt::AlignCenter, QStringLiteral("0"));
        break;
    case TGlyph::SimRecv:
        arrow(p, {12, 3}, {12, 20}, Green);
        break;
    case TGlyph::SimSend:
        arrow(p, {3, 12}, {20, 12}, Blue);
        break;
    case TGlyph::FullWindow:
        screen(p);
        // The arrow points up and outward; StopFullWindow swaps its ends so the same arrow points
        // back in.
        arrow(p, {8, 14}, {16, 9}, Ink);
        break;
    case TGlyph::FullScreen:
        p.setPen(QPen(Ink, 2));
        // Corner brackets at the four grid corners, each two strokes 6 long pointing inward: (21,
        // 3, -1, 1) draws to (15, 3) and (21, 9).
        for (auto [x, y, dx, dy] : {std::array{3, 3, 1, 1}, {21, 3, -1, 1}, {3, 21, 1, -1},
                                    {21, 21, -1, -1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + 6 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 6 * dy));
        }
        break;
    case TGlyph::FileMenu:
        // A folder with a clock: the project commands and the projects used last.
        p.setPen(QPen(Ink, 1));
        p.setBrush(Yellow);
        p.drawRect(QRectF(1, 5, 16, 12));
        p.setBrush(Paper);
        // A clock face from 11 to 23 over the folder, with hands from its centre at (17, 17) up to
        // 13.5 and right to 20.
        p.drawEllipse(QRectF(11, 11, 12, 12));
        p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 17), QPointF(17, 13.5));
        p.drawLine(QPointF(17, 17), QPointF(20, 17));
        break;
    case TGlyph::Delete:
    // Delete and Close share the same red cross.
    case TGlyph::Close:
        p.setPen(QPen(Red, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case TGlyph::InstAD:
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(Paper);
        // Angles are in sixteenths of a degree, so 0 to 180 × 16 is the upper half of a circle
        // centred at (12, 15), where the needle starts.
        p.drawPie(QRectF(2, 5, 20, 20), 0, 180 * 16);
        p.setPen(QPen(Red, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 15), QPointF(18, 9));
        break;
    case TGlyph::InstChart:
        p.setPen(QPen(Ink, 1.2));
        p.drawLine(QPointF(3, 3), QPointF(3, 21));
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        p.setPen(QPen(Blue, 2));
        p.drawPolyline(QPolygonF({{4, 17}, {9, 10}, {13, 14}, {20, 5}}));
        break;
    case TGlyph::InstText:
    case TGlyph::Font:
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold));
        // InstText and Font share the letter and differ only in its colour.
        p.setPen(g == TGlyph::Font ? Blue : Ink);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("A"));
        break;
    case TGlyph::InstSwitches:
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(Green);
        // A corner radius of 5, half the track's height, gives round ends; the knob sits at the
        // right end.
        p.drawRoundedRect(QRectF(2, 7, 20, 10), 5, 5);
        p.setBrush(Paper);
        p.drawEllipse(QRectF(13, 8, 8, 8));
        break;
    case TGlyph::InstOpt:
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(QColor(255, 60, 60));
        p.drawEllipse(QRectF(5, 5, 14, 14));
        p.setBrush(QColor(255, 200, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(8, 8, 4, 4));
        break;
    case TGlyph::InstExt:
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(QColor(160, 160, 170));
        // Four bars turned by 0°, 45°, 90° and 135° about (12, 12) give eight spokes. Each turn is
        // undone by restore, so the angles do not add up.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(12, 12);
            p.rotate(45 * i);
            p.drawRect(QRectF(-2, -10, 4, 20));
            p.restore();
        }
        p.setBrush(Paper);
        p.drawEllipse(QRectF(8, 8, 8, 8));
        break;
    case TGlyph::ChannelList:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(3, 3, 18, 18));
        p.setPen(QPen(Blue, 1.5));
        for (int y : {7, 11, 15, 19}) {
            p.drawLine(QPointF(5, y), QPointF(8, y));
            // Each row has a short bullet at 5–8 and a text line at 10–19.
            p.drawLine(QPointF(10, y), QPointF(19, y));
        }
        break;
    case TGlyph::Background:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(150, 200, 240));
        p.drawRect(QRectF(2, 4, 20, 16));
        p.setBrush(Green);
        // Hills along the bottom of a sky-coloured frame, and a sun at the upper right.
        p.drawPolygon(QPolygonF({{2.5, 19.5}, {9, 11}, {14, 16}, {17, 13}, {21.5, 19.5}}));
        p.setBrush(Yellow);
        p.drawEllipse(QRectF(15, 6, 4, 4));
        break;
    case TGlyph::Clear:
        page(p);
        p.setPen(QPen(Red, 2));
        p.drawLine(QPointF(8, 10), QPointF(16, 18));
        p.drawLine(QPointF(16, 10), QPointF(8, 18));
        break;
    case TGlyph::File:
        page(p);
        p.setPen(QPen(Ink, 1));
        for (int y : {10, 13, 16, 19})
            p.drawLine(QPointF(8, y), QPointF(16, y));
        break;
    case TGlyph::Remove:
        p.setPen(QPen(Red, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case TGlyph::Serial:
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(QColor(150, 150, 160));
        p.drawPolygon(QPolygonF({{2, 6}, {22, 6}, {19, 18}, {5, 18}}));
        p.setBrush(Yellow);
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QRectF(4.5 + 3.2 * i, 8.5, 2, 2));
        // The lower row starts 1.5 further right, so its four pins sit between the five of the
        // upper row.
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QRectF(6 + 3.2 * i, 13.5, 2, 2));
        break;
    case TGlyph::UDP:
        p.setPen(QPen(Ink, 1.5));
        p.drawLine(QPointF(6, 6), QPointF(18, 12));
        p.drawLine(QPointF(6, 18), QPointF(18, 12));
        p.drawLine(QPointF(6, 6), QPointF(6, 18));
        p.setBrush(Blue);
        // A triangle of lines with a blue node at each corner.
        for (auto pt : {QPointF(6, 6), QPointF(6, 18), QPointF(18, 12)})
            p.drawEllipse(pt, 3.5, 3.5);
        break;
    case TGlyph::URL:
        p.setPen(QPen(Blue, 1.5));
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setBrush(Qt::NoBrush);
        // A globe: outer circle, a narrower ellipse as meridian and a line as equator.
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case TGlyph::MQTT:
        // A broker in the middle, clients around it.
        p.setPen(QPen(Ink, 1.2));
        for (auto pt : {QPointF(4, 5), QPointF(20, 5), QPointF(4, 19), QPointF(20, 19)})
            p.drawLine(pt, QPointF(12, 12));
        p.setBrush(Green);
        for (auto pt : {QPointF(4, 5), QPointF(20, 5), QPointF(4, 19), QPointF(20, 19)})
            p.drawEllipse(pt, 2.5, 2.5);
        p.setBrush(Blue);
        p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
        break;
    case TGlyph::Modbus:
        // A PLC: a rack of modules with status lights, and its bus line below.
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(QColor(225, 225, 225));
        p.drawRect(QRectF(3, 3, 18, 12));
        for (double x : {8.0, 13.0})
            p.drawLine(QPointF(x, 3), QPointF(x, 15));
        // The status lights are drawn without an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        for (double x : {5.5, 10.5, 15.5})
            p.drawEllipse(QPointF(x, 6.5), 1.3, 1.3);
        p.setPen(QPen(Blue, 2));
        p.drawLine(QPointF(2, 20), QPointF(22, 20));
        p.drawLine(QPointF(12, 15), QPointF(12, 20));
        break;
    case TGlyph::Replay:
        // A tape of recorded frames with the play triangle over it.
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(QColor(225, 225, 225));
        p.drawRoundedRect(QRectF(2, 5, 20, 13), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7, 11.5), 2.5, 2.5);
        p.drawEllipse(QPointF(17, 11.5), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        // The play triangle overlaps the bottom of the tape and reaches down to 22.
        p.drawPolygon(QPolygonF({{9, 14}, {9, 22}, {16, 18}}));
        break;
    case TGlyph::Test:
        p.setPen(QPen(Green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{4, 13}, {10, 19}, {20, 5}}));
        break;
    case TGlyph::StopFullWindow:
        screen(p);
        arrow(p, {16, 9}, {8, 14}, Ink);
        break;
    case TGlyph::StopFullScreen:
        p.setPen(QPen(Ink, 2));
        // The reverse of FullScreen: brackets at the inner points (9, 9) to (15, 15) pointing
        // outward, so (9, 9, -1, -1) draws to (3, 9) and (9, 3).
        for (auto [x, y, dx, dy] : {std::array{9, 9, -1, -1}, {15, 9, 1, -1}, {9, 15, -1, 1},
                                    {15, 15, 1, 1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + 6 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 6 * dy));
        }
        break;
    case TGlyph::Undo:
    case TGlyph::Redo:
        // Redo is Undo's arrow mirrored.
        turn(p, g == TGlyph::Redo);
        break;
    }
}
} // namespace

// Every pixel the glyph leaves unpainted keeps the alphaBgr colour filled here first.
QImage DrawGlyph(TGlyph glyph, int size, uint32_t alphaBgr)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(ZDColor(alphaBgr));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Glyphs are designed on a 24 × 24 grid.
    p.scale(size / 24.0, size / 24.0);
    drawOn(p, glyph);
    return img;
}
