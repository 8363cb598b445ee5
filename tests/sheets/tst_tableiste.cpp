// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QMenu>
#include <string>
#include <vector>

#include "sheetTestUtil.h"

namespace {
// A strip on its own, recording its events.
class TabStripTest : public ::testing::Test
{
protected:
    // Builds a 400 by 20 strip inside a parent and turns each of its four signals into a text
    // entry in events, so a test can compare the exact order of signals as a list of strings. The
    // change entry reads ActiveIndex when the signal fires, so it records whatever index the strip
    // holds at that moment.
    void SetUp() override
    {
        parent = std::make_unique<QWidget>();
        parent->resize(400, 20);
        s = new TTabLeiste(parent.get());
        s->resize(400, 20);
        QObject::connect(s, &TTabLeiste::SheetChange, [this] {
            events.push_back("change " + std::to_string(s->ActiveIndex));
        });
        QObject::connect(s, &TTabLeiste::NewSheet, [this] { events.push_back("new"); });
        QObject::connect(s, &TTabLeiste::SheetDelete, [this](int k) {
            events.push_back("delete " + std::to_string(k));
        });
        QObject::connect(s, &TTabLeiste::SheetMove, [this](int a, int b) {
            events.push_back("move " + std::to_string(a) + " " + std::to_string(b));
        });
        // The parent is shown so that the isVisible checks on the popup menu and the rename field,
        // and the mouse events sent to tabs, act on visible widgets.
        parent->show();
    }
    // The strip already starts with one tab, so addTabs(n) leaves n+1 tabs. The log is cleared
    // after the tabs are added, so each test begins with an empty events list.
    void addTabs(int n)
    {
        for (int i = 0; i < n; ++i)
            s->AddTab();
        events.clear();
    }
    // Acts as if the context menu had been opened on tab k. The commands work on ContextTab, which
    // a right click would set, so this sets it directly and then calls the slot.
    void menu(int k, void (TTabLeiste::*command)())
    {
        s->ContextTab = s->Tabs[static_cast<size_t>(k)];
        (s->*command)();
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> c;
        for (TTab *t : s->Tabs)
            c.push_back(t->Caption.toStdString());
        return c;
    }
    // Presses at (40, 10) inside the tab, drags by move if one is given, and releases at the end
    // point. The tests use this to show that a 10 pixel drag still counts as a click and an 11
    // pixel drag does not.
    void click(TTab *tab, Qt::MouseButton button, QPoint move = QPoint())
    {
        const QPoint at(40, 10);
        QTest::mousePress(tab, button, Qt::NoModifier, at);
        if (!move.isNull())
            QTest::mouseMove(tab, at + move);
        QTest::mouseRelease(tab, button, Qt::NoModifier, at + move);
    }

    std::unique_ptr<QWidget> parent;
    TTabLeiste *s = nullptr;
    std::vector<std::string> events;
};
} // namespace

// A fresh strip holds one active tab. Any index outside 0..TabCount()-1 reads as "-", and
// SetCaption with such an index changes nothing. HalfHeight is half of the 20 pixel height. The
// right arrow is 21 wide, so it starts at x 379.
TEST_F(TabStripTest, StartsWithOneActiveTab)
{
    ASSERT_EQ(s->TabCount(), 1);
    EXPECT_EQ(s->GetCaption(0), "Blatt 1");
    EXPECT_EQ(s->ActiveIndex, 0);
    EXPECT_TRUE(s->Tabs[0]->Active);
    EXPECT_EQ(s->ActiveColor, 0xD2EAECu);
    EXPECT_EQ(s->HalfHeight, 10);
    EXPECT_EQ(s->Dummy->width(), 20);
    EXPECT_EQ(s->LeftArrow->pos(), QPoint(0, 0));
    EXPECT_EQ(s->RightArrow->geometry(), QRect(400 - 21, 0, 21, 20));
    EXPECT_EQ(s->GetCaption(-1), "-");
    EXPECT_EQ(s->GetCaption(1), "-");
    s->SetCaption(5, "ignored");
    EXPECT_EQ(s->GetCaption(0), "Blatt 1");
}

