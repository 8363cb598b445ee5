// SPDX-License-Identifier: GPL-3.0-or-later
// The listing machinery on a described plain object: every entry kind, sub-listings,
// stacking and indexed entries.
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "propTestUtil.h"

namespace {
// A plain object the demo listing edits. r1Sets counts calls to the r1 setter, so a test can tell
// that a pair sets only the finished field.
struct TDemo
{
    double r1 = 1.5, r2 = 2.5;
    int i1 = 10, i2 = 20;
    double d1 = 0.5, d2 = 0.25;
    std::string text = "abc";
    std::string file;
    std::string formula = "#1";
    uint32_t color = 0x0000FF;
    int choice = 1;
    std::vector<int> curveIndices; // indices seen by the indexed operations
    std::vector<double> xs, ys;
    int r1Sets = 0;
};

// A listing with the kinds the instrument tests do not reach, plus two sub-listings,
// the second returning to the first.
struct DemoListing
{
    // Each builder call appends one entry to main in order. The trailing numbers are the entry
    // positions the tests use.
    DemoListing()
    {
        TListingBuilder<TDemo> b(main);
        auto T = [](const char *g) { return TResText{"", g}; };
        b.Titel(T("Demo"));                                          // 0
        b.RealPaar(T("Paar"), T("A"), T("B"),
                   {[](const TDemo &d) { return d.r1; },
                    [](TDemo &d, double v) {
                        d.r1 = v;
                        ++d.r1Sets;
                    }},
                   {[](const TDemo &d) { return d.r2; }, [](TDemo &d, double v) { d.r2 = v; }}); // 1
        // The setter drops values of 100 and above, so a test can check that an ignored value is
        // shown back as the old one.
        b.RealFeld(T("Real"), {[](const TDemo &d) { return d.d1; },
                               [](TDemo &d, double v) {
                                   if (v < 100)
                                       d.d1 = v;
                               }});                                   // 2
        b.IntDoppel(T("Eins"), T("Zwei"),
                    {[](const TDemo &d) { return d.i1; }, [](TDemo &d, int v) { d.i1 = v; }},
                    {[](const TDemo &d) { return d.i2; }, [](TDemo &d, int v) { d.i2 = v; }}); // 3
        b.RealDoppel(T("R1"), T("R2"),
                     {[](const TDemo &d) { return d.d1; }, [](TDemo &d, double v) { d.d1 = v; }},
                     {[](const TDemo &d) { return d.d2; },
                      [](TDemo &d, double v) { d.d2 = v; }}); // 4
        b.Zeichenfeld(T("Text"), {[](const TDemo &d) { return d.text; },
                                  [](TDemo &d, const std::string &v) { d.text = v; }}); // 5
        b.Ausgang({[](const TDemo &d) { return d.formula; },
                   [](TDemo &d, const std::string &v) { d.formula = v; }}); // 6
        b.Auswahlbox(T("Wahl"), {T("a"), T("b"), T("c")},
                     {[](const TDemo &d) { return d.choice; },
                      [](TDemo &d, int v) { d.choice = v; }}); // 7
        b.DateiOeffnen(T("Datei"), {[](const TDemo &d) { return d.file; },
                                    [](TDemo &d, const std::string &v) { d.file = v; }}); // 8
        b.Beschreibung(75, T("Eine Beschreibung"));                  // 9
        b.Linie();                                                   // 10
        // curve and detail become SubListings 0 and 1. detail is created with &curve, which the
        // tests then see as its BackTarget.
        TListingDesc &curve = main.AddSubListing();
        TListingDesc &detail = main.AddSubListing(&curve);
        // Two EingColSub entries, 11 and 12, share the curve sub-listing and differ only in Index
        // 1 and 2. The name setter reads that index through TEECurrentIndex.
        for (int k = 0; k < 2; ++k) {
            TEntryDesc &e = b.EingColSub(
                T("Kurve"),
                {[](const TDemo &d) { return d.formula; },
                 [](TDemo &d, const std::string &v) { d.formula = v; }},
                {[](const TDemo &d) { return d.color; }, [](TDemo &d, uint32_t v) { d.color = v; }},
                curve); // 11, 12
            e.Indexed = true;
            e.Index = k + 1;
        }
        TListingBuilder<TDemo> c(curve);
        // The index title appends the element's index to "Kurve ", giving "Kurve 2" for entry 12.
        c.IndexTitel(T("Kurve "));
        c.Zeichenfeld(T("Name"), {[](const TDemo &d) { return d.text; },
                                  [](TDemo &d, const std::string &v) {
                                      d.text = v;
                                      d.curveIndices.push_back(TEECurrentIndex());
                                  }});
        // Curve entry 2 opens detail. Entry 0 of curve is the index title and entry 1 is the name
        // field.
        c.SubLister(T("Details"), detail);
        TListingBuilder<TDemo> t(detail);
        // The table label comes from the first function. The rows come from x and y, which are
        // filled from demo's xs and ys.
        t.ArrayViewer([](const TDemo &) { return std::string("Tabelle"); },
                      [](const TDemo &d, std::vector<double> &x, std::vector<double> &y) {
                          x = d.xs;
                          y = d.ys;
                      });
    }
    TListingDesc main;
};

// Shows the demo listing through TPropertyEditor::Show with no instrument, and keeps the listing
// it made current.
class ListingTest : public PropertyTest
{
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        TPropertyEditor::Show(&desc.main, &demo, nullptr);
        listing = TPropertyEditor::CurrentListing;
        ASSERT_NE(listing, nullptr);
    }
    TEESubListing *sub(size_t k) { return listing->SubListings.at(k).get(); }

