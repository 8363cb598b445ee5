// SPDX-License-Identifier: GPL-3.0-or-later
// The file recorder on real traffic: a UDP port on 127.0.0.1 feeds the hub, the
// refresh tick runs on a Qt timer as in the program, and the rows land in real files.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/uFilePaths.h"
#include "instTestUtil.h"
#include "instruments/uZDFileRec.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "qtedge/uPacer.h"
#include "support/loopbackUdp.h"

namespace {

// The whole file as bytes. A missing file gives an empty string, so waits on its line count just
// keep polling.
std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at '\n'. A trailing newline adds no empty last line, and '\r' stays inside the line.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

bool isHeader(const std::string &line)
{
    // Matches a whole line: three dashes, a stamp starting with a non-space and ending in
    // dd:dd.dd, then three dashes.
    static const std::regex header(R"(--- \S.* \d\d:\d\d\.\d\d ---)");
    return std::regex_match(line, header);
}

// The file's lines with every header line replaced by "---".
std::vector<std::string> shape(const std::string &file)
{
    // Header stamps follow the wall clock, so they are reduced to "---" to keep the expected lines
    // fixed.
    std::vector<std::string> out = lines(readFile(file));
    for (std::string &l : out)
        if (isHeader(l))
            l = "---";
    return out;
}

// Per-test setup. It saves the decimal separator and project path and sets '.' as the separator,
// so rows read "2.5". It points the project at a temporary directory and keeps the compile-state
// display off. It links the terminal to the port list, formulas, hub instruments and pacer, and
// adds a UDP port whose client is the peer socket.
class FileRecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldSep = DecimalSeparator();
        SetDecimalSeparator('.');
        m_oldProjectPath = ProjectPath();
        SetProjectPath(dir.path().toStdString() + "/");
        SetZDHost(&host);
        SetCompileStateEnabled(false);
        TZDFileRec::InitRecord();
        TZDFileRec::InitListing();
        TTerminal::TLinks links;
        links.Ports = &ports;
        links.Formulas = &DynaFunctionManager();
        links.Instruments = &ZDHubInstruments();
        links.Pacer = &pacer;
        Terminal().SetLinks(links);
        Terminal().ResetValues();
        port = ports.Add(std::make_unique<TUDPPort>(Terminal()));
        // Local port "0" leaves the choice to the system; send() reads it back through
        // BoundLocalPort.
        port->LocalPort = "0";
        port->ClientPort = std::to_string(peerPort);
    }
    // Disconnecting first stops traffic from reaching instruments that are about to be destroyed.
    // The list is copied because destroying changes host.list, and an element no longer in the
    // live list is skipped. Compiling again with no instruments left and clearing the links come
    // before the globals are restored.
    void TearDown() override
    {
        Terminal().Disconnect();
        const std::vector<TZDElement *> left = host.list;
        for (TZDElement *el : left)
            if (std::find(host.list.begin(), host.list.end(), el) != host.list.end())
                TZDElement::DestroyInstrument(el);
        DynaFunctionManager().CompileAll();
        Terminal().SetLinks({});
        SetZDHost(nullptr);
        SetCompileStateEnabled(true);
        SetProjectPath(m_oldProjectPath);
        SetDecimalSeparator(m_oldSep);
        ::close(peer);
        QCoreApplication::processEvents();
    }

    // The virtual clock makes time stamps follow setClock rather than real time.
    TZDFileRec *recorder(const std::string &source, const std::string &file = "rec.dat")
    {
        auto *rec = TZDFileRec::Create(host.ActiveSheetSurface());
        rec->Clock = &clock;
        rec->SetSource(source);
        rec->SetFileName(file);
        return rec;
    }
    std::string path(const std::string &name) const
    {
        return dir.path().toStdString() + "/" + name;
    }
    void connect()
    {
        // Compiling and the compile-state pass happen while still disconnected, because the
        // display is skipped once connected.
        DynaFunctionManager().CompileAll();
        ShowCompileStateAll();
        Terminal().Connect();
        ASSERT_TRUE(Terminal().Connected());
    }
    void send(const std::string &datagram)
    {
        // Sends from the peer socket to the port's actual bound port on loopback.
        const sockaddr_in to = udpTo(port->BoundLocalPort());
        ::sendto(peer, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    static sockaddr_in udpTo(int p)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // Waits until channel `ch` holds `value`: every earlier datagram was taken.
    static bool channelReached(int ch, double value, int timeoutMs = 10000)
    {
        return WaitFor(
            [&] {
                // The value is read under the hub's lock, as the other channel reads here are. The
                // exact comparison is sound because the tests send exactly representable numbers.
                std::lock_guard lock(Terminal().HubLock);
                return Terminal().Channels[static_cast<size_t>(ch)].Value == value;
            },
            timeoutMs);
    }
    // Sends and waits until the file holds `count` lines.
    bool sendAndWait(const std::string &datagram, const std::string &file, size_t count)
    {
        send(datagram);
        // Waits for an exact count: a header plus the expected rows.
        return WaitFor([&] { return lines(readFile(file)).size() == count; }, 10000);
    }
    void setClock(uint32_t ms) { m_ms.store(ms); }

    QTemporaryDir dir;
    TestHost host;
    // The refresh tick faster than the program's 400 ms, so the tests wait less.
    TPacer pacer{Terminal(), 40};
    TPortList ports{Terminal()};
    TUDPPort *port = nullptr;
    // peerPort is declared before peer, so it is initialised first and boundUdpSocket then writes
    // the chosen port into it. Swapping the two lines would reset the port to 0.
    int peerPort = 0;
    int peer = boundUdpSocket(peerPort);
    std::atomic<uint32_t> m_ms{0};
    // The clock reads m_ms, which is declared above it and so already exists. The value is atomic
    // so any thread reading the clock sees the latest setClock.
    TVirtualTickcount64 clock{[this] { return m_ms.load(); }};

private:
    char m_oldSep = ',';
    std::string m_oldProjectPath;
};

} // namespace

