// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;

// A ribbon page button: a gradient face whose colours follow hover and press, a glyph
// with one transparent colour and a caption beside or below it.
class TRibbonButton final : public QWidget
{
    Q_OBJECT
public:
    enum class TLook { Normal, MouseOver, Pressed };

    explicit TRibbonButton(QWidget *parent = nullptr);

    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage &picture);
    uint32_t Alpha() const { return m_alpha; }
    void SetAlpha(uint32_t bgr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int TextLeft() const { return m_textLeft; }
    void SetTextLeft(int v);
    int TextTop() const { return m_textTop; }
    void SetTextTop(int v);
    int PicLeft() const { return m_picLeft; }
    void SetPicLeft(int v);
    int PicTop() const { return m_picTop; }
    void SetPicTop(int v);
    bool AlignHorz() const { return m_alignHorz; }
    void SetAlignHorz(bool v);

    TLook Look() const;
    QSize sizeHint() const override;

    // Face colours (top, bottom, border) of a look, as 0x00BBGGRR.
    struct TFace
    {
        uint32_t Top, Bottom, Border;
    };
    static TFace FaceOf(TLook look);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    void drawFace(QPainter &p, const QRect &r) const;
    void drawGlyph(QPainter &p, const QRect &r) const;
    void drawCaption(QPainter &p, const QRect &r) const;

    QImage m_picture;
    QPixmap m_glyph; // m_picture with m_alpha made transparent
    uint32_t m_alpha = 0xFFFFFF;
    QString m_caption;
    int m_textLeft = 30;
    int m_textTop = 30;
    int m_picLeft = 1;
    int m_picTop = 1;
    bool m_alignHorz = true;
    bool m_pressed = false;
    bool m_hovered = false;
};

// The picture with every pixel of the colour `alphaBgr` made transparent.
QPixmap MaskedGlyph(const QImage &picture, uint32_t alphaBgr);

// One ribbon page: groups side by side, each headed by a small label and closed by a
// one-pixel line; a group holds columns of controls stacked from the top.
class TRibbonPage final : public QWidget
{
    Q_OBJECT
public:
    explicit TRibbonPage(QWidget *parent = nullptr);

    // Starts a new group; its label text can be changed later through the label.
    QLabel *AddGroup(const QString &caption);
    // Adds a column to the current group; width 0 takes the widest size hint.
    void AddColumn(const std::vector<QWidget *> &widgets, int width = 0);
    // Places everything again, e.g. after the captions changed.
    void Relayout();
    // Shows or hides the group headed by the label with its controls; a hidden group
    // takes no room.
    void SetGroupVisible(QLabel *label, bool visible);
    // Width the groups take up to the last closing line, as of the last Relayout.
    int ContentWidth() const { return m_lines.empty() ? 0 : m_lines.back() + 1; }

    static constexpr int ContentTop = 20;
    static constexpr int Gap = 2;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct TColumn
    {
        std::vector<QWidget *> Widgets;
        int Width = 0;
    };
    struct TGroup
    {
        QLabel *Label = nullptr;
        std::vector<TColumn> Columns;
    };
    std::vector<TGroup> m_groups;
    std::vector<int> m_lines; // x of each group's closing line
};
