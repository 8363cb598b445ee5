// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollArea>
#include <functional>
#include <memory>
#include <vector>

#include "sheets/uSheetBckgnd.h"

class QKeyEvent;
class TFLSet;
class TSheet;
class TZDElement;

// The surface a sheet scrolls: it paints the background and carries the instruments.
class TSheetSurface final : public QWidget
{
    Q_OBJECT
public:
    explicit TSheetSurface(TSheet *sheet);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRangeUpdate();
    TSheet *m_sheet;
    bool m_rangeUpdatePending = false;
};

// One sheet: a scrollable drawing surface with its instruments and background.
class TSheet final : public QScrollArea
{
    Q_OBJECT
public:
    explicit TSheet(QWidget *owner);
    ~TSheet() override;

    // Where instruments live (their parent widget).
    QWidget *Surface() const { return m_surface; }
    // Repaints the background in run and edit mode.
    void Repaint();
    // Lets the surface grow so that every instrument can be scrolled to.
    void UpdateScrollRange();

    QWidget *EditPanel = nullptr;
    std::vector<TZDElement *> Instruments;
    std::unique_ptr<TSheetBckgnd> Background;

    // Class-level operations on the global sheet state.
    static void InitFirstSheet();
    static void NewSheet();
    static void SheetChange();
    static void SheetDelete(int delIndex);
    static void SheetMove(int a, int b);
    static void DeleteInstruments(TSheet *sheet);
    static int IndexOfSheetHolding(const TZDElement *el);
    static void ForAllInstruments(const std::function<void(TZDElement *)> &op);
    static void EnterRunLook();
    static void EnterEditLook();
    static TSheet *SheetForLoad();
    // A project is built into hidden sheets, and the active one is shown once at the
    // end: each instrument shown into a shown sheet makes Qt walk its siblings, so a
    // crowded sheet would load in quadratic time.
    static void BeginLoad();
    static void EndLoad();
    // A new project: one sheet, empty, with default background.
    static void ResetToOneSheet();
    // The ZDSHEET record, registered once.
    static void InitRecord();
    static TFLSet *RecordSet();

private:
    TSheetSurface *m_surface = nullptr;
};

// The sheets of the program run.
struct TSheetState
{
    std::vector<TSheet *> SheetList;
    TSheet *ActiveSheet = nullptr;
    bool ReuseFirstSheet = false;
    // Between BeginLoad and EndLoad: a sheet made active stays hidden.
    bool Loading = false;
    // Owned by edit mode; read here.
    bool EditMode = false;
};
TSheetState &Sheets();

// What the sheets need from edit mode, which builds on them in this layer. Start-up
// builds the first sheet before edit mode exists: until edit mode is given to the
// run-sheet form, sheets have no overlay and switching the look only sets the flag.
class ISheetEditing
{
public:
    virtual ~ISheetEditing() = default;
    // The edit overlay of a new sheet.
    virtual QWidget *CreateEditPanel(TSheet *sheet) = 0;
    virtual void RefreshSnapshots(TSheet *sheet) = 0;
    // Switches edit mode on or off for every sheet (sets Sheets().EditMode).
    virtual void SetEditMode(bool on) = 0;
    // Edit mode's keyboard handler; true when it consumed the key.
    virtual bool EditKeyDown(QKeyEvent *event) = 0;
    virtual void UnmarkAll() = 0;
    // The instrument context menu, for the instrument it was opened on.
    virtual void ToFront() = 0;
    virtual void ToBack() = 0;
    virtual void Copy() = 0;
    virtual void Delete() = 0;
    // Pastes, at the point the empty-sheet menu was opened or where the clipboard
    // puts it; false when edit mode leaves pasting to the clipboard alone.
    virtual bool Paste(bool atMenuPoint)
    {
        (void)atMenuPoint;
        return false;
    }
};

// Copying and pasting instruments. Not given to the run-sheet form while copy and
// paste are not built; the commands then do nothing.
class IInstrumentClipboard
{
public:
    virtual ~IInstrumentClipboard() = default;
    virtual void CopyElement(TZDElement *el) = 0;
    // Pastes onto the active sheet; the duplicate, or null.
    virtual TZDElement *PasteElement() = 0;
};
