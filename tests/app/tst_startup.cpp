// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program as start-up builds it, driven through its real widgets.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "instruments/uZDClasses.h"
#include "instruments/uZDControls.h"
#include "instruments/uZDFileRec.h"
#include "instruments/uZDInOut.h"
#include "instruments/uZDLUT.h"
#include "instruments/uZDRemoteLabel.h"
#include "instruments/uZDStringSend.h"
#include "instruments/uZDSwitch.h"
#include "formulaErrorCases.h"
#include "mqttBroker.h"
#include "ports/uComPort.h"
#include "ports/uMQTTPort.h"
#include "ports/uPortBox.h"
#include "ports/uPorts.h"
#include "ports/uSettingsPages.h"
#include "ports/uUDPPort.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyEntries.h"
#include "properties/uPropertyForm.h"
#include "sheets/uSheet.h"
#include "sheets/uRunSheet.h"
#include "sheets/uTabLeiste.h"
#include "views/uTermSheet.h"
#include "appWindow.h"
#include "widgetTestUtil.h"

namespace {

// Fixture sharing one main window across every test of the suite; whatever a test leaves behind
// (sheets, ports, mode, instruments) is what the next one finds, so most tests free their ports,
// destroy their instruments or start a new project before they end.
class Startup : public ::testing::Test
{
protected:
    // The window is opened once, at 1100 by 640, and kept in the static `form` until the suite is
    // torn down.
    static void SetUpTestSuite() { form = OpenAppWindow({1100, 640}); }
    static void TearDownTestSuite()
    {
        // The terminal is disconnected before the application is shut down; only then are its
        // links read, and each must already be null.
        Terminal().Disconnect();
        ShutdownApplication();
        // The hub outlives the window: it must not reach into the destroyed parts.
        const TTerminal::TLinks &links = Terminal().Links();
        EXPECT_EQ(links.Window, nullptr);
        EXPECT_EQ(links.TerminalView, nullptr);
        EXPECT_EQ(links.Console, nullptr);
        EXPECT_EQ(links.Capture, nullptr);
        // The window is deleted only after the links have been checked.
        delete form;
        form = nullptr;
    }
    // Three sheets, a numeric display with `formula` on the first, and run mode.
    static TZDElement *sheetDisplayInRunMode(const char *formula)
    {
        form->TabBar()->SetItemIndex(1);
        while (Sheets().SheetList.size() < 3)
            TabLeiste()->NewSheetClick();
        TabLeiste()->SelectTab(0);
        form->InstrumentAction("TZDNumericDisp")->trigger();
        TZDElement *el = Sheets().ActiveSheet->Instruments.back();
        el->SetSource(formula);
        form->TabBar()->SetItemIndex(0);
        return el;
    }
    static TMainForm *form;
};
TMainForm *Startup::form = nullptr;

} // namespace

// Checks the state start-up leaves: tab 1 selected, edit mode, a single sheet, exactly one port of
// kind Com, and the plain window title.
TEST_F(Startup, StartsInEditModeWithOneSheetAndTheDefaultSerialPort)
{
    EXPECT_EQ(form->TabBar()->ItemIndex(), 1);
    EXPECT_TRUE(Sheets().EditMode);
    EXPECT_EQ(Sheets().SheetList.size(), 1u);
    ASSERT_EQ(PortList().Count(), 1);
    EXPECT_EQ(PortList().Items(0)->Kind(), TPortKind::Com);
    EXPECT_EQ(form->windowTitle().toStdString(), "Zandrel");
}

TEST_F(Startup, AnInstrumentFromTheMenuIsMarkedByAClickAndShowsItsProperties)
{
    // The menu action is looked up by instrument class name and must exist and be enabled before
    // it is triggered.
    QAction *add = form->InstrumentAction("TZDNumericDisp");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    TSheet *sheet = Sheets().ActiveSheet;
    ASSERT_EQ(sheet->Instruments.size(), 1u);
    TZDElement *el = sheet->Instruments[0];
    ASSERT_NE(el->EditComp, nullptr);
    // The short wait lets the new edit-mode snapshot settle before the click at (10,10) marks it.
    QTest::qWait(50);
    QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([] { return form->PanelProperties()->isVisible(); }, 5000));

    // Run mode compiles: a simulated frame reaches the display.
    el->SetSource("#3*2");
    // Tab 0 leaves edit mode, and only that switch sets SourceOk for the new formula.
    form->TabBar()->SetItemIndex(0);
    EXPECT_FALSE(Sheets().EditMode);
    EXPECT_TRUE(el->SourceOk);
    EXPECT_TRUE(Terminal().SimulateReceive("#3F4;"));
    EXPECT_DOUBLE_EQ(el->Value(), 8);
}

TEST_F(Startup, LoadedInstrumentsHaveSnapshotsWhereTheyStand)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("p.zand").toStdString();
    // One sheet holding one numeric display at x 40, y 16; the directory is passed on with a
    // trailing slash.
    std::ofstream(file) << "ZDSHEET\nZDNUMERICDISP\nsource \"#1\"\nposition x=40 y=16\n";
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    ASSERT_EQ(Sheets().ActiveSheet->Instruments.size(), 1u);
    TZDElement *el = Sheets().ActiveSheet->Instruments[0];
    ASSERT_NE(el->EditComp, nullptr);
    EXPECT_TRUE(el->EditComp->isVisible());
    // The edit-mode snapshot must lie exactly over the loaded instrument, or clicks would land
    // beside it.
    EXPECT_EQ(el->EditComp->geometry(), el->geometry());
    QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([] { return form->PanelProperties()->isVisible(); }, 5000));
    // The title takes the file's base name, "p", before the program's name.
    EXPECT_EQ(form->windowTitle().toStdString(), "p - Zandrel");
}

