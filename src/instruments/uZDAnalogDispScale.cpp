// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDAnalogDisp.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// The scale of the analog display: its pixels and the knob under the mouse.

namespace {
// Round half to even, as the scale positions, steps and pen widths are rounded.
int roundEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

int penWidth(double thickness)
{
    if (!(thickness >= 1))
        return 1;
    return roundEven(std::min(thickness, TAnalogDisp::MaxThickness));
}

// ---- pixel-exact axis-aligned lines -------------------------------------------------
// A line covers its start and not its end; a pen of width w covers w pixels across
// it, the odd one after the line (as w / 2 before it).

void fillSpan(QImage &img, int x1, int y1, int x2, int y2, QRgb c)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, img.width() - 1);
    y2 = std::min(y2, img.height() - 1);
    for (int y = y1; y <= y2; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = x1; x <= x2; ++x)
            row[x] = c;
    }
}

// Pixels a..b of a line from a towards b, end excluded; empty when a == b.
bool lineRange(int a, int b, int &lo, int &hi)
{
    if (a == b)
        return false;
    lo = a < b ? a : b + 1;
    hi = a < b ? b - 1 : a;
    return true;
}

// A line along the scale's cross axis: at `at` along the scale, from `a` to `b`
// across it. Horizontal scales have vertical lines and the other way round.
void crossLine(QImage &img, bool vertical, int at, int a, int b, int width, QRgb c)
{
    int lo = 0;
    int hi = 0;
    if (!lineRange(a, b, lo, hi))
        return;
    const int first = at - width / 2;
    const int last = first + width - 1;
    if (vertical)
        fillSpan(img, lo, first, hi, last, c);
    else
        fillSpan(img, first, lo, last, hi, c);
}

void crossPixel(QImage &img, bool vertical, int at, int across, QRgb c)
{
    const int x = vertical ? across : at;
    const int y = vertical ? at : across;
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        img.setPixel(x, y, c);
}

QRgb rgbOf(uint32_t bgr)
{
    return ZDColor(bgr).rgb();
}

} // namespace

// ---- the scale ----------------------------------------------------------------------

TAnalogDisp::TAnalogDisp(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAnalogDisp::SetNeedlePos(double pos)
{
    if (pos == m_needlePos)
        return;
    m_needlePos = std::isnan(pos) ? 0.0 : std::clamp(pos, 0.0, 1.0);
    update();
}

void TAnalogDisp::SetSliderPos(double pos)
{
    if (pos == m_sliderPos)
        return;
    m_sliderPos = std::isnan(pos) ? 0.0 : std::clamp(pos, 0.0, 1.0);
    update();
}

void TAnalogDisp::SetScaleGeometry(const QRect &r)
{
    const int length = Vertical ? r.height() : r.width();
    Lo = length / 8;
    Hi = length * 7 / 8;
    if (r != geometry())
        setGeometry(r);
    update();
}

double TAnalogDisp::SteppedFraction(const QPoint &p) const
{
    const int span = Hi - Lo;
    // A scale too short to have a span puts every point at its start.
    double f = 0;
    if (span > 0)
        f = Vertical ? static_cast<double>(Hi - p.y()) / span
                     : static_cast<double>(p.x() - Lo) / span;
    const int steps = std::max(SlideSteps, 1);
    return roundEven(std::clamp(f, 0.0, 1.0) * steps) / static_cast<double>(steps);
}

bool TAnalogDisp::OutsideAcross(const QPoint &p) const
{
    return Vertical ? p.x() < 0 || p.x() > width() : p.y() < 0 || p.y() > height();
}

void TAnalogDisp::DrawBuffer()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) {
        Buffer = QImage();
        return;
    }
    if (Buffer.size() != QSize(w, h))
        Buffer = QImage(w, h, QImage::Format_RGB32);
    Buffer.fill(rgbOf(ScaleBckGndColor));
    drawTicks();
    if (HasNeedle())
        drawNeedle();
    if (HasKnob())
        drawKnob();
}

