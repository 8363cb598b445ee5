// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uTabLeiste.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/uResStrings.h"
#include "instruments/uZDDrawing.h"
#include "instruments/uZDPictures.h"

namespace {
// Set by the constructor and cleared by the destructor only while it still points at that strip,
// so TabLeiste() returns the strip built last.
TTabLeiste *g_strip = nullptr;

constexpr uint32_t StripColor = 0xE4E4E4;
constexpr uint32_t EdgeDark = 0x808080;
constexpr uint32_t EdgeLight = 0xA0A0A0;
constexpr uint32_t InactiveColor = 0xC0C0C0;
// NaturalWidth clamps every tab into this range.
constexpr int MinTabWidth = 80;
constexpr int MaxTabWidth = 200;
// Once a press has moved more than this many pixels on either axis, the release no longer counts
// as a click.
constexpr int ClickSlack = 10;

void line(QPainter &p, uint32_t color, int x1, int y1, int x2, int y2)
{
    p.setPen(ZDColor(color));
    p.drawLine(x1, y1, x2, y2);
}
} // namespace

TTabLeiste *TabLeiste()
{
    return g_strip;
}

// ---- TTab ----------------------------------------------------------------------

TTab::TTab(TTabLeiste *strip, const QString &caption)
    : QWidget(strip), Caption(caption), m_strip(strip)
{
}

void TTab::mousePressEvent(QMouseEvent *event)
{
    // Records where the press happened and with which button, so the move and release handlers can
    // tell a click from a drag. TabPressed first commits any rename still open.
    DownPos = event->position().toPoint();
    DownButton = event->button();
    Moved = false;
    m_strip->TabPressed();
}

void TTab::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is measured from the press point. Once Moved is set, it stays set until the
    // next press.
    const QPoint d = event->position().toPoint() - DownPos;
    if (std::abs(d.x()) > ClickSlack || std::abs(d.y()) > ClickSlack)
        Moved = true;
}

void TTab::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a release with the same button that was pressed and no drag. Resetting
    // DownButton stops a second release from clicking again.
    if (event->button() != DownButton || Moved)
        return;
    DownButton = Qt::NoButton;
    m_strip->TabClicked(this, event->button(), event->globalPosition().toPoint());
}

// The active tab is HalfHeight wider than an inactive one. Its diagonal from (0,0) to (H-1,H-1)
// follows the mask that setActive gives it. The caption is centred past the slant: with H=20,
// W=120 and a 60 px caption it starts at (10+120+3-60)/2 = 36. For an inactive tab it starts at
// (3+120-60)/2 = 31.
void TTab::drawTab(QImage &image) const
{
    const int W = image.width();
    const int H = image.height();
    QPainter p(&image);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const int tw = TextWidthOf(Caption, f);
    const int th = TextHeightOf(f);
    if (Active) {
        p.fillRect(0, 0, W, H, ZDColor(m_strip->ActiveColor));
        p.setPen(Qt::black);
        p.drawText((H / 2 + W + 3 - tw) / 2, (H - th) / 2, tw, th, Qt::AlignLeft, Caption);
        line(p, EdgeDark, 0, 0, H - 1, H - 1);
        line(p, EdgeLight, 1, 0, H - 1, H - 2);
        line(p, EdgeDark, H - 1, H - 1, W - 1, H - 1);
        line(p, EdgeDark, W - 1, H - 1, W - 1, 0);
    } else {
        p.fillRect(0, 0, W, H, ZDColor(InactiveColor));
        // The corner below the short diagonal shows the strip.
        QPolygon corner;
        // An inactive tab shows only a short slant from (0,H/2) to (H/2,H), painted in the strip
        // colour. The active tab's slant runs over the whole height instead.
        corner << QPoint(0, H / 2) << QPoint(H / 2, H) << QPoint(0, H);
        p.setPen(Qt::NoPen);
        p.setBrush(ZDColor(StripColor));
        p.drawPolygon(corner);
        p.setPen(Qt::black);
        p.drawText((H / 6 + W - tw) / 2, (H - th) / 2, tw, th, Qt::AlignLeft, Caption);
        line(p, EdgeDark, 0, H / 2, H / 2 - 1, H - 1);
        line(p, EdgeLight, 0, H / 2 - 1, H / 2, H - 1);
        line(p, EdgeDark, H / 2, H - 1, W - 1, H - 1);
        line(p, EdgeDark, W - 1, H - 1, W - 1, 0);
        line(p, EdgeDark, W - 1, 0, 0, 0);
    }
}

