// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo on the window start-up builds, driven by real mouse and key events.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/uMain.h"
#include "app/uRibbonButton.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "files/uFileHandling.h"
#include "files/uFileLoaderProject.h"
#include "instruments/uZDControls.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyEntries.h"
#include "sheets/uEditHistory.h"
#include "sheets/uEditMode.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "appWindow.h"
#include "widgetTestUtil.h"

namespace {

// Two sheets; the first holds two displays fed by channels 4 and 5, the second an LED.
const char *const Project = "ZDSHEET\n"
                            "name \"Eins\"\n"
                            "ZDNUMERICDISP\n"
                            "source \"#4*2\"\n"
                            "position x=20 y=20\n"
                            "ZDNUMERICDISP\n"
                            "source \"#5\"\n"
                            "position x=60 y=40\n"
                            "ZDSHEET\n"
                            "name \"Zwei\"\n"
                            "ZDLED\n"
                            "source \"#6\"\n"
                            "position x=30 y=30\n";

class Undo : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { form = OpenAppWindow({1100, 640}); }
    static void TearDownTestSuite() { CloseAppWindow(form); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("undo.zand").toStdString();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before OpenFile reads it. Each call rewrites the same file, which lets a test
        // call SetUp again to start over from the same project.
        std::ofstream(file) << Project;
        // Tab 1 is chosen before the project is opened; the EditMode assertion below confirms that
        // this tab leaves the sheets in edit mode, which every edit in these tests needs.
        form->TabBar()->SetItemIndex(1);
        // The second argument is the project's folder with a trailing slash. Opening starts a new
        // history, so each SetUp leaves the undo stack empty.
        ASSERT_TRUE(FileHandling()->OpenFile(file, dir.path().toStdString() + "/"));
        ASSERT_EQ(Sheets().SheetList.size(), 2u);
        ASSERT_EQ(sheet(0)->Instruments.size(), 2u);
        ASSERT_TRUE(Sheets().EditMode);
        // Lets the widgets built by opening settle before any test sends input to them.
        QCoreApplication::processEvents();
    }

    static TSheet *sheet(size_t i) { return Sheets().SheetList.at(i); }
    // Indexes the active sheet, not sheet(0); the two differ once a case adds, moves or deletes
    // sheets.
    static TZDElement *instrument(size_t i) { return Sheets().ActiveSheet->Instruments.at(i); }
    // In edit mode the instrument's EditComp is the widget that receives the mouse, so clicks and
    // drags go to it rather than to the instrument itself.
    static QWidget *snapshot(size_t i) { return instrument(i)->EditComp; }
    static QUndoStack &stack() { return EditHistory()->Stack(); }

