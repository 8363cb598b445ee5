// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of the main window as start-up assembles it, operated as the user
// would, each checked by an effect one can see: two halves that are each tested can
// still be left unconnected.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "app/uAbout.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRibbonButton.h"
#include "app/uSettings.h"
#include "app/uTabBar.h"
#include "core/uFilePaths.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "instruments/uZDClasses.h"
#include "instruments/uZDControls.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPortBox.h"
#include "ports/uPorts.h"
#include "ports/uReplayPort.h"
#include "ports/uUDPPort.h"
#include "sheets/uEditMode.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "views/uConsoleSheet.h"
#include "views/uDialogs.h"
#include "views/uTermBox.h"
#include "views/uTermSheet.h"
#include "widgetTestUtil.h"

namespace {

// Controls whose feature is not built yet. Take a name off the list when its feature
// arrives; the test then demands that the control is operated. An instrument class
// counts as built once it is in the class table; its menu item is then operated.
const std::set<QString> NotBuiltYet = {};

// Answers the dialogs at once, as a user who confirms would.
struct AnsweringDialogs final : IDialogs
{
    // Keeps every field of the preset and changes only the family, so the console font operation
    // can recognise the answer by "DejaVu Serif" alone.
    std::optional<TFontDesc> GetFont(const TFontDesc &preset) override
    {
        TFontDesc f = preset;
        f.Name = "DejaVu Serif";
        return f;
    }
    // Ignores the preset and returns whatever the test stored last; the console colour operation
    // reads the value in BGR order, so 0x0000FF comes out as red text.
    std::optional<uint32_t> GetColor(uint32_t) override { return NextColor; }
    // Records each preset the caller offers, so a test can check the proposed default name, then
    // answers with FileName, which stays empty until a test sets it.
    std::optional<std::string> GetSaveFileName(const std::string &, const std::string &,
                                               const std::string &preset) override
    {
        Presets.push_back(preset);
        return FileName;
    }

    // One instance serves the whole suite, so a value set here stays the answer for every later
    // dialog until a test replaces it.
    uint32_t NextColor = 0;
    std::string FileName;
    std::vector<std::string> Presets;
};

// The project dialogs, answered as the test says: a file to open or save under, and
// what to do with unsaved changes; errors are collected.
struct ProjectAnswers final : IProjectDialogs
{
    // Both questions return the names last stored; an old name remains the answer until a test
    // sets a new one.
    std::string AskOpenFile() override { return OpenName; }
    std::string AskSaveFile() override { return SaveName; }
    // Counts each question so a test can prove the unsaved-changes prompt appeared, then gives the
    // stored answer; Discard by default lets new and open go ahead without saving.
    TSaveAnswer AskSaveChanges() override
    {
        ++Questions;
        return Answer;
    }
    // Errors are gathered instead of shown, so a test can compare the count before and after a
    // failing open.
    void ShowError(const QString &text) override { Errors << text; }

