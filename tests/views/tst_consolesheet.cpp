// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "core/uTerminal.h"
#include "views/uConsoleSheet.h"
#include "views/uTermSheet.h"
#include "views/uViewSupport.h"
#include "viewTestSupport.h"

using namespace viewtest;

namespace {

// A header line is "--- ", a date starting with a non-space, then hh:mm.ss, then " ---". This
// matches ConsoleLogHeader's output.
const std::regex headerLine(R"(--- \S.* \d\d:\d\d\.\d\d ---)");

class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the fifth link is set, to the console. Traces collected by the sink are checked
        // with traced().
        hub.SetLinks(TTerminal::TLinks{nullptr, nullptr, nullptr, nullptr, &cons, nullptr});
        cons.SetDialogs(&dialogs);
        SetViewTraceSink([this](std::string_view t) { traces.emplace_back(t); });
    }
    // Disconnect ends any connection still open before the members go. The sink is reset so it no
    // longer points at this fixture's traces vector.
    void TearDown() override
    {
        hub.Disconnect();
        SetViewTraceSink(nullptr);
    }
    // Texts as the hub hands them over, then one flush.
    void receive(std::initializer_list<std::string_view> texts)
    {
        for (std::string_view t : texts)
            cons.Receive(t);
        cons.Flush();
    }
    QStringList memo() const { return sheet.MemoLines(); }
    std::vector<std::string> logLines(const std::string &name) const
    {
        // Splits on '\n'. A trailing newline yields no empty last line, and text after the last
        // newline becomes a final line, so "a\nb" and "a\nb\n" both give {a, b}.
        std::vector<std::string> lines;
        std::string text = readFile(name);
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }
    bool traced(const std::string &t) const
    {
        return std::find(traces.begin(), traces.end(), t) != traces.end();
    }

    // The declaration order matters: cons is built from hub and sheet from cons, and destruction
    // runs in the reverse order.
    TempProject project;
    TTerminal hub;
    TCons cons{hub};
    TConsoleSheet sheet{cons};
    TestDialogs dialogs;
    std::vector<std::string> traces;
};

} // namespace

TEST_F(ConsoleTest, BreaksTextIntoMemoLines)
{
    // After ClearConsole the memo is the single line " ", and the first text continues it, so
    // "SEins\\n" gives " Eins" and then an empty line. A written backslash-n, CR or LF breaks a
    // line; "F" and "f" pieces join, and the "X", "5F1" and empty texts add nothing.
    struct Case
    {
        std::vector<std::string_view> texts;
        QStringList lines;
    };
    const Case cases[] = {
        {{"SEins\\n"}, {" Eins", ""}},
        {{"SA\\nB\\nC"}, {" A", "B", "C"}},
        {{"S"}, {" "}},
        {{"S\\n\\n"}, {" ", "", ""}},
        {{"SA\rB"}, {" A", "B"}},
        {{"SA\nB"}, {" A", "B"}},
        {{"F12,3", "F4"}, {" 12,34"}},
        {{"sklein\\n", "fgross"}, {" klein", "gross"}},
        {{"XHallo", "5F1", ""}, {" "}},
        // A written "\n" wins: the piece before it keeps its CR, which breaks on screen.
        {{"SA\rB\\nC"}, {" A", "B", "C"}},
        {{"SÄrger\\n"}, {" Ärger", ""}},
    };
    cons.SetActive(true);
    for (const Case &c : cases) {
        cons.ClearConsole();
        for (std::string_view t : c.texts)
            EXPECT_TRUE(cons.Receive(t));
        cons.Flush();
        EXPECT_EQ(memo(), c.lines) << std::string(c.texts.front());
    }
}

// A refused text leaves both pending counts at 0. Recording or showing alone is enough for Receive
// to accept a text.
TEST_F(ConsoleTest, ReceiveRefusesWhenNeitherShowingNorRecording)
{
    EXPECT_FALSE(cons.ActiveOrRecording());
    EXPECT_FALSE(cons.Receive("SEins"));
    EXPECT_EQ(cons.Pending.CountA() + cons.Pending.CountB(), 0);
    cons.SetRecording(true);
    EXPECT_TRUE(cons.Receive("SEins"));
    cons.SetRecording(false);
    cons.SetActive(true);
    EXPECT_TRUE(cons.Receive("SZwei"));
}

