// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TChannelTable;
class TConsoleSheet;
class TInterfaceSheet;
class TMainForm;
class TPropertyForm;
class TTerm;

// The mode switch: what choosing one of the main window's five mode tabs (0 run,
// 1 edit, 2 console, 3 terminal, 4 interface) does to the work area, the side panels,
// the sheets and the formulas. Parts left out are skipped.
class TModeSwitch final
{
public:
    struct TParts
    {
        TMainForm *Form = nullptr;
        TPropertyForm *Properties = nullptr;
        TChannelTable *ChannelTable = nullptr;
        TConsoleSheet *Console = nullptr;
        TTerm *Term = nullptr;
        TInterfaceSheet *Interface = nullptr;
    };

    explicit TModeSwitch(const TParts &parts) : m_parts(parts) {}

    void ModeChange(int index);

private:
    void hidePanels();
    TParts m_parts;
};
