// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "instruments/uZDClasses.h"
#include "projectFixture.h"

using Project = ProjectFixture;

namespace {

// Where two pictures of one instrument first differ, or an empty text if they agree.
std::string firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) +
               " against " + std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                       QColor(a.pixel(x, y)).name().toStdString() + " against " +
                       QColor(b.pixel(x, y)).name().toStdString();
    return {};
}

QImage shot(QWidget *w)
{
    QApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// What the user sees of a new instrument is what the project file brings back: for
// every kind the ribbon offers, a new instrument and the same one saved and reopened
// draw the same pixels.
TEST_F(Project, NewInstrumentLooksAsAfterSaveAndReload)
{
    ASSERT_EQ(ZDClasses().size(), 19u);
    for (const TZDClassInfo &c : ZDClasses()) {
        c.InitListing();
        c.InitRecord();
    }
    window->show();
    const std::unique_ptr<QWidget, void (*)(QWidget *)> hideAtEnd(window,
                                                                 [](QWidget *w) { w->hide(); });
    // Pictures of a mismatch stay for a look after the test; otherwise the folder goes.
    QTemporaryDir shots(QDir::temp().filePath("zandrel-roundtrip-XXXXXX"));

    for (const TZDClassInfo &c : ZDClasses()) {
        answer = TFileHandling::TSaveAnswer::Discard;
        files->NewProject();
        TZDElement *fresh = c.Create();
        ASSERT_NE(fresh, nullptr) << c.ClassName;
        const QImage before = shot(fresh);

        saveName = path((std::string(c.ClassName) + ".zand").c_str());
        files->SaveCurrent();
        ASSERT_EQ(ProjectFile(), saveName) << c.ClassName;
        files->NewProject();
        openName = saveName;
        files->OpenProject();
        ASSERT_TRUE(errors.empty()) << c.ClassName << ": " << errors.front();
        const std::vector<TZDElement *> loaded = Sheets().SheetList[0]->Instruments;
        ASSERT_EQ(loaded.size(), 1u) << c.ClassName;
        const QImage after = shot(loaded[0]);

        const std::string diff = firstDifference(before, after);
        if (!diff.empty()) {
            const QString stem = shots.filePath(QString::fromLatin1(c.ClassName));
            before.save(stem + "-new.png");
            after.save(stem + "-reloaded.png");
            shots.setAutoRemove(false);
        }
        EXPECT_EQ(diff, "") << c.ClassName << " differs after save and reload; pictures in "
                            << shots.path().toStdString();
    }
}

// The exact text of a project is what other copies of the program and the user's
// version control see: a project with every kind, fresh and in the states that
// write extra entries (all LED colours, several pictures, switch positions and
// curves, second formulas, button modes), is written byte for byte as before.
// ZD_WRITE_GOLDEN=1 writes the expected files from the program as it is.
TEST_F(Project, ProjectsOfEveryKindAreWrittenByteForByteAsBefore)
{
    for (const TZDClassInfo &c : ZDClasses()) {
        c.InitListing();
        c.InitRecord();
    }
    const std::string data = ZD_FILES_DATA;
    const bool write = qEnvironmentVariableIsSet("ZD_WRITE_GOLDEN");

    // Every kind as the ribbon creates it.
    files->NewProject();
    for (const TZDClassInfo &c : ZDClasses())
        ASSERT_NE(c.Create(), nullptr) << c.ClassName;
    saveName = path("fresh.zand");
    files->SaveCurrent();
    if (write)
        std::filesystem::copy_file(saveName, data + "/every-kind-fresh.zand",
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(readFile(saveName), readFile(data + "/every-kind-fresh.zand"));

    // Every kind in the states that write more, read and written again (to a copy,
    // since saving goes to the file the project came from).
    const std::string states = data + "/every-kind-states.zand";
    files->NewProject();
    openName = path("states.zand");
    std::filesystem::copy_file(states, openName);
    files->OpenProject();
    ASSERT_TRUE(errors.empty()) << errors.front();
    files->SaveCurrent();
    if (write)
        std::filesystem::copy_file(openName, states,
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(readFile(openName), readFile(states));
}
