// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uSheet.h"

#include <QChildEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "core/uFileLoader.h"
#include "instruments/uZDControls.h"
#include "sheets/uRunSheet.h"
#include "sheets/uTabLeiste.h"

namespace {
// Record sets live for the whole run, like the global list they register in.
TFLSet *g_record = nullptr;
} // namespace

// The state is a function-local static, built on the first call and kept for the whole run; every
// sheet operation, the constructor and the destructor share it.
TSheetState &Sheets()
{
    static TSheetState state;
    return state;
}

namespace {
// Edit mode as the run-sheet form was given it (none before the form exists).
ISheetEditing *sheetEditing()
{
    // Null until the run-sheet form exists and has been given edit mode, so every caller must cope
    // with sheets that have no edit support.
    TRunSheet *form = RunSheet();
    return form ? form->Editing() : nullptr;
}

void hideListing()
{
    if (TRunSheet *form = RunSheet())
        emit form->ListingHideWanted();
}
} // namespace

// ---- TSheetSurface -------------------------------------------------------------

TSheetSurface::TSheetSurface(TSheet *sheet) : QWidget(nullptr), m_sheet(sheet) {}

// Fills the whole surface with the run colour, then draws the bitmap unscaled from the top-left
// corner. For example, a 2000×1500 bitmap in an 800×600 viewport draws only its 800×600 top-left
// part.
void TSheetSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TSheetBckgnd &bg = *m_sheet->Background;
    p.fillRect(rect(), ZDColor(bg.bckColor));
    if (bg.Bitmap.isNull())
        return;
    // Painted from the top-left corner, clipped to the client area.
    const QSize client = m_sheet->viewport()->size();
    const int w = std::min(bg.Bitmap.width(), client.width());
    const int h = std::min(bg.Bitmap.height(), client.height());
    p.drawImage(QPoint(0, 0), bg.Bitmap, QRect(0, 0, w, h));
}

// Each widget added to the surface gets the surface as its event filter, so its later moves and
// resizes are seen. A range update is queued because the new child may reach past the current
// area.
bool TSheetSurface::event(QEvent *e)
{
    if (e->type() == QEvent::ChildAdded) {
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child())) {
            w->installEventFilter(this);
            scheduleRangeUpdate();
        }
    }
    return QWidget::event(e);
}

bool TSheetSurface::eventFilter(QObject *watched, QEvent *e)
{
    // The base result is returned, so the child still receives its own move and resize events.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
        scheduleRangeUpdate();
    return QWidget::eventFilter(watched, e);
}

// Coalesces updates: many moves in one event-loop turn, such as while a project loads, lead to a
// single UpdateScrollRange once the loop runs the zero timer. The flag is cleared before the call,
// so changes made during it queue a new one.
void TSheetSurface::scheduleRangeUpdate()
{
    if (m_rangeUpdatePending)
        return;
    m_rangeUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_rangeUpdatePending = false;
        m_sheet->UpdateScrollRange();
    });
}

// ---- TSheet ----------------------------------------------------------------------

TSheet::TSheet(QWidget *owner) : QScrollArea(owner)
{
    // Sheets start hidden; only SheetChange, EndLoad or the first-sheet set-up show one.
    setFrameShape(QFrame::NoFrame);
    setVisible(false);
    Background = std::make_unique<TSheetBckgnd>(this);
    m_surface = new TSheetSurface(this);
    setWidget(m_surface);
    // The surface fills the viewport, but the minimum size from UpdateScrollRange lets it grow
    // beyond the viewport, which brings the scroll bars.
    setWidgetResizable(true);
    if (ISheetEditing *e = sheetEditing())
        EditPanel = e->CreateEditPanel(this);
    // Appended last, so a sheet's position in SheetList matches its tab index; SheetChange and the
    // record's name field rely on this.
    Sheets().SheetList.push_back(this);
}

// Instruments are not destroyed here; SheetDelete and ResetToOneSheet call DeleteInstruments
// before deleting a sheet.
TSheet::~TSheet()
{
    delete EditPanel;
    TSheetState &s = Sheets();
    std::erase(s.SheetList, this);
    // Keeps ActiveSheet from pointing at a deleted sheet.
    if (s.ActiveSheet == this)
        s.ActiveSheet = nullptr;
}

void TSheet::Repaint()
{
    m_surface->update();
    if (EditPanel)
        EditPanel->update();
}

// Takes the bounding box, measured from the origin, of the visible child widgets, skipping the
// edit overlay. Children at (10,20) 100×50 and (300,5) 40×40 give right 340 and bottom 70. With no
// children the minimum becomes 0×0.
void TSheet::UpdateScrollRange()
{
    int right = 0;
    int bottom = 0;
    for (const QObject *o : m_surface->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w == EditPanel || w->isHidden())
            continue;
        right = std::max(right, w->x() + w->width());
        bottom = std::max(bottom, w->y() + w->height());
    }
    m_surface->setMinimumSize(right, bottom);
}

