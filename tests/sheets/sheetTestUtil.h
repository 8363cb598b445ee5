// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared pieces of the sheet tests: the real sheet area built as at start-up.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/uFrames.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uZDControls.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

inline bool WaitFor(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// Records what the sheets asked of the side panels and the file handling through the
// run-sheet form's signals.
struct TestSheetRequests
{
    void Watch(TRunSheet *form)
    {
        QObject::connect(form, &TRunSheet::ListingWanted, form, [this](TZDElement *el) {
            shownListing = el;
            ++listingShows;
        });
        QObject::connect(form, &TRunSheet::ListingHideWanted, form, [this] {
            shownListing = nullptr;
            ++listingHides;
        });
        QObject::connect(form, &TRunSheet::ChannelTableHideWanted, form, [this] { ++tableHides; });
    }

    TZDElement *shownListing = nullptr;
    int listingShows = 0;
    int listingHides = 0;
    int tableHides = 0;
};

// Records what was copied and how often pasting was asked for.
struct TestClipboard final : IInstrumentClipboard
{
    void CopyElement(TZDElement *el) override { copied = el; }
    TZDElement *PasteElement() override
    {
        ++pastes;
        return nullptr;
    }

    TZDElement *copied = nullptr;
    int pastes = 0;
};

// Edit mode as far as the sheets see it: records the calls, keeps the flag.
struct TestSheetEditing final : ISheetEditing
{
    QWidget *CreateEditPanel(TSheet *) override { return nullptr; }
    void RefreshSnapshots(TSheet *sheet) override { refreshed.push_back(sheet); }
    void SetEditMode(bool on) override { Sheets().EditMode = on; }
    bool EditKeyDown(QKeyEvent *event) override
    {
        keys.push_back(event->key());
        return true;
    }
    void UnmarkAll() override { ++unmarked; }
    void ToFront() override {}
    void ToBack() override {}
    void Copy() override {}
    void Delete() override {}

    std::vector<TSheet *> refreshed;
    std::vector<int> keys;
    int unmarked = 0;
};

// The sheet area of a main window, with the run-sheet form, one sheet and the tab
// strip inside, and the hub wired to the formula manager and the instruments.
class SheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        area = std::make_unique<QWidget>();
        area->resize(800, 600);
        form = InitSheets(area.get());
        host.Watch(form);
        form->SetClipboard(&clipboard);
        area->show();
        TTerminal::TLinks links;
        links.Formulas = &DynaFunctionManager();
        links.Instruments = &ZDHubInstruments();
        Terminal().SetLinks(links);
    }
    void TearDown() override
    {
        Terminal().Disconnect();
        Terminal().SetLinks({});
        area.reset();
        QCoreApplication::processEvents();
    }

    TTabLeiste &strip() { return *TabLeiste(); }
    std::vector<TSheet *> &sheets() { return Sheets().SheetList; }
    // Runs a context menu command on the tab at index k.
    void menu(int k, void (TTabLeiste::*command)())
    {
        strip().ContextTab = strip().Tabs[static_cast<size_t>(k)];
        (strip().*command)();
    }

    TestSheetRequests host;
    TestClipboard clipboard;
    // Installed by the tests that look at the sheets' calls into edit mode.
    TestSheetEditing editing;
    std::unique_ptr<QWidget> area;
    TRunSheet *form = nullptr;
};