// The menu command and AddTab each append a tab and emit NewSheet, and neither one moves the
// active tab.
TEST_F(TabStripTest, NewTabsAreAppendedInactive)
{
    menu(0, &TTabLeiste::NewSheetClick);
    s->AddTab();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Blatt 1", "Blatt 2", "Blatt 3"}));
    EXPECT_EQ(events, (std::vector<std::string>{"new", "new"}));
    EXPECT_EQ(s->ActiveIndex, 0);
    EXPECT_FALSE(s->Tabs[1]->Active);
    // Laid out one after the other; the active tab reaches back over the slant.
    const int x0 = s->LeftArrow->width() + s->Dummy->width();
    // The active tab is shifted left by HalfHeight and is also HalfHeight wider than its natural
    // width. Its right edge, and so the second tab's x, therefore lands at x0 plus the natural
    // width.
    EXPECT_EQ(s->Tabs[0]->x(), x0 - s->HalfHeight);
    EXPECT_EQ(s->Tabs[1]->x(), s->Tabs[0]->x() + s->Tabs[0]->width());
}

// When only one tab exists, deleting it or moving it either way emits no signal and leaves the tab
// in place.
TEST_F(TabStripTest, CommandsOnTheOnlyTabDoNothing)
{
    menu(0, &TTabLeiste::DeleteSheetClick);
    menu(0, &TTabLeiste::ToLeftClick);
    menu(0, &TTabLeiste::ToRightClick);
    EXPECT_EQ(s->TabCount(), 1);
    EXPECT_TRUE(events.empty());
}

// With three tabs and the first one active, the strip first switches to tab 1 (change 1) and then
// deletes index 0. The survivors shift down one place, so the active tab ends up at index 0.
TEST_F(TabStripTest, DeletingTheActiveFirstTab)
{
    addTabs(2);
    menu(0, &TTabLeiste::DeleteSheetClick);
    EXPECT_EQ(events, (std::vector<std::string>{"change 1", "delete 0"}));
    EXPECT_EQ(captions(), (std::vector<std::string>{"Blatt 2", "Blatt 3"}));
    EXPECT_EQ(s->ActiveIndex, 0);
    EXPECT_TRUE(s->Tabs[0]->Active);
}

// Tab 2 of four is made active, so the two deletions below cover a tab before the active one and
// the active one itself.
TEST_F(TabStripTest, DeletingOtherTabsKeepsTheActiveOne)
{
    addTabs(3);
    s->SelectTab(2);
    events.clear();
    menu(0, &TTabLeiste::DeleteSheetClick); // before the active tab
    EXPECT_EQ(events, (std::vector<std::string>{"delete 0"}));
    // Only the delete is emitted, but ActiveIndex drops from 2 to 1 so that it still points at the
    // same tab, "Blatt 3".
    EXPECT_EQ(s->ActiveIndex, 1);
    EXPECT_EQ(s->GetCaption(1), "Blatt 3");
    events.clear();
    menu(1, &TTabLeiste::DeleteSheetClick); // the active one, not first
    // Deleting the active tab when it is not the first one switches to its left neighbour before
    // the delete is emitted.
    EXPECT_EQ(events, (std::vector<std::string>{"change 0", "delete 1"}));
    EXPECT_EQ(s->ActiveIndex, 0);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Blatt 2", "Blatt 4"}));
}

// Moving active tab 0 to the right swaps it with tab 1 and emits move 0 1, and ActiveIndex follows
// the tab to 1. Moving index 2 to the left swaps it with the active tab, which then ends up at
// index 2. Moves past either end emit nothing.
TEST_F(TabStripTest, MovingTabsKeepsTheActiveIndexWithItsTab)
{
    addTabs(2);
    menu(0, &TTabLeiste::ToRightClick);
    EXPECT_EQ(events, (std::vector<std::string>{"move 0 1"}));
    EXPECT_EQ(captions(), (std::vector<std::string>{"Blatt 2", "Blatt 1", "Blatt 3"}));
    EXPECT_EQ(s->ActiveIndex, 1);
    EXPECT_TRUE(s->Tabs[1]->Active);
    menu(2, &TTabLeiste::ToLeftClick); // the right neighbour of the active tab
    EXPECT_EQ(captions(), (std::vector<std::string>{"Blatt 2", "Blatt 3", "Blatt 1"}));
    EXPECT_EQ(s->ActiveIndex, 2);
    events.clear();
    menu(0, &TTabLeiste::ToLeftClick);
    menu(2, &TTabLeiste::ToRightClick);
    EXPECT_TRUE(events.empty());
}