    DemoListing desc;
    TDemo demo;
    TEEListing *listing = nullptr;
};
} // namespace

TEST_F(ListingTest, EveryEntryKindIsBuiltAtItsPlace)
{
    // Thirteen entries: positions 0 to 10 from single builder calls, plus the two curve entries 11
    // and 12.
    ASSERT_EQ(listing->Entries.size(), 13u);
    EXPECT_NE(entry<TEEERealPaar>(1), nullptr);
    EXPECT_NE(entry<TEEERealFeld>(2), nullptr);
    EXPECT_NE(entry<TEEEIntDoppel>(3), nullptr);
    EXPECT_NE(entry<TEEERealDoppel>(4), nullptr);
    EXPECT_NE(entry<TEEEZeichenfeld>(5), nullptr);
    auto *out = entry<TEEEAusgang>(6);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Label->text(), QString("Ausgang"));
    EXPECT_EQ(out->EqualLabel->text(), QString("=>"));
    EXPECT_EQ(out->Edit->text(), QString("#1"));
    EXPECT_NE(entry<TEEEDateiOeffnen>(8), nullptr);
    EXPECT_EQ(entry<TEEEBeschreibung>(9)->Memo->text(), QString("Eine Beschreibung"));
    EXPECT_EQ(entry<TEEEBeschreibung>(9)->height(), 75);
    EXPECT_EQ(entry<TEEEEingColSub>(11)->Sample->Color(), 0x0000FFu);
    // The stored 1.5 is shown as "1,5".
    EXPECT_EQ(entry<TEEERealPaar>(1)->Edit1->text(), QString("1,5"));
    EXPECT_EQ(entry<TEEEIntDoppel>(3)->Label->text(), QString("Eins"));
    EXPECT_EQ(entry<TEEEIntDoppel>(3)->Label2->text(), QString("Zwei"));
    EXPECT_EQ(listing->SubListings.size(), 2u);
    EXPECT_EQ(sub(1)->BackTarget, sub(0));
    EXPECT_EQ(sub(0)->BackTarget, listing);
}

// "3.25" typed with a point is accepted and shown back as "3,25". A refused text in Edit2 is
// replaced by the stored 2.5.
TEST_F(ListingTest, RealPairShowsTheStoredValueAgainAfterABadText)
{
    auto *pair = entry<TEEERealPaar>(1);
    type(pair->Edit1, "3.25");
    EXPECT_DOUBLE_EQ(demo.r1, 3.25);
    EXPECT_EQ(pair->Edit1->text(), QString("3,25"));
    type(pair->Edit2, "12a");
    EXPECT_DOUBLE_EQ(demo.r2, 2.5);
    EXPECT_EQ(pair->Edit2->text(), QString("2,5"));
    // Finishing Edit1 called the r1 setter once, and finishing Edit2 did not call it again.
    EXPECT_EQ(demo.r1Sets, 1) << "only the finished field is set";
}