// A project loaded from the command line shows every instrument of the active sheet
// where its record puts it, in the record's stacking order, with its edit-mode snapshot
// over it in edit mode; the other sheet's instruments appear when it is chosen.
TEST_F(Startup, ALoadedProjectShowsEveryInstrumentWhereItsRecordPutsIt)
{
    // Each case combines a layout (all instruments on one spot, or spread on a grid) with the mode
    // the command line starts in.
    struct Case
    {
        const char *name;
        bool stacked;
        bool runMode;
    };
    const Case cases[] = {{"stacked, edit mode", true, false},
                          {"spread, edit mode", false, false},
                          {"stacked, run mode", true, true},
                          {"spread, run mode", false, true}};
    // Each of the two sheets in the written file gets this many instruments.
    constexpr int PerSheet = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stacked: every rect starts at (8,8), height 30, widths cycling 60, 61, 62. Spread: ten
        // per row, 70 px apart across and 40 px down, e.g. i = 23 gives (210, 80, 64, 34).
        auto place = [&c](int i) {
            return c.stacked ? QRect(8, 8, 60 + i % 3, 30) : QRect((i % 10) * 70, (i / 10) * 40, 64, 34);
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("load.zand"));
        {
            // The file is closed at the end of this block, before SecondInit reads it.
            std::ofstream out(file.toStdString());
            for (int sheet = 0; sheet < 2; ++sheet) {
                out << "ZDSHEET\nname \"Blatt " << sheet << "\"\n";
                for (int i = 0; i < PerSheet; ++i) {
                    const QRect r = place(i);
                    // Odd indices become numeric displays and even ones LEDs; instrument i reads
                    // channel i + 1.
                    out << (i % 2 ? "ZDNUMERICDISP\n" : "ZDLED\n") << "source \"#" << i + 1
                        << "\"\nposition x=" << r.x() << " y=" << r.y() << "\nsize x="
                        << r.width() << " y=" << r.height() << "\n";
                }
            }
        }
        // The file is passed as a command-line argument; "-runmode" is added only for run-mode
        // cases.
        QStringList args{file};
        if (c.runMode)
            args << QStringLiteral("-runmode");
        SecondInit(*form, args);
        // Lets queued work from loading finish before visibility and geometry are read.
        QCoreApplication::processEvents();

        ASSERT_EQ(Sheets().SheetList.size(), 2u);
        TSheet *first = Sheets().SheetList[0];
        TSheet *second = Sheets().SheetList[1];
        EXPECT_EQ(Sheets().ActiveSheet, first);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        EXPECT_EQ(Sheets().EditMode, !c.runMode);
        // Every instrument must be visible at exactly its recorded rect, and its snapshot must
        // cover it in edit mode and be hidden in run mode.
        auto checkShown = [&](TSheet *sheet) {
            ASSERT_EQ(sheet->Instruments.size(), static_cast<size_t>(PerSheet));
            for (int i = 0; i < PerSheet; ++i) {
                TZDElement *el = sheet->Instruments[static_cast<size_t>(i)];
                SCOPED_TRACE(i);
                EXPECT_TRUE(el->isVisible());
                EXPECT_EQ(el->geometry(), place(i));
                ASSERT_NE(el->EditComp, nullptr);
                EXPECT_EQ(el->EditComp->isVisible(), !c.runMode);
                EXPECT_EQ(el->EditComp->geometry(), el->geometry());
            }
            // The scroll range reaches the lowest and rightmost instrument.
            QRect all;
            // Worked example for the spread layout: i = 59 gives (630, 200, 64, 34), so right is
            // 693 and bottom 233, and the surface must be at least 694 by 234.
            for (int i = 0; i < PerSheet; ++i)
                all |= place(i);
            EXPECT_GE(sheet->Surface()->minimumWidth(), all.right() + 1);
            EXPECT_GE(sheet->Surface()->minimumHeight(), all.bottom() + 1);
            // The last record lies on top where instruments overlap.
            if (c.runMode && c.stacked) {
                // The point (10,10) lies inside every stacked rect; climbing to the surface's
                // direct child counts a hit on an instrument's inner widget as that instrument.
                // Checked only in run mode, where snapshots are hidden.
                QWidget *top = sheet->Surface()->childAt(place(0).topLeft() + QPoint(2, 2));
                while (top && top->parentWidget() != sheet->Surface())
                    top = top->parentWidget();
                EXPECT_EQ(top, sheet->Instruments.back());
            }
        };
        checkShown(first);
        // While the first sheet is chosen, none of the second sheet's instruments may show.
        for (TZDElement *el : second->Instruments)
            EXPECT_FALSE(el->isVisible());
        TabLeiste()->SelectTab(1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(second->isVisible());
        EXPECT_FALSE(first->isVisible());
        checkShown(second);
        TabLeiste()->SelectTab(0);
    }
    // Starts a new project so later tests begin from one empty sheet.
    FileHandling()->NewProject();
}

// The formula function sheet asks from the computing thread; the tab follows on
// the GUI thread, and an index without a sheet changes nothing.
TEST_F(Startup, SheetFunctionSwitchesTheTab)
{
    // Relies on the single sheet left by the new project, so one more makes two.
    TabLeiste()->NewSheetClick();
    ASSERT_EQ(Sheets().SheetList.size(), 2u);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *el = Sheets().ActiveSheet->Instruments.back();
    el->SetSource("sheet(#9)");
    form->TabBar()->SetItemIndex(0);
    ASSERT_TRUE(el->SourceOk);

    // Sheets are counted from 1 in formulas.
    Terminal().SimulateReceive("#9F2;");
    EXPECT_TRUE(QTest::qWaitFor([] { return Sheets().ActiveSheet == Sheets().SheetList[1]; }));
    Terminal().SimulateReceive("#9F1;");
    EXPECT_TRUE(QTest::qWaitFor([] { return Sheets().ActiveSheet == Sheets().SheetList[0]; }));
    // Five names no sheet, so the tab must stay put; the wait gives a queued switch time to appear
    // if one were sent.
    Terminal().SimulateReceive("#9F5;");
    QTest::qWait(20);
    EXPECT_EQ(Sheets().ActiveSheet, Sheets().SheetList[0]);
    EXPECT_DOUBLE_EQ(el->Value(), 1); // the sheet shown afterwards
}

// A tab clicked in run mode is the sheet the formula function answers with at once,
// not only after the next mode change.
TEST_F(Startup, SheetFunctionSeesATabClickedInRunMode)
{
    // Sheet 0 does not exist: the function only tells the sheet shown.
    TZDElement *el = sheetDisplayInRunMode("sheet(#9)");
    ASSERT_FALSE(Sheets().EditMode);
    ASSERT_TRUE(el->SourceOk);

    // Tabs are clicked in the order 2, 1, 0, each at its centre, while run mode stays on.
    for (const int tab : {2, 1, 0}) {
        SCOPED_TRACE(tab);
        TTab *t = TabLeiste()->Tabs[static_cast<size_t>(tab)];
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, t->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor(
            [tab] { return Sheets().ActiveSheet == Sheets().SheetList[static_cast<size_t>(tab)]; }));
        Terminal().SimulateReceive("#9F0;");
        // Worked example: after clicking tab 2 the function answers 3, since sheets are counted
        // from 1.
        EXPECT_DOUBLE_EQ(el->Value(), tab + 1);
        EXPECT_EQ(Sheets().ActiveSheet, Sheets().SheetList[static_cast<size_t>(tab)]);
    }
    // Back to edit mode for the tests that follow.
    form->TabBar()->SetItemIndex(1);
}

// Counts the queued calls the GUI thread runs on the application object, which is
// where sheet switches wait for it.
class QueuedCallCounter final : public QObject
{
public:
    // Counts each MetaCall event addressed to the application object; returning false lets every
    // event go on to be handled as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
    int calls = 0;
};

