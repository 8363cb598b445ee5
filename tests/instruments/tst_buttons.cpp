// SPDX-License-Identifier: GPL-3.0-or-later
// The push button and the switch bar on real widgets: what a click, a press and a
// release send, how the bar lays out and paints, and what their records hold.
#include <QPushButton>
#include <QTest>
#include <poll.h>
#include <sstream>

#include "instruments/uZDButton.h"
#include "instruments/uZDSwitch.h"
#include "instTestUtil.h"
#include "loopbackUdp.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"

namespace {
using Frames = std::vector<std::string>;

class ButtonsTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        // Both instrument classes get their listing and record tables before each test, since the
        // ClassListing() checks, WriteRecord and LoadProjectText all read them.
        TZDButton::InitListing();
        TZDButton::InitRecord();
        TZDSwitch::InitListing();
        TZDSwitch::InitRecord();
        // The surface is shown because a child widget's isVisible() is true only when all of its
        // ancestors are shown too, so the switch visibility checks depend on this. Its 800 x 600
        // size leaves room for the bar that the UDP test moves to y = 100.
        host.surface.resize(800, 600);
        host.surface.show();
    }
    // The source is set before CompileAll so the new instrument takes part in that pass.
    // CompileAll does nothing while connected (see CompileAllDoesNothingWhileConnected), so
    // callers build compiled instruments before Terminal().Connect().
    template <class T>
    T *compiled(const char *output)
    {
        T *el = make<T>();
        el->SetSource(output);
        DynaFunctionManager().CompileAll();
        return el;
    }
    // The colour of the newest send animation, or 0 when none runs.
    static uint32_t lastAnimColor(QObject *el)
    {
        const std::vector<TAnim *> a = RunningAnims(el);
        // back() counts as the newest animation, so after several sends only the outcome of the
        // last one is checked. The colour is then compared against TAnim::KindColor of
        // akDelivered, akNotDelivered or akInvalid.
        return a.empty() ? 0 : a.back()->Bar->BrushColor();
    }
    // Serialises through the instrument's own RecordSet. The text is a tag line followed by one
    // line per field that starts with its key, which is the layout keysOf relies on.
    static std::string record(TZDElement *el) { return el->RecordSet->WriteRecord(el); }
    // Keeps each line's text up to its first space, so 'position x=30 y=40' gives 'position'. A
    // line without a space is kept whole, because find returns npos and substr then takes the
    // rest.
    static std::vector<std::string> keysOf(const std::string &rec)
    {
        std::vector<std::string> keys;
        std::istringstream in(rec);
        std::string line;
        std::getline(in, line); // the tag
        while (std::getline(in, line))
            keys.push_back(line.substr(0, line.find(' ')));
        return keys;
    }
    // Loads a record into a new instrument of the sheet and returns it.
    template <class T>
    T *loaded(const std::string &rec)
    {
        // Counting before and after proves that the load added exactly one instrument, and back()
        // is taken to be that new one.
        const size_t before = host.list.size();
        LoadProjectText(rec);
        EXPECT_EQ(host.list.size(), before + 1);
        // The cast is unchecked, so the caller's T must match the tag of the record being loaded.
        return static_cast<T *>(host.list.back());
    }
    // Only the first SwitchQty switches are read, so a bar of 3 yields three flags even though all
    // MaxSwitches widgets exist.
    static std::vector<bool> pressed(const TZDSwitch &s)
    {
        std::vector<bool> p;
        for (int i = 0; i < s.SwitchQty; ++i)
            p.push_back(s.Switches[static_cast<size_t>(i)]->Pressed());
        return p;
    }
    // A real left click on the switch widget, so the switch's own click handling runs, not a
    // direct call into the bar.
    static void click(TZDSwitch &s, int i)
    {
        QTest::mouseClick(s.Switches[static_cast<size_t>(i)], Qt::LeftButton);
    }
};
} // namespace

// ---- button ----------------------------------------------------------------------

TEST_F(ButtonsTest, NewButtonFillsItsFrameWithThePushButton)
{
    auto *b = make<TZDButton>();
    EXPECT_EQ(b->size(), QSize(100, 50));
    EXPECT_EQ(b->GetBckGndColor(), 0x707070u);
    EXPECT_EQ(b->InputKind, ikOutput);
    EXPECT_FALSE(b->CyclicRefresh);
    EXPECT_EQ(b->TypeNumber, 7);
    EXPECT_EQ(b->Button->text(), "Start");
    EXPECT_EQ(b->Denom, "Start"); // the caption is the name, so it is saved
    EXPECT_TRUE(b->ShowDenom);
    // With the default frame width of 6, 100 x 50 loses 6 on each side: 88 x 38 at (6, 6).
    EXPECT_EQ(b->Button->geometry(), QRect(6, 6, 88, 38));
    b->SetFrameWidth(2);
    b->SetWidth(140);
    // A frame of 2 on a 140 x 50 button leaves 140 - 4 = 136 wide and 50 - 4 = 46 high.
    EXPECT_EQ(b->Button->geometry(), QRect(2, 2, 136, 46));
    b->SetFrameWidth(40); // never a negative size
    // Width is 140 - 80 = 60. Height would be 50 - 80 = -30 and is clamped to 0.
    EXPECT_EQ(b->Button->geometry(), QRect(40, 40, 60, 0));
}

