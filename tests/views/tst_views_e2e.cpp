// SPDX-License-Identifier: GPL-3.0-or-later
// The views on real traffic: a UDP port on 127.0.0.1 selected for the terminal, the hub
// with its run-loop timer, the console with its log file.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/uTerminal.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "qtedge/uPacer.h"
#include "views/uConsoleSheet.h"
#include "views/uTermBox.h"
#include "views/uTermSheet.h"
#include "viewTestSupport.h"

using namespace viewtest;

namespace {

// An instrument that depends on a channel: frames for it are taken up.
class Dependant final : public IHubInstrument
{
public:
    // Frames on a channel with a registered dependant are marked taken up. This instrument never
    // changes and does nothing on refresh.
    bool IsChanged() const override { return false; }
    void Refresh() override {}
};

// Formulas that do nothing, so that frames reach only the views.
class NoFormulas final : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *) override {}
    void StringUpdate(IHubInstrument *) override {}
};

class ViewsEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The links are filled by position. The nullptr fields leave those links unset.
        hub.SetLinks(TTerminal::TLinks{&ports, &formulas, nullptr, &term, &cons, nullptr, nullptr, &pacer});
        // Channel 55 also has a dependant, but the port's filter refuses it, so its frame stays
        // unmarked.
        hub.AddDependant(5, &dependant);
        hub.AddDependant(55, &dependant);
        port = ports.Add(std::make_unique<TUDPPort>(hub));
        port->LocalPort = "0";
        port->ClientPort = std::to_string(peer.port());
        // Channels 60..70 only (from 50 on): channel 55 is refused.
        port->FilterActive = true;
        port->FilterLow = 60;
        port->FilterHigh = 70;

        // The sheets are shown, the terminal is active and the console records. The wait ensures
        // port 1 is fed before any test starts.
        termSheet.resize(900, 500);
        termSheet.show();
        consSheet.show();
        term.RebuildPortChoice();
        term.SetActive(true);
        cons.SetActive(true);
        cons.SetRecording(true);
        ASSERT_TRUE(waitFor([&] { return term.FedPort() == 1; }));
    }
    // Disconnecting closes the port and the console log before the members are destroyed.
    void TearDown() override { hub.Disconnect(); }

    void connect()
    {
        hub.Connect();
        ASSERT_TRUE(hub.Connected());
        // Connect also starts the pacer's run loop.
        ASSERT_TRUE(pacer.RunLoopActive());
    }
    std::string shownCodes() const
    {
        std::string s;
        const TTermCells &cells = termSheet.TermBox()->Cells();
        for (int i = 0; i < cells.Count(); ++i)
            s.push_back(static_cast<char>(cells.Cell(static_cast<size_t>(i)).Code));
        return s;
    }
    std::vector<std::string> listRows() const
    {
        std::vector<std::string> rows;
        QTableWidget *list = termSheet.CommandList();
        for (int r = 0; r < list->rowCount(); ++r)
            rows.push_back(list->item(r, 0)->text().toStdString() + " ["
                           + list->item(r, 1)->text().toStdString() + "]");
        return rows;
    }

    TempProject project;
    UdpPeer peer;
    TTerminal hub;
    TPortList ports{hub};
    NoFormulas formulas;
    Dependant dependant;
    TPacer pacer{hub};
    TTerm term{hub, ports};
    TCons cons{hub};
    TTerminalSheet termSheet{term};
    TConsoleSheet consSheet{cons};
    TUDPPort *port = nullptr;
};

} // namespace

TEST_F(ViewsEndToEndTest, DatagramsShowAsCellsFrameLinesAndConsoleText)
{
    connect();
    const int to = port->BoundLocalPort();
    ASSERT_GT(to, 0);
    // The first datagram holds three frames. The second starts with a plain "x" and ends in CR LF.
    const std::string first = "#5F1;#0SEins\\n;#55F2;";
    const std::string second = "x#65F3;#7F4;\r\n";
    peer.sendTo(to, first);
    // The wait for three rows keeps the datagrams apart, so each gets its own "|" in the box.
    ASSERT_TRUE(waitFor([&] { return listRows().size() == 3; }));
    peer.sendTo(to, second);
    ASSERT_TRUE(waitFor([&] { return listRows().size() == 5; }));

    const std::vector<std::string> expected = {
        "1 | '#5F1;' [x]",        // channel 5 has a dependant
        "2 | '#0SEins\\n;' [x]",  // the console is active
        "3 | '#55F2;' []",        // refused by the port's filter
        "4 | '#65F3;' []",        // passes, but nothing depends on it
        "5 | '#7F4;' []",
    };
    EXPECT_EQ(listRows(), expected);
    // Every byte as a cell, each datagram followed by "|".
    ASSERT_TRUE(waitFor([&] { return shownCodes() == first + "|" + second + "|"; }))
        << shownCodes();
    const TTermCells &cells = termSheet.TermBox()->Cells();
    // CR and LF are the last two bytes of the second datagram. Its CR lies at first.size(), plus 1
    // for the "|", plus second.size() - 2.
    const size_t cr = first.size() + 1 + second.size() - 2;
    EXPECT_TRUE(cells.Cell(cr).IsSpecial);
    EXPECT_EQ(cells.Cell(cr).Glyph, 0x240D);
    EXPECT_EQ(cells.Cell(cr + 1).Glyph, 0x240A);

    ASSERT_TRUE(waitFor([&] { return consSheet.MemoLines() == QStringList({" Eins", ""}); }))
        << consSheet.MemoLines().join("|").toStdString();
}