namespace {
// The form owns the sheet; 21 pixels are left free at the bottom for the tab strip. Without a form
// the sheet has no parent and keeps its default geometry.
TSheet *createSheet(bool visible)
{
    TRunSheet *form = RunSheet();
    auto *sheet = new TSheet(form);
    if (form)
        sheet->setGeometry(0, 0, form->width(), form->height() - 21);
    sheet->setVisible(visible);
    return sheet;
}
} // namespace

// The first project loaded afterwards fills this sheet instead of adding a tab (see SheetForLoad).
void TSheet::InitFirstSheet()
{
    TSheet *sheet = createSheet(true);
    Sheets().ActiveSheet = sheet;
    Sheets().ReuseFirstSheet = true;
}

// Only creates and registers a hidden sheet; making it active is left to the caller.
void TSheet::NewSheet()
{
    createSheet(false);
}

// Listing and marks are cleared before the index check, so an out-of-range index still closes the
// listing and unmarks everything. Without a tab strip, index 0 is used. The strip takes the active
// sheet's edit or run colour, matching the current mode.
void TSheet::SheetChange()
{
    TSheetState &s = Sheets();
    hideListing();
    ISheetEditing *editing = sheetEditing();
    if (editing)
        editing->UnmarkAll();
    TTabLeiste *strip = TabLeiste();
    const int index = strip ? strip->ActiveIndex : 0;
    if (index < 0 || index >= static_cast<int>(s.SheetList.size()))
        return;
    if (s.ActiveSheet)
        s.ActiveSheet->hide();
    s.ActiveSheet = s.SheetList[static_cast<size_t>(index)];
    if (!s.Loading)
        s.ActiveSheet->show();
    if (editing)
        editing->RefreshSnapshots(s.ActiveSheet);
    if (strip) {
        const TSheetBckgnd &bg = *s.ActiveSheet->Background;
        strip->SetColor(s.EditMode ? bg.editColor : bg.bckColor);
    }
}

// The destructor removes the sheet from SheetList, so the sheets after it move down one index. The
// tab strip is left as it is.
void TSheet::SheetDelete(int delIndex)
{
    TSheetState &s = Sheets();
    if (delIndex < 0 || delIndex >= static_cast<int>(s.SheetList.size()))
        return;
    TSheet *sheet = s.SheetList[static_cast<size_t>(delIndex)];
    DeleteInstruments(sheet);
    delete sheet;
}

// Exchanges the two entries; the sheets between them keep their places.
void TSheet::SheetMove(int a, int b)
{
    std::vector<TSheet *> &list = Sheets().SheetList;
    const int n = static_cast<int>(list.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    std::swap(list[static_cast<size_t>(a)], list[static_cast<size_t>(b)]);
}

namespace {
// True for instruments that sit inside another instrument (attached instruments,
// or anything inside an instrument's frame panel): their owner destroys them.
bool insideAnotherInstrument(const TZDElement *el)
{
    // Walks every ancestor, not just the direct parent.
    for (const QWidget *p = el->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const TZDElement *>(p))
            return true;
    return false;
}
} // namespace

void TSheet::DeleteInstruments(TSheet *sheet)
{
    if (!sheet)
        return;
    // Guarded pointers: destroying one instrument may destroy others (its own).
    std::vector<QPointer<TZDElement>> list;
    // The instruments are collected first, because destroying one may change sheet->Instruments.
    for (TZDElement *el : sheet->Instruments)
        list.emplace_back(el);
    // Runs in reverse order. A QPointer reads as null once its instrument is gone, and nested
    // instruments are skipped because their owner destroys them.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it && !insideAnotherInstrument(*it))
            TZDElement::DestroyInstrument(*it);
    sheet->Instruments.clear();
}

// Linear search over every sheet; -1 when the instrument is on no sheet.
int TSheet::IndexOfSheetHolding(const TZDElement *el)
{
    const std::vector<TSheet *> &list = Sheets().SheetList;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::vector<TZDElement *> &inst = list[i]->Instruments;
        if (std::find(inst.begin(), inst.end(), el) != inst.end())
            return static_cast<int>(i);
    }
    return -1;
}

void TSheet::ForAllInstruments(const std::function<void(TZDElement *)> &op)
{
    // Iterates over copies of the lists, so op may add sheets or instruments without invalidating
    // the loop.
    const std::vector<TSheet *> sheets = Sheets().SheetList;
    for (TSheet *sheet : sheets) {
        const std::vector<TZDElement *> inst = sheet->Instruments;
        for (TZDElement *el : inst)
            op(el);
    }
}

// When edit mode exists it sets the flag itself; otherwise only the flag changes. The form and the
// strip take the run colours.
void TSheet::EnterRunLook()
{
    TSheetState &s = Sheets();
    if (ISheetEditing *e = sheetEditing())
        e->SetEditMode(false);
    else
        s.EditMode = false;
    if (RunSheet())
        RunSheet()->SetColor(0xE9DCD1);
    if (TabLeiste() && s.ActiveSheet)
        TabLeiste()->SetColor(s.ActiveSheet->Background->bckColor);
}