void TTab::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    // The off-screen image is reallocated only when the tab's size changed. The tab is redrawn
    // into it on every paint and then copied.
    if (Bitmap.size() != size())
        Bitmap = QImage(size(), QImage::Format_RGB32);
    drawTab(Bitmap);
    QPainter(this).drawImage(0, 0, Bitmap);
}

// ---- TTabDummy and TTabArrow ------------------------------------------------------

TTabDummy::TTabDummy(TTabLeiste *strip) : QWidget(strip), m_strip(strip) {}

void TTabDummy::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release counts only inside the stub, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_strip->DummyClick();
}

void TTabDummy::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0)
        return;
    if (Bitmap.size() != size())
        Bitmap = QImage(size(), QImage::Format_RGB32);
    {
        QPainter p(&Bitmap);
        // While tab 0 is shown, the stub draws the slanted start of the first tab. Otherwise it is
        // a grey stub standing for the tabs scrolled away to the left.
        if (FirstShown) {
            // The slanted start of the first tab.
            p.fillRect(0, 0, W, H, ZDColor(StripColor));
            line(p, EdgeDark, 0, 0, W - 1, 0);
            line(p, EdgeDark, W - H / 2 - 1, H / 2, W - 1, H - 1);
            line(p, EdgeLight, W - H / 2 - 1, H / 2 - 1, W - 1, H - 2);
        } else {
            p.fillRect(0, 0, W, H, ZDColor(InactiveColor));
            line(p, EdgeDark, 0, 0, W - 1, 0);
            line(p, EdgeDark, 0, H - 1, W - 1, H - 1);
            line(p, EdgeDark, W - 1, 0, W - 1, H - 1);
        }
    }
    QPainter(this).drawImage(0, 0, Bitmap);
}

TTabArrow::TTabArrow(TTabLeiste *strip, bool right) : QWidget(strip), Right(right), m_strip(strip)
{
    // This fixed width enters every layout sum in Arrange, FirstFitting and FirstForPage.
    resize(21, 20);
    loadPicture();
}

void TTabArrow::SetArrowEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    loadPicture();
}

void TTabArrow::loadPicture()
{
    // One of four pictures, chosen by direction and enabled state.
    const char *name = Right ? (m_enabled ? "aktiv_rechts" : "inaktiv_rechts")
                             : (m_enabled ? "aktiv_links" : "inaktiv_links");
    Picture = ZDPicture(name);
    update();
}

void TTabArrow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // Clicks also arrive while the arrow looks disabled. ScrollRight and ScrollLeft then find
    // nothing to scroll.
    if (Right)
        m_strip->ScrollRight();
    else
        m_strip->ScrollLeft();
}

void TTabArrow::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, Picture);
}

// ---- TTabLeiste ------------------------------------------------------------------

