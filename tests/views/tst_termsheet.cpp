// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "views/uTermBox.h"
#include "views/uTermSheet.h"
#include "views/uViewSupport.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include "viewTestSupport.h"

using namespace viewtest;

namespace {

// The members are built in declaration order, and each takes references to those declared before
// it: the port list and the terminal use the hub, and the sheet shows the terminal.
class TermSheetTest : public ::testing::Test
{
protected:
    // Bytes go in through AddChar into the terminal's buffers. Nothing reaches the box until
    // Flush.
    void putChars(std::string_view s)
    {
        for (char c : s)
            term.AddChar(c);
    }
    // Reads back the code of every cell in order, so a test can compare the box with the bytes it
    // fed.
    std::string shownCodes() const
    {
        std::string s;
        const TTermCells &cells = sheet.TermBox()->Cells();
        for (int i = 0; i < cells.Count(); ++i)
            s.push_back(static_cast<char>(cells.Cell(static_cast<size_t>(i)).Code));
        return s;
    }
    QString listText(int row, int column) const
    {
        QTableWidgetItem *item = sheet.CommandList()->item(row, column);
        // A missing item gives a visible placeholder in the failure message instead of a null
        // dereference.
        return item ? item->text() : QStringLiteral("<none>");
    }
    TUDPPort *addPort(const std::string &peerPort)
    {
        // The port list takes ownership. The returned pointer stays usable while the list holds
        // the port. ClientPort is a port number as text, and it shows in the port choice names.
        TUDPPort *p = ports.Add(std::make_unique<TUDPPort>(hub));
        p->ClientPort = peerPort;
        return p;
    }

    TTerminal hub;
    TPortList ports{hub};
    TTerm term{hub, ports};
    TTerminalSheet sheet{term};
};

} // namespace

TEST_F(TermSheetTest, FlushShowsBytesAndFrameLines)
{
    putChars("x#5F1;\r\n");
    // The second argument marks the line as taken up. It shows as "x" in the second column.
    term.PutFrameLine("#5F1;", true);
    EXPECT_TRUE(term.HasNew());
    // Flush moves the buffered characters and lines into the views, so HasNew is false afterwards.
    term.Flush();
    EXPECT_FALSE(term.HasNew());
    EXPECT_EQ(shownCodes(), "x#5F1;\r\n");
    // Cells 6 and 7 are the CR and LF, shown by their control pictures.
    EXPECT_TRUE(sheet.TermBox()->Cells().Cell(6).IsSpecial);
    EXPECT_EQ(sheet.TermBox()->Cells().Cell(7).Glyph, 0x240A);
    ASSERT_EQ(sheet.CommandList()->rowCount(), 1);
    // Lines are numbered from 1, with the text quoted after "|".
    EXPECT_EQ(listText(0, 0), "1 | '#5F1;'");
    EXPECT_EQ(listText(0, 1), "x");
}

TEST_F(TermSheetTest, AFailedConnectLeavesOneLinePerFailingPort)
{
    // The links let the hub report connection failures to the terminal view.
    TTerminal::TLinks links;
    links.Ports = &ports;
    links.TerminalView = &term;
    hub.SetLinks(links);
    TUDPPort *good = addPort("15005");
    good->LocalPort = "0";
    TUDPPort *away = addPort("15005");
    away->LocalIP = "192.0.2.1"; // not an address of this machine
    away->LocalPort = "0";
    ASSERT_FALSE(term.Active()); // the reason shows whether the terminal runs or not
    hub.Connect();
    // One failing port makes the whole Connect fail. Only the port with the foreign address adds a
    // line, and the good port adds none.
    EXPECT_FALSE(hub.Connected());
    ASSERT_EQ(sheet.CommandList()->rowCount(), 1);
    const QString line = QStringLiteral("1 | UDP 127.0.0.1 /15005: Die eigene Adresse 192.0.2.1 "
                                        "gibt es auf diesem Rechner nicht. Eine der eigenen "
                                        "Adressen wählen.");
    EXPECT_EQ(listText(0, 0), line);
    EXPECT_EQ(sheet.CommandList()->item(0, 0)->toolTip(), line); // longer than the column
    EXPECT_EQ(listText(0, 1), ""); // no frame, no mark
    // The links are cleared before the fixture's members go away.
    hub.SetLinks({});
}

