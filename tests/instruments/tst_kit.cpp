// SPDX-License-Identifier: GPL-3.0-or-later
// A new instrument class written the way every instrument is: one table of fields,
// no plumbing of its own. Its record, listing, factory and clone all come from it.
#include <algorithm>
#include <array>
#include <type_traits>

#include "instruments/uZDAnalogDisp.h"
#include "instruments/uZDBargraph.h"
#include "instruments/uZDBeep.h"
#include "instruments/uZDBlinkLED.h"
#include "instruments/uZDButton.h"
#include "instruments/uZDClock.h"
#include "instruments/uZDFileRec.h"
#include "instruments/uZDInOut.h"
#include "instruments/uZDKit.h"
#include "instruments/uZDLUT.h"
#include "instruments/uZDMultiLED.h"
#include "instruments/uZDNumericDisp.h"
#include "instruments/uZDNumericOut.h"
#include "instruments/uZDPicture.h"
#include "instruments/uZDRemoteLabel.h"
#include "instruments/uZDStringSend.h"
#include "instruments/uZDSwitch.h"
#include "instruments/uZDTimeChart.h"
#include "instruments/uZDXYChart.h"
#include "instruments/uZDled.h"
#include "instTestUtil.h"

namespace {
class TZDProbe final : public TZDKit<TZDProbe>
{
    friend TZDKit;
    explicit TZDProbe(QWidget *owner) : TZDKit(owner) { InputKind = ikFormula; }

public:
    static constexpr const char *RecordTag = "ZDPROBE";
    static constexpr int32_t ClassTypeNumber = 90;
    static constexpr const char *ClassTypeString = "ZDProbe";
    static void DescribeListing(TZDListing<TZDProbe> &b);
    static void DescribeRecord(TZDRecord<TZDProbe> &r);

    void SetLevel(int v) { Level = std::max(v, 0); }
    void NameChanged() override { ++Renamed; }
    int Renamed = 0;
    int Level = 3;
    double Gain = 1.5;
    std::string Caption;
    uint32_t LampColor = 0x00FF00;
    int Mode = 0;
};

using P = TZDProbe;
const auto fLevel = Field<int, P>("level", &P::Level, &P::SetLevel);
const auto fGain = Field<double, P>("gain", &P::Gain, [](P &p, double v) { p.Gain = v; });
const auto fCaption = Field<std::string, P>("caption", &P::Caption,
                                            [](P &p, const std::string &v) { p.Caption = v; });
const auto fLamp = Field<uint32_t, P>("lampColor", &P::LampColor,
                                      [](P &p, uint32_t v) { p.LampColor = v; });
const auto fMode = [] {
    auto f = Field<int, P>("mode", &P::Mode, [](P &p, int v) { p.Mode = v; });
    f.EnumNames = {"aus", "ein"};
    return f;
}();

void TZDProbe::DescribeListing(TZDListing<P> &b)
{
    b.Titel({"", "Probe"});
    b.Zeichenfeld({"", "Beschriftung"}, fCaption);
    b.IntFeld({"", "Stufe"}, fLevel);
    b.RealFeld({"", "Verstärkung"}, fGain);
    b.Farbe({"", "Lampe"}, fLamp);
    b.Auswahlbox({"", "Modus"}, {{"", "aus"}, {"", "ein"}}, fMode);
    b.Position();
}

void TZDProbe::DescribeRecord(TZDRecord<P> &r)
{
    r.Add(zdfield::Denom(), fLevel, fGain, fCaption, fLamp, fMode, zdfield::Position());
}

class KitTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDProbe::InitListing();
        TZDProbe::InitRecord();
    }
};
} // namespace

