// SPDX-License-Identifier: GPL-3.0-or-later
// Arranging instruments by hand in edit mode, on the window start-up assembles:
// snapping with guides, the grid, the arrange buttons, resize handles, the rubber
// band, where new and pasted instruments land, each change one undo step.

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/uMain.h"
#include "app/uRibbonButton.h"
#include "app/uSettings.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "instruments/uZDControls.h"
#include "properties/uPropertyForm.h"
#include "sheets/uEditHistory.h"
#include "sheets/uEditMode.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uSheetBckgnd.h"
#include "appWindow.h"
#include "widgetTestUtil.h"

namespace {

class Arrange : public ::testing::Test
{
protected:
    // One window serves the whole suite: it is opened once and closed after the last test, and
    // SetUp resets what tests change.
    static void SetUpTestSuite() { form = OpenAppWindow({1200, 700}); }
    static void TearDownTestSuite() { CloseAppWindow(form); }
    void SetUp() override
    {
        // Index 1 is the edit tab, which the next line checks by asserting edit mode.
        form->TabBar()->SetItemIndex(1);
        ASSERT_TRUE(EditMode());
        UnmarkAll();
        // The loop works on a copy, so removals from Instruments during DestroyInstrument cannot
        // disturb it.
        const std::vector<TZDElement *> all = sheet()->Instruments;
        for (TZDElement *el : all)
            TZDElement::DestroyInstrument(el);
        // Each test starts with the grid off (size 10) and an empty history, so undo steps are
        // counted from zero.
        SetEditGrid(false, 10);
        EditHistory()->Clear();
    }
    void TearDown() override
    {
        // Menus left open by a test are hidden, so the next test does not start with a popup
        // showing.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu *>(w))
                w->hide();
    }