// A flood of values for a sheet() formula from a receive thread leaves one switch
// waiting, to the newest sheet asked for, however long the GUI thread was away.
TEST_F(Startup, SheetSwitchesOfAFloodWaitAsOneAndTheNewestWins)
{
    // Three sheets and a display whose formula switches sheets by the value on channel 40.
    TZDElement *el = sheetDisplayInRunMode("sheet(#40)");
    ASSERT_TRUE(el->SourceOk);
    // Drains events left from set-up so the counter sees only switches caused by the flood.
    QCoreApplication::processEvents();

    constexpr int Evaluations = 50000;
    constexpr int LastSheet = 2; // counted from 1, as formulas do
    QueuedCallCounter counter;
    qApp->installEventFilter(&counter);
    // The receive thread runs the whole flood to its end before the GUI thread handles any event.
    // Worked example: i = 2 asks for sheet 1, i = 1 for 3, and the last, i = 0, gives (0 + 1) % 3
    // + 1 = 2.
    std::thread receiver([] {
        // Every sheet in turn; the last value asks for LastSheet.
        for (int i = Evaluations - 1; i >= 0; --i)
            Terminal().ReceiveFrame("#40F" + std::to_string((i + LastSheet - 1) % 3 + 1) + ";",
                                    nullptr, true);
    });
    // Joined before processEvents, so every switch request has been made while the GUI thread was
    // away.
    receiver.join();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);

    // However many values arrived, at most one queued call may reach the GUI thread.
    EXPECT_LE(counter.calls, 1);
    // ActiveIndex counts from 0, hence LastSheet - 1.
    EXPECT_EQ(TabLeiste()->ActiveIndex, LastSheet - 1);
    EXPECT_EQ(Sheets().ActiveSheet, Sheets().SheetList[LastSheet - 1]);
    EXPECT_TRUE(Sheets().ActiveSheet->isVisible());
    EXPECT_DOUBLE_EQ(el->Value(), LastSheet);
}

// Dialogs that count the question about unsaved changes and answer "cancel".
struct CountingDialogs final : IProjectDialogs
{
    // Neither file question is answered with a name.
    std::string AskOpenFile() override { return {}; }
    std::string AskSaveFile() override { return {}; }
    // Each question about unsaved changes is counted and answered with cancel, so a close with
    // pending changes is refused.
    TSaveAnswer AskSaveChanges() override
    {
        ++questions;
        return TSaveAnswer::Cancel;
    }
    void ShowError(const QString &) override {}
    int questions = 0;
};

// Typing into a text output operates it: closing does not ask about changes,
// though the typed text is still saved with the project. Moving it is a change.
TEST_F(Startup, TypingIntoATextOutputIsNoChangeToTheProject)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("text.zand").toStdString();
    // One sheet with a single text output on channel 5 whose field starts with "alt".
    std::ofstream(file) << "ZDSHEET\nZDSTRINGSEND\nsource \"#5\"\nedittext \"alt\"\n";
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    ASSERT_EQ(Sheets().ActiveSheet->Instruments.size(), 1u);
    auto *out = dynamic_cast<TZDStringSend *>(Sheets().ActiveSheet->Instruments[0]);
    ASSERT_NE(out, nullptr);
    form->TabBar()->SetItemIndex(0);
    ASSERT_FALSE(Sheets().EditMode);

    CountingDialogs dialogs;
    // The counting dialogs replace the usual ones until they are reset at the end, before this
    // local object goes away.
    FileHandling()->SetDialogs(&dialogs);
    // Sends a close event straight to the window and reports whether it was accepted.
    const auto closeAccepted = [] {
        QCloseEvent close;
        QCoreApplication::sendEvent(form, &close);
        return close.isAccepted();
    };
    // Typing appends to the text already there, giving "altHallo".
    QTest::keyClicks(out->ValueEdit, "Hallo");
    ASSERT_EQ(out->ValueEdit->text().toStdString(), "altHallo");
    EXPECT_TRUE(closeAccepted());
    EXPECT_EQ(dialogs.questions, 0);
    // The typed text still goes into the project text even though closing asked nothing.
    EXPECT_NE(ProjectText().find("edittext \"altHallo\""), std::string::npos);

    form->TabBar()->SetItemIndex(1);
    // Moving the output 10 px in edit mode is a change, so closing asks once and the cancel answer
    // refuses it.
    out->SetLeft(out->x() + 10);
    EXPECT_FALSE(closeAccepted());
    EXPECT_EQ(dialogs.questions, 1);

    // Clears the change so no later close meets it, then removes the dialogs before they leave
    // scope.
    FileHandling()->MarkUnmodified();
    FileHandling()->SetDialogs(nullptr);
}

TEST_F(Startup, EveryBuiltInstrumentKindComesFromItsMenu)
{
    form->TabBar()->SetItemIndex(1);
    int enabled = 0;
    // Every registered class must have a menu action; a disabled one is skipped here but is then
    // caught by the count at the end.
    for (const TZDClassInfo &entry : ZDClasses()) {
        QAction *action = form->InstrumentAction(entry.ClassName);
        ASSERT_NE(action, nullptr) << entry.ClassName;
        if (!action->isEnabled())
            continue; // not built yet
        ++enabled;
        // Reads the active sheet's instrument list afresh on each call.
        auto hosts = [] { return Sheets().ActiveSheet->Instruments; };
        const size_t before = hosts().size();
        action->trigger();
        ASSERT_EQ(hosts().size(), before + 1) << entry.ClassName;
        TZDElement *el = hosts().back();
        EXPECT_NE(el->EditComp, nullptr) << entry.ClassName;
        EXPECT_NE(el->RecordSet, nullptr) << entry.ClassName;
        // A new instrument needs an edit snapshot, a record set and a listing, or the property
        // panel and saving have nothing to work with.
        EXPECT_NE(el->GetListing(), nullptr) << entry.ClassName;
    }
    EXPECT_EQ(enabled, static_cast<int>(ZDClasses().size()));
}

TEST_F(Startup, TheLanguageOptionSwitchesTheWindowAtTheFirstIdleStep)
{
    // Switches the language through a command-line option on the running window; the captions
    // change at once.
    SecondInit(*form, {QStringLiteral("-lang=en")});
    EXPECT_EQ(form->TabBar()->Element(0)->Caption(), "Run");
    EXPECT_EQ(form->InstrumentAction("TZDNumericDisp")->text(), "Numeric display");
    EXPECT_EQ(TabLeiste()->PopupMenu->actions().front()->text(), "New sheet");
    // The option name is also accepted in upper case.
    SecondInit(*form, {QStringLiteral("-LANG=de")});
    EXPECT_EQ(form->TabBar()->Element(0)->Caption(), "Ausführen");
    EXPECT_EQ(TabLeiste()->PopupMenu->actions().front()->text(), "Neues Blatt");
}

