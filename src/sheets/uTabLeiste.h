// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

class QLineEdit;
class QMenu;
class QAction;
class TTabLeiste;

// One tab of the strip: a slanted, self-drawn control carrying a sheet's name.
class TTab final : public QWidget
{
    Q_OBJECT
public:
    TTab(TTabLeiste *strip, const QString &caption);

    QString Caption;
    bool Active = false;
    QImage Bitmap;
    QPoint DownPos;
    Qt::MouseButton DownButton = Qt::NoButton;
    bool Moved = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawTab(QImage &image) const;
    TTabLeiste *m_strip;
};

// The stub at the left end; a click on it steps back when tabs are scrolled away.
class TTabDummy final : public QWidget
{
    Q_OBJECT
public:
    explicit TTabDummy(TTabLeiste *strip);

    bool FirstShown = true;
    QImage Bitmap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TTabLeiste *m_strip;
};

// A scroll button showing one of the four arrow pictures.
class TTabArrow final : public QWidget
{
    Q_OBJECT
public:
    TTabArrow(TTabLeiste *strip, bool right);

    void SetArrowEnabled(bool on);
    bool ArrowEnabled() const { return m_enabled; }

    const bool Right;
    QImage Picture;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture();
    TTabLeiste *m_strip;
    bool m_enabled = false;
};

// The sheets the strip's tabs stand for; there may be fewer of them than tabs while a
// change is under way.
class ISheetCount
{
public:
    virtual ~ISheetCount() = default;
    virtual int SheetCount() const = 0;
};

// The bar of sheet tabs below the sheets: picks the active sheet, scrolls, and in
// edit mode adds, deletes, moves and renames sheets. It keeps its own tabs and
// reports every change through its four events.
class TTabLeiste final : public QWidget
{
    Q_OBJECT
public:
    explicit TTabLeiste(QWidget *owner);
    ~TTabLeiste() override;

    void Reset();
    void AddTab();
    QString GetCaption(int aIndex) const;
    void SetCaption(int aIndex, const QString &text);
    void SelectTab(int index);
    void SetColor(uint32_t color);
    void UpdateLanguage();

    // Layout from a first index (without one: from FirstVisible).
    void Arrange(int first);
    void Arrange() { Arrange(FirstVisible); }
    int FirstFitting(int last) const;
    int FirstForPage(int index) const;
    void ScrollLeft();
    void ScrollRight();
    void DummyClick();

    // Context menu commands, acting on ContextTab.
    void NewSheetClick();
    void DeleteSheetClick();
    void ToLeftClick();
    void ToRightClick();
    void RenameClick();

    int TabCount() const { return static_cast<int>(Tabs.size()); }
    int IndexOf(const TTab *tab) const;
    // Natural width of a tab: caption in bold plus the slant, 80 to 200 pixels.
    int NaturalWidth(const TTab *tab) const;

    int ActiveIndex = 0;
    int PrevIndex = 0;
    uint32_t ActiveColor = 0xD2EAEC;
    int HalfHeight = 10;
    bool PopupEnabled = true;
    std::vector<TTab *> Tabs;
    QMenu *PopupMenu = nullptr;
    TTab *ContextTab = nullptr;
    TTabDummy *Dummy = nullptr;
    TTabArrow *LeftArrow = nullptr;
    TTabArrow *RightArrow = nullptr;
    int FirstVisible = 0;
    int LastVisible = 0;
    QLineEdit *RenameEdit = nullptr;

    // The number of sheets bounds SelectTab (without it: the tab count).
    void SetSheetCount(const ISheetCount *count) { m_sheetCount = count; }

    // Called by the tabs.
    void TabPressed();
    void TabClicked(TTab *tab, Qt::MouseButton button, const QPoint &globalPos);

signals:
    // The user chose another tab, asked for a new sheet, deleted or moved one.
    void SheetChange();
    void NewSheet();
    void SheetDelete(int index);
    void SheetMove(int from, int to);
    // Before a sheet is deleted (its tab still stands), and after a tab got a new name.
    void SheetDeleting(int index);
    void SheetRenamed(int index, const QString &before);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void StripResize();
    int tabWidthForScroll(int i) const;
    void setActive(TTab *tab, bool active);
    void renameDone();
    void swapTabs(int a, int b);
    QString newCaption(int number) const;

    const ISheetCount *m_sheetCount = nullptr;
    QAction *m_actNew = nullptr;
    QAction *m_actDelete = nullptr;
    QAction *m_actLeft = nullptr;
    QAction *m_actRight = nullptr;
    QAction *m_actRename = nullptr;
};

// The tab strip of this program run (null before start-up created it).
TTabLeiste *TabLeiste();