TEST_F(ConsoleTest, MemoKeepsTheNewestLinesAndTheLogKeepsAll)
{
    cons.SetActive(true);
    cons.SetRecording(true);
    hub.Connect();
    ASSERT_TRUE(cons.LogOpen());
    // Sends 250 lines in five batches of 50. The memo keeps the 200 newest lines plus the empty
    // line after the last break, while the log gets a header plus all 250 lines, 251 in all.
    for (int i = 0; i < 250; i += 50) {
        for (int k = i; k < i + 50; ++k)
            cons.Receive("SZeile " + std::to_string(k) + "\\n");
        cons.Flush();
    }
    const QStringList lines = memo();
    ASSERT_EQ(lines.size(), TConsoleSheet::MaxMemoLines);
    EXPECT_EQ(lines.front(), "Zeile 50");
    EXPECT_EQ(lines[199], "Zeile 249");
    EXPECT_EQ(lines.back(), "");
    // The scroll bar is at its maximum, so the memo shows the newest text.
    QScrollBar *bar = sheet.Memo1()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    hub.Disconnect();
    EXPECT_FALSE(cons.LogOpen());
    const std::vector<std::string> log = logLines(project.file("ConsoleLog.txt"));
    ASSERT_EQ(log.size(), 251u);
    EXPECT_TRUE(std::regex_match(log[0], headerLine)) << log[0];
    EXPECT_EQ(log[1], "Zeile 0");
    EXPECT_EQ(log[250], "Zeile 249");
}

TEST_F(ConsoleTest, RecordingWithoutShowingLeavesTheMemoAlone)
{
    cons.SetRecording(true);
    hub.Connect();
    // With recording only, the memo keeps its cleared " ". The log gets a header, "Eins", and the
    // two "F" pieces joined as "12,34".
    receive({"SEins\\n", "F12,3", "F4\\n"});
    EXPECT_EQ(memo(), QStringList{" "});
    hub.Disconnect();
    const std::vector<std::string> log = logLines(project.file("ConsoleLog.txt"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "Eins");
    EXPECT_EQ(log[2], "12,34");
}

TEST_F(ConsoleTest, TheBlankAfterClearingIsNotLogged)
{
    cons.SetActive(true);
    cons.SetRecording(true);
    hub.Connect();
    receive({"SEins\\n"});
    // In the memo, the first line carries the blank left by clearing, but the log line is "Eins"
    // without it.
    EXPECT_EQ(memo().front(), " Eins");
    hub.Disconnect();
    EXPECT_EQ(logLines(project.file("ConsoleLog.txt")).at(1), "Eins");
}

TEST_F(ConsoleTest, LogStartsAnewThenAppendsUntilAnotherFileIsChosen)
{
    const std::string log = project.file("ConsoleLog.txt");
    writeFile(log, "alter Inhalt\n");
    cons.SetRecording(true);
    EXPECT_FALSE(cons.LogOpen()); // not connected

    // The first connection overwrites "alter Inhalt". The second appends with an empty line and
    // its own header, which gives five lines.
    hub.Connect();
    EXPECT_TRUE(cons.LogOpen());
    receive({"SEins\\n"});
    hub.Disconnect();
    hub.Connect();
    receive({"SZwei\\n"});
    hub.Disconnect();
    std::vector<std::string> lines = logLines(log);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0], headerLine));
    EXPECT_EQ(lines[1], "Eins");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(std::regex_match(lines[3], headerLine));
    EXPECT_EQ(lines[4], "Zwei");
    EXPECT_TRUE(traced("File opened"));
    EXPECT_TRUE(traced("File closed"));

    // Choosing a file in the project directory stores it relative; it starts anew.
    int asked = 0;
    // The dialog is preset with the current name. A path inside the project is stored as the bare
    // file name, and appending is reset.
    dialogs.SaveFile = [&](const std::string &preset) -> std::optional<std::string> {
        ++asked;
        EXPECT_EQ(preset, "ConsoleLog.txt");
        return project.file("anderes.log");
    };
    cons.ChooseLogFile();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cons.LogFileName(), "anderes.log");
    EXPECT_FALSE(cons.Appending());
    // "weg" is written before connecting and must vanish, because the newly chosen file starts
    // anew; the log then holds only a header and "Drei".
    writeFile(project.file("anderes.log"), "weg\n");
    hub.Connect();
    // While the log is open no file can be chosen.
    cons.ChooseLogFile();
    EXPECT_EQ(asked, 1);
    receive({"SDrei"});
    hub.Disconnect();
    lines = logLines(project.file("anderes.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Drei");
    EXPECT_EQ(logLines(log).size(), 5u);

    // A cancelled dialog changes nothing.
    dialogs.SaveFile = [&](const std::string &) -> std::optional<std::string> { return {}; };
    // Appending is true after the earlier connection to anderes.log, and a cancelled dialog leaves
    // both it and the name as they are.
    cons.ChooseLogFile();
    EXPECT_EQ(cons.LogFileName(), "anderes.log");
    EXPECT_TRUE(cons.Appending());
}