    // Keys go where the user's keys go: to the widget that has the focus in the
    // window, which is active again once a popup menu closed.
    static QWidget *keyTarget()
    {
        // The offscreen platform does not always hand activation back after a popup.
        if (QApplication::activeWindow() != form)
            QApplication::setActiveWindow(form);
        // A focus widget in another window, such as a popup that is closing, is passed over; the
        // active sheet then takes the focus so that the window's shortcuts act.
        QWidget *w = QApplication::focusWidget();
        if (w && w->window() == form)
            return w;
        Sheets().ActiveSheet->setFocus();
        return Sheets().ActiveSheet;
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), key, mods);
        // Lets the command the key triggers run before the test reads the project text.
        QCoreApplication::processEvents();
    }
    static void undo() { press(Qt::Key_Z, Qt::ControlModifier); }
    // Both redo keys are exercised by the table test, which runs redo and then redoY on the same
    // step.
    static void redo() { press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    static void redoY() { press(Qt::Key_Y, Qt::ControlModifier); }

    static void clickSnapshot(size_t i, Qt::MouseButton button = Qt::LeftButton,
                              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The click lands at (5, 5) inside the snapshot; Shift or Control in mods adds it to the
        // current selection.
        QTest::mouseClick(snapshot(i), button, mods, QPoint(5, 5));
        QCoreApplication::processEvents();
    }
    static void chooseFrom(QMenu *menu, const QString &text)
    {
        // Popups may show asynchronously, so this waits for the menu before reading the geometry
        // of its items.
        ASSERT_TRUE(waitFor([menu] { return menu->isVisible(); }));
        QAction *chosen = nullptr;
        // If several actions share the text, the last one in the menu is picked.
        for (QAction *a : menu->actions())
            if (a->text() == text)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << text.toStdString();
        // As the user does: a click on the item closes the menu and runs its command.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // A menu still open here would swallow the keys that come next, so the step fails if the
        // click did not close it.
        ASSERT_FALSE(menu->isVisible());
    }
    static void tabMenu(int tab, const QString &text)
    {
        TTabLeiste *strip = TabLeiste();
        // The right click at (20, 8) falls inside the tab's widget and opens the strip's popup
        // menu for that tab.
        QTest::mouseClick(strip->Tabs.at(static_cast<size_t>(tab)), Qt::RightButton, {},
                          QPoint(20, 8));
        chooseFrom(strip->PopupMenu, text);
    }
    // The entry of the shown listing with this caption, and its n-th edit field.
    static QLineEdit *field(const QString &caption, int n = 0)
    {
        // Returns null when no listing is shown, no visible entry has the caption, or the entry
        // has fewer than n + 1 fields; typeInto asserts against null.
        if (!TPropertyEditor::CurrentListing)
            return nullptr;
        for (TEEEintrag *e : TPropertyEditor::CurrentListing->Entries) {
            if (!e->Label || e->Label->text() != caption || e->isHidden())
                continue;
            QList<QLineEdit *> edits = e->findChildren<QLineEdit *>();
            // Sorting by x makes n count fields from left to right; for "Position" with n = 1 the
            // second field from the left is taken.
            std::sort(edits.begin(), edits.end(),
                      [](QLineEdit *a, QLineEdit *b) { return a->x() < b->x(); });
            return n < edits.size() ? edits[n] : nullptr;
        }
        return nullptr;
    }
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Selecting all first makes the typed text replace the old value instead of being appended
        // to it; Return then commits it as one step.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        // The user goes back to the sheet, where the window's keys act.
        Sheets().ActiveSheet->setFocus();
        QCoreApplication::processEvents();
    }
    // A drag of the left button by `by`, in steps, as a hand moves the mouse.
    static void drag(QWidget *w, QPoint from, QPoint by)
    {
        sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            sendMouse(w, QEvent::MouseMove, from + by * i / 4, Qt::LeftButton);
        sendMouse(w, QEvent::MouseButtonRelease, from + by, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    static QWidget *handle(int edges)
    {
        // edges is a bit mask compared exactly, so a corner needs both bits. QPointer skips
        // handles already destroyed, and only visible handles of the current selection count.
        for (const QPointer<TResizeHandle> &h : EditState().Handles)
            if (h && h->Edges() == edges && h->isVisible())
                return h;
        return nullptr;
    }
    static TRibbonButton *button(const char *name)
    {
        // Looks the button up by object name; null if no such child exists.
        return form->findChild<TRibbonButton *>(QLatin1String(name));
    }

    // Static so the static suite hooks can set it; the one window lives from the first test to the
    // last.
    static TMainForm *form;
    // One temporary folder per test, removed with the fixture; a repeated SetUp in the same test
    // reuses it.
    QTemporaryDir dir;
    std::string file;
};
TMainForm *Undo::form = nullptr;

// One row of the table test: the trace label, the edit done by real input, and the undo text the
// step must carry.
struct TChangeCase
{
    const char *name;
    std::function<void()> change;
    const char *stepName;
};

} // namespace

