// SPDX-License-Identifier: GPL-3.0-or-later
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <map>
#include <thread>

#include "instruments/uFramePanel.h"
#include "instruments/uSendAnim.h"
#include "instruments/uZDNumericDisp.h"
#include "sheetTestUtil.h"

namespace {
// Counts how often each instrument is destroyed.
std::map<int, int> g_destructions;

// Counts its own destruction under Id in g_destructions and records each deferred code in arrival
// order.
class CountedInstrument final : public TZDElement
{
public:
    CountedInstrument(QWidget *owner, int id) : TZDElement(owner), Id(id) {}
    ~CountedInstrument() override { ++g_destructions[Id]; }
    void HandleDeferred(int code) override { codes.push_back(code); }
    const int Id;
    std::vector<int> codes;
};

// A host instrument with an instrument of its own and a frame panel holding another
// instrument, as charts and the property-like hosts do.
class HostInstrument final : public TZDElement
{
public:
    // Builds Inner inside a frame panel under id+1 and Output directly under id+2, so one host
    // puts three counted ids on a sheet.
    HostInstrument(QWidget *owner, int id) : TZDElement(owner), Id(id)
    {
        Panel = new TFramePanel(this);
        Inner = new CountedInstrument(Panel, id + 1);
        Output = new CountedInstrument(this, id + 2);
    }
    // Counted once under Id after both owned instruments. A sheet deletion that destroyed them
    // again would raise their counts above one.
    ~HostInstrument() override
    {
        // The host destroys what it owns itself.
        TZDElement::DestroyInstrument(Output);
        TZDElement::DestroyInstrument(Inner);
        ++g_destructions[Id];
    }
    const int Id;
    TFramePanel *Panel;
    CountedInstrument *Inner;
    CountedInstrument *Output;
};

class SheetsTest : public SheetTest
{
protected:
    // Creates a counted instrument on the active sheet's surface.
    CountedInstrument *counted(int id)
    {
        return new CountedInstrument(ZDHost()->ActiveSheetSurface(), id);
    }
    // The visibility of each sheet, in the order of sheets().
    std::vector<bool> visibility()
    {
        std::vector<bool> v;
        for (TSheet *s : sheets())
            v.push_back(s->isVisible());
        return v;
    }
};
} // namespace

