// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "sheets/uEditGeometry.h"

class QKeyEvent;
class TSheet;
class TSheetBckgnd;
class TZDElement;
class TEditComp;
class TRunSheet;

// The overlay that covers a sheet in edit mode: it paints the sheet's edit colour and
// picture and carries one snapshot per instrument, so the instruments get no input.
class TEditPanel final : public QFrame
{
    Q_OBJECT
public:
    explicit TEditPanel(TSheet *sheet);
    ~TEditPanel() override;

    // Renews every snapshot of this panel from its instrument.
    void RefreshComps();

    TSheet *Sheet = nullptr;
    std::vector<TEditComp *> Comps; // not owning
    TSheetBckgnd *Background = nullptr;

    // The alignment guides of the drag in progress (panel coordinates), and the
    // rubber band; drawn above the snapshots.
    void ShowGuides(std::optional<int> x, std::optional<int> y);
    void ShowBand(const QRect &band);
    std::optional<int> GuideX;
    std::optional<int> GuideY;
    QRect Band;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showTopLayer();

    QWidget *m_topLayer = nullptr;
    bool m_bandPressed = false;
    QPoint m_bandStart;
    Qt::KeyboardModifiers m_bandModifiers;
};

// The picture of one instrument on the edit overlay; the user marks and drags it.
class TEditComp final : public QWidget
{
    Q_OBJECT
public:
    TEditComp(TZDElement *instrument, TEditPanel *panel);
    ~TEditComp() override;

    // Takes the instrument's bounds and paints its current look again.
    void RefreshComp();
    // The picture of the instrument as it looks now, taken if it went stale.
    const QPixmap &Snapshot();

    TZDElement *Instrument = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<TEditPanel> m_panel;
    QPixmap m_picture;
    bool m_pictureStale = false; // taken at the next paint
};

// The ring drawn around a marked snapshot.
class TMarkFrame final : public QWidget
{
    Q_OBJECT
public:
    explicit TMarkFrame(QWidget *parent);
    // Places the ring 3 pixels outside `comp` and reshapes it.
    void Follow(const TEditComp *comp);
};

// One of the eight squares around a single marked snapshot; dragging it resizes the
// instrument on the sides it sits on.
class TResizeHandle final : public QWidget
{
    Q_OBJECT
public:
    enum TEdge { EdgeLeft = 1, EdgeRight = 2, EdgeTop = 4, EdgeBottom = 8 };
    static constexpr int Size = 7;
    static constexpr int MinSize = 8; // the smallest snapshot a resize leaves

    TResizeHandle(int edges, QWidget *panel);
    // Sits on the side or corner of `bounds` it stands for.
    void Follow(const QRect &bounds);
    int Edges() const { return m_edges; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_edges;
    int m_active = 0; // the sides the drag in progress moves
    QPointer<TEditComp> m_comp;
    QRect m_start;
    QPoint m_pressAt;
    bool m_dragging = false;
};

// The colour of the alignment guides and the rubber band.
QColor EditGuideColor();

// The edit state of the program run: the marks and the drag in progress.
struct TEditState
{
    static constexpr int MaxMarked = 100;
    std::vector<TEditComp *> Marked;
    std::vector<QPointer<TMarkFrame>> MarkFrames; // parallel to Marked
    bool DragLeft = false;
    bool DragRight = false;
    int DragStartX = 0;
    int DragStartY = 0;
    int DragDX = 0;
    int DragDY = 0;
    bool DragMoved = false;
    QPointer<TEditComp> ContextComp;
    // Where the empty-sheet menu was opened, in the coordinates of its sheet.
    QPoint MenuPoint;
    std::vector<QPointer<TResizeHandle>> Handles;
    // The grid of edit mode: drawn on the overlay and snapped to while dragging.
    bool GridOn = false;
    int GridSize = 10;

    int QtyMarked() const { return static_cast<int>(Marked.size()); }
};
TEditState &EditState();


bool EditMode();
void SetEditMode(bool on);
void Mark(TEditComp *comp);
void MarkInstrument(TZDElement *el);
void UnmarkAll();
void UpdateMarks();
void DeleteMarkedInstruments();
// Marks every instrument of the active sheet, up to the limit of marks; edit mode only.
void MarkAllOnActiveSheet();
// Z-order commands of the instrument context menu; they act on ContextComp.
void MenuItem_ToFrontClick();
void MenuItem_ToBackClick();
// The edit-mode keyboard handler; true when the key was consumed.
bool EditKeyDown(QKeyEvent *event);
// Rounds a position down to the 10-pixel grid, truncating towards zero.
int GridDown(int value);

// The grid of edit mode; the size is clamped to 2..200.
static constexpr int MinGridSize = 2;
static constexpr int MaxGridSize = 200;
void SetEditGrid(bool on, int size);

// Arranges the marked instruments as one undo step; needs ArrangeMinimum marks.
void ArrangeMarked(TArrange kind);
// Pastes the instrument on the clipboard as one undo step, with its top-left at
// `at` (sheet coordinates) when given, and marks it. Null when nothing was pasted.
TZDElement *PasteInstrument(std::optional<QPoint> at);
// Puts a new instrument on the first free spot of the visible part of its sheet,
// as one undo step, marks it and shows its listing.
void PlaceNewInstrument(TZDElement *el);

// Gives edit mode to the run-sheet form and the instruments' hooks; sheets built
// before get their overlay and snapshots now.
void InitEditMode(TRunSheet &form);

// The sheets' part of the mode switch. Entering edit mode takes the hub offline
// (a live set-up is never edited), hides the compile state, shows the hidden
// instruments, gives every sheet its edit look and offers the tab strip's menu.
// Entering run mode gives the run look, hides the hidden instruments, compiles every
// formula, shows the compile state and withdraws the tab strip's menu.
void EnterSheetEditMode();
void EnterSheetRunMode();
