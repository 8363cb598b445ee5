// SPDX-License-Identifier: GPL-3.0-or-later
#include <QEnterEvent>
#include <QLabel>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <algorithm>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <vector>

#include "app/IconButton.h"
#include "app/uGlyphs.h"
#include "app/uRibbonButton.h"
#include "app/uTabBar.h"
#include "instruments/uZDClasses.h"
#include "mainFormFixture.h"
#include "widgetTestUtil.h"

namespace {
// The tab bar fixture is built with these five captions, so Count() is 5.
QStringList fiveCaptions()
{
    return {"Ausführen", "Bearbeiten", "Konsole", "Terminal", "Schnittstelle"};
}

void sendEnter(QWidget *w)
{
    // Local and window position are both (2,2), with the global position mapped from the widget.
    // The event is delivered straight through sendEvent, so hover handling runs without moving a
    // real cursor.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &e);
}

void sendLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}
} // namespace

// ---- TTabBar -------------------------------------------------------------------

class TabBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bar is 30 pixels high, and the tab heights below follow from that: the active tab is
        // 30 and an inactive one is 26, starting at y 4.
        bar.setGeometry(0, 0, 719, 30);
        bar.show();
    }
    TTabBar bar{fiveCaptions()};
};

TEST_F(TabBarTest, LaysOutFiveTabsOfHundredPixelsWithTheSelectedOneStandingOut)
{
    ASSERT_EQ(bar.Count(), 5);
    EXPECT_EQ(bar.ItemIndex(), 0);
    // Each tab is 100 wide with a 1-pixel gap after it, so the lefts step by 101 from 2.
    EXPECT_EQ(bar.Lefts(), (std::vector<int>{2, 103, 204, 305, 406}));
    for (int w : bar.Widths())
        EXPECT_EQ(w, 100);
    // Selected: two pixels further left, four wider, as high as the bar.
    EXPECT_EQ(bar.Element(0)->geometry(), QRect(0, 0, 104, 30));
    EXPECT_TRUE(bar.Element(0)->Active());
    for (int i = 1; i < 5; ++i) {
        // Inactive tabs sit 4 pixels down and are 4 pixels less high, so their bottoms meet the
        // bar's bottom edge.
        EXPECT_EQ(bar.Element(i)->geometry(), QRect(bar.Lefts()[i], 4, 100, 26));
        EXPECT_FALSE(bar.Element(i)->Active());
    }
}

TEST_F(TabBarTest, PressingATabSelectsItAndRaisesOneChange)
{
    QSignalSpy spy(&bar, &TTabBar::OnChange);
    clickOn(bar.Element(3));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(bar.ItemIndex(), 3);
    EXPECT_TRUE(bar.Element(3)->Active());
    EXPECT_FALSE(bar.Element(0)->Active());
    // Tab 3's left is 305. When active it shifts 2 left to 303 and grows to 104 wide, as tab 0 did
    // at 0.
    EXPECT_EQ(bar.Element(3)->geometry(), QRect(303, 0, 104, 30));
    // The previously active tab drops back to its plain slot at left 2.
    EXPECT_EQ(bar.Element(0)->geometry(), QRect(2, 4, 100, 26));
}