    std::string OpenName;
    std::string SaveName;
    TSaveAnswer Answer = TSaveAnswer::Discard;
    int Questions = 0;
    QStringList Errors;
};

// The window and both answer objects are static: one main form is built per process and every test
// runs against it in turn, so each test must leave connection, project and tab in a state the next
// one can start from.
class StartupControls : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The form goes through InitApplication, the application's own start-up path, before the
        // answering dialogs are hooked in.
        form = new TMainForm;
        InitApplication(*form);
        UseDialogs(&dialogs);
        FileHandling()->SetDialogs(&answers);
        // Ctrl+Q closes the window; the tests show it again and go on.
        QApplication::setQuitOnLastWindowClosed(false);
        // Shown and waited on until exposed, since clicks, focus and painted pixels need a mapped
        // window.
        form->resize(1200, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    static void TearDownTestSuite()
    {
        // Teardown runs in roughly reverse order: the connection is closed and the dialogs
        // unhooked before the application shuts down, and the form is deleted last.
        Terminal().Disconnect();
        UseDialogs(nullptr);
        FileHandling()->SetDialogs(nullptr);
        ShutdownApplication();
        Terminal().SetLinks({});
        delete form;
        form = nullptr;
    }

    // The only port is a UDP port on loopback with an ephemeral local port, so that
    // connecting works on any machine.
    static void useLoopbackPort()
    {
        // Removes from the front until the list is empty, since each removal shifts the rest down.
        while (PortList().Count() > 0)
            PortList().Remove(PortList().Items(0));
        // NewPort returns the base type, so the cast rests on the kind requested being UDP; the
        // assert stops before fields are set on a null result.
        auto *udp = static_cast<TUDPPort *>(PortList().NewPort(TPortKind::UDP));
        ASSERT_NE(udp, nullptr);
        udp->LocalIP = "127.0.0.1";
        udp->LocalPort = "0";
        udp->ClientIP = "127.0.0.1";
    }

    // Finds a widget or action anywhere under the form by object name; a missing name fails
    // non-fatally, names itself in the message and returns null.
    template <class T> static T *child(const char *name)
    {
        T *w = form->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QWidget *widget(const char *name) { return child<QWidget>(name); }
    // The background a status frame paints, read from its palette's Window role for
    // expectIndicator.
    static QColor fill(const char *frame)
    {
        return widget(frame)->palette().color(QPalette::Window);
    }
    // Each view is fetched from the form by its work-view slot and cast with qobject_cast, which
    // yields null for a view of another type.
    static TConsoleSheet *console()
    {
        return qobject_cast<TConsoleSheet *>(form->View(TWorkView::Console));
    }
    static TTerminalSheet *terminal()
    {
        return qobject_cast<TTerminalSheet *>(form->View(TWorkView::Terminal));
    }
    static TRunSheet *runSheet()
    {
        return qobject_cast<TRunSheet *>(form->View(TWorkView::RunSheet));
    }
    // Returned by reference, so a size read before and after an action shows exactly what it added
    // or removed on the active sheet.
    static std::vector<TZDElement *> &instruments() { return Sheets().ActiveSheet->Instruments; }
    // Adds a numeric display through the same action the instrument menu uses and returns the last
    // element, relying on new instruments being appended at the back.
    static TZDElement *addDisplay()
    {
        form->InstrumentAction("TZDNumericDisp")->trigger();
        return instruments().back();
    }
    // A right click on the instrument's snapshot opens the instrument menu for it.
    static void contextMenuOn(TZDElement *el)
    {
        QTest::mouseClick(el->EditComp, Qt::RightButton, {}, QPoint(5, 5));
        ASSERT_TRUE(waitFor([] { return runSheet()->PopupMenu1->isVisible(); }));
    }
    // Matches the exact visible text, German as the window starts; no match records a failure and
    // returns null.
    static QAction *contextAction(QMenu *menu, const char *text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        ADD_FAILURE() << text;
        return nullptr;
    }

    // A key pressed where the focus is, as a user types it.
    static void press(const QKeySequence &keys)
    {
        // A menu closed a moment ago may still count as the active window.
        ASSERT_TRUE(waitFor([] {
            // Activating inside the wait retries until the form is active again, so the key goes
            // to the form's shortcuts rather than to a closing popup.
            form->activateWindow();
            return QApplication::activeWindow() == form;
        }));
        // The focused widget gets the key when there is one, so a text field can keep its own
        // keys; otherwise the form gets it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form;
        // Only the first combination of the sequence is sent; "Ctrl+Shift+Z", for example, is one
        // combination of the Z key with two modifiers.
        const QKeyCombination k = keys[0];
        QTest::keyClick(target, k.key(), k.keyboardModifiers());
    }
    // The entries of "Zuletzt geöffnet" as the user sees them when the menu opens.
    static std::vector<QAction *> recentEntries()
    {
        // Emitting aboutToShow runs what the menu does on opening, so the entries reflect the
        // current list and file state without showing the menu.
        emit form->RecentMenu()->aboutToShow();
        std::vector<QAction *> out;
        // Only actions named MenuItem_RecentFile count; each carries its file path in data(), read
        // by recentFiles in menu order, newest first as the tests expect.
        for (QAction *a : form->RecentMenu()->actions())
            if (a->objectName() == "MenuItem_RecentFile")
                out.push_back(a);
        return out;
    }
    static QStringList recentFiles()
    {
        QStringList out;
        for (QAction *a : recentEntries())
            out << a->data().toString();
        return out;
    }
    static QMenu *removeMenu()
    {
        // Returns the submenu itself, so callers can test whether it is enabled and search its
        // entries.
        emit form->RecentMenu()->aboutToShow();
        for (QAction *a : form->RecentMenu()->actions())
            if (a->menu() && a->menu()->objectName() == "MenuItem_RecentRemove")
                return a->menu();
        ADD_FAILURE() << "no menu to remove entries";
        return nullptr;
    }
    static QAction *removeEntry(const QString &file)
    {
        // Removal entries are matched by the path stored in their data, not by their text.
        for (QAction *a : removeMenu()->actions())
            if (a->data().toString() == file)
                return a;
        ADD_FAILURE() << file.toStdString() << " cannot be removed";
        return nullptr;
    }
    static std::string writeProject(const QTemporaryDir &dir, const char *name)
    {
        // Writes just the header line, which the open path accepts as the tests rely on, and
        // returns the full path for use as a dialog answer.
        const std::string file = dir.filePath(QString::fromUtf8(name)).toStdString();
        std::ofstream(file) << "ZDSHEET\n";
        return file;
    }
    // A project with unsaved changes: one instrument more.
    static void changeProject()
    {
        // Instruments are added on the edit tab, index 1, so the tab is switched first; the assert
        // proves the project counts as modified before any question about unsaved changes.
        form->TabBar()->SetItemIndex(1);
        addDisplay();
        ASSERT_TRUE(FileHandling()->IsModified());
    }

    static TMainForm *form;
    static AnsweringDialogs dialogs;
    static ProjectAnswers answers;
};
// The dialog objects live for the whole process, so the pointers handed to UseDialogs and
// SetDialogs in SetUpTestSuite stay valid until teardown unhooks them.
TMainForm *StartupControls::form = nullptr;
AnsweringDialogs StartupControls::dialogs;
ProjectAnswers StartupControls::answers;

// Every ribbon button and check box of the command area and every item of the
// instrument, Extras and instrument context menus, by name (a submenu by its menu's
// name, an unnamed item by its text).
std::map<QString, QObject *> allControls(TMainForm *form, TRunSheet *runSheet)
{
    // Keyed by object name to match the names the operations list; the map merges duplicates, so
    // two controls sharing a name count once.
    std::map<QString, QObject *> out;
    for (TRibbonButton *b : form->Menue()->findChildren<TRibbonButton *>())
        out[b->objectName()] = b;
    for (QCheckBox *c : form->Menue()->findChildren<QCheckBox *>())
        out[c->objectName()] = c;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // A submenu item is keyed by its menu's name, such as MenuItem_Recent, an unnamed item
            // by its text, such as "Nach Vorne", which is why the operations list mixes both kinds
            // of name.
            QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            out[name.isEmpty() ? a->text() : name] = a;
            // The recursion reaches items of nested submenus at any depth.
            if (a->menu())
                walk(a->menu());
        }
    };
    // Six instrument menus, matching the six group buttons opened in the edit tab operation.
    for (int i = 0; i < 6; ++i)
        walk(form->InstrumentMenu(i));
    walk(form->ExtrasMenu());
    walk(form->FileMenu());
    // Both context menus of the run sheet are walked, so each of their items must be operated as
    // well.
    walk(runSheet->PopupMenu1);
    walk(runSheet->PopupMenu2);
    return out;
}

} // namespace

