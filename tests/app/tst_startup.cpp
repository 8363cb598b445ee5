// The whole program as start-up builds it, driven through its real widgets.

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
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
#include "instruments/uZDStringSend.h"
#include "mqttBroker.h"
#include "ports/uMQTTPort.h"
#include "ports/uPorts.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "widgetTestUtil.h"

namespace {

class Startup : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        form = new TMainForm;
        InitApplication(*form);
        form->resize(1100, 640);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    static void TearDownTestSuite()
    {
        Terminal().Disconnect();
        Terminal().SetLinks({});
        ShutdownApplication();
        delete form;
        form = nullptr;
    }
    static TMainForm *form;
};
TMainForm *Startup::form = nullptr;

} // namespace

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
    QAction *add = form->InstrumentAction("TZDNumericDisp");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    TSheet *sheet = Sheets().ActiveSheet;
    ASSERT_EQ(sheet->Instruments.size(), 1u);
    TZDElement *el = sheet->Instruments[0];
    ASSERT_NE(el->EditComp, nullptr);
    QTest::qWait(50);
    QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([] { return form->PanelProperties()->isVisible(); }, 5000));

    // Run mode compiles: a simulated frame reaches the display.
    el->SetSource("#3*2");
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
    std::ofstream(file) << "ZDSHEET\nZDNUMERICDISP\nsource \"#1\"\nposition x=40 y=16\n";
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    ASSERT_EQ(Sheets().ActiveSheet->Instruments.size(), 1u);
    TZDElement *el = Sheets().ActiveSheet->Instruments[0];
    ASSERT_NE(el->EditComp, nullptr);
    EXPECT_TRUE(el->EditComp->isVisible());
    EXPECT_EQ(el->EditComp->geometry(), el->geometry());
    QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([] { return form->PanelProperties()->isVisible(); }, 5000));
    EXPECT_EQ(form->windowTitle().toStdString(), "p - Zandrel");
}

// The formula function sheet asks from the computing thread; the tab follows on
// the GUI thread, and an index without a sheet changes nothing.
TEST_F(Startup, SheetFunctionSwitchesTheTab)
{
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
    Terminal().SimulateReceive("#9F5;");
    QTest::qWait(20);
    EXPECT_EQ(Sheets().ActiveSheet, Sheets().SheetList[0]);
    EXPECT_DOUBLE_EQ(el->Value(), 1); // the sheet shown afterwards
}

// A tab clicked in run mode is the sheet the formula function answers with at once,
// not only after the next mode change.
TEST_F(Startup, SheetFunctionSeesATabClickedInRunMode)
{
    form->TabBar()->SetItemIndex(1);
    while (Sheets().SheetList.size() < 3)
        TabLeiste()->NewSheetClick();
    TabLeiste()->SelectTab(0);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *el = Sheets().ActiveSheet->Instruments.back();
    // Sheet 0 does not exist: the function only tells the sheet shown.
    el->SetSource("sheet(#9)");
    form->TabBar()->SetItemIndex(0);
    ASSERT_FALSE(Sheets().EditMode);
    ASSERT_TRUE(el->SourceOk);

    for (const int tab : {2, 1, 0}) {
        SCOPED_TRACE(tab);
        TTab *t = TabLeiste()->Tabs[static_cast<size_t>(tab)];
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, t->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor(
            [tab] { return Sheets().ActiveSheet == Sheets().SheetList[static_cast<size_t>(tab)]; }));
        Terminal().SimulateReceive("#9F0;");
        EXPECT_DOUBLE_EQ(el->Value(), tab + 1);
        EXPECT_EQ(Sheets().ActiveSheet, Sheets().SheetList[static_cast<size_t>(tab)]);
    }
    form->TabBar()->SetItemIndex(1);
}

// Counts the queued calls the GUI thread runs on the application object, which is
// where sheet switches wait for it.
class QueuedCallCounter final : public QObject
{
public:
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
    form->TabBar()->SetItemIndex(1);
    while (Sheets().SheetList.size() < 3)
        TabLeiste()->NewSheetClick();
    TabLeiste()->SelectTab(0);
    form->InstrumentAction("TZDNumericDisp")->trigger();
    TZDElement *el = Sheets().ActiveSheet->Instruments.back();
    el->SetSource("sheet(#40)");
    form->TabBar()->SetItemIndex(0);
    ASSERT_TRUE(el->SourceOk);
    QCoreApplication::processEvents();

    constexpr int Evaluations = 50000;
    constexpr int LastSheet = 2; // counted from 1, as formulas do
    QueuedCallCounter counter;
    qApp->installEventFilter(&counter);
    std::thread receiver([] {
        // Every sheet in turn; the last value asks for LastSheet.
        for (int i = Evaluations - 1; i >= 0; --i)
            Terminal().ReceiveFrame("#40F" + std::to_string((i + LastSheet - 1) % 3 + 1) + ";",
                                    nullptr, true);
    });
    receiver.join();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);

    EXPECT_LE(counter.calls, 1);
    EXPECT_EQ(TabLeiste()->ActiveIndex, LastSheet - 1);
    EXPECT_EQ(Sheets().ActiveSheet, Sheets().SheetList[LastSheet - 1]);
    EXPECT_TRUE(Sheets().ActiveSheet->isVisible());
    EXPECT_DOUBLE_EQ(el->Value(), LastSheet);
}