TEST_F(KitTest, TheFieldTableGivesRecordListingFactoryAndClone)
{
    auto *p = static_cast<TZDProbe *>(TZDProbe::CreateOnActiveSheet());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->RecordSet, TZDProbe::ClassRecordSet());
    EXPECT_EQ(p->TypeNumber, 90);
    EXPECT_EQ(p->TypeString, "ZDProbe");
    EXPECT_EQ(p->GetListing(), TZDProbe::ClassListing());

    p->SetDenom("p1");
    p->SetLeft(40);
    p->SetTop(50);
    p->Level = 7;
    p->Gain = 2.25;
    p->Caption = "Druck";
    p->LampColor = 0x0000FF;
    p->Mode = 1;
    const std::string rec = TZDProbe::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(p));
    EXPECT_EQ(rec, "ZDPROBE\n"
                   "denom \"p1\"\n"
                   "level 7\n"
                   "gain 2,25\n"
                   "caption \"Druck\"\n"
                   "lampColor $000000FF\n"
                   "mode ein\n"
                   "position x=40 y=50\n");

    // Loading goes through the set operations: the level setter clamps.
    LoadProjectText("ZDPROBE\ndenom \"p2\"\nlevel -4\ngain 0,5\nmode aus\n");
    ASSERT_EQ(host.list.size(), 2u);
    auto *loaded = static_cast<TZDProbe *>(host.list.back());
    EXPECT_EQ(loaded->Denom, "p2");
    EXPECT_EQ(loaded->Level, 0);
    EXPECT_DOUBLE_EQ(loaded->Gain, 0.5);
    EXPECT_EQ(loaded->Mode, 0);

    auto *copy = static_cast<TZDProbe *>(p->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Caption, "Druck");
    EXPECT_EQ(copy->LampColor, 0x0000FFu);
    EXPECT_EQ(copy->pos(), QPoint(0, 0));

    const TListingDesc &l = *TZDProbe::ClassListing();
    ASSERT_EQ(l.Entries.size(), 7u);
    EXPECT_EQ(l.Entries[2].Kind, TEEKind::IntFeld);
    EXPECT_EQ(l.Entries[5].Kind, TEEKind::Auswahlbox);
    // Listing accessors reach the same fields as the record.
    l.Entries[2].SetInt1(static_cast<TZDElement *>(copy), -1);
    EXPECT_EQ(copy->Level, 0);
    EXPECT_DOUBLE_EQ(l.Entries[3].GetReal1(static_cast<TZDElement *>(copy)), 2.25);
    l.Entries[6].SetInt2(static_cast<TZDElement *>(copy), 33);
    EXPECT_EQ(copy->pos(), QPoint(0, 33));
}

namespace {
// A class whose record and listing depend on its state: a count decides how many
// copies of an indexed field are in use, a flag decides whether a note exists.
class TZDGroupProbe final : public TZDKit<TZDGroupProbe>
{
    friend TZDKit;
    explicit TZDGroupProbe(QWidget *owner) : TZDKit(owner) { InputKind = ikFormula; }

public:

    static constexpr const char *RecordTag = "ZDGROUPPROBE";
    static constexpr int32_t ClassTypeNumber = 91;
    static constexpr const char *ClassTypeString = "ZDGroupProbe";
    static void DescribeListing(TZDListing<TZDGroupProbe> &b);
    static void DescribeRecord(TZDRecord<TZDGroupProbe> &r);

    static constexpr int MaxTones = 4;
    double Tone(int i) const { return Tones[static_cast<size_t>(i - 1)]; }
    void SetTone(int i, double v) { Tones[static_cast<size_t>(i - 1)] = v; }

    int Qty = 1;
    bool Armed = false;
    std::string Note;
    std::array<double, MaxTones> Tones{440, 0, 0, 0};
};

using G = TZDGroupProbe;
// The whole description: one table of fields, the group and the condition in it.
const auto fQty = Field<int, G>("qty", &G::Qty, [](G &g, int v) { g.Qty = std::clamp(v, 1, 4); });
const auto fArmed = Field<bool, G>("armed", &G::Armed, [](G &g, bool v) { g.Armed = v; });
const auto fNote = OnlyWhen(
    Field<std::string, G>("note", &G::Note, [](G &g, const std::string &v) { g.Note = v; }),
    &G::Armed);
const auto gTones = Group<double, G>("tone#", 1, G::MaxTones, &G::Tone, &G::SetTone)
                        .OnlyWhile([](const G &g, int i) { return i <= g.Qty; });

void TZDGroupProbe::DescribeListing(TZDListing<G> &b)
{
    b.IntFeld({"", "Anzahl"}, fQty);
    b.AuswahlFeld({"", "Scharf"}, {}, fArmed);
    b.Zeichenfeld({"", "Notiz"}, fNote);
    b.Each(gTones, [&b](const auto &tone, int i) -> TEntryDesc & {
        return b.RealFeld({"", "Ton", " " + std::to_string(i)}, tone);
    });
}

void TZDGroupProbe::DescribeRecord(TZDRecord<G> &r)
{
    r.Add(fQty, fArmed, fNote, gTones, zdfield::Denom());
}
} // namespace