    static TSheet *sheet() { return Sheets().ActiveSheet; }
    static TEditPanel *panel() { return qobject_cast<TEditPanel *>(sheet()->EditPanel); }
    static TEditComp *comp(TZDElement *el) { return qobject_cast<TEditComp *>(el->EditComp); }
    static TRunSheet *runSheet() { return qobject_cast<TRunSheet *>(form->View(TWorkView::RunSheet)); }
    template <class T> static T *child(const char *name)
    {
        T *w = form->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A numeric display from the ribbon, then put at `r`.
    static TZDElement *display(QRect r, const char *cls = "TZDNumericDisp")
    {
        form->InstrumentAction(cls)->trigger();
        // The instrument the action just added is taken as the last one on the sheet.
        TZDElement *el = sheet()->Instruments.back();
        el->SetWidth(r.width());
        el->SetHeight(r.height());
        el->SetLeft(r.x());
        el->SetTop(r.y());
        // The marks and the history are cleared, so placing the instrument is not counted as an
        // undo step.
        UnmarkAll();
        EditHistory()->Clear();
        return el;
    }

    static void click(TZDElement *el, Qt::KeyboardModifiers mods = {})
    {
        // Press and release at (5, 5) inside the instrument's edit component; Shift adds to the
        // marks.
        sendMouse(comp(el), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, mods);
        sendMouse(comp(el), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, mods);
    }

    static std::vector<TZDElement *> marked()
    {
        std::vector<TZDElement *> out;
        for (TEditComp *c : EditState().Marked)
            out.push_back(c->Instrument);
        return out;
    }

    // Presses on `w` at `from` (its own coordinates), moves the pointer in steps to
    // `by` further on in panel coordinates, and calls `beforeRelease` before letting go.
    static void drag(QWidget *w, QPoint from, QPoint by, Qt::KeyboardModifiers mods = {},
                     const std::function<void()> &beforeRelease = {})
    {
        // For example, by = (180, 100) moves through (45, 25), (90, 50), (135, 75) and (180, 100)
        // from start. Each position is mapped back into w's coordinates.
        const QPoint start = w->mapTo(panel(), from);
        sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        for (int i = 1; i <= 4; ++i) {
            const QPoint at = start + by * i / 4;
            sendMouse(w, QEvent::MouseMove, w->mapFrom(panel(), at), Qt::LeftButton, mods);
        }
        if (beforeRelease)
            beforeRelease();
        // The release lands exactly at start + by, whatever rounding the moves had.
        sendMouse(w, QEvent::MouseButtonRelease, w->mapFrom(panel(), start + by), Qt::LeftButton,
                  mods);
    }

    static TMainForm *form;
};
TMainForm *Arrange::form = nullptr;

} // namespace

TEST_F(Arrange, ADragEndingThreePixelsOffAnEdgeSnapsToItWithAGuideAndAltDragsFreely)
{
    // The anchor's left edge is at 100. Moving by 103 − 300 puts the moving display's left edge at
    // 103, which is 3 px off.
    TZDElement *anchor = display({100, 60, 120, 40});
    TZDElement *moving = display({300, 300, 80, 40});
    // Left edge 3 px right of the anchor's left edge, far from it vertically.
    drag(comp(moving), {5, 5}, {103 - 300, 0}, {}, [] {
        const QImage shot = panel()->grab().toImage();
        for (int y : {20, 150, 250})
            EXPECT_EQ(shot.pixelColor(100, y), EditGuideColor()) << y;
        EXPECT_NE(shot.pixelColor(103, 250), EditGuideColor());
    });
    // It snaps to x 100, and y stays at 300 because the drag was purely horizontal.
    EXPECT_EQ(moving->x(), 100);
    EXPECT_EQ(moving->y(), 300);
    // The guide goes with the release.
    EXPECT_NE(panel()->grab().toImage().pixelColor(100, 250), EditGuideColor());
    // The whole drag is one undo step named "Verschieben", and undoing it puts the display back at
    // (300, 300).
    EXPECT_EQ(EditHistory()->Stack().count(), 1);
    EXPECT_EQ(EditHistory()->Stack().undoText(), "Verschieben");
    EditHistory()->Undo();
    EXPECT_EQ(moving->pos(), QPoint(300, 300));

    // With Alt held, no guide appears and the display stays at 103.
    drag(comp(moving), {5, 5}, {103 - 300, 0}, Qt::AltModifier, [] {
        EXPECT_NE(panel()->grab().toImage().pixelColor(100, 250), EditGuideColor());
    });
    EXPECT_EQ(moving->x(), 103);
    (void)anchor;
}

TEST_F(Arrange, TheGridIsKeptInTheSettingsFileClampedAndDrawnOnlyInEditMode)
{
    struct Case
    {
        const char *On;
        const char *Size;
        bool WantOn;
        int WantSize;
    };
    // "500" is clamped to 200 and "1" is raised to 2. Texts that are not numbers read as off and
    // give the size 10.
    const Case cases[] = {
        {"1", "25", true, 25},
        {"1", "500", true, 200},
        {"0", "1", false, 2},
        {"ja", "zehn", false, 10},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteSettingValues("editGrid", {c.On}));
        ASSERT_TRUE(WriteSettingValues("editGridSize", {c.Size}));
        const TGridSetting grid = ReadGridSetting();
        EXPECT_EQ(grid.On, c.WantOn) << c.On;
        EXPECT_EQ(grid.Size, c.WantSize) << c.Size;
    }
    // The ribbon sets what edit mode uses and writes it for the next start; opening a
    // project leaves it alone.
    form->TabBar()->SetItemIndex(1);
    form->SpinGridSize()->setValue(30);
    form->CheckBoxGrid()->setChecked(true);
    EXPECT_TRUE(EditState().GridOn);
    EXPECT_EQ(EditState().GridSize, 30);
    EXPECT_TRUE(ReadGridSetting().On);
    EXPECT_EQ(ReadGridSetting().Size, 30);
    QTemporaryDir dir;
    const std::string file = dir.filePath("grid.zand").toStdString();
    // A minimal project with no grid entry: opening it keeps grid 30 on and adds nothing with
    // "Grid" to the project text.
    std::ofstream(file) << "ZDGENERAL\nshowCompileState true\nZDSHEET\n";
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    EXPECT_TRUE(EditState().GridOn);
    EXPECT_EQ(EditState().GridSize, 30);
    EXPECT_EQ(ProjectText().find("Grid"), std::string::npos);

