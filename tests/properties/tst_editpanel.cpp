// SPDX-License-Identifier: GPL-3.0-or-later
// Edit mode and the property panel together: the real overlay passes its requests for
// the panel to the real property form, as the main window does.
#include "instruments/uZDNumericDisp.h"
#include "propTestUtil.h"
#include "sheets/uEditMode.h"

namespace {
class EditPanelTest : public PropertyTest
{
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        InitEditMode(*SheetTest::form);
        // The main window's part: the panel requests of edit mode reach the property form.
        QObject::connect(SheetTest::form, &TRunSheet::ListingWanted, form,
                         &TPropertyForm::ShowListing);
        QObject::connect(SheetTest::form, &TRunSheet::ListingHideWanted, form,
                         &TPropertyForm::HideListing);
        TZDNumericDisp::InitListing();
        EnterSheetEditMode();
    }
    void TearDown() override
    {
        PropertyTest::TearDown();
        SetZDEditHooks(nullptr);
        EditState() = TEditState{};
    }

    static TEditComp *comp(TZDElement *el) { return qobject_cast<TEditComp *>(el->EditComp); }
    static void click(TZDElement *el)
    {
        QTest::mouseClick(comp(el), Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The "Position" fields of the shown numeric display listing.
    TEEEIntPaar *position()
    {
        constexpr size_t ePosition = 6;
        auto *e = entry<TEEEIntPaar>(ePosition);
        return e && e->Label->text() == QString("Position") ? e : nullptr;
    }
};

struct MoveCase
{
    const char *name;
    int key;        // an arrow key, or 0 for a drag
    QPoint dragBy;
    QPoint to;
    bool panelStays; // the panel is shown when the move ends
};
} // namespace

TEST_F(EditPanelTest, PositionFieldsFollowTheMovedInstrument)
{
    const MoveCase cases[] = {
        {"right", Qt::Key_Right, {}, {20, 41}, true},
        {"down", Qt::Key_Down, {}, {13, 50}, true},
        {"left", Qt::Key_Left, {}, {10, 41}, true},
        {"drag", 0, {25, 15}, {38, 56}, true}, // shown again after the drag
    };
    for (const MoveCase &k : cases) {
        TZDElement *el = TZDNumericDisp::CreateOnActiveSheet();
        el->SetLeft(13);
        el->SetTop(41);
        click(el);
        ASSERT_TRUE(form->PanelShown()) << k.name;
        ASSERT_NE(position(), nullptr);
        EXPECT_EQ(position()->Edit1->text(), QString("13"));
        EXPECT_EQ(position()->Edit2->text(), QString("41"));

        if (k.key) {
            QTest::keyClick(Sheets().ActiveSheet, static_cast<Qt::Key>(k.key));
        } else {
            TEditComp *c = comp(el);
            const QPoint start = c->pos() + QPoint(5, 5);
            QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
            for (int step = 1; step <= 2; ++step)
                QTest::mouseEvent(QTest::MouseMove, c, Qt::NoButton, {},
                                  start + k.dragBy * step / 2 - c->pos());
            QTest::mouseRelease(c, Qt::LeftButton, {}, start + k.dragBy - c->pos());
        }
        ASSERT_EQ(el->pos(), k.to) << k.name;
        EXPECT_EQ(form->PanelShown(), k.panelStays) << k.name;
        if (!k.panelStays)
            click(el); // shown again, for the instrument where it now stands
        EXPECT_EQ(position()->Edit1->text(), QString::number(k.to.x())) << k.name;
        EXPECT_EQ(position()->Edit2->text(), QString::number(k.to.y())) << k.name;
        TZDElement::DestroyInstrument(el);
    }
}