TEST_F(FileRecTest, NumbersAndTimesContinueOverReconnectsAndRestartAfterReset)
{
    TZDFileRec *rec = recorder("#5");
    rec->SetTimestamp(true);
    const std::string file = path("rec.dat");

    // Elapsed time starts at the connection. 11500 - 10000 gives "1.50". 14050 gives "4.05", and
    // 14054 still shows "4.05" at two decimals.
    setClock(10000);
    connect();
    EXPECT_TRUE(rec->Active());
    setClock(11500);
    ASSERT_TRUE(sendAndWait("#5F1;", file, 2));
    setClock(14050);
    ASSERT_TRUE(sendAndWait("#5F2,5;", file, 3));
    setClock(14054);
    ASSERT_TRUE(sendAndWait("#5F-3;", file, 4));
    setClock(15000);
    Terminal().Disconnect();
    EXPECT_FALSE(rec->Active());

    // A long pause that the time stamps do not count, and a connection attempt that
    // fails (a port whose local port is taken) in between.
    setClock(90000);
    // The blocked port takes the peer's port, which is already in use, so the connection fails.
    // The failed attempt writes no header.
    auto *blocked = ports.Add(std::make_unique<TUDPPort>(Terminal()));
    blocked->LocalPort = std::to_string(peerPort);
    Terminal().Connect();
    ASSERT_FALSE(Terminal().Connected());
    ports.Remove(blocked);

    setClock(100000);
    connect();
    setClock(100250);
    ASSERT_TRUE(sendAndWait("#5F4;", file, 6));
    Terminal().Disconnect();
    // The row number goes on from 4 after reconnecting, and each connection begins with a header.
    // Time counts only while connected: 5 seconds up to the disconnect at 15000, plus 0.25, gives
    // "5.25". "2,5" from the frame is written as "2.5".
    EXPECT_EQ(shape(file), (std::vector<std::string>{"---", "1 1.50 1", "2 4.05 2.5",
                                                     "3 4.05 -3", "---", "4 5.25 4"}));

    // "Werte löschen": the next connection writes the file anew from 1 and 0.00.
    rec->ResetValue();
    setClock(200000);
    connect();
    setClock(200100);
    ASSERT_TRUE(sendAndWait("#5F9;", file, 2));
    Terminal().Disconnect();
    EXPECT_EQ(shape(file), (std::vector<std::string>{"---", "1 0.10 9"}));
}

