// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "core/uFileLoader.h"

namespace {

// These tests drive TFLSet, a record set that ties a tag and a factory to a list of typed entries,
// each entry a key with a getter and a setter. WriteRecord turns one object into the tag line
// followed by "key value" lines. LoadProjectText reads such text back through the sets that exist
// while it runs: a tag line calls a factory and each key line calls a setter on the object it
// made. It returns the record and key names it skipped. Thing's member defaults mark a field that
// a rejected line left alone, and sample() differs from them in every field.
struct Thing
{
    int Count = 1;
    double Level = 0.5;
    bool On = false;
    uint32_t Colour = 0xC0C0C0;
    TIntXY Pos{1, 2};
    std::string Name = "none";
    TFontDesc Font;
    int Kind = 0;
};

// One record set over every value kind, plus the list of objects it loaded.
struct ThingSet
{
    // The factory captures this and appends to loaded, which owns every object the loader asks
    // for; the raw pointer it returns is what the setters then fill. loaded is declared before
    // set, so it is built before the set can call the factory and destroyed after it.
    explicit ThingSet(const char *tag = "ZDTHING")
        : set(tag, [this]() -> void * {
              loaded.emplace_back(std::make_unique<Thing>());
              return loaded.back().get();
          })
    {
        // WriteRecord writes the keys in the order they are registered here, as the expected text
        // in WritesTheRecordSyntax shows; the key names differ from the member names, as with
        // "colour" and "position".
        set.Integer<Thing>("count", [](const Thing &t) { return t.Count; },
                           [](Thing &t, int v) { t.Count = v; });
        set.Real<Thing>("level", [](const Thing &t) { return t.Level; },
                        [](Thing &t, double v) { t.Level = v; });
        set.Bool<Thing>("on", [](const Thing &t) { return t.On; }, [](Thing &t, bool v) { t.On = v; });
        set.Color<Thing>("colour", [](const Thing &t) { return t.Colour; },
                         [](Thing &t, uint32_t v) { t.Colour = v; });
        set.IntXY<Thing>("position", [](const Thing &t) { return t.Pos; },
                         [](Thing &t, TIntXY v) { t.Pos = v; });
        set.String<Thing>("name", [](const Thing &t) { return t.Name; },
                          [](Thing &t, const std::string &v) { t.Name = v; });
        set.Font<Thing>("font", [](const Thing &t) { return t.Font; },
                        [](Thing &t, const TFontDesc &v) { t.Font = v; });
        // Index 0 is written as "Horz" and 1 as "Vert". An index outside the list is written as
        // the key with no value, as in RecordsKeysInAnyOrderCrLfAndUnknownLines.
        set.Enum<Thing>("kind", {"Horz", "Vert"}, [](const Thing &t) { return t.Kind; },
                        [](Thing &t, int v) { t.Kind = v; });
    }
    // Only valid after at least one load has created an object; each load appends, so this is
    // always the newest record.
    Thing &last() { return *loaded.back(); }

    std::vector<std::unique_ptr<Thing>> loaded;
    TFLSet set;
};

// Every field differs from Thing's defaults, so a round trip that silently kept a default fails
// the comparison.
Thing sample()
{
    Thing t;
    t.Count = -7;
    // A small exponent makes the writer use its exponent form, which the expected text shows as
    // "1,5E-5" with a comma and an upper-case E.
    t.Level = 1.5e-5;
    t.On = true;
    // Colours are written as a dollar sign and eight hex digits, so 0x0000FF becomes "$000000FF".
    t.Colour = 0x0000FF;
    t.Pos = {120, 48};
    t.Name = "Pumpe 1";
    // The two set flags come out as "style=bold,underline" in the expected record.
    t.Font = {"DejaVu Sans", 12, 0x00FF8000, true, false, false, true};
    t.Kind = 1;
    return t;
}

} // namespace

TEST(FileLoader, WritesTheRecordSyntax)
{
    ThingSet s;
    const Thing t = sample();
    // The string value is quoted, the point is written as "x=... y=...", and every line, including
    // the last, ends in a single LF.
    EXPECT_EQ(s.set.WriteRecord(&t), "ZDTHING\n"
                                     "count -7\n"
                                     "level 1,5E-5\n"
                                     "on true\n"
                                     "colour $000000FF\n"
                                     "position x=120 y=48\n"
                                     "name \"Pumpe 1\"\n"
                                     "font name=\"DejaVu Sans\" size=12 color=$00FF8000 "
                                     "style=bold,underline\n"
                                     "kind Vert\n");
}

