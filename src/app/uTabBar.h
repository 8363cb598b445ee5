// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

// One mode tab: paints one of two prepared looks (inactive, active) and reports presses.
class TTabElement final : public QWidget
{
    Q_OBJECT
public:
    TTabElement(int index, const QString &caption, QWidget *parent);

    int Index() const { return m_index; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    bool Active() const { return m_active; }
    void SetActive(bool active);

    // The two looks, drawn for the given size (exposed for tests and the bar).
    static QPixmap drawInactive(QSize size, const QString &caption, const QFont &font);
    static QPixmap drawActive(QSize size, const QString &caption, const QFont &font);

signals:
    void Pressed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void prepare();

    int m_index;
    QString m_caption;
    bool m_active = false;
    QPixmap m_inactiveLook;
    QPixmap m_activeLook;
};

// The row of mode tabs above the ribbon pages; exactly one tab is selected.
class TTabBar final : public QWidget
{
    Q_OBJECT
public:
    explicit TTabBar(const QStringList &captions, QWidget *parent = nullptr);

    int Count() const { return static_cast<int>(m_elements.size()); }
    int ItemIndex() const { return m_itemIndex; }
    // Ignored for the current index and for indices outside 0 .. Count - 1.
    void SetItemIndex(int index);

    void SetCaptions(const QStringList &captions);
    const std::vector<int> &Widths() const { return m_widths; }
    const std::vector<int> &Lefts() const { return m_lefts; }
    TTabElement *Element(int index) const { return m_elements.at(static_cast<size_t>(index)); }

    // Places the elements after a change of captions or size.
    void Layout();

signals:
    void OnChange(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void prepareBackground();

    std::vector<TTabElement *> m_elements;
    std::vector<int> m_widths;
    std::vector<int> m_lefts;
    int m_itemIndex = 0;
    QPixmap m_background;
};
