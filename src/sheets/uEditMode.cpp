// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uEditMode.h"

#include "core/uFileLoader.h"
#include "core/uTerminal.h"
#include "formula/UCalculate.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstdlib>

#include "instruments/uListingDesc.h"
#include "instruments/uZDControls.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uEditHistory.h"
#include "sheets/uEditModeParts.h"
#include "sheets/uRunSheet.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace editmode {

// Runs edit mode on the sheets. Each sheet gets a TEditPanel overlay holding one TEditComp per
// instrument: a picture that is dragged and marked while the instrument itself stays put until the
// drag ends. Marks live in the single TEditState as parallel lists of snapshots and their rings,
// with eight resize handles when exactly one is marked. A press marks, a drag moves the snapshots
// with snapping, and the release moves the instruments inside a TInstrumentChange, so it becomes
// an undo step. Arrow keys, delete, raise and lower work the same way.
void hideChannelTable()
{
    if (TRunSheet *form = RunSheet())
        emit form->ChannelTableHideWanted();
}

IInstrumentClipboard *clipboard()
{
    TRunSheet *form = RunSheet();
    // Null without a run-sheet form; callers check before copying.
    return form ? form->Clipboard() : nullptr;
}

void focusActiveSheet()
{
    if (TSheet *s = Sheets().ActiveSheet)
        s->setFocus();
}

TEditPanel *panelOf(TSheet *sheet)
{
    // Null for a null sheet, or for one whose EditPanel is not a TEditPanel.
    return sheet ? qobject_cast<TEditPanel *>(sheet->EditPanel) : nullptr;
}

int gridStep()
{
    const TEditState &st = EditState();
    // 0 with the grid off, which gives SnapRect no grid lines.
    return st.GridOn ? st.GridSize : 0;
}

// The bounds of the snapshots on `panel` that are not marked: what a drag snaps to.
std::vector<QRect> unmarkedBounds(const TEditPanel *panel)
{
    std::vector<QRect> out;
    const TEditState &st = EditState();
    // Hidden snapshots and every marked one are left out, so a dragged group never snaps to
    // itself.
    for (TEditComp *c : panel->Comps)
        if (c->isVisible() &&
            std::find(st.Marked.begin(), st.Marked.end(), c) == st.Marked.end())
            out.push_back(c->geometry());
    return out;
}

} // namespace editmode

using namespace editmode;

