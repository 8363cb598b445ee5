// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "core/uFilePaths.h"
#include "instruments/uShape.h"
#include "instruments/uZDLUT.h"
#include "instruments/uZDNumericDisp.h"
#include "instTestUtil.h"

namespace {
constexpr uint32_t Green = 0x85C47D;
constexpr uint32_t Red = 0x2222BD;
constexpr uint32_t Grey = 0xC0C0C0;

class LUTTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDLUT::InitListing();
        TZDLUT::InitRecord();
        TZDNumericDisp::InitListing();
        TZDNumericDisp::InitRecord();
        m_oldProject = ProjectPath();
        SetProjectPath(m_dir.path().toStdString() + "/");
    }
    void TearDown() override
    {
        SetProjectPath(m_oldProject);
        InstrumentTest::TearDown();
    }

    // A table file in the project directory; returns its full name.
    std::string write(const std::string &name, const std::string &content)
    {
        const std::string path = ProjectPath() + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    TZDLUT *table(const std::string &name, const std::string &file, bool interpolate = false)
    {
        auto *lut = make<TZDLUT>();
        lut->SetDenom(name);
        lut->SetFileName(file);
        lut->SetInterpolate(interpolate);
        return lut;
    }
    TZDNumericDisp *display(const std::string &formula)
    {
        auto *d = make<TZDNumericDisp>();
        d->SetSource(formula);
        return d;
    }
    // The display's value after channel 3 received x.
    static double through(TZDNumericDisp *d, double x)
    {
        bool ok = false;
        const std::string text = FloatToStrOk(x, ok);
        Terminal().ReceiveFrame("#3F" + text + ";", nullptr, true);
        return d->Value();
    }
    static std::string statusCaption(TZDLUT *lut)
    {
        const TListingDesc &sub = *TZDLUT::ClassListing()->Entries[8].SubListing;
        return sub.Entries[0].GetText(static_cast<TZDElement *>(lut));
    }

    QTemporaryDir m_dir;
    std::string m_oldProject;
};

const char *const Parabola = "0 0\n10 100\n20 400\n";
} // namespace

TEST_F(LUTTest, FormulasMapChannelsThroughTheTableFile)
{
    struct Case
    {
        const char *content;
        bool interpolate;
        std::vector<std::pair<double, double>> lookups; // argument, result
    };
    const Case cases[] = {
        {Parabola, false, {{5, 0}, {10, 100}, {19.999, 100}, {25, 400}, {-3, 0}, {20, 400}}},
        {Parabola, true, {{5, 50}, {15, 250}, {25, 400}, {-3, 0}, {10, 100}, {0, 0}}},
        // Uneven X: the buckets of the fast index do not match the rows.
        {"0 0\n97 1\n98 2\n99 3\n100 4\n", false, {{60, 0}, {97, 1}, {98.5, 2}, {99.9, 3}}},
        {"0 0\n97 1\n98 2\n99 3\n100 4\n", true, {{48.5, 0.5}, {98.5, 2.5}, {101, 4}}},
        {"1,5 15\n2.5 25\n", false, {{1.5, 15}, {2, 15}, {2.5, 25}}},
        // TABs, blanks after the separator and CR LF line ends.
        {"0\t0\r\n10 \t 100\r\n", true, {{5, 50}}},
        // Rows after the first empty line are not part of the table.
        {"0 0\n10 100\n\n20 400\n", false, {{25, 100}}},
        // One row: every argument gives its Y.
        {"7 42\n", false, {{-1e300, 42}, {7, 42}, {8, 42}, {1e300, 42}}},
        {"7 42\n", true, {{0, 42}, {7, 42}, {100, 42}}},
        {"-5 1e3\n-2,5 -2\n", false, {{-3, 1000}, {-2.5, -2}}},
        // Rows closer together than the tolerance for rounded arguments stay apart.
        {"0 0\n1e-9 10\n2e-9 20\n3e-9 30\n", false,
         {{0, 0}, {1e-9, 10}, {2.5e-9, 20}, {3e-9, 30}, {-1, 0}}},
        {"0 0\n1e-9 10\n2e-9 20\n3e-9 30\n", true, {{1.5e-9, 15}, {0, 0}}},
        // The whole range of doubles: its width does not fit in one.
        {"-1e308 10\n0 20\n1e308 30\n", false,
         {{-200, 10}, {-1e308, 10}, {0, 20}, {5e307, 20}, {1e308, 30}}},
        {"-1e308 10\n0 20\n1e308 30\n", true, {{-5e307, 15}, {5e307, 25}, {-200, 20}}},
        {"-1e308 -1e308\n1e308 1e308\n", true, {{0, 0}, {5e307, 5e307}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.content) + (c.interpolate ? " interpolated" : ""));
        TZDLUT *lut = table("kennlinie", write("kennlinie.txt", c.content), c.interpolate);
        TZDNumericDisp *d = display("kennlinie(#3)");
        DynaFunctionManager().CompileAll();
        ASSERT_TRUE(lut->Valid);
        EXPECT_EQ(lut->Status, "Anforderungen erfüllt.");
        ASSERT_TRUE(d->SourceOk);
        for (auto [x, y] : c.lookups)
            EXPECT_NEAR(through(d, x), y, 1e-9) << "at " << x;
        TZDElement::DestroyInstrument(d);
        TZDElement::DestroyInstrument(lut);
    }
}

