// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QScreen>

#include "mainFormFixture.h"

// Checks the form's normal, full-window and full-screen view modes by clicking the real buttons,
// then checking which menus show, where Panel1 sits and which widget is the parent of the Alive
// indicator. The tests assume the form starts in the normal view. expectNormalView is the shared
// check that a mode was left completely, including Alive moving back onto the main menu. Window
// state and geometry changes are applied by the platform asynchronously, so those steps poll with
// waitFor before checking. The tests also cover calls that must be ignored in the wrong state,
// Escape handling and the buttons on the floating menus.
class ViewModeTest : public MainFormTest
{
protected:
    // In the normal layout Panel1 sits below a 120-pixel band at the top of the central widget, so
    // a 1000×600 client gives (0, 120, 1000, 480). Alive sits on the menu 36 pixels left of its
    // right edge and 6 pixels down.
    void expectNormalView()
    {
        EXPECT_EQ(form->ViewMode().State(), TViewMode::vmNormal);
        EXPECT_FALSE(form->Menue()->isHidden());
        EXPECT_TRUE(widget("FullWindowMenu")->isHidden());
        EXPECT_TRUE(widget("FullScreenMenu")->isHidden());
        // Reads the client size at the time of the check, so the expectation still holds after a
        // test has resized the window.
        const QSize client = form->centralWidget()->size();
        EXPECT_EQ(form->Panel1()->geometry(),
                  QRect(0, 120, client.width(), client.height() - 120));
        QWidget *alive = widget("Alive");
        EXPECT_EQ(alive->parentWidget(), form->Menue());
        EXPECT_EQ(alive->pos(), QPoint(form->Menue()->width() - 36, 6));
    }
};

TEST_F(ViewModeTest, FullWindowAndBack)
{
    clickOn(widget("ButtonFullWindow"));
    EXPECT_EQ(form->ViewMode().State(), TViewMode::vmFullWindow);
    EXPECT_TRUE(form->Menue()->isHidden());
    // In full window the hidden menu leaves no band, and Panel1 fills the client area from its
    // top-left corner.
    EXPECT_EQ(form->Panel1()->geometry(), QRect(0, 0, 974, 509));
    QWidget *menu = widget("FullWindowMenu");
    EXPECT_TRUE(menu->isVisible());
    // The 90×29 floating menu is anchored at the top right, so it starts at x = 974 - 90 = 884.
    EXPECT_EQ(menu->geometry(), QRect(974 - 90, 0, 90, 29));
    QWidget *alive = widget("Alive");
    EXPECT_EQ(alive->parentWidget(), menu);
    // Alive is moved into the floating menu and placed at (22, 2) inside it.
    EXPECT_EQ(alive->pos(), QPoint(22, 2));
    // Full window only hides the menu and does not put the window itself into full screen.
    EXPECT_FALSE(form->isFullScreen());

    // The floating menu follows the right edge.
    form->resize(1100, 600);
    // The resize arrives later through events, so the layout is checked only once the central
    // widget reports the new width.
    ASSERT_TRUE(waitFor([&] { return form->centralWidget()->width() == 1100; }));
    // With the new width the menu moves to x = 1100 - 90 = 1010.
    EXPECT_EQ(menu->x(), 1100 - 90);
    EXPECT_EQ(form->Panel1()->geometry(), QRect(0, 0, 1100, 600));

    clickOn(widget("ButtonStopFullWindow"));
    expectNormalView();
}

TEST_F(ViewModeTest, FullScreenWhileInFullWindowDoesNothing)
{
    clickOn(widget("ButtonFullWindow"));
    // Calls the view mode directly rather than through a button, so the guard in FullScreen itself
    // is what gets tested.
    form->ViewMode().FullScreen();
    EXPECT_EQ(form->ViewMode().State(), TViewMode::vmFullWindow);
    EXPECT_FALSE(form->isFullScreen());
    EXPECT_TRUE(widget("FullWindowMenu")->isVisible());
    EXPECT_TRUE(widget("FullScreenMenu")->isHidden());
    // And full window again changes nothing either.
    form->ViewMode().FullWindow();
    EXPECT_TRUE(widget("FullWindowMenu")->isVisible());
}

TEST_F(ViewModeTest, StoppingInTheNormalViewDoesNothing)
{
    // The bounds are captured to show that neither stop call moves or resizes the window when no
    // mode is active.
    const QRect bounds = form->geometry();
    form->ViewMode().StopFullScreen();
    form->ViewMode().StopFullWindow();
    EXPECT_EQ(form->geometry(), bounds);
    expectNormalView();
}

