// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <poll.h>
#include <unistd.h>

#include "core/uFrames.h"
#include "instTestUtil.h"
#include "instruments/uZDRemoteLabel.h"
#include "instruments/uZDStringSend.h"
#include "loopbackUdp.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"

namespace
{
class TextTest : public InstrumentTest
{
protected:
    // Registers the listing and record descriptions of both classes before any instrument is made
    // or loaded. It then shows the 800x600 surface, so mouse and key events reach the widgets.
    void SetUp() override
    {
        InstrumentTest::SetUp();
        TZDRemoteLabel::InitListing();
        TZDRemoteLabel::InitRecord();
        TZDStringSend::InitListing();
        TZDStringSend::InitRecord();
        host.surface.resize(800, 600);
        host.surface.show();
    }
    // Makes a string sender on the given channel and compiles its source, like the sender helper
    // in the send tests.
    TZDStringSend *output(const char *channel)
    {
        auto *o = make<TZDStringSend>();
        o->SetSource(channel);
        DynaFunctionManager().CompileAll();
        return o;
    }
    // The colour of the newest send animation (0 without one).
    static uint32_t animColor(QObject *el)
    {
        // The last running animation counts as the newest. Returning 0 when there is none never
        // matches a kind's colour, since those colours are non-zero.
        const std::vector<TAnim *> a = RunningAnims(el);
        return a.empty() ? 0 : a.back()->Bar->BrushColor();
    }
};

// A test peer on loopback that the program's real UDP port sends to.
class UdpPeer
{
public:
    // Binds a loopback UDP socket on construction and closes it on destruction; Port reports
    // m_port.
    UdpPeer() : m_fd(boundUdpSocket(m_port)) {}
    ~UdpPeer() { ::close(m_fd); }
    int Port() const { return m_port; }
    // The next datagram, or "<none>" after a generous wait.
    std::string Next()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return "<none>";
        char buf[2048];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n < 0 ? "<none>" : std::string(buf, static_cast<size_t>(n));
    }
    bool Quiet()
    {
        // Reports true when nothing arrives within 200 ms. It is used to show that refused texts
        // never left the program.
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 200) == 0;
    }

private:
    // m_port is declared before m_fd, so its zero initialiser runs before boundUdpSocket is called
    // in m_fd's initialiser, and whatever that call leaves in m_port is kept.
    int m_port = 0;
    int m_fd;
};

// A text of exactly this many characters.
std::string textOf(size_t n)
{
    std::string s;
    // Cycles through a to z, so textOf(28) is the alphabet followed by "ab".
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    return s;
}
} // namespace

TEST_F(TextTest, RemoteLabelShowsReceivedTextsOnTheRefreshTick)
{
    auto *l = make<TZDRemoteLabel>();
    EXPECT_EQ(l->size(), QSize(200, 50));
    EXPECT_EQ(l->InputKind, ikChannelText);
    EXPECT_TRUE(l->CyclicRefresh);
    // "leer" is the text shown before anything is received and again after ResetValue.
    EXPECT_EQ(l->ShownText(), "leer");
    EXPECT_EQ(l->GetBckGndColor(), 0xFFFFFFu);
    EXPECT_TRUE(l->ValueLabel->wordWrap());
    EXPECT_EQ(l->ValueLabel->alignment(), Qt::AlignCenter);
    EXPECT_EQ(l->ValueLabel->font().pointSize(), 12);
    l->SetSource("#5");
    DynaFunctionManager().CompileAll();
    ASSERT_TRUE(l->SourceOk);

    // The longest text that fits a frame of the maximum length.
    const std::string longest = textOf(MaxFrameLength - 4);
    struct Case {
        std::string frame;
        std::string shown;
    };
    // Cases run in order and each depends on the text left by the one before. A number frame and a
    // frame for channel 6 leave the shown text as it was. An empty S frame clears it, and UTF-8
    // umlauts come through unchanged.
    const Case cases[] = {
        {"#5SEins;", "Eins"},
        {"#5F3;", "Eins"}, // numbers leave the text standing
        {"#5S;", ""},
        {"#5S" + longest + ";", longest},
        {"#6SZwei;", longest}, // another channel
        {"#5SÄnderung läuft;", "Änderung läuft"},
    };
    for (const Case &c : cases) {
        Terminal().ReceiveFrame(c.frame, nullptr, true);
        Terminal().RefreshTick();
        EXPECT_EQ(StdStr(l->ShownText()), c.shown) << c.frame;
    }
    // Receiving only stores; the tick draws.
    Terminal().ReceiveFrame("#5SDrei;", nullptr, true);
    EXPECT_EQ(StdStr(l->ShownText()), "Änderung läuft");
    Terminal().RefreshTick();
    EXPECT_EQ(l->ShownText(), "Drei");
    // "Werte löschen" brings back "leer", also after a number came last.
    Terminal().ReceiveFrame("#5F1;", nullptr, true);
    Terminal().RefreshTick();
    // ResetValue brings back "leer" even though the last frame received was a number, not a text.
    l->ResetValue();
    EXPECT_EQ(l->ShownText(), "leer");
}

