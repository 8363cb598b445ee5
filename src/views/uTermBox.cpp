// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/uTermBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "views/uViewSupport.h"

namespace {

// Colours of the row background: a band over the top ten pixels (behind the hex digits), a white
// body below it and a one-pixel line at the bottom. Both RenderTermCell and drawRowBackground use
// them, so a cell's picture blends into its row.
constexpr uint32_t BandColor = 0xE0E0E0;
constexpr uint32_t RowLineColor = 0x808080;
constexpr uint32_t SpecialColor = 0xF0F0F0;
constexpr uint32_t White = 0xFFFFFF;

// Names drawn when no installed font has the control pictures.
const char *const ControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

// Maps the control pictures U+2400 to U+241F onto the 32 names in order, and U+2421 onto "DEL".
// Any other glyph, U+2420 included, gives null, and RenderTermCell then draws the glyph itself.
const char *controlName(char16_t glyph)
{
    if (glyph >= 0x2400 && glyph < 0x2420)
        return ControlNames[glyph - 0x2400];
    if (glyph == 0x2421)
        return "DEL";
    return nullptr;
}

QFont plainFont()
{
    QFont f(QStringLiteral("Lucida Console"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(11);
    return f;
}

QFont specialFont()
{
    QFont f(QStringLiteral("Arial Unicode MS"));
    f.setPointSize(12);
    return f;
}

QFont hexFont()
{
    QFont f(QStringLiteral("Segoe UI"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(6);
    return f;
}

// Text whose top edge is at y (the fonts' ascent puts the baseline below it).
void drawTextTop(QPainter &p, int x, int y, const QString &text)
{
    // QPainter::drawText takes a baseline, so adding the font's ascent turns y into the top of the
    // text.
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), text);
}

// The control picture's letters, stepping down to the right like the pictures do.
void drawControlName(QPainter &p, const char *name, int y0)
{
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(7);
    p.setFont(f);
    const int n = static_cast<int>(std::char_traits<char>::length(name));
    // Names are two or three letters. "ESC" drawn at y0 = 9 puts its letters at x 0, 5, 10 with
    // tops 9, 15, 21. "BS" puts its letters at x 1, 7 with tops 11, 19.
    const int stepX = n == 3 ? 5 : 6;
    const int stepY = n == 3 ? 6 : 8;
    const int x0 = n == 3 ? 0 : 1;
    const int top = y0 + (n == 3 ? 0 : 2);
    for (int i = 0; i < n; ++i)
        drawTextTop(p, x0 + i * stepX, top + i * stepY, QString(QChar(name[i])));
}

} // namespace

int TermCellsPerRow(int width)
{
    // Whole cells only. A width of 251 gives 17 cells (238 pixels), and a width of 0 still gives
    // 1.
    return std::max(1, width / TermCellWidth);
}

char16_t TermGlyphOf(uint8_t code)
{
    // The control pictures lie at U+2400 plus the code, so code 0 gives 0x2400, which is not 0 and
    // still counts as special.
    if (code < 32)
        return static_cast<char16_t>(0x2400 + code);
    if (code == 127)
        return 0x2421;
    return 0;
}

const char *TermHexOf(uint8_t code)
{
    // Built once on the first call. Each entry is three chars, two digits and a terminator, so
    // code 0xA7 starts at offset 501 and reads "A7". The pointer stays valid for the life of the
    // program.
    static const char *const table = [] {
        static char t[256 * 3];
        const char *digits = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            t[i * 3] = digits[i >> 4];
            t[i * 3 + 1] = digits[i & 15];
            t[i * 3 + 2] = 0;
        }
        return t;
    }();
    return table + code * 3;
}

// ---- TTermCells

void TTermCells::SetWidth(int width)
{
    // An unchanged width keeps the current row count and fill without recounting.
    if (width == m_width)
        return;
    m_width = width;
    layout();
}

void TTermCells::AddByte(uint8_t code)
{
    if (const char16_t glyph = TermGlyphOf(code))
        AddSpecial(code, glyph);
    else
        AddPlain(code);
}

void TTermCells::AddPlain(uint8_t code)
{
    append(TTermChar{code, 0, false});
}

void TTermCells::AddSpecial(uint8_t code, char16_t glyph)
{
    append(TTermChar{code, glyph, true});
}

void TTermCells::append(const TTermChar &cell)
{
    m_cells.push_back(cell);
    // The first cell fills row 1, which already counts as one row, so the row count is not raised.
    if (m_cells.size() == 1) {
        m_lastRowFill = TermCellWidth;
        return;
    }
    m_lastRowFill += TermCellWidth;
    // With 17 cells per row the limit is 238 pixels. The 18th cell would make 252, so it opens row
    // 2 with a fill of 14.
    if (m_lastRowFill > CellsPerRow() * TermCellWidth) {
        ++m_rowCount;
        m_lastRowFill = TermCellWidth;
    }
    // Each check drops at most one row per appended cell. The fill of the last row is unaffected,
    // because a whole row goes from the front.
    if (m_rowCount > TermMaxRows)
        removeFirstRow();
    if (Count() > TermMaxCells)
        removeFirstRow();
}

void TTermCells::removeFirstRow()
{
    // Rows are laid out from the first cell, so the first row is always a full one.
    if (m_rowCount <= 2)
        return;
    const size_t n = std::min(static_cast<size_t>(CellsPerRow()), m_cells.size());
    m_cells.erase(m_cells.begin(), m_cells.begin() + static_cast<ptrdiff_t>(n));
    --m_rowCount;
}

void TTermCells::Clear()
{
    m_cells.clear();
    m_rowCount = 1;
    m_lastRowFill = 0;
}

void TTermCells::layout()
{
    if (m_cells.empty()) {
        m_rowCount = 1;
        m_lastRowFill = 0;
        return;
    }
    const int per = CellsPerRow();
    const int n = Count();
    // Rows are rounded up. For 40 cells at 17 per row: 3 rows, and the last row holds 40 - 34 = 6
    // cells, so its fill is 84 pixels.
    m_rowCount = (n + per - 1) / per;
    m_lastRowFill = (n - (m_rowCount - 1) * per) * TermCellWidth;
}

// ---- drawing of one cell

QImage RenderTermCell(const TTermChar &cell, qreal devicePixelRatio)
{
    // The image holds device pixels, but with its ratio set all drawing below uses cell units. At
    // ratio 2 the image is 28 x 60.
    QImage img(QSize(TermCellWidth, TermRowHeight) * devicePixelRatio,
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&img);
    // The slice of the row background under this cell.
    p.fillRect(0, 0, TermCellWidth, 10, ZDColor(BandColor));
    p.fillRect(0, 9, TermCellWidth, 20, ZDColor(White));
    p.fillRect(0, 29, TermCellWidth, 1, ZDColor(RowLineColor));
    p.setPen(Qt::black);

    if (cell.IsSpecial) {
        p.fillRect(0, 9, TermCellWidth, 20, ZDColor(SpecialColor));
        const QFont f = specialFont();
        const QFontMetrics fm(f);
        const char *name = controlName(cell.Glyph);
        // Letters replace the picture only when it is a control picture and the special font lacks
        // it. Any other glyph is always drawn as text.
        if (name && !fm.inFontUcs4(cell.Glyph)) {
            drawControlName(p, name, 9);
        } else {
            p.setFont(f);
            const QString text = QString::fromUtf16(&cell.Glyph, 1);
            const int w = fm.horizontalAdvance(text);
            drawTextTop(p, (15 - w) / 2, 8 + (20 - fm.height()) / 2, text);
        }
    } else {
        const QFont f = plainFont();
        p.setFont(f);
        // The byte is shown as the Unicode character with the same number, so 0xE9 draws as é.
        const QString text(QChar(static_cast<char16_t>(cell.Code)));
        drawTextTop(p, (15 - QFontMetrics(f).horizontalAdvance(text)) / 2, 11, text);
    }

    const QFont hf = hexFont();
    p.setFont(hf);
    const QString hex = QString::fromLatin1(TermHexOf(cell.Code), 2);
    drawTextTop(p, (TermCellWidth - QFontMetrics(hf).horizontalAdvance(hex)) / 2, -2, hex);
    return img;
}

// ---- TTermArea

TTermArea::TTermArea(TTermBox *box) : QWidget(box), TermBox(box)
{
    // Render fills the whole rectangle itself, so Qt need not erase the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTermArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TermBox->Render(p, rect());
}

void TTermArea::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = TermBox->ScrollBar();
    // One wheel notch is 120 units, so a smaller delta gives no step. Scrolling up lowers the
    // value and shows earlier rows.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && bar->isEnabled())
        bar->setValue(bar->value() - steps);
    event->accept();
}