void TAnalogDisp::drawTicks()
{
    const QRgb c = rgbOf(ScaleColor);
    const int across = Vertical ? width() : height();
    const int span = Hi - Lo;
    const int spacing = std::max(Spacing, 1);
    const int main = penWidth(Thickness);
    const int fine = penWidth(SubThickness);
    for (int i = 0; i < spacing; ++i) {
        const int at = Lo + span * i / spacing;
        crossLine(Buffer, Vertical, at, 4, across - 4, main, c);
        for (int j = 1; j < SubSpacing; ++j)
            crossLine(Buffer, Vertical, at + (span * j / spacing) / SubSpacing, 6, across - 6,
                      fine, c);
    }
    crossLine(Buffer, Vertical, Hi, 4, across - 4, main, c);
}

void TAnalogDisp::drawNeedle()
{
    const QRgb c = rgbOf(NeedleColor);
    const int across = Vertical ? width() : height();
    const int offset = roundEven((Hi - Lo) * m_needlePos);
    const int at = Vertical ? Hi - offset : Lo + offset;
    const int k = (penWidth(Thickness) + 2) / 2;
    for (int d = 1; d <= k; ++d) {
        crossLine(Buffer, Vertical, at - d, 0, across, 1, c);
        crossLine(Buffer, Vertical, at + d, 0, across, 1, c);
    }
    crossLine(Buffer, Vertical, at, 0, 4, 1, c);
    crossLine(Buffer, Vertical, at, across, across - 4, 1, c);
    // The centre line lets the ticks below it shine through.
    const int mx = Vertical ? width() / 2 : at;
    const int my = Vertical ? at : height() / 2;
    uint32_t under = ScaleBckGndColor;
    if (Buffer.valid(mx, my))
        under = ZDColorOf(QColor(Buffer.pixel(mx, my)));
    crossLine(Buffer, Vertical, at, 4, across - 3, 1, rgbOf(BlendColors(NeedleColor, under, 0.4)));
}

void TAnalogDisp::drawKnob()
{
    const int across = Vertical ? width() : height();
    const int offset = roundEven((Hi - Lo) * m_sliderPos);
    const int at = Vertical ? Hi - offset : Lo + offset;
    static constexpr uint32_t Shades[9] = {0xC3C3C3, 0xB4B4B4, 0xA4A4A4, 0xA4A4A4, 0xA4A4A4,
                                           0xA4A4A4, 0xA4A4A4, 0x8C8C8C, 0x818181};
    for (int d = -4; d <= 4; ++d)
        crossLine(Buffer, Vertical, at + d, 1, across - 1, 1, rgbOf(Shades[d + 4]));
    crossLine(Buffer, Vertical, at, 4, across - 4, 1, rgbOf(0x606060));
    crossPixel(Buffer, Vertical, at, 3, rgbOf(0x8C8C8C));
    crossPixel(Buffer, Vertical, at, across - 4, rgbOf(0x8C8C8C));
}

void TAnalogDisp::paintEvent(QPaintEvent *)
{
    DrawBuffer();
    if (Buffer.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, Buffer);
}

void TAnalogDisp::mousePressEvent(QMouseEvent *event)
{
    if (!HasKnob())
        return;
    Dragging = event->button() == Qt::LeftButton;
    if (!Dragging)
        return;
    SetSliderPos(SteppedFraction(event->position().toPoint()));
    emit KnobMoved();
}

void TAnalogDisp::mouseMoveEvent(QMouseEvent *event)
{
    if (!Dragging)
        return;
    const QPoint p = event->position().toPoint();
    if (OutsideAcross(p))
        emit KnobOutside();
    else
        SetSliderPos(SteppedFraction(p));
    emit KnobMoved();
}

void TAnalogDisp::mouseReleaseEvent(QMouseEvent *event)
{
    if (!Dragging)
        return;
    Dragging = false;
    const QPoint p = event->position().toPoint();
    if (OutsideAcross(p)) {
        emit KnobOutside();
    } else {
        const double f = SteppedFraction(p);
        SetSliderPos(f);
        emit KnobReleased(f);
    }
    emit KnobMoved();
}

