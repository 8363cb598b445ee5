// SPDX-License-Identifier: GPL-3.0-or-later
// Edit mode and the mode switch, driven through the real controls with synthetic
// mouse and key events on the offscreen platform.

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <string>
#include <vector>

#include "instruments/uZDClock.h"
#include "instruments/uZDInOut.h"
#include "instruments/uZDNumericDisp.h"
#include "sheets/uEditMode.h"
#include "editModeFixture.h"

namespace {

// Each instrument gets a TEditComp on its sheet's overlay panel with the same geometry. The panel
// stays hidden until edit(), and the snapshot is filled on entering edit mode.
TEST_F(EditModeTest, EverySnapshotStandsOnTheOverlayAtItsInstrument)
{
    TZDElement *el = display(30, 40);
    TEditComp *c = comp(el);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentWidget(), panel());
    EXPECT_EQ(c->geometry(), el->geometry());
    EXPECT_EQ(panel()->Comps, std::vector<TEditComp *>{c});
    EXPECT_FALSE(panel()->isVisible()); // run look until the first mode switch

    edit();
    EXPECT_FALSE(c->Snapshot().isNull());
    EXPECT_TRUE(EditMode());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->geometry(), Sheets().ActiveSheet->Surface()->rect());
    // The overlay lies above the instrument, so a press reaches the snapshot.
    EXPECT_EQ(Sheets().ActiveSheet->Surface()->childAt(el->pos() + QPoint(2, 2)), c);

    el->SetWidth(el->width() + 20); // the instrument asks for a new picture
    // The picture follows the resize at once.
    EXPECT_EQ(c->geometry(), el->geometry());
    // A plain delete of the instrument also takes its picture off the panel's list.
    delete el;
    EXPECT_TRUE(panel()->Comps.empty());
}

TEST_F(EditModeTest, ClickMarksWithARingAndCtrlClickAdds)
{
    edit();
    TZDElement *a = display(20, 20);
    TZDElement *b = display(200, 20);

    click(a);
    ASSERT_EQ(EditState().QtyMarked(), 1);
    QWidget *ring = frames()[0];
    const QRect r = comp(a)->geometry();
    // The ring lies 3 px outside the picture on every side, and its mask keeps only that 3 px
    // border. So (1,1) is inside the mask, (3,3) is the picture's first pixel and is cut out, and
    // (w+4,h+4) falls in the far border of a ring w+6 wide.
    EXPECT_EQ(ring->geometry(), r.adjusted(-3, -3, 3, 3));
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->mask().contains(QPoint(1, 1)));
    EXPECT_FALSE(ring->mask().contains(QPoint(3, 3))); // the snapshot stays visible
    EXPECT_TRUE(ring->mask().contains(QPoint(r.width() + 4, r.height() + 4)));
    EXPECT_EQ(ring->palette().color(QPalette::Window), QColor(0x5A, 0xC4, 0xCF));
    EXPECT_EQ(shownListing, a); // a click with one mark shows its listing

    // Ctrl+click appends marks in click order.
    click(b, Qt::ControlModifier);
    EXPECT_EQ(EditState().Marked, (std::vector<TEditComp *>{comp(a), comp(b)}));
    EXPECT_EQ(shownListing, nullptr); // two marks: no listing
    click(b, Qt::ControlModifier); // never removes
    EXPECT_EQ(EditState().QtyMarked(), 2);

    // A plain click replaces all marks with b alone, and a's ring goes with its mark.
    click(b);
    EXPECT_EQ(EditState().Marked, std::vector<TEditComp *>{comp(b)});
    EXPECT_EQ(frames().size(), 1u);

    // The count is read before the click, so the check below sees that a click on the empty
    // overlay hides the table again.
    const int hides = tableHides;
    QTest::mouseClick(panel(), Qt::LeftButton, {}, QPoint(500, 400)); // empty overlay
    EXPECT_EQ(EditState().QtyMarked(), 0);
    EXPECT_GT(tableHides, hides);
    EXPECT_TRUE(WaitFor([] { return Sheets().ActiveSheet->hasFocus(); }));
}