TEST_F(ConsoleTest, LogFileNames)
{
    struct Case
    {
        std::string name;
        std::string path;
    };
    // A relative name resolves in the project directory, an empty name falls back to record.dat,
    // and an absolute path stays as it is.
    const Case cases[] = {
        {"ConsoleLog.txt", project.file("ConsoleLog.txt")},
        {"", project.file("record.dat")},
        {"/tmp/elsewhere/x.log", "/tmp/elsewhere/x.log"},
    };
    EXPECT_EQ(cons.LogFileName(), "ConsoleLog.txt");
    for (const Case &c : cases) {
        cons.SetLogFileName(c.name);
        EXPECT_EQ(cons.LogFilePath(), c.path) << c.name;
    }
    cons.SetLogFileName("");
    cons.SetRecording(true);
    hub.Connect();
    hub.Disconnect();
    EXPECT_TRUE(std::regex_match(logLines(project.file("record.dat")).at(0), headerLine));
}

TEST_F(ConsoleTest, UnopenableLogLeavesTheConnectionUnrecorded)
{
    ASSERT_EQ(mkdir(project.file("verzeichnis.d").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(project.file("pipe.log").c_str(), 0600), 0);
    // Each target must fail with "File open error" while the connection goes on without a log. The
    // recording indicator stays green, and Appending stays false.
    const std::string names[] = {
        project.file("fehlt/x.log"), // directory missing
        project.file("verzeichnis.d"),
        project.file("pipe.log"),    // must not hang waiting for a reader
    };
    cons.SetRecording(true);
    for (const std::string &name : names) {
        traces.clear();
        cons.SetLogFileName(name);
        hub.Connect();
        EXPECT_FALSE(cons.LogOpen()) << name;
        EXPECT_TRUE(traced("File open error")) << name;
        EXPECT_EQ(cons.RecIndicator(), 0x00FF00u); // still shows recording
        receive({"SEins\\n"});
        hub.Disconnect();
        EXPECT_FALSE(cons.Appending());
    }
}

TEST_F(ConsoleTest, WriteErrorClosesTheLogQuietly)
{
    cons.SetActive(true);
    cons.SetRecording(true);
    hub.Connect();
    ASSERT_TRUE(cons.LogOpen());
    // Let the file reach a size limit: writes beyond it fail with EFBIG.
    struct sigaction ignore{};
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it
    // makes the write fail with EFBIG. The 200-byte limit is reached by 20 lines of 51 bytes, and
    // both settings are restored before anything is checked.
    struct sigaction old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 20; ++i)
        cons.Receive("S" + std::string(50, 'x') + "\\n");
    cons.Flush();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(cons.LogOpen());
    EXPECT_TRUE(traced("File write error"));
    // The memo holds the 20 lines plus the empty line after the last break, 21 in all.
    EXPECT_EQ(memo().size(), 21); // the memo is not affected
    receive({"SWeiter\\n"});
    hub.Disconnect();
    // Text received after the write error is not added, so the file stays within the limit.
    EXPECT_LE(readFile(project.file("ConsoleLog.txt")).size(), 200u);
}

