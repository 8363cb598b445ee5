// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers for driving real widgets in tests.

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>

#include "qtedge/uQtEdge.h"

inline void clickOn(QWidget *w, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

inline QColor pixelOf(QWidget *w, int x, int y)
{
    return w->grab().toImage().pixelColor(x, y);
}

inline bool sameColor(const QColor &c, uint32_t bgr)
{
    return (c.rgb() & 0xFFFFFF) == (ZDColor(bgr).rgb() & 0xFFFFFF);
}

// Equal within a few steps per channel (gradients are interpolated).
inline bool nearColor(const QColor &c, uint32_t bgr, int tolerance = 3)
{
    const QColor e = ZDColor(bgr);
    return std::abs(c.red() - e.red()) <= tolerance && std::abs(c.green() - e.green()) <= tolerance
           && std::abs(c.blue() - e.blue()) <= tolerance;
}

// Polls the condition while processing events, up to a generous bound.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A mouse event as the platform sends it: the button stays held during the moves
// that follow a press (QTest's moves carry no buttons).
inline void sendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(w, &e);
}