// An inactive tab captioned "A" is 80 pixels wide. Eighty W's give a natural width of 200, and the
// active tab adds HalfHeight to that. NaturalWidth leaves that slant out.
TEST_F(TabStripTest, TabWidthsFollowTheirCaptions)
{
    s->AddTab();
    s->SetCaption(1, "A");
    s->SetCaption(0, QString(80, QLatin1Char('W')));
    s->Arrange();
    EXPECT_EQ(s->Tabs[1]->width(), 80);
    EXPECT_EQ(s->Tabs[0]->width(), 200 + s->HalfHeight); // active: wider by the slant
    EXPECT_EQ(s->NaturalWidth(s->Tabs[0]), 200);
}

// A left drag of 11 pixels selects nothing, while a 10 pixel drag selects the tab and emits change
// 1. The right button uses the same limit: an 11 pixel drag opens no menu, but a still click opens
// PopupMenu and sets ContextTab to the clicked tab.
TEST_F(TabStripTest, ClicksSelectAndOpenTheMenuUnlessMoved)
{
    addTabs(2);
    click(s->Tabs[1], Qt::LeftButton, QPoint(11, 0));
    EXPECT_EQ(s->ActiveIndex, 0);
    click(s->Tabs[1], Qt::LeftButton, QPoint(10, 0));
    EXPECT_EQ(s->ActiveIndex, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"change 1"}));

    click(s->Tabs[2], Qt::RightButton, QPoint(0, 11));
    EXPECT_FALSE(s->PopupMenu->isVisible());
    click(s->Tabs[2], Qt::RightButton);
    EXPECT_TRUE(s->PopupMenu->isVisible());
    EXPECT_EQ(s->ContextTab, s->Tabs[2]);
    s->PopupMenu->hide();

    // In run mode the right button does nothing; the left one still switches.
    s->PopupEnabled = false;
    // ContextTab is cleared here so the check below shows that the right click did not set it.
    s->ContextTab = nullptr;
    click(s->Tabs[0], Qt::RightButton);
    EXPECT_FALSE(s->PopupMenu->isVisible());
    EXPECT_EQ(s->ContextTab, nullptr);
    click(s->Tabs[0], Qt::LeftButton);
    EXPECT_EQ(s->ActiveIndex, 0);
}

TEST_F(TabStripTest, SelectingBeyondTheVisibleTabsScrolls)
{
    addTabs(7); // eight tabs of 80 pixels in a 400 pixel strip
    EXPECT_EQ(s->FirstVisible, 0);
    EXPECT_LT(s->LastVisible, 7);
    EXPECT_TRUE(s->RightArrow->ArrowEnabled());
    EXPECT_FALSE(s->LeftArrow->ArrowEnabled());
    // Selecting hidden tab 7 scrolls the view. Tab 7 becomes LastVisible, FirstVisible becomes
    // whatever FirstFitting(7) gives (above 0 here), the left arrow turns on, and the tabs before
    // the first shown one are hidden.
    s->SelectTab(7);
    EXPECT_EQ(s->LastVisible, 7);
    EXPECT_EQ(s->FirstVisible, s->FirstFitting(7));
    EXPECT_GT(s->FirstVisible, 0);
    EXPECT_TRUE(s->LeftArrow->ArrowEnabled());
    EXPECT_FALSE(s->Dummy->FirstShown);
    EXPECT_TRUE(s->Tabs[0]->isHidden());
    EXPECT_FALSE(s->Tabs[7]->isHidden());

    // A click on the stub selects the tab before the first shown one.
    const int first = s->FirstVisible;
    // After this click, the view is laid out as FirstForPage gives for the newly active tab.
    QTest::mouseClick(s->Dummy, Qt::LeftButton);
    EXPECT_EQ(s->ActiveIndex, first - 1);
    EXPECT_EQ(s->FirstVisible, s->FirstForPage(first - 1));

    // The arrows scroll by pages.
    while (s->LeftArrow->ArrowEnabled())
        QTest::mouseClick(s->LeftArrow, Qt::LeftButton);
    // Clicking the left arrow until it turns off returns to the first page. A single click on the
    // right arrow from there already reaches the page that ends with tab 7.
    EXPECT_EQ(s->FirstVisible, 0);
    EXPECT_TRUE(s->Dummy->FirstShown);
    QTest::mouseClick(s->RightArrow, Qt::LeftButton);
    EXPECT_GT(s->FirstVisible, 0);
    EXPECT_EQ(s->LastVisible, 7);
    EXPECT_FALSE(s->RightArrow->ArrowEnabled());
}