void TSheet::EnterEditLook()
{
    TSheetState &s = Sheets();
    ISheetEditing *e = sheetEditing();
    if (e)
        e->SetEditMode(true);
    else
        s.EditMode = true;
    // The loop does nothing while there is no edit mode.
    for (TSheet *sheet : s.SheetList)
        if (e)
            e->RefreshSnapshots(sheet);
    if (s.ActiveSheet)
        s.ActiveSheet->setFocus(); // may fail silently
    if (RunSheet())
        RunSheet()->SetColor(0xD2EAEC);
    if (TabLeiste() && s.ActiveSheet)
        TabLeiste()->SetColor(s.ActiveSheet->Background->editColor);
}

TSheet *TSheet::SheetForLoad()
{
    TSheetState &s = Sheets();
    // The first request after InitFirstSheet or ResetToOneSheet reuses the active sheet and clears
    // the flag. Later requests add and select a new tab, or, without a strip, make a new hidden
    // sheet active.
    if (s.ReuseFirstSheet) {
        s.ReuseFirstSheet = false;
        return s.ActiveSheet;
    }
    if (TTabLeiste *strip = TabLeiste()) {
        strip->AddTab();
        strip->SelectTab(strip->TabCount() - 1);
    } else {
        NewSheet();
        s.ActiveSheet = s.SheetList.back();
    }
    return s.ActiveSheet;
}

void TSheet::BeginLoad()
{
    TSheetState &s = Sheets();
    // While Loading is set, SheetChange does not show the sheet it activates.
    s.Loading = true;
    for (TSheet *sheet : s.SheetList)
        sheet->hide();
}

void TSheet::EndLoad()
{
    TSheetState &s = Sheets();
    s.Loading = false;
    if (s.ActiveSheet)
        s.ActiveSheet->show();
}

void TSheet::ResetToOneSheet()
{
    TSheetState &s = Sheets();
    if (s.SheetList.empty())
        return;
    hideListing();
    if (ISheetEditing *e = sheetEditing())
        e->UnmarkAll();
    // The first sheet is made active before the others are deleted, so a deleted active sheet
    // cannot null ActiveSheet. Deleting from the back keeps the remaining indices valid.
    TSheet *first = s.SheetList.front();
    s.ActiveSheet = first;
    for (int i = static_cast<int>(s.SheetList.size()) - 1; i >= 1; --i)
        SheetDelete(i);
    DeleteInstruments(first);
    if (TabLeiste())
        TabLeiste()->Reset();
    s.ActiveSheet = first;
    first->Background->Reset();
    first->show();
    s.ReuseFirstSheet = true;
}

// Null until InitRecord has run.
TFLSet *TSheet::RecordSet()
{
    return g_record;
}

void TSheet::InitRecord()
{
    if (g_record)
        return;
    // Each loaded ZDSHEET record gets its target from SheetForLoad.
    g_record = new TFLSet("ZDSHEET", []() -> void * { return SheetForLoad(); });
    TFLSet &r = *g_record;
    // A sheet's position in SheetList, which is also its tab index; -1 when it is not listed.
    auto index = [](const TSheet &s) {
        const std::vector<TSheet *> &l = Sheets().SheetList;
        const auto it = std::find(l.begin(), l.end(), &s);
        return it == l.end() ? -1 : static_cast<int>(it - l.begin());
    };
    r.String<TSheet>(
        "name",
        [index](const TSheet &s) {
            // Without a tab strip the name is written as "-" and ignored when read.
            return TabLeiste() ? StdStr(TabLeiste()->GetCaption(index(s))) : std::string("-");
        },
        [index](TSheet &s, const std::string &v) {
            if (TabLeiste())
                TabLeiste()->SetCaption(index(s), QStr(v));
        });
    r.String<TSheet>(
        "picFile", [](const TSheet &s) { return s.Background->picFile; },
        [](TSheet &s, const std::string &v) { s.Background->SetPicFile(v); });
    // The names are matched to TPicMode values by position (stretch = 0 … orig = 3), so their
    // order must follow the enum.
    r.Enum<TSheet>(
        "picMode", {"stretch", "fixWidth", "fixHeight", "orig"},
        [](const TSheet &s) { return static_cast<int>(s.Background->picMode); },
        [](TSheet &s, int v) { s.Background->SetPicMode(v); });
    r.Integer<TSheet>(
        "picWidth", [](const TSheet &s) { return s.Background->picWidth; },
        [](TSheet &s, int v) { s.Background->SetPicWidth(v); });
    r.Integer<TSheet>(
        "picHeight", [](const TSheet &s) { return s.Background->picHeight; },
        [](TSheet &s, int v) { s.Background->SetPicHeight(v); });
    r.Color<TSheet>(
        "bckColor", [](const TSheet &s) { return s.Background->bckColor; },
        [](TSheet &s, uint32_t v) { s.Background->SetBckColor(v); });
    r.Color<TSheet>(
        "editColor", [](const TSheet &s) { return s.Background->editColor; },
        [](TSheet &s, uint32_t v) { s.Background->SetEditColor(v); });
}
