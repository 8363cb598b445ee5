// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/uFilePaths.h"
#include "instTestUtil.h"
#include "instruments/uZDPicture.h"

namespace
{
class PictureTest : public InstrumentTest
{
protected:
    // Each test gets its picture listing and record set initialised and a shown 1000 x 800
    // surface; the project path is saved here and restored in TearDown, as one test sets it to the
    // temporary directory.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDPicture::InitListing();
        TZDPicture::InitRecord();
        host.surface.resize(1000, 800);
        host.surface.show();
        m_oldPath = ProjectPath();
        // When the temporary directory could not be made, the test stops here.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        SetProjectPath(m_oldPath);
        InstrumentTest::TearDown();
    }
    // Writes a picture file of this size and colour; returns its full name.
    std::string picture(const QString &name, int w, int h, Qt::GlobalColor color = Qt::red)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        const QString path = dir.filePath(name);
        // Names may include subfolders such as "bilder/", which are created first; QImage::save
        // chooses the file format from the name's suffix.
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(img.save(path)) << StdStr(path);
        return StdStr(path);
    }
    static std::string record(TZDPicture *p)
    {
        // Writes through the TZDElement base pointer, the form the record set takes.
        return TZDPicture::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(p));
    }
    // The colour drawn in the middle of the shown picture area.
    static QColor shownColor(TZDPicture *p)
    {
        // Renders the panel as it is now drawn and reads its middle pixel.
        const QImage shot = p->PicPanel->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
    void receive(const std::string &value)
    {
        // The value is stored for channel 5 and the tick then evaluates each instrument's source,
        // as in a live run.
        Terminal().ReceiveFrame("#5F" + value + ";", nullptr, true);
        Terminal().RefreshTick();
    }

    // Removed together with its files when the fixture ends.
    QTemporaryDir dir;

private:
    std::string m_oldPath;
};
} // namespace

TEST_F(PictureTest, NewPictureDisplay)
{
    auto *p = make<TZDPicture>();
    EXPECT_EQ(p->size(), QSize(200, 200));
    EXPECT_EQ(p->InputKind, ikFormula);
    EXPECT_TRUE(p->CyclicRefresh);
    EXPECT_EQ(p->InitValue, 1);
    EXPECT_EQ(p->Value(), 0);
    EXPECT_EQ(p->ViewMode, TZDPicture::vmFixWidth);
    // The panel lies inside the 6 px frame: 200 - 2 * 6 = 188.
    EXPECT_EQ(p->PicPanel->geometry(), QRect(6, 6, 188, 188));
    EXPECT_EQ(p->NameLabel->pos(), QPoint(4, 2));
    EXPECT_EQ(p->GetFont().Color, 0x00FF00u);
    EXPECT_EQ(p->PicPanel->palette().color(QPalette::Window), ZDColor(0x808080));
    EXPECT_TRUE(p->Image(1)->isVisible());
    EXPECT_FALSE(p->Image(2)->isVisible());

    // Without a value, the first picture shows as soon as it is set.
    p->SetFileName(1, picture("a.png", 50, 50, Qt::blue));
    // The value is still 0, yet picture 1 is shown as soon as its file is set.
    EXPECT_EQ(shownColor(p), QColor(Qt::blue));
}