TEST_F(ButtonsTest, ButtonCaptionShowsNameAndOutput)
{
    struct Case
    {
        bool denom, source;
        const char *caption;
    };
    // The name's '&' shows doubled, because QPushButton treats a single '&' as a mnemonic marker.
    // The output part is '=>' followed by the source, and it is joined to the name by a space only
    // when both parts are shown.
    const Case cases[] = {
        {true, true, "Pumpe && Ventil =>#5"},
        {true, false, "Pumpe && Ventil"},
        {false, true, "=>#5"},
        {false, false, ""},
    };
    auto *b = make<TZDButton>();
    b->SetDenom("Pumpe & Ventil");
    b->SetSource("#5");
    // One button is reused for every case, so each case also proves that switching a part off
    // removes it from the caption again.
    for (const Case &c : cases) {
        b->SetShowDenom(c.denom);
        b->SetShowSource(c.source);
        EXPECT_EQ(b->Button->text(), c.caption);
    }
}

TEST_F(ButtonsTest, ButtonClickSendsTheValueOfItsMode)
{
    struct Case
    {
        int mode;
        const char *freeText;
        double freeNumber;
        const char *frame; // nullptr: the click itself sends nothing
    };
    // The leading '5:' is part of what the ports fake records and is absent from the datagrams in
    // the UDP test. Numbers go out with a decimal comma and an upper-case exponent, so 2.5 becomes
    // 2,5 and -1e20 becomes -1E20. An empty free text still sends an S frame.
    const Case cases[] = {
        {TZDButton::bmStandard, "", 0, "5:#5F1;"},
        {TZDButton::bmFreeText, "Hallo", 0, "5:#5SHallo;"},
        {TZDButton::bmFreeText, "", 0, "5:#5S;"},
        {TZDButton::bmFreeNumber, "", 2.5, "5:#5F2,5;"},
        {TZDButton::bmFreeNumber, "", -1e20, "5:#5F-1E20;"},
    };
    auto *b = compiled<TZDButton>("#5");
    // Connecting after compiled() keeps the compile pass effective. Without a connection a click
    // only ends as akNotDelivered (see ButtonRefusesWhenNotConnectedOrInvalid).
    Terminal().Connect();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        b->SetMode(c.mode);
        b->SetFreeText(c.freeText);
        b->SetFreeNumber(c.freeNumber);
        // Cleared for each case, so every expectation holds exactly the frames of one click.
        ports.sent.clear();
        QTest::mouseClick(b->Button, Qt::LeftButton);
        EXPECT_EQ(ports.Sent(), Frames{c.frame});
        EXPECT_EQ(lastAnimColor(b), TAnim::KindColor(akDelivered));
    }
}

TEST_F(ButtonsTest, OnOffButtonSendsOneOnPressAndZeroOnRelease)
{
    auto *b = compiled<TZDButton>("#5");
    b->SetMode(TZDButton::bmOnOff);
    Terminal().Connect();
    // In on/off mode all three mouse buttons send, on press and on release alike.
    for (Qt::MouseButton mb : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(mb);
        ports.sent.clear();
        // The press alone already produces the F1 frame, before any release happens.
        QTest::mousePress(b->Button, mb);
        EXPECT_EQ(ports.Sent(), Frames{"5:#5F1;"});
        QTest::mouseRelease(b->Button, mb);
        // The click that the left button makes sends nothing more.
        EXPECT_EQ(ports.Sent(), (Frames{"5:#5F1;", "5:#5F0;"}));
    }
    // Each frame starts its own animation.
    EXPECT_GE(RunningAnims(b).size(), 2u);

    // Other modes ignore press and release.
    b->SetMode(TZDButton::bmStandard);
    ports.sent.clear();
    // A right-button press and release makes no click, so a standard-mode button sends nothing at
    // all.
    QTest::mousePress(b->Button, Qt::RightButton);
    QTest::mouseRelease(b->Button, Qt::RightButton);
    EXPECT_TRUE(ports.Sent().empty());
}