// A broker lost while connected: the window says so, the port's box turns red, and
// both return to normal once the broker is back, without the user doing anything.
TEST_F(Startup, ABrokerLostWhileConnectedShowsInTheStatusAndComesBack)
{
    // A local broker the test can kill and restart.
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    // Leaves the MQTT port as the only port, pointed at the local broker.
    PortList().FreeAll();
    auto *port = static_cast<TMQTTPort *>(PortList().NewPort(TPortKind::MQTT));
    port->BrokerPort = broker.Port();
    auto *status = form->findChild<QLabel *>(QStringLiteral("StatusLabel"));
    ASSERT_NE(status, nullptr);
    // Polls the status label for the exact text for up to 30 s.
    auto waitStatus = [&](const char *text) {
        return waitFor([&] { return status->text() == QString::fromUtf8(text); }, 30000);
    };

    form->ButtonConnectClick();
    ASSERT_TRUE(Terminal().Connected());
    EXPECT_TRUE(waitStatus("Verbunden"));
    // Killing the broker must show as an interruption with a red mark while the terminal still
    // counts as connected.
    broker.Kill();
    EXPECT_TRUE(waitStatus("Verbindung unterbrochen"));
    EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
    EXPECT_TRUE(Terminal().Connected());

    // The broker comes back on the same port and the port reconnects by itself.
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(waitStatus("Verbunden"));
    EXPECT_EQ(port->StatusMark(), TStatusMark::Hidden);
    Terminal().Disconnect();
    EXPECT_TRUE(waitStatus("Getrennt"));
    PortList().FreeAll();
}