TEST_F(PictureTest, ValueChoosesThePictureRoundingUpAndZeroHidesInRunMode)
{
    auto *p = make<TZDPicture>();
    p->SetSource("#5");
    p->SetPicQty(3);
    const Qt::GlobalColor colors[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 1; i <= 3; ++i)
        p->SetFileName(i, picture(QString("p%1.png").arg(i), 60, 60, colors[i - 1]));
    // Each file is decoded once, when it is set: switching never reads it again.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(QFile::remove(QStr(p->FileName(i))));
    // Compiled after the source is set, so receive() evaluates "#5".
    DynaFunctionManager().CompileAll();

    struct Case {
        const char *value;
        int picture; // 0: hidden
    };
    // The picture index is the value rounded up: 0,5 and 0,000002 give 1, 2,5 gives 3. Values
    // above the count stop at the last picture (7 gives 3); 0 and negative values hide the
    // instrument in run mode.
    const Case cases[] = {{"0", 0}, {"0,5", 1}, {"1", 1}, {"2", 2},        {"2,5", 3}, {"7", 3},
                          {"0", 0}, {"0", 0},   {"2", 2}, {"0,000002", 1}, {"-4", 0},  {"3", 3}};
    for (const Case &c : cases) {
        receive(c.value);
        EXPECT_EQ(p->isHidden(), c.picture == 0) << c.value;
        EXPECT_EQ(p->HideInRun, c.picture == 0) << c.value;
        if (c.picture == 0) continue;
        EXPECT_EQ(p->ShownIndex, c.picture) << c.value;
        for (int i = 1; i <= TZDPicture::MaxPictures; ++i)
            EXPECT_EQ(p->Image(i)->isVisible(), i == c.picture) << c.value << " image " << i;
        EXPECT_EQ(shownColor(p), QColor(colors[c.picture - 1])) << c.value;
    }

    // In edit mode a value of 0 keeps the instrument visible with picture 1.
    host.editMode = true;
    receive("0");
    EXPECT_FALSE(p->isHidden());
    EXPECT_TRUE(p->HideInRun);
    EXPECT_EQ(p->ShownIndex, 1);
    EXPECT_EQ(shownColor(p), QColor(Qt::red));
}

TEST_F(PictureTest, ViewModesSizePictureAndInstrument)
{
    const std::string wide = picture("wide.png", 400, 200);
    const std::string photo = picture("photo.png", 320, 240);
    struct Case {
        int mode;
        std::string file;
        QSize instrument; // after the picture is set
        QRect image;      // the image control inside the panel
        bool proportional, stretch;
    };
    // FixWidth fits the 400 x 200 picture to an inner width of 188, giving 188 x 94 and an
    // instrument 94 + 12 = 106 high. FixHeight gives 376 x 188 and 388 wide. Orig adds the 12 px
    // of frame to 320 x 240. Fit keeps 200 x 200 and scales the picture inside it; Stretch fills
    // 188 x 188 regardless of ratio.
    const Case cases[] = {
        {TZDPicture::vmFixWidth, wide, {200, 106}, {0, 0, 188, 94}, true, false},
        {TZDPicture::vmOrig, photo, {332, 252}, {0, 0, 320, 240}, false, false},
        {TZDPicture::vmFixHeight, wide, {388, 200}, {0, 0, 376, 188}, true, false},
        {TZDPicture::vmFit, wide, {200, 200}, {0, 0, 188, 94}, true, false},
        {TZDPicture::vmStretch, wide, {200, 200}, {0, 0, 188, 188}, false, true},
    };
    for (const Case &c : cases) {
        auto *p = make<TZDPicture>();
        p->SetViewMode(c.mode);
        p->SetFileName(1, c.file);
        EXPECT_EQ(p->size(), c.instrument) << c.mode;
        EXPECT_EQ(p->Image(1)->geometry(), c.image) << c.mode;
        EXPECT_EQ(p->Image(1)->Proportional(), c.proportional) << c.mode;
        EXPECT_EQ(p->Image(1)->Stretch(), c.stretch) << c.mode;
        // The picture fills its image control.
        EXPECT_EQ(p->Image(1)->DrawRect(), QRect(QPoint(0, 0), c.image.size())) << c.mode;
    }

    // Fixed width keeps the aspect ratio when the width changes.
    auto *p = make<TZDPicture>();
    p->SetFileName(1, wide);
    // Width 312 leaves 300 inside, so the 2:1 picture is 150 high and the instrument 162.
    p->SetWidth(312);
    EXPECT_EQ(p->size(), QSize(312, 162));
    // Changing the mode later resizes at once.
    p->SetViewMode(TZDPicture::vmOrig);
    // vmOrig resizes to the picture's 400 x 200 plus the frame.
    EXPECT_EQ(p->size(), QSize(412, 212));
}

