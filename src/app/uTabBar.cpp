// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uTabBar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "qtedge/uQtEdge.h"

namespace {
// The bar's fill colour, and the line colour used for tab borders and for the bar's bottom edge.
constexpr uint32_t BarColor = 0xC0C0C0;
constexpr uint32_t LineColor = 0x8F8F8F;
// Each tab starts with this width in the constructor. Layout widens only the selected tab, by 2
// pixels on each side.
constexpr int TabWidth = 100;

void drawCaption(QPainter &p, const QRect &r, const QString &caption, const QFont &font)
{
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, caption);
}
} // namespace

TTabElement::TTabElement(int index, const QString &caption, QWidget *parent)
    : QWidget(parent), m_index(index), m_caption(caption)
{
    // Both looks cover the whole widget, so Qt does not need to erase the background before
    // paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTabElement::SetCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The caption is drawn into both pixmaps, so both must be redrawn whenever it changes.
    prepare();
    update();
}

void TTabElement::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QPixmap TTabElement::drawInactive(QSize size, const QString &caption, const QFont &font)
{
    // The pixmap is left unfilled because every row is drawn over by the loop below.
    QPixmap pm(size);
    const int w = size.width();
    const int h = size.height();
    QPainter p(&pm);
    // Light at the top, then a short fall to 221 and a slow one from 220 to 205.
    for (int row = 0; row < h; ++row) {
        int level = 245;
        if (row >= 2 && row <= 10) {
            level = 245 - 3 * (row - 2);
        } else if (row >= 11) {
            // Example for h = 26: span is 13, so row 11 gets 220 and row 24 gets 220 - 15 * 13 /
            // 13 = 205. The last row is then covered by the border rectangle. When h is 13 or
            // less, span is not positive and every row from 11 onwards stays at 220.
            const int span = h - 2 - 11;
            level = span > 0 ? 220 - 15 * (row - 11) / span : 220;
        }
        p.setPen(QColor(level, level, level));
        p.drawLine(0, row, w - 1, row);
    }
    p.setPen(ZDColor(LineColor));
    p.drawRect(0, 0, w - 1, h - 1);
    drawCaption(p, QRect(0, 0, w, h), caption, font);
    return pm;
}

QPixmap TTabElement::drawActive(QSize size, const QString &caption, const QFont &font)
{
    QPixmap pm(size);
    const int w = size.width();
    const int h = size.height();
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(ZDColor(LineColor));
    // Open at the bottom, so the tab runs into the ribbon page below it.
    p.drawLine(0, h - 1, 0, 0);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    drawCaption(p, QRect(0, 0, w, h), caption, font);
    return pm;
}

void TTabElement::prepare()
{
    // Before the widget has a size, no looks are drawn. paintEvent builds them once the sizes
    // disagree.
    if (width() <= 0 || height() <= 0)
        return;
    m_inactiveLook = drawInactive(size(), m_caption, font());
    m_activeLook = drawActive(size(), m_caption, font());
}

void TTabElement::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap &look = m_active ? m_activeLook : m_inactiveLook;
    // A look whose size does not match the widget is stale, for example after prepare was skipped
    // at size zero. In that case it is rebuilt before drawing.
    if (look.size() != size())
        prepare();
    p.drawPixmap(0, 0, m_active ? m_activeLook : m_inactiveLook);
}

void TTabElement::resizeEvent(QResizeEvent *)
{
    prepare();
}

void TTabElement::changeEvent(QEvent *event)
{
    // The font is drawn into both pixmaps, so a font change needs new looks.
    if (event->type() == QEvent::FontChange)
        prepare();
    QWidget::changeEvent(event);
}

void TTabElement::mousePressEvent(QMouseEvent *event)
{
    // The bar connects Pressed to SetItemIndex, so a left click selects this tab.
    if (event->button() == Qt::LeftButton)
        emit Pressed(m_index);
}

TTabBar::TTabBar(const QStringList &captions, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < captions.size(); ++i) {
        // Each element is a child of the bar, and Qt's parent ownership deletes it together with
        // the bar.
        auto *el = new TTabElement(i, captions.at(i), this);
        connect(el, &TTabElement::Pressed, this, &TTabBar::SetItemIndex);
        m_elements.push_back(el);
        // The left positions are placeholders here; Layout computes the real ones.
        m_widths.push_back(TabWidth);
        m_lefts.push_back(0);
    }
    // m_itemIndex starts at 0, so the first tab is shown active to match it.
    if (!m_elements.empty())
        m_elements.front()->SetActive(true);
    Layout();
}

void TTabBar::SetItemIndex(int index)
{
    if (index == m_itemIndex || index < 0 || index >= Count())
        return;
    // The old tab is deactivated before the new one is activated. Layout then re-places both and
    // raises the new tab, and only after that is OnChange emitted.
    m_elements[static_cast<size_t>(m_itemIndex)]->SetActive(false);
    m_itemIndex = index;
    m_elements[static_cast<size_t>(index)]->SetActive(true);
    Layout();
    emit OnChange(index);
}

void TTabBar::SetCaptions(const QStringList &captions)
{
    // Only as many captions as both lists share are applied. Extra entries on either side are
    // ignored.
    for (int i = 0; i < Count() && i < captions.size(); ++i)
        m_elements[static_cast<size_t>(i)]->SetCaption(captions.at(i));
    Layout();
    update();
}

void TTabBar::prepareBackground()
{
    // The size is kept at least 1 x 1, so the pixmap is never null while the bar has no size yet.
    m_background = QPixmap(size().expandedTo(QSize(1, 1)));
    m_background.fill(ZDColor(BarColor));
    QPainter p(&m_background);
    p.setPen(ZDColor(LineColor));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TTabBar::Layout()
{
    const int h = height();
    prepareBackground();
    for (size_t i = 0; i < m_elements.size(); ++i) {
        // Tabs are 1 pixel apart, starting at x = 2. With widths of 100 the lefts are 2, 103 and
        // 204.
        m_lefts[i] = i == 0 ? 2 : m_lefts[i - 1] + m_widths[i - 1] + 1;
        TTabElement *el = m_elements[i];
        if (static_cast<int>(i) == m_itemIndex) {
            // The selected tab spans the full height and reaches 2 pixels past each side,
            // overlapping its neighbours. raise keeps it on top. The other tabs start 4 pixels
            // down, so the bar shows above them.
            el->setGeometry(m_lefts[i] - 2, 0, m_widths[i] + 4, h);
            el->raise();
        } else {
            el->setGeometry(m_lefts[i], 4, m_widths[i], h - 4);
        }
    }
    update();
}

void TTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background is rebuilt lazily when the bar's size no longer matches it.
    if (m_background.size() != size())
        prepareBackground();
    p.drawPixmap(0, 0, m_background);
}

void TTabBar::resizeEvent(QResizeEvent *)
{
    // Layout rebuilds the background and re-places the tabs to fit the new height.
    Layout();
}