TEST_F(TabBarTest, SelectingTheCurrentOrAMissingTabRaisesNoChange)
{
    QSignalSpy spy(&bar, &TTabBar::OnChange);
    // Clicking the tab that is already selected, setting the same index, and setting -1 or 5
    // (outside 0..4) must all leave the index at 0 without a signal.
    clickOn(bar.Element(0)); // already selected
    bar.SetItemIndex(0);
    bar.SetItemIndex(-1);
    bar.SetItemIndex(5);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(bar.ItemIndex(), 0);
    bar.SetItemIndex(4);
    // The repeated SetItemIndex(4) is a no-op, so only the first change is counted.
    bar.SetItemIndex(4);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(TabBarTest, NewCaptionsKeepTheWidths)
{
    // Longer and shorter captions do not change the positions or the 100-pixel widths.
    bar.SetCaptions({"Run", "Edit", "Console", "Terminal", "Interface"});
    EXPECT_EQ(bar.Element(4)->Caption(), "Interface");
    EXPECT_EQ(bar.Lefts(), (std::vector<int>{2, 103, 204, 305, 406}));
    EXPECT_EQ(bar.Element(4)->width(), 100);
}

TEST_F(TabBarTest, PaintsTheBarLineAndTheTwoTabLooks)
{
    const QImage img = bar.grab().toImage();
    // Bar colour right of the tabs, line along the bottom.
    EXPECT_TRUE(sameColor(img.pixelColor(600, 10), 0xC0C0C0));
    EXPECT_TRUE(sameColor(img.pixelColor(600, 29), 0x8F8F8F));
    // The selected tab covers the bottom line and is white inside.
    EXPECT_TRUE(sameColor(img.pixelColor(50, 29), 0xFFFFFF));
    // The selected tab starts at x 0, so column 0 and row 0 fall on its border colour.
    EXPECT_TRUE(sameColor(img.pixelColor(0, 10), 0x8F8F8F));
    EXPECT_TRUE(sameColor(img.pixelColor(50, 0), 0x8F8F8F));

    // The inactive look is rendered on its own at the inactive size and with no caption, so only
    // the border and face show in the samples.
    const QImage inactive = TTabElement::drawInactive(QSize(100, 26), QString(), bar.font())
                                .toImage();
    EXPECT_TRUE(sameColor(inactive.pixelColor(0, 5), 0x8F8F8F));
    EXPECT_TRUE(sameColor(inactive.pixelColor(50, 25), 0x8F8F8F));
    struct
    {
        int row, level;
    } const rows[] = {{2, 245}, {6, 233}, {10, 221}, {11, 220}, {24, 205}};
    for (const auto &r : rows)
        EXPECT_EQ(inactive.pixelColor(50, r.row), QColor(r.level, r.level, r.level)) << r.row;

    const QImage active = TTabElement::drawActive(QSize(104, 30), QString(), bar.font())
                              .toImage();
    // The active tab has no bottom border in the middle, which is what lets it cover the bar's
    // line; its last column still shows the border colour.
    EXPECT_TRUE(sameColor(active.pixelColor(50, 29), 0xFFFFFF)); // open at the bottom
    EXPECT_TRUE(sameColor(active.pixelColor(103, 29), 0x8F8F8F));
}

// ---- TRibbonButton -------------------------------------------------------------

class RibbonButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(300, 100);
        button = new TRibbonButton(&host);
        // A 120x31 button inside a parent; the pixel rows 1 and 29 sampled by faceIs lie within
        // this height.
        button->setGeometry(10, 10, 120, 31);
        host.show();
    }
    // The face is checked at three points. The left edge at mid-height must exactly match the
    // border, while the rows just inside the top and bottom only need to be near the gradient's
    // end colours.
    bool faceIs(TRibbonButton::TLook look)
    {
        const auto face = TRibbonButton::FaceOf(look);
        const QImage img = button->grab().toImage();
        return sameColor(img.pixelColor(0, 15), face.Border)
               && nearColor(img.pixelColor(60, 1), face.Top)
               && nearColor(img.pixelColor(60, 29), face.Bottom);
    }
    QWidget host;
    TRibbonButton *button = nullptr;
};

TEST_F(RibbonButtonTest, DefaultsAreThoseOfTheFormDescription)
{
    // A button built without a parent or a geometry, to check its default size and layout values.
    TRibbonButton b;
    EXPECT_EQ(b.size(), QSize(100, 50));
    EXPECT_EQ(b.TextLeft(), 30);
    EXPECT_EQ(b.TextTop(), 30);
    EXPECT_EQ(b.PicLeft(), 1);
    EXPECT_EQ(b.PicTop(), 1);
    EXPECT_TRUE(b.AlignHorz());
}

