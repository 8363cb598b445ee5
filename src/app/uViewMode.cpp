// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uViewMode.h"

#include <QWidget>

void TViewMode::moveAlive(QWidget *parent, int x, int y)
{
    QWidget *alive = m_w.Alive;
    if (!alive)
        return;
    // Visibility is recorded first because setParent hides a widget; setVisible below restores it.
    const bool shown = !alive->isHidden();
    if (alive->parentWidget() != parent)
        alive->setParent(parent);
    alive->move(x, y);
    alive->setVisible(shown);
    // raise keeps the blinker above its new siblings.
    alive->raise();
}

void TViewMode::hideCommandArea(QWidget *floatingMenu)
{
    m_w.Menue->hide();
    if (m_w.Layout)
        m_w.Layout->PlaceWorkArea();
    floatingMenu->show();
    floatingMenu->raise();
    moveAlive(floatingMenu, 22, 2);
}

void TViewMode::FullWindow()
{
    if (m_state != vmNormal)
        return;
    m_state = vmFullWindow;
    hideCommandArea(m_w.FullWindowMenu);
}

void TViewMode::FullScreen()
{
    if (m_state != vmNormal)
        return;
    m_state = vmFullScreen;
    m_w.Menue->hide();
    QWidget *win = m_w.Window;
    // Bounds are saved only when the window is not already full-screen, so that backToNormal
    // restores the geometry from before.
    if (!(win->windowState() & Qt::WindowFullScreen)) {
        m_savedMaximized = win->isMaximized();
        m_savedBounds = win->geometry();
        // Full-screen state drops the border and takes the bounds of the window's monitor.
        win->showFullScreen();
    }
    hideCommandArea(m_w.FullScreenMenu);
}

void TViewMode::backToNormal()
{
    m_state = vmNormal;
    QWidget *win = m_w.Window;
    // Only the full-screen view changes the window state. Leaving the full-window view keeps the
    // window's geometry as it is.
    if (win->windowState() & Qt::WindowFullScreen) {
        if (m_savedMaximized) {
            win->showMaximized();
        } else {
            win->showNormal();
            win->setGeometry(m_savedBounds);
        }
    }
    m_w.Menue->show();
    m_w.FullWindowMenu->hide();
    m_w.FullScreenMenu->hide();
    if (m_w.Layout)
        m_w.Layout->PlaceWorkArea();
    // For example, a command area 800 pixels wide puts the blinker at (764, 6).
    moveAlive(m_w.Menue, m_w.Menue->width() - AliveRightOffset, AliveTop);
}

void TViewMode::StopFullWindow()
{
    // StopFullWindow and StopFullScreen are identical: either one ends whichever special view is
    // active.
    if (m_state != vmNormal)
        backToNormal();
}

void TViewMode::StopFullScreen()
{
    if (m_state != vmNormal)
        backToNormal();
}