namespace {
void destroyHandles();
void marksChanged();

void hideListing()
{
    if (TRunSheet *form = RunSheet())
        emit form->ListingHideWanted();
}





TEditComp *compOf(TZDElement *el)
{
    // Null for a null instrument, or for one whose EditComp is not a TEditComp.
    return el ? qobject_cast<TEditComp *>(el->EditComp.data()) : nullptr;
}

void raiseFrames()
{
    // Rings already deleted are skipped.
    for (const QPointer<TMarkFrame> &f : EditState().MarkFrames)
        if (f)
            f->raise();
}

void destroyFrames()
{
    TEditState &st = EditState();
    // The list is taken out and emptied before any ring is deleted; a null entry deletes nothing.
    const std::vector<QPointer<TMarkFrame>> frames = std::move(st.MarkFrames);
    st.MarkFrames.clear();
    for (const QPointer<TMarkFrame> &f : frames)
        delete f.data();
}

// Removes one snapshot from the marks (it is going away).
void forget(TEditComp *comp)
{
    TEditState &st = EditState();
    for (size_t i = 0; i < st.Marked.size(); ++i) {
        if (st.Marked[i] != comp)
            continue;
        // Marked and MarkFrames are parallel, so one index removes both the snapshot and its ring.
        delete st.MarkFrames[i].data();
        st.Marked.erase(st.Marked.begin() + static_cast<std::ptrdiff_t>(i));
        st.MarkFrames.erase(st.MarkFrames.begin() + static_cast<std::ptrdiff_t>(i));
        // Never made anew here: the overlay may be going away with the snapshot.
        destroyHandles();
        marksChanged();
        return;
    }
}

void moveInList(TZDElement *el, bool toEnd)
{
    // Only the first sheet holding the instrument changes. The end of the list is the top of the
    // stacking and the front is the bottom.
    for (TSheet *s : Sheets().SheetList) {
        std::vector<TZDElement *> &list = s->Instruments;
        const auto it = std::find(list.begin(), list.end(), el);
        if (it == list.end())
            continue;
        list.erase(it);
        if (toEnd)
            list.push_back(el);
        else
            list.insert(list.begin(), el);
        return;
    }
}

void raiseActivePanel()
{
    if (TEditPanel *p = panelOf(Sheets().ActiveSheet))
        p->raise();
    // The active overlay is raised again among its siblings, then every ring within the overlay,
    // so the rings stay above the snapshots.
    raiseFrames();
}

void marksChanged()
{
    if (TRunSheet *form = RunSheet())
        emit form->MarksChanged();
}

void destroyHandles()
{
    TEditState &st = EditState();
    const std::vector<QPointer<TResizeHandle>> handles = std::move(st.Handles);
    st.Handles.clear();
    for (const QPointer<TResizeHandle> &h : handles)
        delete h.data();
}

// The eight squares go with a single mark and sit on its snapshot's bounds.
void placeHandles()
{
    TEditState &st = EditState();
    // comp is set only when exactly one snapshot is marked.
    TEditComp *comp = st.QtyMarked() == 1 ? st.Marked.front() : nullptr;
    QWidget *panel = comp ? comp->parentWidget() : nullptr;
    // Existing handles are reused only when there are some and all are alive on that snapshot's
    // overlay. With no single mark, panel is null and no handle matches, so the handles are
    // destroyed and no new ones are made.
    const bool fit = !st.Handles.empty() &&
                     std::all_of(st.Handles.begin(), st.Handles.end(),
                                 [panel](const QPointer<TResizeHandle> &h) {
                                     return h && h->parentWidget() == panel;
                                 });
    if (!fit) {
        destroyHandles();
        if (!panel)
            return;
        using E = TResizeHandle;
        // Corners and edges go clockwise from the top-left, eight in all.
        const int edges[] = {E::EdgeLeft | E::EdgeTop,    E::EdgeTop,  E::EdgeRight | E::EdgeTop,
                             E::EdgeRight,                E::EdgeRight | E::EdgeBottom,
                             E::EdgeBottom,               E::EdgeLeft | E::EdgeBottom,
                             E::EdgeLeft};
        for (int e : edges)
            st.Handles.emplace_back(new TResizeHandle(e, panel));
    }
    for (const QPointer<TResizeHandle> &h : st.Handles) {
        // Each handle places itself from the snapshot's bounds and is raised above it.
        h->Follow(comp->geometry());
        h->show();
        h->raise();
    }
}

void hideHandles()
{
    // Hidden, not destroyed: a drag hides them, and UpdateMarks places them again on release.
    for (const QPointer<TResizeHandle> &h : EditState().Handles)
        if (h)
            h->hide();
}


} // namespace

QColor EditGuideColor()
{
    return QColor(230, 0, 200);
}

TEditState &EditState()
{
    // A function-local static, built on first use and shared by every panel and snapshot.
    static TEditState state;
    return state;
}


int GridDown(int value)
{
    // 27 becomes 20, 20 stays 20 and -7 becomes 0.
    return value / 10 * 10; // truncates towards zero
}

// ---- TEditPanel ------------------------------------------------------------------

TEditPanel::TEditPanel(TSheet *sheet)
    : QFrame(sheet ? sheet->Surface() : nullptr), Sheet(sheet)
{
    setFrameShape(QFrame::NoFrame);
    if (sheet) {
        // The panel keeps a plain pointer into the sheet's background; it does not own it.
        Background = sheet->Background.get();
        QWidget *surface = sheet->Surface();
        setGeometry(surface->rect());
        surface->installEventFilter(this); // fills the surface as it grows
    }
    // Guides and the rubber band lie above the snapshots and let every press through.
    m_topLayer = new QWidget(this);
    m_topLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_topLayer->setAttribute(Qt::WA_NoSystemBackground);
    // The panel filters the top layer's paint events and draws the guides and the band there.
    m_topLayer->installEventFilter(this);
    m_topLayer->hide();
    // The panel starts shown or hidden to match the current mode, and is raised above its
    // siblings.
    setVisible(EditMode());
    raise();
}