// While the broker of an MQTT port is lost, a display fed by it shows its value as
// stale: dimmed, with a tooltip naming the port and since when; the next value after
// the broker is back shows normally. A display whose channel never received a value
// and one fed by a UDP port stay as they are.
TEST_F(Startup, AValueFromALostBrokerIsShownStaleUntilTheNextOne)
{
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    PortList().FreeAll();
    auto *mqtt = static_cast<TMQTTPort *>(PortList().NewPort(TPortKind::MQTT));
    mqtt->BrokerPort = broker.Port();
    auto *udp = static_cast<TUDPPort *>(PortList().NewPort(TPortKind::UDP));
    // Port "0" lets the system choose the local port; its bound number is read back later.
    udp->LocalPort = "0";
    // The port hears its peer only: the test's socket is that peer.
    const int dgram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(dgram, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
    socklen_t fromLen = sizeof from;
    getsockname(dgram, reinterpret_cast<sockaddr *>(&from), &fromLen);
    udp->ClientPort = std::to_string(ntohs(from.sin_port));

    form->TabBar()->SetItemIndex(1);
    // Adds a numeric display in edit mode with the given formula at (20,20).
    auto display = [](const char *formula) {
        form->InstrumentAction("TZDNumericDisp")->trigger();
        TZDElement *el = Sheets().ActiveSheet->Instruments.back();
        el->SetSource(formula);
        el->SetLeft(20);
        el->SetTop(20);
        return el;
    };
    // Channel 913 comes from the broker, 914 never gets a value, and 915 comes over UDP.
    TZDElement *fromBroker = display("#913*1");
    TZDElement *neverSet = display("#914");
    TZDElement *fromUdp = display("#915+0");
    // An own tooltip that must come back once the value is fresh again.
    fromBroker->setToolTip(QStringLiteral("own tip"));
    form->TabBar()->SetItemIndex(0);
    form->ButtonConnectClick();
    ASSERT_TRUE(Terminal().Connected());

    {
        // A client publishes one frame on "zandrel/in" only after the port has subscribed; the
        // client is closed at the end of the block.
        mqtttest::Client client(broker.Port());
        ASSERT_TRUE(waitFor([&] { return mqtt->Subscribed(); }, 30000));
        ASSERT_TRUE(client.Publish("zandrel/in", "#913F1;"));
        ASSERT_TRUE(waitFor([&] { return fromBroker->Value() == 1; }, 30000));
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(udp->BoundLocalPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string frame = "#915F5;";
    // One datagram from the peer socket to the UDP port's bound local port; the socket is closed
    // at once.
    sendto(dgram, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(dgram);
    ASSERT_TRUE(waitFor([&] { return fromUdp->Value() == 5; }, 30000));
    // The display is sampled only after it has been drawn, so the reference colour is that of a
    // fresh value.
    ASSERT_TRUE(waitFor([&] { return !fromBroker->IsChanged(); }, 30000)); // drawn
    // x = 3 at half height lies on frame or background, away from the digits, so the colour does
    // not depend on the value.
    const QPoint middle(3, fromBroker->height() / 2); // frame or background, no digits
    const QColor fresh = pixelOf(fromBroker, middle.x(), middle.y());

    broker.Kill();
    // Killing the broker marks the display stale within 30 s.
    ASSERT_TRUE(waitFor([&] { return fromBroker->Stale(); }, 30000));
    const std::string tip = fromBroker->toolTip().toStdString();
    const std::string expected = "Wert veraltet: MQTT 127.0.0.1:" + std::to_string(broker.Port())
                                 + " zandrel/in unterbrochen seit ";
    EXPECT_EQ(tip.substr(0, expected.size()), expected) << tip;
    // Worked example: the tooltip is the prefix plus eight characters, a time such as 14:05:09.
    EXPECT_EQ(tip.size(), expected.size() + 8) << tip; // hh:mm:ss
    // Dimmed means at least 20 grey levels darker than the fresh sample.
    EXPECT_LT(qGray(pixelOf(fromBroker, middle.x(), middle.y()).rgb()), qGray(fresh.rgb()) - 20);
    // The others are judged on the same tick.
    EXPECT_FALSE(neverSet->Stale());
    EXPECT_FALSE(fromUdp->Stale());
    EXPECT_TRUE(neverSet->toolTip().isEmpty());

    ASSERT_TRUE(broker.Start());
    // A new value is published only after the port has subscribed again and the client is
    // connected.
    ASSERT_TRUE(waitFor([&] { return mqtt->Subscribed(); }, 30000));
    {
        mqtttest::Client client(broker.Port());
        ASSERT_TRUE(client.WaitConnected());
        ASSERT_TRUE(client.Publish("zandrel/in", "#913F2;"));
        EXPECT_TRUE(waitFor([&] { return fromBroker->Value() == 2 && !fromBroker->Stale(); },
                            30000));
    }
    // Once fresh, the own tooltip returns and the pixel matches the fresh sample exactly.
    EXPECT_EQ(fromBroker->toolTip(), QStringLiteral("own tip"));
    EXPECT_TRUE(waitFor([&] { return !fromBroker->IsChanged(); }, 30000));
    EXPECT_EQ(pixelOf(fromBroker, middle.x(), middle.y()), fresh);

    // Disconnects, frees the ports and destroys the three displays in edit mode, then leaves run
    // mode as it was.
    Terminal().Disconnect();
    PortList().FreeAll();
    form->TabBar()->SetItemIndex(1);
    for (TZDElement *el : {fromBroker, neverSet, fromUdp})
        TZDElement::DestroyInstrument(el);
    form->TabBar()->SetItemIndex(0);
}

namespace {

// Returns the first top-level widget that is a TMainForm, or null when there is none.
TMainForm *mainForm()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = dynamic_cast<TMainForm *>(w))
            return f;
    return nullptr;
}

// Switches the language as the user does, through "Extras" > "Sprache".
void chooseLanguage(const QString &code)
{
    // The language item is found by its object name, "MenuItem_" plus the code; a failed assert
    // returns from this helper only.
    QAction *item = mainForm()->findChild<QAction *>("MenuItem_" + code);
    ASSERT_NE(item, nullptr) << code.toStdString();
    item->trigger();
}

using TTexts = std::vector<std::pair<std::string, QString>>;

// Every text of a listing, sub-listings included, as the property panel shows it.
void listingTexts(const TListingDesc &listing, const std::string &where, TTexts &out)
{
    for (const TEntryDesc &e : listing.Entries) {
        for (const TResText *t : {&e.Caption, &e.Caption1, &e.Caption2, &e.CheckCaption})
            if (!t->Empty())
                out.emplace_back(where, QString::fromStdString(t->Text()));
        for (const TResText &item : e.Items)
            out.emplace_back(where, QString::fromStdString(item.Text()));
    }
    for (const auto &sub : listing.SubListings)
        listingTexts(*sub, where, out);
}

// Keeps the list from before the trigger and returns the first instrument not in it, so the result
// does not depend on where the new one lands in the list; null with a failure if none appears.
TZDElement *createFromMenu(const char *className)
{
    QAction *add = mainForm()->InstrumentAction(className);
    EXPECT_NE(add, nullptr) << className;
    if (!add)
        return nullptr;
    const std::vector<TZDElement *> before = Sheets().ActiveSheet->Instruments;
    add->trigger();
    for (TZDElement *el : Sheets().ActiveSheet->Instruments)
        if (std::find(before.begin(), before.end(), el) == before.end())
            return el;
    ADD_FAILURE() << className;
    return nullptr;
}

// The texts the program builds at run time rather than in its window descriptions:
// the run sheet's popup menus, the port pages and every instrument class's listing.
TTexts builtTexts()
{
    TTexts out;
    for (QMenu *menu : {RunSheet()->PopupMenu1, RunSheet()->PopupMenu2})
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                out.emplace_back("run sheet menu", a->text());
    for (TSettingsPage *page : mainForm()->findChildren<TSettingsPage *>()) {
        const std::string where = page->objectName().toStdString();
        for (QLabel *l : page->findChildren<QLabel *>())
            out.emplace_back(where, l->text());
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            out.emplace_back(where, b->text());
        for (QComboBox *c : page->findChildren<QComboBox *>())
            if (!c->isEditable())
                for (int i = 0; i < c->count(); ++i)
                    out.emplace_back(where, c->itemText(i));
    }
    for (const TZDClassInfo &info : ZDClasses()) {
        TZDElement *el = createFromMenu(info.ClassName);
        if (!el)
            continue;
        if (const TListingDesc *listing = el->GetListing())
            listingTexts(*listing, info.ClassName, out);
        TZDElement::DestroyInstrument(el);
    }
    return out;
}

// True for more than one letter: "Hz" counts, "1 s" and pure numbers do not.
bool hasLetters(const QString &text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) > 1;
}

} // namespace

// The texts the program builds itself must come from the catalogues and follow every
// switch: a text that reads the same in German and Chinese was left out of the
// catalogues or is not renewed. Only names and units stay as they are.
TEST_F(Startup, EveryBuiltTextHasItsTranslationAndFollowsTheSwitch)
{
    // Names and units that may read the same in every language.
    const std::set<QString> sameEverywhere = {"Min", "Max", "URL", "QoS", "Modbus", "TCP"};
    chooseLanguage("de");
    const TTexts german = builtTexts();
    // More than 300 texts, so the gathering really reached pages and listings.
    ASSERT_GT(german.size(), 300u);
    chooseLanguage("zh");
    const TTexts chinese = builtTexts();
    // Equal counts keep the two lists aligned, so index i is the same text in both languages.
    ASSERT_EQ(chinese.size(), german.size());
    for (size_t i = 0; i < german.size(); ++i) {
        if (hasLetters(german[i].second) && !sameEverywhere.count(german[i].second)) {
            EXPECT_NE(chinese[i].second.toStdString(), german[i].second.toStdString())
                << german[i].first;
        }
    }
    chooseLanguage("de");
    // Switching back must give exactly the first German list, text for text and in the same order.
    EXPECT_EQ(builtTexts(), german);
}

namespace {

// The texts one language must show in each place expectBuiltTexts reads.
struct TBuiltCase
{
    QString Code;
    QStringList InstrumentMenu;
    QString SheetMenu, FilterLabel, FilterCheck, CurveInput, YAxisSettings, Empty, Off, On;
};

// The German texts, checked after every switch back.
const TBuiltCase GermanTexts = {"de",
                                {"Nach Vorne", "Nach Hinten", "Kopieren", "Einfügen", "Löschen"},
                                "Einfügen", "Kanalfilter", "aktiv", "Eingang Kurve 1",
                                "Einstellungen Y-Achse 1", "leer", "Aus", "Ein"};

// Each language is switched to and then back to German.
const TBuiltCase BuiltCases[] = {
    {"en", {"To front", "To back", "Copy", "Paste", "Delete"}, "Paste", "Filter",
     "active", "Curve input 1", "Y axis settings 1", "empty", "Off", "On"},
    {"zh", {"置于顶层", "置于底层", "复制", "粘贴", "删除"}, "粘贴", "通道过滤器", "启用",
     "曲线输入 1", "Y 轴设置 1", "空", "关", "开"},
};

// Reads what the user meets after a switch: the popup menus of the sheet, the filter
// area of every port page, the charts' curve entry in the property panel and their
// axis entries, a remote label made before the switch (`waiting`) and a new one, and
// a new switch bar.
void expectBuiltTexts(const TBuiltCase &c, TZDRemoteLabel *waiting)
{
    SCOPED_TRACE(c.Code.toStdString());
    QStringList menu;
    for (QAction *a : RunSheet()->PopupMenu1->actions())
        if (!a->isSeparator())
            menu << a->text();
    // Joined with "|", one comparison covers the texts and their order.
    EXPECT_EQ(menu.join("|").toStdString(), c.InstrumentMenu.join("|").toStdString());
    EXPECT_EQ(RunSheet()->PopupMenu2->actions().value(0)->text().toStdString(),
              c.SheetMenu.toStdString());

    const QList<TSettingsPage *> pages = mainForm()->findChildren<TSettingsPage *>();
    // Exactly six port settings pages must exist.
    EXPECT_EQ(pages.size(), 6);
    for (TSettingsPage *page : pages) {
        // CheckBox<prefix>Filter beside Label<prefix>Filter
        const QString prefix = page->FilterCheck()->objectName().mid(8).chopped(6);
        const auto *label = page->findChild<QLabel *>("Label" + prefix + "Filter");
        ASSERT_NE(label, nullptr) << prefix.toStdString();
        EXPECT_EQ(label->text().toStdString(), c.FilterLabel.toStdString()) << prefix.toStdString();
        EXPECT_EQ(page->FilterCheck()->text().toStdString(), c.FilterCheck.toStdString())
            << prefix.toStdString();
    }

    for (const char *chart : {"TZDTimeChart", "TZDXYChart"}) {
        TZDElement *el = createFromMenu(chart);
        ASSERT_NE(el, nullptr);
        // Only labels visible in the panel are read for the curve input text; the listing is
        // hidden again afterwards.
        PropertyForm()->ShowListing(el);
        QStringList shown;
        for (QLabel *l : mainForm()->PanelProperties()->findChildren<QLabel *>())
            if (l->isVisible())
                shown << l->text();
        EXPECT_TRUE(shown.contains(c.CurveInput)) << chart << ": " << shown.join("|").toStdString();
        PropertyForm()->HideListing();
        TTexts texts;
        // The axis text is searched in the listing's description, tagged with the chart's class
        // name.
        listingTexts(*el->GetListing(), chart, texts);
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::pair<std::string, QString>(
                                                            chart, c.YAxisSettings)),
                  texts.end())
            << chart << ": " << c.YAxisSettings.toStdString();
        TZDElement::DestroyInstrument(el);
    }

    // The remote label made before the switch and a new one must both show the empty text in the
    // current language.
    EXPECT_EQ(waiting->ShownText().toStdString(), c.Empty.toStdString());
    auto *label = static_cast<TZDRemoteLabel *>(createFromMenu("TZDRemoteLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->ShownText().toStdString(), c.Empty.toStdString());
    TZDElement::DestroyInstrument(label);
    auto *bar = static_cast<TZDSwitch *>(createFromMenu("TZDSwitch"));
    ASSERT_NE(bar, nullptr);
    // A new switch bar's first two switches carry the off and on captions.
    EXPECT_EQ(bar->Switches[0]->Caption().toStdString(), c.Off.toStdString());
    EXPECT_EQ(bar->Switches[1]->Caption().toStdString(), c.On.toStdString());
    TZDElement::DestroyInstrument(bar);
}

} // namespace

// Texts built once at start-up or when an instrument is made: chosen in the menu or
// on the command line, the language reaches all of them, and German comes back.
TEST_F(Startup, BuiltMenusPagesPanelsAndNewInstrumentsFollowTheLanguage)
{
    // Made once, before any switch, and kept across all cases to check an existing instrument
    // follows each switch.
    auto *waiting = static_cast<TZDRemoteLabel *>(createFromMenu("TZDRemoteLabel"));
    ASSERT_NE(waiting, nullptr);
    for (const TBuiltCase &c : BuiltCases) {
        // Each language is reached once through the menu and once through the command line, each
        // time followed by German.
        chooseLanguage(c.Code);
        expectBuiltTexts(c, waiting);
        chooseLanguage("de");
        expectBuiltTexts(GermanTexts, waiting);

        SecondInit(*form, {"-lang=" + c.Code});
        expectBuiltTexts(c, waiting);
        SecondInit(*form, {QStringLiteral("-lang=de")});
        expectBuiltTexts(GermanTexts, waiting);
    }
    // A text that came in stays as it came.
    waiting->SetText("Eins");
    waiting->Refresh();
    chooseLanguage("en");
    EXPECT_EQ(waiting->ShownText(), "Eins");
    chooseLanguage("de");
    TZDElement::DestroyInstrument(waiting);
}

TEST_F(Startup, AFailedConnectSaysForEachPortWhyOnItsBoxAndInTheTerminal)
{
    // A serial port on a device that does not exist and an MQTT port on a loopback port with no
    // listener.
    PortList().FreeAll();
    auto *serial = static_cast<TComPort *>(PortList().NewPort(TPortKind::Com));
    serial->Line.DeviceName = "/nonexistent/ttyUSB7";
    const int nobody = mqtttest::freeLoopbackPort();
    auto *mqtt = static_cast<TMQTTPort *>(PortList().NewPort(TPortKind::MQTT));
    mqtt->BrokerPort = nobody;
    form->TabBar()->SetItemIndex(0);
    // The connect button is clicked as the user would.
    clickOn(form->findChild<QWidget *>(QStringLiteral("ButtonConnect")));

    EXPECT_FALSE(Terminal().Connected());
    // The failed connect leaves the terminal disconnected and shows tab 4.
    EXPECT_EQ(form->TabBar()->ItemIndex(), 4); // the interface page with the red marks
    const QString serialWhy = QStringLiteral(
        "Gerät /nonexistent/ttyUSB7 nicht gefunden. Ist es angeschlossen und der Name richtig?");
    const QString mqttWhy = QStringLiteral("127.0.0.1:%1 nimmt keine Verbindung an. Läuft der "
                                           "Dienst, stimmen Adresse und Port?").arg(nobody);
    QList<TPortBox *> boxes = form->findChildren<TPortBox *>();
    // Boxes whose port is null remain from freed ports and are left out of the count.
    boxes.removeIf([](TPortBox *b) { return b->Port() == nullptr; }); // boxes of freed ports
    ASSERT_EQ(boxes.size(), 2);
    // Each box shows its own port's reason as tooltip, with a failure label and status mark.
    for (TPortBox *box : boxes) {
        const QString why = box->Port() == serial ? serialWhy : mqttWhy;
        EXPECT_EQ(box->toolTip(), why);
        EXPECT_TRUE(box->FailureLabel()->isVisible());
        EXPECT_TRUE(box->StatusMark()->isVisible());
    }

    // Once each in the terminal's list, whether the terminal is switched on or not.
    auto *terminal = form->findChild<TTerminalSheet *>();
    ASSERT_NE(terminal, nullptr);
    QStringList lines;
    for (int row = 0; row < terminal->CommandList()->rowCount(); ++row)
        lines << terminal->CommandList()->item(row, 0)->text();
    // Each reason appears exactly once among the command list's rows.
    EXPECT_EQ(lines.filter(serialWhy).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(mqttWhy).size(), 1) << lines.join('\n').toStdString();
    PortList().FreeAll();
}

TEST_F(Startup, ARecorderNamingAFileOfTheUsersSaysInTheTerminalThatItLeavesItAlone)
{
    QTemporaryDir dir;
    // A file with text of its own, not a recording, named as the recorder's file.
    const std::string victim = dir.path().toStdString() + "/notizen.txt";
    std::ofstream(victim) << "meine Notizen\n";
    PortList().FreeAll();
    // A UDP port on a system-chosen port gives the connect something to open.
    auto *udp = static_cast<TUDPPort *>(PortList().NewPort(TPortKind::UDP));
    udp->LocalPort = "0";
    form->TabBar()->SetItemIndex(1);
    form->InstrumentAction("TZDFileRec")->trigger();
    TZDFileRec *rec = nullptr;
    // The last recorder on the sheet is taken.
    for (TZDElement *el : Sheets().ActiveSheet->Instruments)
        if (auto *r = qobject_cast<TZDFileRec *>(el))
            rec = r;
    ASSERT_NE(rec, nullptr);
    rec->SetSource("#5");
    rec->SetFileName(victim);
    form->TabBar()->SetItemIndex(0);
    form->ButtonConnectClick();
    ASSERT_TRUE(Terminal().Connected());
    // Connecting succeeds, but the recorder reports a file fault.
    EXPECT_TRUE(rec->FileFault());

    auto *terminal = form->findChild<TTerminalSheet *>();
    ASSERT_NE(terminal, nullptr);
    QStringList lines;
    for (int row = 0; row < terminal->CommandList()->rowCount(); ++row)
        lines << terminal->CommandList()->item(row, 0)->text();
    const QString why = QString::fromStdString("Rekorder Rekorder: " + victim
                                               + " ist keine Aufzeichnung und wird nicht überschrieben.");
    EXPECT_EQ(lines.filter(why).size(), 1) << lines.join('\n').toStdString();
    Terminal().Disconnect();
    // After disconnecting, the file still holds exactly what the test wrote.
    std::ifstream in(victim);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "meine Notizen\n");
    // Edit mode again before the recorder is destroyed and the ports freed.
    form->TabBar()->SetItemIndex(1);
    TZDElement::DestroyInstrument(rec);
    PortList().FreeAll();
}

