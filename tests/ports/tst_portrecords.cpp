// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "core/uFileLoader.h"
#include "ports/uComPort.h"
#include "ports/uPortRecords.h"
#include "ports/uUDPPort.h"
#include "ports/uReplayPort.h"
#include "ports/uURLPort.h"
#include "portTestSupport.h"
#include "scratchConfig.h"

using namespace porttest;

namespace
{

// Records load into the program's port list; every test starts and ends with it empty.
class PortRecordTest : public ::testing::Test
{
protected:
    // Registers the record sets and empties the program's port list, so the indexes used by
    // loaded() count only the ports that this test loads.
    void SetUp() override
    {
        DefinePortRecords();
        PortList().FreeAll();
    }
    void TearDown() override { PortList().FreeAll(); }

    // Gives null when the port at that index is of another kind, which is why each test asserts on
    // the pointer before using it.
    template <class P> P *loaded(int index) { return dynamic_cast<P *>(PortList().Items(index)); }

    // The ports built on the stack belong to this terminal; the tests use them only to produce
    // record text.
    TTerminal hub; // the hub of the ports that are written
    ScratchConfig config;
};

// Keeps the set's own order of entries, so a comparison with a list of keys also checks the order
// in which they are written.
std::vector<std::string> keysOf(const TFLSet &set)
{
    std::vector<std::string> keys;
    for (const auto &e : set.Entries)
        keys.push_back(e->Key);
    return keys;
}

} // namespace

// DefinePortRecords already ran in SetUp, so this test calls it a second time.
TEST_F(PortRecordTest, SetsAreDefinedOnceInTheirOrderWithTheirKeys)
{
    DefinePortRecords(); // a second call changes nothing
    std::vector<std::string> tags;
    for (const TFLSet *s : FLSets())
        tags.push_back(s->Tag);
    const auto com = std::find(tags.begin(), tags.end(), "ZDCOMPORT");
    ASSERT_NE(com, tags.end());
    // Keeps the range built below inside the vector when the Com tag is found too near the end.
    ASSERT_LE(com + 3, tags.end());
    EXPECT_EQ(std::vector<std::string>(com, com + 3),
              (std::vector<std::string>{"ZDCOMPORT", "ZDUDPPORT", "ZDURLPORT"}));
    // A second registration would add the URL tag again, and this count would then be 2.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "ZDURLPORT"), 1);

    struct Case {
        TPortKind kind;
        const char *tag;
        std::vector<std::string> keys;
    };
    // Each kind lists its keys in the order the record text writes them, with the two filter keys
    // last; compare the expected texts in the next test.
    const Case cases[] = {
        {TPortKind::Com,
         "ZDCOMPORT",
         {"port", "baudrate", "databit", "parity", "stopbit", "filterActive", "filterBounds"}},
        {TPortKind::UDP,
         "ZDUDPPORT",
         {"ip", "port", "clientIp", "clientPort", "filterActive", "filterBounds"}},
        {TPortKind::URL,
         "ZDURLPORT",
         {"url", "timeout", "username", "passwort", "filterActive", "filterBounds"}},
        {TPortKind::Replay,
         "ZDREPLAYPORT",
         {"file", "speed", "loop", "map", "filterActive", "filterBounds"}},
    };
    // PortRecordSet looks up the set by port kind, not by tag, and every kind here must have one.
    for (const Case &c : cases) {
        const TFLSet *set = PortRecordSet(c.kind);
        ASSERT_NE(set, nullptr) << c.tag;
        EXPECT_EQ(set->Tag, c.tag);
        EXPECT_EQ(keysOf(*set), c.keys) << c.tag;
    }
}

// Each record is its tag line followed by one "key value" line per key: strings quoted, numbers
// bare, flags as true or false, and the bounds as x=low y=high.
TEST_F(PortRecordTest, RecordsAreWrittenInTheFileSyntax)
{
    TComPort com(hub);
    com.Line.DeviceName = "/dev/ttyUSB0";
    com.Line.BaudRate = 9600;
    com.Line.DataBits = 7;
    com.Line.Parity = 'E';
    com.Line.StopBits = 2;
    com.FilterActive = true;
    com.FilterLow = 100;
    com.FilterHigh = 200;
    // The parity letter is written as a one-letter quoted string.
    EXPECT_EQ(PortRecordText(com), "ZDCOMPORT\n"
                                   "port \"/dev/ttyUSB0\"\n"
                                   "baudrate 9600\n"
                                   "databit 7\n"
                                   "parity \"E\"\n"
                                   "stopbit 2\n"
                                   "filterActive true\n"
                                   "filterBounds x=100 y=200\n");
    // An untouched UDP port shows the defaults: local port 15005, client port 15006, filter off,
    // bounds 50 to 999.
    TUDPPort udp(hub);
    EXPECT_EQ(PortRecordText(udp), "ZDUDPPORT\n"
                                   "ip \"127.0.0.1\"\n"
                                   "port \"15005\"\n"
                                   "clientIp \"127.0.0.1\"\n"
                                   "clientPort \"15006\"\n"
                                   "filterActive false\n"
                                   "filterBounds x=50 y=999\n");
    // The password stays out of the file; it lives in the user's credential file.
    TURLPort url(hub);
    url.URL = "http://127.0.0.1:8080/zd";
    url.UserName = "anna";
    url.Password = "geheim";
    // The URL set holds a passwort key, but no passwort line is written; the default timeout shows
    // as 60000.
    EXPECT_EQ(PortRecordText(url), "ZDURLPORT\n"
                                   "url \"http://127.0.0.1:8080/zd\"\n"
                                   "timeout 60000\n"
                                   "username \"anna\"\n"
                                   "filterActive false\n"
                                   "filterBounds x=50 y=999\n");
}