// "500" converts but the setter drops it, so the field reads 0,75 again. "x" does not convert and
// stays as typed.
TEST_F(ListingTest, RealFieldShowsWhatTheObjectKept)
{
    auto *f = entry<TEEERealFeld>(2);
    type(f->Edit, "0,75");
    EXPECT_DOUBLE_EQ(demo.d1, 0.75);
    type(f->Edit, "500");
    EXPECT_DOUBLE_EQ(demo.d1, 0.75);
    EXPECT_EQ(f->Edit->text(), QString("0,75")) << "an ignored value shows the old one";
    type(f->Edit, "x");
    EXPECT_EQ(f->Edit->text(), QString("x"));
}

// Finishing the second edit of an int double sets both values. A first edit that does not convert,
// "1x", is skipped, while "23" is still applied.
TEST_F(ListingTest, DoubleFieldsApplyBothConvertibleValues)
{
    auto *dbl = entry<TEEEIntDoppel>(3);
    dbl->Edit1->setText("11");
    type(dbl->Edit2, "22");
    EXPECT_EQ(demo.i1, 11);
    EXPECT_EQ(demo.i2, 22);
    dbl->Edit1->setText("1x");
    type(dbl->Edit2, "23");
    EXPECT_EQ(demo.i1, 11);
    EXPECT_EQ(demo.i2, 23);
    EXPECT_EQ(dbl->Edit1->text(), QString("1x"));
    auto *rd = entry<TEEERealDoppel>(4);
    rd->Edit2->setText("0.125");
    // Finishing Edit1 of the real double also applies the 0.125 already set in Edit2.
    type(rd->Edit1, "4");
    EXPECT_DOUBLE_EQ(demo.d1, 4);
    EXPECT_DOUBLE_EQ(demo.d2, 0.125);
}

TEST_F(ListingTest, TextChoiceAndFileEntries)
{
    type(entry<TEEEZeichenfeld>(5)->Edit, "neu");
    EXPECT_EQ(demo.text, "neu");
    type(entry<TEEEAusgang>(6)->Edit, "#7");
    EXPECT_EQ(demo.formula, "#7");
    auto *box = entry<TEEEAuswahlbox>(7);
    EXPECT_EQ(box->Combo->currentIndex(), 1);
    // Key_Down moves the choice from item 1 to item 2.
    QTest::keyClick(box->Combo, Qt::Key_Down);
    EXPECT_EQ(demo.choice, 2);
    // The answer depends on the dialog kind, so the path is stored only if the entry asks for an
    // Open dialog.
    dialogs.File = [](TPropertyEditor::TFileDialogKind k, const std::string &,
                                     QWidget *) {
        return k == TPropertyEditor::TFileDialogKind::Open ? std::string("/data/werte.csv")
                                                           : std::string();
    };
    click(entry<TEEEDateiOeffnen>(8)->Button);
    EXPECT_EQ(demo.file, "/data/werte.csv");
}

TEST_F(ListingTest, StackingLeavesNoGapsForHiddenEntries)
{
    // Entries 2 and 10 are hidden, then EndListing restacks the rest.
    listing->Entries[2]->hide();
    listing->Entries[10]->hide();
    TPropertyEditor::EndListing();
    int y = 0;
    for (TEEEintrag *e : listing->Entries) {
        if (e->isHidden())
            continue;
        EXPECT_EQ(e->y(), y);
        y += e->height();
    }
    EXPECT_EQ(listing->Contents->height(), y);
    EXPECT_EQ(y, 40 * 10 + 75); // ten 40-px entries and the description
}

// Entry 12's button opens curve for index 2. The title reads "Kurve 2", and the name setter
// records index 2.
TEST_F(ListingTest, IndexedEntryOpensItsSubListingForItsElement)
{
    auto *second = entry<TEEEEingColSub>(12);
    click(second->Button);
    TEESubListing *curve = sub(0);
    EXPECT_EQ(TPropertyEditor::CurrentSubListing, curve);
    EXPECT_TRUE(curve->Panel->isVisible());
    ASSERT_NE(TPropertyEditor::Footer, nullptr);
    EXPECT_TRUE(TPropertyEditor::Footer->isVisible());
    EXPECT_EQ(TPropertyEditor::BackButton->text(), QString("Zurück"));
    EXPECT_EQ(entry<TEEEIndexTitel>(0, curve)->Label->text(), QString("Kurve 2"));
    type(entry<TEEEZeichenfeld>(1, curve)->Edit, "Druck");
    EXPECT_EQ(demo.text, "Druck");
    EXPECT_EQ(demo.curveIndices, std::vector<int>{2});
    // The sub-listing fills the form less the footer, also after a resize.
    EXPECT_EQ(curve->Panel->geometry(), QRect(0, 0, form->width(), form->height() - 39));
    // The panel is resized to 500 pixels high, and the sub-listing and footer must follow the new
    // form height.
    panel->resize(400, 500);
    QApplication::processEvents();
    EXPECT_EQ(curve->Panel->geometry(), QRect(0, 0, form->width(), form->height() - 39));
    EXPECT_EQ(TPropertyEditor::Footer->geometry(),
              QRect(0, form->height() - 40, form->width(), 40));
}