TEST_F(LUTTest, BadTablesReportTheirStatusAndCannotBeCalled)
{
    struct Case
    {
        const char *file;    // nullptr: no file of that name is written
        const char *content;
        const char *status;
        bool valid;
    };
    const Case cases[] = {
        {"gut.txt", Parabola, "Anforderungen erfüllt.", true},
        {"bruch.txt", "0 0\n3\n20 400\n", "Fehler beim Laden der Datei", false},
        {"text.txt", "0 0\n10 zehn\n", "Fehler beim Laden der Datei", false},
        {"gleich.txt", "1 1\n2 2\n2 3\n3 4\n", "Fehler: Indexwerte müssen aufsteigend sein.",
         false},
        {"fallend.txt", "3 1\n2 2\n", "Fehler: Indexwerte müssen aufsteigend sein.", false},
        {"", nullptr, "Keine Datei angegeben!", false},
        {"fehlt.txt", nullptr, "Fehler beim Öffnen der Datei.", false},
        {"leer.txt", "", "Die Datei enthält keine Werte.", false},
        {"leerzeile.txt", "\n0 0\n", "Die Datei enthält keine Werte.", false},
    };
    SetCompileStateEnabled(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        if (c.content)
            write(c.file, c.content);
        TZDLUT *lut = table("kurve", c.file);
        TZDNumericDisp *d = display("kurve(#3)+1");
        DynaFunctionManager().CompileAll();
        EXPECT_EQ(lut->Valid, c.valid);
        EXPECT_EQ(lut->Status, c.status);
        EXPECT_EQ(d->SourceOk, c.valid);
        lut->ShowCompileState();
        EXPECT_EQ(lut->FrameShape->PenColor(), c.valid ? Green : Red);
        TZDElement::DestroyInstrument(d);
        TZDElement::DestroyInstrument(lut);
    }

    // A table that failed keeps working formulas failing until its file is mended,
    // and is taken up again at the next compile.
    const std::string path = write("spaeter.txt", "0 0\n3\n");
    TZDLUT *lut = table("spaeter", path);
    TZDNumericDisp *d = display("spaeter(#3)");
    DynaFunctionManager().CompileAll();
    EXPECT_FALSE(d->SourceOk);
    EXPECT_TRUE(lut->XValues.empty());
    write("spaeter.txt", "0 0\n3 30\n");
    DynaFunctionManager().CompileAll();
    ASSERT_TRUE(d->SourceOk);
    EXPECT_EQ(through(d, 4), 30);

    // No name: grey, whatever the table.
    lut->SetDenom("");
    DynaFunctionManager().CompileAll();
    lut->ShowCompileState();
    EXPECT_EQ(lut->FrameShape->PenColor(), Grey);
}