// Every kind of change: undo gives back the project text from before, redo the one
// from after, by each of the keys.
TEST_F(Undo, EveryKindOfChangeIsTakenBackAndRedoneExactly)
{
    // Each change must, starting from the freshly opened project, alter the project text and leave
    // exactly one step on the stack.
    const TChangeCase cases[] = {
        {"a new instrument from the ribbon",
         [] { form->InstrumentAction("TZDNumericDisp")->trigger(); }, "Hinzufügen"},
        {"a paste where the sheet's menu opened",
         [] {
             // Copy from the first instrument's menu, then a right click on empty panel space at
             // (400, 300) opens the other menu, whose paste puts the copy there.
             clickSnapshot(0, Qt::RightButton);
             chooseFrom(RunSheet()->PopupMenu1, "Kopieren");
             QTest::mouseClick(Sheets().ActiveSheet->EditPanel, Qt::RightButton, {},
                               QPoint(400, 300));
             chooseFrom(RunSheet()->PopupMenu2, "Einfügen");
         },
         "Einfügen"},
        {"a drag", [] { drag(snapshot(1), {5, 5}, {40, 30}); }, "Verschieben"},
        {"a run of arrow keys",
         [] {
             // Three arrow presses after selecting must merge into one step, since the loop
             // asserts a count of 1.
             clickSnapshot(1);
             press(Qt::Key_Right);
             press(Qt::Key_Right);
             press(Qt::Key_Down);
         },
         "Verschieben"},
        {"a resize by a handle",
         [] {
             // Clicking selects the instrument, which shows its resize handles; the bottom-right
             // one is then dragged.
             clickSnapshot(0);
             QWidget *corner = handle(TResizeHandle::EdgeRight | TResizeHandle::EdgeBottom);
             ASSERT_NE(corner, nullptr);
             drag(corner, {3, 3}, {30, 20});
         },
         "Größe ändern"},
        {"aligned left edges",
         [] {
             // Clicking selects the second instrument and the Shift click adds the first, so the
             // ribbon's align acts on two.
             clickSnapshot(1);
             clickSnapshot(0, Qt::LeftButton, Qt::ShiftModifier);
             clickOn(button("ButtonAlignLeft"));
         },
         "Anordnen"},
        {"delete one by key",
         [] {
             clickSnapshot(0);
             press(Qt::Key_Delete);
         },
         "Löschen"},
        {"delete two from the ribbon",
         [] {
             clickSnapshot(0);
             // The Control click adds the second instrument to the selection, so one ribbon press
             // deletes both as a single step.
             clickSnapshot(1, Qt::LeftButton, Qt::ControlModifier);
             clickOn(button("ButtonDelete"));
         },
         "Löschen"},
        {"to front",
         [] {
             clickSnapshot(0, Qt::RightButton);
             chooseFrom(RunSheet()->PopupMenu1, "Nach Vorne");
         },
         "Nach Vorne"},
        {"to back",
         [] {
             clickSnapshot(1, Qt::RightButton);
             chooseFrom(RunSheet()->PopupMenu1, "Nach Hinten");
         },
         "Nach Hinten"},
        {"a typed name",
         [] {
             clickSnapshot(1);
             typeInto(field("Name"), "Druck");
         },
         "Name"},
        {"a typed number",
         [] {
             clickSnapshot(0);
             typeInto(field("Nachkommastellen"), "3");
         },
         "Nachkommastellen"},
        {"a typed position",
         [] {
             clickSnapshot(0);
             typeInto(field("Position", 1), "77");
         },
         "Position"},
        {"the sheet's background",
         [] {
             clickOn(button("ButtonHintergrund"));
             typeInto(field("Bearbeiten"), "$00FF00");
         },
         "Bearbeiten"},
        {"a new sheet", [] { tabMenu(1, "Neues Blatt"); }, "Neues Blatt"},
        {"a deleted sheet with its instruments", [] { tabMenu(0, "Blatt Löschen"); },
         "Blatt löschen"},
        {"a sheet moved", [] { tabMenu(0, "Nach Rechts"); }, "Blatt verschieben"},
        {"a renamed sheet",
         [] {
             tabMenu(1, "Umbenennen");
             // The rename field is opened by the menu item; Return commits the new name.
             QLineEdit *edit = TabLeiste()->RenameEdit;
             ASSERT_TRUE(edit->isVisible());
             edit->selectAll();
             QTest::keyClicks(edit, "Pumpen");
             QTest::keyClick(edit, Qt::Key_Return);
             Sheets().ActiveSheet->setFocus();
         },
         "Blatt umbenennen"},
    };
    for (const TChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening resets the project and the history, so every case starts from the same text
        // with an empty stack.
        SetUp();
        const std::string before = ProjectText();
        c.change();
        const std::string after = ProjectText();
        // Guards the later comparisons: if the change did nothing, an equal text after undo would
        // prove nothing.
        ASSERT_NE(after, before);
        ASSERT_EQ(stack().count(), 1);
        EXPECT_EQ(stack().undoText().toStdString(), c.stepName);
        const QString tip = button("ButtonUndo")->toolTip();
        // The undo button's tooltip must name the step, beginning with "Rückgängig: " and the step
        // text.
        EXPECT_TRUE(tip.startsWith(QStringLiteral("Rückgängig: ") + c.stepName))
            << tip.toStdString();
        undo();
        EXPECT_EQ(ProjectText(), before);
        EXPECT_TRUE(button("ButtonRedo")->isEnabled());
        redo();
        EXPECT_EQ(ProjectText(), after);
        undo();
        EXPECT_EQ(ProjectText(), before);
        redoY();
        EXPECT_EQ(ProjectText(), after);
        // Undone twice over the history's start changes nothing more.
        undo();
        undo();
        EXPECT_EQ(ProjectText(), before);
        EXPECT_FALSE(button("ButtonUndo")->isEnabled());
    }
}

