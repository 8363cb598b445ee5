#pragma once

#include <functional>

class TZDElement;

// The work views the main window switches between.
enum TModeView : int { wvSheets = 0, wvConsole = 2, wvTerminal = 3, wvInterface = 4 };

// What the mode switch needs from the main window, the views and the property panel,
// which sit above the sheets. Unset hooks do nothing.
struct TSheetSelectHooks
{
    // Shows the ribbon page of the mode tab `index`.
    std::function<void(int index)> ShowRibbonPage;
    // Shows one work view (run-sheet form, console, terminal or interface page) and
    // hides the others.
    std::function<void(TModeView view)> ShowWorkView;
    // The marked instrument's listing in the property panel, or none.
    std::function<void(TZDElement *)> ShowListing;
    std::function<void()> HideListing;
    std::function<void()> HideChannelTable;
    // Console: scroll its text to the end. Terminal: rebuild the port choice.
    // Interface: redraw the port boxes / update the address lists.
    std::function<void()> ScrollConsoleToEnd;
    std::function<void()> RebuildTerminalPorts;
    std::function<void()> RedrawPortBoxes;
    std::function<void()> UpdateAddressLists;
};
TSheetSelectHooks &SheetSelectHooks();

// The mode switch: the change handler of the main window's five mode tabs
// (0 run, 1 edit, 2 console, 3 terminal, 4 interface).
class TSheetSelect final
{
public:
    void ModeChange(int index);
};
TSheetSelect &SheetSelect();

// Installs edit mode and routes its listing hooks through the mode switch's hooks.
void InitSheetSelect();
