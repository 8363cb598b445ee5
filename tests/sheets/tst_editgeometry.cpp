// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of snapping, arranging and placing, on plain rectangles.

#include <gtest/gtest.h>

#include "sheets/uEditGeometry.h"

// Checks the pure geometry helpers of edit mode on plain QRects, with no widgets involved.
// SnapRect and SnapAxis find the shift that brings a moving rectangle's edges or centre onto
// another rectangle's lines or a grid. Arrange returns new bounds for a list under one command,
// and FreeSpot picks a free top-left corner inside a visible area. Most tests walk a table of
// cases through the function and name the failing case in the message.
TEST(EditGeometry, SnapTakesTheNearestLineWithinReachOnEachAxisAlone)
{
    struct Case
    {
        const char *What;
        QRect Moving;
        std::vector<QRect> Others;
        int Grid;
        bool SnapX;
        int ShiftX, LineX;
        bool SnapY;
        int ShiftY, LineY;
    };
    // Reach is 4 px: a left edge at 103 beside one at 100 snaps with shift -3, but one at 105 does
    // not. The right edge counts as x plus width, so 58+40=98 snaps to 100 with shift 2. A centre
    // is x plus half the width, so 106+20=126 meets 125 with shift -1. With Grid 10, 33 moves to
    // 30 and 48 to 50, while -12 goes up to -10 and -9 down to -10.
    const Case cases[] = {
        {"left edge 3 px right of a left edge", {103, 300, 60, 20}, {{100, 0, 50, 50}}, 0,
         true, -3, 100, false, 0, 0},
        {"5 px is out of reach", {105, 300, 60, 20}, {{100, 0, 50, 50}}, 0, false, 0, 0,
         false, 0, 0},
        {"4 px is in reach", {96, 300, 40, 20}, {{100, 0, 50, 50}}, 0, true, 4, 100, false, 0, 0},
        {"right edge meets a left edge", {58, 300, 40, 20}, {{100, 0, 50, 50}}, 0, true, 2, 100,
         false, 0, 0},
        {"centre meets a centre", {106, 300, 40, 20}, {{100, 0, 50, 50}}, 0, true, -1, 125, false,
         0, 0},
        {"nearest wins over a nearer-listed farther one", {203, 402, 40, 20},
         {{200, 0, 10, 10}, {204, 0, 10, 10}}, 0, true, 1, 204, false, 0, 0},
        {"y alone", {500, 98, 40, 20}, {{0, 100, 50, 50}}, 0, false, 0, 0, true, 2, 100},
        {"x and y together", {97, 152, 40, 20}, {{100, 150, 50, 50}}, 0, true, 3, 100, true, -2,
         150},
        {"grid lines", {33, 48, 40, 20}, {}, 10, true, -3, 30, true, 2, 50},
        {"grid off", {33, 48, 40, 20}, {}, 0, false, 0, 0, false, 0, 0},
        {"grid on negative positions", {-12, -9, 40, 20}, {}, 10, true, 2, -10, true, -1, -10},
    };
    for (const Case &c : cases) {
        const TSnap s = SnapRect(c.Moving, c.Others, c.Grid);
        EXPECT_EQ(s.X.Snapped, c.SnapX) << c.What;
        EXPECT_EQ(s.Y.Snapped, c.SnapY) << c.What;
        // Shift and Line are checked only on a snapped axis.
        if (c.SnapX) {
            EXPECT_EQ(s.X.Shift, c.ShiftX) << c.What;
            EXPECT_EQ(s.X.Line, c.LineX) << c.What;
        }
        if (c.SnapY) {
            EXPECT_EQ(s.Y.Shift, c.ShiftY) << c.What;
            EXPECT_EQ(s.Y.Line, c.LineY) << c.What;
        }
    }
}

TEST(EditGeometry, SnapAxisPrefersTheSmallestDistanceAmongAllPairs)
{
    // Every pair is weighed: 10 against 13 is 3 px, 90 against 88 only 2 px, so the shift is -2
    // onto 88.
    const TSnapAxis a = SnapAxis({10, 50, 90}, {13, 88}, 4);
    EXPECT_TRUE(a.Snapped);
    EXPECT_EQ(a.Shift, -2);
    EXPECT_EQ(a.Line, 88);
    EXPECT_FALSE(SnapAxis({10}, {}, 4).Snapped);
}