TEST_F(ViewsEndToEndTest, LogSurvivesDisconnectAndReconnect)
{
    // The log file lives in the temporary project directory.
    const std::string log = project.file("ConsoleLog.txt");
    connect();
    ASSERT_TRUE(cons.LogOpen());
    peer.sendTo(port->BoundLocalPort(), "#0SEins\\n;");
    ASSERT_TRUE(waitFor([&] { return consSheet.MemoLines().size() == 2; }));
    hub.Disconnect();
    // Disconnect closes the log and stops the run loop, so the file is complete when it is read.
    EXPECT_FALSE(cons.LogOpen());
    EXPECT_FALSE(pacer.RunLoopActive());
    const std::string afterFirst = readFile(log);
    EXPECT_NE(afterFirst.find("---\nEins\n"), std::string::npos) << afterFirst;

    connect();
    // A reconnected UDP port gets a new ephemeral port.
    peer.sendTo(port->BoundLocalPort(), "#0SZwei\\n;#0F12,3;");
    peer.sendTo(port->BoundLocalPort(), "#0F4\\n;");
    ASSERT_TRUE(waitFor([&] { return consSheet.MemoLines().size() == 4; }));
    hub.Disconnect();
    const std::string all = readFile(log);
    // Reconnecting appends: the first session's text stays an unchanged prefix.
    ASSERT_EQ(all.substr(0, afterFirst.size()), afterFirst);
    const std::string rest = all.substr(afterFirst.size());
    // The new session starts with a blank line and "--- ".
    EXPECT_EQ(rest.substr(0, 5), "\n--- ");
    // The frames "#0F12,3;" and "#0F4\n;" join into one line "12,34", even across two datagrams.
    EXPECT_NE(rest.find("---\nZwei\n12,34\n"), std::string::npos) << rest;
    EXPECT_EQ(consSheet.MemoLines(), QStringList({" Eins", "Zwei", "12,34", ""}));
    // The display keeps its cells across connections.
    EXPECT_GT(termSheet.TermBox()->Cells().Count(), 0);
}

TEST_F(ViewsEndToEndTest, InactiveTerminalGetsNothing)
{
    // The terminal is off before connecting. The console still receives, so its two lines show
    // that data came in.
    term.SetActive(false);
    connect();
    peer.sendTo(port->BoundLocalPort(), "#5F1;");
    peer.sendTo(port->BoundLocalPort(), "#0SDa\\n;");
    ASSERT_TRUE(waitFor([&] { return consSheet.MemoLines().size() == 2; }));
    // An extra 50 ms gives any late terminal output time to appear.
    runFor(50);
    EXPECT_EQ(termSheet.TermBox()->Cells().Count(), 0);
    EXPECT_EQ(termSheet.CommandList()->rowCount(), 0);
    EXPECT_EQ(term.IndicatorColor(), 0xB4B4B4u);
}

TEST_F(ViewsEndToEndTest, AFloodLeavesEveryViewWithinItsLimits)
{
    connect();
    const int to = port->BoundLocalPort();
    std::string burst;
    // Each burst holds 10 pairs: a channel 5 frame and a console line.
    for (int i = 0; i < 10; ++i)
        burst += "#5F" + std::to_string(i) + ";#0SZeile " + std::to_string(i) + "\\n;";
    for (int n = 0; n < 3000; ++n) {
        peer.sendTo(to, burst);
        // Every 100 sends, queued events run so the views keep taking data during the flood.
        if (n % 100 == 0)
            QCoreApplication::processEvents();
    }
    // Whatever got through, a marker sent afterwards is shown once the flood has drained
    // (a marker arriving with a full bank of flood text is dropped, so it is sent again).
    int rounds = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            if (rounds++ % 50 == 0)
                peer.sendTo(to, "#0SENDE\\n;");
            return consSheet.MemoLines().contains("ENDE");
        },
        30000));

    const TTermCells &cells = termSheet.TermBox()->Cells();
    EXPECT_LE(cells.RowCount(), TermMaxRows);
    EXPECT_LE(cells.Count(), TermMaxCells);
    // The list sits at its maximum row count after the flood.
    EXPECT_EQ(termSheet.CommandList()->rowCount(), TCommandLines::MaxRows);
    EXPECT_LE(consSheet.MemoLines().size(), TConsoleSheet::MaxMemoLines);
    EXPECT_LT(term.Chars.CountA(), term.Chars.Capacity());
    EXPECT_LT(term.Chars.CountB(), term.Chars.Capacity());
    EXPECT_LT(cons.Pending.CountA(), cons.Pending.Capacity());
    EXPECT_LT(cons.Pending.CountB(), cons.Pending.Capacity());
    hub.Disconnect();
    // The log has every line the console took, the marker last.
    const std::string log = readFile(project.file("ConsoleLog.txt"));
    // The log ends with the marker line, so it holds everything up to the marker.
    EXPECT_EQ(log.substr(log.size() - 5), "ENDE\n");
}
