// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/uFrames.h"

using namespace std::string_literals;

namespace {

// These tests cover the frame protocol, where a frame looks like "#<channel><F|S><value>;".
// Numbers are read and written under a global decimal separator; control characters are dropped by
// rule; channel filters decide which channels pass; frames are composed and parsed. TFrameScanner
// picks frames out of raw bytes and hands each one, with a trigger flag, to an IFrameReceiver.
// FeedStream keeps a partial frame and its state from one call to the next, while each FeedChunk
// starts fresh. SeparatorGuard sets the separator for one scope and restores the old one. Recorder
// keeps every frame and returns a chosen answer. FeedRecorder logs what a terminal feed is shown.
struct SeparatorGuard
{
    // The old separator is read before the new one is set, so the destructor can put it back even
    // if a test fails part way.
    explicit SeparatorGuard(char sep) : old(DecimalSeparator()) { SetDecimalSeparator(sep); }
    ~SeparatorGuard() { SetDecimalSeparator(old); }
    char old;
};

struct Received
{
    std::string frame;
    bool trigger;
};

class Recorder : public IFrameReceiver
{
public:
    // The channel filter is ignored here. The returned answer is what the scanner treats as
    // "delivered", and it shows up as '+' or '-' in the terminal feed.
    bool ReceiveFrame(std::string_view frame, const TChannelFilter *, bool trigger) override
    {
        frames.push_back({std::string(frame), trigger});
        return answer;
    }
    std::vector<Received> frames;
    bool answer = true;
};

class FeedRecorder : public ITerminalFeed
{
public:
    void PutChar(char c) override { chars.push_back(c); }
    // Each frame line is logged as the frame in single quotes followed by '+' or '-' for the
    // receiver's answer, which makes the expected lists easy to read.
    void PutFrameLine(std::string_view frame, bool delivered) override
    {
        lines.push_back("'" + std::string(frame) + "'" + (delivered ? "+" : "-"));
    }
    std::string chars;
    std::vector<std::string> lines;
};

// Drops the trigger flags for tests that compare only the frame texts.
std::vector<std::string> framesOf(const Recorder &r)
{
    std::vector<std::string> out;
    for (const Received &f : r.frames)
        out.push_back(f.frame);
    return out;
}

} // namespace

// Both ',' and '.' are accepted as the decimal point whatever the separator is, so every case must
// give the same result under both. Surrounding blanks and a CR are trimmed (" -4,5\r" gives -4.5).
// Text mixing both marks, like "1.234,5", is refused. So are "inf", "nan", "0x10" and the
// overflowing "1e999".
TEST(FrameNumbers, ConversionTable)
{
    struct Case
    {
        const char *text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"12,3", true, 12.3},     {"12.3", true, 12.3},   {" -4,5\r", true, -4.5},
        {"+7", true, 7},          {"1e3", true, 1000},    {"2,5E-2", true, 0.025},
        {"5.", true, 5},          {",5", true, 0.5},      {"007", true, 7},
        {"", false, 0},           {"  ", false, 0},       {"1.234,5", false, 0},
        {"1,234.5", false, 0},    {"1'000", false, 0},    {"12a", false, 0},
        {"1 2", false, 0},        {"inf", false, 0},      {"nan", false, 0},
        {"0x10", false, 0},       {"1e", false, 0},       {"-", false, 0},
        {"1e999", false, 0},      {"--1", false, 0},      {"1.2.3", false, 0},
    };
    for (char sep : {',', '.'}) {
        SeparatorGuard guard(sep);
        for (const Case &c : cases) {
            // -99 is a sentinel: a failed conversion has to leave the target exactly as it was.
            double v = -99;
            EXPECT_EQ(FrameTextToFloat(c.text, v), c.ok) << c.text << " sep " << sep;
            if (c.ok)
                EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            else
                EXPECT_EQ(v, -99) << "failed conversion must not touch the value: " << c.text;
        }
    }
}

