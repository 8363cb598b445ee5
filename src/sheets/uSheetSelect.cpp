// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uSheetSelect.h"

#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "instruments/uZDControls.h"
#include "sheets/uEditMode.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace {
// Does nothing while the terminal has no ports link; otherwise it asks the ports to hide all their
// status displays.
void hideStatusAll()
{
    if (IHubPorts *ports = Terminal().Links().Ports)
        ports->HideStatusAll();
}

// Skipped while no tab strip exists, because TabLeiste() returns null until start-up has built
// one. "on" decides whether a right-click on a sheet tab opens the context menu.
void setTabMenu(bool on)
{
    if (TTabLeiste *strip = TabLeiste())
        strip->PopupEnabled = on;
}
} // namespace

TSheetSelect &SheetSelect()
{
    // A function-local static, so one instance is built on the first call and shared by all later
    // calls.
    static TSheetSelect select;
    return select;
}

void TSheetSelect::ModeChange(int index)
{
    // An index outside 0 to 4 is ignored. So is a call made while no host is installed, which
    // SheetsHost() returns as null in a release build.
    if (index < 0 || index > 4)
        return;
    ISheetsHost *h = SheetsHost();
    if (!h)
        return;
    TDynaFunctionManager &formulas = DynaFunctionManager();
    auto hidePanels = [h] {
        h->HideListing();
        h->HideChannelTable();
    };
    switch (index) {
    case 0:
        hidePanels();
        h->ShowWorkView(wvSheets);
        TSheet::EnterRunLook();
        SetHiddenInstrumentsVisible(false);
        // Run mode compiles all formulas before showing their compile state, so the states shown
        // come from this compile.
        formulas.CompileAll();
        ShowCompileStateAll();
        hideStatusAll();
        setTabMenu(false);
        break;
    case 1:
        // Editing a live set-up is never allowed: the hub goes offline first.
        Terminal().Disconnect();
        HideCompileStateAll();
        h->ShowWorkView(wvSheets);
        SetHiddenInstrumentsVisible(true);
        TSheet::EnterEditLook();
        hideStatusAll();
        setTabMenu(true);
        break;
    case 2:
        hidePanels();
        h->ShowWorkView(wvConsole);
        h->ScrollConsoleToEnd();
        formulas.CompileAll();
        hideStatusAll();
        break;
    case 3:
        hidePanels();
        h->ShowWorkView(wvTerminal);
        formulas.CompileAll();
        hideStatusAll();
        h->RebuildTerminalPorts();
        break;
    case 4:
        hidePanels();
        // The port boxes are redrawn before the interface view is shown and the address lists are
        // filled after it.
        h->RedrawPortBoxes();
        h->ShowWorkView(wvInterface);
        h->UpdateAddressLists();
        break;
    }
}

void InitSheetSelect()
{
    InitEditMode();
}