TEditPanel::~TEditPanel()
{
    // Snapshots outlive nothing of the panel: they leave the marks and the list now.
    const std::vector<TEditComp *> comps = std::move(Comps);
    // Comps is emptied before the deletes. Each snapshot's destructor erases itself from Comps, so
    // it finds nothing there while this loop walks the moved-out copy.
    Comps.clear();
    for (TEditComp *c : comps)
        delete c;
}

void TEditPanel::RefreshComps()
{
    for (TEditComp *c : Comps)
        c->RefreshComp();
}

void TEditPanel::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (Background) {
        p.fillRect(rect(), ZDColor(Background->editColor));
        if (!Background->Bitmap.isNull() && Sheet) {
            // Clipped to the visible client area, as the sheet paints it in run mode.
            const QSize client = Sheet->viewport()->size();
            // The picture is cut to the smaller of its own size and the sheet's viewport.
            const int w = std::min(Background->Bitmap.width(), client.width());
            const int h = std::min(Background->Bitmap.height(), client.height());
            p.drawImage(QPoint(0, 0), Background->Bitmap, QRect(0, 0, w, h));
        }
    }
    const TEditState &st = EditState();
    // Dots are drawn only for a grid of at least MinGridSize.
    if (st.GridOn && st.GridSize >= MinGridSize) {
        // Dots on the crossings, a shade darker than the sheet's edit colour.
        const QColor base = Background ? ZDColor(Background->editColor) : palette().window().color();
        // A dark base, with a value under 60, gets lighter dots instead, so they still show.
        p.setPen(base.value() < 60 ? base.lighter(250) : base.darker(140));
        const QRect area = event->rect();
        const int g = st.GridSize;
        // Only the repainted area is covered, starting at the grid multiple at or before its edge:
        // a left edge of 37 with grid 10 starts at 30.
        for (int y = area.top() / g * g; y <= area.bottom(); y += g)
            for (int x = area.left() / g * g; x <= area.right(); x += g)
                p.drawPoint(x, y);
    }
    // The painter is ended before the frame paints, since a widget allows only one active painter
    // at a time.
    p.end();
    QFrame::paintEvent(event);
}

void TEditPanel::ShowGuides(std::optional<int> x, std::optional<int> y)
{
    // Drags call this on every move; unchanged guides cause no repaint.
    if (x == GuideX && y == GuideY)
        return;
    GuideX = x;
    GuideY = y;
    showTopLayer();
}

void TEditPanel::ShowBand(const QRect &band)
{
    if (band == Band)
        return;
    Band = band;
    showTopLayer();
}

void TEditPanel::showTopLayer()
{
    // The top layer is shown only while a guide or a non-empty band is there, and it is resized to
    // the panel each time.
    const bool used = GuideX || GuideY || !Band.isEmpty();
    m_topLayer->setGeometry(rect());
    m_topLayer->setVisible(used);
    if (used)
        m_topLayer->raise();
    m_topLayer->update();
}