    // Drawn on the overlay in edit mode: a dot on each crossing, nothing between.
    SetEditGrid(true, 20);
    form->TabBar()->SetItemIndex(1);
    const QColor edit = ZDColor(sheet()->Background->editColor);
    QImage shot = panel()->grab().toImage();
    // With a 20 px grid, (200, 200) is a crossing and carries a dot, while (210, 205) lies between
    // and shows the edit colour.
    EXPECT_NE(shot.pixelColor(200, 200), edit);
    EXPECT_EQ(shot.pixelColor(210, 205), edit);
    SetEditGrid(false, 20);
    EXPECT_EQ(panel()->grab().toImage().pixelColor(200, 200), edit);
    // Not in run mode: the overlay is hidden and the sheet shows no dots.
    SetEditGrid(true, 20);
    // Index 0 is run mode. A crossing and a point between look the same there.
    form->TabBar()->SetItemIndex(0);
    EXPECT_FALSE(panel()->isVisible());
    const QImage run = sheet()->Surface()->grab().toImage();
    EXPECT_EQ(run.pixelColor(200, 200), run.pixelColor(210, 205));
    form->TabBar()->SetItemIndex(1);
    SetEditGrid(false, 10);
}

TEST_F(Arrange, ADragSnapsToTheGridWhenItIsOn)
{
    SetEditGrid(true, 20);
    TZDElement *moving = display({300, 300, 80, 40});
    // The drop point (243, 322) goes to the nearest multiples of 20, which is (240, 320).
    drag(comp(moving), {5, 5}, {-57, 22});
    EXPECT_EQ(moving->pos(), QPoint(240, 320));
    SetEditGrid(false, 20);
}

TEST_F(Arrange, EachArrangeButtonGivesTheExpectedBoundsAsOneUndoStep)
{
    // Element 0 is the reference for every button and never moves. For example, Align Right lines
    // up the right edges at 320: the 160-wide display goes to 160 and the 80-wide one to 240.
    // Centre Vert lines up the centres at 80, giving tops 55 and 45.
    const std::vector<QRect> before = {{200, 60, 120, 40}, {40, 300, 160, 50}, {400, 180, 80, 70}};
    struct Case
    {
        const char *Button;
        std::vector<QRect> After;
    };
    const Case cases[] = {
        {"ButtonAlignLeft", {{200, 60, 120, 40}, {200, 300, 160, 50}, {200, 180, 80, 70}}},
        {"ButtonAlignRight", {{200, 60, 120, 40}, {160, 300, 160, 50}, {240, 180, 80, 70}}},
        {"ButtonAlignTop", {{200, 60, 120, 40}, {40, 60, 160, 50}, {400, 60, 80, 70}}},
        {"ButtonAlignBottom", {{200, 60, 120, 40}, {40, 50, 160, 50}, {400, 30, 80, 70}}},
        {"ButtonCentreHorz", {{200, 60, 120, 40}, {180, 300, 160, 50}, {220, 180, 80, 70}}},
        {"ButtonCentreVert", {{200, 60, 120, 40}, {40, 55, 160, 50}, {400, 45, 80, 70}}},
        {"ButtonSameWidth", {{200, 60, 120, 40}, {40, 300, 120, 50}, {400, 180, 120, 70}}},
        {"ButtonSameHeight", {{200, 60, 120, 40}, {40, 300, 160, 40}, {400, 180, 80, 40}}},
        // 40..480 holds 360 px: two gaps of 40; the outermost two stay.
        {"ButtonDistributeHorz", {{240, 60, 120, 40}, {40, 300, 160, 50}, {400, 180, 80, 70}}},
        // 60..350 holds 160 px: two gaps of 65.
        {"ButtonDistributeVert", {{200, 60, 120, 40}, {40, 300, 160, 50}, {400, 165, 80, 70}}},
    };
    std::vector<TZDElement *> els;
    for (const QRect &r : before)
        els.push_back(display(r));
    for (size_t i = 0; i < els.size(); ++i)
        ASSERT_EQ(els[i]->geometry(), before[i]) << i;
    for (const Case &c : cases) {
        auto *button = child<TRibbonButton>(c.Button);
        ASSERT_NE(button, nullptr);
        // With one mark the button is disabled. Two Shift-clicks then mark all three in order.
        click(els[0]);
        EXPECT_FALSE(button->isEnabled()) << c.Button << " with one mark";
        click(els[1], Qt::ShiftModifier);
        click(els[2], Qt::ShiftModifier);
        ASSERT_EQ(marked(), els) << c.Button;
        ASSERT_TRUE(button->isEnabled()) << c.Button;
        clickOn(button);
        for (size_t i = 0; i < els.size(); ++i) {
            EXPECT_EQ(els[i]->geometry(), c.After[i]) << c.Button << " #" << i;
            // Both the instrument and its edit component must have the new bounds.
            EXPECT_EQ(comp(els[i])->geometry(), c.After[i]) << c.Button << " #" << i;
        }
        ASSERT_EQ(EditHistory()->Stack().count(), 1) << c.Button;
        EditHistory()->Undo();
        // Undo may bring back new objects in the old places.
        els.assign(sheet()->Instruments.begin(), sheet()->Instruments.end());
        ASSERT_EQ(els.size(), 3u);
        for (size_t i = 0; i < els.size(); ++i)
            EXPECT_EQ(els[i]->geometry(), before[i]) << c.Button << " undone #" << i;
        // The history is cleared after each case, so the next case again expects exactly one step.
        EditHistory()->Clear();
        UnmarkAll();
    }
    // Distributing needs three.
    click(els[0]);
    click(els[1], Qt::ShiftModifier);
    EXPECT_TRUE(child<TRibbonButton>("ButtonAlignLeft")->isEnabled());
    EXPECT_FALSE(child<TRibbonButton>("ButtonDistributeHorz")->isEnabled());
}

