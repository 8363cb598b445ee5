// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uRibbonButton.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "qtedge/uQtEdge.h"

namespace {
constexpr uint32_t PageColor = 0xE4E4E4;
constexpr uint32_t GroupLineColor = 0xB4B4B4;
constexpr uint32_t GroupLabelColor = 0x505050;
} // namespace

QPixmap MaskedGlyph(const QImage &picture, uint32_t alphaBgr)
{
    // A null picture gives a null pixmap, which drawGlyph then skips.
    if (picture.isNull())
        return {};
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    // The BGR key is turned into Qt's RGB form, and only the 24 colour bits are compared.
    const QRgb key = ZDColor(alphaBgr).rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // A pixel becomes fully transparent only if its colour equals the key and it is fully
        // opaque. For example, with alphaBgr 0xFFFFFF every opaque white pixel becomes 0, while
        // half-transparent white pixels stay.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key && qAlpha(line[x]) == 255)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

TRibbonButton::TRibbonButton(QWidget *parent) : QWidget(parent)
{
    // Hover is tracked by the enter, leave and move handlers. Mouse tracking delivers moves even
    // with no button held.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(true);
    resize(100, 50);
}

void TRibbonButton::SetPicture(const QImage &picture)
{
    m_picture = picture;
    // The glyph is rebuilt from the kept picture whenever the picture or the transparent colour
    // changes.
    m_glyph = MaskedGlyph(m_picture, m_alpha);
    update();
}

void TRibbonButton::SetAlpha(uint32_t bgr)
{
    m_alpha = bgr;
    m_glyph = MaskedGlyph(m_picture, m_alpha);
    update();
}

void TRibbonButton::SetCaption(const QString &caption)
{
    // An unchanged caption returns early, so no geometry update or repaint happens.
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The size hint depends on the caption's width, so layouts must be told it changed.
    updateGeometry();
    update();
}

void TRibbonButton::SetTextLeft(int v)
{
    m_textLeft = v;
    update();
}

void TRibbonButton::SetTextTop(int v)
{
    m_textTop = v;
    update();
}

void TRibbonButton::SetPicLeft(int v)
{
    m_picLeft = v;
    update();
}

void TRibbonButton::SetPicTop(int v)
{
    m_picTop = v;
    update();
}

void TRibbonButton::SetAlignHorz(bool v)
{
    m_alignHorz = v;
    update();
}

TRibbonButton::TLook TRibbonButton::Look() const
{
    // A pressed button dragged off shows the Normal face, because not hovered wins over pressed.
    if (!m_hovered)
        return TLook::Normal;
    return m_pressed ? TLook::Pressed : TLook::MouseOver;
}

TRibbonButton::TFace TRibbonButton::FaceOf(TLook look)
{
    switch (look) {
    case TLook::MouseOver:
        return {0xFEF1E0, 0xFEEFDA, 0xD0A886};
    case TLook::Pressed:
        return {0xFDE2BD, 0xFDDCB0, 0xD0A886};
    case TLook::Normal:
        break;
    }
    // Normal, and any other value, falls through to the grey face.
    return {0xEEEEEE, 0xE2E2E2, 0xB4B4B4};
}

QSize TRibbonButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(m_caption);
    // Horizontal width is textLeft plus text plus 8, at least 60. For example, with textLeft 30
    // and text 50 the width is 88. In both cases the height stays the current one.
    if (m_alignHorz)
        return {std::max(60, m_textLeft + textWidth + 8), height()};
    // Vertical width is the largest of 60, text plus 12, and the picture plus picLeft on both
    // sides. For example, a 32 px picture with picLeft 1 gives 34, so 60 wins.
    return {std::max({60, textWidth + 12, m_picture.width() + 2 * m_picLeft}), height()};
}

void TRibbonButton::drawFace(QPainter &p, const QRect &r) const
{
    const TFace face = FaceOf(Look());
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, ZDColor(face.Top));
    g.setColorAt(1, ZDColor(face.Bottom));
    p.fillRect(r, g);
    p.setPen(ZDColor(face.Border));
    p.setBrush(Qt::NoBrush);
    // The border is drawn one pixel short so its right and bottom edges stay inside the rect.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TRibbonButton::drawGlyph(QPainter &p, const QRect &r) const
{
    if (m_glyph.isNull())
        return;
    // The horizontal layout places the glyph at picLeft. The vertical layout centres it and
    // ignores picLeft. Both layouts use picTop.
    if (m_alignHorz)
        p.drawPixmap(m_picLeft, m_picTop, m_glyph);
    else
        p.drawPixmap((r.width() - m_glyph.width()) / 2, m_picTop, m_glyph);
}