bool TEditPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && Sheet && watched == Sheet->Surface())
        setGeometry(Sheet->Surface()->rect());
    // The top layer has no paint code of its own. The panel paints it here and returns true, so
    // its default handling is skipped.
    if (event->type() == QEvent::Paint && watched == m_topLayer) {
        QPainter p(m_topLayer);
        p.setPen(EditGuideColor());
        if (GuideX)
            p.drawLine(*GuideX, 0, *GuideX, height() - 1);
        if (GuideY)
            p.drawLine(0, *GuideY, width() - 1, *GuideY);
        if (!Band.isEmpty()) {
            QColor fill = EditGuideColor();
            fill.setAlpha(40);
            p.fillRect(Band, fill);
            // Shrunk by one pixel so the outline stays on the band's own pixels.
            p.drawRect(Band.adjusted(0, 0, -1, -1));
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TEditPanel::mousePressEvent(QMouseEvent *event)
{
    // Accepted, so the press does not go on to the sheet.
    event->accept();
    if (!EditMode())
        return;
    // Only the left button starts a rubber band; the start point and the modifiers are kept for
    // the move and the release.
    m_bandPressed = event->button() == Qt::LeftButton;
    m_bandStart = event->position().toPoint();
    m_bandModifiers = event->modifiers();
    // Ctrl or Shift keeps the marks for a rubber band that adds to them.
    if (!(m_bandPressed && (m_bandModifiers & (Qt::ControlModifier | Qt::ShiftModifier))))
        UnmarkAll();
    hideListing();
    hideChannelTable();
    focusActiveSheet();
}

void TEditPanel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_bandPressed || !EditMode())
        return;
    const QRect band = QRect(m_bandStart, event->position().toPoint()).normalized();
    // The band appears once it is 3 pixels wide or 3 tall. After that it stays; a flat band is
    // shown as 1 by 1, so Band never turns empty mid-drag.
    if (Band.isEmpty() && (band.width() < 3 && band.height() < 3))
        return;
    ShowBand(band.isEmpty() ? QRect(band.topLeft(), QSize(1, 1)) : band);
}

void TEditPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_bandPressed) {
        m_bandPressed = false;
        const QRect band = Band;
        // The band is taken off the screen first, and its last bounds are used for marking.
        ShowBand(QRect());
        if (EditMode()) {
            if (!band.isEmpty()) {
                // Every visible snapshot touching the band joins the marks, which the press either
                // kept or emptied.
                for (TEditComp *c : Comps)
                    if (c->isVisible() && c->geometry().intersects(band))
                        Mark(c);
            } else if (m_bandModifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
                UnmarkAll(); // a click on the empty sheet unmarks, whatever is held
            }
        }
    }
    if (event->button() == Qt::RightButton && EditMode() && RunSheet()) {
        // The point is kept so a paste from this menu lands there.
        EditState().MenuPoint = event->position().toPoint();
        RunSheet()->PopupMenu2->popup(event->globalPosition().toPoint());
    }
}

// ---- TEditComp -------------------------------------------------------------------

TEditComp::TEditComp(TZDElement *instrument, TEditPanel *panel)
    : QWidget(panel), Instrument(instrument), m_panel(panel)
{
    // The picture covers the whole snapshot, so Qt need not paint what lies below:
    // with thousands of instruments stacked on one spot only the top one is painted
    // (and its picture taken).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The snapshot joins the panel's list here, and its destructor takes it out again.
    panel->Comps.push_back(this);
    setGeometry(instrument->geometry());
    panel->raise();
    RefreshComp();
    show();
}

TEditComp::~TEditComp()
{
    // The snapshot leaves the marks first, taking its ring and the handles with it.
    forget(this);
    // During the panel's own destructor Comps is already empty, so this erase finds nothing.
    if (m_panel)
        std::erase(m_panel->Comps, this);
}

void TEditComp::RefreshComp()
{
    if (!Instrument)
        return;
    setGeometry(Instrument->geometry());
    // Loading and editing set many values per instrument, and a new instrument is
    // still being built when its snapshot is made: take the picture once, when the
    // snapshot is next painted, so it shows the finished instrument.
    m_pictureStale = true;
    update();
}

const QPixmap &TEditComp::Snapshot()
{
    if (m_pictureStale && Instrument) {
        m_pictureStale = false;
        // An instrument of zero width or height gives a null picture instead of a grab.
        m_picture = Instrument->width() > 0 && Instrument->height() > 0 ? Instrument->grab()
                                                                         : QPixmap();
    }
    return m_picture;
}

void TEditComp::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = Snapshot();
    QPainter p(this);
    // With WA_OpaquePaintEvent nothing below is painted, so whatever the picture does not cover is
    // filled white first.
    if (picture.size() != size())
        p.fillRect(rect(), Qt::white);
    if (!picture.isNull())
        p.drawPixmap(0, 0, picture);
}

