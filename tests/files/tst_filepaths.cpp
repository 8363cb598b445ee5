// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/uFilePaths.h"

// A path is returned, up to and including the last separator, only when the name after it has a
// dot with something following. A name without an extension, one ending in a dot, or a bare name
// gives an empty string. A leading dot as in ".hidden" counts, and backslash separators work as
// well.
TEST(FilePaths, ExtractPathTable)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/home/anna/anlage.zand", "/home/anna/"},
        {"/home/anna.b/anlage.zand", "/home/anna.b/"}, // a dotted directory keeps its path
        {"/home/anna.b/anlage", ""},
        {"anlage.zand", ""},
        {"/data/p/werte.", ""},
        {"C:\\daten\\p\\werte.csv", "C:\\daten\\p\\"},
        {"/data/p/.hidden", "/data/p/"},
        {"", ""},
    };
    for (const auto &[name, dir] : cases)
        EXPECT_EQ(ExtractPath(name), dir) << name;
}

// MakeRelative shortens only files lying directly in the project directory; a subdirectory keeps
// its full path. MakeAbsolute prefixes relative names and leaves empty ones empty.
TEST(FilePaths, RelativeAndAbsoluteToTheProject)
{
    SetProjectPath("/data/p/");
    EXPECT_EQ(MakeRelative("/data/p/werte.csv"), "werte.csv");
    EXPECT_EQ(MakeRelative("/data/q/werte.csv"), "/data/q/werte.csv");
    EXPECT_EQ(MakeRelative("/data/p/sub/werte.csv"), "/data/p/sub/werte.csv");
    EXPECT_EQ(MakeAbsolute("werte.csv"), "/data/p/werte.csv");
    EXPECT_EQ(MakeAbsolute("/data/q/werte.csv"), "/data/q/werte.csv");
    EXPECT_EQ(MakeAbsolute(""), "");
    // Resets the global project path so that later tests do not inherit it.
    SetProjectPath("");
    EXPECT_EQ(MakeRelative("werte.csv"), "werte.csv");
}

// Any relative name, including one with subdirectories or "..", is prefixed without normalising.
// With no project path the name is returned unchanged.
TEST(FilePaths, PictureNamesResolveInTheProjectDirectory)
{
    const std::pair<const char *, const char *> cases[] = {
        {"lampe.png", "/data/p/lampe.png"},
        {"bilder/lampe.png", "/data/p/bilder/lampe.png"}, // unlike MakeAbsolute
        {"../gemeinsam/lampe.png", "/data/p/../gemeinsam/lampe.png"},
        {"/data/q/lampe.png", "/data/q/lampe.png"},
        {"", ""},
    };
    SetProjectPath("/data/p/");
    for (const auto &[name, file] : cases)
        EXPECT_EQ(ResolveProjectFile(name), file) << name;
    SetProjectPath("");
    EXPECT_EQ(ResolveProjectFile("bilder/lampe.png"), "bilder/lampe.png");
}
