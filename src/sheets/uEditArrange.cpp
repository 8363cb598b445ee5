// SPDX-License-Identifier: GPL-3.0-or-later
// Edit mode's resize handles, grid, arranging, pasting and placing of instruments.
#include "sheets/uEditMode.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "instruments/uListingDesc.h"
#include "instruments/uZDControls.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uEditGeometry.h"
#include "sheets/uEditHistory.h"
#include "sheets/uEditModeParts.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"

using namespace editmode;

// ---- resize handles --------------------------------------------------------------

TResizeHandle::TResizeHandle(int edges, QWidget *panel) : QWidget(panel), m_edges(edges)
{
    // Handles interactive resizing of a single marked instrument, plus the edit-mode commands that
    // arrange, paste and place instruments. A TResizeHandle sits on the edit panel at a corner or
    // side midpoint of the marked instrument. Pressing it records the start bounds. Dragging
    // recomputes only the active edges, snapping them to other instruments' lines and the grid,
    // and sets just the TEditComp's geometry. Releasing writes the bounds into the instrument
    // inside one undoable TInstrumentChange. The other commands follow the same order: open a
    // change, touch or add instruments, alter their geometry, commit, then refresh the marks and
    // the listing.
    const bool horz = edges & (EdgeLeft | EdgeRight);
    const bool vert = edges & (EdgeTop | EdgeBottom);
    // The top-left and bottom-right corners take the falling diagonal cursor; the other two
    // corners take the rising one.
    const bool falling = edges == (EdgeLeft | EdgeTop) || edges == (EdgeRight | EdgeBottom);
    setCursor(horz && vert ? (falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
              : horz       ? Qt::SizeHorCursor
                           : Qt::SizeVerCursor);
    resize(Size, Size);
}

void TResizeHandle::Follow(const QRect &bounds)
{
    // An edge flag puts the handle on that side; with no flag on an axis it sits at the middle.
    // For bounds (100, 50, 80, 40) with EdgeRight alone, this gives x 180 and y 70.
    const int x = m_edges & EdgeLeft    ? bounds.x()
                  : m_edges & EdgeRight ? bounds.x() + bounds.width()
                                        : bounds.x() + bounds.width() / 2;
    const int y = m_edges & EdgeTop      ? bounds.y()
                  : m_edges & EdgeBottom ? bounds.y() + bounds.height()
                                         : bounds.y() + bounds.height() / 2;
    // The handle is centred on that point, then moved one more pixel up and left.
    move(x - Size / 2 - 1, y - Size / 2 - 1);
}

void TResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(ZDColor(0x8F6A2A));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TResizeHandle::mousePressEvent(QMouseEvent *event)
{
    // The event is accepted even when it is ignored, so the press does not pass on to the panel
    // underneath.
    event->accept();
    const TEditState &st = EditState();
    // Resizing only works with exactly one marked instrument.
    if (!EditMode() || event->button() != Qt::LeftButton || st.QtyMarked() != 1)
        return;
    m_comp = st.Marked.front();
    m_start = m_comp->geometry();
    // A height the instrument sets itself is not dragged at all.
    m_active = m_edges;
    if (m_comp->Instrument && m_comp->Instrument->HeightFixed())
        m_active &= ~(EdgeTop | EdgeBottom);
    // Positions are kept in the panel's coordinates because the handle itself moves during the
    // drag.
    m_pressAt = mapToParent(event->position().toPoint());
    m_dragging = true;
}

void TResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    auto *panel = qobject_cast<TEditPanel *>(parentWidget());
    if (!m_dragging || !m_comp || !panel)
        return;
    const QPoint d = mapToParent(event->position().toPoint()) - m_pressAt;
    int left = m_start.x();
    int top = m_start.y();
    int right = m_start.x() + m_start.width(); // first column outside
    int bottom = m_start.y() + m_start.height();
    if (m_active & EdgeLeft)
        left += d.x();
    if (m_active & EdgeRight)
        right += d.x();
    if (m_active & EdgeTop)
        top += d.y();
    if (m_active & EdgeBottom)
        bottom += d.y();
    TSnapAxis sx;
    TSnapAxis sy;
    // Holding Alt turns snapping off for this move.
    if (!(event->modifiers() & Qt::AltModifier)) {
        // Only the sides that move snap, to the same lines a drag snaps to.
        std::vector<int> tx;
        std::vector<int> ty;
        for (const QRect &o : unmarkedBounds(panel)) {
            for (int v : SnapLinesX(o))
                tx.push_back(v);
            for (int v : SnapLinesY(o))
                ty.push_back(v);
        }
        // Only one edge per axis is tested: the left or top edge when it is active, else the
        // opposite one. The snap shift then moves just that edge.
        const std::vector<int> mx = {m_active & EdgeLeft ? left : right};
        const std::vector<int> my = {m_active & EdgeTop ? top : bottom};
        for (int v : GridLines(mx, gridStep()))
            tx.push_back(v);
        for (int v : GridLines(my, gridStep()))
            ty.push_back(v);
        // An axis with no active edge keeps its default TSnapAxis, and the guide shown for it
        // depends only on that default.
        if (m_active & (EdgeLeft | EdgeRight))
            sx = SnapAxis(mx, tx, 4);
        if (m_active & (EdgeTop | EdgeBottom))
            sy = SnapAxis(my, ty, 4);
        (m_active & EdgeLeft ? left : right) += sx.Shift;
        (m_active & EdgeTop ? top : bottom) += sy.Shift;
    }
    // A width below MinSize is pushed back from the side being dragged. The guide is dropped
    // because the edge no longer lies on the snap line.
    if (right - left < MinSize) {
        if (m_active & EdgeLeft)
            left = right - MinSize;
        else
            right = left + MinSize;
        sx = {};
    }
    if (bottom - top < MinSize) {
        if (m_active & EdgeTop)
            top = bottom - MinSize;
        else
            bottom = top + MinSize;
        sy = {};
    }
    const QRect r(left, top, right - left, bottom - top);
    m_comp->setGeometry(r);
    // The mark frames are hidden during the drag, while the handles follow the new rectangle at
    // once.
    for (const QPointer<TMarkFrame> &f : EditState().MarkFrames)
        if (f)
            f->hide();
    for (const QPointer<TResizeHandle> &h : EditState().Handles)
        if (h)
            h->Follow(r);
    panel->ShowGuides(sx.Snapped ? std::optional<int>(sx.Line) : std::nullopt,
                      sy.Snapped ? std::optional<int>(sy.Line) : std::nullopt);
}

void TResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragging)
        return;
    m_dragging = false;
    if (auto *panel = qobject_cast<TEditPanel *>(parentWidget()))
        panel->ShowGuides(std::nullopt, std::nullopt);
    TEditComp *comp = m_comp;
    if (!comp || !comp->Instrument)
        return;
    const QRect r = comp->geometry();
    TZDElement *el = comp->Instrument;
    // An undo step is opened only when the bounds really changed and edit mode is still on.
    if (r != el->geometry() && EditMode()) {
        TInstrumentChange change(QResStr("ueditmode.sundoresize", "Größe ändern"));
        change.Touch(el);
        // The instrument's own size rules have the last word; the snapshot takes
        // whatever size it kept.
        el->SetWidth(r.width());
        if (!el->HeightFixed())
            el->SetHeight(r.height());
        el->SetLeft(r.x());
        el->SetTop(r.y());
        change.Commit();
    }
    // The comp is refreshed from the instrument afterwards, so a size the instrument did not
    // accept shows as the instrument keeps it.
    comp->RefreshComp();
    UpdateMarks();
    ListingRefresh();
    focusActiveSheet();
}

// ---- grid, arranging, pasting, placing ---------------------------------------------

void SetEditGrid(bool on, int size)
{
    TEditState &st = EditState();
    st.GridOn = on;
    // A grid size outside MinGridSize..MaxGridSize is clamped rather than refused.
    st.GridSize = std::clamp(size, MinGridSize, MaxGridSize);
    // Each sheet's panel is repainted so that the grid change shows at once.
    for (TSheet *sheet : Sheets().SheetList)
        if (TEditPanel *p = panelOf(sheet))
            p->update();
}