TEST_F(ConsoleTest, SwitchingRecordingWhileConnectedOpensAndClosesTheLog)
{
    hub.Connect();
    cons.SetRecording(true);
    EXPECT_TRUE(cons.LogOpen());
    receive({"SEins\\n"});
    cons.SetRecording(false);
    EXPECT_FALSE(cons.LogOpen());
    // Switching recording off closes the log. Switching it on again while connected reopens it
    // appending, so two headers and an empty line separate "Eins" and "Zwei".
    cons.SetRecording(true); // appends now
    receive({"SZwei\\n"});
    hub.Disconnect();
    const std::vector<std::string> lines = logLines(project.file("ConsoleLog.txt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Eins");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[4], "Zwei");
}

TEST_F(ConsoleTest, CloseFlushesTextStillOnItsWay)
{
    cons.SetRecording(true);
    hub.Connect();
    cons.Receive("SLetzte Zeile\\n");
    // Disconnect must write the text still pending in the console before it closes the log.
    hub.Disconnect(); // no flush ran in between
    EXPECT_EQ(logLines(project.file("ConsoleLog.txt")).at(1), "Letzte Zeile");
}

TEST_F(ConsoleTest, LongLinesWrapInTheMemoOnly)
{
    cons.SetActive(true);
    cons.SetRecording(true);
    hub.Connect();
    // Forty texts of 250 characters with no break make one line of 10000 characters. Joined with
    // the leading blank, the memo holds 10001 characters in lines of at most MaxMemoLineLength,
    // three here, while the log keeps the line whole.
    for (int i = 0; i < 40; ++i)
        cons.Receive("S" + std::string(250, static_cast<char>('a' + i % 26)));
    cons.Flush();
    const QStringList lines = memo();
    EXPECT_EQ(lines.size(), 3);
    for (const QString &l : lines)
        EXPECT_LE(l.size(), TConsoleSheet::MaxMemoLineLength);
    EXPECT_EQ(lines.join("").size(), 1 + 40 * 250);
    hub.Disconnect();
    EXPECT_EQ(logLines(project.file("ConsoleLog.txt")).at(1).size(), 40u * 250u);
}

TEST_F(ConsoleTest, IndicatorsFollowTheFlagsAndTheConnection)
{
    struct Case
    {
        bool active;
        bool recording;
        bool connected;
        uint32_t activeColor;
        uint32_t recColor;
    };
    // Grey B4B4B4 means off, cyan 00FFFF means on but not connected, and green 00FF00 means
    // connected. The cases run in order, each one changing the state the previous one left.
    const Case cases[] = {
        {false, false, false, 0xB4B4B4, 0xB4B4B4},
        {true, false, false, 0x00FFFF, 0xB4B4B4},
        {true, true, true, 0x00FF00, 0x00FF00},
        {false, true, true, 0xB4B4B4, 0x00FF00},
        {false, true, false, 0xB4B4B4, 0x00FFFF},
    };
    cons.SetLogFileName(project.file("ind.log"));
    for (const Case &c : cases) {
        cons.SetActive(c.active);
        cons.SetRecording(c.recording);
        if (c.connected)
            hub.Connect();
        else
            hub.Disconnect();
        EXPECT_EQ(cons.ActiveIndicator(), c.activeColor);
        EXPECT_EQ(cons.RecIndicator(), c.recColor);
    }
}

