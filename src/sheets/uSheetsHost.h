// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TZDElement;

// The work views the main window switches between.
enum TModeView : int { wvSheets = 0, wvConsole = 2, wvTerminal = 3, wvInterface = 4 };

// What the sheets, edit mode and the mode switch need from the main window, its views,
// its side panels and the file handling, which all sit above the sheets. Start-up
// installs it before the first mode tab is selected.
class ISheetsHost
{
public:
    virtual ~ISheetsHost() = default;
    // Shows one work view (run-sheet form, console, terminal or interface page) and
    // hides the others.
    virtual void ShowWorkView(TModeView view) = 0;
    // The instrument's listing in the property panel; hiding closes the panel.
    virtual void ShowListing(TZDElement *el) = 0;
    virtual void HideListing() = 0;
    virtual void HideChannelTable() = 0;
    virtual void ScrollConsoleToEnd() = 0;
    virtual void RebuildTerminalPorts() = 0;
    // The interface page: its port boxes before it is shown, its address lists after.
    virtual void RedrawPortBoxes() = 0;
    virtual void UpdateAddressLists() = 0;
    // Ctrl+S and Ctrl+O on a sheet.
    virtual void SaveProject() = 0;
    virtual void OpenProject() = 0;
};

void SetSheetsHost(ISheetsHost *host);
// The installed host. Asking before one is installed is a wiring fault, reported at
// once in a debug build; a release build then skips the call.
ISheetsHost *SheetsHost();