TEST_F(StartupControls, EveryControlOfEveryModeTabHasItsEffect)
{
    // A single loopback port before anything connects, so every connect below succeeds without
    // outside hardware.
    useLoopbackPort();
    QTemporaryDir dir;
    // Names of controls proven to work; compared with the controls actually found once every
    // operation has run.
    std::set<QString> operated;
    // Each operation names the tab it needs, the controls it proves and its steps; the loop below
    // switches to the tab before running it.
    struct TOperation
    {
        int Tab;
        std::vector<const char *> Controls;
        std::function<void()> Run;
    };
    // A control must be visible before it is clicked, since a user cannot reach one hidden on
    // another tab.
    auto click = [](const char *name) {
        QWidget *w = widget(name);
        ASSERT_TRUE(w->isVisible()) << name;
        clickOn(w);
    };
    // Checks both the palette and an actual painted pixel near the corner, so a frame carrying the
    // right palette but drawing nothing fails.
    auto expectIndicator = [](const char *frame, uint32_t bgr) {
        EXPECT_EQ(fill(frame), ZDColor(bgr)) << frame;
        // The colour shows around the check box.
        EXPECT_TRUE(sameColor(pixelOf(widget(frame), 1, 1), bgr)) << frame;
    };
    // Colours are given in the BGR form passed to ZDColor and sameColor.
    constexpr uint32_t Yellow = 0x00FFFF, Lime = 0x00FF00, Grey = 0xB4B4B4;

    const std::vector<TOperation> operations = {
        // "Ausführen"
        {0, {"ButtonConnect", "ButtonDisconnect"}, [&] {
             // Connect and disconnect are proven together by the terminal's connection state.
             click("ButtonConnect");
             EXPECT_TRUE(Terminal().Connected());
             click("ButtonDisconnect");
             EXPECT_FALSE(Terminal().Connected());
         }},
        {0, {"ButtonReplayPlay"}, [&] {
             // The player shows only while a replay port is connected.
             const std::string file = dir.filePath("play.txt").toStdString();
             {
                 // One hundred lines stamped 0.000 to 9.900 in tenths; line i sets channel 5 to i,
                 // so i = 49 writes "4.900 UDP #5F49;".
                 std::ofstream out(file);
                 for (int i = 0; i < 100; ++i)
                     out << i / 10 << "." << i % 10 << "00 UDP #5F" << i << ";\n";
             }
             // Added after the loopback port and removed at the end of this operation, so later
             // operations see a single port again.
             auto *replay = static_cast<TReplayPort *>(PortList().NewPort(TPortKind::Replay));
             ASSERT_NE(replay, nullptr);
             replay->FileName = file;
             EXPECT_FALSE(widget("ButtonReplayPlay")->isVisible());
             click("ButtonConnect");
             ASSERT_TRUE(Terminal().Connected());
             QTRY_VERIFY_WITH_TIMEOUT(widget("ButtonReplayPlay")->isVisible(), 5000);
             // Playback runs as soon as the port connects, so the first press pauses it and the
             // caption switches to "Abspielen".
             EXPECT_TRUE(replay->Playing());
             click("ButtonReplayPlay");
             EXPECT_FALSE(replay->Playing());
             QTRY_COMPARE_WITH_TIMEOUT(child<TRibbonButton>("ButtonReplayPlay")->Caption(),
                                       QStringLiteral("Abspielen"), 5000);
             // The slider jumps: channel 5 then holds the last value before the middle.
             QSlider *slider = form->ReplaySlider();
             // setValue alone does not emit sliderReleased, so the signal is sent by hand to make
             // the jump happen as after a drag.
             slider->setValue(500);
             emit slider->sliderReleased();
             auto channel5 = [] {
                 // Read under the terminal's HubLock, which guards the channel table while the
                 // replay port may still be writing to it.
                 std::lock_guard lock(Terminal().HubLock);
                 return Terminal().Channels[5].Value;
             };
             // 49 comes from the line stamped 4.900, the last one before the position the slider
             // jumped to.
             QTRY_COMPARE_WITH_TIMEOUT(channel5(), 49.0, 5000);
             click("ButtonReplayPlay");
             EXPECT_TRUE(replay->Playing());
             click("ButtonDisconnect");
             QTRY_VERIFY_WITH_TIMEOUT(!widget("ButtonReplayPlay")->isVisible(), 5000);
             PortList().Remove(replay);
         }},
        {0, {"ButtonValReset"}, [&] {
             // A value set by hand first shows the reset clears it rather than it already being
             // zero.
             Terminal().Channels[5].Value = 3;
             click("ButtonValReset");
             EXPECT_EQ(Terminal().Channels[5].Value, 0.0);
         }},
        {0, {"ButtonValReset1"}, [&] {
             auto *edit = child<QLineEdit>("EditSimulateRecv");
             // "#7F12;" is read as channel 7 set to 12; a text that is no command then changes the
             // receive strip's kind instead.
             edit->setText("#7F12;");
             click("ButtonValReset1");
             EXPECT_EQ(Terminal().Channels[7].Value, 12.0);
             edit->setText("kein Befehl");
             click("ButtonValReset1");
             EXPECT_EQ(child<TSimuStrip>("PanelRecvSimu")->Kind(), 3);
         }},
        {0, {"ButtonValReset2"}, [&] {
             // Sending with no connection changes the send strip to the kind the trailing comment
             // names.
             click("ButtonValReset2");
             EXPECT_EQ(child<TSimuStrip>("PanelSendSimu")->Kind(), 2); // not connected
         }},
        {0, {"CheckBoxCompileState"}, [&] {
             // The test expects compiling state on at the start, so the first click turns it off
             // and the second restores it for later tests.
             click("CheckBoxCompileState");
             EXPECT_FALSE(CompileStateEnabled());
             click("CheckBoxCompileState");
             EXPECT_TRUE(CompileStateEnabled());
         }},
        {0, {"ButtonFullWindow"}, [&] {
             // Full-window mode hides the ribbon, so its own stop button is the way back to normal
             // mode.
             click("ButtonFullWindow");
             EXPECT_EQ(form->ViewMode().State(), TViewMode::vmFullWindow);
             EXPECT_TRUE(form->Menue()->isHidden());
             clickOn(widget("ButtonStopFullWindow"));
             EXPECT_EQ(form->ViewMode().State(), TViewMode::vmNormal);
         }},
        {0, {"ButtonFullScreen"}, [&] {
             // Leaving full screen must also bring the ribbon back.
             click("ButtonFullScreen");
             EXPECT_EQ(form->ViewMode().State(), TViewMode::vmFullScreen);
             clickOn(widget("ButtonStopFullScreen"));
             EXPECT_EQ(form->ViewMode().State(), TViewMode::vmNormal);
             EXPECT_TRUE(form->Menue()->isVisible());
         }},
        // "Bearbeiten"
        {1, {}, [&] {
             // Names from the runtime class table are marked operated here directly, since this
             // operation's controls are only known at run time.
             for (const TZDClassInfo &c : ZDClasses()) {
                 const size_t before = instruments().size();
                 form->InstrumentAction(c.ClassName)->trigger();
                 EXPECT_GT(instruments().size(), before) << c.ClassName;
                 operated.insert(QString::fromUtf8(c.ClassName));
             }
         }},
        {1, {"TZDRemoteLabel", "TZDStringSend", "TZDPicture"}, [&] {
             // These three classes are triggered by name and listed among the operation's
             // controls.
             for (const char *cls : {"TZDRemoteLabel", "TZDStringSend", "TZDPicture"}) {
                 const size_t before = instruments().size();
                 form->InstrumentAction(cls)->trigger();
                 EXPECT_GT(instruments().size(), before) << cls;
             }
         }},
        {1, {"ButtonInstAD", "ButtonInstChart", "ButtonInstText", "ButtonInstSwitches",
             "ButtonInstOpt", "ButtonInstExt"}, [&] {
             // The order matches InstrumentMenu(i), so button i must open menu i; each menu is
             // hidden again before the next click.
             const char *buttons[] = {"ButtonInstAD", "ButtonInstChart", "ButtonInstText",
                                      "ButtonInstSwitches", "ButtonInstOpt", "ButtonInstExt"};
             for (int i = 0; i < 6; ++i) {
                 click(buttons[i]);
                 QMenu *menu = form->InstrumentMenu(i);
                 EXPECT_TRUE(waitFor([menu] { return menu->isVisible(); })) << buttons[i];
                 menu->hide();
             }
         }},
        {1, {"ButtonDelete"}, [&] {
             TZDElement *el = addDisplay();
             const size_t before = instruments().size();
             // A left click at (5, 5) on the snapshot marks the display, so the delete button has
             // something to act on.
             QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
             click("ButtonDelete");
             EXPECT_LT(instruments().size(), before);
         }},
        {1, {"ButtonUndo", "ButtonRedo"}, [&] {
             TZDElement *el = addDisplay();
             const size_t before = instruments().size();
             QTest::mouseClick(el->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
             click("ButtonDelete");
             // Undo must restore exactly the count before the delete, redo must take exactly one
             // away again.
             click("ButtonUndo");
             EXPECT_EQ(instruments().size(), before);
             click("ButtonRedo");
             EXPECT_EQ(instruments().size(), before - 1);
         }},
        {1, {"Nach Vorne", "Nach Hinten", "Löschen"}, [&] {
             // a is added first and another display after it, so "Nach Vorne" must move a to the
             // back of the list and "Nach Hinten" to its front.
             TZDElement *a = addDisplay();
             addDisplay();
             QMenu *menu = runSheet()->PopupMenu1;
             contextMenuOn(a);
             contextAction(menu, "Nach Vorne")->trigger();
             menu->hide();
             EXPECT_EQ(instruments().back(), a);
             contextMenuOn(a);
             contextAction(menu, "Nach Hinten")->trigger();
             menu->hide();
             EXPECT_EQ(instruments().front(), a);
             const size_t before = instruments().size();
             contextMenuOn(a);
             contextAction(menu, "Löschen")->trigger();
             menu->hide();
             EXPECT_LT(instruments().size(), before);
         }},
        {1, {"ButtonKanalliste"}, [&] {
             TZDElement *el = addDisplay();
             el->SetSource("#17");
             // The channel list replaces the property panel, and the channel named as the
             // display's source must appear among its labels.
             click("ButtonKanalliste");
             EXPECT_TRUE(form->PanelChannelArea()->isVisible());
             EXPECT_FALSE(form->PanelProperties()->isVisible());
             EXPECT_GT(form->PanelChannelArea()->findChildren<QLabel *>().size(), 2);
             bool listed = false;
             for (QLabel *l : form->PanelChannelArea()->findChildren<QLabel *>())
                 listed = listed || l->text() == "#17";
             EXPECT_TRUE(listed);
         }},
        {1, {"ButtonAlignLeft", "ButtonAlignRight", "ButtonAlignTop", "ButtonAlignBottom",
             "ButtonCentreHorz", "ButtonCentreVert", "ButtonSameWidth", "ButtonSameHeight",
             "ButtonDistributeHorz", "ButtonDistributeVert"}, [&] {
             // Three displays, the first marked first: each button lines them up on it.
             std::vector<TZDElement *> els;
             // Rectangles as x, y, width, height; the first display is the reference every
             // alignment lines the others up on.
             const QRect bounds[] = {{100, 20, 120, 40}, {10, 200, 160, 50}, {300, 110, 80, 60}};
             for (const QRect &r : bounds) {
                 TZDElement *el = addDisplay();
                 el->SetWidth(r.width());
                 el->SetHeight(r.height());
                 el->SetLeft(r.x());
                 el->SetTop(r.y());
                 els.push_back(el);
             }
             using TGet = std::function<int(const QRect &)>;
             // Each button is paired with the value it must make equal; ButtonAlignLeft makes
             // every left edge 100, ButtonCentreHorz every centre 100 + 120 / 2 = 160.
             const std::vector<std::pair<const char *, TGet>> same = {
                 {"ButtonAlignLeft", [](const QRect &r) { return r.left(); }},
                 {"ButtonAlignRight", [](const QRect &r) { return r.right(); }},
                 {"ButtonAlignTop", [](const QRect &r) { return r.top(); }},
                 {"ButtonAlignBottom", [](const QRect &r) { return r.bottom(); }},
                 {"ButtonCentreHorz", [](const QRect &r) { return r.left() + r.width() / 2; }},
                 {"ButtonCentreVert", [](const QRect &r) { return r.top() + r.height() / 2; }},
                 {"ButtonSameWidth", [](const QRect &r) { return r.width(); }},
                 {"ButtonSameHeight", [](const QRect &r) { return r.height(); }},
             };
             // The first display is clicked alone and the others added with Shift, so the first is
             // marked first and becomes the reference.
             auto markAll = [&] {
                 QTest::mouseClick(els[0]->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
                 for (size_t i = 1; i < els.size(); ++i)
                     QTest::mouseClick(els[i]->EditComp, Qt::LeftButton, Qt::ShiftModifier,
                                       QPoint(5, 5));
             };
             // Restores the starting rectangles, so each button starts from the same layout and
             // the movement check stays meaningful.
             auto reset = [&] {
                 for (size_t i = 0; i < els.size(); ++i) {
                     els[i]->SetWidth(bounds[i].width());
                     els[i]->SetHeight(bounds[i].height());
                     els[i]->SetLeft(bounds[i].x());
                     els[i]->SetTop(bounds[i].y());
                 }
             };
             for (const auto &[button, get] : same) {
                 std::vector<QRect> was;
                 for (TZDElement *el : els)
                     was.push_back(el->geometry());
                 markAll();
                 click(button);
                 for (TZDElement *el : els)
                     EXPECT_EQ(get(el->geometry()), get(els[0]->geometry())) << button;
                 // At least one display must change, so a button that does nothing cannot pass
                 // merely because the reference equals itself.
                 bool moved = false;
                 for (size_t i = 0; i < els.size(); ++i)
                     moved = moved || els[i]->geometry() != was[i];
                 EXPECT_TRUE(moved) << button;
                 reset();
             }
             // Distributing leaves equal gaps between neighbours.
             for (const bool horz : {true, false}) {
                 markAll();
                 click(horz ? "ButtonDistributeHorz" : "ButtonDistributeVert");
                 // Start and end on the chosen axis, sorted by start so that neighbours sit next
                 // to each other.
                 std::vector<std::pair<int, int>> spans;
                 for (TZDElement *el : els)
                     spans.emplace_back(horz ? el->x() : el->y(),
                                        horz ? el->x() + el->width() : el->y() + el->height());
                 std::sort(spans.begin(), spans.end());
                 EXPECT_EQ(spans[1].first - spans[0].second, spans[2].first - spans[1].second)
                     << horz;
                 // Before distributing, the sorted spans are (10,170), (100,220), (300,380)
                 // horizontally, first gap 100 − 170 = −70, and (20,60), (110,170), (200,250)
                 // vertically, first gap 110 − 60 = 50; a different gap shows the displays moved.
                 EXPECT_NE(spans[1].first - spans[0].second, horz ? -70 : 50) << horz;
                 reset();
             }
         }},
        {1, {"CheckBoxGrid"}, [&] {
             // The grid starts off, so the first click turns it on and the second leaves it off
             // again.
             click("CheckBoxGrid");
             EXPECT_TRUE(EditState().GridOn);
             click("CheckBoxGrid");
             EXPECT_FALSE(EditState().GridOn);
         }},
        {1, {"Kopieren", "Einfügen"}, [&] {
             TZDElement *a = addDisplay();
             // The name marks the copy: the pasted element must carry it and land at the top-left
             // corner.
             a->SetDenom("Kopiervorlage");
             QMenu *menu = runSheet()->PopupMenu1;
             contextMenuOn(a);
             contextAction(menu, "Kopieren")->trigger();
             menu->hide();
             const size_t before = instruments().size();
             contextMenuOn(a);
             contextAction(menu, "Einfügen")->trigger();
             menu->hide();
             ASSERT_EQ(instruments().size(), before + 1);
             EXPECT_EQ(instruments().back()->Denom, "Kopiervorlage");
             EXPECT_EQ(instruments().back()->pos(), QPoint(0, 0));
         }},
        {1, {"ButtonHintergrund"}, [&] {
             // The background button shows the property panel.
             click("ButtonHintergrund");
             EXPECT_TRUE(form->PanelProperties()->isVisible());
         }},
        // "Konsole"
        {2, {"CheckBoxConsActive", "CheckBoxConsRec", "ButtonConsFile", "ButtonConnect2",
             "ButtonDisconnect2"}, [&] {
             // Grey while inactive; activating the console turns the first frame yellow,
             // connecting turns both lime, disconnecting returns the first to yellow, and
             // unchecking both returns them to grey.
             expectIndicator("StatusFrame1", Grey);
             expectIndicator("StatusFrameConsRec", Grey);
             click("CheckBoxConsActive");
             expectIndicator("StatusFrame1", Yellow);
             const std::string log = dir.filePath("konsole.log").toStdString();
             // The save dialog answers with a file in the temporary directory; exactly one
             // recorded preset shows the button asked once and offered the default log name.
             dialogs.FileName = log;
             click("ButtonConsFile");
             ASSERT_EQ(dialogs.Presets.size(), 1u);
             EXPECT_EQ(dialogs.Presets[0], TCons::DefaultLogFileName);
             click("CheckBoxConsRec");
             expectIndicator("StatusFrameConsRec", Yellow);
             click("ButtonConnect2");
             ASSERT_TRUE(Terminal().Connected());
             expectIndicator("StatusFrame1", Lime);
             expectIndicator("StatusFrameConsRec", Lime);
             EXPECT_TRUE(std::ifstream(log).good()); // the chosen file records
             click("ButtonDisconnect2");
             EXPECT_FALSE(Terminal().Connected());
             expectIndicator("StatusFrame1", Yellow);
             click("CheckBoxConsActive");
             click("CheckBoxConsRec");
             expectIndicator("StatusFrame1", Grey);
             expectIndicator("StatusFrameConsRec", Grey);
         }},
        {2, {"ButtonClear1"}, [&] {
             console()->Memo1()->appendPlainText("Eins");
             click("ButtonClear1");
             // After clearing, the memo reports one line holding a single space.
             EXPECT_EQ(console()->MemoLines(), QStringList{" "});
         }},
        {2, {"ButtonConsFont"}, [&] {
             click("ButtonConsFont");
             EXPECT_EQ(console()->Memo1()->font().family(), "DejaVu Serif");
         }},
        {2, {"ConsFontColor", "ConsBackColor"}, [&] {
             // The answers are in BGR order: 0x0000FF shows as red text, 0xFF0000 as blue
             // background, while each colour field keeps the raw value as its brush colour.
             dialogs.NextColor = 0x0000FF;
             click("ConsFontColor");
             EXPECT_EQ(console()->Memo1()->palette().color(QPalette::Text), QColor(Qt::red));
             EXPECT_EQ(child<TShapePanel>("ConsFontColor")->BrushColor(), 0x0000FFu);
             dialogs.NextColor = 0xFF0000;
             click("ConsBackColor");
             EXPECT_EQ(console()->Memo1()->palette().color(QPalette::Base), QColor(Qt::blue));
             EXPECT_EQ(child<TShapePanel>("ConsBackColor")->BrushColor(), 0xFF0000u);
         }},
        // "Terminal"
        {3, {"CheckBox1", "ButtonConnect3", "ButtonDisconnect3"}, [&] {
             // The port choice lists as many entries as the port list holds.
             EXPECT_EQ(form->ComboPortChoice()->count(), PortList().Count());
             expectIndicator("StatusFrame", Grey);
             click("CheckBox1");
             expectIndicator("StatusFrame", Yellow);
             click("ButtonConnect3");
             ASSERT_TRUE(Terminal().Connected());
             expectIndicator("StatusFrame", Lime);
             click("ButtonDisconnect3");
             expectIndicator("StatusFrame", Yellow);
             click("CheckBox1");
             expectIndicator("StatusFrame", Grey);
         }},
        {3, {"ButtonClear"}, [&] {
             const uint8_t bytes[] = {'a', 'b', 'c'};
             // Three bytes become three cells; clearing leaves none.
             terminal()->ShowBytes(bytes, 3);
             ASSERT_EQ(terminal()->TermBox()->Cells().Count(), 3);
             click("ButtonClear");
             EXPECT_EQ(terminal()->TermBox()->Cells().Count(), 0);
         }},
        // "Schnittstelle"
        {4, {"ButtonTest"}, [&] {
             // The first port is the loopback UDP port; the wait holds until its status mark turns
             // green.
             click("ButtonTest");
             EXPECT_TRUE(waitFor(
                 [] { return PortList().Items(0)->StatusMark() == TStatusMark::Green; }));
         }},
        {4, {"BitBtnCom", "BitBtnUDP", "BitBtnURL", "BitBtnMQTT", "BitBtnModbus", "BitBtnReplay",
             "BitBtnEntf"},
         [&] {
             // Each button appends one port of its kind in click order, so the offsets from before
             // identify them: +2 URL, +3 MQTT, +4 Modbus, +5 Replay.
             const int before = PortList().Count();
             click("BitBtnCom");
             click("BitBtnUDP");
             click("BitBtnURL");
             click("BitBtnMQTT");
             click("BitBtnModbus");
             click("BitBtnReplay");
             EXPECT_EQ(PortList().Count(), before + 6);
             EXPECT_EQ(PortList().Items(before + 5)->Kind(), TPortKind::Replay);
             EXPECT_EQ(PortList().Items(before + 2)->Kind(), TPortKind::URL);
             EXPECT_EQ(PortList().Items(before + 3)->Kind(), TPortKind::MQTT);
             EXPECT_EQ(PortList().Items(before + 4)->Kind(), TPortKind::Modbus);
             QWidget *page = form->View(TWorkView::Interface);
             // Removes the added ports newest first: the box showing the last port is clicked to
             // select it and removed; the assert ends the loop if a removal fails, which would
             // otherwise repeat without end.
             while (PortList().Count() > before) {
                 const int n = PortList().Count();
                 const QList<TPortBox *> boxes = page->findChildren<TPortBox *>();
                 TPortBox *last = nullptr;
                 for (TPortBox *b : boxes)
                     if (b->Port() == PortList().Items(n - 1))
                         last = b;
                 ASSERT_NE(last, nullptr);
                 clickOn(last, QPoint(20, 10));
                 click("BitBtnEntf");
                 ASSERT_EQ(PortList().Count(), n - 1);
             }
         }},
        // The file menu beside the mode tabs
        {1, {"MenuItem_New", "MenuItem_Open", "MenuItem_Save", "MenuItem_SaveAs",
             "MenuItem_Recent", "MenuItem_RecentRemove", "MenuItem_RecentClear",
             "MenuItem_Quit"}, [&] {
             // The file button must open the menu; the actions are then triggered directly, as its
             // entries would be.
             clickOn(widget("IconButtonFile"));
             EXPECT_TRUE(waitFor([] { return form->FileMenu()->isVisible(); }));
             form->FileMenu()->hide();
             auto trigger = [](const char *name) { child<QAction>(name)->trigger(); };
             const std::string first = dir.filePath("menu-a.zand").toStdString();
             const std::string second = dir.filePath("menu-b.zand").toStdString();
             // Save As writes the first file; once it is deleted, Save writes it again under the
             // project name Save As set.
             answers.SaveName = first;
             trigger("MenuItem_SaveAs");
             EXPECT_TRUE(QFile::exists(QString::fromStdString(first)));
             ASSERT_TRUE(QFile::remove(QString::fromStdString(first)));
             trigger("MenuItem_Save");
             EXPECT_TRUE(QFile::exists(QString::fromStdString(first)));
             changeProject();
             // New with Discard must clear the instruments and the project name.
             answers.Answer = IProjectDialogs::TSaveAnswer::Discard;
             trigger("MenuItem_New");
             EXPECT_TRUE(instruments().empty());
             EXPECT_EQ(ProjectFile(), "");
             writeProject(dir, "menu-b.zand");
             answers.OpenName = second;
             trigger("MenuItem_Open");
             EXPECT_EQ(ProjectFile(), second);
             // Newest first: the opened second file stands above the first, which entered the list
             // through Save As.
             ASSERT_EQ(recentFiles(), QStringList({QString::fromStdString(second),
                                                   QString::fromStdString(first)}));
             recentEntries().back()->trigger(); // through the menu of the recent list
             EXPECT_EQ(ProjectFile(), first);
             // Removing second through the submenu leaves only first; clearing then empties the
             // menu and the stored setting and disables the removal submenu.
             removeEntry(QString::fromStdString(second))->trigger();
             EXPECT_EQ(recentFiles(), QStringList({QString::fromStdString(first)}));
             trigger("MenuItem_RecentClear");
             EXPECT_TRUE(recentFiles().isEmpty());
             EXPECT_TRUE(ReadSettingValues(TRecentProjects::Key).empty());
             EXPECT_FALSE(removeMenu()->isEnabled());
             changeProject();
             // With Cancel the quit is abandoned; Discard is restored and a new project left for
             // the operations after this one.
             answers.Answer = IProjectDialogs::TSaveAnswer::Cancel;
             trigger("MenuItem_Quit");
             EXPECT_TRUE(form->isVisible()); // the question was cancelled
             answers.Answer = IProjectDialogs::TSaveAnswer::Discard;
             FileHandling()->NewProject();
         }},
        // Extras
        {1, {"MenuItem_Language", "MenuItem_de", "MenuItem_en", "MenuItem_zh"}, [&] {
             auto tabTexts = [] {
                 QStringList out;
                 for (int i = 0; i < form->TabBar()->Count(); ++i)
                     out << form->TabBar()->Element(i)->Caption();
                 return out;
             };
             // Qt's own translation of its dialog "Cancel" label shows whether Qt's translator
             // follows the language switch too.
             auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
             auto tabWidths = [] {
                 std::vector<int> out;
                 for (int i = 0; i < form->TabBar()->Count(); ++i)
                     out.push_back(form->TabBar()->Element(i)->width());
                 return out;
             };
             // Widths before switching; English captions must keep the same tab widths.
             const std::vector<int> widths = tabWidths(); // 100, the chosen one wider
             EXPECT_EQ(cancel(), "Abbrechen"); // Qt's own texts are German from the start
             // The property panel is opened first, so the test can see that switching language
             // closes it.
             click("ButtonHintergrund");
             child<QAction>("MenuItem_en")->trigger();
             EXPECT_FALSE(form->PanelProperties()->isVisible());
             EXPECT_EQ(tabTexts(),
                       QStringList({"Run", "Edit", "Console", "Terminal", "Interface"}));
             EXPECT_EQ(tabWidths(), widths);
             EXPECT_EQ(child<TRibbonButton>("ButtonKanalliste")->Caption(), "Channel list");
             EXPECT_EQ(cancel(), "Cancel");
             child<QAction>("MenuItem_zh")->trigger();
             EXPECT_EQ(tabTexts().front(), "运行");
             // Back to German, where captions must equal the ones the window started with.
             child<QAction>("MenuItem_de")->trigger();
             EXPECT_EQ(tabTexts(), QStringList({"Ausführen", "Bearbeiten", "Konsole",
                                                "Terminal", "Schnittstelle"}));
             EXPECT_EQ(child<TRibbonButton>("ButtonKanalliste")->Caption(), "Kanalliste");
             EXPECT_EQ(cancel(), "Abbrechen");
         }},
        {1, {"MenuItem_About"}, [&] {
             // The About action must show the about form, which is hidden again for later
             // operations.
             child<QAction>("MenuItem_About")->trigger();
             EXPECT_TRUE(form->FormAbout()->isVisible());
             form->FormAbout()->hide();
         }},
    };

    for (const TOperation &op : operations) {
        // The ribbon stack must follow the tab bar before each operation; names count as operated
        // only after Run returns.
        form->TabBar()->SetItemIndex(op.Tab);
        ASSERT_EQ(form->MenueBar()->currentIndex(), op.Tab);
        op.Run();
        for (const char *name : op.Controls)
            operated.insert(QString::fromUtf8(name));
    }

    // Every control the form offers must be either operated or not built, never both, and every
    // listed name must be a real control.
    const std::map<QString, QObject *> controls = allControls(form, runSheet());
    for (const auto &[name, control] : controls) {
        auto *action = qobject_cast<QAction *>(control);
        const bool instrument = action && form->InstrumentAction(name.toStdString()) == action;
        // A disabled instrument action counts as not built, the same as a name on the list.
        const bool listed = NotBuiltYet.count(name) > 0 || (instrument && !action->isEnabled());
        EXPECT_TRUE(operated.count(name) > 0 || listed)
            << name.toStdString() << " is neither operated here nor listed as not built";
        EXPECT_FALSE(operated.count(name) > 0 && listed)
            << name.toStdString() << " works now: take it off the list";
    }
    for (const QString &name : NotBuiltYet)
        EXPECT_TRUE(controls.count(name) > 0) << name.toStdString() << " is no control";
    // The colour fields are shapes, not buttons, and are not found by the walk.
    for (const QString &name : operated)
        EXPECT_TRUE(controls.count(name) > 0 || name == "ConsFontColor" || name == "ConsBackColor")
            << name.toStdString() << " is no control";
}

TEST_F(StartupControls, TheApplicationIsNamedAfterTheProject)
{
    // Before any project the display name is the plain application name; opening Anlage.zand puts
    // its base name before it in the window title, the display name and the native window title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Zandrel");
    QTemporaryDir dir;
    const std::string file = dir.filePath("Anlage.zand").toStdString();
    std::ofstream(file) << "ZDSHEET\n";
    // OpenFile takes the file and its directory with a trailing slash.
    ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
    EXPECT_EQ(form->windowTitle(), "Anlage - Zandrel");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Anlage - Zandrel");
    EXPECT_EQ(form->windowHandle()->title(), "Anlage - Zandrel");
}

TEST_F(StartupControls, AtTheMinimumSizeEveryModeTabAndRibbonGroupIsReachable)
{
    // A request of 100 × 100 is clamped to the minimum size, which the wait confirms before
    // anything is measured.
    form->resize(100, 100);
    ASSERT_TRUE(waitFor([] { return form->size() == form->minimumSize(); }));
    // The status box and the extras button in form coordinates, the areas no tab may overlap.
    QWidget *status = widget("ConnectStatus3");
    const QRect statusRect(status->mapTo(form, QPoint(0, 0)), status->size());
    const QRect extras(widget("IconButtonExtras")->mapTo(form, QPoint(0, 0)),
                       widget("IconButtonExtras")->size());
    // Checked with each of the five tabs selected, since the ribbon below changes with the
    // selection.
    for (int tab = 0; tab < 5; ++tab) {
        form->TabBar()->SetItemIndex(tab);
        for (int i = 0; i < form->TabBar()->Count(); ++i) {
            QWidget *el = form->TabBar()->Element(i);
            const QRect r(el->mapTo(form, QPoint(0, 0)), el->size());
            // Whole inside the tab bar, which clips it, and clear of the status box.
            EXPECT_TRUE(form->TabBar()->rect().contains(el->geometry())) << tab << " " << i;
            EXPECT_FALSE(r.intersects(statusRect)) << tab << " " << i;
            EXPECT_FALSE(r.intersects(extras)) << tab << " " << i;
        }
        // The file menu's button stands between the last tab and the status box.
        QWidget *file = widget("IconButtonFile");
        const QRect fileRect(file->mapTo(form, QPoint(0, 0)), file->size());
        QWidget *last = form->TabBar()->Element(form->TabBar()->Count() - 1);
        // The file button's left edge must lie right of the last tab's right edge, both mapped to
        // form coordinates.
        EXPECT_GT(fileRect.left(), last->mapTo(form, QPoint(last->width(), 0)).x()) << tab;
        EXPECT_FALSE(fileRect.intersects(statusRect)) << tab;
        EXPECT_TRUE(file->isVisible());
        auto *page = qobject_cast<TRibbonPage *>(form->MenueBar()->currentWidget());
        ASSERT_NE(page, nullptr);
        // The page's content fits its width at this size, so no ribbon group is cut off.
        EXPECT_LE(page->ContentWidth(), page->width()) << tab;
    }
    // The last tab can be pressed.
    form->TabBar()->SetItemIndex(1);
    // From tab 1, clicking the last element must select index 4.
    clickOn(form->TabBar()->Element(4));
    EXPECT_EQ(form->TabBar()->ItemIndex(), 4);
}

TEST_F(StartupControls, EveryShortcutDoesWhatItsButtonDoes)
{
    QTemporaryDir dir;
    // Starts from an empty project on the edit tab, since the counts below rest on an empty sheet.
    FileHandling()->NewProject();
    form->TabBar()->SetItemIndex(1);
    // Each shortcut is named in its button's hint and in the file menu.
    EXPECT_EQ(widget("IconButtonSave")->toolTip(), "Speichern (Ctrl+S)");
    EXPECT_EQ(widget("IconButtonSaveAs")->toolTip(), "Speichern unter... (Ctrl+Shift+S)");
    EXPECT_EQ(widget("ButtonDelete")->toolTip(), "Entfernen (Del)");
    EXPECT_EQ(widget("ButtonConnect")->toolTip(), "Verbinden (F5)");
    EXPECT_EQ(widget("ButtonFSClose")->toolTip(), "Programm beenden (Ctrl+Q)");
    EXPECT_EQ(child<QAction>("MenuItem_Save")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(child<QAction>("MenuItem_SaveAs")->shortcut(), QKeySequence("Ctrl+Shift+S"));

    // Delete removes the marked instrument, also with the focus on the ribbon.
    TZDElement *doomed = addDisplay();
    // The QPointer becomes null when the element is destroyed, proving the key deleted it.
    QPointer<TZDElement> watch(doomed);
    QTest::mouseClick(doomed->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(EditState().QtyMarked(), 1);
    // Focus on a ribbon button shows the shortcut works away from the sheet.
    widget("ButtonDelete")->setFocus();
    press(QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(watch.isNull());

    // Ctrl+Z brings it back; Ctrl+Shift+Z and Ctrl+Y delete it again.
    const size_t left = instruments().size();
    EXPECT_EQ(widget("ButtonUndo")->toolTip(), "Rückgängig: Löschen (Ctrl+Z)");
    press(QKeySequence("Ctrl+Z"));
    EXPECT_EQ(instruments().size(), left + 1);
    EXPECT_EQ(widget("ButtonRedo")->toolTip(), "Wiederholen: Löschen (Ctrl+Shift+Z)");
    press(QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(instruments().size(), left);
    press(QKeySequence("Ctrl+Z"));
    press(QKeySequence("Ctrl+Y"));
    EXPECT_EQ(instruments().size(), left);

    // Ctrl+A marks every instrument of the active sheet, up to the limit of marks.
    for (int i = 0; i < 3; ++i)
        addDisplay();
    press(QKeySequence("Ctrl+A"));
    EXPECT_EQ(EditState().QtyMarked(), 3);
    // Grows the sheet to MaxMarked + 5; Ctrl+A stops at MaxMarked, and Delete removes only those,
    // leaving 5.
    while (instruments().size() < size_t(TEditState::MaxMarked) + 5)
        addDisplay();
    press(QKeySequence("Ctrl+A"));
    EXPECT_EQ(EditState().QtyMarked(), TEditState::MaxMarked);
    press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(instruments().size(), 5u);

    // A text field being typed in keeps Delete and Ctrl+A for its text.
    auto *edit = new QLineEdit(form->Menue());
    edit->setGeometry(300, 40, 100, 24);
    edit->show();
    edit->setText("abc");
    edit->setFocus();
    ASSERT_TRUE(waitFor([edit] { return edit->hasFocus(); }));
    edit->setCursorPosition(0);
    press(QKeySequence("Ctrl+A"));
    EXPECT_EQ(edit->selectedText(), "abc");
    EXPECT_EQ(EditState().QtyMarked(), 0); // Ctrl+A before unmarked the deleted ones
    // One display is marked, focus returned to the edit and its text selected; Delete must clear
    // the text and leave all five displays.
    QTest::mouseClick(instruments().front()->EditComp, Qt::LeftButton, {}, QPoint(5, 5));
    edit->setFocus();
    edit->selectAll();
    press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(instruments().size(), 5u);
    delete edit;

    // Ctrl+S saves (asking for a name the first time), Ctrl+Shift+S under a new name.
    const std::string saved = dir.filePath("tasten.zand").toStdString();
    const std::string savedAs = dir.filePath("tasten-2.zand").toStdString();
    answers.SaveName = saved;
    press(QKeySequence("Ctrl+S"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saved)));
    EXPECT_EQ(ProjectFile(), saved);
    answers.SaveName = savedAs;
    press(QKeySequence("Ctrl+Shift+S"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(savedAs)));
    EXPECT_EQ(ProjectFile(), savedAs);

    // Ctrl+N clears the project after the question; a cancel keeps it.
    changeProject();
    const size_t kept = instruments().size();
    // Cancel counts one more question and keeps the instruments; Discard then clears them and the
    // project name.
    answers.Answer = IProjectDialogs::TSaveAnswer::Cancel;
    const int asked = answers.Questions;
    press(QKeySequence("Ctrl+N"));
    EXPECT_EQ(answers.Questions, asked + 1);
    EXPECT_EQ(instruments().size(), kept);
    answers.Answer = IProjectDialogs::TSaveAnswer::Discard;
    press(QKeySequence("Ctrl+N"));
    EXPECT_TRUE(instruments().empty());
    EXPECT_EQ(ProjectFile(), "");

    // Ctrl+O opens what the dialog answers.
    answers.OpenName = saved;
    press(QKeySequence("Ctrl+O"));
    EXPECT_EQ(ProjectFile(), saved);
    EXPECT_EQ(instruments().size(), 5u);

    // F5 connects, from edit mode by way of run mode, and disconnects again.
    useLoopbackPort();
    form->TabBar()->SetItemIndex(1);
    press(QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(Terminal().Connected());
    EXPECT_EQ(form->TabBar()->ItemIndex(), 0);
    press(QKeySequence(Qt::Key_F5));
    EXPECT_FALSE(Terminal().Connected());

    // Ctrl+Q closes the window through the question about unsaved changes.
    changeProject();
    // Cancel keeps the window; Discard lets it close, and it is shown again for the tests that
    // follow.
    answers.Answer = IProjectDialogs::TSaveAnswer::Cancel;
    press(QKeySequence("Ctrl+Q"));
    EXPECT_TRUE(form->isVisible());
    answers.Answer = IProjectDialogs::TSaveAnswer::Discard;
    press(QKeySequence("Ctrl+Q"));
    EXPECT_FALSE(form->isVisible());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    FileHandling()->NewProject();
}

// The second start of the recent-list test: a process of its own, so that the window
// is built again by start-up from the settings file the first one left.
TEST_F(StartupControls, RecentProjectsAfterARestart)
{
    // Set only in the child process that RecentProjectsAreKeptAcrossStarts starts; an ordinary run
    // skips this test.
    const QByteArray expected = qgetenv("ZD_RECENT_EXPECTED");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by RecentProjectsAreKeptAcrossStarts";
    // The expected list arrives joined by newlines in menu order; the gone file is the one deleted
    // during the first run.
    const QStringList files = QString::fromUtf8(expected).split(QLatin1Char('\n'));
    const QString gone = QString::fromUtf8(qgetenv("ZD_RECENT_GONE"));
    // Start-up rebuilds the list from the settings file; the deleted file is still listed, but
    // only its entry is disabled.
    ASSERT_EQ(recentFiles(), files);
    for (QAction *a : recentEntries())
        EXPECT_EQ(a->isEnabled(), a->data().toString() != gone) << a->data().toString().toStdString();
    // Removing the gone entry must shrink both the menu and the stored setting.
    removeEntry(gone)->trigger();
    QStringList left = files;
    left.removeAll(gone);
    EXPECT_EQ(recentFiles(), left);
    EXPECT_EQ(ReadSettingValues(TRecentProjects::Key).size(), size_t(left.size()));
}

TEST_F(StartupControls, RecentProjectsAreKeptAcrossStarts)
{
    // In the child process this test steps aside, so only the restart part runs there.
    if (!qEnvironmentVariableIsEmpty("ZD_RECENT_EXPECTED"))
        GTEST_SKIP() << "the second start";
    QTemporaryDir dir;
    FileHandling()->NewProject();
    // Starts from an empty list, so the order checks below see only this test's files.
    child<QAction>("MenuItem_RecentClear")->trigger();
    const QString a = QString::fromStdString(writeProject(dir, "erste.zand"));
    const QString b = QString::fromStdString(writeProject(dir, "zweite.zand"));
    // c is not written here; Save As creates it.
    const QString c = dir.filePath("dritte.zand");
    answers.OpenName = a.toStdString();
    child<QAction>("MenuItem_Open")->trigger();
    answers.OpenName = b.toStdString();
    child<QAction>("MenuItem_Open")->trigger();
    answers.SaveName = c.toStdString();
    // After opening a, opening b and saving as c, reopening a moves it up from the bottom, giving
    // a, c, b.
    child<QAction>("MenuItem_SaveAs")->trigger();
    // Opening one again moves it up instead of listing it twice.
    answers.OpenName = a.toStdString();
    child<QAction>("MenuItem_Open")->trigger();
    ASSERT_EQ(recentFiles(), QStringList({a, c, b}));

    // A file gone while the menu is open says so when chosen and stays in the list.
    const std::vector<QAction *> shown = recentEntries();
    ASSERT_TRUE(QFile::remove(b));
    const int errors = answers.Errors.size();
    shown[2]->trigger();
    EXPECT_EQ(answers.Errors.size(), errors + 1);
    EXPECT_EQ(recentFiles(), QStringList({a, c, b}));
    EXPECT_FALSE(recentEntries()[2]->isEnabled()); // shown again: it cannot be chosen
    recentEntries()[0]->trigger();
    EXPECT_EQ(ProjectFile(), a.toStdString());

    // Choosing an entry asks about unsaved changes first; a cancel keeps the project.
    changeProject();
    const size_t kept = instruments().size();
    answers.Answer = IProjectDialogs::TSaveAnswer::Cancel;
    recentEntries()[1]->trigger();
    EXPECT_EQ(instruments().size(), kept);
    EXPECT_EQ(ProjectFile(), a.toStdString());
    answers.Answer = IProjectDialogs::TSaveAnswer::Discard;
    recentEntries()[1]->trigger();
    EXPECT_EQ(ProjectFile(), c.toStdString());
    EXPECT_EQ(recentFiles(), QStringList({c, a, b}));

    // The second start, built from the same settings file.
    QProcess second;
    // The child gets the list expected after restart, the file already gone and the flag that
    // keeps the same settings file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZD_RECENT_EXPECTED", QStringList({c, a, b}).join(QLatin1Char('\n')));
    env.insert("ZD_RECENT_GONE", b);
    env.insert("ZD_KEEP_CONFIG", "1"); // the same settings file
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this executable again, filtered to the restart test, and waits up to 120 seconds.
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=StartupControls.RecentProjectsAfterARestart"});
    ASSERT_TRUE(second.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(second.readAll());
    EXPECT_EQ(second.exitCode(), 0) << output.toStdString();
    // A skipped run also exits with 0, so the output must report one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    // The list never holds more than ten.
    for (int i = 0; i < 12; ++i) {
        // Twelve Save As calls: the list stays at MaxEntries with viele-11 on top, and the stored
        // setting holds the same count.
        answers.SaveName = dir.filePath(QStringLiteral("viele-%1.zand").arg(i)).toStdString();
        child<QAction>("MenuItem_SaveAs")->trigger();
    }
    EXPECT_EQ(recentFiles().size(), TRecentProjects::MaxEntries);
    EXPECT_EQ(recentFiles().front(), dir.filePath("viele-11.zand"));
    EXPECT_EQ(ReadSettingValues(TRecentProjects::Key).size(), size_t(TRecentProjects::MaxEntries));

    // A project named on the command line goes on the list too.
    const QString named = QString::fromStdString(writeProject(dir, "befehlszeile.zand"));
    // SecondInit opens a file named as on the command line; it goes on top and the list stays at
    // MaxEntries, the oldest dropping out.
    SecondInit(*form, {named});
    EXPECT_EQ(ProjectFile(), named.toStdString());
    EXPECT_EQ(recentFiles().front(), named);
    EXPECT_EQ(recentFiles().size(), TRecentProjects::MaxEntries);
    // Clears the list and the project, so the settings and the form are left empty.
    child<QAction>("MenuItem_RecentClear")->trigger();
    FileHandling()->NewProject();
}
