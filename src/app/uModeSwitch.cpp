// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uModeSwitch.h"

#include "app/uMain.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "ports/uInterfaceSheet.h"
#include "properties/uPropertyForm.h"
#include "sheets/uChannelTable.h"
#include "sheets/uEditMode.h"
#include "views/uConsoleSheet.h"
#include "views/uTermSheet.h"

namespace {
// The port boxes drop the colours of the last connect attempt.
void hideStatusAll()
{
    if (IHubPorts *ports = Terminal().Links().Ports)
        ports->HideStatusAll();
}
} // namespace

void TModeSwitch::hidePanels()
{
    if (m_parts.Properties)
        m_parts.Properties->HideListing();
    if (m_parts.ChannelTable)
        m_parts.ChannelTable->HideTable();
}

void TModeSwitch::ModeChange(int index)
{
    // Indices outside 0..4 are ignored, so a tab beyond the five modes leaves the work area,
    // panels and sheets as they were.
    if (index < 0 || index > 4)
        return;
    TMainForm *form = m_parts.Form;
    // The lambda skips showing a view when no form was given, but the mode's other steps still
    // run.
    auto show = [form](TWorkView view) {
        if (form)
            form->ShowView(view);
    };
    switch (index) {
    case 0:
        hidePanels();
        show(TWorkView::RunSheet);
        EnterSheetRunMode();
        hideStatusAll();
        break;
    // Edit mode is the only mode that does not call hidePanels, so the property listing and
    // channel table stay as they were while the sheet is edited.
    case 1:
        show(TWorkView::RunSheet);
        EnterSheetEditMode();
        hideStatusAll();
        break;
    case 2:
        hidePanels();
        show(TWorkView::Console);
        if (m_parts.Console)
            m_parts.Console->ScrollToEnd();
        // Console and terminal modes both call CompileAll on entry. Run, edit and interface modes
        // do not.
        DynaFunctionManager().CompileAll();
        hideStatusAll();
        break;
    case 3:
        hidePanels();
        show(TWorkView::Terminal);
        DynaFunctionManager().CompileAll();
        hideStatusAll();
        // The terminal's port choice is rebuilt only after the port boxes have dropped their
        // status colours.
        if (m_parts.Term)
            m_parts.Term->RebuildPortChoice();
        break;
    case 4:
        hidePanels();
        // The boxes are drawn anew before the page shows; the page renews its
        // address lists itself when it is shown.
        if (m_parts.Interface)
            m_parts.Interface->PageShown();
        show(TWorkView::Interface);
        break;
    }
}