// ---- TTermBox

TTermBox::TTermBox(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    SetViewFill(this, White);
    m_area = new TTermArea(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(5);
    // The range stays 1..1 and the bar stays disabled until there are more rows than fit.
    // updateScrollBar keeps this rule.
    m_scrollBar->setRange(1, 1);
    m_scrollBar->setEnabled(false);
    connect(m_scrollBar, &QScrollBar::valueChanged, m_area, [this] { m_area->update(); });
    resize(265, 278);
    syncLayout();
}

void TTermBox::AddByte(uint8_t code)
{
    // Brings the cells to the area's current width before adding, so the new cell's wrap and the
    // row trims count at that width.
    syncLayout();
    m_cells.AddByte(code);
    cellsChanged();
}

void TTermBox::AddBytes(const uint8_t *codes, size_t count)
{
    // An empty batch skips both the layout check and the repaint.
    if (count == 0)
        return;
    syncLayout();
    for (size_t i = 0; i < count; ++i)
        m_cells.AddByte(codes[i]);
    cellsChanged();
}

void TTermBox::AddPlain(uint8_t code)
{
    syncLayout();
    m_cells.AddPlain(code);
    cellsChanged();
}

void TTermBox::AddSpecial(uint8_t code, char16_t glyph)
{
    syncLayout();
    m_cells.AddSpecial(code, glyph);
    cellsChanged();
}

void TTermBox::Clear()
{
    m_cells.Clear();
    cellsChanged();
}

int TTermBox::VisibleRows() const
{
    // Only whole rows count. The initial height of 278 gives 9.
    return m_area->height() / TermRowHeight;
}

int TTermBox::ScrollPosition() const
{
    return m_scrollBar->value();
}

void TTermBox::cellsChanged()
{
    updateScrollBar();
    m_area->update();
}

void TTermBox::updateScrollBar()
{
    const int visible = VisibleRows();
    const int rows = m_cells.RowCount();
    if (m_cells.Count() == 0 || rows <= visible) {
        m_scrollBar->setRange(1, 1);
        m_scrollBar->setEnabled(false);
        return;
    }
    // The largest position shows the last row at the bottom: 12 rows with 9 visible give 1..4, and
    // position 4 shows rows 4 to 12.
    m_scrollBar->setRange(1, std::max(1, rows - visible + 1));
    m_scrollBar->setEnabled(true);
}

void TTermBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    syncLayout();
}