void TEditComp::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!EditMode() || !m_panel)
        return;
    TEditState &st = EditState();
    focusActiveSheet();
    // Shift adds to the marks as Ctrl does; only a drag tells them apart.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        UnmarkAll();
    // A snapshot already marked stays marked, since Mark ignores duplicates.
    Mark(this);
    st.DragLeft = event->button() == Qt::LeftButton;
    st.DragRight = event->button() == Qt::RightButton;
    // The start point is in panel coordinates, so the drag distance stays correct while the
    // snapshot itself moves.
    const QPoint p = mapTo(m_panel.data(), event->position().toPoint());
    st.DragStartX = p.x();
    st.DragStartY = p.y();
    st.DragDX = 0;
    st.DragDY = 0;
    st.DragMoved = false;
}

void TEditComp::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    TEditState &st = EditState();
    if (st.Marked.empty() || !(st.DragLeft || st.DragRight) || !m_panel)
        return;
    const QPoint p = mapTo(m_panel.data(), event->position().toPoint());
    st.DragDX = p.x() - st.DragStartX;
    st.DragDY = p.y() - st.DragStartY;
    // Below 5 pixels on both axes the press still counts as a click.
    if (std::abs(st.DragDX) >= 5 || std::abs(st.DragDY) >= 5)
        st.DragMoved = true;
    if (!st.DragMoved)
        return;
    hideListing();
    hideChannelTable();
    // A right drag only hides the listing and the channel table.
    if (!st.DragLeft)
        return;
    hideHandles();
    const bool grid = event->modifiers() & Qt::ControlModifier;
    // Alt drags freely; Ctrl keeps its own 10-pixel rounding.
    const bool snap = !grid && !(event->modifiers() & Qt::AltModifier);
    TSnap snapped;
    if (snap) {
        // The marked snapshots are snapped as one union rectangle, and the same shift goes to all
        // of them, so the group keeps its shape. Positions come from the instruments, which stay
        // put during the drag, plus the drag distance. Example: a union starting at x 97, beside a
        // snapshot starting at 100, shifts by 3.
        QRect bounds;
        for (TEditComp *c : st.Marked)
            bounds |= QRect(c->Instrument->pos() + QPoint(st.DragDX, st.DragDY), c->size());
        snapped = SnapRect(bounds, unmarkedBounds(m_panel), gridStep());
    }
    for (size_t i = 0; i < st.Marked.size(); ++i) {
        TEditComp *c = st.Marked[i];
        int x = c->Instrument->x() + st.DragDX + snapped.X.Shift;
        int y = c->Instrument->y() + st.DragDY + snapped.Y.Shift;
        if (grid) {
            // With Ctrl each snapshot is rounded down to the 10-pixel grid on its own; the
            // snapping shift is 0 then.
            x = GridDown(x);
            y = GridDown(y);
        }
        c->move(x, y);
        // Rings are hidden while dragging; UpdateMarks shows them again on release.
        if (st.MarkFrames[i])
            st.MarkFrames[i]->hide();
    }
    // Guides show at the lines met and vanish when none is in reach.
    m_panel->ShowGuides(snapped.X.Snapped ? std::optional<int>(snapped.X.Line) : std::nullopt,
                        snapped.Y.Snapped ? std::optional<int>(snapped.Y.Line) : std::nullopt);
}