// One drag from (13,41): the pointer offset, whether Ctrl is held for the grid, the expected final
// position, and whether the drag counted as a move.
struct DragCase
{
    int dx, dy;
    bool grid;
    int x, y;
    bool moved;
};

TEST_F(EditModeTest, DragMovesOnReleaseWithOptionalGrid)
{
    // A 4 px move stays a click, while 5 px moves. With Ctrl the position is cut down to a
    // multiple of 10 rather than rounded: 39 goes to 30, and -7 goes to 0 because it is truncated
    // towards zero.
    const DragCase cases[] = {
        {4, 0, false, 13, 41, false},  // a click: nothing moves
        {0, -4, false, 13, 41, false},
        {5, 0, false, 18, 41, true},
        {-5, 7, false, 8, 48, true},
        {8, 0, true, 20, 40, true},    // 21 -> 20, 41 -> 40
        {-8, 0, true, 0, 40, true},    // 5 -> 0
        {-20, -2, true, -0, 30, true}, // -7 -> 0 (truncated towards zero), 39 -> 30
    };
    edit();
    for (const DragCase &k : cases) {
        // A fresh instrument per case, destroyed at the end, keeps frames()[0] its ring and leaves
        // no earlier mark behind.
        TZDElement *el = display(13, 41);
        // The release is sent separately below, so the state in the middle of the drag can be
        // checked first.
        drag(el, k.dx, k.dy, k.grid ? Qt::ControlModifier : Qt::NoModifier, false);
        // While dragging only the picture moves and its ring is hidden.
        EXPECT_EQ(el->pos(), QPoint(13, 41));
        EXPECT_EQ(EditState().DragMoved, k.moved);
        EXPECT_EQ(frames()[0]->isVisible(), !k.moved);
        if (k.moved) {
            EXPECT_EQ(comp(el)->pos(), QPoint(k.x, k.y));
        }
        // The press was at (18,46), 5 px inside the instrument at (13,41). The picture may have
        // moved, so the end point is taken relative to its current position.
        const QPoint end = QPoint(18, 46) + QPoint(k.dx, k.dy) - comp(el)->pos();
        QTest::mouseRelease(comp(el), Qt::LeftButton, {}, end);
        EXPECT_EQ(el->pos(), QPoint(k.x, k.y)) << k.dx << "," << k.dy << " grid " << k.grid;
        EXPECT_EQ(comp(el)->pos(), el->pos());
        EXPECT_EQ(frames()[0]->geometry(), comp(el)->geometry().adjusted(-3, -3, 3, 3));
        EXPECT_TRUE(frames()[0]->isVisible());
        // A single instrument shows its listing after a click and after a drag alike.
        EXPECT_EQ(shownListing, el);
        EXPECT_FALSE(EditState().DragLeft);
        TZDElement::DestroyInstrument(el);
        // Reset so that the next case sees only the listing shown by its own drag.
        shownListing = nullptr;
    }
}

