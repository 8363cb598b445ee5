#pragma once

// Shared pieces of the sheet tests: the real sheet area built as at start-up.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "formula/UCalculate.h"
#include "core/uFrames.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "core/uTerminal.h"
#include "instruments/uZDControls.h"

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
        SheetHooks() = TSheetHooks{};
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

    std::unique_ptr<QWidget> area;
    TRunSheet *form = nullptr;
};