TEST_F(FileRecTest, CsvFileStartsWithSepOnceAndKeepsColumnsOfAllInputs)
{
    TZDFileRec *rec = recorder("#5");
    rec->SetCsvFile(true);
    // Three columns of input: channel 5, channel 7, and a third input left blank.
    rec->SetChannelQty(3);
    rec->SetInputSource(2, "#7");
    const std::string file = path("rec.dat");

    connect();
    // Channel 7 alone writes nothing; its value stands in the next row of channel 5.
    send("#7F2,5;");
    ASSERT_TRUE(channelReached(7, 2.5));
    ASSERT_TRUE(sendAndWait("#5F1;", file, 3));
    Terminal().Disconnect();
    connect();
    // "#5SEIN" writes a text row with channel 7 still at 2.5. Channel 7's 8 only appears in the
    // row after it, and row numbers carry on over the reconnect.
    ASSERT_TRUE(sendAndWait("#5SEIN;#7F8;#5F0,125;", file, 6));
    Terminal().Disconnect();
    // The blank third input gives an empty last field.
    EXPECT_EQ(shape(file), (std::vector<std::string>{"sep=;", "---", "1;1;2.5;", "---",
                                                     "2;EIN;2.5;", "3;0.125;8;"}));
}

TEST_F(FileRecTest, StartingAFileAnewKeepsTheEarlierRecordingUnderItsTime)
{
    // The earlier recording's modification time, in local time as the name shows it.
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0. tm_isdst -1 lets mktime decide daylight saving,
    // so the stamp below matches local time.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 12;
    when.tm_hour = 16;
    when.tm_min = 5;
    when.tm_sec = 33;
    when.tm_isdst = -1;
    const std::time_t mtime = std::mktime(&when);
    const std::string stamp = "2026-12-12_16-05-33";
    struct Case
    {
        const char *file;
        std::string old;                  // what the file held before; empty: nothing
        std::vector<std::string> present; // files there already besides it
        std::string kept;                 // where the old content must be afterwards
    };
    const std::string earlier = "--- 12.12.26 16:05.33 ---\n1 7\n";
    // The old content is kept under the name with the stamp added. When that name, and the one
    // ending -2, already exist, -3 is used. In a folder whose name has a dot, the stamp goes at
    // the end of a file name without an extension. An empty old file keeps nothing.
    const Case cases[] = {
        {"werte.csv", earlier, {}, "werte-" + stamp + ".csv"},
        {"werte.csv", "sep=;\n" + earlier, {"werte-" + stamp + ".csv", "werte-" + stamp + "-2.csv"},
         "werte-" + stamp + "-3.csv"},
        {"a.b/werte", earlier, {}, "a.b/werte-" + stamp},
        {"werte.csv", "", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + std::to_string(c.present.size()));
        QTemporaryDir caseDir;
        ASSERT_TRUE(caseDir.isValid());
        SetProjectPath(caseDir.path().toStdString() + "/");
        const std::string base = caseDir.path().toStdString() + "/";
        QDir(caseDir.path()).mkpath("a.b");
        for (const std::string &f : c.present)
            std::ofstream(base + f) << "schon da\n";
        std::ofstream(base + c.file) << c.old;
        // Access and modification times are both set to mtime, because the kept name is taken from
        // them.
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (base + c.file).c_str(), times, 0), 0);

        TZDFileRec *rec = recorder("#5", c.file);
        const std::string file = base + c.file;
        // A new file, then an appended recording, which keeps nothing more.
        for (const size_t count : {2, 4}) {
            connect();
            ASSERT_TRUE(sendAndWait("#5F1;", file, count));
            Terminal().Disconnect();
        }
        EXPECT_EQ(shape(file), (std::vector<std::string>{"---", "1 1", "---", "2 1"}));
        for (const std::string &f : c.present)
            EXPECT_EQ(readFile(base + f), "schon da\n") << f;
        if (!c.kept.empty()) {
            EXPECT_EQ(readFile(base + c.kept), c.old);
        }
        // Nothing else appeared beside them.
        const QString sub = QFileInfo(QString::fromStdString(file)).path();
        // Exactly the recording, the files present before, and the kept copy if there is one.
        EXPECT_EQ(QDir(sub).entryList(QDir::Files).size(),
                  1 + static_cast<qsizetype>(c.present.size()) + (c.kept.empty() ? 0 : 1));
        TZDElement::DestroyInstrument(rec);
    }
}

