// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "properties/uPropertyEditor.h"
#include "sheets/uEditHistory.h"

class TFileHandling;
class TMainForm;

// Changes committed in the property panel as steps of the edit history: an
// instrument's field, or a sheet's background.
class TPropertyHistory final : public IPropertyHistory
{
public:
    void BeforeChange(QObject *object) override;
    void AfterChange(QObject *object, const QString &what) override;

private:
    std::optional<TInstrumentChange> m_instrument;
    std::optional<TSheetChange> m_sheet;
};

// Connects the window's undo and redo commands to the history, shows the history's
// state on them, and starts the history afresh when another project is shown.
void WireEditHistory(TMainForm &form, TEditHistory &history, TFileHandling &files);