void TEditComp::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    TEditState &st = EditState();
    if (!EditMode()) {
        // A drag begun in edit mode ends here even if the mode changed meanwhile;
        // a flag left set would let later moves drag the pictures.
        st.DragLeft = false;
        st.DragRight = false;
        return;
    }
    if (m_panel)
        m_panel->ShowGuides(std::nullopt, std::nullopt);
    // Rings and handles follow the snapshots to their final places.
    UpdateMarks();
    if (st.DragLeft && st.DragMoved) {
        // Touch comes before the instruments move and Commit after, so the step holds the places
        // before and after the drag.
        TInstrumentChange change(QResStr("ueditmode.sundomove", "Verschieben"));
        for (TEditComp *c : st.Marked)
            change.Touch(c->Instrument);
        for (TEditComp *c : st.Marked)
            c->Instrument->move(c->pos());
        change.Commit();
        ListingRefresh(); // the position fields of a shown listing follow
        if (st.QtyMarked() == 1)
            if (TRunSheet *form = RunSheet())
                emit form->ListingWanted(Instrument);
    } else if (st.DragLeft) {
        // A click without a drag opens the listing for a single mark and closes it for several.
        hideChannelTable();
        if (st.QtyMarked() == 1) {
            if (TRunSheet *form = RunSheet())
                emit form->ListingWanted(Instrument);
        } else {
            hideListing();
        }
    } else if (st.DragRight && !st.DragMoved) {
        hideListing();
        hideChannelTable();
        // The context menu's commands act on ContextComp.
        st.ContextComp = this;
        if (RunSheet())
            RunSheet()->PopupMenu1->popup(event->globalPosition().toPoint());
    }
    // Every release ends both drag flags.
    st.DragLeft = false;
    st.DragRight = false;
    focusActiveSheet();
}

// ---- marker frames ---------------------------------------------------------------

TMarkFrame::TMarkFrame(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZDColor(0xCFC45A));
    setPalette(pal);
    // A ring around a snapshot: presses go to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TMarkFrame::Follow(const TEditComp *comp)
{
    // A 3-pixel ring: a 40 by 20 snapshot at 10, 10 gets a ring at 7, 7 sized 46 by 26.
    setGeometry(comp->x() - 3, comp->y() - 3, comp->width() + 6, comp->height() + 6);
    // The mask cuts out the snapshot's area, so only the ring covers it.
    setMask(QRegion(rect()) - QRegion(3, 3, comp->width(), comp->height()));
}

// ---- marks, mode, commands -------------------------------------------------------

bool EditMode()
{
    return Sheets().EditMode;
}

void SetEditMode(bool on)
{
    TSheetState &s = Sheets();
    // Setting the same mode again does nothing.
    if (s.EditMode == on)
        return;
    s.EditMode = on;
    for (TSheet *sheet : s.SheetList) {
        TEditPanel *p = panelOf(sheet);
        if (!p)
            continue;
        p->setVisible(on);
        if (on)
            p->raise();
    }
    if (!on) {
        // The overlay is gone, so the release of a drag in progress never reaches it.
        EditState().DragLeft = false;
        EditState().DragRight = false;
        UnmarkAll();
    }
}

void Mark(TEditComp *comp)
{
    TEditState &st = EditState();
    // Beyond MaxMarked, further marks are ignored.
    if (!comp || st.QtyMarked() >= TEditState::MaxMarked)
        return;
    if (std::find(st.Marked.begin(), st.Marked.end(), comp) != st.Marked.end())
        return;
    // The ring lives on the snapshot's own overlay, so it scrolls and hides with it.
    auto *frame = new TMarkFrame(comp->parentWidget());
    frame->Follow(comp);
    frame->show();
    frame->raise();
    // The snapshot and its ring are pushed together, keeping the two lists parallel.
    st.Marked.push_back(comp);
    st.MarkFrames.emplace_back(frame);
    // Handles are rebuilt or removed to match the new count.
    placeHandles();
    marksChanged();
}

void MarkInstrument(TZDElement *el)
{
    if (TEditComp *c = compOf(el))
        Mark(c);
}

void UnmarkAll()
{
    // marksChanged fires only if something was marked.
    const bool had = !EditState().Marked.empty();
    destroyFrames();
    EditState().Marked.clear();
    destroyHandles();
    if (had)
        marksChanged();
}

void UpdateMarks()
{
    TEditState &st = EditState();
    for (size_t i = 0; i < st.Marked.size(); ++i) {
        TMarkFrame *f = st.MarkFrames[i];
        // Lost rings are skipped; the others keep their indexes.
        if (!f)
            continue;
        f->Follow(st.Marked[i]);
        f->show();
        f->raise();
    }
    placeHandles();
}

