// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <vector>

class TChannelTable;

// One channel row of the table; the pointer over it and a click colour it.
class TChannelSet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr uint32_t NormalColor = 0xE0E0E0;
    static constexpr uint32_t HoverColor = 0xFEEFE7;
    static constexpr uint32_t SelectColor = 0xFBC7AA;

    TChannelSet(int channel, int kind, TChannelTable *table);

    // The row colour as BGR.
    void SetColor(uint32_t bgr);
    uint32_t Color() const { return m_color; }

    int Channel;
    int Kind; // 1 read, 2 sent to
    QLabel *ChannelLabel;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TChannelTable *m_table;
    uint32_t m_color = NormalColor;
};

// A heading row.
class TChTitel final : public QWidget
{
    Q_OBJECT
public:
    TChTitel(const QString &text, QWidget *parent);
    QLabel *Label;
};

// One column of channel rows, kept sorted by channel.
struct TChSetList
{
    std::vector<TChannelSet *> Sets; // owned through their Qt parent
    int Kind = 1;
};

// The overview of edit mode: every channel some instrument reads and every channel some
// instrument sends to; clicking a channel marks those instruments on the sheets. This
// widget is the content of the main window's channel side panel.
class TChannelTable final : public QWidget
{
    Q_OBJECT
public:
    explicit TChannelTable(QWidget *parent = nullptr);

    // Recompiles all formulas, rebuilds the rows and asks for the panel.
    void ShowTable();
    void HideTable();
    void UpdateLanguage();

    // Row events.
    void MouseClick(TChannelSet *row);
    void MouseEnter(TChannelSet *row);
    void MouseLeave(TChannelSet *row);

    TChTitel *InTitle;
    TChTitel *OutTitle;
    TChSetList InList;
    TChSetList OutList;
    TChannelSet *SelectedSet = nullptr;

signals:
    // The side panel that holds the table is to be shown or hidden.
    void AreaWanted(bool show);

private:
    void clear(TChSetList &list);
    void add(TChSetList &list, int channel);
    // Places the rows from `top` down; returns the bottom of the last row or `top` - 1.
    int place(TChSetList &list, int top);
};
