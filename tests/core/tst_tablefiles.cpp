// SPDX-License-Identifier: GPL-3.0-or-later
// Texts written into recorded tables, and which files a recorder may write into.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/uLogFile.h"
#include "core/uZDConvert.h"

using namespace std::string_literals;

// AppendTableText adds one cell's text to a line, either as CSV or as plain text. In CSV, a text
// containing LF, CR, ';' or a quote is quoted, inner quotes are doubled and NUL is removed, while
// tab and DEL stay. In plain text, LF, CR, NUL, tab and DEL each become one blank and quotes stay.
// RecordTargetOf sorts a path into New, Recording or Foreign.
TEST(TableText, NoTextAddsRowsOrColumns)
{
    struct Case
    {
        std::string text;
        std::string csv;
        std::string plain;
    };
    const Case cases[] = {
        {"AUS", "AUS", "AUS"},
        {"Text mit Leer", "Text mit Leer", "Text mit Leer"},
        {"", "", ""},
        {"fake\n999", "\"fake\n999\"", "fake 999"},
        {"a;b;c\n4711;x;y", "\"a;b;c\n4711;x;y\"", "a;b;c 4711;x;y"},
        {"sag \"hallo\"", "\"sag \"\"hallo\"\"\"", "sag \"hallo\""},
        {"cr\rlf", "\"cr\rlf\"", "cr lf"},
        {"nul\0byte"s, "\"nulbyte\"", "nul byte"},
        {"tab\there", "tab\there", "tab here"},
        {"del\x7f", "del\x7f", "del "},
        {"Grad °C", "Grad °C", "Grad °C"},
    };
    for (const Case &c : cases) {
        // Starting from "x" shows that the text is appended to the line and does not replace it.
        std::string csv = "x";
        std::string plain = "x";
        AppendTableText(csv, c.text, true);
        AppendTableText(plain, c.text, false);
        EXPECT_EQ(csv, "x" + c.csv) << c.text;
        EXPECT_EQ(plain, "x" + c.plain) << c.text;
    }
}

TEST(RecordTarget, OnlyNewFilesAndRecordingsAreTaken)
{
    // mkdtemp fills in the X's and creates a fresh directory, so no earlier file can affect the
    // cases.
    char tmpl[] = "/tmp/zdtargetXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return dir + "/" + name;
    };
    struct Case
    {
        std::string name;
        TRecordTarget expected;
    };
    // New is given for a missing file, an empty one, or one in a missing directory. Recording is
    // given when the first line is "sep=;" (ending in LF or CR LF) or a "--- ... ---" time line.
    // Anything else is Foreign: other text, "sep=;" with no line end, "sep=,", a bare "---", a
    // 4096-character first line, a directory or a device.
    const Case cases[] = {
        {dir + "/none.csv", TRecordTarget::New},
        {write("empty.csv", ""), TRecordTarget::New},
        {write("csv.csv", "sep=;\n--- 1.2.26 10:00.00 ---\n1;2\n"), TRecordTarget::Recording},
        {write("crlf.csv", "sep=;\r\n"), TRecordTarget::Recording},
        {write("plain.dat", "--- 13.12.26 08:15.02 ---\n1 2\n"), TRecordTarget::Recording},
        {write("text.txt", "the user's own text\n"), TRecordTarget::Foreign},
        {write("oneline", "sep=;"), TRecordTarget::Foreign},
        {write("almost.csv", "sep=,\n"), TRecordTarget::Foreign},
        {write("dashes.txt", "---\n"), TRecordTarget::Foreign},
        {write("long.txt", std::string(4096, 'x') + "\n"), TRecordTarget::Foreign},
        {dir, TRecordTarget::Foreign},
        {"/dev/null", TRecordTarget::Foreign},
        {dir + "/missing/rec.csv", TRecordTarget::New},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordTargetOf(c.name), c.expected) << c.name;

    // Through a link: what counts is the file it leads to.
    ASSERT_EQ(::symlink((dir + "/text.txt").c_str(), (dir + "/link.csv").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/csv.csv").c_str(), (dir + "/ownlink.csv").c_str()), 0);
    EXPECT_EQ(RecordTargetOf(dir + "/link.csv"), TRecordTarget::Foreign);
    EXPECT_EQ(RecordTargetOf(dir + "/ownlink.csv"), TRecordTarget::Recording);
    // Removing the directory with rm -rf also removes the symlinks and every file written above.
    std::system(("rm -rf '" + dir + "'").c_str());
}