TEST_F(EditModeTest, DragMovesEveryMarkedInstrument)
{
    edit();
    TZDElement *a = display(10, 10);
    TZDElement *b = display(200, 100);
    TZDElement *c = display(400, 100);
    click(a);
    // Ctrl+press keeps a marked; Ctrl is let go before the pointer moves (no grid).
    QTest::mousePress(comp(b), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    const QPoint start = comp(b)->pos() + QPoint(5, 5);
    // Both moves are measured from the press point and mapped into b's picture, which moves along
    // with them; the total is 30,20.
    for (const QPoint d : {QPoint(15, 10), QPoint(30, 20)}) {
        const QPoint at = start + d - comp(b)->pos();
        QTest::mouseEvent(QTest::MouseMove, comp(b), Qt::NoButton, {}, at);
    }
    // Until the release only the pictures move: a's picture is at 10+30,10+20 while a itself stays
    // put.
    EXPECT_EQ(a->pos(), QPoint(10, 10));
    EXPECT_EQ(comp(a)->pos(), QPoint(40, 30));
    // (5,5) in the moved picture is the last pointer position again.
    QTest::mouseRelease(comp(b), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(a->pos(), QPoint(40, 30));
    EXPECT_EQ(b->pos(), QPoint(230, 120));
    // c is not marked and stays where it is.
    EXPECT_EQ(c->pos(), QPoint(400, 100));
}

// In run mode a press neither marks nor moves the instrument or its picture.
TEST_F(EditModeTest, PressOutsideEditModeDoesNothing)
{
    TZDElement *el = display(10, 10);
    drag(el, 30, 30);
    EXPECT_EQ(EditState().QtyMarked(), 0);
    EXPECT_EQ(el->pos(), QPoint(10, 10));
    EXPECT_EQ(comp(el)->pos(), QPoint(10, 10));
}

// The buttons of the press and the release, which need not match.
struct ReleaseCase
{
    Qt::MouseButton pressed, released;
    bool leaveEditMode; // the mode changes between press and release
};

// Every combination, including a mismatched button and a mode change between press and release,
// must clear both drag flags.
TEST_F(EditModeTest, ReleaseOnASnapshotEndsTheDragInEveryCase)
{
    const ReleaseCase cases[] = {
        {Qt::LeftButton, Qt::LeftButton, false},  {Qt::RightButton, Qt::RightButton, false},
        {Qt::LeftButton, Qt::RightButton, false}, {Qt::LeftButton, Qt::LeftButton, true},
        {Qt::RightButton, Qt::RightButton, true},
    };
    for (const ReleaseCase &k : cases) {
        edit();
        TZDElement *el = display(13, 41);
        TEditComp *c = comp(el);
        QTest::mousePress(c, k.pressed, {}, QPoint(5, 5));
        ASSERT_TRUE(EditState().DragLeft || EditState().DragRight);
        if (k.leaveEditMode)
            EnterSheetRunMode();
        // Straight to the snapshot: out of edit mode its overlay is hidden.
        const QPointF at(5, 5);
        QMouseEvent release(QEvent::MouseButtonRelease, at, c->mapToGlobal(at), k.released,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c, &release);
        EXPECT_FALSE(EditState().DragLeft) << k.pressed << " leave " << k.leaveEditMode;
        EXPECT_FALSE(EditState().DragRight) << k.pressed << " leave " << k.leaveEditMode;
        // Any popup menu a case left open is hidden before the next case.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu *>(w))
                w->hide();
        TZDElement::DestroyInstrument(el);
    }
}

// An arrow key and the position on both axes before and after the key.
struct KeyCase
{
    int key;
    int from, to;
};

TEST_F(EditModeTest, ArrowKeysMoveToTheNextGridLine)
{
    // The key moves to the next multiple of 10 in its direction, strictly: 20 goes left to 10
    // rather than staying, 5 goes to 0 and 37 up to 30. Moves to the left or upward stop at 0.
    const KeyCase cases[] = {
        {Qt::Key_Left, 0, 0},   {Qt::Key_Left, 5, 0},    {Qt::Key_Left, 20, 10},
        {Qt::Key_Right, 5, 10}, {Qt::Key_Right, 20, 30}, {Qt::Key_Up, 0, 0},
        {Qt::Key_Up, 37, 30},   {Qt::Key_Down, 37, 40},  {Qt::Key_Down, 0, 10},
    };
    edit();
    for (const KeyCase &k : cases) {
        // Placed at (from,from), so the axis the key does not move keeps the value from.
        TZDElement *el = display(k.from, k.from);
        click(el);
        key(k.key);
        const bool horizontal = k.key == Qt::Key_Left || k.key == Qt::Key_Right;
        const QPoint want = horizontal ? QPoint(k.to, k.from) : QPoint(k.from, k.to);
        EXPECT_EQ(el->pos(), want) << k.key << " from " << k.from;
        EXPECT_EQ(comp(el)->pos(), want);
        EXPECT_EQ(frames()[0]->geometry(), comp(el)->geometry().adjusted(-3, -3, 3, 3));
        TZDElement::DestroyInstrument(el);
    }
}

// Each marked instrument goes to its own next grid line, so the offsets differ: 15 moves to 20 and
// 33 to 40.
TEST_F(EditModeTest, ArrowKeyMovesBothMarkedInstruments)
{
    edit();
    TZDElement *a = display(15, 15);
    TZDElement *b = display(200, 33);
    click(a);
    click(b, Qt::ControlModifier);
    key(Qt::Key_Down);
    EXPECT_EQ(a->pos(), QPoint(15, 20));
    EXPECT_EQ(b->pos(), QPoint(200, 40));
}

// EditKeyDown returns true when it consumes a key and false to pass it on.
TEST_F(EditModeTest, KeysNeedEditModeAndAMark)
{
    TZDElement *el = display(25, 25);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(EditKeyDown(&left)); // run mode
    edit();
    EXPECT_FALSE(EditKeyDown(&left)); // nothing marked: the key is passed on
    EXPECT_EQ(el->pos(), QPoint(25, 25));

    // Bound by reference, so the later checks read the clipboard's current counts.
    const int &pastes = clipboard.pastes;
    TZDElement *const &copied = clipboard.copied;
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1); // paste needs no mark, and runs once
    key(Qt::Key_C, Qt::ControlModifier);
    // With nothing marked, Ctrl+C copies nothing.
    EXPECT_EQ(copied, nullptr);

    click(el);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied, el);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(EditKeyDown(&letter)); // swallowed while something is marked
    // Saving and opening are passed on to the window whatever is marked.
    for (Qt::Key k : {Qt::Key_S, Qt::Key_O}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        EXPECT_FALSE(EditKeyDown(&press)) << k;
    }
}