void ArrangeMarked(TArrange kind)
{
    TEditState &st = EditState();
    // Nothing happens when fewer instruments are marked than the arrangement needs.
    if (!EditMode() || st.QtyMarked() < ArrangeMinimum(kind))
        return;
    std::vector<TZDElement *> els;
    std::vector<QRect> before;
    // els and before are filled in step and skip the same comps, so after[i] belongs to els[i].
    for (TEditComp *c : st.Marked)
        if (c->Instrument) {
            els.push_back(c->Instrument);
            before.push_back(c->Instrument->geometry());
        }
    const std::vector<QRect> after = Arrange(kind, before);
    TInstrumentChange change(QResStr("ueditmode.sundoarrange", "Anordnen"));
    // Every instrument is touched before the loop below alters any of them.
    for (TZDElement *el : els)
        change.Touch(el);
    for (size_t i = 0; i < els.size(); ++i) {
        TZDElement *el = els[i];
        const QRect &r = after[i];
        // Only values that differ are set, and a fixed height is left alone, as in a resize.
        if (r.width() != el->width())
            el->SetWidth(r.width());
        if (r.height() != el->height() && !el->HeightFixed())
            el->SetHeight(r.height());
        if (r.x() != el->x())
            el->SetLeft(r.x());
        if (r.y() != el->y())
            el->SetTop(r.y());
    }
    change.Commit();
    for (TEditComp *c : st.Marked)
        c->RefreshComp();
    UpdateMarks();
    ListingRefresh();
}

TZDElement *PasteInstrument(std::optional<QPoint> at)
{
    IInstrumentClipboard *board = clipboard();
    if (!board)
        return nullptr;
    // The change is opened before the paste so it covers the clone's creation; when nothing is
    // pasted, it is never committed.
    TInstrumentChange change(QResStr("ueditmode.sundopaste", "Einfügen"));
    TZDElement *el = board->PasteElement();
    if (!el)
        return nullptr;
    // Without a point, the clone keeps whatever position it came with.
    if (at) {
        el->SetLeft(at->x());
        el->SetTop(at->y());
    }
    change.Added(el);
    change.Commit();
    // The pasted instrument becomes the only marked one.
    UnmarkAll();
    MarkInstrument(el);
    return el;
}

void PlaceNewInstrument(TZDElement *el)
{
    TSheet *sheet = Sheets().ActiveSheet;
    if (!el || !sheet)
        return;
    QWidget *surface = sheet->Surface();
    QWidget *port = sheet->viewport();
    // The visible part of the sheet in surface coordinates is cut to the surface, so no spot
    // outside the surface is offered.
    QRect visible(surface->mapFrom(port, QPoint(0, 0)), port->size());
    visible &= surface->rect();
    std::vector<QRect> occupied;
    // el may already be in the sheet's list, so it is left out and does not block its own spot.
    for (TZDElement *other : sheet->Instruments)
        if (other != el)
            occupied.push_back(other->geometry());
    const QPoint at = FreeSpot(visible, el->size(), occupied);
    TInstrumentChange change(QResStr("ueditmode.sundoadd", "Hinzufügen"));
    el->SetLeft(at.x());
    el->SetTop(at.y());
    change.Added(el);
    change.Commit();
    // Outside edit mode the instrument is placed and recorded but not marked.
    if (!EditMode())
        return;
    UnmarkAll();
    MarkInstrument(el);
    // The channel table is hidden first, and then the new instrument's listing is requested.
    if (TRunSheet *form = RunSheet()) {
        hideChannelTable();
        emit form->ListingWanted(el);
    }
}

