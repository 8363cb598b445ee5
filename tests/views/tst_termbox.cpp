// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <string>

#include "views/uTermBox.h"
#include "views/uViewSupport.h"

namespace {

// A box whose drawing surface is exactly areaWidth wide and rows rows high.
void sizeArea(TTermBox &box, int areaWidth, int rows)
{
    // The width adds the scroll bar's size hint, so the drawing area left for cells is exactly
    // areaWidth pixels wide.
    box.resize(areaWidth + box.ScrollBar()->sizeHint().width(), rows * TermRowHeight);
    box.show();
}

QImage renderArea(const TTermBox &box)
{
    // The image is the size of the area, so pixel coordinates match cell positions: cell k of a
    // row starts at x = k * 14.
    QImage img(box.Area()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    box.Render(p, QRect(QPoint(0, 0), img.size()));
    return img;
}

uint32_t pixelBgr(const QImage &img, int x, int y)
{
    // Colours are compared as the values ZDColorOf returns. The greys checked below read the same
    // in any byte order.
    return ZDColorOf(img.pixelColor(x, y));
}

bool sameRegion(const QImage &img, int x, int y, const QImage &cell)
{
    // The cell picture is converted to the image's format first, so both sides are compared in one
    // pixel format.
    return img.copy(x, y, cell.width(), cell.height()) == cell.convertToFormat(img.format());
}

} // namespace

TEST(TermCellsTest, CellsPerRowFollowTheFitRule)
{
    struct Case
    {
        int width;
        int cells;
    };
    // The cases follow one rule: the width divided by the 14-pixel cell width, rounded down, with
    // at least one cell. For example 139 / 14 gives 9, and 13 and 0 still give one cell.
    const Case cases[] = {{140, 10}, {139, 9}, {141, 10}, {28, 2}, {14, 1}, {13, 1}, {0, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(TermCellsPerRow(c.width), c.cells) << c.width;
}

TEST(TermCellsTest, ControlCharactersShowTheirPictures)
{
    struct Case
    {
        uint8_t code;
        bool special;
        char16_t glyph;
        const char *hex;
    };
    // Codes 0 to 31 and 127 are special. Their glyph is 0x2400 plus the code, except 127, which
    // takes 0x2421. Printable ASCII and bytes from 128 up are plain. The hex text is always two
    // upper-case digits.
    const Case cases[] = {
        {13, true, 0x240D, "0D"}, {10, true, 0x240A, "0A"},  {0, true, 0x2400, "00"},
        {9, true, 0x2409, "09"},  {31, true, 0x241F, "1F"},  {127, true, 0x2421, "7F"},
        {'A', false, 0, "41"},    {' ', false, 0, "20"},     {'#', false, 0, "23"},
        {200, false, 0, "C8"},    {255, false, 0, "FF"},
    };
    TTermCells cells;
    cells.SetWidth(140);
    for (const Case &c : cases)
        cells.AddByte(c.code);
    // Each byte added becomes exactly one cell.
    ASSERT_EQ(cells.Count(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TTermChar &cell = cells.Cell(i);
        EXPECT_EQ(cell.Code, cases[i].code);
        EXPECT_EQ(cell.IsSpecial, cases[i].special) << int(cases[i].code);
        if (cases[i].special) {
            EXPECT_EQ(cell.Glyph, cases[i].glyph) << int(cases[i].code);
        }
        EXPECT_STREQ(TermHexOf(cell.Code), cases[i].hex);
    }
}

TEST(TermCellsTest, RowsFillAndLayOutAgainOnAWidthChange)
{
    TTermCells cells;
    // An empty store still reports one row, with a fill of 0 pixels.
    EXPECT_EQ(cells.RowCount(), 1);
    EXPECT_EQ(cells.LastRowFill(), 0);
    cells.SetWidth(140);
    cells.AddPlain('a');
    EXPECT_EQ(cells.RowCount(), 1);
    // LastRowFill counts pixels, not cells: one cell fills 14.
    EXPECT_EQ(cells.LastRowFill(), 14);
    for (int i = 1; i < 25; ++i)
        cells.AddPlain(static_cast<uint8_t>('a' + i % 26));
    // 25 cells at 10 per row make rows of 10, 10 and 5, so the last row fills 5 * 14 pixels.
    EXPECT_EQ(cells.RowCount(), 3);
    EXPECT_EQ(cells.LastRowFill(), 5 * 14);
    // Rows are numbered from 1 and cells from 0: row 3 begins after 2 * 10 cells, at cell 20.
    EXPECT_EQ(cells.FirstCellOfRow(3), 20u);

    cells.SetWidth(139); // 9 per row: 25 cells in 3 rows, 7 in the last
    EXPECT_EQ(cells.RowCount(), 3);
    EXPECT_EQ(cells.LastRowFill(), 7 * 14);
    // At 70 pixels a row holds 5 cells, so the 25 cells fill exactly 5 rows and the last row is
    // full.
    cells.SetWidth(70);
    EXPECT_EQ(cells.RowCount(), 5);
    EXPECT_EQ(cells.LastRowFill(), 70);
    cells.AddPlain('z'); // the 26th cell opens row 6
    EXPECT_EQ(cells.RowCount(), 6);
    EXPECT_EQ(cells.LastRowFill(), 14);

    // Clear returns to the same state as a new store.
    cells.Clear();
    EXPECT_EQ(cells.Count(), 0);
    EXPECT_EQ(cells.RowCount(), 1);
    EXPECT_EQ(cells.LastRowFill(), 0);
}

TEST(TermCellsTest, KeepsAtMostTwoHundredRowsDroppingTheOldest)
{
    TTermCells cells;
    cells.SetWidth(140);
    // 2000 cells at 10 per row fill exactly 200 rows, the row limit.
    for (int i = 0; i < 2000; ++i)
        cells.AddPlain(static_cast<uint8_t>(i % 256));
    EXPECT_EQ(cells.RowCount(), 200);
    EXPECT_EQ(cells.Count(), 2000);
    // The 2001st cell opens row 201: the first row goes.
    cells.AddPlain(0xAA);
    EXPECT_EQ(cells.RowCount(), 200);
    // The whole oldest row of 10 cells goes: 2001 - 10 = 1991. The new first cell is the one added
    // at i = 10, so its code is 10.
    EXPECT_EQ(cells.Count(), 1991);
    EXPECT_EQ(cells.First().Code, 10);
    EXPECT_EQ(cells.Last().Code, 0xAA);
    // AddByte keeps the same row limit. With at most 10 cells per row, the count can never pass
    // TermMaxRows * 10.
    for (int i = 0; i < 50000; ++i) {
        cells.AddByte(static_cast<uint8_t>(i % 256));
        ASSERT_LE(cells.RowCount(), TermMaxRows);
    }
    EXPECT_LE(cells.Count(), TermMaxRows * 10);
}

TEST(TermCellsTest, TrimsARowBeyondTheCellLimit)
{
    TTermCells cells;
    cells.SetWidth(200 * 14); // 200 per row: 175 rows hold 35000 cells
    for (int i = 0; i < TermMaxCells; ++i)
        cells.AddPlain('x');
    EXPECT_EQ(cells.Count(), TermMaxCells);
    EXPECT_EQ(cells.RowCount(), 175);
    cells.AddPlain('y');
    // The cell limit alone trims here: the new cell opens row 176, which is under the row limit,
    // yet the oldest row of 200 cells is dropped, leaving 35001 - 200.
    EXPECT_EQ(cells.Count(), TermMaxCells + 1 - 200);
    EXPECT_EQ(cells.RowCount(), 175);
    EXPECT_EQ(cells.Last().Code, 'y');
}

TEST(TermBoxTest, AreaWidthDecidesTheRowLength)
{
    TTermBox box;
    sizeArea(box, 140, 5);
    // sizeArea leaves exactly the requested width for the area.
    EXPECT_EQ(box.Area()->width(), 140);
    EXPECT_EQ(box.Cells().CellsPerRow(), 10);
    sizeArea(box, 139, 5);
    EXPECT_EQ(box.Cells().CellsPerRow(), 9);
    // VisibleRows is the area height in whole rows: 5 * TermRowHeight gives 5.
    EXPECT_EQ(box.VisibleRows(), 5);
}

TEST(TermBoxTest, HiddenBoxLaysOutAtItsSize)
{
    // A view that is not shown keeps receiving: rows must follow its size, not a
    // default one, or the row limit would throw most bytes away.
    TTermBox box;
    // The box is resized but never shown. At 140 pixels it takes 10 cells per row, so 999 cells
    // make 100 rows, the last holding 9. A height of 300 gives 10 visible rows.
    box.resize(140 + box.ScrollBar()->sizeHint().width(), 300);
    const std::string bytes(999, 'h');
    box.AddBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    EXPECT_EQ(box.Cells().CellsPerRow(), 10);
    EXPECT_EQ(box.Cells().Count(), 999);
    EXPECT_EQ(box.Cells().RowCount(), 100);
    EXPECT_EQ(box.VisibleRows(), 10);
}

TEST(TermBoxTest, ScrollBarOnlyWhenRowsExceedTheAreaAndTheViewStays)
{
    TTermBox box;
    sizeArea(box, 140, 3);
    const std::string crlf = "\r\n";
    // CR and LF become two cells in one row, fewer than the three visible rows, so the bar stays
    // disabled. The scroll position is the top row, counted from 1.
    box.AddBytes(reinterpret_cast<const uint8_t *>(crlf.data()), crlf.size());
    EXPECT_FALSE(box.ScrollBar()->isEnabled());
    EXPECT_EQ(box.ScrollPosition(), 1);

    std::string bytes(60, 'q'); // 62 cells: 7 rows
    box.AddBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    EXPECT_EQ(box.Cells().RowCount(), 7);
    EXPECT_TRUE(box.ScrollBar()->isEnabled());
    EXPECT_EQ(box.ScrollBar()->minimum(), 1);
    // The maximum puts the last row at the bottom: with 7 rows and 3 visible, the top row can be
    // at most 5.
    EXPECT_EQ(box.ScrollBar()->maximum(), 7 - 3 + 1);
    EXPECT_EQ(box.ScrollBar()->singleStep(), 1);
    EXPECT_EQ(box.ScrollBar()->pageStep(), 5);
    EXPECT_EQ(box.ScrollPosition(), 1); // new rows do not move the view

    // Clear also disables the bar again, because one empty row fits the area.
    box.Clear();
    EXPECT_EQ(box.Cells().Count(), 0);
    EXPECT_FALSE(box.ScrollBar()->isEnabled());
}

TEST(TermBoxTest, PaintsCellsFromTheScrollPosition)
{
    TTermBox box;
    sizeArea(box, 140, 2);
    std::string bytes = "\r\nAB";
    bytes += std::string(30, 'x');
    bytes += "\x7F";
    box.AddBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    // 2 + 2 + 30 + 1 = 35 cells at 10 per row make 4 rows. DEL is cell 34, in the fifth column of
    // row 4.
    ASSERT_EQ(box.Cells().Count(), 35);

    QImage img = renderArea(box);
    // Row 1: CR, LF, A, B, ... as the cell pictures; the row background around them.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(sameRegion(img, k * 14, 0, RenderTermCell(box.Cells().Cell(k)))) << k;
    // Row 1 spans y 0 to 29, so y 27 lies on the ground of the cell below its grey band. Special
    // cells (CR here) use a different ground from plain ones (A).
    EXPECT_EQ(pixelBgr(img, 1, 27), 0xF0F0F0u); // special cell ground
    EXPECT_EQ(pixelBgr(img, 2 * 14 + 1, 27), 0xFFFFFFu); // plain cell ground
    EXPECT_EQ(pixelBgr(img, 0, 29), 0x808080u);
    // y 8 lies in the grey code band at the top of the row.
    EXPECT_EQ(pixelBgr(img, 0, 8), 0xE0E0E0u);

    // Row 4 of 4 holds the DEL cell; scrolled to the end the view shows rows 3 and 4.
    box.ScrollBar()->setValue(box.ScrollBar()->maximum());
    // With 4 rows and 2 visible the maximum is 4 - 2 + 1 = 3. Row 3 starts at cell 20 and is drawn
    // at y 0, and row 4 at y 30.
    EXPECT_EQ(box.ScrollPosition(), 3);
    img = renderArea(box);
    EXPECT_TRUE(sameRegion(img, 0, 0, RenderTermCell(box.Cells().Cell(20))));
    // Cell 34 sits in column 4 of row 4: x = 4 * 14 and y = 30.
    EXPECT_TRUE(sameRegion(img, 4 * 14, 30, RenderTermCell(box.Cells().Cell(34))));
    EXPECT_TRUE(box.Cells().Cell(34).IsSpecial);
    // Beyond the last cell: the row background, then white below the last row.
    EXPECT_EQ(pixelBgr(img, 139, 30 + 8), 0xE0E0E0u);
    EXPECT_EQ(pixelBgr(img, 139, 30 + 20), 0xFFFFFFu);
}

TEST(TermBoxTest, CellPictureShowsHexCodeAndGlyph)
{
    // Something is drawn in the grey band (the code) and on the ground (the character).
    for (uint8_t code : {uint8_t(13), uint8_t('W'), uint8_t(127)}) {
        // A single cell renders without SetWidth being called on the store.
        TTermCells cells;
        cells.AddByte(code);
        const QImage img = RenderTermCell(cells.First());
        // The expected ground depends on whether the cell is special: light grey for special
        // cells, white for plain ones.
        const uint32_t ground = cells.First().IsSpecial ? 0xF0F0F0u : 0xFFFFFFu;
        bool band = false;
        bool glyph = false;
        // The picture is scanned as 14 by 30 pixels. y below 9 is the band, and y 10 to 28 is the
        // ground. Rows 9 and 29 are skipped, so lines at the edges do not count.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 14; ++x) {
                const uint32_t c = pixelBgr(img, x, y);
                if (y < 9 && c != 0xE0E0E0u)
                    band = true;
                if (y >= 10 && y < 29 && c != ground)
                    glyph = true;
            }
        EXPECT_TRUE(band) << int(code);
        EXPECT_TRUE(glyph) << int(code);
    }
}