// Instruments is kept back to front: b, created later, starts on top. The test checks both the
// list order and the stacking of the widgets.
TEST_F(EditModeTest, ToBackAndToFrontChangeStackingAndSavedOrder)
{
    edit();
    TZDElement *a = display(10, 10, "#1");
    TZDElement *b = display(30, 20, "#2"); // created later: in front, overlapping a
    QWidget *surface = Sheets().ActiveSheet->Surface();
    const QPoint overlap(40, 30);
    // childAt may return a widget inside an instrument, so the lambda walks up to the owning
    // TZDElement.
    auto top = [&] {
        QWidget *w = surface->childAt(overlap);
        while (w && !qobject_cast<TZDElement *>(w))
            w = w->parentWidget();
        return w;
    };
    panel()->hide(); // look at the instruments themselves
    ASSERT_EQ(top(), b);
    panel()->show();

    click(b, {}, Qt::RightButton);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    EXPECT_EQ(EditState().ContextComp, comp(b));
    form->PopupMenu1->hide();
    action(form->PopupMenu1, "Nach Hinten")->trigger();
    // Sending b to the back moves it to the start of the list.
    EXPECT_EQ(Sheets().ActiveSheet->Instruments, (std::vector<TZDElement *>{b, a}));
    EXPECT_EQ(panel()->childAt(overlap), comp(a)); // the pictures follow
    EXPECT_EQ(surface->childAt(overlap), comp(a)); // and the overlay stays on top
    panel()->hide();
    EXPECT_EQ(top(), a);
    panel()->show();

    // Records are written in list order, and reloading them rebuilds the same order, so loaded[0]
    // is #2 and #1 is on top.
    std::string text;
    for (TZDElement *el : Sheets().ActiveSheet->Instruments)
        text += el->RecordSet->WriteRecord(el);
    TSheet::ResetToOneSheet();
    LoadProjectText(text);
    const std::vector<TZDElement *> loaded = Sheets().ActiveSheet->Instruments;
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->Source, "#2");
    EXPECT_EQ(loaded[1]->Source, "#1");
    panel()->hide();
    EXPECT_EQ(top(), loaded[1]);
    panel()->show();

    click(loaded[0], {}, Qt::RightButton);
    form->PopupMenu1->hide();
    action(form->PopupMenu1, "Nach Vorne")->trigger();
    // To the front moves the instrument to the end of the list and its picture to the top of the
    // overlay.
    const std::vector<TZDElement *> front{loaded[1], loaded[0]};
    EXPECT_EQ(Sheets().ActiveSheet->Instruments, front);
    EXPECT_EQ(surface->childAt(overlap), comp(loaded[0]));
}