// Sizes derived from a picture's aspect ratio round halves to the even neighbour, as
// every other instrument does: 94.5 gives 94, 95.5 gives 96.
TEST_F(PictureTest, DerivedSizesRoundHalvesToEven)
{
    const std::string wide = picture("wide.png", 400, 200);
    const std::string tall = picture("tall.png", 200, 400);
    struct Case {
        int mode;
        std::string file;
        QSize set;        // the size given after the picture
        QSize instrument; // the size it keeps
        QSize image;      // the image control inside the panel
    };
    const Case cases[] = {
        {TZDPicture::vmFixWidth, wide, {201, 200}, {201, 106}, {189, 94}},
        {TZDPicture::vmFixWidth, wide, {203, 200}, {203, 108}, {191, 96}},
        {TZDPicture::vmFixHeight, tall, {200, 201}, {106, 201}, {94, 189}},
        {TZDPicture::vmFixHeight, tall, {200, 203}, {108, 203}, {96, 191}},
        {TZDPicture::vmFit, wide, {201, 250}, {201, 250}, {189, 94}},
        {TZDPicture::vmFit, wide, {203, 250}, {203, 250}, {191, 96}},
        {TZDPicture::vmFit, tall, {250, 201}, {250, 201}, {94, 189}},
        {TZDPicture::vmFit, tall, {250, 203}, {250, 203}, {96, 191}},
    };
    for (const Case &c : cases) {
        auto *p = make<TZDPicture>();
        p->SetViewMode(c.mode);
        p->SetFileName(1, c.file);
        // FixHeight derives the width from a set height, the other modes the height from a set
        // width; Fit also gets a height, which it keeps, so only its image follows the ratio.
        if (c.mode == TZDPicture::vmFixHeight)
            p->SetHeight(c.set.height());
        else
            p->SetWidth(c.set.width());
        if (c.mode == TZDPicture::vmFit)
            p->SetHeight(c.set.height());
        const std::string what = std::to_string(c.mode) + " " + std::to_string(c.set.width()) +
                                 "x" + std::to_string(c.set.height());
        EXPECT_EQ(p->size(), c.instrument) << what;
        EXPECT_EQ(p->Image(1)->size(), c.image) << what;
    }
}

TEST_F(PictureTest, SizeFieldsFollowTheViewMode)
{
    auto *p = make<TZDPicture>();
    const TListingDesc &l = *TZDPicture::ClassListing();
    // Entry 8 is the size pair; entry 7 before it is the position.
    const TEntryDesc &size = l.Entries[8];
    ASSERT_EQ(size.Kind, TEEKind::IntPaar);
    const void *obj = static_cast<TZDElement *>(p);
    struct Case {
        int mode;
        bool width, height;
    };
    const Case cases[] = {{TZDPicture::vmFit, true, true},
                          {TZDPicture::vmStretch, true, true},
                          {TZDPicture::vmFixWidth, true, false},
                          {TZDPicture::vmFixHeight, false, true},
                          {TZDPicture::vmOrig, false, false}};
    for (const Case &c : cases) {
        p->SetViewMode(c.mode);
        // Each field is enabled only where the mode leaves that side to the user: Orig takes both
        // from the file, FixWidth the height, FixHeight the width.
        EXPECT_EQ(size.Enabled1(obj), c.width) << c.mode;
        EXPECT_EQ(size.Enabled2(obj), c.height) << c.mode;
    }
}

