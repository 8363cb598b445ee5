// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sheets/uSheetsHost.h"

// The mode switch: the change handler of the main window's five mode tabs
// (0 run, 1 edit, 2 console, 3 terminal, 4 interface).
class TSheetSelect final
{
public:
    void ModeChange(int index);
};
TSheetSelect &SheetSelect();

// Installs edit mode.
void InitSheetSelect();