TEST_F(EditModeTest, DeleteRemovesTheMarkedInstruments)
{
    edit();
    // QPointer turns null when its instrument is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<TZDElement> a = display(10, 10);
    QPointer<TZDElement> b = display(200, 10);
    QPointer<TZDElement> c = display(400, 10);
    click(a);
    click(b, Qt::ControlModifier);
    // Delete removes both marked instruments with their pictures, marks and rings, and hides the
    // listing.
    const int hides = listingHides;
    key(Qt::Key_Delete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(Sheets().ActiveSheet->Instruments, std::vector<TZDElement *>{c.data()});
    EXPECT_EQ(panel()->Comps, std::vector<TEditComp *>{comp(c)});
    EXPECT_EQ(EditState().QtyMarked(), 0);
    EXPECT_TRUE(EditState().MarkFrames.empty());
    EXPECT_GT(listingHides, hides);

    // The context menu's "Löschen" does the same.
    click(c, {}, Qt::RightButton);
    form->PopupMenu1->hide();
    action(form->PopupMenu1, "Löschen")->trigger();
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(panel()->Comps.empty());
    EXPECT_EQ(panel()->findChildren<TMarkFrame *>().size(), 0);
}

TEST_F(EditModeTest, AnInstrumentDestroyedWhileMarkedLeavesNoRing)
{
    edit();
    TZDElement *a = display(10, 10);
    TZDElement *b = display(200, 10);
    click(a);
    click(b, Qt::ControlModifier);
    // Destroying a marked instrument removes its mark and its ring and leaves b marked.
    TZDElement::DestroyInstrument(a);
    EXPECT_EQ(EditState().Marked, std::vector<TEditComp *>{comp(b)});
    EXPECT_EQ(panel()->findChildren<TMarkFrame *>().size(), 1);
    key(Qt::Key_Right); // the remaining mark still works
    EXPECT_EQ(b->pos(), QPoint(210, 10));
}

// 101 instruments are marked, and only the first 100 are kept, so the last one is ignored. Marking
// an already marked instrument adds no duplicate.
TEST_F(EditModeTest, AtMostOneHundredMarks)
{
    edit();
    std::vector<TZDElement *> all;
    for (int i = 0; i < 101; ++i)
        all.push_back(display(i, i));
    for (TZDElement *el : all)
        MarkInstrument(el);
    MarkInstrument(all[0]); // already marked
    EXPECT_EQ(EditState().QtyMarked(), 100);
    EXPECT_EQ(panel()->findChildren<TMarkFrame *>().size(), 100);
    EXPECT_EQ(EditState().Marked.back(), comp(all[99]));
}

TEST_F(EditModeTest, RightClickOnTheEmptyOverlayOffersPaste)
{
    edit();
    display(10, 10);
    // A right click on the empty overlay opens the second popup menu rather than the instrument
    // menu.
    QTest::mouseClick(panel(), Qt::RightButton, {}, QPoint(400, 300));
    EXPECT_TRUE(form->PopupMenu2->isVisible());
    form->PopupMenu2->hide();
}

TEST_F(EditModeTest, LeavingEditModeCompilesAndUnmarks)
{
    // #1*2 is a valid source, so it compiles on leaving edit mode. #1* is not, so SourceOk stays
    // false after the next switch.
    TZDElement *el = display(10, 10, "#1*2");
    edit();
    EXPECT_TRUE(EditMode());
    // The strip's popup menu is enabled only in edit mode.
    EXPECT_TRUE(strip().PopupEnabled);
    EXPECT_FALSE(el->SourceOk); // entering edit mode never compiles

    click(el);
    EnterSheetRunMode();
    EXPECT_FALSE(EditMode());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(EditState().QtyMarked(), 0); // leaving edit mode unmarks
    EXPECT_TRUE(el->SourceOk);
    EXPECT_FALSE(strip().PopupEnabled);

    edit();
    el->SetSource("#1*");
    EnterSheetRunMode();
    EXPECT_FALSE(el->SourceOk);
}

// Switching to edit mode drops a live terminal connection.
TEST_F(EditModeTest, EnteringEditModeDisconnects)
{
    EnterSheetRunMode();
    Terminal().Connect();
    ASSERT_TRUE(Terminal().Connected());
    edit();
    EXPECT_FALSE(Terminal().Connected());
    EXPECT_TRUE(EditMode());
    EXPECT_TRUE(panel()->isVisible());
}

} // namespace