TEST_F(RibbonButtonTest, FaceColoursFollowHoverAndPress)
{
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::Normal);
    EXPECT_TRUE(faceIs(TRibbonButton::TLook::Normal));
    sendEnter(button);
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::MouseOver);
    EXPECT_TRUE(faceIs(TRibbonButton::TLook::MouseOver));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::Pressed);
    EXPECT_TRUE(faceIs(TRibbonButton::TLook::Pressed));
    // Leaving while pressed shows the normal face, coming back the pressed one.
    sendLeave(button);
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::Normal);
    sendEnter(button);
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::Pressed);
    // Releasing over the button leaves the cursor inside it, so the look returns to MouseOver and
    // not Normal.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::MouseOver);
}

TEST_F(RibbonButtonTest, ClickOnlyWhenReleasedOverTheButton)
{
    QSignalSpy spy(button, &TRibbonButton::Click);
    clickOn(button);
    EXPECT_EQ(spy.count(), 1);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // Releasing at x 200, beyond the button's 120-pixel width, emits no Click and drops the look
    // to Normal.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(button->Look(), TRibbonButton::TLook::Normal);
    // A right-button click is ignored, so the count stays at 1.
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RibbonButtonTest, GlyphIsDrawnWithItsTransparentColour)
{
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(ZDColor(0x00FF00));
    pic.setPixelColor(0, 0, QColor(255, 0, 0));
    // Green is declared transparent. With the picture at (3,3), button pixel (8,8) is picture
    // pixel (5,5), which is green, so the face shows through there.
    button->SetAlpha(0x00FF00);
    button->SetPicture(pic);
    button->SetPicLeft(3);
    button->SetPicTop(3);
    const QImage img = button->grab().toImage();
    EXPECT_EQ(img.pixelColor(3, 3), QColor(255, 0, 0));
    // A pixel of the transparent colour leaves the face visible.
    EXPECT_FALSE(sameColor(img.pixelColor(8, 8), 0x00FF00));
    // The face near that point must be within 5 of 0xEAEAEA.
    EXPECT_TRUE(nearColor(img.pixelColor(8, 8), 0xEAEAEA, 5));
}

TEST_F(RibbonButtonTest, VerticalLayoutCentresTheGlyph)
{
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(QColor(0, 0, 255));
    button->resize(100, 64);
    // In the vertical layout a 10-pixel-wide glyph is centred across the 100-pixel width at
    // (100-10)/2 = 45. It therefore covers columns 45..54 and rows 7..16, which follow from
    // PicTop.
    button->SetAlignHorz(false);
    button->SetPicTop(7);
    button->SetPicture(pic);
    const QImage img = button->grab().toImage();
    EXPECT_EQ(img.pixelColor(45, 7), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(54, 16), QColor(0, 0, 255));
    // The pixel just left of and the pixel just above the glyph must not be blue, which pins its
    // exact offset.
    EXPECT_NE(img.pixelColor(44, 7), QColor(0, 0, 255));
    EXPECT_NE(img.pixelColor(45, 6), QColor(0, 0, 255));
}

// ---- TIconButton ---------------------------------------------------------------

TEST(IconButton, PanelColourFollowsTheMouseAndReturnsToTheRememberedOne)
{
    QWidget host;
    host.resize(100, 100);
    // The button is a child of host, which owns it and deletes it.
    auto *b = new TIconButton(&host);
    b->SetNormalColor(0xF0F0F0);
    b->setGeometry(0, 0, 29, 29);
    host.show();
    QSignalSpy spy(b, &TIconButton::Click);
    // The corner pixel shows the panel colour, since no picture is set.
    EXPECT_TRUE(sameColor(pixelOf(b, 0, 0), 0xF0F0F0));
    sendEnter(b);
    EXPECT_EQ(b->Color(), TIconButton::HoverColor);
    EXPECT_TRUE(sameColor(pixelOf(b, 0, 0), TIconButton::HoverColor));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->Color(), TIconButton::PressedColor);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    // After the release the colour goes back to the remembered normal colour rather than the hover
    // colour, and one Click has been emitted.
    EXPECT_EQ(b->Color(), 0xF0F0F0u);
    EXPECT_EQ(spy.count(), 1);
    sendEnter(b);
    sendLeave(b);
    // Leaving after a hover also restores the normal colour.
    EXPECT_EQ(b->Color(), 0xF0F0F0u);
}