TEST_F(LUTTest, NamesFollowThePrefixAndWordBoundaryRules)
{
    write("a.txt", "0 1\n");
    write("b.txt", "0 2\n");
    struct Case
    {
        std::vector<std::pair<const char *, const char *>> tables; // name, file, in order
        std::vector<std::pair<const char *, double>> calls;      // formula, value; NaN: fails
    };
    const double Fails = std::nan("");
    const Case cases[] = {
        {{{"lut", "a.txt"}}, {{"lut(#3)", 1}, {"LUT(#3)", 1}, {"Lut (#3)", 1}}},
        {{{"LUT", "a.txt"}}, {{"lut(#3)", 1}, {"LUT(#3)", 1}}},
        // Built-in and memory functions come first and swallow the name's start.
        {{{"sinus", "a.txt"}}, {{"sinus(#3)", Fails}}},
        {{{"maxwert", "a.txt"}}, {{"maxwert(#3)", Fails}}},
        {{{"lastval", "a.txt"}}, {{"lastval(#3)", Fails}}},
        {{{"kurve2", "a.txt"}, {"kurve", "b.txt"}}, {{"kurve(#3)", Fails}, {"kurve2(#3)", Fails}}},
        {{{"kurve", "a.txt"}, {"kurve2", "b.txt"}}, {{"kurve(#3)", 1}, {"kurve2(#3)", 2}}},
        {{{"lut", "a.txt"}, {"lut", "b.txt"}}, {{"lut(#3)", Fails}}},
        // A table without a name takes no other table's name away.
        {{{"kurve", "a.txt"}, {"", "b.txt"}}, {{"kurve(#3)", 1}}},
        {{{"", "a.txt"}, {"kurve", "b.txt"}}, {{"kurve(#3)", 2}}},
    };
    for (const Case &c : cases) {
        std::vector<TZDLUT *> luts;
        for (auto [name, file] : c.tables)
            luts.push_back(table(name, file));
        std::vector<TZDNumericDisp *> displays;
        for (auto [formula, value] : c.calls)
            displays.push_back(display(formula));
        DynaFunctionManager().CompileAll();
        for (size_t i = 0; i < displays.size(); ++i) {
            const auto [formula, value] = c.calls[i];
            SCOPED_TRACE(formula);
            EXPECT_EQ(displays[i]->SourceOk, !std::isnan(value));
            if (displays[i]->SourceOk) {
                EXPECT_EQ(through(displays[i], 0), value);
            }
        }
        for (TZDNumericDisp *d : displays)
            TZDElement::DestroyInstrument(d);
        for (TZDLUT *l : luts)
            TZDElement::DestroyInstrument(l);
    }
}