namespace {
// The overlay fills with the sheet's edit colour. A new sheet gets its own panel, which becomes
// visible when its tab is selected in edit mode.
TEST_F(EditModeTest, OverlayPaintsTheEditColourAndEverySheetHasOne)
{
    Sheets().ActiveSheet->Background->SetEditColor(0x0000FF); // red
    edit();
    const QImage look = panel()->grab().toImage();
    // (300,300) is read before any instrument exists, so only the overlay's colour can show there.
    EXPECT_EQ(look.pixelColor(300, 300), QColor(Qt::red));

    TZDElement *el = display(10, 10);
    click(el);
    menu(0, &TTabLeiste::NewSheetClick);
    ASSERT_EQ(sheets().size(), 2u);
    auto *second = qobject_cast<TEditPanel *>(sheets()[1]->EditPanel);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Sheet, sheets()[1]);
    strip().SelectTab(1); // a sheet change unmarks
    EXPECT_EQ(EditState().QtyMarked(), 0);
    EXPECT_TRUE(second->isVisible());
    TZDElement *other = display(50, 50);
    // Instruments made after the sheet change get their pictures on the new sheet's panel.
    EXPECT_EQ(comp(other)->parentWidget(), second);
}
} // namespace

namespace {
// Edit mode installed after the sheet area was built, as the start-up may do.
class LateEditModeTest : public SheetTest
{
protected:
    // Clears the edit hooks and the shared EditState after the base teardown, so the next test
    // starts without edit mode.
    void TearDown() override
    {
        SheetTest::TearDown();
        SetZDEditHooks(nullptr);
        EditState() = TEditState{};
    }
};

// InitEditMode gives an existing sheet its overlay and an existing instrument its picture at the
// same geometry, and clicks on the picture then mark as usual.
TEST_F(LateEditModeTest, SheetsBuiltEarlierGetTheirOverlay)
{
    TZDElement *el = TZDNumericDisp::CreateOnActiveSheet();
    el->SetLeft(20);
    ASSERT_EQ(Sheets().ActiveSheet->EditPanel, nullptr);
    InitEditMode(*form);
    auto *panel = qobject_cast<TEditPanel *>(Sheets().ActiveSheet->EditPanel);
    ASSERT_NE(panel, nullptr);
    auto *c = qobject_cast<TEditComp *>(el->EditComp);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(panel->Comps, std::vector<TEditComp *>{c});
    EXPECT_EQ(c->geometry(), el->geometry());
    EnterSheetEditMode();
    EXPECT_TRUE(panel->isVisible());
    QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_EQ(EditState().Marked, std::vector<TEditComp *>{c});
}
} // namespace

TEST_F(EditModeTest, ANewInstrumentsSnapshotShowsTheFinishedInstrument)
{
    // Instruments set their name and texts at the end of construction; the snapshot
    // must show them, not the half-built panel.
    TZDElement *made[] = {TZDNumericDisp::CreateOnActiveSheet(), TZDClock::CreateOnActiveSheet(),
                          TZDInOut::CreateOnActiveSheet()};
    edit();
    int left = 0;
    for (TZDElement *el : made) {
        el->SetLeft(left);
        left += el->width() + 10;
    }
    for (TZDElement *el : made) {
        SCOPED_TRACE(el->TypeString);
        TEditComp *c = comp(el);
        ASSERT_NE(c, nullptr);
        ASSERT_FALSE(c->Snapshot().isNull());
        // The picture must match the finished instrument pixel for pixel.
        EXPECT_EQ(c->Snapshot().toImage(), el->grab().toImage());
    }
}
