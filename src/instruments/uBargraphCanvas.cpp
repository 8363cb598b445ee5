// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uBargraphCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "instruments/uZDDrawing.h"

namespace {

int32_t clampInt32(int64_t v)
{
    // Saturates instead of wrapping. A clearance or size beyond the 32-bit range, stored in Lo, Hi
    // or StepSize, becomes INT32_MIN or INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rounding as the lit-step count needs it: halves go to the even neighbour.
double roundHalfEven(double v)
{
    // std::nearbyint follows the current rounding mode, which by default is round-to-nearest-even:
    // 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(v);
}

QRgb rgbOf(uint32_t bgr)
{
    // Colours are held as 0x00BBGGRR with red in the low byte, so 0x0000FF is pure red.
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

uint32_t bgrOf(QRgb p)
{
    // The inverse of rgbOf; the alpha of p is dropped.
    return static_cast<uint32_t>(qRed(p)) | static_cast<uint32_t>(qGreen(p)) << 8
           | static_cast<uint32_t>(qBlue(p)) << 16;
}

// Pixel drawing in bar coordinates: `a` runs along the bar (down a vertical bar,
// right along a horizontal one), `c` across it, so both orientations share one
// drawing routine. Everything is clipped to the image; pixels outside it read as
// the bar background, which is what a glow beside the image would have blended with.
class BarCanvas
{
public:
    BarCanvas(QImage &img, bool vertical, uint32_t background)
        : m_img(img), m_vertical(vertical), m_background(background)
    {
    }

    uint32_t At(int64_t c, int64_t a) const
    {
        int x = 0;
        int y = 0;
        if (!toXY(c, a, x, y))
            return m_background;
        return bgrOf(m_img.pixel(x, y));
    }
    void Pixel(int64_t c, int64_t a, uint32_t color)
    {
        int x = 0;
        int y = 0;
        if (toXY(c, a, x, y))
            m_img.setPixel(x, y, rgbOf(color));
    }
    // The line across the bar at `a` from c1 towards c2; c2 itself is not drawn.
    void Across(int64_t a, int64_t c1, int64_t c2, uint32_t color)
    {
        span(c1, c2, [&](int64_t c) { Pixel(c, a, color); }, acrossSize());
    }
    // The line along the bar at `c` from a1 towards a2; a2 itself is not drawn.
    void Along(int64_t c, int64_t a1, int64_t a2, uint32_t color)
    {
        span(a1, a2, [&](int64_t a) { Pixel(c, a, color); }, alongSize());
    }
    // The rectangle c1 .. c2 - 1 across and a1 .. a2 - 1 along.
    void Fill(int64_t c1, int64_t a1, int64_t c2, int64_t a2, uint32_t color)
    {
        // The rectangle is clipped to the image first, so toXY cannot fail inside the loop and the
        // scan lines can be written directly.
        c1 = std::max<int64_t>(c1, 0);
        a1 = std::max<int64_t>(a1, 0);
        c2 = std::min<int64_t>(c2, acrossSize());
        a2 = std::min<int64_t>(a2, alongSize());
        if (c2 <= c1 || a2 <= a1)
            return;
        const QRgb rgb = rgbOf(color);
        for (int64_t a = a1; a < a2; ++a)
            for (int64_t c = c1; c < c2; ++c) {
                int x = 0;
                int y = 0;
                toXY(c, a, x, y);
                // A direct write into the scan line does what setPixel does without its per-call
                // checks. It relies on the Format_RGB32 buffer that Paint creates.
                reinterpret_cast<QRgb *>(m_img.scanLine(y))[x] = rgb;
            }
    }

private:
    int64_t acrossSize() const { return m_vertical ? m_img.width() : m_img.height(); }
    int64_t alongSize() const { return m_vertical ? m_img.height() : m_img.width(); }
    // For a vertical bar c is x and a is y; for a horizontal bar the two swap.
    bool toXY(int64_t c, int64_t a, int &x, int &y) const
    {
        const int64_t px = m_vertical ? c : a;
        const int64_t py = m_vertical ? a : c;
        if (px < 0 || py < 0 || px >= m_img.width() || py >= m_img.height())
            return false;
        x = static_cast<int>(px);
        y = static_cast<int>(py);
        return true;
    }
    // Visits the points from p1 towards p2 (p2 excluded) that lie in 0 .. size - 1,
    // so that far-off clearances never loop over billions of invisible points.
    template <class F>
    static void span(int64_t p1, int64_t p2, F &&visit, int64_t size)
    {
        if (p2 > p1) {
            // Forward case: p1 = -5, p2 = 3 and size 10 visit 0, 1 and 2.
            for (int64_t p = std::max<int64_t>(p1, 0); p < std::min(p2, size); ++p)
                visit(p);
        } else {
            // Backward case: the walk runs from p1 down to p2 + 1 with the same clipping. p1 = 12,
            // p2 = 7 and size 10 visit 9 and 8; p1 == p2 visits nothing.
            for (int64_t p = std::min(p1, size - 1); p > std::max<int64_t>(p2, -1); --p)
                visit(p);
        }
    }

    QImage &m_img;
    bool m_vertical;
    uint32_t m_background;
};

} // namespace

TBargraph::TBargraph(QWidget *parent) : QWidget(parent)
{
    // The widget promises to cover every pixel, so Qt skips erasing the background. paintEvent
    // then draws the whole buffer, which has the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBargraph::SetPosition(double f)
{
    // The test is exact equality, so a repeated value causes no repaint. NaN never compares equal,
    // so it always gets through and is stored as 0.
    if (f == Position)
        return;
    Position = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    update();
}

int32_t TBargraph::PaintedSteps() const
{
    const int32_t along = Vertical ? height() : width();
    // At least one step and at most one step per pixel along the bar, also capped by
    // MaxPaintedSteps. A bar with no length still counts as one pixel long.
    return std::clamp(StepQty, 1, std::clamp(along, 1, MaxPaintedSteps));
}

void TBargraph::Paint()
{
    const uint32_t background = ScaleBckGndColor;
    // The buffer is rebuilt only when the widget size changes. A widget with no area gets a null
    // image, which Fill and Pixel never write to because every point fails the bounds test.
    if (Buffer.size() != size())
        Buffer = width() > 0 && height() > 0 ? QImage(size(), QImage::Format_RGB32) : QImage();
    Buffer.fill(rgbOf(background));

    const int64_t n = PaintedSteps();
    const int64_t g = StepClearance;
    const double lit = std::isnan(Position) ? 0.0 : std::clamp(Position, 0.0, 1.0);
    // The number of lit steps: 10 steps at Position 0.25 give 2.5, which rounds to 2; at 0.35 they
    // give 3.5, which rounds to 4.
    const auto k = static_cast<int64_t>(roundHalfEven(static_cast<double>(n) * lit));

    const int64_t W = width();
    const int64_t H = height();
    // lo and hi bound the bar along its length inside the end clearances, and c1 and c2 bound it
    // across. For a vertical bar, ClearY is the clearance along it.
    const int64_t lo = Vertical ? ClearY : ClearX;
    const int64_t hi = Vertical ? H - ClearY : W - ClearX;
    const int64_t c1 = Vertical ? ClearX : ClearY;
    const int64_t c2 = Vertical ? W - ClearX : H - ClearY;
    Lo = clampInt32(lo);
    Hi = clampInt32(hi);
    // room is the length left for the steps after the n - 1 gaps, and its remainder goes one pixel
    // at a time to the first steps painted. Example: hi - lo = 100, g = 2 and n = 8 give room 86,
    // stepSize 10 and longer 6, so six steps are 11 pixels long and two are 10.
    const int64_t room = (hi - lo) - g * (n - 1);
    const int64_t stepSize = room / n;
    int64_t longer = room % n;
    StepSize = clampInt32(stepSize);

    BarCanvas cv(Buffer, Vertical, background);
    int64_t at = lo;
    // Paints count steps in one colour starting at `at`, and leaves `at` one gap past the last
    // step. The second group therefore continues where the first stopped, and the shared `longer`
    // keeps handing out extra pixels across both groups.
    auto group = [&](int64_t count, uint32_t color, bool glow) {
        // EdgeLight and EdgeDark are written on every call, so after Paint they hold the colours
        // of the last group painted.
        EdgeLight = BlendColors(color, background, 0.5);
        EdgeDark = BlendColors(color, background, 0.2);
        // Blends with whatever the image already holds at that point. Glow laid over a
        // neighbouring step or over earlier glow mixes with it, not only with the plain
        // background.
        auto blend = [&](int64_t c, int64_t a, double f) {
            return BlendColors(color, cv.At(c, a), f);
        };
        // An empty group draws no end glow, leading or trailing.
        const bool ends = glow && count > 0;
        if (ends) {
            // Two lines before the first step fade the glow in: factor 0.5 right before it and 0.2
            // one line further. The corner pixels beside the nearer line round it off.
            cv.Across(at - 1, c1, c2, blend(c1, at - 1, 0.5));
            cv.Across(at - 2, c1, c2, blend(c1, at - 2, 0.2));
            const uint32_t corner = blend(c1 - 1, at - 1, 0.2);
            cv.Pixel(c1 - 1, at - 1, corner);
            cv.Pixel(c2, at - 1, corner);
        }
        int64_t end = at;
        for (int64_t i = 0; i < count; ++i) {
            const int64_t ya = at;
            // The step gets one extra pixel while `longer`, the remainder of room / n, lasts.
            const int64_t yb = ya + stepSize + (longer > 0 ? 1 : 0);
            if (longer > 0)
                --longer;
            cv.Fill(c1, ya, c2, yb, color);
            if (glow) {
                // Side glow: each blend is sampled once, at the step's first row, and used along
                // the whole step on both sides.
                const uint32_t side = blend(c1 - 1, ya, 0.5);
                cv.Along(c1 - 1, ya, yb, side);
                cv.Along(c2, ya, yb, side);
                const uint32_t outer = blend(c1 - 2, ya, 0.2);
                cv.Along(c1 - 2, ya, yb, outer);
                cv.Along(c2 + 1, ya, yb, outer);
                // With a gap, each step gets a glow line just before and just after it, inside the
                // gap. Only a gap of three or more pixels also takes the weaker second lines; in a
                // gap of exactly three they overlap on the middle row.
                if (g > 0) {
                    cv.Across(ya - 1, c1, c2, blend(c1, ya - 1, 0.5));
                    cv.Across(yb, c1, c2, blend(c1, yb, 0.5));
                    const uint32_t before = blend(c1 - 1, ya - 1, 0.2);
                    cv.Pixel(c1 - 1, ya - 1, before);
                    cv.Pixel(c2, ya - 1, before);
                    const uint32_t after = blend(c1 - 1, yb, 0.2);
                    cv.Pixel(c1 - 1, yb, after);
                    cv.Pixel(c2, yb, after);
                }
                if (g > 2) {
                    cv.Across(ya - 2, c1, c2, blend(c1, ya - 2, 0.2));
                    cv.Across(yb + 1, c1, c2, blend(c1, yb + 1, 0.2));
                }
            }
            end = yb;
            at = yb + g;
        }
        // The trailing edge uses the fixed EdgeLight and EdgeDark blends with the background, not
        // colours sampled from the image.
        if (ends) {
            cv.Across(end, c1, c2, EdgeLight);
            cv.Across(end + 1, c1, c2, EdgeDark);
            cv.Pixel(c1 - 1, end, EdgeDark);
            cv.Pixel(c2, end, EdgeDark);
        }
    };
    // The bar grows from the bottom or from the left.
    if (Vertical) {
        // The unlit steps are painted first from the top, so the lit ones end at the bottom. A
        // horizontal bar paints its lit steps first from the left.
        group(n - k, DarkColor, EffectB);
        group(k, LightColor, EffectA);
    } else {
        group(k, LightColor, EffectA);
        group(n - k, DarkColor, EffectB);
    }
}

void TBargraph::paintEvent(QPaintEvent *)
{
    Paint();
    QPainter p(this);
    p.drawImage(0, 0, Buffer);
}

double TBargraph::SteppedFraction(const QPoint &p) const
{
    // Lo and Hi are the values saved by the last Paint. On a vertical bar the fraction grows
    // upward from Hi.
    const int64_t span = static_cast<int64_t>(Hi) - Lo;
    double f = 0;
    // A bar without length (never painted, or all clearance) has no fraction.
    if (span != 0)
        f = static_cast<double>(Vertical ? Hi - static_cast<int64_t>(p.y())
                                         : static_cast<int64_t>(p.x()) - Lo)
            / static_cast<double>(span);
    const double n = PaintedSteps();
    // Snaps to the painted step grid: 10 steps and a raw fraction of 0.43 give 4.3, which rounds
    // to 4, so the result is 0.4.
    return roundHalfEven(std::clamp(f, 0.0, 1.0) * n) / n;
}

bool TBargraph::OutsideAcross(const QPoint &p) const
{
    // Only the position across the bar counts, and width() itself still counts as inside. Going
    // past either end along the bar is handled by the clamp in SteppedFraction.
    return Vertical ? (p.x() < 0 || p.x() > width()) : (p.y() < 0 || p.y() > height());
}

void TBargraph::mousePressEvent(QMouseEvent *event)
{
    // Mode is read atomically, and while it is bmIn every mouse event is ignored.
    if (Mode.load() == bmIn)
        return;
    // Only a left press starts a drag; any other button also ends a drag in progress.
    Dragging = event->button() == Qt::LeftButton;
    if (Dragging)
        SetPosition(SteppedFraction(event->position().toPoint()));
}

void TBargraph::mouseMoveEvent(QMouseEvent *event)
{
    if (Mode.load() == bmIn || !Dragging)
        return;
    const QPoint p = event->position().toPoint();
    // Leaving sideways emits DragLeftBar but keeps Dragging set, so coming back resumes the drag.
    if (OutsideAcross(p))
        emit DragLeftBar();
    else
        SetPosition(SteppedFraction(p));
}

void TBargraph::mouseReleaseEvent(QMouseEvent *event)
{
    if (Mode.load() == bmIn || !Dragging)
        return;
    // Dragging is cleared first, so a release outside the bar also ends the drag, emitting
    // DragLeftBar instead of DragReleased.
    Dragging = false;
    const QPoint p = event->position().toPoint();
    if (OutsideAcross(p)) {
        emit DragLeftBar();
        return;
    }
    SetPosition(SteppedFraction(p));
    // Reports the snapped Position, which stays unchanged when the snapped value equals it.
    emit DragReleased(Position);
}
