// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QTemporaryDir>

#include "instruments/uZDNumericDisp.h"
#include "sheetTestUtil.h"

namespace {
// Each test works on the background of the first sheet, and its pictures are written into a
// temporary folder that lives as long as the fixture.
class BackgroundTest : public SheetTest
{
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        // The pictures are saved into this folder, so nothing below can run without it.
        ASSERT_TRUE(dir.isValid());
        bg = sheets()[0]->Background.get();
    }
    // A picture file of the given size, left half red, right half blue.
    std::string picture(int w, int h, const char *name = "pic.png")
    {
        // Columns from w / 2 onward are blue and the rest red; for w = 1000 the change comes at
        // column 500.
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x)
                img.setPixel(x, y, qRgb(0, 0, 255));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path.toStdString();
    }

    QTemporaryDir dir;
    TSheetBckgnd *bg = nullptr;
};
} // namespace

TEST_F(BackgroundTest, Defaults)
{
    // Freshly built, with no picture: the size pair starts at the primary screen's size.
    EXPECT_EQ(bg->bckColor, 0xE9DCD1u);
    EXPECT_EQ(bg->editColor, 0xD2EAECu);
    EXPECT_EQ(bg->picMode, fixWidth);
    EXPECT_TRUE(bg->picFile.empty());
    EXPECT_EQ(QSize(bg->picWidth, bg->picHeight), QGuiApplication::primaryScreen()->size());
    EXPECT_TRUE(bg->Picture.isNull());
    EXPECT_EQ(bg->Sheet, sheets()[0]);
}

// A 400 x 300 picture (aspect 4:3) with the stored size 200 x 100: fixing the width gives 200 x
// 150, fixing the height gives 100 * 4 / 3 = 133.3, so 133 x 100, stretch takes both stored values
// and orig ignores them.
TEST_F(BackgroundTest, PictureModesScaleThePicture)
{
    bg->SetPicWidth(200);
    bg->SetPicHeight(100);
    bg->SetPicFile(picture(400, 300));
    ASSERT_FALSE(bg->Picture.isNull());
    struct Case
    {
        TPicMode mode;
        QSize drawn;
        int pairW, pairH;
        bool enW, enH;
    };
    // The pair enable flags show which stored size each mode uses, and in orig mode the pair
    // reports the picture's own size.
    const Case cases[] = {
        {fixWidth, {200, 150}, 200, 150, true, false},
        {stretch, {200, 100}, 200, 100, true, true},
        {fixHeight, {133, 100}, 133, 100, false, true},
        {orig, {400, 300}, 400, 300, false, false},
    };
    for (const Case &c : cases) {
        bg->SetPicMode(c.mode);
        EXPECT_EQ(QSize(bg->DrawWidth, bg->DrawHeight), c.drawn) << c.mode;
        EXPECT_EQ(bg->Bitmap.size(), c.drawn) << c.mode;
        EXPECT_EQ(bg->GetPairWidth(), c.pairW) << c.mode;
        EXPECT_EQ(bg->GetPairHeight(), c.pairH) << c.mode;
        EXPECT_EQ(bg->PairWidthEnabled(), c.enW) << c.mode;
        EXPECT_EQ(bg->PairHeightEnabled(), c.enH) << c.mode;
    }
    // The stored sizes survive the original-size mode.
    EXPECT_EQ(bg->picWidth, 200);
    EXPECT_EQ(bg->picHeight, 100);
}

TEST_F(BackgroundTest, RoundingIsToNearestWithTiesToEven)
{
    bg->SetPicMode(fixHeight);
    bg->SetPicHeight(3);
    bg->SetPicFile(picture(3, 2)); // aspect 1.5: 4.5 becomes 4
    EXPECT_EQ(bg->DrawWidth, 4);
    bg->SetPicHeight(5); // 7.5 becomes 8
    EXPECT_EQ(bg->DrawWidth, 8);
}

// A width or height above 9000 leaves the stored value as it was (here still the screen width);
// 9000 itself is taken.
TEST_F(BackgroundTest, SizesAbove9000AreIgnored)
{
    bg->SetPicFile(picture(40, 30));
    bg->SetPicMode(stretch);
    bg->SetPairWidth(9001);
    EXPECT_EQ(bg->picWidth, QGuiApplication::primaryScreen()->size().width());
    bg->SetPairWidth(90);
    bg->SetPairHeight(9001);
    bg->SetPairHeight(60);
    EXPECT_EQ(QSize(bg->DrawWidth, bg->DrawHeight), QSize(90, 60));
    bg->SetPairWidth(9000);
    EXPECT_EQ(bg->picWidth, 9000);
}

