// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDAnalogDisp.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// Calls add(floor(n * k / d)) once for each distinct value as k runs from first to
// last (n >= 0, d > 0, the values ascend). It jumps straight to the first k of the
// next value, so the work follows the number of values, not of k.
template <class F>
void distinctQuotients(int64_t n, int64_t d, int64_t first, int64_t last, F &&add)
{
    for (int64_t k = first; k <= last;) {
        const int64_t v = n * k / d;
        add(v);
        if (n == 0)
            return;
        // The smallest k' with n * k' >= (v + 1) * d.
        k = std::max(k + 1, ((v + 1) * d + n - 1) / n);
    }
}

// Draws lines of one pen across the scale at sorted positions; overlapping and
// touching lines are filled as one block, so a thick pen costs each pixel once.
void crossLines(QImage &img, bool vertical, const std::vector<int> &at, int a, int b, int width,
                QRgb c)
{
    int lo = 0;
    int hi = 0;
    if (at.empty() || !lineRange(a, b, lo, hi))
        return;
    const int limit = (vertical ? img.height() : img.width()) - 1;
    auto fill = [&](int first, int last) {
        if (vertical)
            fillSpan(img, lo, first, hi, last, c);
        else
            fillSpan(img, first, lo, last, hi, c);
    };
    int runFirst = at.front() - width / 2;
    int runLast = runFirst + width - 1;
    for (size_t i = 1; i < at.size(); ++i) {
        const int first = at[i] - width / 2;
        if (first > runLast + 1) {
            fill(runFirst, runLast);
            if (first > limit)
                return;
            runFirst = first;
        }
        runLast = first + width - 1;
    }
    fill(runFirst, runLast);
}

} // namespace

TScaleTicks ScaleTickPositions(int lo, int hi, int spacing, int subSpacing)
{
    TScaleTicks t;
    const int64_t span = std::max(hi - lo, 0);
    const int64_t divisions = std::max(spacing, 1);
    // Division starts: lo + span * i / divisions for i = 0 .. divisions - 1.
    std::vector<int> starts;
    distinctQuotients(span, divisions, 0, divisions - 1,
                      [&](int64_t v) { starts.push_back(lo + static_cast<int>(v)); });
    t.Main = starts;
    if (t.Main.empty() || t.Main.back() != hi)
        t.Main.push_back(hi);
    // Fine offsets within a division: (span * j / divisions) / subSpacing, which is
    // span * j / (divisions * subSpacing), for j = 1 .. subSpacing - 1; the same for
    // every division.
    const int64_t sub = std::max(subSpacing, 1);
    std::vector<int> offsets;
    distinctQuotients(span, divisions * sub, 1, sub - 1,
                      [&](int64_t v) { offsets.push_back(static_cast<int>(v)); });
    for (int s : starts)
        for (int o : offsets)
            t.Fine.push_back(s + o);
    std::sort(t.Fine.begin(), t.Fine.end());
    t.Fine.erase(std::unique(t.Fine.begin(), t.Fine.end()), t.Fine.end());
    return t;
}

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
    // All ticks have one colour, so drawing the main ones first gives the same pixels
    // as drawing them between the fine ones.
    const TScaleTicks ticks = ScaleTickPositions(Lo, Hi, Spacing, SubSpacing);
    crossLines(Buffer, Vertical, ticks.Main, 4, across - 4, penWidth(Thickness), c);
    crossLines(Buffer, Vertical, ticks.Fine, 6, across - 6, penWidth(SubThickness), c);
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