TEST_F(Arrange, ResizeHandlesResizeOneMarkedInstrumentAndTheClockKeepsItsHeight)
{
    TZDElement *el = display({100, 100, 120, 40});
    // One marked instrument gets eight handles; the lambda finds the visible one whose edge mask
    // matches exactly.
    click(el);
    ASSERT_EQ(EditState().Handles.size(), 8u);
    auto handle = [](int edges) -> TResizeHandle * {
        for (const QPointer<TResizeHandle> &h : EditState().Handles)
            if (h && h->Edges() == edges && h->isVisible())
                return h;
        return nullptr;
    };
    TResizeHandle *corner = handle(TResizeHandle::EdgeRight | TResizeHandle::EdgeBottom);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->cursor().shape(), Qt::SizeFDiagCursor);
    // Dragging the corner by (37, 23) turns 120 × 40 into 157 × 63 and keeps the top-left corner.
    drag(corner, {3, 3}, {37, 23});
    EXPECT_EQ(el->geometry(), QRect(100, 100, 157, 63));
    EXPECT_EQ(comp(el)->geometry(), el->geometry());
    EXPECT_EQ(EditHistory()->Stack().count(), 1);
    EXPECT_EQ(EditHistory()->Stack().undoText(), QString::fromUtf8("Größe ändern"));

    TResizeHandle *left = handle(TResizeHandle::EdgeLeft);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->cursor().shape(), Qt::SizeHorCursor);
    // The left edge moves by −30: x goes 100→70 and width 157→187. The vertical part of the drag
    // changes nothing.
    drag(left, {3, 3}, {-30, 9});
    EXPECT_EQ(el->geometry(), QRect(70, 100, 187, 63));
    // Never below the smallest size.
    TResizeHandle *right = handle(TResizeHandle::EdgeRight);
    // Dragging 500 px to the left stops at MinSize; the three resizes make three undo steps.
    drag(right, {3, 3}, {-500, 0});
    EXPECT_EQ(el->width(), TResizeHandle::MinSize);
    EXPECT_EQ(EditHistory()->Stack().count(), 3);
    EditHistory()->Undo();
    // Undo may restore a new object, so the last instrument is checked rather than el.
    TZDElement *back = sheet()->Instruments.back();
    EXPECT_EQ(back->geometry(), QRect(70, 100, 187, 63));

    TZDElement *clock = display({300, 300, 120, 40}, "TZDClock");
    const int height = clock->height();
    click(clock);
    TResizeHandle *bottom = handle(TResizeHandle::EdgeBottom);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->cursor().shape(), Qt::SizeVerCursor);
    // The clock ignores a height change, whether from the bottom edge or from the corner. The
    // corner drag changes only its width: 120 + 31 = 151.
    drag(bottom, {3, 3}, {0, 57});
    EXPECT_EQ(clock->height(), height);
    EXPECT_EQ(comp(clock)->height(), height);
    drag(handle(TResizeHandle::EdgeRight | TResizeHandle::EdgeBottom), {3, 3}, {31, 57});
    EXPECT_EQ(clock->width(), 151);
    EXPECT_EQ(clock->height(), height);
    // Two marks: no handles.
    click(el, Qt::ShiftModifier);
    EXPECT_EQ(handle(TResizeHandle::EdgeBottom), nullptr);
}