TEST_F(FileRecTest, ARowHoldsEveryInputComputedFromTheSameFrame)
{
    TZDFileRec *rec = recorder("#5");
    rec->SetChannelQty(4);
    rec->SetInputSource(2, "#5*10");
    rec->SetInputSource(3, "#7");
    rec->SetInputSource(4, "#5+#7");
    const std::string file = path("rec.dat");
    connect();
    send("#7F2;");
    ASSERT_TRUE(channelReached(7, 2));
    ASSERT_TRUE(sendAndWait("#5F1;", file, 2));
    // The three frames arrive in one datagram. The row for 3 still sees channel 7 as 2, and the
    // row for 5 sees 4, giving 5 + 4 = 9. Every input is evaluated at each frame of channel 5.
    ASSERT_TRUE(sendAndWait("#5F3;#7F4;#5F5;", file, 4));
    Terminal().Disconnect();
    EXPECT_EQ(shape(file), (std::vector<std::string>{"---", "1 1 10 2 3", "2 3 30 2 5",
                                                     "3 5 50 4 9"}));
}

TEST_F(FileRecTest, TextFramesAreRecordedOnlyForAPlainChannel)
{
    struct Case
    {
        const char *source;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"#5", {"1 AUS", "2 3", "3 Text mit Leer"}},
        {"#5*2", {"1 6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        // Distinct file names per case, "t3" and "t1", built from the row counts.
        TZDFileRec *rec = recorder(c.source, std::string("t") + std::to_string(c.rows.size()));
        const std::string file = path(rec->FileName());
        connect();
        // "#9F1" comes last, so once channel 9 holds 1, every earlier frame has been handled.
        send("#5SAUS;#5F3;#5SText mit Leer;#9F1;");
        ASSERT_TRUE(channelReached(9, 1));
        Terminal().Disconnect();
        std::vector<std::string> expected = {"---"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(shape(file), expected);
        TZDElement::DestroyInstrument(rec);
        Terminal().ResetValues();
    }
}

TEST_F(FileRecTest, TextsCannotAddRowsOrColumns)
{
    struct Case
    {
        bool csv;
        std::string expected; // the rows after the header
    };
    // In CSV, fields containing a newline, a CR or quotes are put in quotes, and inner quotes are
    // doubled. In plain form, newline and CR become spaces and quotes stay as they are.
    const Case cases[] = {
        {true, "2;\"fake\n999\";\"a \"\"b\"\"\";\"c\rd\"\n"},
        {false, "2 fake 999 a \"b\" c d\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.csv ? "csv" : "plain");
        TZDFileRec *rec = recorder("#5", c.csv ? "inj.csv" : "inj.dat");
        rec->CsvFile = c.csv;
        rec->SetChannelQty(3);
        rec->SetInputSource(2, "#6");
        rec->SetInputSource(3, "#7");
        const std::string file = path(rec->FileName());
        connect();
        send("#6Sa \"b\";#7Sc\rd;#5F1;#5Sfake\n999;#9F1;");
        ASSERT_TRUE(channelReached(9, 1));
        Terminal().Disconnect();
        const std::string text = readFile(file);
        // The first "---\n" ends the header line. In CSV the "sep=;" line comes before it and is
        // skipped with it.
        const size_t header = text.find("---\n");
        ASSERT_NE(header, std::string::npos);
        const std::string rows = text.substr(header + 4);
        // The number row, then the text row: only the text row is checked.
        const size_t second = rows.find('\n') + 1;
        EXPECT_EQ(rows.substr(second), c.expected);
        TZDElement::DestroyInstrument(rec);
        Terminal().ResetValues();
    }
}

TEST_F(FileRecTest, AnInputThatDoesNotCompileStopsRowsOnlyWhenTheCompileStateIsShown)
{
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        SetCompileStateEnabled(shown);
        TZDFileRec *rec = recorder("#5", shown ? "shown.dat" : "hidden.dat");
        rec->SetChannelQty(2);
        rec->SetInputSource(2, "#7+");
        const std::string file = path(rec->FileName());
        DynaFunctionManager().CompileAll();
        ShowCompileStateAll();
        // With the display off, the broken input leaves SourceOk true and rows are written, with
        // an empty field for that input. With it on, the recorder is marked failed and writes only
        // the header.
        EXPECT_EQ(rec->SourceOk, !shown);
        EXPECT_EQ(rec->FrameShape->PenColor(), shown ? 0x2222BDu : rec->FrameColor);
        connect();
        send("#5F1;#9F1;");
        ASSERT_TRUE(channelReached(9, 1));
        Terminal().Disconnect();
        // Input 2 never received a value: an empty field.
        const std::vector<std::string> expected =
            shown ? std::vector<std::string>{"---"} : std::vector<std::string>{"---", "1 1 "};
        EXPECT_EQ(shape(file), expected);
        TZDElement::DestroyInstrument(rec);
        Terminal().ResetValues();
    }
}

TEST_F(FileRecTest, FileNamesAreTakenAgainstTheProjectDirectory)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // The test runs elsewhere than in the project directory: a name with a folder
    // must not be taken against the working directory.
    ASSERT_NE(QDir::currentPath().toStdString() + "/", ProjectPath());
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    // An empty name falls back to "record.dat". Relative names, including ones with a folder,
    // resolve against the project path. Absolute names are kept as given.
    const Case cases[] = {
        {"", path("record.dat")},
        {"werte.csv", path("werte.csv")},
        {path("abs.dat"), path("abs.dat")},
        {"sub/rec.csv", path("sub/rec.csv")},
        // Absolute, without a dot in the file's name.
        {path("sub/recording"), path("sub/recording")},
    };
    for (const Case &c : cases) {
        TZDFileRec *rec = recorder("#5", c.name);
        EXPECT_EQ(rec->RecordPath(), c.expected);
        connect();
        ASSERT_TRUE(sendAndWait("#5F7;", c.expected, 2)) << c.name;
        Terminal().Disconnect();
        TZDElement::DestroyInstrument(rec);
    }
}

TEST_F(FileRecTest, AFileThatIsNoRecordingIsNeverWrittenMovedOrEmptied)
{
    const std::string victim = path("victim.txt");
    const std::string precious = "the user's own text\n";
    std::ofstream(victim, std::ios::binary) << precious;
    ASSERT_EQ(::symlink(victim.c_str(), path("link.csv").c_str()), 0);
    // A link to a file of the user's, the file itself by its absolute name, and a
    // device.
    for (const std::string &name : {std::string("link.csv"), victim, std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        host.notices.clear();
        TZDFileRec *rec = recorder("#5", name);
        rec->CsvFile = true;
        connect();
        EXPECT_FALSE(rec->Active());
        EXPECT_TRUE(rec->FileFault());
        EXPECT_EQ(rec->FrameShape->PenColor(), 0x2222BDu);
        ASSERT_EQ(host.notices.size(), 1u);
        EXPECT_NE(host.notices[0].find("ist keine Aufzeichnung"), std::string::npos);
        send("#5F1;");
        ASSERT_TRUE(channelReached(5, 1));
        Terminal().Disconnect();
        // A second connection (appending) refuses it as well.
        connect();
        EXPECT_TRUE(rec->FileFault());
        Terminal().Disconnect();
        EXPECT_EQ(readFile(victim), precious);
        TZDElement::DestroyInstrument(rec);
        Terminal().ResetValues();
    }
    EXPECT_EQ(QFileInfo(QString::fromStdString(path("link.csv"))).symLinkTarget().toStdString(),
              victim);
    // Only the user's file and the link remain: nothing was kept aside or created.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);

    // The recorder's own files, of both kinds, are taken: kept aside and begun anew.
    for (const char *first : {"sep=;\n", "--- 13.12.26 10:00.00 ---\n"}) {
        SCOPED_TRACE(first);
        const std::string own = path("own.csv");
        std::ofstream(own, std::ios::binary) << first << "1;2\n";
        TZDFileRec *rec = recorder("#5", "own.csv");
        connect();
        EXPECT_TRUE(rec->Active());
        ASSERT_TRUE(sendAndWait("#5F4;", own, 2));
        Terminal().Disconnect();
        TZDElement::DestroyInstrument(rec);
        Terminal().ResetValues();
    }
}

TEST_F(FileRecTest, AFileThatCannotBeCreatedStopsTheRecorderAndShowsRed)
{
    // The folder does not exist and must not be created. The recorder stays inactive and marks a
    // file fault.
    TZDFileRec *rec = recorder("#5", path("fehlt/rec.dat"));
    connect();
    EXPECT_FALSE(rec->Active());
    EXPECT_TRUE(rec->FileFault());
    EXPECT_EQ(rec->FrameShape->PenColor(), 0x2222BDu);
    send("#5F1;");
    ASSERT_TRUE(channelReached(5, 1));
    Terminal().Disconnect();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("fehlt"))));

    // The next connection tries again, and the frame shows the normal colour.
    rec->SetFileName("rec.dat");
    connect();
    EXPECT_TRUE(rec->Active());
    EXPECT_FALSE(rec->FileFault());
    EXPECT_EQ(rec->FrameShape->PenColor(), rec->FrameColor);
    ASSERT_TRUE(sendAndWait("#5F2;", path("rec.dat"), 2));
}

