// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arithmetic of arranging instruments in edit mode, apart from any widget:
// snapping a dragged rectangle to the edges and centres of its neighbours and to
// the grid, aligning and distributing a marked set, and finding a free spot.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// Where one axis of a dragged rectangle snaps: the shift to add and the line it
// meets. Without a line in reach the shift is 0 and Snapped is false.
struct TSnapAxis
{
    bool Snapped = false;
    int Shift = 0;
    int Line = 0;
};

struct TSnap
{
    TSnapAxis X;
    TSnapAxis Y;
};

// The lines a rectangle on one axis offers: its start, its centre and its end
// (the end is the first coordinate outside, so a neighbour placed there touches).
std::vector<int> SnapLinesX(const QRect &r);
std::vector<int> SnapLinesY(const QRect &r);

// The nearest pair of a moving line and a target line no further apart than
// `reach`; a tie goes to the earlier moving line, then to the earlier target.
TSnapAxis SnapAxis(const std::vector<int> &moving, const std::vector<int> &targets, int reach);

// The grid lines nearest to each of `moving`, for a grid of `size` pixels (none for
// size below 2).
std::vector<int> GridLines(const std::vector<int> &moving, int size);

// Snaps `moving` to the edges and centres of `others` and, with `gridSize` ≥ 2, to
// the grid; x and y independently.
TSnap SnapRect(const QRect &moving, const std::vector<QRect> &others, int gridSize,
               int reach = 4);

// The commands of the edit ribbon that arrange the marked instruments.
enum class TArrange
{
    Left,
    Right,
    Top,
    Bottom,
    CentreHorz,
    CentreVert,
    SameWidth,
    SameHeight,
    DistributeHorz,
    DistributeVert,
};

// How many marked instruments the command needs to do something.
int ArrangeMinimum(TArrange kind);

// The bounds every rectangle should take. The first rectangle is the reference of
// the alignments and the equal sizes; distributing keeps the outermost two where
// they are and gives the others equal gaps in between, in their current order.
// Fewer rectangles than the command needs come back unchanged.
std::vector<QRect> Arrange(TArrange kind, const std::vector<QRect> &rects);

// The first top-left corner, scanning `visible` in `step`-pixel rows from its
// top-left, where a rectangle of `size` lies inside `visible` and overlaps none of
// `occupied`; the top-left of `visible` if there is none.
QPoint FreeSpot(const QRect &visible, const QSize &size, const std::vector<QRect> &occupied,
                int step = 10);