void DeleteMarkedInstruments()
{
    TEditState &st = EditState();
    if (st.Marked.empty())
        return;
    hideListing();
    // Rings and marks go before any instrument, so nothing in the marks refers to a snapshot while
    // the instruments are destroyed.
    destroyFrames();
    TInstrumentChange change(QResStr("ueditmode.sundodelete", "Löschen"));
    // Held as QPointer, so an instrument already destroyed by then is skipped.
    std::vector<QPointer<TZDElement>> doomed;
    for (TEditComp *c : st.Marked) {
        doomed.emplace_back(c->Instrument);
        change.Touch(c->Instrument);
    }
    st.Marked.clear();
    destroyHandles();
    marksChanged();
    for (const QPointer<TZDElement> &el : doomed)
        if (el)
            TZDElement::DestroyInstrument(el);
    // The deleted instruments appear only in the step's before, so undo loads them back.
    change.Commit();
}

void MarkAllOnActiveSheet()
{
    if (!EditMode() || !Sheets().ActiveSheet)
        return;
    UnmarkAll();
    hideListing();
    // Mark stops at the limit of the edit state; the first ones in the sheet's order win.
    for (TZDElement *el : Sheets().ActiveSheet->Instruments)
        if (TEditComp *c = compOf(el))
            Mark(c);
}

void MenuItem_ToFrontClick()
{
    TEditComp *c = EditState().ContextComp;
    if (!c || !c->Instrument)
        return;
    TInstrumentChange change(QResStr("ueditmode.sundotofront", "Nach Vorne"));
    change.Touch(c->Instrument);
    // The instrument and its snapshot both go to the top of their parents, and the list order
    // follows, so stacking and list agree.
    c->Instrument->raise();
    c->raise();
    moveInList(c->Instrument, true);
    // The overlay and the rings are raised again above the raised content.
    raiseActivePanel();
    change.Commit();
}

void MenuItem_ToBackClick()
{
    TEditComp *c = EditState().ContextComp;
    if (!c || !c->Instrument)
        return;
    TInstrumentChange change(QResStr("ueditmode.sundotoback", "Nach Hinten"));
    change.Touch(c->Instrument);
    c->Instrument->lower();
    c->lower();
    moveInList(c->Instrument, false);
    raiseActivePanel();
    change.Commit();
}

bool EditKeyDown(QKeyEvent *event)
{
    if (!EditMode())
        return false;
    TEditState &st = EditState();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_V) {
        // Consumed: a key passed on is offered again to each enclosing widget.
        PasteInstrument(std::nullopt);
        event->accept();
        return true;
    }
    // Without marks only Ctrl+V is handled, and every other key goes on.
    if (st.Marked.empty())
        return false;
    // The window's commands must work whatever is marked.
    if (ctrl && (event->key() == Qt::Key_S || event->key() == Qt::Key_O))
        return false;
    if (ctrl && event->key() == Qt::Key_C)
        if (IInstrumentClipboard *c = clipboard())
            c->CopyElement(st.Marked.front()->Instrument);
    int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        TInstrumentChange change(QResStr("ueditmode.sundomove", "Verschieben"));
        // The merge key turns a run of arrow presses on the same instruments into one undo step.
        change.SetMergeKey(TInstrumentChange::KeyMoveKey);
        for (TEditComp *c : st.Marked)
            change.Touch(c->Instrument);
        for (TEditComp *c : st.Marked) {
            int x = c->x();
            int y = c->y();
            // Each press steps to the next multiple of 10 in that direction: from 23, Left gives
            // 20 and Right gives 30; from 20, Left gives 10.
            if (key == Qt::Key_Left)
                x = GridDown(x - 1);
            else if (key == Qt::Key_Right)
                x = GridDown(x) + 10;
            else if (key == Qt::Key_Up)
                y = GridDown(y - 1);
            else
                y = GridDown(y) + 10;
            c->move(x, y);
        }
        // Rings and handles follow the snapshots before the instruments are moved to match.
        UpdateMarks();
        for (TEditComp *c : st.Marked)
            c->Instrument->move(c->pos());
        change.Commit();
        ListingRefresh(); // the panel stays open: its position fields follow
    } else if (key == Qt::Key_Delete) {
        // In the program window the window's Delete command takes the key first.
        DeleteMarkedInstruments();
    }
    // With marks present, every key reaching here is consumed, whether or not it did anything.
    event->accept();
    return true;
}