TEST_F(LUTTest, TheFastIndexAgreesWithABinarySearch)
{
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> gap(0.0, 1.0);
    // Uneven rows: clusters and wide gaps, so buckets hold none or many rows.
    std::vector<double> uneven;
    double v = -50;
    for (int i = 0; i < 2000; ++i) {
        v += (i % 100 < 90) ? 0.001 + gap(gen) * 0.01 : 5 + gap(gen) * 50;
        uneven.push_back(v);
    }
    // Even rows and one far outlier, which puts all the others into one bucket.
    std::vector<double> outlier;
    for (int i = 0; i < 5000; ++i)
        outlier.push_back(i);
    outlier.push_back(1e15);
    // Rows at both ends of the double range and finely spaced rows around zero.
    std::vector<double> extreme{-1.7e308, -1e300, -1e-300, 0, 1e-300, 1e-12, 1, 1e300, 1.7e308};
    for (const std::vector<double> *rows : {&uneven, &outlier, &extreme}) {
        const std::vector<double> &x = *rows;
        std::vector<double> y(x.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<double>(i);
        TLUTTable t;
        t.Build(x, y, false);
        std::uniform_real_distribution<double> arg(-10, 6000);
        for (int n = 0; n < 20000; ++n) {
            // Every fourth argument is a row's X exactly, every fourth a row's X
            // moved by a relative step, the rest spread over the rows.
            double a = arg(gen);
            if (n % 4 == 0)
                a = x[static_cast<size_t>(n) % x.size()];
            else if (n % 4 == 1)
                a = x[static_cast<size_t>(n) % x.size()] * (1 + (gap(gen) - 0.5) * 1e-3);
            else if (rows == &uneven)
                a = a / 6000 * (x.back() - x.front() + 20) + x.front() - 10;
            const auto it = std::upper_bound(x.begin(), x.end(), a);
            auto expected = static_cast<int32_t>(it - x.begin());
            // Just below a row counts as the row: by 1E-8 at most, and by a thousandth
            // of the gap to the row before at most.
            const bool atNext = it != x.end() && it != x.begin() &&
                                *it - a <= std::min(1e-8, (*it - *(it - 1)) * 1e-3);
            if (!atNext)
                expected = std::max(expected - 1, 0);
            ASSERT_EQ(t.GetNextSmaller(a), expected) << "at " << a;
        }
        EXPECT_TRUE(std::isnan(t.Lookup(std::nan(""))));
    }
}

TEST_F(LUTTest, ABigTableWithAnOutlierIsNotScannedRowByRow)
{
    // A million even rows and one far outlier. Scanning row by row from a bucket
    // start made each of these lookups cost a millisecond: the test then runs for
    // minutes instead of a moment.
    std::vector<double> x(1000000);
    for (size_t i = 0; i + 1 < x.size(); ++i)
        x[i] = static_cast<double>(i);
    x.back() = 1e15;
    std::vector<double> y = x;
    TLUTTable t;
    t.Build(x, y, true);
    double sum = 0;
    for (int n = 0; n < 200000; ++n) {
        const double a = (n * 7919) % 999999 + 0.5;
        sum += t.Lookup(a) - a;
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(t.Lookup(1e15), 1e15);
    EXPECT_DOUBLE_EQ(t.Lookup(5e14), 5e14);
}

TEST_F(LUTTest, TheValueViewShowsTheFileAsItIsNow)
{
    const std::string path = write("view.txt", Parabola);
    TZDLUT *lut = table("view", path);
    TZDNumericDisp *d = display("view(#3)");
    DynaFunctionManager().CompileAll();
    ASSERT_TRUE(d->SourceOk);

    const TListingDesc &sub = *TZDLUT::ClassListing()->Entries[8].SubListing;
    ASSERT_EQ(sub.Entries.size(), 1u);
    EXPECT_EQ(sub.Entries[0].Kind, TEEKind::ArrayViewer);
    std::vector<double> xs, ys;
    EXPECT_EQ(statusCaption(lut), "Wertetabelle: Anforderungen erfüllt.");
    sub.Entries[0].GetArrays(static_cast<TZDElement *>(lut), xs, ys);
    EXPECT_EQ(xs, (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(ys, (std::vector<double>{0, 100, 400}));

    // Edited on disk: the view shows it at once, formulas only after the next compile.
    write("view.txt", "0 1\n5 2\n5 3\n");
    EXPECT_EQ(statusCaption(lut), "Wertetabelle: Fehler: Indexwerte müssen aufsteigend sein.");
    sub.Entries[0].GetArrays(static_cast<TZDElement *>(lut), xs, ys);
    EXPECT_EQ(xs, (std::vector<double>{0, 5, 5}));
    EXPECT_TRUE(lut->Valid);
    EXPECT_EQ(through(d, 15), 100);
    write("view.txt", "0 1\n");
    EXPECT_EQ(statusCaption(lut), "Wertetabelle: Anforderungen erfüllt.");
    EXPECT_EQ(through(d, 15), 100);
    DynaFunctionManager().CompileAll();
    EXPECT_EQ(through(d, 15), 1);

    write("view.txt", "0 1\nx\n");
    EXPECT_EQ(statusCaption(lut), "Wertetabelle: Fehler beim Laden der Datei");
    sub.Entries[0].GetArrays(static_cast<TZDElement *>(lut), xs, ys);
    EXPECT_TRUE(xs.empty());
}

TEST_F(LUTTest, StartsWithItsLabelsAndFindsRelativeFilesInTheProject)
{
    auto *lut = make<TZDLUT>();
    EXPECT_EQ(lut->size(), QSize(150, 40));
    EXPECT_EQ(lut->TypeNumber, LUTTypeNumber);
    EXPECT_EQ(lut->TypeString, "ZDLUT");
    EXPECT_EQ(lut->InputKind, ikNone);
    EXPECT_TRUE(lut->WantsConnectNotify());
    EXPECT_FALSE(lut->CyclicRefresh);
    EXPECT_EQ(lut->FrameShape->PenWidth(), 4);
    EXPECT_EQ(lut->GetBckGndColor(), Grey);
    EXPECT_EQ(lut->Denom, "LUT");
    EXPECT_EQ(lut->CaptionLabel->text(), "LUT");
    EXPECT_EQ(lut->CaptionLabel->geometry(), QRect(28, 0, 147, 20));
    EXPECT_EQ(lut->FileLabel->geometry(), QRect(3, 20, 147, 20));
    EXPECT_EQ(lut->Icon->geometry(), QRect(0, 0, 24, 20));
    EXPECT_FALSE(lut->Icon->pixmap().isNull());
    EXPECT_FALSE(lut->Valid);

    lut->SetShowDenom(false);
    EXPECT_TRUE(lut->CaptionLabel->text().isEmpty());
    lut->SetShowDenom(true);
    lut->SetWidth(300);
    EXPECT_EQ(lut->FileLabel->width(), 297);

    lut->SetFileName(" \t kurve.txt \r\n");
    EXPECT_EQ(lut->FileName, "kurve.txt");
    EXPECT_EQ(lut->FileLabel->text(), "kurve.txt");
    EXPECT_TRUE(lut->FileLabel->alignment() & Qt::AlignLeft);
    lut->SetFileName("/" + std::string(200, 'v') + "/kurve.txt");
    EXPECT_TRUE(lut->FileLabel->alignment() & Qt::AlignRight);

    // A bare file name lies in the project directory, and so does a name with a
    // folder, wherever the program was started; an absolute name is used as it is.
    ASSERT_NE(QDir::currentPath().toStdString() + "/", ProjectPath());
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("tables"));
    write("kurve.txt", Parabola);
    write("tables/kl.txt", "0 1\n10 2\n");
    write("tables/kennlinie", "0 3\n10 4\n");
    lut->SetDenom("kurve");
    for (const auto &[name, y] : {std::pair<std::string, double>{"kurve.txt", 100},
                                  {"tables/kl.txt", 2},
                                  {ProjectPath() + "tables/kennlinie", 4}}) {
        lut->SetFileName(name);
        DynaFunctionManager().CompileAll();
        EXPECT_TRUE(lut->Valid) << name;
        EXPECT_EQ(lut->Lookup(10), y) << name;
    }
}

TEST_F(LUTTest, RecordListingAndCloneKeepTheSettings)
{
    const TFLSet &set = *TZDLUT::ClassRecordSet();
    EXPECT_EQ(set.Tag, "ZDLUT");
    std::vector<std::string> keys;
    for (const auto &e : set.Entries)
        keys.push_back(e->Key);
    EXPECT_EQ(keys, (std::vector<std::string>{"denom", "showDenom", "position", "size",
                                              "filename", "interpolate", "hideInRun"}));

    using K = TEEKind;
    const TListingDesc &l = *TZDLUT::ClassListing();
    std::vector<K> kinds;
    for (const TEntryDesc &e : l.Entries)
        kinds.push_back(e.Kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::Linie, K::IntPaar,
                                     K::IntPaar, K::Linie, K::DateiOeffnen, K::SubLister, K::Linie,
                                     K::AuswahlFeld, K::Linie, K::AuswahlFeld, K::Linie,
                                     K::Beschreibung, K::Linie}));
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Lookup-Tabelle");
    EXPECT_TRUE(l.Entries[2].HasEntryColor);
    EXPECT_EQ(l.Entries[2].EntryColor, 0xA5F5FAu);
    EXPECT_EQ(l.Entries[7].Caption.Text(), "Tabellendatei");
    EXPECT_EQ(l.Entries[8].Caption.Text(), "Tabellenwerte");
    EXPECT_EQ(l.Entries[10].Caption.Text(), "Zwischenwerte");
    EXPECT_EQ(l.Entries[10].CheckCaption.Text(), "linear interpolieren");
    EXPECT_EQ(l.Entries[12].Caption.Key, "uzdlut.slutonrun");
    EXPECT_EQ(l.Entries[12].CheckCaption.Text(), "ausblenden");
    EXPECT_EQ(l.Entries[14].Height, 320);
    EXPECT_EQ(l.Entries[14].Caption.Key, "uzdlut.slutdescr");
    EXPECT_EQ(l.Entries[14].Caption.Text().substr(0, 15), "Lookup-Tabelle.");

    const std::string path = write("rt.txt", Parabola);
    TZDLUT *lut = table("rund", path, true);
    lut->SetShowDenom(false);
    lut->SetHideInRun(true);
    lut->SetLeft(40);
    lut->SetTop(60);
    const std::string text = set.WriteRecord(static_cast<TZDElement *>(lut));
    EXPECT_NE(text.find("filename \"" + path + "\"\n"), std::string::npos) << text;

    auto *copy = static_cast<TZDLUT *>(lut->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName, path);
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    EXPECT_TRUE(copy->Interpolate);
    EXPECT_FALSE(copy->Valid); // loaded at the next compile
    TZDElement::DestroyInstrument(copy);
    TZDElement::DestroyInstrument(lut);

    LoadProjectText(text);
    ASSERT_EQ(host.list.size(), 1u);
    auto *loaded = dynamic_cast<TZDLUT *>(host.list[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Denom, "rund");
    EXPECT_FALSE(loaded->ShowDenom);
    EXPECT_TRUE(loaded->HideInRun);
    EXPECT_TRUE(loaded->Interpolate);
    EXPECT_EQ(loaded->geometry(), QRect(40, 60, 150, 40));
    EXPECT_EQ(loaded->FileName, path);
    TZDNumericDisp *d = display("rund(#3)");
    DynaFunctionManager().CompileAll();
    ASSERT_TRUE(d->SourceOk);
    EXPECT_EQ(through(d, 15), 250);
}

TEST_F(LUTTest, ALargeTableIsReadWithoutHoldingUpTheWindow)
{
    // Larger than what is read at once: 200 000 rows.
    std::string rows;
    for (int i = 0; i < 200000; ++i)
        rows += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    ASSERT_GT(rows.size(), TZDLUT::LoadInBackgroundAbove);
    write("gross.txt", rows);
    TZDLUT *lut = table("gross", "gross.txt");
    TZDNumericDisp *d = display("gross(#3)");
    DynaFunctionManager().CompileAll();
    // The compile is back before the table is read: it says so, its formulas
    // compile and give NaN meanwhile, and its frame is neither green nor red.
    EXPECT_EQ(lut->Status, "Tabelle wird geladen …");
    EXPECT_TRUE(lut->Loading());
    EXPECT_FALSE(lut->Valid);
    EXPECT_TRUE(d->SourceOk);
    EXPECT_TRUE(std::isnan(lut->Lookup(5)));
    lut->ShowCompileState();
    EXPECT_EQ(lut->FrameShape->PenColor(), Grey);
    EXPECT_EQ(statusCaption(lut), "Wertetabelle: Tabelle wird geladen …");

    QTRY_VERIFY_WITH_TIMEOUT(lut->Valid, 30000);
    EXPECT_FALSE(lut->Loading());
    EXPECT_EQ(lut->Status, "Anforderungen erfüllt.");
    EXPECT_EQ(through(d, 1234.5), 2468);
    EXPECT_EQ(lut->XValues.size(), 200000u);

    // Unchanged on disk, it is not read again at the next compile.
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(lut->Valid);
    EXPECT_FALSE(lut->Loading());
    EXPECT_EQ(through(d, 10), 20);

    // Changed, it is; a bad row found in the background shows as for a small file.
    write("gross.txt", rows + "kaputt\n");
    DynaFunctionManager().CompileAll();
    EXPECT_TRUE(lut->Loading());
    QTRY_VERIFY_WITH_TIMEOUT(!lut->Loading(), 30000);
    EXPECT_FALSE(lut->Valid);
    EXPECT_EQ(lut->Status, "Fehler beim Laden der Datei");
    EXPECT_TRUE(std::isnan(lut->Lookup(5)));
    ShowCompileStateAll();
    EXPECT_EQ(lut->FrameShape->PenColor(), Red);
    HideCompileStateAll();

    // Going while it reads, or read anew before the last read ended, is safe.
    write("gross.txt", rows);
    DynaFunctionManager().CompileAll();
    write("gross.txt", rows + "999999 1\n");
    DynaFunctionManager().CompileAll();
    QTRY_VERIFY_WITH_TIMEOUT(lut->Valid, 30000);
    EXPECT_EQ(lut->XValues.size(), 200001u);
    write("gross.txt", rows);
    DynaFunctionManager().CompileAll();
    TZDElement::DestroyInstrument(lut);
    QCoreApplication::processEvents();
}

TEST_F(LUTTest, TablesBeyondTheRowLimitOrWithEndlessLinesAreRefused)
{
    struct Case
    {
        std::string content;
        size_t limit;
        const char *status;
    };
    const Case cases[] = {
        {"0 0\n1 1\n2 2\n", 3, "Anforderungen erfüllt."},
        {"0 0\n1 1\n2 2\n3 3\n", 3, "Die Tabelle hat mehr als 3 Zeilen."},
        // Rows after the end of the table do not count.
        {"0 0\n1 1\n2 2\n\n3 3\n4 4\n", 3, "Anforderungen erfüllt."},
        {"0 0\n1 " + std::string(5000, '1') + "\n", 10, "Fehler beim Laden der Datei"},
        {"0 0\n1 1" + std::string(1, '\0') + "5\n", 10, "Fehler beim Laden der Datei"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        TZDLUT *lut = table("grenze", write("grenze.txt", c.content));
        lut->RowLimit = c.limit;
        DynaFunctionManager().CompileAll();
        EXPECT_EQ(lut->Status, c.status);
        TZDElement::DestroyInstrument(lut);
    }
    // The file's own cap: ten million rows.
    std::unique_ptr<TZDLUT> fresh(TZDLUT::Create(nullptr));
    EXPECT_EQ(fresh->RowLimit, 10000000u);
}