TEST_F(PictureTest, UnloadableFilesLeaveAnEmptyAreaAndLoadingGoesOn)
{
    QFile broken(dir.filePath("kaputt.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n not really a picture");
    broken.close();
    const std::string good = picture("gut.png", 100, 50);

    // Loaded from a project: the broken and missing pictures, then a good one.
    auto rec = [](const char *name, const std::string &file) {
        // A record holding a name and its first picture file.
        return "ZDPICTURE\ndenom \"" + std::string(name) + "\"\npicFile1 \"" + file + "\"\n";
    };
    const std::string text = rec("A", StdStr(dir.filePath("fehlt.png")))
                             + rec("B", StdStr(broken.fileName())) + rec("C", good);
    // Loading goes on past the missing and broken files and gives back an empty result.
    ASSERT_TRUE(LoadProjectText(text).empty());
    ASSERT_EQ(host.list.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        auto *p = static_cast<TZDPicture *>(host.list[static_cast<size_t>(i)]);
        EXPECT_FALSE(p->Image(1)->HasPicture()) << i;
        EXPECT_EQ(p->size(), QSize(200, 200)) << i; // the size rules do nothing
        // With no picture the panel shows its grey background colour.
        EXPECT_EQ(shownColor(p), ZDColor(0x808080)) << i;
        // The file name stays in the record although nothing was loaded.
        EXPECT_NE(record(p).find("picFile1"), std::string::npos); // the name is kept
    }
    auto *c = static_cast<TZDPicture *>(host.list[2]);
    EXPECT_TRUE(c->Image(1)->HasPicture());
    EXPECT_EQ(c->size(), QSize(200, 106));
}

// Twenty files of 5600 x 5600 pixels (a few hundred KB each, one colour) would hold
// 125 MB each decoded whole; shown in 188 x 188 pixels they hold that much only.
TEST_F(PictureTest, LargePicturesAreHeldAtTheSizeTheyAreShown)
{
    const std::string big = picture("gross.png", 5600, 5600, Qt::green);
    // A one-colour picture compresses well, so the file is small while its decoded size is large.
    ASSERT_LT(QFileInfo(QStr(big)).size(), 1024 * 1024);
    constexpr int Count = 20;
    std::vector<TZDPicture *> shown;
    for (int i = 0; i < Count; ++i) {
        const QString copy = dir.filePath(QString("gross%1.png").arg(i));
        // Each instrument gets its own copy, so each has its own file name.
        ASSERT_TRUE(QFile::copy(QStr(big), copy));
        auto *p = make<TZDPicture>();
        p->move(i * 10, i * 10);
        p->SetFileName(1, StdStr(copy));
        p->show();
        shown.push_back(p);
    }
    auto heldBytes = [&] {
        qint64 sum = 0;
        for (TZDPicture *p : shown)
            for (int i = 1; i <= TZDPicture::MaxPictures; ++i)
                sum += p->Image(i)->HeldBytes();
        return sum;
    };
    for (TZDPicture *p : shown) {
        SCOPED_TRACE(p->FileName(1));
        EXPECT_EQ(shownColor(p), QColor(Qt::green));
        // PictureSize gives the size of the file, DecodedSize the size actually held, which is the
        // 188 x 188 panel; at 4 bytes per pixel that is at most 188 * 188 * 4 bytes each.
        EXPECT_EQ(p->Image(1)->PictureSize(), QSize(5600, 5600)); // the sizes follow the file
        EXPECT_EQ(p->size(), QSize(200, 200));
        EXPECT_EQ(p->Image(1)->DecodedSize(), QSize(188, 188));
        EXPECT_LE(p->Image(1)->HeldBytes(), 188 * 188 * 4);
    }
    EXPECT_LE(heldBytes(), Count * 188 * 188 * 4);
    // The shared picture cache stays under its limit as well.
    EXPECT_LE(PictureCacheBytes(), PictureCacheLimit);

    // Grown, each is decoded again at its new size; five of them pass the cache's
    // limit, which keeps the recent ones only.
    constexpr int Grown = 5;
    for (int i = 0; i < Grown; ++i) {
        TZDPicture *p = shown[static_cast<size_t>(i)];
        // Width 2012 leaves 2000 inside, and a square picture in FixWidth makes the height 2012
        // too; each grown picture is then held at 2000 x 2000, 16 000 000 bytes.
        p->SetWidth(2012);
        ASSERT_EQ(p->size(), QSize(2012, 2012));
        SCOPED_TRACE(p->FileName(1));
        EXPECT_EQ(shownColor(p), QColor(Qt::green));
        EXPECT_EQ(p->Image(1)->DecodedSize(), QSize(2000, 2000));
        EXPECT_LE(PictureCacheBytes(), PictureCacheLimit);
    }
    // The instruments together hold more than the cache limit while the cache itself stays within
    // it.
    EXPECT_GT(heldBytes(), PictureCacheLimit);
    // Upper bound: five grown pictures plus fifteen still at 188 x 188.
    EXPECT_LE(heldBytes(), Grown * 2000 * 2000 * 4 + (Count - Grown) * 188 * 188 * 4);

    // A picture shown larger than the limit is still shown, only not kept.
    TZDPicture *orig = shown.front();
    // vmOrig gives 5600 + 12 = 5612 each way.
    orig->SetViewMode(TZDPicture::vmOrig);
    EXPECT_EQ(orig->size(), QSize(5612, 5612));
    // A grab of a 10 x 10 area near the image's bottom-right corner shows that the whole picture
    // is drawn.
    const QImage corner = orig->Image(1)->grab(QRect(5590, 5590, 10, 10)).toImage();
    EXPECT_EQ(corner.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(orig->Image(1)->DecodedSize(), QSize(5600, 5600));
    EXPECT_LE(PictureCacheBytes(), PictureCacheLimit);
}

// A stretched picture is decoded at the size of its area, the aspect ratio given up;
// a picture shown again at a size it had is not read from its file once more.
TEST_F(PictureTest, PicturesAreDecodedAtTheirShownShapeAndLookRight)
{
    // Left half red, right half blue.
    QImage img(800, 400, QImage::Format_RGB32);
    // A squashed or cropped picture shows up as the wrong colour at a quarter and at three
    // quarters of the width.
    img.fill(Qt::red);
    for (int y = 0; y < 400; ++y)
        for (int x = 400; x < 800; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    const QString file = dir.filePath("halb.png");
    ASSERT_TRUE(img.save(file));

    struct Case {
        int mode;
        QSize instrument;
        QSize decoded;
    };
    // The decoded size follows each mode: FixWidth and Fit give 188 x 94, FixHeight 376 x 188,
    // Stretch the whole 188 x 188 at the cost of the ratio, and Orig the file's 800 x 400 inside
    // an 812 x 412 instrument.
    const Case cases[] = {
        {TZDPicture::vmFixWidth, {200, 106}, {188, 94}},
        {TZDPicture::vmFixHeight, {388, 200}, {376, 188}},
        {TZDPicture::vmFit, {200, 200}, {188, 94}},
        {TZDPicture::vmStretch, {200, 200}, {188, 188}},
        {TZDPicture::vmOrig, {812, 412}, {800, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        auto *p = make<TZDPicture>();
        p->SetViewMode(c.mode);
        p->SetFileName(1, StdStr(file));
        p->show();
        EXPECT_EQ(p->size(), c.instrument);
        const QImage shot = p->PicPanel->grab().toImage();
        EXPECT_EQ(p->Image(1)->DecodedSize(), c.decoded);
        const QSize d = c.decoded;
        // The image sits at 0,0 in the panel, so the points are taken from the decoded size.
        EXPECT_EQ(shot.pixelColor(d.width() / 4, d.height() / 2), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(d.width() * 3 / 4, d.height() / 2), QColor(Qt::blue));
        // Removed at once, so the twenty instruments of different sizes are never all alive at the
        // same time.
        TZDElement::DestroyInstrument(p);
    }

    // Each size once: with the file gone, sizes shown before still come from the
    // cache, and a new size scales what the instrument holds.
    auto *p = make<TZDPicture>();
    p->SetViewMode(TZDPicture::vmStretch);
    p->SetFileName(1, StdStr(file));
    p->show();
    p->PicPanel->grab();
    p->SetWidth(300);
    p->PicPanel->grab();
    // Width 300 leaves 288 inside in Stretch mode.
    EXPECT_EQ(p->Image(1)->DecodedSize(), QSize(288, 188));
    ASSERT_TRUE(QFile::remove(file));
    // The file is gone, so 188 x 188, a size shown before, can come only from the cache.
    p->SetWidth(200);
    p->PicPanel->grab();
    EXPECT_EQ(p->Image(1)->DecodedSize(), QSize(188, 188));
    p->SetWidth(250);
    const QImage shot = p->PicPanel->grab().toImage();
    // At 238 x 188, a size not shown before, the picture is scaled from what the instrument holds;
    // x 50 is in the red half and x 200 in the blue, since the split lies at 119.
    EXPECT_EQ(p->Image(1)->DecodedSize(), QSize(238, 188));
    EXPECT_EQ(shot.pixelColor(50, 94), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(200, 94), QColor(Qt::blue));
}

TEST_F(PictureTest, FormatsAndRelativeNamesInTheProjectDirectory)
{
    picture("rot.png", 30, 20);
    picture("bilder/gruen.bmp", 40, 20, Qt::green);
    picture("bilder/blau.jpg", 50, 20, Qt::blue);
    const std::string absolute = picture("anderswo/gelb.png", 60, 20, Qt::yellow);
    // The path ends in "/"; the relative names are resolved against it.
    SetProjectPath(StdStr(dir.path()) + "/");

    auto *p = make<TZDPicture>();
    p->SetViewMode(TZDPicture::vmOrig);
    p->SetPicQty(4);
    const std::string names[] = {"rot.png", "bilder/gruen.bmp", "bilder/blau.jpg", absolute};
    for (int i = 1; i <= 4; ++i)
        p->SetFileName(i, names[i - 1]);
    const int widths[] = {30, 40, 50, 60};
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(p->Image(i)->HasPicture()) << names[i - 1];
        EXPECT_EQ(p->Image(i)->PictureSize(), QSize(widths[i - 1], 20)) << names[i - 1];
        // The name is kept as typed, not expanded to a full path.
        EXPECT_EQ(p->FileName(i), names[i - 1]); // kept as typed
    }
    // Through a record as well, with the names as they were written.
    ASSERT_TRUE(LoadProjectText(record(p)).empty());
    auto *copy = static_cast<TZDPicture *>(host.list.back());
    ASSERT_NE(copy, p);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(copy->Image(i)->HasPicture()) << names[i - 1];
    p->SetInitValue(3); // the panel's "Anfangswert" switches at once
    // An init value of 3 shows picture 3 at once; its 50 x 20 plus the frame gives 62 x 32.
    EXPECT_EQ(p->ShownIndex, 3);
    EXPECT_EQ(p->size(), QSize(62, 32));
}

TEST_F(PictureTest, PictureCountDecidesWhatIsShownAndWritten)
{
    auto *p = make<TZDPicture>();
    const TListingDesc &l = *TZDPicture::ClassListing();
    const void *obj = static_cast<TZDElement *>(p);
    auto shownFiles = [&] {
        int n = 0;
        for (const TEntryDesc &e : l.Entries)
            if (e.Kind == TEEKind::BildDatei && (!e.Visible || e.Visible(obj))) ++n;
        return n;
    };
    auto writtenFiles = [&] {
        const std::string rec = record(p);
        int n = 0;
        for (size_t at = rec.find("picFile"); at != std::string::npos;
             at = rec.find("picFile", at + 1))
            ++n;
        return n;
    };
    struct Case {
        int set, count;
    };
    // The count is clamped to 1 to 10: 0 and -3 give 1, 15 gives 10. The listing shows and the
    // record writes exactly that many file fields.
    for (const Case c : {Case{0, 1}, Case{15, 10}, Case{4, 4}, Case{1, 1}, Case{-3, 1}}) {
        p->SetPicQty(c.set);
        EXPECT_EQ(p->GetPicQty(), c.count) << c.set;
        EXPECT_EQ(shownFiles(), c.count) << c.set;
        EXPECT_EQ(writtenFiles(), c.count) << c.set;
    }
    p->SetPicQty(4);
    const std::string rec = record(p);
    // Files not set are written as empty strings, and "init" follows the last file written.
    EXPECT_NE(rec.find("picFile4 \"\"\ninit 1\n"), std::string::npos) << rec;
    // Another instrument with fewer pictures writes fewer keys.
    auto *q = make<TZDPicture>();
    // A new instrument has one picture, so it writes no picFile2 while p still writes four.
    EXPECT_EQ(record(q).find("picFile2"), std::string::npos);
    EXPECT_NE(record(p).find("picFile4"), std::string::npos);
}

TEST_F(PictureTest, RecordRoundTripsEveryKey)
{
    std::vector<std::string> keys;
    for (const auto &e : TZDPicture::ClassRecordSet()->Entries)
        keys.push_back(e->Key);
    std::vector<std::string> expected = {"denom",    "source",   "showDenom", "showSource",
                                         "viewMode", "position", "size",      "picQty"};
    for (int i = 1; i <= 10; ++i)
        expected.push_back("picFile" + std::to_string(i));
    expected.insert(expected.end(), {"init", "font", "frameColor", "framewidth"});
    EXPECT_EQ(keys, expected);

    auto *p = make<TZDPicture>();
    p->SetDenom("Ventil");
    p->SetSource("#3/50");
    p->SetShowDenom(true);
    p->SetShowSource(true);
    p->SetViewMode(TZDPicture::vmStretch);
    p->SetLeft(12);
    p->SetTop(34);
    p->SetWidth(150);
    p->SetHeight(120);
    p->SetPicQty(10);
    for (int i = 1; i <= 10; ++i)
        p->SetFileName(i, "bild" + std::to_string(i) + ".png");
    p->SetInitValue(2.5);
    p->SetFont({"DejaVu Sans", 8, 0x00FFFF, true, false, true, false});
    p->SetFrameColor(0x112233);
    p->SetFrameWidth(4);
    // The caption joins the name and "=" with the source.
    EXPECT_EQ(StdStr(p->NameLabel->text()), "Ventil=#3/50");

    const std::string rec = record(p);
    // The record begins with the tag and header lines; the view mode is written as a word.
    EXPECT_EQ(rec.substr(0, rec.find("position")),
              "ZDPICTURE\ndenom \"Ventil\"\nsource \"#3/50\"\nshowDenom true\nshowSource true\n"
              "viewMode stretch\n");
    // The init value is written with a decimal comma.
    EXPECT_NE(rec.find("picFile10 \"bild10.png\"\ninit 2,5\n"), std::string::npos) << rec;
    // The picture instrument writes no background colour key.
    EXPECT_EQ(rec.find("bckGndColor"), std::string::npos);

    ASSERT_TRUE(LoadProjectText(rec).empty());
    ASSERT_EQ(host.list.size(), 2u);
    auto *q = static_cast<TZDPicture *>(host.list[1]);
    // Loading and writing again gives the same text, and the loaded instrument starts at its init
    // value.
    EXPECT_EQ(record(q), rec);
    EXPECT_EQ(q->Value(), 2.5);
    auto *clone = static_cast<TZDPicture *>(p->Clone());
    const std::string cloned = record(clone); // everything but the position
    // A clone differs only in position, so the records match from "size" on.
    EXPECT_EQ(cloned.substr(cloned.find("size")), rec.substr(rec.find("size")));
}

TEST_F(PictureTest, CaptionAndListing)
{
    auto *p = make<TZDPicture>();
    p->SetDenom("Tank");
    p->SetSource("#4");
    struct Case {
        bool denom, source;
        const char *caption;
    };
    for (const Case &c : {Case{true, true, "Tank=#4"}, Case{true, false, "Tank"},
                          Case{false, true, "=#4"}, Case{false, false, ""}}) {
        p->SetShowDenom(c.denom);
        p->SetShowSource(c.source);
        // Without a name the source still keeps its "=" in front.
        EXPECT_EQ(StdStr(p->NameLabel->text()), c.caption);
    }

    using K = TEEKind;
    std::vector<K> expected = {K::Titel,   K::Linie,      K::ZeichenUAuswahl, K::EingangUAuswahl,
                               K::Linie,   K::Auswahlbox, K::Linie,           K::IntPaar,
                               K::IntPaar, K::Linie,      K::IntFeld};
    expected.insert(expected.end(), 10, K::BildDatei);
    expected.insert(expected.end(), {K::Linie, K::RealFeld, K::Linie, K::Font, K::Farbe,
                                     K::IntFeld, K::Linie, K::Beschreibung, K::Linie});
    const TListingDesc &l = *TZDPicture::ClassListing();
    std::vector<K> kinds;
    for (const TEntryDesc &e : l.Entries)
        kinds.push_back(e.Kind);
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(l.Entries[0].Caption.Text(), "Bildanzeige");
    // The view mode box offers five items, the last being the original size.
    EXPECT_EQ(l.Entries[5].Items.size(), 5u);
    EXPECT_EQ(l.Entries[5].Items[4].Text(), "Originalgröße");
    EXPECT_EQ(l.Entries[10].Caption.Text(), "Anzahl Bilder");
    for (int i = 1; i <= 10; ++i) {
        // Entries 11 to 20 are the indexed picture file fields, numbered 1 to 10.
        const TEntryDesc &e = l.Entries[static_cast<size_t>(10 + i)];
        EXPECT_EQ(e.Caption.Text(), "Bilddatei (=" + std::to_string(i) + ")");
        EXPECT_TRUE(e.Indexed);
        EXPECT_EQ(e.Index, i);
    }
    // Entry 28 is the description.
    EXPECT_EQ(l.Entries[28].Height, 220);
}