// Builds one port of each of the three kinds, with values other than the defaults, writes them,
// and loads the joined text back into the program's list.
TEST_F(PortRecordTest, EachKindSurvivesSaveAndLoad)
{
    TComPort com(hub);
    com.Line.DeviceName = "/dev/ttyACM3";
    com.Line.BaudRate = 921600;
    com.Line.DataBits = 7;
    com.Line.Parity = 'S';
    com.Line.StopBits = 2;
    com.FilterActive = true;
    com.FilterLow = 300;
    // Low 300 above high 120 must come back unchanged, so loading does not reorder the bounds.
    com.FilterHigh = 120; // bounds are kept as entered, even crossed
    TUDPPort udp(hub);
    udp.LocalIP = "127.0.0.1";
    udp.LocalPort = "0";
    udp.ClientIP = "127.0.0.2";
    udp.ClientPort = "40001";
    udp.FilterLow = 1;
    udp.FilterHigh = 999;
    TURLPort url(hub);
    url.URL = "http://127.0.0.1:1/x?a=1";
    url.Timeout = 250;
    url.UserName = "user";
    url.Password = "s3cret pass";
    url.FilterActive = true;

    TraceCollector traces;
    // Records are joined with nothing between them; each tag line starts the next port.
    const std::string text = PortRecordText(com) + PortRecordText(udp) + PortRecordText(url);
    LoadProjectText(text);

    // The list holds the ports in the order of their records, which the casts by index below rely
    // on.
    ASSERT_EQ(PortList().Count(), 3);
    auto *c = loaded<TComPort>(0);
    auto *u = loaded<TUDPPort>(1);
    auto *r = loaded<TURLPort>(2);
    ASSERT_TRUE(c && u && r);
    EXPECT_EQ(c->Line.DeviceName, com.Line.DeviceName);
    EXPECT_EQ(c->Line.BaudRate, com.Line.BaudRate);
    EXPECT_EQ(c->Line.DataBits, com.Line.DataBits);
    EXPECT_EQ(c->Line.Parity, com.Line.Parity);
    EXPECT_EQ(c->Line.StopBits, com.Line.StopBits);
    EXPECT_EQ(u->LocalIP, udp.LocalIP);
    EXPECT_EQ(u->LocalPort, udp.LocalPort);
    EXPECT_EQ(u->ClientIP, udp.ClientIP);
    EXPECT_EQ(u->ClientPort, udp.ClientPort);
    EXPECT_EQ(r->URL, url.URL);
    EXPECT_EQ(r->Timeout, url.Timeout);
    EXPECT_EQ(r->UserName, url.UserName);
    EXPECT_EQ(r->Password, ""); // not in the file
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    const TZDPort *written[] = {&com, &udp, &url};
    // Checks the filter fields shared by every kind through the base type, then writes each loaded
    // port again and compares the text with that of the port it came from.
    for (int i = 0; i < 3; ++i) {
        const TZDPort &p = *PortList().Items(i);
        EXPECT_EQ(p.FilterActive, written[i]->FilterActive) << i;
        EXPECT_EQ(p.FilterLow, written[i]->FilterLow) << i;
        EXPECT_EQ(p.FilterHigh, written[i]->FilterHigh) << i;
        // A loaded project writes back exactly what it read.
        EXPECT_EQ(PortRecordText(p), PortRecordText(*written[i])) << i;
    }
    EXPECT_EQ(traces.text().find("s3cret"), std::string::npos);
}