TEST_F(Startup, ALargeLookupTableLoadsWhileTheWindowGoesOnAndThenFeedsItsDisplay)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/gross.txt";
    {
        std::ofstream out(file);
        // 200000 lines, each a key and three times that key.
        for (int i = 0; i < 200000; ++i)
            out << i << " " << 3 * i << "\n";
    }
    form->TabBar()->SetItemIndex(1);
    form->InstrumentAction("TZDLUT")->trigger();
    TZDLUT *lut = nullptr;
    for (TZDElement *el : Sheets().ActiveSheet->Instruments)
        if (auto *l = qobject_cast<TZDLUT *>(el))
            lut = l;
    ASSERT_NE(lut, nullptr);
    // The table is named "gross", the name the display's formula calls.
    lut->SetDenom("gross");
    lut->SetFileName(file);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *display = Sheets().ActiveSheet->Instruments.back();
    display->SetSource("gross(#921)");
    // Into run mode: the compile comes back before the table is read.
    form->TabBar()->SetItemIndex(0);
    EXPECT_TRUE(lut->Loading());
    EXPECT_EQ(lut->Status, "Tabelle wird geladen …");
    EXPECT_TRUE(display->SourceOk);
    // Waits up to 30 s for the table to become valid.
    QTRY_VERIFY_WITH_TIMEOUT(lut->Valid, 30000);
    Terminal().ReceiveFrame("#921F7;", nullptr, true);
    // Worked example: channel 921 gets 7, and the table maps 7 to 21.
    EXPECT_EQ(display->Value(), 21);
    form->TabBar()->SetItemIndex(1);
    TZDElement::DestroyInstrument(display);
    TZDElement::DestroyInstrument(lut);
}

