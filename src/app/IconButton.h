// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdint>

// A small square button of the command area and the floating menus: its picture at
// (1, 1) over a panel colour that lightens under the mouse and while pressed.
class TIconButton final : public QWidget
{
    Q_OBJECT
public:
    explicit TIconButton(QWidget *parent = nullptr);

    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage &picture);
    uint32_t Alpha() const { return m_alpha; }
    void SetAlpha(uint32_t bgr);

    // The remembered colour of the panel (0x00BBGGRR) and the one shown now.
    uint32_t NormalColor() const { return m_normalColor; }
    void SetNormalColor(uint32_t bgr);
    uint32_t Color() const { return m_color; }

    static constexpr uint32_t HoverColor = 0xFBEDD2;
    static constexpr uint32_t PressedColor = 0xFAE7C2;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setColor(uint32_t bgr);

    QImage m_picture;
    QPixmap m_glyph;
    uint32_t m_alpha = 0xFFFFFF;
    uint32_t m_normalColor = 0xE4E4E4;
    uint32_t m_color = 0xE4E4E4;
    bool m_pressed = false;
};
