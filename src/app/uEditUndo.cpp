// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uEditUndo.h"

#include <QUndoStack>

#include "app/uMain.h"
#include "files/uFileHandling.h"
#include "instruments/uZDControls.h"
#include "sheets/uSheet.h"

// Both pending changes are cleared first, so only the kind of object touched now is recorded. A
// TZDElement starts an instrument change and a TSheet starts a sheet change; any other object
// starts neither, and its change leaves no step. Touch receives the object before it is changed.
void TPropertyHistory::BeforeChange(QObject *object)
{
    m_instrument.reset();
    m_sheet.reset();
    if (auto *el = qobject_cast<TZDElement *>(object)) {
        m_instrument.emplace(QString());
        m_instrument->Touch(el);
    } else if (auto *sheet = qobject_cast<TSheet *>(object)) {
        m_sheet.emplace(QString());
        m_sheet->Touch(sheet);
    }
}

// The object argument is not used. What was touched in BeforeChange is named by what and
// committed. Both are then cleared, so an AfterChange without a new BeforeChange commits nothing.
void TPropertyHistory::AfterChange(QObject *, const QString &what)
{
    if (m_instrument) {
        m_instrument->SetName(what);
        m_instrument->Commit();
    }
    if (m_sheet) {
        m_sheet->SetName(what);
        m_sheet->Commit();
    }
    m_instrument.reset();
    m_sheet.reset();
}

void WireEditHistory(TMainForm &form, TEditHistory &history, TFileHandling &files)
{
    // Changes are made in edit mode only, and only there are they taken back.
    QObject::connect(&form, &TMainForm::UndoClick, &history, [&history] {
        if (Sheets().EditMode)
            history.Undo();
    });
    QObject::connect(&form, &TMainForm::RedoClick, &history, [&history] {
        if (Sheets().EditMode)
            history.Redo();
    });
    // show passes the stack's undo and redo availability and texts to the window. It runs on index
    // and clean changes, and once at the end so the commands are right before the first edit.
    QUndoStack &stack = history.Stack();
    const auto show = [&form, &stack] {
        form.ShowUndoState(stack.canUndo(), stack.undoText(), stack.canRedo(), stack.redoText());
    };
    QObject::connect(&stack, &QUndoStack::indexChanged, &form, show);
    QObject::connect(&stack, &QUndoStack::cleanChanged, &form, show);
    // A replaced project clears the history, so undo cannot reach into the project shown before; a
    // save marks the current state clean.
    QObject::connect(&files, &TFileHandling::ProjectReplaced, &history, &TEditHistory::Clear);
    QObject::connect(&files, &TFileHandling::ProjectSaved, &history, &TEditHistory::MarkClean);
    show();
}