TEST_F(Startup, ModeTabsShowTheirViewCloseThePanelsAndCompileOutsideEditMode)
{
    form->TabBar()->SetItemIndex(1);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *el = Sheets().ActiveSheet->Instruments.back();
    // An incomplete formula, so no step before run mode can report a good compile.
    el->SetSource("#1*");
    struct Step
    {
        int tab;
        TWorkView view;
        bool editMode;
        bool sourceOk;
    };
    // Tabs 2, 3 and 4 show their own views while edit mode stays on; only tab 0 leaves it and
    // compiles.
    const Step steps[] = {
        {2, TWorkView::Console, true, false}, // the console compiles, edit mode stays
        {1, TWorkView::RunSheet, true, false},
        {3, TWorkView::Terminal, true, false},
        {4, TWorkView::Interface, true, false},
        {1, TWorkView::RunSheet, true, false},
        {0, TWorkView::RunSheet, false, true},
    };
    for (const Step &s : steps) {
        // Before tab 1 the display is clicked so the property panel is open when the next tab is
        // chosen.
        if (s.tab == 1) { // a marked instrument opens its listing
            QTest::qWait(50);
            QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_TRUE(QTest::qWaitFor([] { return form->PanelProperties()->isVisible(); },
                                        5000));
        }
        if (s.tab == 0)
            el->SetSource("#1+1"); // in effect once run mode compiles
        form->TabBar()->SetItemIndex(s.tab);
        EXPECT_EQ(form->CurrentView(), s.view) << s.tab;
        EXPECT_EQ(Sheets().EditMode, s.editMode) << s.tab;
        EXPECT_EQ(el->SourceOk, s.sourceOk) << s.tab;
        // Every tab except 1 must hide the property panel and the channel area.
        if (s.tab != 1) {
            EXPECT_TRUE(form->PanelProperties()->isHidden()) << s.tab;
            EXPECT_TRUE(form->PanelChannelArea()->isHidden()) << s.tab;
        }
    }
    form->TabBar()->SetItemIndex(1);
    TZDElement::DestroyInstrument(el);
}

TEST_F(Startup, CtrlSOnASheetSavesTheProjectUnderItsName)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("strg-s.zand").toStdString();
    // A file with one empty sheet, removed from disk after opening so only the save can create it
    // again.
    std::ofstream(file) << "ZDSHEET\n";
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    form->TabBar()->SetItemIndex(1);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
    // Ctrl+S sent to the active sheet must write the project again under the same name.
    QTest::keyClick(Sheets().ActiveSheet, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    // New project so later tests do not save into the removed temporary directory.
    FileHandling()->NewProject();
}

namespace {
// The formula entry of the listing shown in the property panel.
TEEEintrag *formulaEntry()
{
    // Returns the first visible entry with a formula check in the listing the panel shows, or null
    // without a listing.
    TEEListing *listing = TPropertyEditor::CurrentListing;
    if (!listing)
        return nullptr;
    for (TEEEintrag *e : listing->Entries)
        if (e->FormulaCheck && e->isVisible())
            return e;
    return nullptr;
}

// Marks the instrument so that the property panel shows its listing.
void showProperties(TMainForm *form, TZDElement *el)
{
    // Clicks the snapshot and waits until both the panel and its formula entry are shown.
    QTest::qWait(50);
    QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->PanelProperties()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return formulaEntry() != nullptr; }, 5000));
}