TTabLeiste::TTabLeiste(QWidget *owner) : QWidget(owner)
{
    // The arrows and the stub are created before the first tab because Arrange places tabs
    // relative to them. The strip starts with exactly one tab, active.
    g_strip = this;
    resize(owner ? owner->width() : 400, 20);
    HalfHeight = height() / 2;
    LeftArrow = new TTabArrow(this, false);
    LeftArrow->move(0, 0);
    RightArrow = new TTabArrow(this, true);
    RightArrow->move(width() - RightArrow->width(), 0);
    Dummy = new TTabDummy(this);
    // The stub is HalfHeight + 10 wide: 20 px at the initial height of 20.
    Dummy->setGeometry(LeftArrow->width(), 0, HalfHeight + 10, height());

    auto *first = new TTab(this, newCaption(1));
    Tabs.push_back(first);
    // The tab has no width yet, so its mask is provisional. Arrange sizes the tab and calls
    // setActive again.
    setActive(first, true);

    PopupMenu = new QMenu(this);
    // The actions are created with empty texts, and UpdateLanguage fills them in.
    m_actNew = PopupMenu->addAction(QString(), this, &TTabLeiste::NewSheetClick);
    m_actDelete = PopupMenu->addAction(QString(), this, &TTabLeiste::DeleteSheetClick);
    PopupMenu->addSeparator();
    m_actLeft = PopupMenu->addAction(QString(), this, &TTabLeiste::ToLeftClick);
    m_actRight = PopupMenu->addAction(QString(), this, &TTabLeiste::ToRightClick);
    PopupMenu->addSeparator();
    m_actRename = PopupMenu->addAction(QString(), this, &TTabLeiste::RenameClick);
    UpdateLanguage();

    RenameEdit = new QLineEdit(this);
    RenameEdit->setFrame(false);
    RenameEdit->setAlignment(Qt::AlignCenter);
    RenameEdit->hide();
    // editingFinished fires on Enter and on focus loss, and both commit the rename.
    connect(RenameEdit, &QLineEdit::editingFinished, this, &TTabLeiste::renameDone);

    PopupEnabled = true;
    // Arrange needs the arrows, the stub and the first tab, so it runs last.
    Arrange(0);
}

TTabLeiste::~TTabLeiste()
{
    if (g_strip == this)
        g_strip = nullptr;
}

QString TTabLeiste::newCaption(int number) const
{
    // Example with the built-in default text: newCaption(3) gives "Blatt 3".
    return QResStr("utableiste.stlblatt", "Blatt") + QLatin1Char(' ') + QString::number(number);
}

void TTabLeiste::UpdateLanguage()
{
    m_actNew->setText(QResStr("utableiste.snew", "Neues Blatt"));
    m_actDelete->setText(QResStr("utableiste.sdelete", "Blatt Löschen"));
    m_actLeft->setText(QResStr("utableiste.stoleft", "Nach Links"));
    m_actRight->setText(QResStr("utableiste.storight", "Nach Rechts"));
    m_actRename->setText(QResStr("utableiste.srename", "Umbenennen"));
}

int TTabLeiste::IndexOf(const TTab *tab) const
{
    const auto it = std::find(Tabs.begin(), Tabs.end(), tab);
    // Returns -1 for a tab not in the list, which includes a null ContextTab.
    return it == Tabs.end() ? -1 : static_cast<int>(it - Tabs.begin());
}

int TTabLeiste::NaturalWidth(const TTab *tab) const
{
    QFont f = tab->font();
    f.setBold(true);
    // Example at HalfHeight 10: a 50 px caption gives 66, which is raised to 80. A 250 px caption
    // gives 266, which is cut to 200.
    return std::clamp(HalfHeight + 6 + TextWidthOf(tab->Caption, f), MinTabWidth, MaxTabWidth);
}

void TTabLeiste::setActive(TTab *tab, bool active)
{
    tab->Active = active;
    if (active) {
        // The triangle below the diagonal is not part of the tab: the tab to its
        // left shows through.
        const int W = std::max(tab->width(), 1);
        const int H = height();
        QPolygon shape;
        // With H=20, the mask cuts away the triangle (0,0), (20,20), (0,20) from the active tab's
        // left end, so the neighbour beneath shows through. Inactive tabs are unmasked.
        shape << QPoint(0, 0) << QPoint(W, 0) << QPoint(W, H) << QPoint(H, H);
        tab->setMask(QRegion(shape));
    } else {
        tab->clearMask();
    }
    tab->update();
}

void TTabLeiste::Reset()
{
    // An open rename is committed while its stored index still names a tab.
    renameDone();
    // All tabs but the first are deleted, and that first tab is renamed and made active again.
    // None of the strip's signals is emitted here.
    while (Tabs.size() > 1) {
        delete Tabs.back();
        Tabs.pop_back();
    }
    ActiveIndex = 0;
    PrevIndex = 0;
    Tabs[0]->Caption = newCaption(1);
    setActive(Tabs[0], true);
    Arrange(0);
}

