// SPDX-License-Identifier: GPL-3.0-or-later
// The analog display's listing in the real property panel: the mode shows the input
// or the output entries and switches the slider steps on and off.

#include "instruments/uZDAnalogDisp.h"
#include "propTestUtil.h"

namespace {
// Entry positions of the analog display's listing.
enum : size_t {
    eName = 2,
    eOutName = 3,
    eInput = 4,
    eOutput = 5,
    eMode = 8,
    eSlideSteps = 24,
};

class AnalogPanelTest : public PropertyTest
{
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        TZDAnalogDisp::InitListing();
        analog = static_cast<TZDAnalogDisp *>(TZDAnalogDisp::CreateOnActiveSheet());
        form->ShowListing(analog);
    }
    TZDAnalogDisp *analog = nullptr;
};
} // namespace

TEST_F(AnalogPanelTest, ModeShowsItsEntriesAndRestacksThePanel)
{
    struct Case
    {
        int mode;
        bool input;
        bool output;
    };
    auto *mode = entry<TEEEAuswahlbox>(eMode);
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->Combo->count(), 3);
    EXPECT_EQ(mode->Combo->itemText(2), QString("Ein- und Ausgang"));
    auto *steps = entry<TEEEIntFeld>(eSlideSteps);
    ASSERT_NE(steps, nullptr);
    for (const Case c : {Case{amOutput, false, true}, Case{amInOut, true, true},
                         Case{amInput, true, false}}) {
        mode->Combo->setCurrentIndex(c.mode);
        EXPECT_EQ(analog->GetMode(), c.mode);
        EXPECT_EQ(!entry<TEEEintrag>(eName)->isHidden(), c.input) << c.mode;
        EXPECT_EQ(!entry<TEEEintrag>(eInput)->isHidden(), c.input) << c.mode;
        EXPECT_EQ(!entry<TEEEintrag>(eOutName)->isHidden(), c.output) << c.mode;
        EXPECT_EQ(!entry<TEEEintrag>(eOutput)->isHidden(), c.output) << c.mode;
        EXPECT_EQ(steps->Edit->isEnabled(), c.output) << c.mode;
        // Hidden entries leave no gap.
        int y = 0;
        for (TEEEintrag *e : TPropertyEditor::CurrentListing->Entries) {
            if (e->isHidden())
                continue;
            EXPECT_EQ(e->y(), y) << c.mode;
            y += e->height();
        }
    }
    mode->Combo->setCurrentIndex(amOutput);
    auto *out = entry<TEEEAusgangUAuswahl>(eOutput);
    ASSERT_NE(out, nullptr);
    type(out->Edit, "#9");
    EXPECT_EQ(analog->OutSource(), "#9");
}
