// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/uCmdArgs.h"

using TLanguage = TCmdPlan::TLanguage;

// With no arguments every field of the plan keeps its default; "/w" stands for the working
// directory.
TEST(CmdArgs, NoArgumentsChangeNothing)
{
    const TCmdPlan p = TCmdArgs::Parse({}, "/w");
    EXPECT_FALSE(p.LoadProject);
    EXPECT_FALSE(p.RunMode);
    EXPECT_EQ(p.Language, TLanguage::Unchanged);
}

TEST(CmdArgs, ProjectAndModesFollowTheFirstArgument)
{
    // A relative project name is joined to the working directory, and ProjectPath is its folder
    // with the trailing slash kept.
    TCmdPlan p = TCmdArgs::Parse({"anlage.zand", "-runmode"}, "/w");
    EXPECT_TRUE(p.LoadProject);
    EXPECT_EQ(p.ProjectFile, "/w/anlage.zand");
    EXPECT_EQ(p.ProjectPath, "/w/");
    EXPECT_TRUE(p.RunMode);
    EXPECT_FALSE(p.Connect);

    // When an option comes first, the name after it is not loaded as the project, and -runmode is
    // ignored along with it.
    p = TCmdArgs::Parse({"-runmode", "anlage.zand"}, "/w");
    EXPECT_FALSE(p.LoadProject);
    EXPECT_FALSE(p.RunMode);

    // An absolute project path is kept as given, and options are matched without regard to case,
    // so -CONNECT sets Connect.
    p = TCmdArgs::Parse({"/data/p/anlage.zand", "-CONNECT"}, "/w");
    EXPECT_EQ(p.ProjectFile, "/data/p/anlage.zand");
    EXPECT_EQ(p.ProjectPath, "/data/p/");
    EXPECT_TRUE(p.Connect);

    // A dot in a folder of an absolute path (as a file manager passes it) must
    // not send the name behind the current directory.
    p = TCmdArgs::Parse({"/home/anna.b/.local/anlage.zand"}, "/w");
    EXPECT_EQ(p.ProjectFile, "/home/anna.b/.local/anlage.zand");
    EXPECT_EQ(p.ProjectPath, "/home/anna.b/.local/");

    p = TCmdArgs::Parse({"anlage.ZAND", "-connect"}, "/w");
    EXPECT_FALSE(p.LoadProject); // the extension is compared case-sensitively
    // Connect holds even though no project loads.
    EXPECT_TRUE(p.Connect);
}

TEST(CmdArgs, OptionsMatchByPrefixWithoutCase)
{
    // The first -lang option decides, so zh before de gives Chinese; "en" and "english" both
    // select English, and an unknown code leaves the language unchanged.
    const struct
    {
        std::vector<std::string> args;
        TLanguage lang;
    } cases[] = {
        {{"-LANG=EN"}, TLanguage::English},
        {{"-lang=english"}, TLanguage::English},
        {{"-lang=zh", "-lang=de"}, TLanguage::Chinese},
        {{"-lang=de"}, TLanguage::German},
        {{"-lang=fr"}, TLanguage::Unchanged},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCmdArgs::Parse(c.args, "/w").Language, c.lang) << c.args[0];

    // Matching by prefix lets -fullwindowx set FullWindow.
    const TCmdPlan p = TCmdArgs::Parse({"-FullScreen", "-fullwindowx"}, "/w");
    EXPECT_TRUE(p.FullScreen);
    EXPECT_TRUE(p.FullWindow);
}

TEST(CmdArgs, CaptureNamesItsFileWithOrWithoutProject)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *file;
    };
    // The capture name comes from the next argument or after "=", relative names resolve against
    // the working directory, a missing name leaves CaptureFile empty, and no project is needed.
    const Case cases[] = {
        {{"anlage.zand", "-connect", "-capture", "cap.txt"}, "/w/cap.txt"},
        {{"-capture", "/tmp/cap.txt"}, "/tmp/cap.txt"},
        {{"-CAPTURE=/tmp/c.txt", "-connect"}, "/tmp/c.txt"},
        {{"anlage.zand", "-capture"}, ""},
        {{"anlage.zand"}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCmdArgs::Parse(c.args, "/w").CaptureFile, c.file) << c.args.back();
}
