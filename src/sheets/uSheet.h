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
    // Owned by edit mode; read here.
    bool EditMode = false;
};
TSheetState &Sheets();

// What the sheets need from edit mode and copy and paste, which sit beside them in
// this layer; edit mode installs its part. Unset hooks do nothing.
struct TSheetHooks
{
    std::function<void()> UnmarkAll;
    // Edit mode's overlay for a new sheet, and its snapshots refreshed.
    std::function<QWidget *(TSheet *)> CreateEditPanel;
    std::function<void(TSheet *)> RefreshSnapshots;
    // Switches edit mode on or off for every sheet (sets Sheets().EditMode).
    std::function<void(bool)> SetEditMode;
    // Edit mode's keyboard handler; true when it consumed the key.
    std::function<bool(QKeyEvent *)> EditKeyDown;
    // The commands of the instrument and sheet context menus.
    std::function<void()> ToFront, ToBack, Copy, Paste, Delete;
};
TSheetHooks &SheetHooks();
