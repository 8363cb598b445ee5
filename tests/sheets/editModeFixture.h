// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sheet area with edit mode installed, for the tests of edit mode and of what
// builds on it (copy and paste, the channel table).

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <string>
#include <vector>

#include "instruments/uZDNumericDisp.h"
#include "sheets/uEditMode.h"
#include "sheetTestUtil.h"

// The sheet area with edit mode given to its form, and a recorder of what the property
// panel and the channel table were asked.
class EditModeTest : public SheetTest
{
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        InitEditMode(*form);
        TZDNumericDisp::InitRecord();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu *>(w))
                w->hide();
        SheetTest::TearDown();
        SetZDEditHooks(nullptr);
        EditState() = TEditState{};
    }

    TZDElement *display(int x, int y, const std::string &source = "#1")
    {
        TZDElement *el = TZDNumericDisp::CreateOnActiveSheet();
        el->SetSource(source);
        el->SetLeft(x);
        el->SetTop(y);
        return el;
    }
    static TEditComp *comp(TZDElement *el) { return qobject_cast<TEditComp *>(el->EditComp); }
    static TEditPanel *panel()
    {
        return qobject_cast<TEditPanel *>(Sheets().ActiveSheet->EditPanel);
    }
    void edit() { EnterSheetEditMode(); }

    void click(TZDElement *el, Qt::KeyboardModifiers mods = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        TEditComp *c = comp(el);
        QTest::mousePress(c, button, mods, QPoint(5, 5));
        QTest::mouseRelease(c, button, mods, QPoint(5, 5));
    }
    // Presses on the snapshot at (5, 5), moves the pointer by (dx, dy) in steps and,
    // unless `release` is false, releases it there.
    void drag(TZDElement *el, int dx, int dy, Qt::KeyboardModifiers mods = {},
              bool release = true)
    {
        TEditComp *c = comp(el);
        const QPoint start = c->pos() + QPoint(5, 5);
        QTest::mousePress(c, Qt::LeftButton, mods, QPoint(5, 5));
        for (int step = 1; step <= 2; ++step) {
            const QPoint to = start + QPoint(dx * step / 2, dy * step / 2);
            QTest::mouseEvent(QTest::MouseMove, c, Qt::NoButton, mods, to - c->pos());
        }
        if (release)
            QTest::mouseRelease(c, Qt::LeftButton, mods, start + QPoint(dx, dy) - c->pos());
    }
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(Sheets().ActiveSheet, static_cast<Qt::Key>(k), mods);
    }
    static std::vector<QWidget *> frames()
    {
        std::vector<QWidget *> out;
        for (const QPointer<TMarkFrame> &f : EditState().MarkFrames)
            out.push_back(f.data());
        return out;
    }
    static QAction *action(QMenu *menu, const char *text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        return nullptr;
    }

    TZDElement *&shownListing = host.shownListing;
    int &listingShows = host.listingShows;
    int &listingHides = host.listingHides;
    int &tableHides = host.tableHides;
};