// Dialogs that count the question about unsaved changes and answer "cancel".
struct CountingDialogs final : IProjectDialogs
{
    std::string AskOpenFile() override { return {}; }
    std::string AskSaveFile() override { return {}; }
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
    std::ofstream(file) << "ZDSHEET\nZDSTRINGSEND\nsource \"#5\"\nedittext \"alt\"\n";
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    ASSERT_EQ(Sheets().ActiveSheet->Instruments.size(), 1u);
    auto *out = dynamic_cast<TZDStringSend *>(Sheets().ActiveSheet->Instruments[0]);
    ASSERT_NE(out, nullptr);
    form->TabBar()->SetItemIndex(0);
    ASSERT_FALSE(Sheets().EditMode);

    CountingDialogs dialogs;
    FileHandling()->SetDialogs(&dialogs);
    const auto closeAccepted = [] {
        QCloseEvent close;
        QCoreApplication::sendEvent(form, &close);
        return close.isAccepted();
    };
    QTest::keyClicks(out->ValueEdit, "Hallo");
    ASSERT_EQ(out->ValueEdit->text().toStdString(), "altHallo");
    EXPECT_TRUE(closeAccepted());
    EXPECT_EQ(dialogs.questions, 0);
    EXPECT_NE(ProjectText().find("edittext \"altHallo\""), std::string::npos);

    form->TabBar()->SetItemIndex(1);
    out->SetLeft(out->x() + 10);
    EXPECT_FALSE(closeAccepted());
    EXPECT_EQ(dialogs.questions, 1);

    FileHandling()->MarkUnmodified();
    FileHandling()->SetDialogs(nullptr);
}

TEST_F(Startup, EveryBuiltInstrumentKindComesFromItsMenu)
{
    form->TabBar()->SetItemIndex(1);
    int enabled = 0;
    for (const TInstrumentEntry &entry : TMainForm::InstrumentEntries()) {
        QAction *action = form->InstrumentAction(entry.ClassName);
        ASSERT_NE(action, nullptr) << entry.ClassName;
        if (!action->isEnabled())
            continue; // not built yet
        ++enabled;
        // Attached sub-instruments are listed with their host; count the hosts.
        auto hosts = [] {
            std::vector<TZDElement *> out;
            for (TZDElement *e : Sheets().ActiveSheet->Instruments)
                if (!e->Attached)
                    out.push_back(e);
            return out;
        };
        const size_t before = hosts().size();
        action->trigger();
        ASSERT_EQ(hosts().size(), before + 1) << entry.ClassName;
        TZDElement *el = hosts().back();
        EXPECT_NE(el->EditComp, nullptr) << entry.ClassName;
        EXPECT_NE(el->RecordSet, nullptr) << entry.ClassName;
        EXPECT_NE(el->GetListing(), nullptr) << entry.ClassName;
    }
    EXPECT_EQ(enabled, static_cast<int>(ZDClasses().size()));
}

TEST_F(Startup, TheLanguageOptionSwitchesTheWindowAtTheFirstIdleStep)
{
    SecondInit(*form, {QStringLiteral("-lang=en")});
    EXPECT_EQ(form->TabBar()->Element(0)->Caption(), "Run");
    EXPECT_EQ(form->InstrumentAction("TZDNumericDisp")->text(), "Numeric display");
    EXPECT_EQ(TabLeiste()->PopupMenu->actions().front()->text(), "New sheet");
    SecondInit(*form, {QStringLiteral("-LANG=de")});
    EXPECT_EQ(form->TabBar()->Element(0)->Caption(), "Ausführen");
    EXPECT_EQ(TabLeiste()->PopupMenu->actions().front()->text(), "Neues Blatt");
}

// A broker lost while connected: the window says so, the port's box turns red, and
// both return to normal once the broker is back, without the user doing anything.
TEST_F(Startup, ABrokerLostWhileConnectedShowsInTheStatusAndComesBack)
{
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    PortList().FreeAll();
    auto *port = static_cast<TMQTTPort *>(PortList().NewPort(TPortKind::MQTT));
    port->BrokerPort = broker.Port();
    auto *status = form->findChild<QLabel *>(QStringLiteral("StatusLabel"));
    ASSERT_NE(status, nullptr);
    auto waitStatus = [&](const char *text) {
        return waitFor([&] { return status->text() == QString::fromUtf8(text); }, 30000);
    };

    form->ButtonConnectClick();
    ASSERT_TRUE(Terminal().Connected());
    EXPECT_TRUE(waitStatus("Verbunden"));
    broker.Kill();
    EXPECT_TRUE(waitStatus("Verbindung unterbrochen"));
    EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
    EXPECT_TRUE(Terminal().Connected());

    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(waitStatus("Verbunden"));
    EXPECT_EQ(port->StatusMark(), TStatusMark::Hidden);
    Terminal().Disconnect();
    EXPECT_TRUE(waitStatus("Getrennt"));
    PortList().FreeAll();
}
