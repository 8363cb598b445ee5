// SPDX-License-Identifier: GPL-3.0-or-later
// The list of projects used last as the settings file keeps it.

#include <QDir>
#include <QSignalSpy>
#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>

#include "app/uSettings.h"
#include "scratchConfig.h"

namespace {

// Creates the settings file's directory (the path up to its last '/') before writing, and writes
// in binary mode so that text such as "\r\n" reaches the file byte for byte.
void writeSettings(const std::string &text)
{
    const std::string path = SettingsFilePath();
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole settings file as raw bytes; when the file cannot be opened the stream reads
// nothing and the result is an empty string.
std::string readSettings()
{
    std::ifstream in(SettingsFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(RecentProjects, ReadsBackOnlyWhatItCanUse)
{
    struct TCase
    {
        const char *What;
        std::string File;
        QStringList Expected;
    } const cases[] = {
        {"no file", "", {}},
        {"in order", "recentProject=/p/a.zand\nrecentProject=/p/b.zand\n",
         {"/p/a.zand", "/p/b.zand"}},
        {"relative, empty, other keys and broken lines are skipped",
         "recentProject=a.zand\nrecentProject=\nrecentProjectX=/p/x.zand\ngrid=10\n"
         "Unsinn\nrecentProject=/p/c.zand\r\n",
         {"/p/c.zand"}},
        {"control characters and broken UTF-8 are skipped",
         "recentProject=/p/\x01.zand\nrecentProject=/p/\xff\xfe.zand\nrecentProject=/p/ä.zand\n",
         {"/p/ä.zand"}},
        {"a repeated name counts once, also written another way",
         "recentProject=/p/a.zand\nrecentProject=/p/./a.zand\nrecentProject=/p/b.zand\n",
         {"/p/a.zand", "/p/b.zand"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        ScratchConfig config;
        // An empty File string means no settings file is written at all, which is how the "no
        // file" case gets an empty list.
        if (!c.File.empty())
            writeSettings(c.File);
        TRecentProjects recent;
        recent.Load();
        EXPECT_EQ(recent.Entries(), c.Expected);
    }
}

TEST(RecentProjects, KeepsTenAndTheOtherSettings)
{
    ScratchConfig config;
    std::string text = "grid=10\n";
    for (int i = 0; i < 15; ++i)
        text += "recentProject=/p/" + std::to_string(i) + ".zand\n";
    writeSettings(text);
    TRecentProjects recent;
    recent.Load();
    // Fifteen entries are written but only the first MaxEntries are kept in file order, so the
    // list runs from 0 to 9.
    ASSERT_EQ(recent.Entries().size(), TRecentProjects::MaxEntries);
    EXPECT_EQ(recent.Entries().front(), "/p/0.zand");
    EXPECT_EQ(recent.Entries().back(), "/p/9.zand");

    QSignalSpy changed(&recent, &TRecentProjects::Changed);
    // Adding a name already in the list moves it to the front, and adding a new one pushes out the
    // last. From 0..9 this gives 5,0,1,2,3,4,6,7,8,9 and then neu,5,0,1,2,3,4,6,7,8, so back() is
    // 8. Each Add emits Changed once, hence the count of 2.
    recent.Add("/p/5.zand");
    recent.Add("/p/neu.zand");
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(recent.Entries().size(), TRecentProjects::MaxEntries);
    EXPECT_EQ(recent.Entries().mid(0, 3), QStringList({"/p/neu.zand", "/p/5.zand", "/p/0.zand"}));
    EXPECT_EQ(recent.Entries().back(), "/p/8.zand");
    // What another part of the program keeps there survives.
    EXPECT_EQ(readSettings().rfind("grid=10\n", 0), 0u);
    // A second instance that loads the file sees the same list, which shows that Add has already
    // written it back.
    TRecentProjects again;
    again.Load();
    EXPECT_EQ(again.Entries(), recent.Entries());

    // A relative name is kept absolute.
    recent.Add("rel.zand");
    // The relative name is resolved against the process's current directory.
    EXPECT_EQ(recent.Entries().front(), QDir::current().absoluteFilePath("rel.zand"));
    recent.Remove("/p/5.zand");
    EXPECT_FALSE(recent.Entries().contains("/p/5.zand"));
    recent.Clear();
    EXPECT_TRUE(recent.Entries().isEmpty());
    // Clear removes every recentProject line but leaves the other key untouched.
    EXPECT_EQ(readSettings(), "grid=10\n");
}

// A FIFO in the settings file's place would block a plain read for ever at start-up.
TEST(RecentProjects, AFifoInPlaceOfTheFileIsNoListAndNoHang)
{
    ScratchConfig config;
    const std::string path = SettingsFilePath();
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    // A named pipe is created where the settings file belongs; 0 means mkfifo succeeded.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    TRecentProjects recent;
    recent.Load();
    EXPECT_TRUE(recent.Entries().isEmpty());
    // The general settings reader must also treat the pipe as an empty file rather than blocking
    // on it.
    EXPECT_TRUE(ReadSettingValues("editGrid").empty());
}