TEST_F(ButtonsTest, ButtonRefusesWhenNotConnectedOrInvalid)
{
    // This button is compiled but never connected, so its click is answered with an akNotDelivered
    // animation.
    auto *b = compiled<TZDButton>("#5");
    QTest::mouseClick(b->Button, Qt::LeftButton);
    EXPECT_EQ(lastAnimColor(b), TAnim::KindColor(akNotDelivered));

    // '#5+1' is not a plain channel, which an output instrument rejects at compile time (see
    // CompileRulesPerInputKind), so its click ends as akInvalid without a frame.
    auto *bad = compiled<TZDButton>("#5+1");
    Terminal().Connect();
    QTest::mouseClick(bad->Button, Qt::LeftButton);
    EXPECT_EQ(lastAnimColor(bad), TAnim::KindColor(akInvalid));
    EXPECT_TRUE(ports.Sent().empty());

    // A number without a number form has no frame.
    b->SetMode(TZDButton::bmFreeNumber);
    b->SetFreeNumber(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(b->SendClick(), akInvalid);
    // With the ports fake refusing delivery, a valid value of 1 yields akNotDelivered rather than
    // akInvalid.
    ports.deliver = false;
    b->SetFreeNumber(1);
    EXPECT_EQ(b->SendClick(), akNotDelivered);
}

TEST_F(ButtonsTest, ButtonRecordHoldsOnlyTheFreeValueOfItsMode)
{
    auto *b = make<TZDButton>();
    b->SetDenom("Start");
    b->SetSource("#5");
    b->SetShowDenom(true);
    b->SetShowSource(true);
    b->SetLeft(30);
    b->SetTop(40);
    b->SetWidth(120);
    b->SetHeight(60);
    b->SetFreeText("Hallo Welt");
    b->SetFreeNumber(-2.5);
    TFontDesc f;
    f.Name = "DejaVu Sans";
    f.Size = 12;
    f.Bold = true;
    f.Color = 0x0000FF;
    b->SetFont(f);
    b->SetFrameColor(0x00FF00);
    b->SetFrameWidth(3);
    // A second button in another mode must not change what the first one writes.
    auto *other = make<TZDButton>();
    // These keys are written in every mode and in this order. The mode's free key, if it has one,
    // goes between common and tail.
    const std::vector<std::string> common = {"denom", "source", "showDenom", "showSource",
                                             "position", "size", "mode"};
    const std::vector<std::string> tail = {"font", "frameColor", "framewidth"};
    struct Case
    {
        int mode;
        const char *modeLine;
        const char *freeKey;
        const char *freeLine;
    };
    const Case cases[] = {
        {0, "mode standard", nullptr, nullptr},
        {1, "mode doubleNotify", nullptr, nullptr},
        {2, "mode freeText", "freeText", "freeText \"Hallo Welt\""},
        {3, "mode freeNumber", "freeNumber", "freeNumber -2,5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.modeLine);
        b->SetMode(c.mode);
        // (mode + 2) % 4 gives the other button a different mode each round (0 to 2, 1 to 3, 2 to
        // 0, 3 to 1), so a free key leaking from the wrong instrument would show up.
        other->SetMode((c.mode + 2) % 4);
        const std::string rec = record(b);
        std::vector<std::string> keys = common;
        if (c.freeKey)
            keys.push_back(c.freeKey);
        keys.insert(keys.end(), tail.begin(), tail.end());
        EXPECT_EQ(keysOf(rec), keys) << rec;
        // rfind(text, 0) == 0 holds only when the record starts with text, so the tag and the
        // first six fields must lead in this exact form.
        EXPECT_EQ(rec.rfind("ZDBUTTON\ndenom \"Start\"\nsource \"#5\"\nshowDenom true\n"
                            "showSource true\nposition x=30 y=40\nsize x=120 y=60\n",
                            0),
                  0u)
            << rec;
        // Newlines on both sides make the search match a whole line, not a prefix of a longer one.
        EXPECT_NE(rec.find(std::string("\n") + c.modeLine + "\n"), std::string::npos);
        if (c.freeLine) {
            EXPECT_NE(rec.find(std::string("\n") + c.freeLine + "\n"), std::string::npos);
        }
        // Colours are written as '$' followed by eight hex digits, so 0x00FF00 appears as
        // $0000FF00.
        EXPECT_NE(rec.find("\nframeColor $0000FF00\nframewidth 3\n"), std::string::npos);

        auto *back = loaded<TZDButton>(rec);
        // Writing the loaded copy must give back the same text, so the round trip neither loses
        // nor reorders a field.
        EXPECT_EQ(record(back), rec);
        EXPECT_EQ(back->Mode, c.mode);
        // The caption is rebuilt from the loaded name and source, with both parts shown.
        EXPECT_EQ(back->Button->text(), "Start =>#5");
        EXPECT_EQ(back->GetFont().Size, 12);
        EXPECT_TRUE(back->GetFont().Bold);
        EXPECT_EQ(back->GetFont().Color, 0x0000FFu);
        if (c.mode == 2) {
            EXPECT_EQ(back->FreeText, "Hallo Welt");
        }
        if (c.mode == 3) {
            EXPECT_DOUBLE_EQ(back->FreeNumber, -2.5);
        }
        // Unlike the record, Clone keeps both free values whatever the mode. It also puts the copy
        // at (0, 0) rather than at 30, 40.
        auto *copy = static_cast<TZDButton *>(b->Clone());
        EXPECT_EQ(copy->Mode, c.mode);
        EXPECT_EQ(copy->FreeText, "Hallo Welt");
        EXPECT_DOUBLE_EQ(copy->FreeNumber, -2.5);
        EXPECT_EQ(copy->pos(), QPoint(0, 0));
        // Both extra instruments are destroyed each round, so loaded<T> sees exactly one new item
        // per pass.
        TZDElement::DestroyInstrument(copy);
        TZDElement::DestroyInstrument(back);
    }
}

TEST_F(ButtonsTest, ButtonListingShowsTheFreeEntryOfItsMode)
{
    using K = TEEKind;
    const TListingDesc &l = *TZDButton::ClassListing();
    std::vector<K> kinds;
    for (const TEntryDesc &e : l.Entries)
        kinds.push_back(e.Kind);
    // Eighteen entries. The indices used below (8 mode box, 9 free text, 10 free number, 13 frame
    // colour, 16 description) depend on this order.
    EXPECT_EQ(kinds, (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::AusgangUAuswahl,
                                     K::Linie, K::IntPaar, K::IntPaar, K::Linie, K::Auswahlbox,
                                     K::Zeichenfeld, K::RealFeld, K::Linie, K::Font, K::Farbe,
                                     K::IntFeld, K::Linie, K::Beschreibung, K::Linie}));
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Taster");
    EXPECT_EQ(l.Entries[8].Caption.Text(), "Modus");
    std::vector<std::string> items;
    for (const TResText &t : l.Entries[8].Items)
        items.push_back(t.Text());
    EXPECT_EQ(items, (std::vector<std::string>{"Standard (F1)", "Ein-Aus-Signal (F1+F0)",
                                               "Freitext Zeichen (S)", "Freitext Zahl (F)"}));
    EXPECT_EQ(l.Entries[9].Caption.Text(), "Ausgabetext (S):");
    EXPECT_EQ(l.Entries[10].Caption.Text(), "Ausgabewert (F):");
    EXPECT_EQ(l.Entries[13].Caption.Text(), "Rahmenfarbe");
    EXPECT_EQ(l.Entries[16].Height, 140);
    EXPECT_EQ(l.Entries[16].Caption.Text().rfind("Sendet beim Drücken des Tasters", 0), 0u);

    auto *b = make<TZDButton>();
    void *obj = static_cast<TZDElement *>(b);
    // The mode is driven through the listing entry as an editor would. Each mode must then offer
    // only its own free field: text for mode 2, number for mode 3, neither for 0 and 1.
    for (int mode = 0; mode < 4; ++mode) {
        l.Entries[8].SetIndex(obj, mode);
        EXPECT_EQ(b->Mode, mode);
        EXPECT_EQ(l.Entries[9].Visible(obj), mode == 2);
        EXPECT_EQ(l.Entries[10].Visible(obj), mode == 3);
    }
    // When this runs, the loop has left the mode at 3. SetReal1 writes straight into FreeNumber.
    l.Entries[10].SetReal1(obj, 7.5);
    EXPECT_DOUBLE_EQ(b->FreeNumber, 7.5);
}

// ---- switch bar ------------------------------------------------------------------

TEST_F(ButtonsTest, NewSwitchBarHasTwoSwitchesOffPressed)
{
    auto *s = make<TZDSwitch>();
    EXPECT_EQ(s->size(), QSize(120, 50));
    EXPECT_EQ(s->GetBckGndColor(), 0xEEEEEEu);
    EXPECT_EQ(s->InputKind, ikOutput);
    EXPECT_FALSE(s->CyclicRefresh);
    EXPECT_EQ(s->TypeNumber, 12);
    // A new bar shows switch 0 pressed, in the down state, and switch 1 released, in the up state.
    EXPECT_EQ(pressed(*s), (std::vector<bool>{true, false}));
    EXPECT_EQ(s->Switches[0]->State(), TSwitch::StateDown);
    EXPECT_EQ(s->Switches[1]->State(), TSwitch::StateUp);
    EXPECT_EQ(s->Caption(0), "Aus");
    EXPECT_EQ(s->Caption(1), "Ein");
    // All MaxSwitches widgets exist from the start, each with Tag equal to its index, but only the
    // first SwitchQty are visible.
    for (int i = 0; i < TZDSwitch::MaxSwitches; ++i) {
        EXPECT_EQ(s->Switches[static_cast<size_t>(i)]->Tag, i);
        EXPECT_EQ(s->Switches[static_cast<size_t>(i)]->isVisible(), i < 2) << i;
    }
    // The 108-wide area split in two gives 54 each, and the second switch starts at 6 + 54 = 60.
    EXPECT_EQ(s->Switches[0]->geometry(), QRect(6, 6, 54, 38));
    EXPECT_EQ(s->Switches[1]->geometry(), QRect(60, 6, 54, 38));
}

TEST_F(ButtonsTest, SwitchBarSendsByItsMode)
{
    struct Case
    {
        int mode;
        int qty;
        std::vector<int> clicks;
        Frames frames;
        std::vector<bool> pressedAfter;
    };
    // Switch-bar frames join the index and the new state as digits: clicking 2 twice sends 21 then
    // 20, and clicking 0, which was pressed from the start, sends 00. DIP frames carry the sum of
    // 2^i over the pressed switches, so releasing 0 leaves 4 and pressing 1 gives 4 + 2 = 6. With
    // ten switches, pressing 9 beside 0 gives 512 + 1 = 513.
    const Case cases[] = {
        // Radio bar: the index; the selected switch again sends nothing.
        {TZDSwitch::smXor, 3, {2, 2, 0}, {"5:#5F2;", "5:#5F0;"}, {true, false, false}},
        // Switch bar: index and new state.
        {TZDSwitch::smSwitchBar, 3, {2, 2, 0}, {"5:#5F21;", "5:#5F20;", "5:#5F00;"},
         {false, false, false}},
        // DIP switch: switch 0 starts pressed, so pressing 2 gives 1 + 4.
        {TZDSwitch::smDip, 3, {2, 0, 1}, {"5:#5F5;", "5:#5F4;", "5:#5F6;"},
         {false, true, true}},
        {TZDSwitch::smDip, 10, {9}, {"5:#5F513;"}, {true, false, false, false, false, false,
                                                   false, false, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Terminal().Disconnect(); // formulas compile only while disconnected
        // Each case builds a new bar, so every case starts from the default state with switch 0
        // pressed.
        auto *s = compiled<TZDSwitch>("#5");
        s->SetMode(c.mode);
        s->SetSwitchQty(c.qty);
        Terminal().Connect();
        ports.sent.clear();
        for (int i : c.clicks)
            click(*s, i);
        EXPECT_EQ(ports.Sent(), c.frames);
        EXPECT_EQ(pressed(*s), c.pressedAfter);
        EXPECT_EQ(lastAnimColor(s), TAnim::KindColor(akDelivered));
    }
}

TEST_F(ButtonsTest, SwitchStatesChangeEvenWhenNothingIsSent)
{
    // Never connected: the click still moves the selection to 2 and releases switch 0, but the
    // send ends as akNotDelivered.
    auto *s = compiled<TZDSwitch>("#5");
    s->SetSwitchQty(3);
    click(*s, 2);
    EXPECT_EQ(pressed(*s), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s->Selected, 2);
    EXPECT_EQ(lastAnimColor(s), TAnim::KindColor(akNotDelivered));

    // '#5 #6' is not a single plain channel, so the send is invalid. In switch-bar mode, switch 1
    // still toggles on while switch 0 stays pressed.
    auto *bad = compiled<TZDSwitch>("#5 #6");
    bad->SetMode(TZDSwitch::smSwitchBar);
    Terminal().Connect();
    click(*bad, 1);
    EXPECT_EQ(pressed(*bad), (std::vector<bool>{true, true}));
    EXPECT_EQ(lastAnimColor(bad), TAnim::KindColor(akInvalid));
    EXPECT_TRUE(ports.Sent().empty());

    // A right click, or a press that leaves the switch before release, is no click.
    QTest::mouseClick(s->Switches[1], Qt::RightButton);
    QTest::mousePress(s->Switches[1], Qt::LeftButton);
    // The release at (-5, -5) lies outside the switch, so the press never completes a click.
    QTest::mouseRelease(s->Switches[1], Qt::LeftButton, {}, QPoint(-5, -5));
    // Selected is still 2 from the first click on this bar.
    EXPECT_EQ(s->Selected, 2);
    EXPECT_TRUE(ports.Sent().empty());
}

TEST_F(ButtonsTest, ReceivedValuesLeaveTheSwitchBarAlone)
{
    auto *s = compiled<TZDSwitch>("#5");
    s->SetMode(TZDSwitch::smDip);
    Terminal().Connect();
    // A number frame and a text frame both arrive on the bar's own output channel, with trigger
    // set.
    Terminal().ReceiveFrame("#5F3;", nullptr, true);
    Terminal().ReceiveFrame("#5SEin;", nullptr, true);
    Terminal().RefreshTick();
    // Neither frame nor the refresh tick changes the switches, marks the bar changed, moves its
    // value off 0 or sends anything back.
    EXPECT_EQ(pressed(*s), (std::vector<bool>{true, false}));
    EXPECT_FALSE(s->Changed());
    EXPECT_EQ(s->Value(), 0);
    EXPECT_TRUE(ports.Sent().empty());
}

TEST_F(ButtonsTest, SwitchesShareTheAreaWithTheFirstOnesWider)
{
    struct Case
    {
        bool vertical;
        int qty;
        std::vector<int> lengths;
    };
    // 120 x 50 with frame 6: area 108 wide, 38 high.
    const Case cases[] = {
        {false, 5, {22, 22, 22, 21, 21}},
        {false, 1, {108}},
        {true, 3, {13, 13, 12}},
        {true, 10, {4, 4, 4, 4, 4, 4, 4, 4, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qty);
        auto *s = make<TZDSwitch>();
        s->Vertical = c.vertical;
        s->SetSwitchQty(c.qty);
        // Both orientations start 6 in, inside the frame, and at then advances by each switch's
        // length along the bar.
        int at = c.vertical ? 6 : 6;
        for (int i = 0; i < TZDSwitch::MaxSwitches; ++i) {
            TSwitch *sw = s->Switches[static_cast<size_t>(i)];
            EXPECT_EQ(sw->isVisible(), i < c.qty) << i;
            if (i >= c.qty)
                continue;
            const int len = c.lengths[static_cast<size_t>(i)];
            EXPECT_EQ(sw->geometry(),
                      c.vertical ? QRect(6, at, 108, len) : QRect(at, 6, len, 38))
                << i;
            at += len;
        }
    }
    auto *s = make<TZDSwitch>();
    // The count is clamped to 1..10, so 0 becomes 1 and 12 becomes 10.
    s->SetSwitchQty(0);
    EXPECT_EQ(s->SwitchQty, 1);
    s->SetSwitchQty(12);
    EXPECT_EQ(s->SwitchQty, 10);
}

TEST_F(ButtonsTest, CaptionMakesTheBarTallerAndKeepsTheSwitchArea)
{
    auto *s = make<TZDSwitch>();
    s->SetDenom("Pumpe");
    s->SetSource("#5");
    const QRect area = s->Switches[0]->geometry();
    s->SetShowDenom(true);
    // The caption height is the font's text height plus 4. The bar grows by that much and every
    // switch moves down by it, so the switch area keeps its size.
    const int c = TextHeightOf(s->CaptionLabel->font()) + 4;
    EXPECT_EQ(s->CaptionHeight, c);
    EXPECT_EQ(s->height(), 50 + c);
    EXPECT_EQ(s->Switches[0]->geometry(), area.translated(0, c));
    EXPECT_EQ(s->CaptionLabel->text(), "Pumpe");
    EXPECT_EQ(s->CaptionLabel->pos(), QPoint(10, 8));
    EXPECT_TRUE(s->CaptionLabel->isVisible());

    struct Case
    {
        bool denom, source;
        const char *caption;
    };
    const Case cases[] = {
        {true, true, "Pumpe=#5"}, {false, true, "=#5"}, {true, false, "Pumpe"}};
    for (const Case &k : cases) {
        s->SetShowDenom(k.denom);
        s->SetShowSource(k.source);
        EXPECT_EQ(s->CaptionLabel->text(), k.caption);
        // Any shown part keeps the same extra height, whichever parts make up the text.
        EXPECT_EQ(s->height(), 50 + c);
    }
    s->SetShowDenom(false);
    s->SetShowSource(false);
    // With nothing shown the caption takes no space, and the bar returns to 50 high with the
    // original switch rectangles.
    EXPECT_EQ(s->CaptionHeight, 0);
    EXPECT_EQ(s->height(), 50);
    EXPECT_EQ(s->Switches[0]->geometry(), area);
    EXPECT_FALSE(s->CaptionLabel->isVisible());
}

TEST_F(ButtonsTest, TurningTheBarKeepsEachSwitchsSize)
{
    auto *s = make<TZDSwitch>();
    s->SetSwitchQty(3); // 36 x 38 each
    s->SetDenom("Lage");
    s->SetShowDenom(true);
    const int c = s->CaptionHeight;
    const QSize one = s->Switches[0]->size();
    EXPECT_EQ(one, QSize(36, 38));
    // Turning the bar keeps each switch at 36 x 38 and resizes the bar around them: 12 of frame
    // plus 36 wide, and 12 + 3 * 38 + caption high.
    s->SetOrientation(1);
    EXPECT_TRUE(s->Vertical);
    EXPECT_EQ(s->size(), QSize(12 + 36, 12 + 3 * 38 + c));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->Switches[static_cast<size_t>(i)]->geometry(),
                  QRect(6, 6 + c + i * 38, 36, 38));
    s->SetOrientation(1); // already vertical: nothing changes
    EXPECT_EQ(s->size(), QSize(48, 12 + 3 * 38 + c));
    // Back to horizontal gives 12 + 108 = 120 wide and 12 + 38 + caption high, and switch 2 starts
    // at 6 + 2 * 36.
    s->SetOrientation(0);
    EXPECT_FALSE(s->Vertical);
    EXPECT_EQ(s->size(), QSize(12 + 3 * 36, 12 + 38 + c));
    EXPECT_EQ(s->Switches[2]->geometry(), QRect(6 + 72, 6 + c, 36, 38));
}

TEST_F(ButtonsTest, SwitchFacesArePaintedByTheRule)
{
    auto *s = make<TZDSwitch>();
    TSwitch &sw = *s->Switches[1];
    sw.SetCaption({}); // the caption is drawn last and would cover the face
    const int W = 20, H = 12;
    QImage img(W, H, QImage::Format_RGB32);
    auto at = [&](int x, int y) { return ZDColorOf(img.pixelColor(x, y)); };
    // grey(g) repeats g in all three bytes, so grey(245) is 0xF5F5F5.
    auto grey = [](int g) { return static_cast<uint32_t>(g * 0x010101); };

    sw.PaintState(img, TSwitch::StateUp);
    // h1 = max(2, int(0.4 * 10)) = 4, h2 = 12 - 4 - 2 = 6.
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(at(W - 2, 0), 0xFFFFFFu);
    EXPECT_EQ(at(0, H - 2), 0xFFFFFFu);
    EXPECT_EQ(at(W - 1, 0), 0xA0A0A0u);
    EXPECT_EQ(at(W - 1, H - 1), 0xA0A0A0u);
    EXPECT_EQ(at(0, H - 1), 0xA0A0A0u);
    EXPECT_EQ(at(1, 1), grey(245));
    EXPECT_EQ(at(W - 2, 2), grey(245 - 24 / 3));
    EXPECT_EQ(at(5, 4), grey(245 - 3 * 24 / 3));
    EXPECT_EQ(at(5, 5), grey(220));
    EXPECT_EQ(at(5, 10), grey(220 - 5 * 15 / 5));

    sw.PaintState(img, TSwitch::StateDown);
    EXPECT_EQ(at(5, 5), 0xFAB387u);
    EXPECT_EQ(at(0, 0), 0xB09C82u);
    EXPECT_EQ(at(0, H - 2), 0xB09C82u);
    EXPECT_EQ(at(W - 1, 0), 0xF5EDE2u);
    EXPECT_EQ(at(0, H - 1), 0xF5EDE2u);
    EXPECT_EQ(at(1, 1), 0xB8A78Fu);
    EXPECT_EQ(at(W - 3, 1), 0xB8A78Fu);
    EXPECT_EQ(at(W - 2, 1), 0xEBDBC7u);
    EXPECT_EQ(at(1, H - 2), 0xEBDBC7u);

    // A tiny switch paints without dividing by zero.
    QImage tiny(3, 2, QImage::Format_RGB32);
    // With H = 2 the rule gives h1 = 2 and h2 = 2 - 2 - 2 = -2, far outside the normal band sizes;
    // the call only has to return.
    sw.PaintState(tiny, TSwitch::StateUp);

    // The caption is centred in the font's colour.
    sw.SetCaption("W");
    TFontDesc f = s->GetFont();
    f.Size = 8;
    f.Color = 0x0000FF;
    s->SetFont(f);
    // SetFont on the bar reaches every switch, including switch 9, which is hidden.
    EXPECT_EQ(s->Switches[9]->FontColor(), 0x0000FFu);
    EXPECT_EQ(s->Switches[9]->font().pointSize(), 8);
    QImage face(60, 30, QImage::Format_RGB32);
    sw.PaintState(face, TSwitch::StateUp);
    bool red = false;
    // Every pixel that passes the font-colour test must lie between x = 15 and x = 45 of the
    // 60-wide face, which shows that the single letter is centred.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor p = face.pixelColor(x, y);
            if (p.red() > 150 && p.green() < 100) {
                red = true;
                EXPECT_GT(x, 15);
                EXPECT_LT(x, 45);
            }
        }
    EXPECT_TRUE(red);

    // Pressing swaps the state once; pressing again changes nothing.
    sw.SetPressed(true);
    EXPECT_EQ(sw.State(), TSwitch::StateDown);
    sw.SetPressed(true);
    EXPECT_EQ(sw.State(), TSwitch::StateDown);
    sw.SetPressed(false);
    EXPECT_EQ(sw.State(), TSwitch::StateUp);
}

TEST_F(ButtonsTest, SwitchRecordWritesTheCaptionsInUse)
{
    auto *s = make<TZDSwitch>();
    s->SetDenom("Lage");
    s->SetSource("#7");
    s->SetShowDenom(true);
    s->SetShowSource(true);
    s->SetOrientation(1);
    s->SetMode(TZDSwitch::smDip);
    s->SetLeft(12);
    s->SetTop(34);
    s->SetSwitchQty(3);
    // Caption 5 lies beyond the three switches in use.
    s->SetCaption(2, "Auto");
    s->SetCaption(5, "unbenutzt");
    TFontDesc f = s->GetFont();
    f.Name = "DejaVu Sans";
    f.Size = 10;
    f.Italic = true;
    f.Color = 0x112233;
    s->SetFont(f);
    s->SetBckGndColor(0x445566);
    s->SetFrameColor(0x778899);
    s->SetFrameWidth(4);
    // A second bar with more switches must not change what the first writes.
    auto *other = make<TZDSwitch>();
    other->SetSwitchQty(8);

    const std::string rec = record(s);
    // Only the captions of switches in use are written, caption0 to caption2, even though caption5
    // was set.
    EXPECT_EQ(keysOf(rec),
              (std::vector<std::string>{"denom", "source", "showDenom", "showSource",
                                        "orientation", "mode", "position", "size", "switchQty",
                                        "caption0", "caption1", "caption2", "font",
                                        "bckGndColor", "frameColor", "framewidth"}))
        << rec;
    EXPECT_NE(rec.find("\norientation vert\nmode dipSwitch\nposition x=12 y=34\n"),
              std::string::npos)
        << rec;
    EXPECT_NE(rec.find("\nswitchQty 3\ncaption0 \"Aus\"\ncaption1 \"Ein\"\n"
                       "caption2 \"Auto\"\n"),
              std::string::npos)
        << rec;
    EXPECT_NE(rec.find("\nbckGndColor $00445566\nframeColor $00778899\nframewidth 4\n"),
              std::string::npos)
        << rec;
    // The first record had 13 fixed keys plus 3 captions. The 8-switch bar writes 13 plus 8, so
    // the count follows each bar's own SwitchQty.
    EXPECT_EQ(keysOf(record(other)).size(), 13u + 8u);

    auto *back = loaded<TZDSwitch>(rec);
    // Writing the loaded bar must reproduce the text exactly, including its size and its vertical
    // layout.
    EXPECT_EQ(record(back), rec);
    EXPECT_EQ(back->size(), s->size());
    EXPECT_TRUE(back->Vertical);
    EXPECT_EQ(back->Mode, TZDSwitch::smDip);
    EXPECT_EQ(back->SwitchQty, 3);
    EXPECT_EQ(back->Caption(2), "Auto");
    EXPECT_EQ(back->CaptionLabel->text(), "Lage=#7");
    EXPECT_EQ(back->Switches[1]->geometry(), s->Switches[1]->geometry());
    // After loading, the font settings also reach switch 7, which is hidden because only 3
    // switches are in use.
    EXPECT_EQ(back->Switches[7]->font().italic(), true);
    EXPECT_EQ(back->Switches[7]->FontColor(), 0x112233u);

    auto *copy = static_cast<TZDSwitch *>(s->Clone());
    EXPECT_EQ(copy->Caption(5), "unbenutzt"); // copies take every caption
    EXPECT_EQ(copy->size(), s->size());
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
}

TEST_F(ButtonsTest, SwitchListingShowsTheCaptionsInUse)
{
    using K = TEEKind;
    const TListingDesc &l = *TZDSwitch::ClassListing();
    std::vector<K> kinds;
    for (const TEntryDesc &e : l.Entries)
        kinds.push_back(e.Kind);
    std::vector<K> expected = {K::Titel,     K::Linie,      K::ZeichenUAuswahl,
                               K::AusgangUAuswahl, K::Linie, K::Auswahlbox,
                               K::Auswahlbox, K::Linie,     K::IntPaar,
                               K::IntPaar,   K::Linie,      K::IntFeld};
    // One text field per possible switch: entries 12 to 21.
    expected.insert(expected.end(), 10, K::Zeichenfeld);
    expected.insert(expected.end(), {K::Linie, K::Font, K::Farbe, K::Farbe, K::IntFeld,
                                     K::Linie, K::Beschreibung, K::Linie});
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Schalterleiste");
    EXPECT_EQ(l.Entries[5].Caption.Text(), "Ausrichtung");
    EXPECT_EQ(l.Entries[6].Items[0].Text(), "XOR - Radioleiste");
    EXPECT_EQ(l.Entries[6].Items[2].Text(), "DIP-Schalter");
    EXPECT_EQ(l.Entries[11].Caption.Text(), "Schaltflächen");
    EXPECT_EQ(l.Entries[12].Caption.Text(), "Beschriftung (=0)");
    EXPECT_EQ(l.Entries[21].Caption.Text(), "Beschriftung (=9)");
    EXPECT_EQ(l.Entries[25].Caption.Text(), "Rahmenfarbe");
    EXPECT_EQ(l.Entries[28].Height, 450);

    auto *s = make<TZDSwitch>();
    void *obj = static_cast<TZDElement *>(s);
    // Setting the count to 4 through entry 11 leaves only the first four caption fields visible.
    l.Entries[11].SetInt1(obj, 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(l.Entries[static_cast<size_t>(12 + i)].Visible(obj), i < 4) << i;
    // Entry 15 is the caption field for switch 3 (12 + 3).
    l.Entries[15].SetText(obj, "Hand");
    EXPECT_EQ(s->Caption(3), "Hand");
    EXPECT_EQ(l.Entries[15].GetText(obj), "Hand");
    l.Entries[5].SetIndex(obj, 1);
    EXPECT_TRUE(s->Vertical);
    EXPECT_EQ(l.Entries[5].GetIndex(obj), 1);
    l.Entries[6].SetIndex(obj, 1);
    EXPECT_EQ(s->Mode, TZDSwitch::smSwitchBar);
    s->SetCaption(10, "nichts"); // not a switch: ignored
    s->SetCaption(-1, "nichts");
    EXPECT_EQ(s->Caption(10), "");
}

// ---- through a real UDP port -------------------------------------------------------

namespace {
// A UDP port of the hub on loopback, talking to a peer socket of the test.
class ButtonsUdpTest : public ButtonsTest
{
protected:
    // The peer socket is bound first so its port is known, and that port becomes the UDP port's
    // ClientPort. SetLinks then hands the terminal this port list, the formula manager and the
    // instruments.
    void SetUp() override
    {
        ButtonsTest::SetUp();
        m_peer = boundUdpSocket(m_peerPort);
        TUDPPort *p = m_ports.Add(std::make_unique<TUDPPort>(Terminal()));
        p->LocalPort = "0";
        p->ClientPort = std::to_string(m_peerPort);
        TTerminal::TLinks links;
        links.Ports = &m_ports;
        links.Formulas = &DynaFunctionManager();
        links.Instruments = &ZDHubInstruments();
        Terminal().SetLinks(links);
    }
    void TearDown() override
    {
        Terminal().Disconnect();
        m_ports.FreeAll();
        ::close(m_peer);
        ButtonsTest::TearDown();
    }
    // The datagrams that arrived at the peer, each waited for generously.
    Frames receive(size_t count)
    {
        Frames got;
        // Stops early when a poll waits 5000 ms with nothing, so a missing datagram returns a
        // shorter list instead of hanging. Each recv takes one datagram of up to 512 bytes.
        while (got.size() < count) {
            pollfd p{m_peer, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char buf[512];
            const ssize_t n = ::recv(m_peer, buf, sizeof buf, 0);
            if (n > 0)
                got.emplace_back(buf, static_cast<size_t>(n));
        }
        return got;
    }
    bool quiet()
    {
        pollfd p{m_peer, POLLIN, 0};
        // True when nothing arrives within 200 ms, which the test uses to prove that a click sent
        // no datagram.
        return ::poll(&p, 1, 200) == 0;
    }

    // Built with the terminal as the fixture is created. SetUp fills it, and TearDown frees it
    // after disconnecting.
    TPortList m_ports{Terminal()};
    int m_peer = -1;
    int m_peerPort = 0;
};
} // namespace

TEST_F(ButtonsUdpTest, ButtonAndSwitchBarFramesReachThePeer)
{
    auto *b = compiled<TZDButton>("#5");
    auto *s = compiled<TZDSwitch>("#6");
    // Moved apart so the two instruments do not overlap on the surface.
    b->move(0, 0);
    s->move(0, 100);
    Terminal().Connect();
    // ASSERT stops the test if the terminal did not connect, since every later receive would only
    // time out.
    ASSERT_TRUE(Terminal().Connected());

    QTest::mouseClick(b->Button, Qt::LeftButton);
    // Datagrams carry only the frame, without the '5:' that the ports fake records.
    EXPECT_EQ(receive(1), Frames{"#5F1;"});
    b->SetMode(TZDButton::bmOnOff);
    QTest::mousePress(b->Button, Qt::LeftButton);
    QTest::mouseRelease(b->Button, Qt::LeftButton);
    EXPECT_EQ(receive(2), (Frames{"#5F1;", "#5F0;"}));
    b->SetMode(TZDButton::bmFreeText);
    b->SetFreeText("Hallo");
    QTest::mouseClick(b->Button, Qt::LeftButton);
    EXPECT_EQ(receive(1), Frames{"#5SHallo;"});
    EXPECT_EQ(lastAnimColor(b), TAnim::KindColor(akDelivered));

    s->SetSwitchQty(3);
    click(*s, 2);
    // The second click on the already selected radio switch sends nothing, which quiet() then
    // confirms.
    click(*s, 2);
    EXPECT_EQ(receive(1), Frames{"#6F2;"});
    EXPECT_TRUE(quiet());
    s->SetMode(TZDSwitch::smSwitchBar);
    click(*s, 1);
    click(*s, 1);
    EXPECT_EQ(receive(2), (Frames{"#6F11;", "#6F10;"}));
    s->SetMode(TZDSwitch::smDip);
    click(*s, 0); // 2 pressed from the radio bar, 0 pressed now
    // Switch 1 went on and then off again in switch-bar mode, so it adds nothing to 4 + 1 = 5.
    EXPECT_EQ(receive(1), Frames{"#6F5;"});
    EXPECT_EQ(lastAnimColor(s), TAnim::KindColor(akDelivered));
}