TEST(FileLoader, RoundTripRestoresEveryValue)
{
    ThingSet s;
    const Thing t = sample();
    // The record holds one tag line, so the factory runs once and exactly one object is loaded.
    LoadProjectText(s.set.WriteRecord(&t));
    ASSERT_EQ(s.loaded.size(), 1u);
    const Thing &r = s.last();
    EXPECT_EQ(r.Count, t.Count);
    // The real goes through decimal text, so it is compared with a tolerance, not bit for bit.
    EXPECT_DOUBLE_EQ(r.Level, t.Level);
    EXPECT_EQ(r.On, t.On);
    EXPECT_EQ(r.Colour, t.Colour);
    EXPECT_EQ(r.Pos, t.Pos);
    EXPECT_EQ(r.Name, t.Name);
    EXPECT_EQ(r.Font, t.Font);
    EXPECT_EQ(r.Kind, t.Kind);
}

TEST(FileLoader, TextsThatCannotBeWrittenAreLeftOut)
{
    ThingSet s;
    Thing t;
    // A quote, an LF or a CR cannot be written inside the quoted form, so the name key is left out
    // of the record. The loaded object then keeps its default, for example "say \"hi\"" comes back
    // as "none".
    for (const char *bad : {"say \"hi\"", "two\nlines", "c\rr"}) {
        t.Name = bad;
        LoadProjectText(s.set.WriteRecord(&t));
        EXPECT_EQ(s.last().Name, "none") << bad;
    }
    // Trailing blanks do not survive the round trip: "trailing   " comes back as "trailing".
    t.Name = "trailing   ";
    LoadProjectText(s.set.WriteRecord(&t));
    EXPECT_EQ(s.last().Name, "trailing");
}

// Each line is loaded under a fresh tag. An accepted value changes the field; a rejected one
// leaves the default. For example "level 1.234,5" keeps 0.5, "count  5" with two blanks keeps 1,
// "count 99999999999" overflows and keeps 1, and "colour 255" is taken as a decimal 255. Booleans
// are case sensitive, so "True" leaves On false. Enumeration names are not, so "vert" gives 1. A
// negative "x=-5" rejects the whole point. A font line changes only the fields it gives validly,
// and of two names the later one wins.
TEST(FileLoader, AcceptanceTable)
{
    struct Case
    {
        const char *line;
        std::function<bool(const Thing &)> check;
    };
    const Case cases[] = {
        {"level 0,1", [](const Thing &t) { return t.Level == 0.1; }},
        {"level 0.1", [](const Thing &t) { return t.Level == 0.1; }},
        {"level 1.234,5", [](const Thing &t) { return t.Level == 0.5; }},
        {"colour $000000FF", [](const Thing &t) { return t.Colour == 0xFF; }},
        {"colour 255", [](const Thing &t) { return t.Colour == 0xFF; }},
        {"colour red", [](const Thing &t) { return t.Colour == 0xC0C0C0; }},
        {"count  5", [](const Thing &t) { return t.Count == 1; }},
        {"count 5x", [](const Thing &t) { return t.Count == 1; }},
        {"count 99999999999", [](const Thing &t) { return t.Count == 1; }},
        {"name  \"x\"", [](const Thing &t) { return t.Name == "none"; }},
        {"name \"\"", [](const Thing &t) { return t.Name.empty(); }},
        {"name", [](const Thing &t) { return t.Name == "none"; }},
        {"on truex", [](const Thing &t) { return t.On; }},
        {"on True", [](const Thing &t) { return !t.On; }},
        {"kind vert", [](const Thing &t) { return t.Kind == 1; }},
        {"kind HORZ", [](const Thing &t) { return t.Kind == 0; }},
        {"kind diagonal", [](const Thing &t) { return t.Kind == 0; }},
        {"position x=-5 y=3", [](const Thing &t) { return t.Pos == TIntXY{1, 2}; }},
        {"position x=5;y=3", [](const Thing &t) { return t.Pos == TIntXY{5, 3}; }},
        {"font size=14", [](const Thing &t) { return t.Font.Size == 14 && t.Font.Name == "Sans"; }},
        {"font name=\"\" size=x color=$000000FF style=italic",
         [](const Thing &t) {
             return t.Font.Name == "Sans" && t.Font.Size == 10 && t.Font.Color == 0xFF
                    && t.Font.Italic && !t.Font.Bold;
         }},
        {"font name=\"A\" name=\"B\"", [](const Thing &t) { return t.Font.Name == "B"; }},
    };
    // Each case gets its own ThingSet, destroyed at the end of the iteration. So only one set with
    // the tag exists while the line loads, and last() is this case's object.
    for (const Case &c : cases) {
        ThingSet s;
        // The tag line has to come first: without it no factory runs and the key line belongs to
        // no record.
        LoadProjectText(std::string("ZDTHING\n") + c.line + "\n");
        ASSERT_EQ(s.loaded.size(), 1u);
        EXPECT_TRUE(c.check(s.last())) << c.line;
    }
}