TEST_F(TextTest, RemoteLabelKeepsItsLabelInsideTheFrame)
{
    auto *l = make<TZDRemoteLabel>();
    // The label is inset by the frame width on every side. With the default of 6 that gives 200 -
    // 12 = 188 by 50 - 12 = 38; setting the frame width or the size redoes the layout.
    EXPECT_EQ(l->ValueLabel->geometry(), QRect(6, 6, 188, 38));
    l->SetFrameWidth(2);
    EXPECT_EQ(l->ValueLabel->geometry(), QRect(2, 2, 196, 46));
    l->SetWidth(300);
    EXPECT_EQ(l->ValueLabel->geometry(), QRect(2, 2, 296, 46));
}

TEST_F(TextTest, StringSendSendsOnEnterAndButtonThroughRealUdp)
{
    UdpPeer peer;
    TPortList list(Terminal());
    // A real UDP port with LocalPort "0" lets the system pick the local port, and it sends to the
    // peer's port. The terminal's links are switched to this port list here and cleared at the
    // end, so later tests don't use a port list that has been destroyed.
    TUDPPort *port = list.Add(std::make_unique<TUDPPort>(Terminal()));
    port->LocalPort = "0";
    port->ClientPort = std::to_string(peer.Port());
    TTerminal::TLinks links = Terminal().Links();
    links.Ports = &list;
    Terminal().SetLinks(links);

    auto *o = output("#5");
    o->show();
    Terminal().Connect();
    ASSERT_TRUE(Terminal().Connected());

    // Clicking gives the edit box focus, so the typed keys reach it. Both Return and keypad Enter
    // send the text, and the text stays in the box afterwards.
    QTest::mouseClick(o->ValueEdit, Qt::LeftButton);
    QTest::keyClicks(o->ValueEdit, "Test12");
    QTest::keyClick(o->ValueEdit, Qt::Key_Return);
    EXPECT_EQ(peer.Next(), "#5STest12;");
    EXPECT_EQ(o->EditText(), "Test12"); // stays in the box
    EXPECT_EQ(animColor(o), TAnim::KindColor(akDelivered));

    QTest::keyClicks(o->ValueEdit, " ab");
    QTest::mouseClick(o->SendButton, Qt::LeftButton);
    EXPECT_EQ(peer.Next(), "#5STest12 ab;");

    // An empty box still sends a frame with an empty S value.
    o->ValueEdit->clear();
    QTest::keyClick(o->ValueEdit, Qt::Key_Enter);
    EXPECT_EQ(peer.Next(), "#5S;");

    const std::string longest = textOf(MaxFrameLength - 4);
    o->SetEditText(longest);
    QTest::keyClick(o->ValueEdit, Qt::Key_Return);
    EXPECT_EQ(peer.Next(), "#5S" + longest + ";");

    // Texts that cannot travel as one frame are refused instead of arriving cut up.
    for (const std::string &bad : {longest + "x", std::string("a;b"), std::string("a#7F1")}) {
        o->SetEditText(bad);
        QTest::keyClick(o->ValueEdit, Qt::Key_Return);
        EXPECT_EQ(animColor(o), TAnim::KindColor(akInvalid)) << bad;
    }
    EXPECT_TRUE(peer.Quiet());

    Terminal().Disconnect();
    Terminal().SetLinks({});
}

TEST_F(TextTest, StringSendRefusesWhenNotConnectedOrInvalid)
{
    auto *o = output("#5");
    // Sending while not connected gives akNotDelivered. After Connect, the channel "#5+1" gives
    // akInvalid with nothing written. Fake ports that don't deliver give akNotDelivered again.
    o->SetEditText("x");
    QTest::keyClick(o->ValueEdit, Qt::Key_Return);
    EXPECT_EQ(animColor(o), TAnim::KindColor(akNotDelivered));
    auto *bad = output("#5+1");
    Terminal().Connect();
    QTest::mouseClick(bad->SendButton, Qt::LeftButton);
    EXPECT_EQ(animColor(bad), TAnim::KindColor(akInvalid));
    EXPECT_TRUE(ports.Sent().empty());
    ports.deliver = false;
    QTest::mouseClick(o->SendButton, Qt::LeftButton);
    EXPECT_EQ(animColor(o), TAnim::KindColor(akNotDelivered));
}

