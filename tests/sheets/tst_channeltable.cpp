// SPDX-License-Identifier: GPL-3.0-or-later
// The channel table of edit mode: which channels the instruments read and send to,
// and clicking a channel marks its instruments.

#include <QSignalSpy>

#include "editModeFixture.h"
#include "instruments/uZDClock.h"
#include "instruments/uZDInOut.h"
#include "instruments/uZDNumericOut.h"
#include "instruments/uZDTimeChart.h"
#include "instruments/uZDXYChart.h"
#include "sheets/uChannelTable.h"

namespace {

// Each test runs in edit mode with the extra instrument types initialised before any is created,
// and builds its own channel table.
class ChannelTableTest : public EditModeTest
{
protected:
    void SetUp() override
    {
        EditModeTest::SetUp();
        TZDInOut::InitRecord();
        TZDNumericOut::InitRecord();
        TZDTimeChart::InitRecord();
        TZDXYChart::InitRecord();
        TZDClock::InitRecord();
        edit();
    }
    // The rows' channel numbers in list order.
    static std::vector<int> channels(const TChSetList &list)
    {
        std::vector<int> out;
        for (const TChannelSet *row : list.Sets)
            out.push_back(row->Channel);
        return out;
    }
    // The rows' vertical positions, used to check how the rows are stacked.
    static std::vector<int> tops(const TChSetList &list)
    {
        std::vector<int> out;
        for (const TChannelSet *row : list.Sets)
            out.push_back(row->y());
        return out;
    }
    // The row for the given channel, or null when that channel is not listed.
    static TChannelSet *row(const TChSetList &list, int channel)
    {
        for (TChannelSet *r : list.Sets)
            if (r->Channel == channel)
                return r;
        return nullptr;
    }
    // The instruments behind the currently marked snapshots, in marking order.
    static std::vector<TZDElement *> marked()
    {
        std::vector<TZDElement *> out;
        for (TEditComp *c : EditState().Marked)
            out.push_back(c->Instrument);
        return out;
    }

