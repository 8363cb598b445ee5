// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/IconButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/uRibbonButton.h"
#include "qtedge/uQtEdge.h"

// WA_OpaquePaintEvent lets Qt skip clearing the background before each paint, which works because
// paintEvent fills the whole rect before drawing the glyph; 29 × 29 is only the starting size.
TIconButton::TIconButton(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(29, 29);
}

void TIconButton::SetPicture(const QImage &picture)
{
    m_picture = picture;
    // The glyph depends on both the picture and the alpha colour, so this setter and SetAlpha each
    // rebuild it from both.
    m_glyph = MaskedGlyph(m_picture, m_alpha);
    update();
}

void TIconButton::SetAlpha(uint32_t bgr)
{
    m_alpha = bgr;
    m_glyph = MaskedGlyph(m_picture, m_alpha);
    update();
}

void TIconButton::SetNormalColor(uint32_t bgr)
{
    m_normalColor = bgr;
    // The shown colour changes at once, even under the mouse or while pressed; the next leave or
    // release sets it back to the normal colour.
    setColor(bgr);
}

void TIconButton::setColor(uint32_t bgr)
{
    // An unchanged colour skips the repaint, so repeated enter and leave events cost nothing.
    if (bgr == m_color)
        return;
    m_color = bgr;
    update();
}

void TIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZDColor(m_color));
    if (!m_glyph.isNull())
        p.drawPixmap(1, 1, m_glyph);
}

void TIconButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    setColor(PressedColor);
}

void TIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no left press on this button before it is ignored.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    setColor(m_normalColor);
    // Click fires only when the release is inside the button, so dragging out before letting go
    // cancels the click.
    if (rect().contains(event->position().toPoint()))
        emit Click();
}

void TIconButton::enterEvent(QEnterEvent *)
{
    setColor(HoverColor);
}

void TIconButton::leaveEvent(QEvent *)
{
    setColor(m_normalColor);
}