TEST(EditGeometry, ArrangeGivesTheExpectedBoundsForEachCommand)
{
    const std::vector<QRect> three = {{100, 50, 40, 20}, {30, 200, 60, 30}, {180, 120, 20, 50}};
    struct Case
    {
        TArrange Kind;
        std::vector<QRect> In;
        std::vector<QRect> Out;
    };
    // The first rectangle is the reference and stays put. Right lines up right edges at
    // 100+40=140, so the 60-wide one goes to 80 and the 20-wide one to 120. Distribute keeps the
    // outermost rectangles and spaces the middle one, here 30+60+25=115. One or two rectangles
    // come back unchanged, and the output keeps the input order.
    const Case cases[] = {
        {TArrange::Left, three, {{100, 50, 40, 20}, {100, 200, 60, 30}, {100, 120, 20, 50}}},
        {TArrange::Right, three, {{100, 50, 40, 20}, {80, 200, 60, 30}, {120, 120, 20, 50}}},
        {TArrange::Top, three, {{100, 50, 40, 20}, {30, 50, 60, 30}, {180, 50, 20, 50}}},
        {TArrange::Bottom, three, {{100, 50, 40, 20}, {30, 40, 60, 30}, {180, 20, 20, 50}}},
        {TArrange::CentreHorz, three, {{100, 50, 40, 20}, {90, 200, 60, 30}, {110, 120, 20, 50}}},
        {TArrange::CentreVert, three, {{100, 50, 40, 20}, {30, 45, 60, 30}, {180, 35, 20, 50}}},
        {TArrange::SameWidth, three, {{100, 50, 40, 20}, {30, 200, 40, 30}, {180, 120, 40, 50}}},
        {TArrange::SameHeight, three, {{100, 50, 40, 20}, {30, 200, 60, 20}, {180, 120, 20, 20}}},
        // Spans 30..200 holding 120 px of width: two gaps of 25.
        {TArrange::DistributeHorz, three,
         {{115, 50, 40, 20}, {30, 200, 60, 30}, {180, 120, 20, 50}}},
        // Spans 50..230 holding 100 px of height: two gaps of 40.
        {TArrange::DistributeVert, three,
         {{100, 50, 40, 20}, {30, 200, 60, 30}, {180, 110, 20, 50}}},
        {TArrange::DistributeHorz, {{0, 0, 10, 10}, {50, 0, 10, 10}}, {{0, 0, 10, 10}, {50, 0, 10, 10}}},
        {TArrange::Left, {{7, 7, 10, 10}}, {{7, 7, 10, 10}}},
    };
    for (const Case &c : cases) {
        const std::vector<QRect> out = Arrange(c.Kind, c.In);
        // Asserted so that a wrong count stops the case before the loop indexes past either
        // vector.
        ASSERT_EQ(out.size(), c.Out.size()) << static_cast<int>(c.Kind);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], c.Out[i]) << static_cast<int>(c.Kind) << " #" << i;
    }
}

TEST(EditGeometry, FreeSpotScansRowsFromTheTopLeftAndFallsBackToIt)
{
    const QRect visible(20, 10, 200, 100);
    EXPECT_EQ(FreeSpot(visible, {50, 30}, {}), QPoint(20, 10));
    // The visible area spans x 20..220 and y 10..110. An obstacle ending at x 100 leaves the first
    // free place on the top row at 100. With the obstacle across 0..200, no 50-wide spot fits on
    // the top row, since 200+50 passes 220, so the next row at y 30 is used. Full cover, or a size
    // wider than the area, falls back to the top-left corner.
    EXPECT_EQ(FreeSpot(visible, {50, 30}, {{0, 0, 100, 30}}), QPoint(100, 10));
    EXPECT_EQ(FreeSpot(visible, {50, 30}, {{0, 0, 200, 30}}), QPoint(20, 30));
    EXPECT_EQ(FreeSpot(visible, {50, 30}, {{0, 0, 300, 300}}), QPoint(20, 10));
    EXPECT_EQ(FreeSpot(visible, {300, 30}, {}), QPoint(20, 10));
}