TEST_F(Arrange, TheRubberBandMarksWhatItTouchesShiftClickAddsAndAPlainClickReplaces)
{
    TZDElement *a = display({50, 50, 100, 40});
    TZDElement *b = display({200, 120, 100, 40});
    TZDElement *c = display({400, 300, 100, 40});
    // From empty space at (30, 30) to (210, 130): touches a and the corner of b.
    drag(panel(), {30, 30}, {180, 100}, {}, [] {
        EXPECT_FALSE(panel()->Band.isEmpty());
    });
    EXPECT_EQ(marked(), (std::vector<TZDElement *>{a, b}));
    EXPECT_TRUE(panel()->Band.isEmpty());
    click(c, Qt::ShiftModifier);
    EXPECT_EQ(marked(), (std::vector<TZDElement *>{a, b, c}));
    click(b);
    EXPECT_EQ(marked(), (std::vector<TZDElement *>{b}));
    // A band with Shift adds; one that misses everything marks nothing.
    drag(panel(), {390, 290}, {20, 20}, Qt::ShiftModifier);
    EXPECT_EQ(marked(), (std::vector<TZDElement *>{b, c}));
    // A plain band from (600, 10) to (620, 30) touches nothing and clears the marks.
    drag(panel(), {600, 10}, {20, 20});
    EXPECT_TRUE(marked().empty());
    // A click on the empty sheet unmarks, as before.
    click(a);
    sendMouse(panel(), QEvent::MouseButtonPress, {600, 10}, Qt::LeftButton);
    sendMouse(panel(), QEvent::MouseButtonRelease, {600, 10}, Qt::LeftButton);
    EXPECT_TRUE(marked().empty());
}

TEST_F(Arrange, NewInstrumentsLandOnFreeSpotsMarkedWithTheirListing)
{
    // visible is the part of the sheet surface the viewport shows, in surface coordinates.
    QSignalSpy listings(runSheet(), &TRunSheet::ListingWanted);
    QWidget *port = sheet()->viewport();
    const QRect visible(sheet()->Surface()->mapFrom(port, QPoint(0, 0)), port->size());
    std::vector<TZDElement *> added;
    // Each new display must overlap no earlier one and stay inside visible. It must be the only
    // mark, be the subject of the latest listing, open the property panel and add one "Hinzufügen"
    // step.
    for (int i = 0; i < 3; ++i) {
        form->InstrumentAction("TZDNumericDisp")->trigger();
        TZDElement *el = sheet()->Instruments.back();
        for (TZDElement *other : added)
            EXPECT_FALSE(el->geometry().intersects(other->geometry())) << i;
        EXPECT_TRUE(visible.contains(el->geometry())) << i;
        EXPECT_EQ(marked(), std::vector<TZDElement *>{el}) << i;
        ASSERT_FALSE(listings.isEmpty());
        EXPECT_EQ(listings.last().at(0).value<TZDElement *>(), el) << i;
        EXPECT_TRUE(PropertyForm()->PanelShown()) << i;
        EXPECT_EQ(EditHistory()->Stack().undoText(), QString::fromUtf8("Hinzufügen"));
        added.push_back(el);
    }
    // The first one lands at the top-left corner of what is visible.
    EXPECT_EQ(added[0]->pos(), visible.topLeft());
    EXPECT_EQ(EditHistory()->Stack().count(), 3);
}