// With a sheet count of 2, SelectTab ignores 2 and -1, and selecting the already active tab 0
// emits nothing. Selecting 1 stores the old index in PrevIndex.
TEST_F(TabStripTest, SelectTabIgnoresIndicesOutsideTheSheetList)
{
    addTabs(2);
    struct : ISheetCount
    {
        int SheetCount() const override { return 2; }
    } twoSheets;
    s->SetSheetCount(&twoSheets);
    s->SelectTab(2);
    s->SelectTab(-1);
    s->SelectTab(0);
    EXPECT_EQ(s->ActiveIndex, 0);
    EXPECT_TRUE(events.empty());
    s->SelectTab(1);
    EXPECT_EQ(s->PrevIndex, 0);
    EXPECT_EQ(s->ActiveIndex, 1);
}

TEST_F(TabStripTest, RenameThroughTheEditField)
{
    addTabs(1);
    menu(1, &TTabLeiste::RenameClick);
    // RenameClick places RenameEdit exactly over the tab and fills it with the tab's caption.
    // Return writes the text back and hides the field.
    ASSERT_TRUE(s->RenameEdit->isVisible());
    EXPECT_EQ(s->RenameEdit->text(), "Blatt 2");
    EXPECT_EQ(s->RenameEdit->geometry(), s->Tabs[1]->geometry());
    s->RenameEdit->selectAll();
    QTest::keyClicks(s->RenameEdit, "Messung");
    QTest::keyClick(s->RenameEdit, Qt::Key_Return);
    EXPECT_FALSE(s->RenameEdit->isVisible());
    EXPECT_EQ(s->GetCaption(1), "Messung");

    // A press on a tab ends the editing as well.
    menu(0, &TTabLeiste::RenameClick);
    s->RenameEdit->setText("Erstes");
    // The press on another tab stores the edited text in tab 0 rather than dropping it.
    QTest::mousePress(s->Tabs[1], Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    EXPECT_FALSE(s->RenameEdit->isVisible());
    EXPECT_EQ(s->GetCaption(0), "Erstes");
}

// Reset keeps one tab, restores its default caption even after the rename to "X", and makes it
// active without emitting any signal.
TEST_F(TabStripTest, ResetLeavesOneFirstTab)
{
    addTabs(3);
    s->SelectTab(2);
    events.clear();
    s->SetCaption(0, "X");
    s->Reset();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Blatt 1"}));
    EXPECT_EQ(s->ActiveIndex, 0);
    EXPECT_TRUE(s->Tabs[0]->Active);
    EXPECT_TRUE(events.empty());
}

// SetColor sets the fill of the active tab: three rows down in the middle it reads green, while an
// inactive tab reads 0xC0 grey. The active tab's mask leaves out (2,15) but covers (15,2). The
// inactive tab has an empty mask.
TEST_F(TabStripTest, PaintsActiveAndInactiveTabs)
{
    s->AddTab();
    s->SetColor(0x00FF00);
    const QImage active = s->Tabs[0]->grab().toImage();
    const QImage inactive = s->Tabs[1]->grab().toImage();
    EXPECT_EQ(QColor(active.pixel(active.width() / 2, 3)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(inactive.pixel(inactive.width() / 2, 3)), QColor(0xC0, 0xC0, 0xC0));
    // The active tab's lower-left triangle is cut out of its shape.
    EXPECT_FALSE(s->Tabs[0]->mask().contains(QPoint(2, 15)));
    EXPECT_TRUE(s->Tabs[0]->mask().contains(QPoint(15, 2)));
    EXPECT_TRUE(s->Tabs[1]->mask().isEmpty());
    // Labels of the context menu.
    const QList<QAction *> a = s->PopupMenu->actions();
    // The menu holds seven actions, and the third one is a separator.
    ASSERT_EQ(a.size(), 7);
    EXPECT_EQ(a[0]->text(), "Neues Blatt");
    EXPECT_EQ(a[1]->text(), "Blatt Löschen");
    EXPECT_TRUE(a[2]->isSeparator());
    EXPECT_EQ(a[6]->text(), "Umbenennen");
}
