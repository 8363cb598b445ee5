#include "sheets/uSheetSelect.h"

#include "formula/UCalculate.h"
#include "sheets/uEditMode.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"
#include "core/uTerminal.h"
#include "instruments/uZDControls.h"

namespace {
void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

void showView(TModeView view)
{
    if (SheetSelectHooks().ShowWorkView)
        SheetSelectHooks().ShowWorkView(view);
}

void hideStatusAll()
{
    if (IHubPorts *ports = Terminal().Links().Ports)
        ports->HideStatusAll();
}

void setTabMenu(bool on)
{
    if (TTabLeiste *strip = TabLeiste())
        strip->PopupEnabled = on;
}

void hidePanels()
{
    call(SheetSelectHooks().HideListing);
    call(SheetSelectHooks().HideChannelTable);
}
} // namespace

TSheetSelectHooks &SheetSelectHooks()
{
    static TSheetSelectHooks hooks;
    return hooks;
}

TSheetSelect &SheetSelect()
{
    static TSheetSelect select;
    return select;
}

void TSheetSelect::ModeChange(int index)
{
    TSheetSelectHooks &h = SheetSelectHooks();
    if (index < 0 || index > 4)
        return;
    if (h.ShowRibbonPage)
        h.ShowRibbonPage(index);
    TDynaFunctionManager &formulas = DynaFunctionManager();
    switch (index) {
    case 0:
        hidePanels();
        showView(wvSheets);
        TSheet::EnterRunLook();
        SetHiddenInstrumentsVisible(false);
        formulas.CompileAll();
        ShowCompileStateAll();
        hideStatusAll();
        setTabMenu(false);
        break;
    case 1:
        // Editing a live set-up is never allowed: the hub goes offline first.
        Terminal().Disconnect();
        HideCompileStateAll();
        showView(wvSheets);
        SetHiddenInstrumentsVisible(true);
        TSheet::EnterEditLook();
        hideStatusAll();
        setTabMenu(true);
        break;
    case 2:
        hidePanels();
        showView(wvConsole);
        call(h.ScrollConsoleToEnd);
        formulas.CompileAll();
        hideStatusAll();
        break;
    case 3:
        hidePanels();
        showView(wvTerminal);
        formulas.CompileAll();
        hideStatusAll();
        call(h.RebuildTerminalPorts);
        break;
    case 4:
        hidePanels();
        call(h.RedrawPortBoxes);
        showView(wvInterface);
        call(h.UpdateAddressLists);
        break;
    }
}

void InitSheetSelect()
{
    InitEditMode();
    TEditModeHooks &e = EditModeHooks();
    e.ShowListing = [](TZDElement *el) {
        if (SheetSelectHooks().ShowListing)
            SheetSelectHooks().ShowListing(el);
    };
    e.HideListing = [] { call(SheetSelectHooks().HideListing); };
    e.HideChannelTable = [] { call(SheetSelectHooks().HideChannelTable); };
}