TEST_F(Arrange, PasteFromTheSheetMenuLandsAtTheClickedPoint)
{
    TZDElement *source = display({40, 40, 100, 40});
    click(source);
    // Ctrl+C copies the marked display. A right click at (350, 260) then opens the sheet menu,
    // whose first action pastes at that point.
    QTest::keyClick(sheet(), Qt::Key_C, Qt::ControlModifier);
    UnmarkAll();
    sendMouse(panel(), QEvent::MouseButtonPress, {350, 260}, Qt::RightButton);
    sendMouse(panel(), QEvent::MouseButtonRelease, {350, 260}, Qt::RightButton);
    ASSERT_TRUE(waitFor([] { return runSheet()->PopupMenu2->isVisible(); }));
    runSheet()->PopupMenu2->actions().front()->trigger();
    runSheet()->PopupMenu2->hide();
    ASSERT_EQ(sheet()->Instruments.size(), 2u);
    TZDElement *pasted = sheet()->Instruments.back();
    EXPECT_EQ(pasted->pos(), QPoint(350, 260));
    EXPECT_EQ(marked(), std::vector<TZDElement *>{pasted});
    EXPECT_EQ(EditHistory()->Stack().undoText(), QString::fromUtf8("Einfügen"));
    // Ctrl+V keeps its place and is one step too.
    QTest::keyClick(sheet(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(sheet()->Instruments.size(), 3u);
    EXPECT_EQ(sheet()->Instruments.back()->pos(), QPoint(0, 0));
    EXPECT_EQ(EditHistory()->Stack().count(), 2);
    EditHistory()->Undo();
    EXPECT_EQ(sheet()->Instruments.size(), 2u);
}

TEST_F(Arrange, AfterADragTheSingleInstrumentsListingShowsAgainAndArrowRunsAreOneStep)
{
    TZDElement *el = display({100, 100, 80, 40});
    QSignalSpy listings(runSheet(), &TRunSheet::ListingWanted);
    click(el);
    // With Alt held the drag does not snap, landing exactly at (150, 150). Afterwards the listing
    // is asked for this instrument again.
    drag(comp(el), {5, 5}, {50, 50}, Qt::AltModifier);
    EXPECT_EQ(el->pos(), QPoint(150, 150));
    ASSERT_FALSE(listings.isEmpty());
    EXPECT_EQ(listings.last().at(0).value<TZDElement *>(), el);
    EXPECT_TRUE(PropertyForm()->PanelShown());
    EditHistory()->Clear();
    // Three Right-arrow presses move 150→180, 10 px each, and count as a single undo step.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(sheet(), Qt::Key_Right);
    EXPECT_EQ(el->x(), 180);
    EXPECT_EQ(EditHistory()->Stack().count(), 1);
    EditHistory()->Undo();
    // The last instrument is checked because undo may have restored a new object.
    EXPECT_EQ(sheet()->Instruments.back()->pos(), QPoint(150, 150));
}

// Takes the guide's pictures when ZD_DOC_PICTURES names a directory:
// ZD_DOC_PICTURES=docs build/test/tests/app/zd_app_arrange_tests --gtest_filter='*Pictures*'
TEST_F(Arrange, GuidePictures)
{
    const char *dir = std::getenv("ZD_DOC_PICTURES");
    // Without the variable the test is skipped, so normal runs write no files.
    if (!dir)
        GTEST_SKIP() << "ZD_DOC_PICTURES not set";
    const QRect area(0, 0, 460, 250);
    auto save = [&](const char *name) {
        const QString file = QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name);
        // Each picture is the 460 × 250 top-left part of the edit panel, saved under the given
        // name in that directory; a failed save fails the test.
        ASSERT_TRUE(panel()->grab(area).save(file));
    };
    TZDElement *a = display({40, 30, 160, 50});
    a->SetSource("#1");
    TZDElement *b = display({250, 100, 130, 50});
    b->SetSource("#2");
    TZDElement *c = display({90, 170, 180, 50});
    c->SetSource("#3");
    for (TZDElement *el : {a, b, c})
        comp(el)->RefreshComp();
    QTest::qWait(50);
    click(b);
    // b's left edge is moved from 250 to 43, 3 px off a's left edge at 40, and the picture is
    // taken while the guide shows.
    drag(comp(b), {5, 5}, {43 - 250, 0}, {}, [&] { save("editor-guides.png"); });
    EditHistory()->Undo();
    // Undo may restore a new object, so b is taken again from the sheet's list.
    b = sheet()->Instruments[1];
    click(a);
    click(b, Qt::ShiftModifier);
    click(c, Qt::ShiftModifier);
    clickOn(child<TRibbonButton>("ButtonAlignLeft"));
    QTest::qWait(50);
    save("editor-align.png");
}