TEST(FrameNumbers, ControlCharacterRule)
{
    // The first argument is the current character and the second the one before it. CR is kept; an
    // LF is dropped only right after a CR; tab and NUL are always dropped.
    EXPECT_FALSE(IsDroppedControl(13, 'A'));
    EXPECT_TRUE(IsDroppedControl(10, 13));
    EXPECT_FALSE(IsDroppedControl(10, 'A'));
    EXPECT_TRUE(IsDroppedControl(9, 'A'));
    EXPECT_TRUE(IsDroppedControl(0, 'A'));
}

TEST(FrameNumbers, FilterAndComposition)
{
    TChannelFilter f;
    // A filter that is not active passes any channel, even 999.
    EXPECT_TRUE(f.Passes(999));
    f.FilterActive = true;
    f.FilterLow = 60;
    f.FilterHigh = 70;
    EXPECT_FALSE(f.Passes(55));
    EXPECT_TRUE(f.Passes(65));
    // 10 and 49 pass although they lie outside 60..70, while 55 and 71 are blocked.
    EXPECT_TRUE(f.Passes(10));
    EXPECT_TRUE(f.Passes(49));
    EXPECT_FALSE(f.Passes(71));

    // A frame is '#', the channel in decimal, 'F' or 'S', the value text and ';'.
    EXPECT_EQ(ComposeNumberFrame(5, "12,3"), "#5F12,3;");
    EXPECT_EQ(ComposeStringFrame(25, "Test"), "#25STest;");

    SeparatorGuard guard(',');
    EXPECT_EQ(FloatToFrameText(12.3), "12,3");
    EXPECT_EQ(FloatToFrameText(-0.5), "-0,5");
    EXPECT_EQ(FloatToFrameText(1e20), "1E20");
    EXPECT_EQ(FloatToFrameText(1.5e-7), "1,5E-7");
    // One third shows that 15 significant digits are written; 100 shows that a whole number gets
    // no decimal part.
    EXPECT_EQ(FloatToFrameText(1.0 / 3), "0,333333333333333");
    EXPECT_EQ(FloatToFrameText(100), "100");
}

