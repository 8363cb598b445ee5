// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <sys/stat.h>

#include "views/uConsoleLog.h"
#include "viewTestSupport.h"

using namespace viewtest;

TEST(ConsoleLogTest, HeaderHasDateAndTimeWithADotBeforeTheSeconds)
{
    // The fixed time 09:05:04 must show as "09:05.04". The date part follows the system locale's
    // short format, so the expected date is computed the same way here.
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 4));
    const std::string date =
        QLocale::system().toString(when.date(), QLocale::ShortFormat).toStdString();
    EXPECT_EQ(ConsoleLogHeader(when), "--- " + date + " 09:05.04 ---");
}

// Opening with append false drops the earlier "vorher" and starts with the header line. Appending
// adds a newline and the new header, which gives "H1\na\n\nH2\nb".
TEST(ConsoleLogTest, OpensAnewOrAppends)
{
    TempProject project;
    const std::string name = project.file("log.txt");
    writeFile(name, "vorher\n");
    {
        TConsoleLog log;
        ASSERT_TRUE(log.Open(name, false, "H1"));
        log.Write("a");
        log.WriteLineEnd();
        EXPECT_TRUE(log.FlushToDisk());
        EXPECT_EQ(readFile(name), "H1\na\n");
        EXPECT_TRUE(log.Close());
        EXPECT_FALSE(log.IsOpen());
    }
    TConsoleLog log;
    ASSERT_TRUE(log.Open(name, true, "H2"));
    log.Write("b");
    // The destructor closes and writes what is buffered.
    EXPECT_FALSE(log.Open(name, true, "again")); // already open
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(readFile(name), "H1\na\n\nH2\nb");
}

// A FIFO, a directory, a device and an empty name are all refused, so only regular files open. On
// a closed log, flushing returns false while closing still returns true.
TEST(ConsoleLogTest, OnlyRegularFiles)
{
    TempProject project;
    ASSERT_EQ(mkfifo(project.file("fifo").c_str(), 0600), 0);
    TConsoleLog log;
    EXPECT_FALSE(log.Open(project.file("fifo"), false, "H"));
    EXPECT_FALSE(log.Open(project.path(), false, "H"));
    EXPECT_FALSE(log.Open("/dev/null", true, "H"));
    EXPECT_FALSE(log.Open("", false, "H"));
    EXPECT_FALSE(log.IsOpen());
    // Writing to a closed log does nothing.
    log.Write("x");
    log.WriteLineEnd();
    EXPECT_FALSE(log.FlushToDisk());
    EXPECT_TRUE(log.Close());
}