TEST(IconButton, PictureSitsAtOneOne)
{
    TIconButton b;
    b.SetNormalColor(0xF0F0F0);
    b.SetAlpha(0xF0F0F0);
    b.SetPicture(DrawGlyph(TGlyph::Close, 27, 0xF0F0F0));
    QImage pic(2, 2, QImage::Format_RGB32);
    pic.fill(QColor(10, 20, 30));
    // The 2x2 picture replaces the glyph set just before. Pixel (3,3), outside the 2x2 picture
    // drawn at (1,1), therefore shows only the panel colour.
    b.SetPicture(pic);
    const QImage img = b.grab().toImage();
    EXPECT_TRUE(sameColor(img.pixelColor(0, 0), 0xF0F0F0));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(10, 20, 30));
    // A picture drawn at (1,1) covers pixels (1,1) through (2,2).
    EXPECT_EQ(img.pixelColor(2, 2), QColor(10, 20, 30));
    EXPECT_TRUE(sameColor(img.pixelColor(3, 3), 0xF0F0F0));
}

// ---- TRibbonPage and glyphs ------------------------------------------------------

TEST(RibbonPage, GroupsSitSideBySideWithTheirLabelsOnTop)
{
    TRibbonPage page;
    page.resize(600, 90);
    QLabel *g1 = page.AddGroup("Eins");
    auto *a = new TRibbonButton(&page);
    a->resize(100, 31);
    auto *b = new TRibbonButton(&page);
    b->resize(100, 31);
    // The column width of 110 overrides the 100 the buttons were resized to, as the first button's
    // geometry shows.
    page.AddColumn({a, b}, 110);
    QLabel *g2 = page.AddGroup("Zwei");
    auto *c = new TRibbonButton(&page);
    c->resize(100, 64);
    page.AddColumn({c}, 80);
    page.Relayout();
    EXPECT_EQ(g1->y(), 2);
    EXPECT_EQ(a->geometry(), QRect(4, TRibbonPage::ContentTop, 110, 31));
    // The second button of a column sits below the first: its height of 31 plus the page's Gap.
    EXPECT_EQ(b->y(), TRibbonPage::ContentTop + 31 + TRibbonPage::Gap);
    // The second group's label starts to the right of the first column.
    EXPECT_GT(g2->x(), a->geometry().right());
    EXPECT_EQ(c->x(), g2->x());
    // A single tall button keeps its own height of 64.
    EXPECT_EQ(c->height(), 64);
}

TEST(Glyphs, EveryGlyphDrawsSomethingOnItsTransparentBackground)
{
    std::vector<QImage> drawnGlyphs;
    // Loops over the enum values from New through Redo, each drawn at 24 pixels on the 0xEFEFEF
    // background.
    for (int g = static_cast<int>(TGlyph::New); g <= static_cast<int>(TGlyph::Redo); ++g) {
        const QImage img = DrawGlyph(static_cast<TGlyph>(g), 24, 0xEFEFEF);
        ASSERT_EQ(img.size(), QSize(24, 24));
        int drawn = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                drawn += !sameColor(img.pixelColor(x, y), 0xEFEFEF);
        // A glyph must set more than 10 pixels but not cover all 576, so neither a blank nor a
        // filled square passes.
        EXPECT_GT(drawn, 10) << g;
        EXPECT_LT(drawn, 24 * 24) << g;
        drawnGlyphs.push_back(img);
    }
    // Only the delete and close buttons share a picture.
    for (size_t a = 0; a < drawnGlyphs.size(); ++a)
        for (size_t b = a + 1; b < drawnGlyphs.size(); ++b)
            if (!(a == size_t(TGlyph::Delete) && b == size_t(TGlyph::Close)))
                EXPECT_NE(drawnGlyphs[a], drawnGlyphs[b]) << a << " and " << b;
}