TEST_F(TextTest, StringSendCaptionShrinksTheEditRow)
{
    auto *o = output("#5");
    o->SetDenom("Cmd");
    EXPECT_EQ(o->size(), QSize(200, 50));
    EXPECT_EQ(o->InputKind, ikOutput);
    EXPECT_FALSE(o->CyclicRefresh);
    EXPECT_FALSE(o->ValueEdit->hasFrame());
    // Layout rules checked below: the edit row starts at fw, plus caption height + 5 when a
    // caption shows, and fills down to the bottom frame. The button is a square bh + 2 on a side
    // at the right, and the edit box takes the width that is left minus one pixel. For example,
    // with fw = 6 and no caption, bh is 38 and ew is 200 - 12 - 38 - 1 = 149.
    const int fw = o->FrameWidth;

    struct Case {
        bool name, source;
        const char *caption;
    };
    // The caption is built from the name followed by "=> " and the source. Showing only the name
    // leaves a trailing space, "Cmd ".
    const Case cases[] = {{false, false, ""},
                          {true, true, "Cmd => #5"},
                          {false, true, "=> #5"},
                          {true, false, "Cmd "}};
    for (const Case &c : cases) {
        o->SetShowName(c.name);
        o->SetShowSource(c.source);
        EXPECT_EQ(StdStr(o->CaptionText()), c.caption);
        const bool shown = c.name || c.source;
        EXPECT_EQ(o->CaptionLabel->isVisible(), shown);
        const int ch = shown ? TextHeightOf(o->CaptionLabel->font()) : 0;
        EXPECT_EQ(o->CaptionHeight, ch);
        const int top = shown ? fw + ch + 5 : fw;
        const int bh = 50 - top - fw;
        EXPECT_EQ(o->EditBack->geometry(), QRect(fw, top, 200 - 2 * fw, bh)) << c.caption;
        EXPECT_EQ(o->CaptionLabel->geometry(), QRect(fw + 6, fw + 3, 200 - 2 * fw - 6, ch));
        const int ew = 200 - 2 * fw - bh - 1;
        EXPECT_EQ(o->ValueEdit->geometry(), QRect(fw + 1, top + 1, ew, bh - 2));
        EXPECT_EQ(o->SendButton->geometry(), QRect(fw + ew, top - 1, bh + 2, bh + 2));
        EXPECT_EQ(o->ButtonGlyph.size(), QSize(bh - 2, bh - 2));
    }
    EXPECT_EQ(o->size(), QSize(200, 50)); // the instrument keeps its size
}