TEST_F(FileRecTest, AWriteErrorStopsTheRecorderForTheConnectionAndShowsRed)
{
    struct Case
    {
        const char *what;
        std::function<void(const std::string &file)> spoil;
        std::function<void()> mend;
    };
    // The current limits are saved so mend can restore them.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const Case cases[] = {
        {"file removed", [](const std::string &file) { std::remove(file.c_str()); }, [] {}},
        {"disk full",
         [&](const std::string &file) {
             // Writes past the file's present size fail as on a full disk.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit lim = old;
             // The limit is the file's present size, so any further append fails.
             lim.rlim_cur = static_cast<rlim_t>(readFile(file).size());
             ::setrlimit(RLIMIT_FSIZE, &lim);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &old);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TZDFileRec *rec = recorder("#5", std::string(c.what) + ".dat");
        const std::string file = path(rec->FileName());
        connect();
        ASSERT_TRUE(sendAndWait("#5F1;", file, 2));
        c.spoil(file);
        send("#5F2;");
        // The fault is found on the next write after spoiling, and from then on the recorder stays
        // inactive with the fault pen until the end of the connection.
        ASSERT_TRUE(WaitFor([&] { return rec->FileFault(); }, 10000));
        c.mend();
        EXPECT_FALSE(rec->Active());
        EXPECT_EQ(rec->FrameShape->PenColor(), 0x2222BDu);
        // Further values are not taken any more.
        send("#5F3;");
        ASSERT_TRUE(channelReached(5, 3));
        Terminal().Disconnect();
        EXPECT_EQ(rec->FrameShape->PenColor(), 0x2222BDu);
        TZDElement::DestroyInstrument(rec);
    }
}