TEST_F(TermSheetTest, LinesWaitForTheNextBatchOfCharacters)
{
    term.AddLine("'#7F1;'", false);
    term.Flush();
    // A line alone does not list: a Flush with no characters waiting leaves the list empty.
    EXPECT_EQ(sheet.CommandList()->rowCount(), 0);
    term.AddChar('#');
    term.Flush();
    ASSERT_EQ(sheet.CommandList()->rowCount(), 1);
    EXPECT_EQ(listText(0, 0), "1 | '#7F1;'");
    EXPECT_EQ(listText(0, 1), ""); // not taken up: no mark
}

TEST_F(TermSheetTest, ListKeepsTheNewestFiftyOneLinesAtTheBottom)
{
    for (int i = 1; i <= 52; ++i) {
        term.AddChar('#');
        // Lines with even numbers are marked taken up.
        term.PutFrameLine("#" + std::to_string(i) + "F1;", i % 2 == 0);
        term.Flush();
    }
    EXPECT_EQ(term.CommandLines().LineCount(), 52);
    ASSERT_EQ(sheet.CommandList()->rowCount(), 51);
    EXPECT_EQ(listText(0, 0), "2 | '#2F1;'");
    EXPECT_EQ(listText(0, 1), "x");
    EXPECT_EQ(listText(50, 0), "52 | '#52F1;'");
    EXPECT_EQ(listText(49, 1), "");
    // Empty texts are not lines.
    term.AddChar('#');
    term.AddLine("", true);
    term.Flush();
    EXPECT_EQ(term.CommandLines().LineCount(), 52);
}

TEST_F(TermSheetTest, OneFlushTakesOneBankAndTheBuffersStayBounded)
{
    // 5000 characters and 500 lines are fed without a Flush. Each bank of the double buffers stays
    // below its capacity throughout.
    for (int i = 0; i < 5000; ++i) {
        term.AddChar('a');
        if (i % 10 == 0)
            term.AddLine("'#1F1;'", true);
        ASSERT_LT(term.Chars.CountA(), term.Chars.Capacity());
        ASSERT_LT(term.Chars.CountB(), term.Chars.Capacity());
        ASSERT_LT(term.Lines.CountA(), term.Lines.Capacity());
    }
    term.Flush();
    // One Flush moves only one bank: here 999 characters and 99 lines reach the views, not all
    // that were fed.
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 999);
    EXPECT_EQ(term.CommandLines().LineCount(), 99);
    // Nothing more arrived: the next flush shows nothing new.
    term.Flush();
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 999);
}

TEST_F(TermSheetTest, ClearEmptiesAtOnceAndDropsWhatArrivesWhilePaused)
{
    putChars("abc");
    term.AddLine("'#1F1;'", true);
    term.Flush();
    putChars("old"); // still buffered when the user clears
    // Clear empties model and view at once and starts a pause. The bytes buffered before it
    // ("old") and those arriving during it ("late") are both dropped.
    term.Clear();
    EXPECT_TRUE(term.Paused());
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 0);
    EXPECT_EQ(sheet.CommandList()->rowCount(), 0);
    EXPECT_EQ(term.CommandLines().LineCount(), 0);
    putChars("late");
    term.Flush();
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 0);

    // The pause ends on its own. waitFor keeps the event loop running until it does.
    ASSERT_TRUE(waitFor([&] { return !term.Paused(); }));
    term.Flush();
    // What arrived during the pause is not shown afterwards.
    EXPECT_EQ(shownCodes(), "");
    putChars("new");
    term.AddLine("'#2F1;'", true);
    term.Flush();
    EXPECT_EQ(shownCodes(), "new");
    // Line numbers start again at 1 after Clear.
    EXPECT_EQ(listText(0, 0), "1 | '#2F1;'");
}

TEST_F(TermSheetTest, IndicatorFollowsActiveAndConnection)
{
    struct Case
    {
        bool active;
        bool connected;
        uint32_t color;
    };
    // Inactive is grey whether connected or not. Active is 0x00FFFF when disconnected and 0x00FF00
    // when connected.
    const Case cases[] = {
        {false, false, 0xB4B4B4}, {false, true, 0xB4B4B4},
        {true, false, 0x00FFFF},  {true, true, 0x00FF00},
    };
    for (const Case &c : cases) {
        if (c.connected)
            hub.Connect();
        else
            hub.Disconnect();
        // The cases run in order on one fixture, so each case sets both the connection and the
        // activity.
        term.SetActive(c.active);
        EXPECT_EQ(term.IndicatorColor(), c.color) << c.active << c.connected;
    }
    // The hub is left disconnected for teardown.
    hub.Disconnect();
}