void TTabLeiste::AddTab()
{
    NewSheetClick();
}

QString TTabLeiste::GetCaption(int aIndex) const
{
    // An index out of range yields "-" rather than failing.
    if (aIndex < 0 || aIndex >= TabCount())
        return QStringLiteral("-");
    return Tabs[static_cast<size_t>(aIndex)]->Caption;
}

void TTabLeiste::SetCaption(int aIndex, const QString &text)
{
    if (aIndex < 0 || aIndex >= TabCount())
        return;
    Tabs[static_cast<size_t>(aIndex)]->Caption = text;
    Tabs[static_cast<size_t>(aIndex)]->update();
}

void TTabLeiste::SetColor(uint32_t color)
{
    // Repaints only on a real change: the strip and every tab, since the active tab is filled with
    // this colour.
    if (color == ActiveColor)
        return;
    ActiveColor = color;
    update();
    for (TTab *t : Tabs)
        t->update();
}

void TTabLeiste::Arrange(int first)
{
    const int last = TabCount() - 1;
    for (TTab *t : Tabs) {
        // The active tab grows by HalfHeight and is placed HalfHeight further left, so its slant
        // lies over the left neighbour. The others keep their positions.
        const int w = NaturalWidth(t) + (t->Active ? HalfHeight : 0);
        t->resize(w, height());
        if (t->Active)
            setActive(t, true);
    }
    RightArrow->raise();
    // Clamped into 0..last. last is at least 0 because the strip always keeps one tab.
    FirstVisible = std::clamp(first, 0, std::max(last, 0));
    for (int i = 0; i < FirstVisible; ++i)
        Tabs[static_cast<size_t>(i)]->hide();
    int x = LeftArrow->width() + Dummy->width();
    // Tabs are laid out until one ends beyond the limit. That tab stays shown, partly under the
    // raised right arrow. Example: width 400, so the limit is 389 and placing starts at 21+20=41.
    // With 120 px tabs the ends fall at 161, 281 and 401, so LastVisible is 1 and tab 2 is left
    // half covered.
    const int limit = width() - RightArrow->width() + 10;
    LastVisible = last;
    for (int i = FirstVisible; i <= last; ++i) {
        TTab *t = Tabs[static_cast<size_t>(i)];
        t->move(t->Active ? x - HalfHeight : x, 0);
        t->show();
        x = t->x() + t->width();
        if (x > limit) {
            LastVisible = i - 1;
            break;
        }
    }
    // Everything after the partly covered tab is hidden.
    for (int i = LastVisible + 2; i <= last; ++i)
        Tabs[static_cast<size_t>(i)]->hide();
    if (ActiveIndex >= 0 && ActiveIndex < TabCount())
        Tabs[static_cast<size_t>(ActiveIndex)]->raise();
    RightArrow->raise();
    LeftArrow->SetArrowEnabled(FirstVisible > 0);
    Dummy->FirstShown = FirstVisible == 0;
    Dummy->update();
    RightArrow->SetArrowEnabled(LastVisible < last);
}

int TTabLeiste::tabWidthForScroll(int i) const
{
    const TTab *t = Tabs[static_cast<size_t>(i)];
    // The width without the active tab's extension, so scroll positions do not depend on which tab
    // is active.
    return t->width() - (t->Active ? HalfHeight : 0);
}

int TTabLeiste::FirstFitting(int last) const
{
    // Sums tab widths backwards from last until the strip is too narrow, and returns the lowest
    // index that still fits. Example: width 400, fixed part 21+20+21-10=52, 120 px tabs: 172, 292,
    // 412 overflows at last-2, so the result is last-1.
    int sum = Dummy->width() + LeftArrow->width() + RightArrow->width() - 10;
    for (int i = last; i >= 0; --i) {
        sum += tabWidthForScroll(i);
        if (width() < sum)
            return i + 1;
    }
    return 0;
}