TEST_F(FileRecTest, AFloodOfFramesReachesTheFileCompleteAndInOrder)
{
    TZDFileRec *rec = recorder("#5");
    const std::string file = path("rec.dat");
    connect();
    // 20 datagrams of 100 frames make 2000 frames per burst, and 50 bursts make 100000.
    constexpr int Total = 100000;
    constexpr int PerDatagram = 100;
    constexpr int DatagramsPerBurst = 20;
    int next = 1;
    while (next <= Total) {
        // Bursts small enough for the socket's receive buffer; the next one goes
        // out once the port took the last, so no datagram is dropped on the way.
        for (int d = 0; d < DatagramsPerBurst && next <= Total; ++d) {
            std::string datagram;
            for (int f = 0; f < PerDatagram && next <= Total; ++f, ++next)
                datagram += "#5F" + std::to_string(next) + ";";
            send(datagram);
        }
        // next - 1 is the last value sent, so reaching it means the whole burst was taken before
        // the next one goes out.
        ASSERT_TRUE(channelReached(5, next - 1, 60000)) << next;
    }
    Terminal().Disconnect();
    const std::vector<std::string> got = lines(readFile(file));
    // A single header followed by one row per frame, in order, with the row number equal to the
    // value.
    ASSERT_EQ(got.size(), static_cast<size_t>(Total) + 1);
    EXPECT_TRUE(isHeader(got[0]));
    for (int i = 1; i <= Total; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)], std::to_string(i) + " " + std::to_string(i));
    }
    EXPECT_EQ(rec->RowCounter(), Total);
}

