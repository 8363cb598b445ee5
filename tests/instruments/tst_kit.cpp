// SPDX-License-Identifier: GPL-3.0-or-later
// A new instrument class written the way every instrument is: one table of fields,
// no plumbing of its own. Its record, listing, factory and clone all come from it.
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