// ---- wiring ----------------------------------------------------------------------

namespace {
// Edit mode as the instruments see it: their snapshots and the marks.
class TEditModeInstrumentHooks final : public IZDEditHooks
{
public:
    QWidget *CreateEditComp(TZDElement *el) override
    {
        // New snapshots always go on the active sheet's overlay; with no overlay there, the
        // instrument gets none.
        TEditPanel *panel = panelOf(Sheets().ActiveSheet);
        return panel ? new TEditComp(el, panel) : nullptr;
    }
    void RealignEditComp(TZDElement *el) override
    {
        if (TEditComp *c = compOf(el))
            c->RefreshComp();
    }
    void UpdateMarks() override { ::UpdateMarks(); }
};

// Edit mode as the sheets reach it.
class TSheetEditing final : public ISheetEditing
{
public:
    QWidget *CreateEditPanel(TSheet *sheet) override { return new TEditPanel(sheet); }
    void RefreshSnapshots(TSheet *sheet) override
    {
        if (TEditPanel *p = panelOf(sheet))
            p->RefreshComps();
    }
    void SetEditMode(bool on) override { ::SetEditMode(on); }
    bool EditKeyDown(QKeyEvent *event) override { return ::EditKeyDown(event); }
    void UnmarkAll() override { ::UnmarkAll(); }
    void ToFront() override { MenuItem_ToFrontClick(); }
    void ToBack() override { MenuItem_ToBackClick(); }
    void Copy() override
    {
        TEditComp *c = EditState().ContextComp;
        if (IInstrumentClipboard *board = clipboard(); board && c)
            board->CopyElement(c->Instrument);
    }
    void Delete() override { DeleteMarkedInstruments(); }
    bool Paste(bool atMenuPoint) override
    {
        // A paste from the menu lands at the point stored by the overlay's right-click; otherwise
        // no point is given.
        PasteInstrument(atMenuPoint ? std::optional<QPoint>(EditState().MenuPoint)
                                    : std::nullopt);
        return true;
    }
};
} // namespace

void InitEditMode(TRunSheet &form)
{
    // Function-local statics, so the hooks stay valid for the rest of the program.
    static TEditModeInstrumentHooks instrumentHooks;
    SetZDEditHooks(&instrumentHooks);
    static TSheetEditing sheetEditing;
    form.SetEditing(&sheetEditing);
    // Sheets built before edit mode was installed get their overlay and snapshots now.
    for (TSheet *sheet : Sheets().SheetList) {
        // A sheet that already has an overlay is left alone. On a new overlay, only instruments
        // without a snapshot get one.
        if (sheet->EditPanel)
            continue;
        auto *panel = new TEditPanel(sheet);
        sheet->EditPanel = panel;
        for (TZDElement *el : sheet->Instruments)
            if (!el->EditComp)
                el->EditComp = new TEditComp(el, panel);
    }
}

namespace {
void setTabMenu(bool on)
{
    if (TTabLeiste *strip = TabLeiste())
        strip->PopupEnabled = on;
}
} // namespace

void EnterSheetEditMode()
{
    // The terminal is disconnected, compile states are hidden and hidden instruments are shown
    // before the sheets take their edit look; the tab menu is enabled last.
    Terminal().Disconnect();
    HideCompileStateAll();
    SetHiddenInstrumentsVisible(true);
    TSheet::EnterEditLook();
    setTabMenu(true);
}

void EnterSheetRunMode()
{
    TSheet::EnterRunLook();
    SetHiddenInstrumentsVisible(false);
    // All formulas are compiled before their compile states are shown again.
    DynaFunctionManager().CompileAll();
    ShowCompileStateAll();
    setTabMenu(false);
}