TEST_F(FileRecTest, ChannelQtyIsClampedAndDecidesTheKeysOfEachRecorder)
{
    struct Case
    {
        int set;
        int stored;
    };
    TZDFileRec *rec = recorder("#5");
    // The count is clamped to between 1 and 10.
    for (const Case c : {Case{0, 1}, Case{11, 10}, Case{-5, 1}, Case{3, 3}}) {
        rec->SetChannelQty(c.set);
        EXPECT_EQ(rec->ChannelQty(), c.stored) << c.set;
    }
    TZDFileRec *other = recorder("#6");
    // Keeps the first word of each record line, which is the key.
    auto keys = [](TZDFileRec *r) {
        std::vector<std::string> out;
        for (const std::string &l : lines(TZDFileRec::ClassRecordSet()->WriteRecord(r)))
            out.push_back(l.substr(0, l.find(' ')));
        return out;
    };
    // Keys for inputs 2 to 3 are written only up to the channel count. A recorder at the default
    // count, and one set back to 1, write neither key.
    const std::vector<std::string> withThree = {
        "ZDFILEREC",  "denom",    "channelQty", "source",    "source2",
        "source3",    "showDenom", "showSource", "position", "size",
        "file",       "ordinal",  "timestamp",  "csvfile",   "hideInRun"};
    EXPECT_EQ(keys(rec), withThree);
    std::vector<std::string> withOne = withThree;
    std::erase_if(withOne, [](const std::string &k) { return k == "source2" || k == "source3"; });
    EXPECT_EQ(keys(other), withOne);
    rec->SetChannelQty(1);
    EXPECT_EQ(keys(rec), withOne);

    // Inputs above the count stop listening, and their listing entries hide.
    rec->SetChannelQty(4);
    // Inputs[i - 1] feeds column i. Only inputs up to the count listen, and the listing shows
    // entries for those columns only.
    for (int i = 2; i <= TZDFileRec::MaxInputs; ++i)
        EXPECT_EQ(rec->Inputs[static_cast<size_t>(i - 1)]->Listens, i <= 4) << i;
    std::vector<std::string> shownInputs;
    for (const TEntryDesc &e : TZDFileRec::ClassListing()->Entries)
        if (e.Indexed && (!e.Visible || e.Visible(static_cast<TZDElement *>(rec))))
            shownInputs.push_back(e.Caption.Text());
    EXPECT_EQ(shownInputs, (std::vector<std::string>{"Eingang Spalte 2", "Eingang Spalte 3",
                                                     "Eingang Spalte 4"}));
}