// The parts are what the hub and the console act on; the number conversion and the
// filter come later, so a value that does not convert still parses.
TEST(FrameParser, PartsTable)
{
    // The channel has at most three digits and may have leading zeros. The type is the one letter
    // after it. Value is everything from there up to the final ';', including 'F' letters and an
    // LF. Body is the type plus the value, so "#1S2F;" gives Body "S2F" and Value "2F". An empty
    // value still parses.
    struct Case
    {
        std::string frame;
        bool ok;
        int channel;
        char type;
        std::string value;
        std::string body;
    };
    const Case cases[] = {
        {"#5F12,3;", true, 5, 'F', "12,3", "F12,3"},
        {"#5Fabc;", true, 5, 'F', "abc", "Fabc"},
        {"#007F1;", true, 7, 'F', "1", "F1"},
        {"#1S2F;", true, 1, 'S', "2F", "S2F"},
        {"#12SF;", true, 12, 'S', "F", "SF"},
        {"#999S;", true, 999, 'S', "", "S"},
        {"#0SEins\n;", true, 0, 'S', "Eins\n", "SEins\n"},
        {"#5F;", true, 5, 'F', "", "F"},
        {"#1234F5;", false, 0, 0, "", ""},
        {"#-5F1;", false, 0, 0, "", ""},
        {"#F1;", false, 0, 0, "", ""},
        {"5F1;", false, 0, 0, "", ""},
        {"#5F1", false, 0, 0, "", ""},
        {"#;", false, 0, 0, "", ""},
        {";", false, 0, 0, "", ""},
        {"", false, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        TFrameParts parts;
        ASSERT_EQ(ParseFrame(c.frame, parts), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.Channel, c.channel);
        EXPECT_EQ(parts.Type, c.type);
        EXPECT_EQ(parts.Value, c.value);
        EXPECT_EQ(parts.Body, c.body);
        // Views into the frame itself: the receive path copies nothing.
        const std::string_view whole(c.frame);
        // These three checks show that Body and Value lie inside the frame string, with Value
        // starting one character after Body.
        EXPECT_GE(parts.Body.data(), whole.data());
        EXPECT_LE(parts.Value.data() + parts.Value.size(), whole.data() + whole.size());
        EXPECT_EQ(parts.Value.data(), parts.Body.data() + 1);
    }
}

TEST(FrameScanner, StreamTable)
{
    struct Case
    {
        std::vector<std::string> reads;
        std::vector<std::string> frames;
    };
    const std::string longValue(300, 'x');
    // A frame may be split over several reads, and noise outside frames is skipped. A new '#'
    // drops the open frame, so "#5F1#6F2;" gives only "#6F2;". CR LF becomes CR even when the pair
    // is split over two reads. Tab and NUL disappear. An overlong frame is dropped, and the frame
    // after it is still found.
    const Case cases[] = {
        {{"#5F12,3;"}, {"#5F12,3;"}},
        {{"#5F1", "2,", "3;"}, {"#5F12,3;"}},
        {{"noise#5F1;more#6S;"}, {"#5F1;", "#6S;"}},
        {{"#5F1#6F2;"}, {"#6F2;"}},
        {{"#0SA\r\nB;"}, {"#0SA\rB;"}},
        {{"#0SA\r", "\nB;"}, {"#0SA\rB;"}},
        {{"#1S\tx\ny\0z;"s}, {"#1Sx\nyz;"}},
        {{"#9S" + longValue + ";#7F1;"}, {"#7F1;"}},
        {{"#9S" + longValue, ";#7F1;"}, {"#7F1;"}},
    };
    for (const Case &c : cases) {
        Recorder r;
        TFrameScanner s(r, nullptr);
        for (const std::string &read : c.reads)
            s.FeedStream(read.data(), read.size());
        EXPECT_EQ(framesOf(r), c.frames) << c.reads[0];
    }
}

TEST(FrameScanner, LongestFrameIsKeptOneMoreIsNot)
{
    Recorder r;
    TFrameScanner s(r, nullptr);
    // MaxFrameLength counts the '#' and the ';', so 3 + (MaxFrameLength - 4) + 1 is exactly the
    // limit and the second frame is one character over.
    const std::string max = "#9S" + std::string(MaxFrameLength - 4, 'x') + ";";
    ASSERT_EQ(max.size(), size_t(MaxFrameLength));
    const std::string over = "#9S" + std::string(MaxFrameLength - 3, 'x') + ";";
    s.FeedStream(max.data(), max.size());
    s.FeedStream(over.data(), over.size());
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].frame, max);
}

TEST(FrameScanner, SilentPrefixInStreamsAndChunks)
{
    Recorder r;
    TFrameScanner s(r, nullptr);
    // A '/' right before a frame makes it silent, so that frame arrives with trigger false.
    // "#6F2;" has no '/' of its own and arrives with trigger true.
    s.FeedStream("/#5F1;#6F2;/", 12);
    s.FeedStream("#7F3;", 5); // the "/" of the previous read counts
    s.FeedChunk("/#8F4;", 6);
    s.FeedChunk("#9F5;", 5); // a chunk starts fresh: the stream's "/" does not count
    ASSERT_EQ(r.frames.size(), 5u);
    EXPECT_FALSE(r.frames[0].trigger);
    EXPECT_TRUE(r.frames[1].trigger);
    EXPECT_FALSE(r.frames[2].trigger);
    EXPECT_FALSE(r.frames[3].trigger);
    EXPECT_TRUE(r.frames[4].trigger);
}