TEST_F(TermSheetTest, PortChoiceListsThePortsAndSelectsAfterSettling)
{
    addPort("15005");
    addPort("15006");
    term.RebuildPortChoice();
    ASSERT_EQ(term.PortChoice().size(), 2u);
    EXPECT_EQ(term.PortChoice()[0], "1: UDP 127.0.0.1 /15005");
    EXPECT_EQ(term.PortChoice()[1], "2: UDP 127.0.0.1 /15006");
    EXPECT_EQ(term.SelectedIndex(), 0);
    EXPECT_EQ(term.FedPort(), 0); // inactive: no port feeds the terminal

    // Activating does not feed a port at once. Port 1 becomes fed only after the settle time,
    // which waitFor lets pass.
    term.SetActive(true);
    EXPECT_EQ(term.FedPort(), 0);
    ASSERT_TRUE(waitFor([&] { return term.FedPort() == 1; }));
    // Only the fed port has its TerminalActive flag set.
    EXPECT_TRUE(ports.Items(0)->TerminalActive);
    EXPECT_FALSE(ports.Items(1)->TerminalActive);

    // The same port again changes nothing; another one clears and moves the feed.
    putChars("abc");
    term.Flush();
    // Choosing the already selected index keeps the feed and the 3 cells.
    term.ComboPortChoiceChange(0);
    EXPECT_EQ(term.FedPort(), 1);
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 3);
    // Choosing another port clears the box and stops the feed at once. The new port is fed, and
    // the pause ends, only after settling.
    term.ComboPortChoiceChange(1);
    EXPECT_EQ(term.SelectedIndex(), 1);
    EXPECT_EQ(term.FedPort(), 0);
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 0);
    ASSERT_TRUE(waitFor([&] { return term.FedPort() == 2 && !term.Paused(); }));
    EXPECT_FALSE(ports.Items(0)->TerminalActive);
    EXPECT_TRUE(ports.Items(1)->TerminalActive);

    // Deactivating clears the port's flag at once. FedPort drops to 0 within two settle times.
    term.SetActive(false);
    EXPECT_FALSE(ports.Items(1)->TerminalActive);
    runFor(2 * static_cast<int>(TTerm::SettleTime.count()));
    EXPECT_EQ(term.FedPort(), 0);

    // A selection beyond the list falls back to the first port.
    ports.Remove(ports.Items(1));
    term.RebuildPortChoice();
    EXPECT_EQ(term.SelectedIndex(), 0);
    EXPECT_EQ(term.PortChoice().size(), 1u);
}

TEST_F(TermSheetTest, PageCommandsDriveTheModel)
{
    addPort("15005");
    addPort("15006");
    QCheckBox active;
    QComboBox combo;
    QFrame frame;
    // The checkbox, combo and frame are bound to the terminal. The combo is filled only when the
    // port choice is rebuilt.
    BindTermCommands(term, {&active, &combo, &frame});
    term.RebuildPortChoice();
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "2: UDP 127.0.0.1 /15006");
    EXPECT_EQ(combo.currentIndex(), 0);

    active.setChecked(true);
    EXPECT_TRUE(term.Active());
    // The frame's window colour follows IndicatorColor: active but not connected gives 0x00FFFF.
    EXPECT_EQ(ZDColorOf(frame.palette().color(QPalette::Window)), 0x00FFFFu);
    ASSERT_TRUE(waitFor([&] { return term.FedPort() == 1; }));

    // Emitting activated acts like a user's pick and moves the feed to port 2.
    emit combo.activated(1);
    EXPECT_EQ(term.SelectedIndex(), 1);
    ASSERT_TRUE(waitFor([&] { return term.FedPort() == 2 && !term.Paused(); }));

    putChars("abc");
    term.Flush();
    term.Clear();
    EXPECT_EQ(sheet.TermBox()->Cells().Count(), 0);

    active.setChecked(false);
    EXPECT_FALSE(term.Active());
    // Unchecking deactivates the terminal, and the frame turns grey.
    EXPECT_EQ(ZDColorOf(frame.palette().color(QPalette::Window)), 0xB4B4B4u);
}