TEST_F(FileRecTest, RecordRoundTripsThroughTheProjectText)
{
    TZDFileRec *rec = recorder("#5*3");
    rec->SetDenom("Log");
    rec->SetChannelQty(3);
    rec->SetInputSource(2, "#7");
    rec->SetInputSource(3, "max(#1;#2)");
    rec->SetShowDenom(false);
    rec->SetShowSource(true);
    rec->SetFileName("messung.csv");
    rec->SetOrdinal(false);
    rec->SetTimestamp(true);
    rec->SetCsvFile(true);
    rec->SetHideInRun(true);
    rec->SetLeft(30);
    rec->SetTop(40);
    rec->SetWidth(200);
    // Height keeps its default of 40 because it was not set.
    const std::string text = TZDFileRec::ClassRecordSet()->WriteRecord(rec);
    EXPECT_EQ(text, "ZDFILEREC\ndenom \"Log\"\nchannelQty 3\nsource \"#5*3\"\n"
                    "source2 \"#7\"\nsource3 \"max(#1;#2)\"\nshowDenom false\n"
                    "showSource true\nposition x=30 y=40\nsize x=200 y=40\n"
                    "file \"messung.csv\"\nordinal false\ntimestamp true\ncsvfile true\n"
                    "hideInRun true\n");

    const size_t before = host.list.size();
    // Loading this text gives an empty result. The new recorder is appended at index `before`,
    // writes the same text, shows its labels, and has OpenedBefore false.
    EXPECT_TRUE(LoadProjectText(text).empty());
    ASSERT_GT(host.list.size(), before);
    auto *loaded = dynamic_cast<TZDFileRec *>(host.list[before]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(TZDFileRec::ClassRecordSet()->WriteRecord(loaded), text);
    EXPECT_EQ(loaded->CaptionLabel->text(), QStringLiteral("#5*3"));
    EXPECT_EQ(loaded->FileLabel->text(), QStringLiteral("messung.csv"));
    EXPECT_FALSE(loaded->OpenedBefore);
}

TEST_F(FileRecTest, ListingShowsTheEntriesInOrderWithTheirTexts)
{
    std::vector<std::string> captions;
    for (const TEntryDesc &e : TZDFileRec::ClassListing()->Entries) {
        std::string c = e.Kind == TEEKind::Linie ? "-" : e.Caption.Text();
        if (e.GetBool)
            c += " [" + e.CheckCaption.Text() + "]";
        // Captions are cut to 40 characters, so the long help text is compared by its start only.
        captions.push_back(c.substr(0, 40));
    }
    std::vector<std::string> expected = {"Dateirekorder", "-", "Name [zeigen]", "-",
                                         "Anzahl Kanäle", "Eingang [Zeigen]"};
    for (int i = 2; i <= 10; ++i)
        expected.push_back("Eingang Spalte " + std::to_string(i));
    for (const char *c :
         {"-", "Position", "Abmaße", "-", "Dateiname", "-", "Nummerierung [Aufzeichnen]",
          "Zeitstempel [Aufzeichnen]", "-", "Dateiformat [csv-kompatibel]", "-",
          "Beim Ausführen [ausblenden]", "-",
          "Schreibt eingehende Werte in Datei. Es w", "-"})
        expected.push_back(c);
    EXPECT_EQ(captions, expected);

    // The name and formula line follows both check boxes.
    TZDFileRec *rec = recorder("#5");
    struct Case
    {
        bool denom, source;
        const char *text;
    };
    // The label joins the name and the source with '=' when both are shown, and is empty when
    // neither is.
    for (const Case c : {Case{true, true, "Rekorder=#5"}, Case{true, false, "Rekorder"},
                         Case{false, true, "#5"}, Case{false, false, ""}}) {
        rec->SetShowDenom(c.denom);
        rec->SetShowSource(c.source);
        EXPECT_EQ(rec->CaptionLabel->text().toStdString(), c.text);
    }
    EXPECT_EQ(rec->width(), 120);
    EXPECT_EQ(rec->height(), 40);
    EXPECT_EQ(rec->FileName(), "rec.dat");
}

TEST_F(FileRecTest, RowsStillQueuedReachTheFileWhenTheRecorderGoesWhileConnected)
{
    // The program's end or a replaced project destroys the recorder without a
    // disconnect first; the refresh tick never comes for the last rows.
    TZDFileRec *rec = recorder("#5");
    connect();
    // With the timer stopped, the frames stay queued and only the header is on disk.
    // DestroyInstrument itself must write the three rows.
    pacer.SetRefreshTimerEnabled(false);
    send("#5F1;#5F2;#5F3;");
    ASSERT_TRUE(channelReached(5, 3));
    EXPECT_EQ(shape(path("rec.dat")), std::vector<std::string>{"---"});
    TZDElement::DestroyInstrument(rec);
    EXPECT_EQ(shape(path("rec.dat")), (std::vector<std::string>{"---", "1 1", "2 2", "3 3"}));
}