TEST_F(MainFormTest, TheInstrumentMenusOfferExactlyTheClassesOfTheClassTable)
{
    std::set<int32_t> numbers;
    std::set<std::string> tags, positions;
    std::map<int, TZDClassIcon> groupIcon;
    for (const TZDClassInfo &c : ZDClasses()) {
        // TypeNumber, RecordTag and Menu.Position must each be unique among the classes;
        // insert().second is false on a duplicate.
        EXPECT_TRUE(numbers.insert(c.TypeNumber).second) << c.ClassName;
        EXPECT_TRUE(tags.insert(c.RecordTag).second) << c.ClassName;
        EXPECT_TRUE(positions.insert(std::to_string(c.Menu.Position)).second) << c.ClassName;
        EXPECT_STRNE(c.Menu.CaptionKey, "") << c.ClassName;
        EXPECT_STRNE(c.Menu.Caption, "") << c.ClassName;
        EXPECT_NE(c.Menu.Icon, TZDClassIcon::None) << c.ClassName;
        ASSERT_GE(c.Menu.Group, 0);
        ASSERT_LT(c.Menu.Group, 6);
        // One menu button stands for its classes with one picture.
        EXPECT_EQ(groupIcon.emplace(c.Menu.Group, c.Menu.Icon).first->second, c.Menu.Icon)
            << c.ClassName;
    }
    // Exactly one class carries LUTTypeNumber.
    EXPECT_EQ(numbers.count(LUTTypeNumber), 1u);

    // The menus list the classes in this order, whatever their registration order.
    const std::vector<std::vector<std::string>> expected = {
        {"TZDNumericDisp", "TZDNumericOut", "TZDAnalogDisp", "TZDBargraph"},
        {"TZDTimeChart", "TZDXYChart"},
        {"TZDRemoteLabel", "TZDStringSend"},
        {"TZDButton", "TZDSwitch"},
        {"TZDled", "TZDBlinkLED", "TZDMultiLED", "TZDPicture", "TZDBeep"},
        {"TZDInOut", "TZDFileRec", "TZDClock", "TZDLUT"},
    };
    size_t offered = 0;
    for (int group = 0; group < 6; ++group) {
        std::vector<std::string> names;
        // Each menu action's objectName is a class name; it must be found in the class table and
        // belong to this group.
        for (QAction *a : form->InstrumentMenu(group)->actions()) {
            names.push_back(a->objectName().toStdString());
            const auto it =
                std::find_if(ZDClasses().begin(), ZDClasses().end(),
                             [&](const TZDClassInfo &c) { return names.back() == c.ClassName; });
            ASSERT_NE(it, ZDClasses().end()) << names.back();
            EXPECT_EQ(it->Menu.Group, group) << it->ClassName;
            EXPECT_EQ(a->text(), QString::fromUtf8(it->Menu.Caption)) << it->ClassName;
            // InstrumentAction must hand back the very same action object that the menu holds.
            EXPECT_EQ(form->InstrumentAction(it->ClassName), a) << it->ClassName;
        }
        EXPECT_EQ(names, expected[static_cast<size_t>(group)]) << group;
        offered += names.size();
    }
    // The menus together offer as many actions as the table has classes. Since each action names a
    // known class and the order per group is fixed above, no class is missing or offered twice.
    EXPECT_EQ(offered, ZDClasses().size());
}