void TRibbonButton::drawCaption(QPainter &p, const QRect &r) const
{
    p.setFont(font());
    // The caption is drawn grey when the button is disabled.
    p.setPen(isEnabled() ? QColor(Qt::black) : QColor(Qt::gray));
    if (m_alignHorz) {
        // In the horizontal layout the text runs from textLeft to the right edge, centred
        // vertically, and textTop is not used.
        p.drawText(QRect(m_textLeft, 0, r.width() - m_textLeft, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    } else {
        const int h = fontMetrics().height();
        p.drawText(QRect(0, m_textTop, r.width(), h), Qt::AlignHCenter | Qt::AlignTop,
                   m_caption);
    }
}

void TRibbonButton::paintEvent(QPaintEvent *)
{
    // Drawn off-screen first and copied in one step, so the face never flickers.
    QPixmap buffer(size());
    {
        // The painter is scoped so it finishes with the buffer before the buffer is copied onto
        // the widget.
        QPainter p(&buffer);
        const QRect r = rect();
        drawFace(p, r);
        drawGlyph(p, r);
        drawCaption(p, r);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void TRibbonButton::setHovered(bool hovered)
{
    // An unchanged hover state returns early, so no repaint happens.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void TRibbonButton::mousePressEvent(QMouseEvent *event)
{
    // Only the left button presses the button.
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // The press also sets hovered so the Pressed face shows at once.
    m_hovered = true;
    update();
}

void TRibbonButton::mouseMoveEvent(QMouseEvent *event)
{
    // m_pressed survives moves, so moving back inside while the button is held shows Pressed
    // again.
    setHovered(rect().contains(event->position().toPoint()));
}

void TRibbonButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without this button's own press is ignored.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const bool inside = rect().contains(event->position().toPoint());
    m_hovered = inside;
    update();
    // Click is emitted only when the button is released inside, so dragging off before releasing
    // cancels it.
    if (inside)
        emit Click();
}

void TRibbonButton::enterEvent(QEnterEvent *)
{
    setHovered(true);
}

void TRibbonButton::leaveEvent(QEvent *)
{
    setHovered(false);
}

TRibbonPage::TRibbonPage(QWidget *parent) : QWidget(parent)
{
    // Auto fill makes the page paint its Window palette colour behind the groups.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZDColor(PageColor));
    setPalette(pal);
}

QLabel *TRibbonPage::AddGroup(const QString &caption)
{
    auto *label = new QLabel(caption, this);
    QFont f = label->font();
    f.setPointSize(8);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ZDColor(GroupLabelColor));
    label->setPalette(pal);
    // Later AddColumn calls go to this group, the last one added.
    m_groups.push_back({label, {}});
    return label;
}

void TRibbonPage::AddColumn(const std::vector<QWidget *> &widgets, int width)
{
    // A column added before any group gets a group with an empty label.
    if (m_groups.empty())
        AddGroup(QString());
    m_groups.back().Columns.push_back({widgets, width});
}

void TRibbonPage::Relayout()
{
    m_lines.clear();
    int x = 0;
    for (TGroup &g : m_groups) {
        // A hidden group gets neither room nor a closing line.
        if (g.Label->isHidden())
            continue;
        const int groupLeft = x;
        int cx = groupLeft + 4;
        for (TColumn &c : g.Columns) {
            // Width 0 or less takes the widest size hint of the column's widgets.
            int w = c.Width;
            if (w <= 0)
                for (QWidget *wd : c.Widgets)
                    w = std::max(w, wd->sizeHint().width());
            int y = ContentTop;
            for (QWidget *wd : c.Widgets) {
                // Widgets keep their own heights, stacked from ContentTop with Gap between them.
                wd->setGeometry(cx, y, w, wd->height());
                y += wd->height() + Gap;
            }
            cx += w + 4;
        }
        const int labelWidth = g.Label->sizeHint().width();
        // The group must be wide enough for its label plus 8. For example, with groupLeft 0, one
        // column of 50 and a label of 40, cx is 58 and the label needs 48, so right is 58. The
        // label is then 50 wide at x 4, and the next group starts at 59.
        const int right = std::max(cx, groupLeft + labelWidth + 8);
        g.Label->setGeometry(groupLeft + 4, 2, right - groupLeft - 8, 16);
        m_lines.push_back(right);
        x = right + 1;
    }
    update();
}

void TRibbonPage::SetGroupVisible(QLabel *label, bool visible)
{
    for (TGroup &g : m_groups) {
        if (g.Label != label)
            continue;
        g.Label->setVisible(visible);
        for (TColumn &c : g.Columns)
            for (QWidget *w : c.Widgets)
                w->setVisible(visible);
    }
    // The page is laid out again even when no group has this label.
    Relayout();
}

void TRibbonPage::paintEvent(QPaintEvent *event)
{
    // The base class fills the background first. The lines drawn on top come from the last
    // Relayout.
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(ZDColor(GroupLineColor));
    for (int x : m_lines)
        p.drawLine(x, 4, x, height() - 5);
}