TEST_F(ViewModeTest, FullScreenAndBackRestoresTheOldBounds)
{
    // Bounds a little beyond the smallest the window allows.
    const QRect old(60, 50, form->minimumWidth() + 20, form->minimumHeight() + 20);
    // Normal, non-maximised bounds let the restore after full screen be compared exactly.
    form->setGeometry(old);
    ASSERT_TRUE(waitFor([&] { return form->geometry() == old; }));

    clickOn(widget("ButtonFullScreen"));
    EXPECT_EQ(form->ViewMode().State(), TViewMode::vmFullScreen);
    const QRect screen = form->screen()->geometry();
    // Both the full-screen flag and the screen-sized geometry are set by the platform later, so
    // the test waits for both.
    ASSERT_TRUE(waitFor([&] { return form->isFullScreen() && form->geometry() == screen; }));
    // The central widget follows the window's resize in a separate step, so it gets its own wait.
    ASSERT_TRUE(waitFor([&] { return form->centralWidget()->width() == screen.width(); }));
    EXPECT_TRUE(form->Menue()->isHidden());
    QWidget *menu = widget("FullScreenMenu");
    EXPECT_TRUE(menu->isVisible());
    // The full-screen menu is 119 pixels wide, wider than the 90 of the full-window menu, and is
    // anchored at screen.width() - 119.
    EXPECT_EQ(menu->geometry(), QRect(screen.width() - 119, 0, 119, 29));
    EXPECT_EQ(widget("Alive")->parentWidget(), menu);
    EXPECT_EQ(form->Panel1()->geometry(), QRect(QPoint(0, 0), screen.size()));

    clickOn(widget("ButtonStopFullScreen"));
    // Leaving full screen must give back exactly the saved bounds and must not fall back to
    // maximised.
    ASSERT_TRUE(waitFor([&] { return !form->isFullScreen() && form->geometry() == old; }));
    EXPECT_FALSE(form->isMaximized());
    ASSERT_TRUE(waitFor([&] { return form->centralWidget()->size() == old.size(); }));
    expectNormalView();
}

TEST_F(ViewModeTest, FullScreenAndBackRestoresTheMaximisedState)
{
    // When full screen starts from a maximised window, stopping it must return to maximised rather
    // than to some normal bounds.
    form->showMaximized();
    ASSERT_TRUE(waitFor([&] { return form->isMaximized(); }));
    clickOn(widget("ButtonFullScreen"));
    ASSERT_TRUE(waitFor([&] { return form->isFullScreen(); }));
    clickOn(widget("ButtonStopFullScreen"));
    ASSERT_TRUE(waitFor([&] { return form->isMaximized() && !form->isFullScreen(); }));
    expectNormalView();
}

TEST_F(ViewModeTest, AliveKeepsBlinkingInTheFloatingMenu)
{
    // Connecting first makes Alive show and blink; the blink is visible as changes of BrushColor.
    clickOn(widget("ButtonConnect"));
    ASSERT_TRUE(Terminal().Connected());
    clickOn(widget("ButtonFullWindow"));
    auto *alive = child<TShapePanel>("Alive");
    EXPECT_TRUE(alive->isVisible());
    const uint32_t first = alive->BrushColor();
    // The colour must change at least once while Alive sits in the floating menu.
    ASSERT_TRUE(waitFor([&] { return alive->BrushColor() != first; }));
    // Disconnecting from the floating menu hides Alive, and it stays hidden after returning to the
    // normal view.
    clickOn(widget("ButtonFWDisconnect"));
    EXPECT_TRUE(alive->isHidden());
    clickOn(widget("ButtonStopFullWindow"));
    EXPECT_TRUE(alive->isHidden());
    expectNormalView();
}

TEST_F(ViewModeTest, CloseButtonOfTheFullScreenMenuClosesAndDisconnects)
{
    clickOn(widget("ButtonFullScreen"));
    clickOn(widget("ButtonFSConnect"));
    ASSERT_TRUE(Terminal().Connected());
    // The close button on the full-screen menu both closes the form and ends the connection.
    clickOn(widget("ButtonFSClose"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(Terminal().Connected());
}

TEST_F(ViewModeTest, EscapeLeavesFullWindowAndFullScreen)
{
    // The key comes from wherever the focus is: here an edit field on the work area,
    // as a numeric output instrument has one.
    auto *edit = new QLineEdit(form->Panel1());
    edit->show();
    // Known bounds let the exit from full screen be checked, and full window must leave them
    // untouched as well.
    const QRect old(60, 50, form->minimumWidth() + 20, form->minimumHeight() + 20);
    form->setGeometry(old);
    ASSERT_TRUE(waitFor([&] { return form->geometry() == old; }));

    struct Case {
        const char *button;
        TViewMode::TState state;
    };
    // Runs the same Escape check for both modes; SCOPED_TRACE names the button in any failure.
    for (const Case &c : {Case{"ButtonFullWindow", TViewMode::vmFullWindow},
                          Case{"ButtonFullScreen", TViewMode::vmFullScreen}}) {
        SCOPED_TRACE(c.button);
        clickOn(widget(c.button));
        ASSERT_EQ(form->ViewMode().State(), c.state);
        // Only full screen changes the window state, so only that case needs to wait before the
        // key is sent.
        if (c.state == TViewMode::vmFullScreen)
            ASSERT_TRUE(waitFor([&] { return form->isFullScreen(); }));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        // The same wait serves both cases, since after full window the window is already in this
        // state.
        ASSERT_TRUE(waitFor([&] { return !form->isFullScreen() && form->geometry() == old; }));
        ASSERT_TRUE(waitFor([&] { return form->centralWidget()->size() == old.size(); }));
        expectNormalView();
    }
    // In the normal view Escape is left to the widgets.
    QTest::keyClick(edit, Qt::Key_Escape);
    expectNormalView();
}