// The path is kept although no file is there, and the listing refresh hook still runs exactly
// once.
TEST_F(BackgroundTest, MissingPictureIsSilentAndKeepsThePath)
{
    int refreshes = 0;
    SetListingRefreshHook([&] { ++refreshes; });
    bg->SetPicFile(dir.filePath("missing.png").toStdString());
    EXPECT_TRUE(bg->Picture.isNull());
    EXPECT_TRUE(bg->Bitmap.isNull());
    EXPECT_EQ(bg->picFile, dir.filePath("missing.png").toStdString());
    EXPECT_EQ(refreshes, 1);
    SetListingRefreshHook({});
}

TEST_F(BackgroundTest, SheetPaintsColourAndClipsThePicture)
{
    TSheet *sheet = sheets()[0];
    // The picture is drawn at its own size of 1000 x 100, and the instrument at 1200 widens the
    // surface past the client area, so the pixels at client + 5 and below row 100 show the sheet
    // colour.
    bg->SetBckColor(0x00FF00); // lime
    bg->SetPicMode(orig);
    bg->SetPicFile(picture(1000, 100)); // wider than the 800 pixel sheet
    // An instrument far right makes the surface wider than the client area.
    auto *d = TZDNumericDisp::CreateOnActiveSheet();
    d->SetLeft(1200);
    sheet->UpdateScrollRange();
    QCoreApplication::processEvents();
    const QImage img = sheet->Surface()->grab().toImage();
    const int client = sheet->viewport()->width();
    ASSERT_GT(img.width(), client);
    EXPECT_EQ(QColor(img.pixel(10, 10)), QColor(255, 0, 0));       // picture, left half
    EXPECT_EQ(QColor(img.pixel(client - 2, 10)), QColor(0, 0, 255)); // picture, right half
    EXPECT_EQ(QColor(img.pixel(client + 5, 10)), QColor(0, 255, 0)); // clipped: sheet colour
    EXPECT_EQ(QColor(img.pixel(10, 150)), QColor(0, 255, 0));        // below the picture
}

// Changing the edit colour also colours the active tab; Reset brings the picture, its path, the
// edit colour and the tab colour back to their defaults.
TEST_F(BackgroundTest, ResetRestoresDefaultsAndTheTabColour)
{
    bg->SetPicFile(picture(10, 10));
    bg->SetEditColor(0x010203);
    EXPECT_EQ(strip().ActiveColor, 0x010203u);
    bg->Reset();
    EXPECT_TRUE(bg->Picture.isNull());
    EXPECT_TRUE(bg->Bitmap.isNull());
    EXPECT_TRUE(bg->picFile.empty());
    EXPECT_EQ(bg->editColor, 0xD2EAECu);
    EXPECT_EQ(strip().ActiveColor, 0xD2EAECu);
}

TEST_F(BackgroundTest, ListingDescribesTheBackgroundEntries)
{
    const TListingDesc *l = TSheetBckgnd::ClassListing();
    ASSERT_NE(l, nullptr);
    using K = TEEKind;
    std::vector<K> kinds;
    for (const TEntryDesc &e : l->Entries)
        kinds.push_back(e.Kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::Titel, K::Linie, K::Farbe, K::Farbe, K::Linie,
                                     K::Auswahlbox, K::IntPaar, K::BildDatei, K::Linie,
                                     K::Beschreibung, K::Linie}));
    // Index 5 is the picture-mode choice box, index 6 the width and height pair and index 9 the
    // description.
    const TEntryDesc &mode = l->Entries[5];
    ASSERT_EQ(mode.Items.size(), 4u);
    EXPECT_EQ(mode.Items[3].Text(), "Originalgröße");
    EXPECT_EQ(l->Entries[9].Height, 80);

    // Through the bound operations, as the property panel will call them.
    bg->SetPicFile(picture(400, 300));
    bg->SetPicWidth(200);
    // The choice box's index is set from the TPicMode value, as the panel would.
    mode.SetIndex(bg, orig);
    const TEntryDesc &pair = l->Entries[6];
    EXPECT_FALSE(pair.Enabled1(bg));
    EXPECT_FALSE(pair.Enabled2(bg));
    EXPECT_EQ(pair.GetInt1(bg), 400);
    EXPECT_EQ(pair.GetInt2(bg), 300);
    // Back in fixWidth, the pair's width is enabled again and the height is derived from the
    // stored width 200: 200 * 300 / 400 = 150.
    mode.SetIndex(bg, fixWidth);
    EXPECT_TRUE(pair.Enabled1(bg));
    EXPECT_EQ(pair.GetInt2(bg), 150);
}