TEST_F(TermSheetTest, HeaderTextsFollowTheLanguage)
{
    const QList<QLabel *> labels = sheet.findChildren<QLabel *>();
    auto shown = [&](const QString &text) {
        for (QLabel *l : labels)
            if (l->text() == text)
                return true;
        return false;
    };
    // The captions start out in German.
    EXPECT_TRUE(shown("Gefilterte Befehle"));
    EXPECT_TRUE(shown("verarbeitet"));
    // The translator receives a key and its German text. It changes only label1 and passes every
    // other text through.
    SetResStrTranslator([](const char *key, const char *german) -> std::string {
        if (std::string(key) == "tterminalsheet.label1.caption")
            return "Filtered commands";
        return german;
    });
    // UpdateLanguage reads the captions again. The labels keep their texts after the translator is
    // reset.
    sheet.UpdateLanguage();
    SetResStrTranslator(nullptr);
    EXPECT_TRUE(shown("Filtered commands"));
    EXPECT_TRUE(shown("verarbeitet"));
}

TEST_F(TermSheetTest, FormLayoutPlacesBoxAndList)
{
    sheet.resize(1000, 600);
    sheet.show();
    // The margins are 16 pixels. The box width is 1000 minus the 350-pixel list and three gaps of
    // 16 (left, between and right), and its height is 600 minus two margins.
    EXPECT_EQ(sheet.TermBox()->geometry(), QRect(16, 16, 1000 - 350 - 48, 600 - 32));
    EXPECT_EQ(sheet.CommandList()->width(), 350);
    // right() is x + width - 1, so the list ends 16 pixels from the right edge.
    EXPECT_EQ(sheet.CommandList()->geometry().right(), 1000 - 16 - 1);
}

TEST_F(TermSheetTest, CaptureToggleAsksForAFileShowsItsSizeAndWritesEveryFrame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("cap.txt")).toStdString();
    // The test dialogs stand in for the file dialog. The hub writes frames to the capture through
    // its links.
    TCaptureControl capture(ports);
    TestDialogs dialogs;
    capture.SetDialogs(&dialogs);
    TTerminal::TLinks links;
    links.Capture = &capture.Capture();
    hub.SetLinks(links);
    sheet.BindCapture(capture);
    sheet.resize(1000, 600);
    sheet.show();
    TUDPPort *udp = addPort("0");
    TChannelFilter from;
    from.PortId = udp->PortId();
    QPushButton *toggle = sheet.CaptureButton();
    EXPECT_EQ(toggle->text(), "Mitschnitt");
    EXPECT_TRUE(sheet.CaptureLabel()->text().isEmpty());

    // Cancelling the file dialog starts nothing.
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(capture.Running());

    std::string offered;
    // Records the proposed file name and answers with the temporary path.
    dialogs.SaveFile = [&](const std::string &preset) {
        offered = preset;
        return file;
    };
    toggle->click();
    EXPECT_EQ(offered, "capture.txt");
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(capture.Running());
    // 20000 frames arrive from the UDP port. waitFor allows up to 10 seconds for bytes to reach
    // the file.
    for (int i = 0; i < 20000; ++i)
        hub.ReceiveFrame("#5F" + std::to_string(i) + ";", &from, true);
    hub.RefreshTick();
    EXPECT_TRUE(waitFor([&] { return capture.Capture().BytesWritten() > 0; }, 10000));
    // The label shows the file size in megabytes once bytes are written.
    EXPECT_TRUE(waitFor([&] { return sheet.CaptureLabel()->text().startsWith("Mitschnitt: "); }));
    EXPECT_TRUE(sheet.CaptureLabel()->text().endsWith(" MB"));

    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(capture.Running());
    hub.ReceiveFrame("#5F-1;", &from, true); // after the stop: not in the file
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 20000u);
    // The text before the first space differs per line, so each line is compared from that space
    // on: " UDP " and then the frame.
    EXPECT_EQ(lines.front().substr(lines.front().find(' ')), " UDP #5F0;");
    EXPECT_EQ(lines.back().substr(lines.back().find(' ')), " UDP #5F19999;");
    hub.SetLinks({});
}
