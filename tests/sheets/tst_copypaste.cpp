// SPDX-License-Identifier: GPL-3.0-or-later
// Copying and pasting instruments in edit mode through the system clipboard, with the
// keys and the context menu a user operates.

#include <QClipboard>
#include <QMimeData>

#include "editModeFixture.h"
#include "sheets/uCopyPaste.h"

namespace {

class CopyPasteTest : public EditModeTest
{
protected:
    void SetUp() override
    {
        EditModeTest::SetUp();
        form->SetClipboard(&copyPaste);
        QApplication::clipboard()->clear();
        edit();
    }
    // A numeric display with its own name, formula and decimals.
    TZDElement *original()
    {
        TZDElement *el = display(120, 80, "#5*2");
        el->SetDenom("Druck");
        static_cast<TZDNumericDisp *>(el)->SetDecimals(3);
        return el;
    }
    void copy(TZDElement *el)
    {
        UnmarkAll();
        click(el);
        key(Qt::Key_C, Qt::ControlModifier);
    }
    void paste() { key(Qt::Key_V, Qt::ControlModifier); }
    static size_t count() { return Sheets().ActiveSheet->Instruments.size(); }

    TCopyPaste copyPaste;
};

TEST_F(CopyPasteTest, PasteOnAnotherSheetMakesADuplicateAtTheOrigin)
{
    TZDElement *el = original();
    copy(el);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(TCopyPaste::ClipboardFormat));
    menu(0, &TTabLeiste::NewSheetClick);
    strip().SelectTab(1);
    ASSERT_EQ(count(), 0u);

    paste();
    ASSERT_EQ(count(), 1u);
    auto *dup = static_cast<TZDNumericDisp *>(Sheets().ActiveSheet->Instruments[0]);
    EXPECT_NE(dup, el);
    EXPECT_EQ(dup->Denom, "Druck");
    EXPECT_EQ(dup->Source, "#5*2");
    EXPECT_EQ(dup->Decimals, 3);
    EXPECT_EQ(dup->size(), el->size());
    EXPECT_EQ(dup->pos(), QPoint(0, 0));
    ASSERT_NE(comp(dup), nullptr); // a normal instrument of edit mode, marked alone
    ASSERT_EQ(EditState().QtyMarked(), 1);
    EXPECT_EQ(EditState().Marked[0], comp(dup));

    // Pasting does not use the copy up: a second paste lies on the first.
    paste();
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(Sheets().ActiveSheet->Instruments[1]->pos(), QPoint(0, 0));
}

TEST_F(CopyPasteTest, TheContextMenuCopiesAndPastes)
{
    TZDElement *el = original();
    click(el, {}, Qt::RightButton);
    form->PopupMenu1->hide();
    action(form->PopupMenu1, "Kopieren")->trigger();
    action(form->PopupMenu1, "Einfügen")->trigger();
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(Sheets().ActiveSheet->Instruments[1]->Denom, "Druck");
    // The empty sheet's menu pastes too.
    action(form->PopupMenu2, "Einfügen")->trigger();
    EXPECT_EQ(count(), 3u);
}

TEST_F(CopyPasteTest, ClipboardThatNamesNoLiveInstrumentPastesNothing)
{
    QPointer<TZDElement> el = original();
    copy(el);
    const QByteArray good = copyPaste.Stream.Data;
    auto put = [](const QByteArray &bytes) {
        auto *data = new QMimeData;
        data->setData(TCopyPaste::ClipboardFormat, bytes);
        QApplication::clipboard()->setMimeData(data);
    };
    const QByteArray token = good.left(good.indexOf(' '));
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"fewer bytes than a reference", QByteArray("\x01\x02\x03", 3)},
        {"garbage", QByteArray("0123456789abcdef 1\xff")},
        {"another run", QByteArray("0123456789abcdef0123456789abcdef 1")},
        {"an older copy of this run", token + " 999"},
        {"a number that is no number", token + " x1"},
    };
    for (const auto &[what, bytes] : cases) {
        put(bytes);
        paste();
        EXPECT_EQ(count(), 1u) << what;
    }
    // Text on the clipboard is no instrument either.
    QApplication::clipboard()->setText(QString::fromLatin1(good));
    paste();
    EXPECT_EQ(count(), 1u);

    // A copied instrument that was deleted since is not pasted.
    put(good);
    click(el);
    key(Qt::Key_Delete);
    ASSERT_TRUE(el.isNull());
    paste();
    EXPECT_EQ(count(), 0u);
}

TEST_F(CopyPasteTest, AfterARestartTheOldCopyPastesNothing)
{
    copy(original());
    // A new run has a new clipboard object with its own token.
    TCopyPaste nextRun;
    form->SetClipboard(&nextRun);
    paste();
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(nextRun.LastPasted(), nullptr);
}

TEST_F(CopyPasteTest, CtrlCWithNothingMarkedLeavesTheClipboard)
{
    original();
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
    UnmarkAll();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "vorher");
}

} // namespace
