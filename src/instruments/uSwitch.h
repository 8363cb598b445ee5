// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

// One toggle switch of a switch bar: paints a raised face when up and a pressed,
// tinted face when down, with its caption centred on top. It only tells its owner
// about clicks; what a click means is the owner's business.
class TSwitch final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int32_t StateDown = 1;
    static constexpr int32_t StateUp = 2;

    explicit TSwitch(QWidget *parent);

    void SetPressed(bool b);
    bool Pressed() const { return m_pressed; }
    int32_t State() const { return m_state; }

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &text);
    uint32_t FontColor() const { return m_fontColor; }
    void SetFontColor(uint32_t color);

    // Paints a face of `state` with the caption into `image`, whose size is the
    // control's size.
    void PaintState(QImage &image, int32_t state) const;

    // The switch's index in its bar.
    int Tag = 0;
    // Drawing buffers of the two states.
    QImage UpImage;
    QImage DownImage;

signals:
    // The left mouse button was pressed and released over the switch.
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int32_t m_state = StateUp;
    bool m_pressed = false;
    bool m_mouseDown = false;
    QString m_caption;
    uint32_t m_fontColor = 0;
};
