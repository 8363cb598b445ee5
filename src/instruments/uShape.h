// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>

// A rectangle drawn with a square-cornered pen of a given width over a brush:
// the frame of an instrument and the bar of the send animation.
class TShape final : public QWidget
{
    Q_OBJECT
public:
    explicit TShape(QWidget *parent);

    void SetBrushColor(uint32_t color);
    uint32_t BrushColor() const { return m_brush; }
    void SetPenColor(uint32_t color);
    uint32_t PenColor() const { return m_pen; }
    void SetPenWidth(int width);
    int PenWidth() const { return m_penWidth; }
    // A clear pen draws no outline.
    void SetPenClear(bool clear);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    uint32_t m_brush = 0xFFFFFF;
    uint32_t m_pen = 0;
    int m_penWidth = 1;
    bool m_penClear = false;
};