// Sums, over every channel, its dependants and outputs; unchanged means nothing was linked.
size_t channelLinks()
{
    size_t n = 0;
    for (const TKanal &k : Terminal().Channels)
        n += k.Dependants.Items.size() + k.Outputs.Items.size();
    return n;
}
} // namespace

TEST_F(Startup, AFormulaTypedInEditModeThatDoesNotCompileIsRedAndSaysWhy)
{
    form->TabBar()->SetItemIndex(1);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *display = Sheets().ActiveSheet->Instruments.back();
    // A display and a button; the button moves to x 300, away from the display, before each is
    // clicked.
    form->InstrumentAction("TZDButton")->trigger();
    TZDElement *button = Sheets().ActiveSheet->Instruments.back();
    button->SetLeft(300);
    // Link count before any typing, compared after each bad formula.
    const size_t linked = channelLinks();

    for (TZDElement *el : {display, button}) {
        showProperties(form, el);
        TEEEintrag *entry = formulaEntry();
        ASSERT_NE(entry, nullptr);
        QLineEdit *edit = entry->FormulaCheck->Edit();
        QLabel *label = entry->FormulaCheck->MessageLabel;
        // Replaces the whole field with `text` and commits it with Return.
        const auto typeAndCommit = [edit](const std::string &text) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromStdString(text));
            QTest::keyClick(edit, Qt::Key_Return);
        };
        // Normal means no error colour, no message, no tooltip and the entry at its height of 40.
        const auto looksNormal = [&] {
            EXPECT_NE(edit->palette().color(QPalette::Base), TFormulaCheck::ErrorBase());
            EXPECT_TRUE(label->isHidden());
            EXPECT_EQ(edit->toolTip(), "");
            EXPECT_EQ(entry->height(), 40);
        };
        // Buttons take the output error cases and displays the formula ones; other cases are
        // skipped.
        const TInputKind kind = el == button ? ikOutput : ikFormula;
        for (const TFormulaErrorCase &c : FormulaErrorCases()) {
            if (c.Kind != kind)
                continue;
            SCOPED_TRACE(c.Source.substr(0, 40));
            typeAndCommit(c.Source);
            const QString expected = QString::fromStdString(FormulaErrorText(c));
            EXPECT_EQ(edit->palette().color(QPalette::Base), TFormulaCheck::ErrorBase());
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), expected);
            EXPECT_EQ(edit->toolTip(), expected);
            // The message stands under the field, inside the grown entry.
            EXPECT_GE(label->y(), edit->geometry().bottom());
            EXPECT_LE(label->geometry().bottom(), entry->height());
            // Edit mode stays offline: nothing compiled, nothing linked.
            EXPECT_FALSE(el->SourceOk);
            EXPECT_EQ(el->CompileMessage(), "");
            EXPECT_EQ(channelLinks(), linked);
        }
        // A valid formula and an empty field both clear the error look.
        typeAndCommit(el == button ? "#5" : "#1*2");
        looksNormal();
        typeAndCommit("");
        looksNormal();

        // While typing the field is checked once the keys pause, without Return.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, el == button ? "#5+" : "(#1");
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->isVisible(); }, 10000));
        EXPECT_EQ(edit->palette().color(QPalette::Base), TFormulaCheck::ErrorBase());
        if (el == button)
            QTest::keyClick(edit, Qt::Key_Backspace); // "#5"
        else
            QTest::keyClicks(edit, ")"); // "(#1)"
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->isHidden(); }, 10000));
        looksNormal();
        // Return commits the corrected formula before the next element.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    TZDElement::DestroyInstrument(display);
    TZDElement::DestroyInstrument(button);
}

TEST_F(Startup, RunModeGivesARedFrameTheMessagesOfItsFormulasAsTooltip)
{
    form->TabBar()->SetItemIndex(1);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *display = Sheets().ActiveSheet->Instruments.back();
    // Two channels with no operator between them fails to compile.
    display->SetSource("#1 #2");
    form->InstrumentAction("TZDInOut")->trigger();
    auto *inOut = dynamic_cast<TZDInOut *>(Sheets().ActiveSheet->Instruments.back());
    ASSERT_NE(inOut, nullptr);
    inOut->SetLeft(300);
    // Both the input and the output formula fail, so the tooltip carries two lines.
    inOut->SetSource("#1+");
    inOut->SetOutSource("#5+1");
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *good = Sheets().ActiveSheet->Instruments.back();
    good->SetTop(200);
    good->SetSource("#3");
    good->setToolTip(QStringLiteral("eigener Hinweis"));

    // The compile messages expected as tooltips; the in-out element prefixes its input and output
    // messages and joins them with a newline.
    const std::string displayTip = "Position 4: Unclassifiable statement, expected operator";
    const std::string inOutTip = "Eingang: Position 4: Parser: Statement incomplete\n"
                                 "Ausgang: Position 3: " + FormulaMsgOneChannel();
    form->TabBar()->SetItemIndex(0);
    ASSERT_TRUE(CompileStateShown());
    EXPECT_EQ(display->toolTip().toStdString(), displayTip);
    EXPECT_EQ(inOut->toolTip().toStdString(), inOutTip);
    EXPECT_EQ(good->toolTip(), "eigener Hinweis");

    // A lost port's stale mark takes the tooltip for a while and gives it back.
    TAwayPort away;
    away.Name = "UDP 127.0.0.1";
    display->ShowStale(&away);
    EXPECT_EQ(display->toolTip().toStdString(), StaleText(away));
    display->ShowStale(nullptr);
    EXPECT_EQ(display->toolTip().toStdString(), displayTip);

    // Edit mode takes the messages away with the colours, also from under a stale
    // mark, which then gives back the tooltip from before.
    inOut->ShowStale(&away);
    form->TabBar()->SetItemIndex(1);
    EXPECT_EQ(inOut->toolTip().toStdString(), StaleText(away));
    inOut->ShowStale(nullptr);
    EXPECT_EQ(display->toolTip(), "");
    EXPECT_EQ(inOut->toolTip(), "");
    EXPECT_EQ(good->toolTip(), "eigener Hinweis");

    // Valid again: no message in the next run.
    display->SetSource("#1*#2");
    inOut->SetOutSource("#5");
    form->TabBar()->SetItemIndex(0);
    EXPECT_EQ(display->toolTip(), "");
    EXPECT_EQ(inOut->toolTip().toStdString(), "Eingang: Position 4: Parser: Statement incomplete");
    form->TabBar()->SetItemIndex(1);
    // The casts give the three a common type for the list they are destroyed from.
    for (TZDElement *el : {display, static_cast<TZDElement *>(inOut), good})
        TZDElement::DestroyInstrument(el);
}