// Path taken: main, curve, detail, then back to curve, then back to main. The footer goes away
// only on the last step.
TEST_F(ListingTest, BackFromASiblingReturnsToItThenToTheMainListing)
{
    click(entry<TEEEEingColSub>(11)->Button);
    TEESubListing *curve = sub(0);
    TEESubListing *detail = sub(1);
    click(entry<TEEESubLister>(2, curve)->Button);
    EXPECT_EQ(TPropertyEditor::CurrentSubListing, detail);
    auto *table = entry<TEEEArrayViewer>(0, detail);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Label->text(), QString("Tabelle"));
    ASSERT_EQ(table->Grid->rowCount(), 1);
    // With no values, the table has one row: an empty X cell and a note in the second column.
    EXPECT_EQ(table->Grid->item(0, 0)->text(), QString());
    EXPECT_EQ(table->Grid->item(0, 1)->text(), QString("Keine Werte geladen"));

    click(TPropertyEditor::BackButton);
    EXPECT_EQ(TPropertyEditor::CurrentSubListing, curve);
    EXPECT_FALSE(detail->Panel->isVisible());
    EXPECT_TRUE(curve->Panel->isVisible());
    EXPECT_TRUE(TPropertyEditor::Footer->isVisible());

    demo.formula = "#9"; // the main listing is read again on the way back
    click(TPropertyEditor::BackButton);
    EXPECT_EQ(TPropertyEditor::CurrentSubListing, nullptr);
    EXPECT_FALSE(curve->Panel->isVisible());
    EXPECT_FALSE(TPropertyEditor::Footer->isVisible());
    EXPECT_EQ(entry<TEEEAusgang>(6)->Edit->text(), QString("#9"));
}

// Two x/y pairs give two rows. The row for 2.5 and -3 shows "2,5" and "-3".
TEST_F(ListingTest, ValueTableShowsTheValues)
{
    demo.xs = {1, 2.5};
    demo.ys = {10, -3};
    click(entry<TEEEEingColSub>(11)->Button);
    click(entry<TEEESubLister>(2, sub(0))->Button);
    auto *table = entry<TEEEArrayViewer>(0, sub(1));
    ASSERT_EQ(table->Grid->rowCount(), 2);
    EXPECT_EQ(table->Grid->horizontalHeaderItem(0)->text(), QString("X"));
    EXPECT_EQ(table->Grid->item(1, 0)->text(), QString("2,5"));
    EXPECT_EQ(table->Grid->item(1, 1)->text(), QString("-3"));
}

TEST_F(ListingTest, ColourOfAFormulaEntryComesFromTheSample)
{
    dialogs.Color = [](uint32_t, QWidget *) -> std::optional<uint32_t> {
        return 0x00FF00;
    };
    auto *e = entry<TEEEEingColSub>(11);
    // Clicking the sample opens the colour dialog, and the result goes through the entry's colour
    // accessor into demo.color.
    click(e->Sample);
    EXPECT_EQ(demo.color, 0x00FF00u);
    EXPECT_EQ(e->Sample->Color(), 0x00FF00u);
}

// A null description only posts a message through the dialogs. The current listing stays the one
// SetUp showed.
TEST_F(ListingTest, ShowWithoutAListingOnlyReportsIt)
{
    TPropertyEditor::Show(nullptr, &demo, nullptr);
    EXPECT_EQ(dialogs.Messages, (std::vector<std::string>{
                                    "EEList nicht initialisiert! Fehlender Aufruf von EEInit in "
                                    "uInit?"}));
    EXPECT_EQ(TPropertyEditor::CurrentListing, listing);
}

// HideListing hides the panel but leaves the form inside it visible to the panel. A second
// HideListing and a Refresh while hidden keep the panel hidden.
TEST_F(ListingTest, PanelStartsHiddenAndHideIsHarmlessWhenHidden)
{
    form->HideListing();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(form->isVisibleTo(panel));
    form->HideListing();
    TPropertyEditor::Refresh();
    EXPECT_FALSE(panel->isVisible());
}