// Instruments of one class in different states share one description, and each
// writes and shows exactly the entries its own state uses.
TEST_F(KitTest, ConditionsAndIndexedGroupsFollowEachInstrumentsState)
{
    G::InitListing();
    G::InitRecord();
    auto *plain = static_cast<G *>(G::CreateOnActiveSheet());
    auto *busy = static_cast<G *>(G::CreateOnActiveSheet());
    busy->Qty = 3;
    busy->Armed = true;
    busy->Note = "laut";
    busy->SetTone(2, 880);
    busy->SetTone(3, 1.5);
    busy->SetTone(4, 99); // beyond the count: kept, but neither written nor shown

    const TFLSet &set = *G::ClassRecordSet();
    // Written in turn, so the state of one cannot leak into the other's record.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(set.WriteRecord(static_cast<TZDElement *>(plain)),
                  "ZDGROUPPROBE\nqty 1\narmed false\ntone1 440\ndenom \"\"\n");
        EXPECT_EQ(set.WriteRecord(static_cast<TZDElement *>(busy)),
                  "ZDGROUPPROBE\nqty 3\narmed true\nnote \"laut\"\ntone1 440\ntone2 880\n"
                  "tone3 1,5\ndenom \"\"\n");
    }

    // Read back: every copy lands in its own slot.
    LoadProjectText("ZDGROUPPROBE\nqty 2\narmed true\nnote \"x\"\ntone1 1\ntone2 2,5\n");
    auto *loaded = static_cast<G *>(host.list.back());
    EXPECT_EQ(loaded->Qty, 2);
    EXPECT_EQ(loaded->Note, "x");
    EXPECT_DOUBLE_EQ(loaded->Tone(2), 2.5);

    const TListingDesc &l = *G::ClassListing();
    ASSERT_EQ(l.Entries.size(), 7u);
    auto shown = [&l](const G *g) {
        std::string s;
        for (const TEntryDesc &e : l.Entries)
            s += !e.Visible || e.Visible(static_cast<const TZDElement *>(g)) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(shown(plain), "1101000");
    EXPECT_EQ(shown(busy), "1111110");
    // Each copy's entry carries its number in its caption and reaches its own slot.
    const TEntryDesc &third = l.Entries[5];
    EXPECT_EQ(third.Caption.Text(), "Ton 3");
    EXPECT_TRUE(third.Indexed);
    EXPECT_EQ(third.Index, 3);
    third.SetReal1(static_cast<TZDElement *>(plain), 7.5);
    EXPECT_DOUBLE_EQ(plain->Tone(3), 7.5);
    EXPECT_DOUBLE_EQ(third.GetReal1(static_cast<TZDElement *>(busy)), 1.5);
}

namespace {
// Counts the edit-mode snapshots asked for, per instrument.
class SnapshotCounter final : public IZDEditHooks
{
public:
    QWidget *CreateEditComp(TZDElement *el) override
    {
        made.push_back(el);
        return nullptr;
    }
    void RealignEditComp(TZDElement *) override {}
    void UpdateMarks() override {}
    std::vector<TZDElement *> made;
};

template <class... T>
struct ClassList
{
};
using EveryClass =
    ClassList<TZDAnalogDisp, TZDNumericDisp, TZDTimeChart, TZDXYChart, TZDRemoteLabel,
              TZDStringSend, TZDButton, TZDled, TZDBlinkLED, TZDFileRec, TZDPicture, TZDSwitch,
              TZDInOut, TZDBargraph, TZDNumericOut, TZDClock, TZDBeep, TZDMultiLED, TZDLUT>;
} // namespace

TEST_F(KitTest, ANewFormulaRenewsTheCaptionUnlessTheClassSaysOtherwise)
{
    auto *p = TZDProbe::Create(host.ActiveSheetSurface());
    const int before = p->Renamed;
    p->SetSource("#3*2");
    EXPECT_EQ(p->Renamed, before + 1);

    // A class with its own reaction keeps it: the bar graph renews its name row
    // (the caption that shows the formula) and nothing else.
    auto *bar = TZDBargraph::Create(host.ActiveSheetSurface());
    bar->ShowSource = true;
    bar->SetSource("#4");
    EXPECT_NE(bar->NameLabel->text().toStdString().find("#4"), std::string::npos);
}

TEST_F(KitTest, EveryInstrumentClassIsMadeFinishedOnlyByItsKit)
{
    SnapshotCounter snapshots;
    SetZDEditHooks(&snapshots);
    host.surface.resize(800, 600);
    host.surface.show();
    auto check = [&]<class T>() {
        const char *name = T::ClassTypeString;
        // A constructor in reach would make an instrument without snapshot or show.
        EXPECT_FALSE((std::is_constructible_v<T, QWidget *>)) << name;
        snapshots.made.clear();
        T *el = T::Create(&host.surface);
        ASSERT_NE(el, nullptr) << name;
        EXPECT_EQ(snapshots.made, std::vector<TZDElement *>{el}) << name;
        EXPECT_TRUE(el->isVisible()) << name;
        EXPECT_EQ(el->FrameShape->geometry(), QRect(0, 0, el->width(), el->height())) << name;
        EXPECT_EQ(el->TypeNumber, T::ClassTypeNumber) << name;
    };
    [&]<class... T>(ClassList<T...>) { (check.template operator()<T>(), ...); }(EveryClass{});
    SetZDEditHooks(nullptr);
}