void TTermBox::syncLayout()
{
    // A hidden box gets its resize event only when shown; its size is right at once.
    const QSize s = size();
    // Every add calls this, so an unchanged size must cost nothing: no layout and no repaint.
    if (s == m_layoutSize)
        return;
    m_layoutSize = s;
    // The scroll bar keeps its hinted width at the right edge, and the cells wrap at the width
    // left for the area.
    const int bar = m_scrollBar->sizeHint().width();
    const int areaWidth = std::max(0, s.width() - bar);
    m_area->setGeometry(0, 0, areaWidth, s.height());
    m_scrollBar->setGeometry(s.width() - bar, 0, bar, s.height());
    m_cells.SetWidth(areaWidth);
    cellsChanged();
}

void TTermBox::drawRowBackground(QPainter &painter, int y, int width) const
{
    painter.fillRect(0, y, width, 10, ZDColor(BandColor));
    painter.fillRect(0, y + 9, width, 20, ZDColor(White));
    painter.fillRect(0, y + 29, width, 1, ZDColor(RowLineColor));
}

const QPixmap &TTermBox::tile(const TTermChar &cell) const
{
    // The code takes bits 0 to 7, the 16-bit glyph bits 8 to 23 and the special flag bit 24, so no
    // two cells share a key. ESC with its picture gives 0x01241B1B.
    const quint32 key = (cell.IsSpecial ? 1u << 24 : 0u) | (quint32(cell.Glyph) << 8) | cell.Code;
    auto it = m_tiles.constFind(key);
    if (it != m_tiles.constEnd())
        return *it;
    // Only bytes and their pictures end up here, but stay bounded whatever is added.
    if (m_tiles.size() > 1024)
        m_tiles.clear();
    // The returned reference is good only until the next call, which may insert or clear. Render
    // uses it at once.
    return *m_tiles.insert(key, QPixmap::fromImage(RenderTermCell(cell, devicePixelRatioF())));
}

void TTermBox::Render(QPainter &painter, const QRect &rect) const
{
    painter.fillRect(rect, ZDColor(White));
    const int count = m_cells.Count();
    if (count == 0)
        return;
    // Tiles drawn for another screen's pixel ratio are all dropped. One check suffices, because
    // every tile since the last clear shares one ratio.
    if (!m_tiles.isEmpty() && m_tiles.begin()->devicePixelRatio() != devicePixelRatioF())
        m_tiles.clear();

    const int per = m_cells.CellsPerRow();
    // Clamping keeps the first row inside the cells even if the bar's value is briefly beyond
    // them.
    const int first = std::clamp(ScrollPosition(), 1, m_cells.RowCount());
    size_t cell = m_cells.FirstCellOfRow(first);
    const auto n = static_cast<size_t>(count);
    // The last row is drawn even when only partly visible, because the loop only needs y to be
    // inside the rectangle.
    for (int row = first, y = 0; row <= m_cells.RowCount() && y < rect.height();
         ++row, y += TermRowHeight) {
        drawRowBackground(painter, y, rect.width());
        for (int k = 0; k < per && cell < n; ++k, ++cell)
            painter.drawPixmap(k * TermCellWidth, y, tile(m_cells.Cell(cell)));
        // Rows after the last cell are not drawn and stay white from the fill at the start.
        if (cell >= n)
            break;
    }
}