TEST(FileLoader, RecordsKeysInAnyOrderCrLfAndUnknownLines)
{
    ThingSet s;
    // Lines before the first known tag, and keys under an unknown tag ("count 9" under ZDUNKNOWN),
    // are skipped without being reported. CR before LF and blank lines are ignored. Keys may come
    // in any order, so "name" before "count" still fills both. ZDUNKNOWN and the key "extra" each
    // appear twice but are reported once.
    const std::vector<std::string> skipped = LoadProjectText("junk before\r\n"
                                                             "ZDUNKNOWN\r\n"
                                                             "count 9\r\n"
                                                             "ZDTHING\r\n"
                                                             "\r\n"
                                                             "name \"second\"\r\n"
                                                             "extra 1\r\n"
                                                             "count 3\r\n"
                                                             "ZDTHINGX\n"
                                                             "count 4\n"
                                                             "extra 2\n"
                                                             "ZDUNKNOWN\n");
    ASSERT_EQ(s.loaded.size(), 2u);
    EXPECT_EQ(s.loaded[0]->Count, 3);
    EXPECT_EQ(s.loaded[0]->Name, "second");
    EXPECT_EQ(s.loaded[1]->Count, 4); // ZDTHINGX is read as ZDTHING
    // What saving would drop, each once: the unknown record and the unknown key.
    EXPECT_EQ(skipped, (std::vector<std::string>{"ZDUNKNOWN", "ZDTHING extra"}));

    // A key written without a value (an enumeration index outside its names) is
    // the program's own and not reported.
    Thing outside = sample();
    // 7 is past the two enumeration names, so the record carries "kind" with no value.
    outside.Kind = 7;
    EXPECT_TRUE(LoadProjectText(s.set.WriteRecord(&outside)).empty());
}

// ZDLEDX begins with the tag of the set defined first, and the first set defined takes the record.
// So led gets the object and ledx none.
TEST(FileLoader, FirstDefinedTagWinsAndLoadingFlag)
{
    ThingSet led("ZDLED");
    ThingSet ledx("ZDLEDX");
    LoadProjectText("ZDLEDX\ncount 2\n");
    EXPECT_EQ(led.loaded.size(), 1u);
    EXPECT_TRUE(ledx.loaded.empty());

    bool seen = false;
    // The factory returns nullptr and only records whether Loading() reports true while the loader
    // is calling it.
    TFLSet probe("ZDPROBE", [&seen]() -> void * {
        seen = Loading();
        return nullptr;
    });
    LoadProjectText("ZDPROBE\ncount 1\n");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(Loading());
}

TEST(FileLoader, ValueCopyCopiesEveryEntry)
{
    ThingSet s;
    const Thing a = sample();
    Thing b;
    // ValueCopy runs every registered entry's getter on a and setter on b, so string, font and
    // point fields are all carried over.
    s.set.ValueCopy(&a, &b);
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Font, a.Font);
    EXPECT_EQ(b.Pos, a.Pos);
}

TEST(FileLoader, AtomicWriteReplacesOrKeepsTheOldFile)
{
    namespace fs = std::filesystem;
    // The process id keeps the directory apart from other test runs on the same machine.
    const fs::path dir = fs::temp_directory_path() / ("zd_fl_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "p.zand").string();
    // The first call creates the file; the second must replace it, which the content check below
    // shows.
    ASSERT_TRUE(WriteFileAtomically(path, "ZDGENERAL\n"));
    ASSERT_TRUE(WriteFileAtomically(path, "ZDSHEET\n"));
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "ZDSHEET\n");
    // The parent directory does not exist, so the write fails rather than creating it.
    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "p.zand").string(), "x"));
    // Only a regular file is ever replaced, also through a link (root could otherwise
    // replace a device node).
    const fs::path fifo = dir / "fifo";
    // A FIFO stands for a non-regular file. It is refused both by its own path and through the
    // symlink, and it must still be a FIFO afterwards.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "to-fifo.zand");
    EXPECT_FALSE(WriteFileAtomically(fifo.string(), "x"));
    EXPECT_FALSE(WriteFileAtomically((dir / "to-fifo.zand").string(), "x"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(fifo);
    fs::remove(dir / "to-fifo.zand");

    // A directory we cannot write to: the save fails and the old file stays.
    if (::geteuid() != 0) {
        // Without write permission on the directory, no new entry, not even a temporary file, can
        // be made there.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(WriteFileAtomically(path, "ZDNEW\n"));
        // Write permission is restored before reading, and so that the directory can be removed at
        // the end.
        fs::permissions(dir, fs::perms::owner_all);
        std::ifstream again(path);
        std::stringstream s2;
        s2 << again.rdbuf();
        EXPECT_EQ(s2.str(), "ZDSHEET\n");
    }
    // The FIFO and the link are already gone, so a single entry means that no failed or successful
    // write left a temporary file beside p.zand.
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
    fs::remove_all(dir);
}
