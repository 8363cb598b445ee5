// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uSwitch.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "instruments/uZDDrawing.h"

namespace {
// Lines include their start and exclude their end point, so a line of the rule is
// a run of pixels of that length; runs are filled rather than stroked, which keeps
// them exact whatever the paint engine does with line ends.
void hLine(QPainter &p, int x1, int x2, int y, const QColor &c)
{
    // (x1, y) -> (x2, y), x2 excluded, in either direction.
    const int from = x1 <= x2 ? x1 : x2 + 1;
    // Reversed ends shift by one so the start stays included: hLine(p, W - 1, -1, y) gives from =
    // 0 and to = W, filling pixels 0 to W - 1.
    const int to = x1 <= x2 ? x2 : x1 + 1;
    // Equal ends make an empty run, so nothing is filled.
    if (to > from)
        p.fillRect(QRect(from, y, to - from, 1), c);
}

void vLine(QPainter &p, int x, int y1, int y2, const QColor &c)
{
    // Same rule as hLine, along the column x.
    const int from = y1 <= y2 ? y1 : y2 + 1;
    const int to = y1 <= y2 ? y2 : y1 + 1;
    if (to > from)
        p.fillRect(QRect(x, from, 1, to - from), c);
}

QColor grey(int g)
{
    // Clamped so that a gradient step past either end still yields a valid grey.
    g = std::clamp(g, 0, 255);
    return QColor(g, g, g);
}

void paintUp(QPainter &p, int W, int H)
{
    hLine(p, 0, W - 1, 0, Qt::white);
    vLine(p, 0, 0, H - 1, Qt::white);
    const QColor shadow = ZDColor(0xA0A0A0);
    vLine(p, W - 1, 0, H - 1, shadow);
    hLine(p, W - 1, -1, H - 1, shadow);
    // The top band takes about 40 % of the inner height, at least 2 rows so h1 - 1 is never zero;
    // for H = 22, h1 = 8 and h2 = 12, the top rows 1 to 8 run from grey 245 to 221 and rows 9 to
    // 20 from 220 to 205.
    const int h1 = std::max(2, static_cast<int>(0.4 * (H - 2)));
    // For faces too short for the lower band h2 falls back to 2, which keeps the divisor h2 - 1
    // non-zero.
    const int h2 = H - h1 - 4 < 0 ? 2 : H - h1 - 2;
    for (int y = 1; y <= h1; ++y)
        hLine(p, 1, W - 1, y, grey(245 + (y - 1) * -24 / (h1 - 1)));
    for (int y = h1 + 1; y <= H - 2; ++y)
        hLine(p, 1, W - 1, y, grey(220 + (y - h1 - 1) * -15 / (h2 - 1)));
}

void paintDown(QPainter &p, int W, int H)
{
    // The down face is filled first, then two nested one-pixel frames, at the edge and one pixel
    // in, each with one colour on its top and left and another on its bottom and right.
    p.fillRect(QRect(0, 0, W, H), ZDColor(0xFAB387));
    hLine(p, 0, W - 1, 0, ZDColor(0xB09C82));
    vLine(p, 0, 0, H - 1, ZDColor(0xB09C82));
    vLine(p, W - 1, 0, H - 1, ZDColor(0xF5EDE2));
    hLine(p, W - 1, -1, H - 1, ZDColor(0xF5EDE2));
    hLine(p, 1, W - 2, 1, ZDColor(0xB8A78F));
    vLine(p, 1, 1, H - 2, ZDColor(0xB8A78F));
    vLine(p, W - 2, 1, H - 2, ZDColor(0xEBDBC7));
    hLine(p, W - 2, 0, H - 2, ZDColor(0xEBDBC7));
}
} // namespace

TSwitch::TSwitch(QWidget *parent) : QWidget(parent)
{
    // The face is painted whole from the buffer, nothing of the parent shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSwitch::SetPressed(bool b)
{
    if (b == m_pressed)
        return;
    m_pressed = b;
    // m_state follows m_pressed; it picks the face and the buffer that paintEvent uses.
    m_state = b ? StateDown : StateUp;
    update();
}

void TSwitch::SetCaption(const QString &text)
{
    if (text == m_caption)
        return;
    m_caption = text;
    update();
}

void TSwitch::SetFontColor(uint32_t color)
{
    // Unlike the other setters this one repaints even when the colour is unchanged.
    m_fontColor = color;
    update();
}

void TSwitch::PaintState(QImage &image, int32_t state) const
{
    const int W = image.width();
    const int H = image.height();
    QPainter p(&image);
    if (state == StateDown)
        paintDown(p, W, H);
    else
        paintUp(p, W, H);
    if (m_caption.isEmpty())
        return;
    p.setFont(font());
    p.setPen(ZDColor(m_fontColor));
    const int tw = TextWidthOf(m_caption, font());
    const int th = TextHeightOf(font());
    // The measured text box is centred; a caption wider or taller than the face gets a negative
    // origin and is cut off on both sides.
    p.drawText(QRect((W - tw) / 2, (H - th) / 2, tw, th), Qt::AlignLeft | Qt::AlignTop,
               m_caption);
}

void TSwitch::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Each state has its own buffer, so switching state does not reallocate the other one.
    QImage &buffer = m_state == StateDown ? DownImage : UpImage;
    // A buffer is only reallocated when the size changes, but it is repainted on every event
    // because the caption, font or colour may have changed since.
    if (buffer.size() != size())
        buffer = QImage(size(), QImage::Format_RGB32);
    PaintState(buffer, m_state);
    QPainter(this).drawImage(0, 0, buffer);
}

void TSwitch::mousePressEvent(QMouseEvent *event)
{
    // A press with any other button clears the flag, so a later left release does not count as a
    // click.
    m_mouseDown = event->button() == Qt::LeftButton;
}

void TSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press and a left release inside the switch; releasing outside cancels
    // it.
    const bool click = m_mouseDown && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_mouseDown = false;
    if (click)
        emit Clicked();
}