TEST_F(TextTest, RecordsRoundTripEveryKey)
{
    // Collects record keys in the order they are written, so the expected lists also fix the order
    // of the file format.
    auto keys = [](const TFLSet &set) {
        std::vector<std::string> k;
        for (const auto &e : set.Entries)
            k.push_back(e->Key);
        return k;
    };
    EXPECT_EQ(keys(*TZDRemoteLabel::ClassRecordSet()),
              (std::vector<std::string>{"denom", "source", "position", "size", "font",
                                        "bckGndColor", "frameColor", "framewidth"}));
    EXPECT_EQ(keys(*TZDStringSend::ClassRecordSet()),
              (std::vector<std::string>{"denom", "source", "showName", "showSource", "position",
                                        "size", "font", "bckGndColor", "editBackColor",
                                        "frameColor", "framewidth", "edittext"}));

    const TFontDesc font{"DejaVu Sans", 14, 0x0000FF, true, true, false, true};
    auto *l = make<TZDRemoteLabel>();
    l->SetDenom("Status");
    l->SetSource("#10");
    l->SetLeft(30);
    l->SetTop(40);
    l->SetWidth(260);
    l->SetHeight(70);
    l->SetFont(font);
    l->SetBckGndColor(0x00FFFF);
    l->SetFrameColor(0x123456);
    l->SetFrameWidth(3);
    auto *o = make<TZDStringSend>();
    o->SetDenom("Cmd");
    o->SetSource("#7");
    o->SetShowName(true);
    o->SetShowSource(true);
    o->SetLeft(5);
    o->SetTop(8);
    o->SetWidth(240);
    o->SetHeight(60);
    o->SetFont(font);
    o->SetBckGndColor(0xEEEEEE);
    o->SetEditBackColor(0xCCFFCC);
    o->SetFrameColor(0x654321);
    o->SetFrameWidth(2);
    o->SetEditText("Hallo Welt");

    const std::string labelRec =
        TZDRemoteLabel::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(l));
    const std::string sendRec =
        TZDStringSend::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(o));
    // The start of the record is compared up to "font" and the rest by searching, so the exact
    // font line does not have to be spelled out. Colours are written as "$" with eight hex digits,
    // for example "$00CCFFCC".
    EXPECT_EQ(sendRec.substr(0, sendRec.find("font")),
              "ZDSTRINGSEND\ndenom \"Cmd\"\nsource \"#7\"\nshowName true\nshowSource true\n"
              "position x=5 y=8\nsize x=240 y=60\n");
    EXPECT_NE(sendRec.find("editBackColor $00CCFFCC\n"), std::string::npos) << sendRec;
    EXPECT_NE(sendRec.find("edittext \"Hallo Welt\"\n"), std::string::npos) << sendRec;

    // An empty result from LoadProjectText counts as a successful load. The two instruments made
    // above occupy slots 0 and 1, so the loaded copies land at 2 and 3.
    ASSERT_TRUE(LoadProjectText(labelRec + sendRec).empty());
    ASSERT_EQ(host.list.size(), 4u);
    auto *l2 = static_cast<TZDRemoteLabel *>(host.list[2]);
    auto *o2 = static_cast<TZDStringSend *>(host.list[3]);
    // Writing the loaded copies again must give byte-identical records, which shows that every key
    // is read back.
    EXPECT_EQ(TZDRemoteLabel::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(l2)),
              labelRec);
    EXPECT_EQ(TZDStringSend::ClassRecordSet()->WriteRecord(static_cast<TZDElement *>(o2)),
              sendRec);
    EXPECT_EQ(l2->GetFont(), font);
    EXPECT_EQ(o2->EditText(), "Hallo Welt");
    EXPECT_EQ(StdStr(o2->CaptionText()), "Cmd => #7");
}

TEST_F(TextTest, ListingsListTheirEntriesInOrder)
{
    // Collects entry kinds in listing order, so the fixed indices used below (13, 10, 14) depend
    // on these lists.
    auto kinds = [](const TListingDesc *l) {
        std::vector<TEEKind> k;
        for (const TEntryDesc &e : l->Entries)
            k.push_back(e.Kind);
        return k;
    };
    using K = TEEKind;
    EXPECT_EQ(kinds(TZDRemoteLabel::ClassListing()),
              (std::vector<K>{K::Titel, K::Linie, K::Zeichenfeld, K::Eingang, K::Linie, K::IntPaar,
                              K::IntPaar, K::Linie, K::Font, K::Farbe, K::Farbe, K::IntFeld,
                              K::Linie, K::Beschreibung, K::Linie}));
    EXPECT_EQ(kinds(TZDStringSend::ClassListing()),
              (std::vector<K>{K::Titel, K::Linie, K::ZeichenUAuswahl, K::AusgangUAuswahl, K::Linie,
                              K::IntPaar, K::IntPaar, K::Linie, K::Font, K::Farbe, K::Farbe,
                              K::Farbe, K::IntFeld, K::Linie, K::Beschreibung, K::Linie}));
    const TListingDesc &rl = *TZDRemoteLabel::ClassListing();
    EXPECT_EQ(rl.Entries[0].Caption.Text(), "Fernanzeige");
    // Entry 13 of the label listing is its Beschreibung entry, and the sender's Beschreibung entry
    // at 14 is taller.
    EXPECT_EQ(rl.Entries[13].Height, 100);
    const TListingDesc &sl = *TZDStringSend::ClassListing();
    EXPECT_EQ(sl.Entries[0].Caption.Text(), "Zeichenausgabe");
    EXPECT_EQ(sl.Entries[10].Caption.Text(), "Farbe Schriftfeld");
    EXPECT_EQ(sl.Entries[14].Height, 120);

    // The "Farbe Schriftfeld" entry reaches the edit box.
    auto *o = make<TZDStringSend>();
    // Setting a colour through the listing entry ends up as the edit box's Base palette colour,
    // converted with ZDColor.
    sl.Entries[10].SetColor(static_cast<TZDElement *>(o), 0x00FFFF);
    EXPECT_EQ(o->ValueEdit->palette().color(QPalette::Base), ZDColor(0x00FFFF));
}