    TChannelTable table;
};

TEST_F(ChannelTableTest, WithoutValidFormulasOnlyTheHeadingsShow)
{
    // "#5+" does not compile, so no channel is listed: only the two headings appear, the output
    // heading right below the input heading at 27.
    display(10, 10, "#5+");
    // ShowTable asks for the table's area with true and HideTable with false.
    QSignalSpy wanted(&table, &TChannelTable::AreaWanted);
    table.ShowTable();
    ASSERT_EQ(wanted.size(), 1);
    EXPECT_TRUE(wanted[0][0].toBool());
    EXPECT_TRUE(table.InList.Sets.empty());
    EXPECT_TRUE(table.OutList.Sets.empty());
    EXPECT_EQ(table.InTitle->y(), 0);
    EXPECT_EQ(table.OutTitle->y(), 27);
    EXPECT_EQ(table.InTitle->Label->text(), "Verwendete Eingangskanäle");
    EXPECT_EQ(table.OutTitle->Label->text(), "Verwendete Ausgangskanäle");

    table.HideTable();
    ASSERT_EQ(wanted.size(), 2);
    EXPECT_FALSE(wanted[1][0].toBool());
}

// Channel 5 appears in three formulas but gets a single row, and the rows are sorted by number.
TEST_F(ChannelTableTest, ChannelsAreListedOnceSortedAndStacked)
{
    display(10, 10, "#12+#5");
    display(10, 70, "#5");
    display(10, 130, "#5*2");
    display(10, 190, "#7+"); // does not compile: contributes nothing
    TZDElement *io = TZDInOut::CreateOnActiveSheet();
    io->SetSource("#3");
    static_cast<TZDInOut *>(io)->SetOutSource("#21");
    TZDElement *out0 = TZDNumericOut::CreateOnActiveSheet();
    out0->SetSource("#0"); // channel 0 is never an output

    table.ShowTable();
    EXPECT_EQ(channels(table.InList), (std::vector<int>{3, 5, 12}));
    // Input rows step by 26 below the heading: 26, 52, 78.
    EXPECT_EQ(tops(table.InList), (std::vector<int>{26, 52, 78}));
    // The output heading two pixels below the last input row, its rows from there.
    EXPECT_EQ(table.OutTitle->y(), 78 + 25 + 2);
    EXPECT_EQ(channels(table.OutList), (std::vector<int>{21}));
    EXPECT_EQ(tops(table.OutList), (std::vector<int>{78 + 25 + 28}));
    EXPECT_EQ(table.InList.Sets[0]->ChannelLabel->text(), "#3");

    // Each call rebuilds the rows.
    table.ShowTable();
    EXPECT_EQ(channels(table.InList), (std::vector<int>{3, 5, 12}));
    EXPECT_EQ(table.findChildren<TChannelSet *>().size(), 4u);
}

TEST_F(ChannelTableTest, ClickingAChannelMarksItsInstrumentsAndColoursTheRow)
{
    TZDElement *a = display(10, 10, "#5");
    TZDElement *b = display(10, 70, "#12+#5");
    display(10, 130, "#6");
    TZDElement *io = TZDInOut::CreateOnActiveSheet();
    io->SetLeft(300);
    static_cast<TZDInOut *>(io)->SetOutSource("#21");
    table.show();
    table.ShowTable();

    // Both the plain "#5" and the "#12+#5" display read channel 5, so both are marked; the "#6"
    // display is not.
    TChannelSet *five = row(table.InList, 5);
    ASSERT_NE(five, nullptr);
    QTest::mouseClick(five->ChannelLabel, Qt::LeftButton);
    EXPECT_EQ(marked(), (std::vector<TZDElement *>{a, b}));
    EXPECT_EQ(five->Color(), TChannelSet::SelectColor);
    EXPECT_EQ(table.SelectedSet, five);

    // An output of an attached part marks its host; the previous row gets its colour back.
    TChannelSet *out = row(table.OutList, 21);
    ASSERT_NE(out, nullptr);
    // Here the row itself is clicked rather than its label, and the click selects as well.
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_EQ(marked(), (std::vector<TZDElement *>{io}));
    EXPECT_EQ(five->Color(), TChannelSet::NormalColor);

    // Hovering colours only rows that are not selected.
    QEvent leave(QEvent::Leave);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(five, &enter);
    EXPECT_EQ(five->Color(), TChannelSet::HoverColor);
    QApplication::sendEvent(five, &leave);
    EXPECT_EQ(five->Color(), TChannelSet::NormalColor);
    QApplication::sendEvent(out, &enter);
    EXPECT_EQ(out->Color(), TChannelSet::SelectColor);

    // Hiding the table drops the selection.
    table.HideTable();
    EXPECT_EQ(table.SelectedSet, nullptr);
}

// Every formula is scanned: the curve formulas of both charts and the clock's formula, not just
// the main source.
TEST_F(ChannelTableTest, EveryFormulaOfAnInstrumentListsAndMarksItsChannels)
{
    auto *time = static_cast<TZDTimeChart *>(TZDTimeChart::CreateOnActiveSheet());
    time->SetCurveQty(3);
    time->SetSource("#1");
    time->SetCurveSource(2, "#4*2");
    auto *xy = static_cast<TZDXYChart *>(TZDXYChart::CreateOnActiveSheet());
    xy->SetLeft(320);
    xy->SetCurveQty(2);
    xy->SetSource("#6");
    xy->SetCurveSource(1, "#7");
    auto *clock = static_cast<TZDClock *>(TZDClock::CreateOnActiveSheet());
    clock->SetTop(220);
    clock->SetFormulaSource("#8+1");
    TZDElement *d = display(320, 220, "#1");
    table.show();
    table.ShowTable();
    EXPECT_EQ(channels(table.InList), (std::vector<int>{1, 4, 6, 7, 8}));

    struct Case {
        int channel;
        std::vector<TZDElement *> marks;
    };
    // Channel 1 is read by the time chart's main source and by the display, so clicking it marks
    // both, in creation order.
    for (const Case &k : {Case{1, {time, d}}, Case{4, {time}}, Case{6, {xy}}, Case{7, {xy}},
                          Case{8, {clock}}}) {
        TChannelSet *r = row(table.InList, k.channel);
        ASSERT_NE(r, nullptr) << k.channel;
        QTest::mouseClick(r, Qt::LeftButton);
        EXPECT_EQ(marked(), k.marks) << k.channel;
    }
}

} // namespace
