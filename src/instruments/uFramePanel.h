// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>

// A plain container that paints a two-tone frame: a grey outer line and a white
// inner line over its own colour (used by the property panel).
class TFramePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TFramePanel(QWidget *owner);

    void SetColor(uint32_t color);
    uint32_t Color() const { return m_color; }

    // The off-screen picture the frame is drawn into before it is shown.
    QImage Buffer;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawFrame(QImage &image) const;

    uint32_t m_color = 0xF0F0F0;
};
