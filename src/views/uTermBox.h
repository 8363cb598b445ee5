// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QHash>
#include <QPixmap>

#include <cstddef>
#include <cstdint>
#include <deque>

class QPainter;
class QScrollBar;

// Fixed cell geometry of the terminal display.
constexpr int TermCellWidth = 14;
constexpr int TermRowHeight = 30;
// The display keeps at most this many rows and trims rows beyond this many cells.
constexpr int TermMaxRows = 200;
constexpr int TermMaxCells = 35000;

// Cells that fit into a row of the given width: a cell at offset x fits if
// x + TermCellWidth is not greater than the width. At least one, so that a very
// narrow display still shows one cell per row.
int TermCellsPerRow(int width);

// The control picture shown for a byte, or 0 for a byte shown as itself.
char16_t TermGlyphOf(uint8_t code);
// The two upper-case hex digits shown above every cell.
const char *TermHexOf(uint8_t code);

// One received byte as the display shows it.
struct TTermChar
{
    uint8_t Code = 0;
    char16_t Glyph = 0;     // shown instead of the byte when IsSpecial
    bool IsSpecial = false;
    bool operator==(const TTermChar &) const = default;
};

// The received cells, oldest first, laid out in rows of the display's width. Kept
// apart from the widget so that the row rules are tested without painting.
class TTermCells
{
public:
    // Lays the cells out again when the width changes.
    void SetWidth(int width);
    int Width() const { return m_width; }

    // Shows a byte: control characters and DEL as their control pictures.
    void AddByte(uint8_t code);
    void AddPlain(uint8_t code);
    void AddSpecial(uint8_t code, char16_t glyph);
    void Clear();

    int Count() const { return static_cast<int>(m_cells.size()); }
    // Rows the cells occupy at the current width (at least 1).
    int RowCount() const { return m_rowCount; }
    // Pixels used in the last row.
    int LastRowFill() const { return m_lastRowFill; }
    int CellsPerRow() const { return TermCellsPerRow(m_width); }
    // Index of the first cell of a row counted from 1.
    size_t FirstCellOfRow(int row) const
    {
        return static_cast<size_t>(row - 1) * static_cast<size_t>(CellsPerRow());
    }
    const TTermChar &Cell(size_t index) const { return m_cells[index]; }
    const TTermChar &First() const { return m_cells.front(); }
    const TTermChar &Last() const { return m_cells.back(); }

private:
    void append(const TTermChar &cell);
    void removeFirstRow();
    void layout();

    std::deque<TTermChar> m_cells;
    int m_width = 0;
    int m_rowCount = 1;
    int m_lastRowFill = 0;
};

class TTermBox;

// The drawing surface of the terminal display.
class TTermArea final : public QWidget
{
public:
    explicit TTermArea(TTermBox *box);
    TTermBox *TermBox;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// The character display: every received byte as a cell with its hex code, in rows,
// with a scroll bar choosing the first row shown. The view does not follow new rows
// by itself. Appending only stores and schedules a repaint.
class TTermBox final : public QFrame
{
public:
    explicit TTermBox(QWidget *parent = nullptr);

    void AddByte(uint8_t code);
    // A batch of bytes with one repaint.
    void AddBytes(const uint8_t *codes, size_t count);
    void AddPlain(uint8_t code);
    void AddSpecial(uint8_t code, char16_t glyph);
    void Clear();

    const TTermCells &Cells() const { return m_cells; }
    TTermArea *Area() const { return m_area; }
    QScrollBar *ScrollBar() const { return m_scrollBar; }
    // Whole rows that fit into the area.
    int VisibleRows() const;
    // The row (from 1) shown at the top.
    int ScrollPosition() const;

    // Draws the rows from the scroll position into rect (the area's surface).
    void Render(QPainter &painter, const QRect &rect) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncLayout();
    void cellsChanged();
    void updateScrollBar();
    void drawRowBackground(QPainter &painter, int y, int width) const;
    const QPixmap &tile(const TTermChar &cell) const;

    TTermCells m_cells;
    TTermArea *m_area = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    QSize m_layoutSize{-1, -1};
    // Finished cell pictures by (kind, glyph, code): painting copies them.
    mutable QHash<quint32, QPixmap> m_tiles;
};

// One cell as a picture of TermCellWidth x TermRowHeight, row background included.
QImage RenderTermCell(const TTermChar &cell, qreal devicePixelRatio = 1.0);