int TTabLeiste::FirstForPage(int index) const
{
    // Starts the page at index when the tabs from there on overflow the strip. Otherwise the tail
    // fits, and FirstFitting picks the start that ends with the last tab.
    if (index == 0)
        return 0;
    int sum = Dummy->width() + LeftArrow->width() + RightArrow->width();
    for (int j = index; j < TabCount(); ++j) {
        sum += tabWidthForScroll(j);
        if (width() < sum)
            return index;
    }
    return FirstFitting(TabCount() - 1);
}

void TTabLeiste::ScrollRight()
{
    // The next page begins just after the last fully visible tab.
    if (LastVisible != TabCount() - 1)
        Arrange(FirstForPage(LastVisible + 1));
}

void TTabLeiste::ScrollLeft()
{
    // The previous page is the one that ends with the tab just left of FirstVisible.
    if (FirstVisible != 0)
        Arrange(FirstFitting(FirstVisible - 1));
}

void TTabLeiste::DummyClick()
{
    if (Dummy->FirstShown)
        return;
    // Selects the hidden tab just left of the first one shown, then scrolls so that tab starts a
    // page.
    SelectTab(FirstVisible - 1);
    Arrange(FirstForPage(ActiveIndex));
}

void TTabLeiste::SelectTab(int index)
{
    // With a sheet count installed, a tab whose sheet does not exist yet cannot be selected.
    const int sheets = m_sheetCount ? m_sheetCount->SheetCount() : TabCount();
    // Reselecting the active tab or an index out of range does nothing and emits no SheetChange.
    if (index == ActiveIndex || index < 0 || index > sheets - 1 || index >= TabCount())
        return;
    PrevIndex = ActiveIndex;
    ActiveIndex = index;
    setUpdatesEnabled(false); // no flicker while two tabs change shape
    if (PrevIndex >= 0 && PrevIndex < TabCount()) {
        TTab *old = Tabs[static_cast<size_t>(PrevIndex)];
        // Only the two tabs involved change shape. The old one gives back its HalfHeight on the
        // left and the new one takes it, so no full Arrange is needed.
        old->setGeometry(old->x() + HalfHeight, old->y(), old->width() - HalfHeight, old->height());
        setActive(old, false);
    }
    TTab *now = Tabs[static_cast<size_t>(ActiveIndex)];
    now->raise();
    now->setGeometry(now->x() - HalfHeight, now->y(), now->width() + HalfHeight, now->height());
    setActive(now, true);
    setUpdatesEnabled(true);
    RightArrow->raise();
    // Rescrolls only when the newly active tab lies beyond the last visible one.
    if (ActiveIndex > LastVisible)
        Arrange(FirstFitting(ActiveIndex));
    emit SheetChange();
}

void TTabLeiste::NewSheetClick()
{
    TTab *lastTab = Tabs.back();
    auto *t = new TTab(this, newCaption(TabCount() + 1));
    // The new tab is placed after the last one and is not selected. NewSheet is emitted before
    // Arrange so listeners can add the sheet first.
    t->setGeometry(lastTab->x() + lastTab->width(), 0, MinTabWidth, height());
    t->show();
    Tabs.push_back(t);
    emit NewSheet();
    Arrange();
}

void TTabLeiste::DeleteSheetClick()
{
    const int k = IndexOf(ContextTab);
    if (TabCount() <= 1 || k < 0)
        return;
    // Emitted while the tab still stands, with its current index.
    emit SheetDeleting(k);
    if (k == ActiveIndex) {
        // When deleting active tab 0, tab 1 is selected (SheetChange fires). ActiveIndex is then
        // set to 0 because tab 1 moves into index 0 once tab 0 is erased.
        if (k == 0) {
            SelectTab(1);
            ActiveIndex = 0;
        } else {
            SelectTab(k - 1);
        }
    } else if (ActiveIndex > k) {
        // An active tab to the right of the deleted one shifts down by one.
        --ActiveIndex;
    }
    renameDone();
    TTab *gone = Tabs[static_cast<size_t>(k)];
    Tabs.erase(Tabs.begin() + k);
    delete gone;
    ContextTab = nullptr;
    // FirstVisible is kept but clamped to the new tab count. SheetDelete follows with the old
    // index.
    Arrange(std::min(FirstVisible, TabCount() - 1));
    emit SheetDelete(k);
}