// Deleting and undoing must give the instrument back with its source and its place from the
// project, with its EditComp laid exactly over it.
TEST_F(Undo, AnUndoneDeletionBringsBackTheInstrumentInItsPlaceReceivingAgain)
{
    clickSnapshot(0);
    press(Qt::Key_Delete);
    ASSERT_EQ(Sheets().ActiveSheet->Instruments.size(), 1u);
    undo();
    ASSERT_EQ(Sheets().ActiveSheet->Instruments.size(), 2u);
    TZDElement *back = instrument(0);
    EXPECT_EQ(back->Source, "#4*2");
    EXPECT_EQ(back->geometry().topLeft(), QPoint(20, 20));
    ASSERT_NE(back->EditComp, nullptr);
    EXPECT_EQ(back->EditComp->geometry(), back->geometry());

    // Tab 0 is run mode; the source doubles channel 4, so the value 6 shows that the restored
    // display takes received data again.
    form->TabBar()->SetItemIndex(0);
    ASSERT_TRUE(back->SourceOk);
    EXPECT_TRUE(Terminal().SimulateReceive("#4F3;"));
    EXPECT_DOUBLE_EQ(back->Value(), 6);
    form->TabBar()->SetItemIndex(1);
}

// The unsaved mark is set exactly when the stack is away from its clean point; saving moves that
// point to the current step, so an undo after saving marks the project as changed again.
TEST_F(Undo, TheUnsavedMarkFollowsTheHistory)
{
    TFileHandling &files = *FileHandling();
    EXPECT_FALSE(files.IsModified());
    clickSnapshot(0);
    typeInto(field("Name"), "Temperatur");
    EXPECT_TRUE(files.IsModified());
    undo();
    EXPECT_FALSE(files.IsModified());
    EXPECT_TRUE(EditHistory()->IsClean());
    redo();
    EXPECT_TRUE(files.IsModified());
    files.SaveCurrent();
    EXPECT_FALSE(files.IsModified());
    EXPECT_TRUE(EditHistory()->IsClean());
    undo();
    EXPECT_TRUE(files.IsModified());
    EXPECT_FALSE(EditHistory()->IsClean());
    redo();
    EXPECT_FALSE(files.IsModified());
    // Opening a project starts a new history.
    ASSERT_TRUE(files.OpenFile(file, dir.path().toStdString() + "/"));
    EXPECT_EQ(stack().count(), 0);
    EXPECT_FALSE(button("ButtonUndo")->isEnabled());
}

TEST_F(Undo, TheHistoryKeepsTheNewestStepsUpToItsLimit)
{
    // Each typed name is one step; more than the limit leave the newest ones.
    const int steps = TEditHistory::StepLimit + 5;
    clickSnapshot(0);
    QLineEdit *name = field("Name");
    ASSERT_NE(name, nullptr);
    // Each Return commits one typed name as its own step, without the field losing focus.
    for (int i = 1; i <= steps; ++i) {
        name->selectAll();
        QTest::keyClicks(name, QString::number(i));
        QTest::keyClick(name, Qt::Key_Return);
    }
    // The steps beyond the limit push out the oldest ones, so the count stays at the limit.
    EXPECT_EQ(stack().count(), TEditHistory::StepLimit);
    Sheets().ActiveSheet->setFocus();
    // Three more undos than steps are kept; the extra ones find nothing to undo.
    for (int i = 0; i < TEditHistory::StepLimit + 3; ++i)
        undo();
    // The oldest five steps are gone: the name stays at the fifth.
    EXPECT_EQ(instrument(0)->Denom, "5");
}

TEST_F(Undo, RunModeLeavesTheHistoryAlone)
{
    // The deletion is made in edit mode; then the undo on tab 0, the run mode tab, must leave it
    // standing, and the undo back on tab 1 restores it.
    clickSnapshot(0);
    press(Qt::Key_Delete);
    form->TabBar()->SetItemIndex(0);
    undo();
    EXPECT_EQ(sheet(0)->Instruments.size(), 1u);
    form->TabBar()->SetItemIndex(1);
    undo();
    EXPECT_EQ(sheet(0)->Instruments.size(), 2u);
}

// The guide's picture: the edit page's undo buttons beside a sheet where a deleted
// instrument came back, marked. Taken only on request (ZD_DOC_PICTURES=<folder>).
TEST_F(Undo, GuidePicture)
{
    // Skipped unless the variable names a folder; the picture is written there as editor-undo.png.
    const char *dir = std::getenv("ZD_DOC_PICTURES");
    if (!dir)
        GTEST_SKIP() << "ZD_DOC_PICTURES not set";
    clickSnapshot(0);
    press(Qt::Key_Delete);
    undo();
    QCoreApplication::processEvents();
    const QString file = QString::fromUtf8(dir) + QStringLiteral("/editor-undo.png");
    // Grabs the window's top-left 560 by 330 pixels, which take in the undo buttons and the
    // restored, marked instrument.
    ASSERT_TRUE(form->grab(QRect(0, 0, 560, 330)).save(file));
}