// A hand-edited file: wrong values, unknown keys, CRLF line ends, empty records and a repeated tag
// each load without stopping the file.
TEST_F(PortRecordTest, HandEditedRecordsKeepDefaultsForWhatIsMissingOrMalformed)
{
    // Expected results: "Even" gives its first letter 'E', "fast" and the negative x are refused,
    // "unknown" is ignored, and the lines ending in CRLF still read.
    LoadProjectText("ZDCOMPORT\n"
                    "stopbit 2\n"
                    "parity \"Even\"\n"
                    "baudrate fast\n"
                    "filterBounds x=-5 y=20\n"
                    "unknown 1\n"
                    "ZDURLPORT\r\n"
                    "passwort \"pw\"\r\n"
                    "timeout -3\r\n"
                    "ZDUDPPORT\n"
                    "ZDCOMPORT\n"
                    "parity \"\"\n");
    ASSERT_EQ(PortList().Count(), 4);
    auto *c = loaded<TComPort>(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Line.Parity, 'E');
    EXPECT_EQ(c->Line.StopBits, 2);
    // "fast" is no number, so the default baud rate stays.
    EXPECT_EQ(c->Line.BaudRate, 115200);
    // The record has no port line, so the default device name is kept.
    EXPECT_EQ(c->Line.DeviceName, "COM5");
    // x=-5 is refused, and y=20 is not taken either: both bounds keep their defaults of 50 and
    // 999.
    EXPECT_EQ(c->FilterLow, 50);
    EXPECT_EQ(c->FilterHigh, 999);
    auto *r = loaded<TURLPort>(1);
    ASSERT_NE(r, nullptr);
    // Reading accepts a passwort line even though writing never produces one.
    EXPECT_EQ(r->Password, "pw");
    EXPECT_EQ(r->Timeout, -3); // the file keeps what it holds; only the page makes it positive
    auto *u = loaded<TUDPPort>(2);
    ASSERT_NE(u, nullptr);
    // A bare ZDUDPPORT tag gives a port with all defaults.
    EXPECT_EQ(u->LocalPort, "15005");
    auto *c2 = loaded<TComPort>(3);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->Line.Parity, 'N'); // an empty letter keeps the old one
}

// A client port equal to the local port, 15005, is kept as read and written back; a record without
// one gets 15006.
TEST_F(PortRecordTest, AStoredPeerPortIsKeptAndAMissingOneTakesTheNewDefault)
{
    LoadProjectText("ZDUDPPORT\n"
                    "port \"15005\"\n"
                    "clientPort \"15005\"\n"
                    "ZDUDPPORT\n"
                    "port \"15005\"\n");
    ASSERT_EQ(PortList().Count(), 2);
    auto *stored = loaded<TUDPPort>(0);
    auto *missing = loaded<TUDPPort>(1);
    ASSERT_TRUE(stored && missing);
    // Checks the value in the loaded port; the next line checks that writing it again keeps the
    // same line.
    EXPECT_EQ(stored->ClientPort, "15005");
    EXPECT_NE(PortRecordText(*stored).find("clientPort \"15005\"\n"), std::string::npos);
    EXPECT_EQ(missing->ClientPort, "15006");
}

TEST_F(PortRecordTest, NoPortIsAddedWhileTheHubIsConnected)
{
    // Uses the program's own terminal, which decides whether the loader may add ports.
    Terminal().Connect(); // no port layer wired in this test program: connects at once
    ASSERT_TRUE(Terminal().Connected());
    // Both records are dropped while the terminal is connected, so the count stays 0.
    LoadProjectText("ZDUDPPORT\nport \"1\"\nZDURLPORT\nurl \"http://127.0.0.1:1/\"\n");
    EXPECT_EQ(PortList().Count(), 0);
    Terminal().Disconnect();
    // After disconnecting, the same kind of record loads again.
    LoadProjectText("ZDUDPPORT\nport \"1\"\n");
    ASSERT_EQ(PortList().Count(), 1);
    EXPECT_EQ(loaded<TUDPPort>(0)->LocalPort, "1");
}

// The replay record writes file, speed, loop and map, then the two filter keys.
TEST_F(PortRecordTest, AReplayPortSurvivesSaveAndLoad)
{
    TReplayPort replay(hub);
    replay.FileName = "mitschnitt.txt";
    replay.PlaySpeed = 2.5;
    replay.Loop = true;
    replay.Map = "1=5 2=7";
    const std::string text = PortRecordText(replay);
    EXPECT_EQ(text, "ZDREPLAYPORT\nfile \"mitschnitt.txt\"\nspeed 2,5\nloop true\n"
                    "map \"1=5 2=7\"\nfilterActive false\nfilterBounds x=50 y=999\n");
    LoadProjectText(text);
    ASSERT_EQ(PortList().Count(), 1);
    auto *r = loaded<TReplayPort>(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->FileName, replay.FileName);
    EXPECT_EQ(r->PlaySpeed, 2.5);
    EXPECT_TRUE(r->Loop);
    EXPECT_EQ(r->Map, replay.Map);
    // Writing the loaded port again gives the same text byte for byte.
    EXPECT_EQ(PortRecordText(*r), text);
}