// The "#6F" left at the end of the first chunk is not joined to "2;" from the next one, so only
// "#5F1;" arrives.
TEST(FrameScanner, ChunksNeverSpanAndDropTheRestAfterAnOverlongFrame)
{
    Recorder r;
    TFrameScanner s(r, nullptr);
    s.FeedChunk("#5F1;#6F", 8);
    s.FeedChunk("2;", 2);
    EXPECT_EQ(framesOf(r), std::vector<std::string>{"#5F1;"});

    r.frames.clear();
    const std::string chunk = "#9S" + std::string(300, 'x') + ";#7F1;";
    // Unlike the stream case, where "#7F1;" is still found, an overlong frame in a chunk drops the
    // rest of that chunk.
    s.FeedChunk(chunk.data(), chunk.size());
    EXPECT_TRUE(r.frames.empty());
}

TEST(FrameScanner, TerminalFeedSeesBytesFramesAndSeparators)
{
    Recorder r;
    r.answer = false;
    TFrameScanner s(r, nullptr);
    FeedRecorder feed;
    // No feed is set yet, so nothing of this chunk shows up in the log.
    s.FeedChunk("#1F1;", 5); // not watched yet
    s.SetTerminalFeed(&feed);
    s.FeedChunk("x#5F1;", 6);
    s.FeedStream("#6F2;", 5);
    s.SetTerminalFeed(nullptr);
    s.FeedStream("#7F3;", 5);
    // The feed sees every byte, noise like 'x' included. A '|' appears between the bytes of the
    // chunk and those of the stream. Nothing appears after the feed is removed. Both frame lines
    // end in '-' because the receiver answers false.
    EXPECT_EQ(feed.chars, "x#5F1;|#6F2;");
    EXPECT_EQ(feed.lines, (std::vector<std::string>{"'#5F1;'-", "'#6F2;'-"}));
}

// Arbitrary bytes split at random points: nothing crashes, nothing over the limit
// comes out, and a good frame after the garbage is still found.
TEST(FrameScanner, RandomBytesNeverBreakTheScanner)
{
    // A fixed seed makes any failing round repeatable.
    std::mt19937 rng(12345);
    // The explicit "\0" stays in the alphabet; sizeof alphabet - 1 leaves out only the terminating
    // NUL of the literal.
    const char alphabet[] = "#;/FS0123456789,.\r\n\t x\0";
    for (int round = 0; round < 400; ++round) {
        std::string garbage;
        const int n = std::uniform_int_distribution<int>(0, 2000)(rng);
        for (int i = 0; i < n; ++i) {
            // About one byte in four is fully random, the rest come from protocol characters so
            // that partial frames and prefixes are frequent.
            if (rng() % 4 == 0)
                garbage.push_back(static_cast<char>(rng() & 0xFF));
            else
                garbage.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        }
        // A ";" and a blank end any partial frame, so the marker frame is whole.
        const std::string data = garbage + "; #42F7;";

        Recorder stream;
        TFrameScanner ss(stream, nullptr);
        size_t pos = 0;
        while (pos < data.size()) {
            // Reads of 1 to 64 bytes split frames, CR LF pairs and '/' prefixes at arbitrary
            // points.
            const size_t len = std::min<size_t>(data.size() - pos, 1 + rng() % 64);
            ss.FeedStream(data.data() + pos, len);
            pos += len;
        }
        ASSERT_FALSE(stream.frames.empty());
        EXPECT_EQ(stream.frames.back().frame, "#42F7;");

        // The marker goes in its own chunk, and chunks start fresh, so it needs no "; " in front
        // of it as the stream does.
        Recorder chunk;
        TFrameScanner sc(chunk, nullptr);
        sc.FeedChunk(garbage.data(), garbage.size());
        sc.FeedChunk("#42F7;", 6);
        ASSERT_FALSE(chunk.frames.empty());
        EXPECT_EQ(chunk.frames.back().frame, "#42F7;");

        for (const Recorder *rec : {&stream, &chunk}) {
            for (const Received &f : rec->frames) {
                ASSERT_LE(f.frame.size(), size_t(MaxFrameLength));
                ASSERT_EQ(f.frame.front(), '#');
                ASSERT_EQ(f.frame.back(), ';');
            }
        }
    }
}