void TTabLeiste::swapTabs(int a, int b)
{
    std::swap(Tabs[static_cast<size_t>(a)], Tabs[static_cast<size_t>(b)]);
}

void TTabLeiste::ToLeftClick()
{
    const int k = IndexOf(ContextTab);
    if (TabCount() <= 1 || k <= 0)
        return;
    // ActiveIndex follows the active tab through the swap. Example: k=3 with tab 2 active makes
    // tab 3 active.
    if (ActiveIndex == k - 1)
        ++ActiveIndex;
    else if (ActiveIndex == k)
        --ActiveIndex;
    swapTabs(k - 1, k);
    Arrange();
    // Both move commands report the swapped pair with the lower index first.
    emit SheetMove(k - 1, k);
}

void TTabLeiste::ToRightClick()
{
    const int k = IndexOf(ContextTab);
    // The last tab cannot move right, and a single tab cannot move at all.
    if (TabCount() <= 1 || k < 0 || k >= TabCount() - 1)
        return;
    if (ActiveIndex == k)
        ++ActiveIndex;
    else if (ActiveIndex == k + 1)
        --ActiveIndex;
    swapTabs(k, k + 1);
    Arrange();
    emit SheetMove(k, k + 1);
}

void TTabLeiste::RenameClick()
{
    if (IndexOf(ContextTab) < 0)
        return;
    // The editor covers the tab. The tab's index is stored on the editor because ContextTab may
    // change before editing ends.
    RenameEdit->setGeometry(ContextTab->geometry());
    RenameEdit->setProperty("tabIndex", IndexOf(ContextTab));
    RenameEdit->setText(ContextTab->Caption);
    RenameEdit->show();
    RenameEdit->raise();
    RenameEdit->setFocus();
    RenameEdit->selectAll();
}

void TTabLeiste::renameDone()
{
    // Nothing to do while no rename is open. The null check covers calls before the editor exists.
    if (!RenameEdit || RenameEdit->isHidden())
        return;
    const int index = RenameEdit->property("tabIndex").toInt();
    const QString text = RenameEdit->text();
    RenameEdit->hide();
    if (index >= 0 && index < TabCount()) {
        TTab *tab = Tabs[static_cast<size_t>(index)];
        const QString before = tab->Caption;
        tab->Caption = text;
        tab->update();
        // The tab always takes the typed text. SheetRenamed fires only on a real change and
        // carries the old caption.
        if (before != text)
            emit SheetRenamed(index, before);
    }
    // A new caption can change the tab's natural width, so the strip is laid out again.
    Arrange();
}

void TTabLeiste::TabPressed()
{
    // Pressing any tab ends an open rename before the click is handled.
    renameDone();
}

void TTabLeiste::TabClicked(TTab *tab, Qt::MouseButton button, const QPoint &globalPos)
{
    if (button == Qt::LeftButton) {
        SelectTab(IndexOf(tab));
    } else if (button == Qt::RightButton && PopupEnabled) {
        ContextTab = tab;
        // ContextTab stays set so the command chosen later in the menu acts on this tab.
        PopupMenu->popup(globalPos); // not exec(): no nested event loop
    }
}

void TTabLeiste::StripResize()
{
    // Everything derived from the height is updated. Arrange then recomputes the tab widths,
    // including the active tab's HalfHeight extension.
    HalfHeight = height() / 2;
    Dummy->setGeometry(LeftArrow->width(), 0, HalfHeight + 10, height());
    RightArrow->move(width() - RightArrow->width(), 0);
    for (TTab *t : Tabs) {
        t->resize(t->width(), height());
        t->update();
    }
    Arrange();
}

void TTabLeiste::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so height() already holds the new size when StripResize uses
    // it.
    QWidget::resizeEvent(event);
    StripResize();
}

void TTabLeiste::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZDColor(StripColor));
    // The strip background with one dark line along the top edge.
    line(p, EdgeDark, 0, 0, width() - 1, 0);
}
