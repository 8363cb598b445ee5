// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uEditGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

// Works out where a dragged rectangle snaps and how a marked set of rectangles is aligned, sized
// or spread out, all on plain integer coordinates. SnapRect takes the three lines of the moving
// rectangle on each axis and builds a target list from nearby grid lines plus the lines of every
// other rectangle. SnapAxis then picks the nearest pair within reach. Arrange lines everything up
// on its first rectangle, or hands distribution to a helper that keeps the outer two in place.
// FreeSpot scans an area in rows for an unoccupied spot.
std::vector<int> SnapLinesX(const QRect &r)
{
    return {r.x(), r.x() + r.width() / 2, r.x() + r.width()};
}

std::vector<int> SnapLinesY(const QRect &r)
{
    return {r.y(), r.y() + r.height() / 2, r.y() + r.height()};
}

TSnapAxis SnapAxis(const std::vector<int> &moving, const std::vector<int> &targets, int reach)
{
    TSnapAxis best;
    int bestDistance = reach + 1;
    for (int m : moving)
        for (int t : targets) {
            const int d = std::abs(t - m);
            if (d < bestDistance) {
                bestDistance = d;
                best = {true, t - m, t};
            }
        }
    return best;
}

std::vector<int> GridLines(const std::vector<int> &moving, int size)
{
    std::vector<int> out;
    // A grid size of 0, as for a switched-off grid, adds no lines to the targets.
    if (size < 2)
        return out;
    for (int m : moving) {
        // Floor division, so negative positions find their lines too.
        const int below = (m >= 0 ? m / size : -((-m + size - 1) / size)) * size;
        out.push_back(below);
        out.push_back(below + size);
    }
    return out;
}

TSnap SnapRect(const QRect &moving, const std::vector<QRect> &others, int gridSize, int reach)
{
    const std::vector<int> mx = SnapLinesX(moving);
    const std::vector<int> my = SnapLinesY(moving);
    // Grid lines come first in each target list, so on an equal distance to the same moving line
    // the grid beats a neighbour.
    std::vector<int> tx = GridLines(mx, gridSize);
    std::vector<int> ty = GridLines(my, gridSize);
    for (const QRect &o : others) {
        for (int v : SnapLinesX(o))
            tx.push_back(v);
        for (int v : SnapLinesY(o))
            ty.push_back(v);
    }
    return {SnapAxis(mx, tx, reach), SnapAxis(my, ty, reach)};
}

int ArrangeMinimum(TArrange kind)
{
    // Distributing needs three, because the outer two stay put and only those between them move.
    return kind == TArrange::DistributeHorz || kind == TArrange::DistributeVert ? 3 : 2;
}

namespace {
std::vector<QRect> distribute(std::vector<QRect> rects, bool horz)
{
    auto start = [horz](const QRect &r) { return horz ? r.x() : r.y(); };
    auto extent = [horz](const QRect &r) { return horz ? r.width() : r.height(); };
    std::vector<size_t> order(rects.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return start(rects[a]) < start(rects[b]);
    });
    const QRect &first = rects[order.front()];
    // The outermost two: the one that starts first and the one that ends last.
    size_t lastIdx = order.back();
    for (size_t i : order)
        if (start(rects[i]) + extent(rects[i]) > start(rects[lastIdx]) + extent(rects[lastIdx]))
            lastIdx = i;
    // The rectangle that ends last goes to the back of the order, so it is placed last, at k equal
    // to gaps.
    std::erase(order, lastIdx);
    order.push_back(lastIdx);
    const int from = start(first);
    const int to = start(rects[lastIdx]) + extent(rects[lastIdx]);
    int sum = 0;
    for (const QRect &r : rects)
        sum += extent(r);
    const int free = to - from - sum;
    const int gaps = static_cast<int>(rects.size()) - 1;
    int used = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        QRect &r = rects[order[k]];
        // Each share k * free / gaps is taken whole, so rounding never adds up and the last one
        // lands exactly at to minus its extent. Example: x 0, 30 and 90, all width 10, give from
        // 0, to 100, sum 30, free 70 and gaps 2, placing them at 0, 45 and 90.
        const int at = from + used + static_cast<int>(k) * free / gaps;
        if (horz)
            r.moveLeft(at);
        else
            r.moveTop(at);
        used += extent(r);
    }
    return rects;
}
} // namespace

std::vector<QRect> Arrange(TArrange kind, const std::vector<QRect> &rects)
{
    if (static_cast<int>(rects.size()) < ArrangeMinimum(kind))
        return rects;
    if (kind == TArrange::DistributeHorz || kind == TArrange::DistributeVert)
        return distribute(rects, kind == TArrange::DistributeHorz);
    // The reference runs through the switch too and keeps its bounds. CentreHorz with a reference
    // at x 100 and width 50 puts a rectangle of width 20 at 100 + 15 = 115.
    const QRect ref = rects.front();
    std::vector<QRect> out = rects;
    for (QRect &r : out) {
        switch (kind) {
        case TArrange::Left: r.moveLeft(ref.x()); break;
        case TArrange::Right: r.moveLeft(ref.x() + ref.width() - r.width()); break;
        case TArrange::Top: r.moveTop(ref.y()); break;
        case TArrange::Bottom: r.moveTop(ref.y() + ref.height() - r.height()); break;
        case TArrange::CentreHorz: r.moveLeft(ref.x() + (ref.width() - r.width()) / 2); break;
        case TArrange::CentreVert: r.moveTop(ref.y() + (ref.height() - r.height()) / 2); break;
        case TArrange::SameWidth: r.setWidth(ref.width()); break;
        case TArrange::SameHeight: r.setHeight(ref.height()); break;
        case TArrange::DistributeHorz:
        case TArrange::DistributeVert: break;
        }
    }
    return out;
}

QPoint FreeSpot(const QRect &visible, const QSize &size, const std::vector<QRect> &occupied,
                int step)
{
    // A step of at least 1 keeps both loops advancing.
    step = std::max(step, 1);
    // Rows run from top to bottom and positions from left to right, and only where the whole
    // rectangle fits. A size larger than visible skips both loops.
    for (int y = visible.y(); y + size.height() <= visible.y() + visible.height(); y += step)
        for (int x = visible.x(); x + size.width() <= visible.x() + visible.width(); x += step) {
            const QRect r(QPoint(x, y), size);
            if (std::none_of(occupied.begin(), occupied.end(),
                             [&r](const QRect &o) { return o.intersects(r); }))
                return r.topLeft();
        }
    return visible.topLeft();
}