// At 1000x500 the sheet is 479 high and the 20 px strip starts at 480, one row below it. The form
// at 800x600 shows the same layout with 579 and 580.
TEST_F(SheetsTest, StartUpGivesOneVisibleSheetAboveTheStrip)
{
    ASSERT_EQ(sheets().size(), 1u);
    EXPECT_EQ(Sheets().ActiveSheet, sheets()[0]);
    EXPECT_TRUE(Sheets().ReuseFirstSheet);
    EXPECT_TRUE(sheets()[0]->isVisible());
    EXPECT_EQ(form->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(sheets()[0]->geometry(), QRect(0, 0, 800, 579));
    EXPECT_EQ(strip().geometry(), QRect(0, 580, 800, 20));
    EXPECT_EQ(strip().GetCaption(0), "Blatt 1");
    EXPECT_EQ(ZDHost(), form);
    EXPECT_EQ(RunSheet(), form);
    area->resize(1000, 500);
    EXPECT_EQ(sheets()[0]->geometry(), QRect(0, 0, 1000, 479));
    EXPECT_EQ(strip().geometry(), QRect(0, 480, 1000, 20));
}

TEST_F(SheetsTest, AddSelectMoveAndDeleteSheetsThroughTheStrip)
{
    // New sheets are appended and stay hidden; only the selected tab's sheet is shown.
    menu(0, &TTabLeiste::NewSheetClick);
    menu(0, &TTabLeiste::NewSheetClick);
    ASSERT_EQ(sheets().size(), 3u);
    EXPECT_EQ(visibility(), (std::vector<bool>{true, false, false}));
    TSheet *s0 = sheets()[0];
    TSheet *s1 = sheets()[1];
    TSheet *s2 = sheets()[2];

    strip().SelectTab(2);
    EXPECT_EQ(Sheets().ActiveSheet, s2);
    EXPECT_EQ(visibility(), (std::vector<bool>{false, false, true}));

    // Moving the active third sheet left puts it at index 1. The active index follows it, and its
    // caption stays Blatt 3.
    menu(2, &TTabLeiste::ToLeftClick);
    EXPECT_EQ(sheets(), (std::vector<TSheet *>{s0, s2, s1}));
    EXPECT_EQ(strip().ActiveIndex, 1);
    EXPECT_EQ(strip().GetCaption(1), "Blatt 3");

    menu(1, &TTabLeiste::DeleteSheetClick); // the active one
    EXPECT_EQ(sheets(), (std::vector<TSheet *>{s0, s1}));
    EXPECT_EQ(Sheets().ActiveSheet, s0);
    EXPECT_TRUE(s0->isVisible());

    strip().SelectTab(1);
    // Deleting a sheet before the active one shifts the active index from 1 to 0.
    menu(0, &TTabLeiste::DeleteSheetClick); // the first one, not active
    EXPECT_EQ(sheets(), (std::vector<TSheet *>{s1}));
    EXPECT_EQ(Sheets().ActiveSheet, s1);
    EXPECT_EQ(strip().ActiveIndex, 0);
    EXPECT_EQ(strip().GetCaption(0), "Blatt 2");
}

TEST_F(SheetsTest, RenamingATabRenamesTheSheetRecord)
{
    menu(0, &TTabLeiste::NewSheetClick);
    menu(1, &TTabLeiste::RenameClick);
    strip().RenameEdit->setText("Pumpen");
    QTest::keyClick(strip().RenameEdit, Qt::Key_Return);
    const std::string rec = TSheet::RecordSet()->WriteRecord(sheets()[1]);
    // The record's first line, ZDSHEET and its newline, is 8 characters. Searching from 8
    // therefore finds the end of the name line, and the prefix covers both lines.
    EXPECT_EQ(rec.substr(0, rec.find('\n', 8) + 1), "ZDSHEET\nname \"Pumpen\"\n");
}

TEST_F(SheetsTest, InstrumentsGoToTheActiveSheet)
{
    auto *a = counted(1);
    menu(0, &TTabLeiste::NewSheetClick);
    strip().SelectTab(1);
    auto *b = counted(2);
    TZDElement *c = TZDNumericDisp::CreateOnActiveSheet();
    EXPECT_EQ(sheets()[0]->Instruments, (std::vector<TZDElement *>{a}));
    EXPECT_EQ(sheets()[1]->Instruments, (std::vector<TZDElement *>{b, c}));
    EXPECT_EQ(b->parentWidget(), sheets()[1]->Surface());
    EXPECT_EQ(TSheet::IndexOfSheetHolding(c), 1);
    std::vector<TZDElement *> order;
    // ForAllInstruments visits the sheets in order and each sheet's instruments in creation order.
    TSheet::ForAllInstruments([&](TZDElement *el) { order.push_back(el); });
    EXPECT_EQ(order, (std::vector<TZDElement *>{a, b, c}));
    EXPECT_FALSE(form->IsOnActiveSheet(a));
    EXPECT_TRUE(form->IsOnActiveSheet(c));
}

TEST_F(SheetsTest, DeletingASheetDestroysEachInstrumentExactlyOnce)
{
    // Cleared because every test in this file shares the map.
    g_destructions.clear();
    menu(0, &TTabLeiste::NewSheetClick);
    strip().SelectTab(1);
    counted(10);
    new HostInstrument(ZDHost()->ActiveSheetSurface(), 20);
    counted(30);
    auto *disp = TZDNumericDisp::CreateOnActiveSheet();
    QPointer<TZDElement> dispGuard(disp);
    EXPECT_EQ(sheets()[1]->Instruments.size(), 6u); // host, inner and its own output included
    strip().SelectTab(0);
    // Deleting the hidden sheet must destroy each counted id exactly once. The host's own
    // destructor destroys 21 and 22, so the sheet must not destroy them a second time.
    menu(1, &TTabLeiste::DeleteSheetClick);
    EXPECT_EQ(sheets().size(), 1u);
    EXPECT_EQ(g_destructions, (std::map<int, int>{{10, 1}, {20, 1}, {21, 1}, {22, 1}, {30, 1}}));
    EXPECT_TRUE(dispGuard.isNull());
}

TEST_F(SheetsTest, RefreshListCoversInstrumentsOfHiddenSheets)
{
    auto *a = TZDNumericDisp::CreateOnActiveSheet();
    counted(1);
    menu(0, &TTabLeiste::NewSheetClick);
    strip().SelectTab(1);
    auto *b = TZDNumericDisp::CreateOnActiveSheet();
    strip().SelectTab(0);
    // RefreshList includes b although its sheet is hidden, and it leaves out the counted
    // instrument.
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(RefreshList(), (std::vector<IHubInstrument *>{a, b}));
}

TEST_F(SheetsTest, AnimationRequestsShowOnlyOnTheActiveSheet)
{
    auto *onFirst = counted(1);
    onFirst->resize(100, 30);
    menu(0, &TTabLeiste::NewSheetClick);
    strip().SelectTab(1);
    auto *onSecond = counted(2);
    onSecond->resize(100, 30);
    // Joining only ensures the requests were posted from the other thread; WaitFor then waits
    // until the deferred code arrives.
    std::thread t([&] {
        PostAnim(onFirst, akDelivered);
        PostAnim(onSecond, akNotDelivered);
        PostDeferred(onFirst, 7);
    });
    t.join();
    ASSERT_TRUE(WaitFor([&] { return onFirst->codes.size() == 1; }));
    EXPECT_EQ(onFirst->codes, (std::vector<int>{7}));
    // onFirst's sheet is hidden while tab 1 is selected, so it gets no animation, yet its deferred
    // code still arrives. onSecond on the active sheet gets one.
    EXPECT_TRUE(onFirst->findChildren<TAnim *>().isEmpty());
    ASSERT_EQ(onSecond->findChildren<TAnim *>().size(), 1);
    EXPECT_EQ(onSecond->findChildren<TAnim *>()[0]->Bar->BrushColor(), 0x00FFFFu);
}

TEST_F(SheetsTest, SheetChangeColoursTheActiveTabByMode)
{
    menu(0, &TTabLeiste::NewSheetClick);
    sheets()[1]->Background->SetBckColor(0x111111);
    sheets()[1]->Background->editColor = 0x222222;
    // In run look the active tab takes the sheet's background colour, and in edit look its edit
    // colour. Sheet 0 keeps the defaults.
    TSheet::EnterRunLook();
    EXPECT_FALSE(Sheets().EditMode);
    EXPECT_EQ(form->Color(), 0xE9DCD1u);
    EXPECT_EQ(strip().ActiveColor, 0xE9DCD1u);
    strip().SelectTab(1);
    EXPECT_EQ(strip().ActiveColor, 0x111111u);
    TSheet::EnterEditLook();
    EXPECT_TRUE(Sheets().EditMode);
    EXPECT_EQ(form->Color(), 0xD2EAECu);
    EXPECT_EQ(strip().ActiveColor, 0x222222u);
    strip().SelectTab(0);
    EXPECT_EQ(strip().ActiveColor, 0xD2EAECu);

    // The hooks of the panels beside the sheets are asked on a change.
    const int hidden = host.listingHides;
    // With edit hooks set, one tab change hides the listing once, unmarks once and refreshes the
    // new sheet.
    form->SetEditing(&editing);
    strip().SelectTab(1);
    EXPECT_EQ(host.listingHides, hidden + 1);
    EXPECT_EQ(editing.unmarked, 1);
    EXPECT_EQ(editing.refreshed, (std::vector<TSheet *>{sheets()[1]}));
}

TEST_F(SheetsTest, KeysReachTheFormBeforeTheFocusedControl)
{
    auto *edit = new QLineEdit(sheets()[0]->Surface());
    edit->show();
    // Saving and opening are the window's keys: the form leaves them alone.
    for (Qt::Key k : {Qt::Key_S, Qt::Key_O}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        EXPECT_FALSE(form->FormKeyDown(&press)) << k;
    }
    QTest::keyClick(edit, Qt::Key_S);
    EXPECT_EQ(edit->text(), "s");
    // Edit mode's handler comes first and may consume the key.
    form->SetEditing(&editing);
    QTest::keyClick(edit, Qt::Key_X);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S reaches the hook as Control and then S. The text stays "s", so neither X nor Ctrl+S
    // reached the line edit.
    EXPECT_EQ(editing.keys, (std::vector<int>{Qt::Key_X, Qt::Key_Control, Qt::Key_S}));
    EXPECT_EQ(edit->text(), "s");
}

TEST_F(SheetsTest, ContextMenusOfTheForm)
{
    // Only the entries at 0, 1, 3, 4 and 6 are checked by text. Both paste entries count into
    // clipboard.pastes.
    const QList<QAction *> a = form->PopupMenu1->actions();
    ASSERT_EQ(a.size(), 7);
    EXPECT_EQ(a[0]->text(), "Nach Vorne");
    EXPECT_EQ(a[1]->text(), "Nach Hinten");
    EXPECT_EQ(a[3]->text(), "Kopieren");
    EXPECT_EQ(a[4]->text(), "Einfügen");
    EXPECT_EQ(a[6]->text(), "Löschen");
    ASSERT_EQ(form->PopupMenu2->actions().size(), 1);
    form->PopupMenu2->actions()[0]->trigger();
    a[4]->trigger();
    EXPECT_EQ(clipboard.pastes, 2);
}

TEST_F(SheetsTest, ResetToOneSheetEmptiesTheProject)
{
    // Reset destroys every instrument on every sheet once, restores the default background and
    // ReuseFirstSheet, and leaves one tab.
    g_destructions.clear();
    counted(1);
    menu(0, &TTabLeiste::NewSheetClick);
    menu(0, &TTabLeiste::NewSheetClick);
    strip().SelectTab(2);
    counted(2);
    sheets()[0]->Background->SetBckColor(0x123456);
    Sheets().ReuseFirstSheet = false;
    TSheet::ResetToOneSheet();
    EXPECT_EQ(sheets().size(), 1u);
    EXPECT_EQ(Sheets().ActiveSheet, sheets()[0]);
    EXPECT_TRUE(sheets()[0]->isVisible());
    EXPECT_TRUE(sheets()[0]->Instruments.empty());
    EXPECT_EQ(sheets()[0]->Background->bckColor, 0xE9DCD1u);
    EXPECT_TRUE(Sheets().ReuseFirstSheet);
    EXPECT_EQ(strip().TabCount(), 1);
    EXPECT_EQ(g_destructions, (std::map<int, int>{{1, 1}, {2, 1}}));
}

TEST_F(SheetsTest, ProjectWithThreeSheetsIsReadBackInOrder)
{
    // Each sheet record is followed by its own instruments' records, so loading attaches each
    // instrument to the sheet read before it.
    TZDNumericDisp::InitRecord();
    // Build three sheets with names, backgrounds and one display each.
    auto *d0 = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
    d0->SetSource("#1");
    menu(0, &TTabLeiste::NewSheetClick);
    menu(0, &TTabLeiste::NewSheetClick);
    for (int i = 1; i <= 2; ++i) {
        strip().SelectTab(i);
        auto *d = static_cast<TZDNumericDisp *>(TZDNumericDisp::CreateOnActiveSheet());
        d->SetSource("#" + std::to_string(i + 1));
        d->SetLeft(10 * i);
    }
    strip().SetCaption(0, "Eins");
    strip().SetCaption(1, "Zwei");
    strip().SetCaption(2, "Drei");
    sheets()[1]->Background->SetBckColor(0x00FF00);
    sheets()[2]->Background->SetPicMode(orig);

    std::string text;
    for (TSheet *s : sheets()) {
        text += TSheet::RecordSet()->WriteRecord(s);
        for (TZDElement *el : s->Instruments)
            text += el->RecordSet->WriteRecord(el);
    }
    TSheet::ResetToOneSheet();
    ASSERT_EQ(sheets().size(), 1u);

    LoadProjectText(text);
    ASSERT_EQ(sheets().size(), 3u); // the first record filled the existing sheet
    EXPECT_EQ(strip().GetCaption(0), "Eins");
    EXPECT_EQ(strip().GetCaption(1), "Zwei");
    EXPECT_EQ(strip().GetCaption(2), "Drei");
    EXPECT_EQ(sheets()[1]->Background->bckColor, 0x00FF00u);
    EXPECT_EQ(sheets()[2]->Background->picMode, orig);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sheets()[static_cast<size_t>(i)]->Instruments.size(), 1u);
        const TZDElement *el = sheets()[static_cast<size_t>(i)]->Instruments[0];
        EXPECT_EQ(el->Source, "#" + std::to_string(i + 1));
        EXPECT_EQ(el->x(), 10 * i);
    }
    // The last sheet read ends up active.
    EXPECT_EQ(Sheets().ActiveSheet, sheets()[2]);
}

TEST_F(SheetsTest, SheetRecordKeysInOrder)
{
    std::vector<std::string> keys;
    for (const auto &e : TSheet::RecordSet()->Entries)
        keys.push_back(e->Key);
    // Keys are written in this fixed order, and a fresh sheet writes picMode fixWidth and bckColor
    // $00E9DCD1.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "picFile", "picMode", "picWidth",
                                              "picHeight", "bckColor", "editColor"}));
    const std::string rec = TSheet::RecordSet()->WriteRecord(sheets()[0]);
    EXPECT_NE(rec.find("picMode fixWidth\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("bckColor $00E9DCD1\n"), std::string::npos) << rec;
}