TEST_F(ConsoleTest, SettingsOfTheGeneralRecord)
{
    EXPECT_FALSE(cons.Active());
    EXPECT_FALSE(cons.Recording());
    EXPECT_EQ(cons.LogFileName(), "ConsoleLog.txt");
    EXPECT_EQ(cons.ConsoleFont().Name, "Lucida Console");
    EXPECT_EQ(cons.ConsoleFont().Color, 0xECFFFFu);
    EXPECT_EQ(cons.ConsoleBackColor(), 0x474747u);
    // As these checks show, colours are stored with blue in the high byte and red in the low byte:
    // 0x0000FF shows as red and 0xFF0000 as blue.
    EXPECT_EQ(ZDColorOf(sheet.Memo1()->palette().color(QPalette::Base)), 0x474747u);
    EXPECT_EQ(ZDColorOf(sheet.Memo1()->palette().color(QPalette::Text)), 0xECFFFFu);

    TFontDesc font;
    font.Name = "DejaVu Sans";
    font.Size = 10;
    font.Color = 0x0000FF;
    font.Bold = true;
    cons.SetConsoleFont(font);
    cons.SetConsoleBackColor(0xFF0000);
    EXPECT_EQ(cons.ConsoleFont(), font);
    EXPECT_EQ(sheet.Memo1()->font().family(), "DejaVu Sans");
    EXPECT_EQ(sheet.Memo1()->font().pointSize(), 10);
    EXPECT_TRUE(sheet.Memo1()->font().bold());
    EXPECT_EQ(sheet.Memo1()->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(sheet.Memo1()->palette().color(QPalette::Base), QColor(Qt::blue));
    cons.SetLogFileName("x.txt");
    EXPECT_EQ(cons.LogFileName(), "x.txt");
}

TEST_F(ConsoleTest, PageCommandsDriveTheModelAndFollowIt)
{
    QCheckBox active;
    QCheckBox rec;
    QFrame frame1;
    QFrame frameRec;
    // The check boxes and frames are bound both ways. Clicking a box changes the setting, and
    // changing the setting moves the box and recolours its frame.
    BindConsCommands(cons, {&active, &rec, &frame1, &frameRec});
    std::vector<std::pair<uint32_t, uint32_t>> colors;
    auto showColors = [&] {
        colors.emplace_back(cons.ConsoleFont().Color, cons.ConsoleBackColor());
    };
    QObject::connect(&cons, &TCons::FontColorChanged, &cons, showColors);
    QObject::connect(&cons, &TCons::BackColorChanged, &cons, showColors);

    active.setChecked(true);
    EXPECT_TRUE(cons.Active());
    // The frame is cyan because showing is on and there is no connection.
    EXPECT_EQ(ZDColorOf(frame1.palette().color(QPalette::Window)), 0x00FFFFu);
    // Writing the setting moves the check box.
    cons.SetRecording(true);
    EXPECT_TRUE(rec.isChecked());
    EXPECT_EQ(ZDColorOf(frameRec.palette().color(QPalette::Window)), 0x00FFFFu);
    rec.setChecked(false);
    EXPECT_FALSE(cons.Recording());

    receive({"SEins\\n"});
    cons.ClearConsole();
    EXPECT_EQ(memo(), QStringList{" "});

    std::vector<uint32_t> presets;
    // Each dialog is preset with the current colour, the font colour first and then the back
    // colour, and the presets are recorded to be checked below.
    dialogs.Color = [&](uint32_t preset) -> std::optional<uint32_t> {
        presets.push_back(preset);
        return 0x00FF00;
    };
    cons.ConsFontColorClick();
    EXPECT_EQ(colors.back(), std::make_pair(0x00FF00u, 0x474747u));
    EXPECT_EQ(cons.ConsoleFont().Color, 0x00FF00u);
    EXPECT_EQ(sheet.Memo1()->palette().color(QPalette::Text), QColor(Qt::green));
    cons.ConsBackColorClick();
    EXPECT_EQ(cons.ConsoleBackColor(), 0x00FF00u);
    EXPECT_EQ(colors.back(), std::make_pair(0x00FF00u, 0x00FF00u));
    EXPECT_EQ(presets, (std::vector<uint32_t>{0xECFFFF, 0x474747}));
    dialogs.Color = [](uint32_t) -> std::optional<uint32_t> { return {}; };
    // A cancelled dialog leaves the back colour unchanged.
    cons.ConsBackColorClick();
    EXPECT_EQ(cons.ConsoleBackColor(), 0x00FF00u);

    // The colour returned by the font dialog is ignored; the font keeps the colour set through the
    // colour dialog.
    dialogs.Font = [](const TFontDesc &preset) -> std::optional<TFontDesc> {
        TFontDesc f = preset;
        f.Name = "DejaVu Serif";
        f.Color = 0x123456; // not the dialog's business
        return f;
    };
    cons.ButtonConsFontClick();
    EXPECT_EQ(cons.ConsoleFont().Name, "DejaVu Serif");
    EXPECT_EQ(cons.ConsoleFont().Color, 0x00FF00u);

    int asked = 0;
    // A path outside the project directory is kept absolute.
    dialogs.SaveFile = [&](const std::string &) -> std::optional<std::string> {
        ++asked;
        return std::string("/tmp/x/y.log");
    };
    cons.ChooseLogFile();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cons.LogFileName(), "/tmp/x/y.log");
}
