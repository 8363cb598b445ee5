// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uRunSheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "core/uResStrings.h"
#include "instruments/uSendAnim.h"
#include "qtedge/uQtEdge.h"
#include "sheets/uEditHistory.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace {
// The one run-sheet form, read through RunSheet(); each constructor overwrites it, and the
// destructor clears it only while it still points at that form.
TRunSheet *g_runSheet = nullptr;

} // namespace

TRunSheet *RunSheet()
{
    return g_runSheet;
}

TRunSheet::TRunSheet(QWidget *parent) : QWidget(parent)
{
    g_runSheet = this;
    m_history = new TEditHistory(this);
    setAutoFillBackground(true);
    SetColor(0xD2EAEC);
    if (parent) {
        setGeometry(parent->rect());
        // The filter on the parent catches its Resize events (see eventFilter), so the form keeps
        // covering the whole sheet area.
        parent->installEventFilter(this); // follows the sheet area's size
    }

    // PopupMenu1 is the instrument menu and PopupMenu2 the empty-sheet menu. The actions start
    // without text, and UpdateLanguage fills it in once every action exists.
    PopupMenu1 = new QMenu(this);
    m_toFront = PopupMenu1->addAction(QString(), this, &TRunSheet::MenuItem_ToFrontClick);
    m_toBack = PopupMenu1->addAction(QString(), this, &TRunSheet::MenuItem_ToBackClick);
    PopupMenu1->addSeparator();
    m_copy = PopupMenu1->addAction(QString(), this, &TRunSheet::MenuItem_CopyClick);
    m_paste = PopupMenu1->addAction(QString(), this, &TRunSheet::MenuItem_PasteClick);
    PopupMenu1->addSeparator();
    m_delete = PopupMenu1->addAction(QString(), this, &TRunSheet::MenuItem_DelClick);
    PopupMenu2 = new QMenu(this);
    m_sheetPaste = PopupMenu2->addAction(QString(), this, &TRunSheet::MenuItem_SheetPasteClick);
    UpdateLanguage();

    // Keyboard preview: the form sees keys before the focused control.
    qApp->installEventFilter(this);
}

TRunSheet::~TRunSheet()
{
    // Removed first, so no key press reaches a form that is being torn down.
    qApp->removeEventFilter(this);
    // The window around may be half gone: taking the instruments away tells no one.
    blockSignals(true);
    // Instruments first (they leave their sheets' lists), then the sheets.
    const std::vector<TSheet *> sheets = Sheets().SheetList;
    for (TSheet *s : sheets)
        TSheet::DeleteInstruments(s);
    for (TSheet *s : sheets)
        delete s;
    // Resets the shared sheet state, so no pointer to the deleted sheets or to the active sheet
    // survives.
    Sheets() = TSheetState{};
    if (ZDHost() == this)
        SetZDHost(nullptr);
    if (g_runSheet == this)
        g_runSheet = nullptr;
}

void TRunSheet::UpdateLanguage()
{
    m_toFront->setText(QResStr("urunsheet.stofront", "Nach Vorne"));
    m_toBack->setText(QResStr("urunsheet.stoback", "Nach Hinten"));
    m_copy->setText(QResStr("urunsheet.scopy", "Kopieren"));
    m_paste->setText(QResStr("urunsheet.spaste", "Einfügen"));
    m_delete->setText(QResStr("urunsheet.sdelete", "Löschen"));
    // Both paste entries use the same resource key and default text.
    m_sheetPaste->setText(QResStr("urunsheet.spaste", "Einfügen"));
}

void TRunSheet::SetColor(uint32_t color)
{
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZDColor(color));
    setPalette(pal);
}

bool TRunSheet::FormKeyDown(QKeyEvent *event)
{
    // The window's own keys (saving, opening, deleting, ...) are its shortcuts; they
    // never arrive here as key presses.
    return m_editing && m_editing->EditKeyDown(event);
}

bool TRunSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Key presses sent to this form or any widget inside it go to FormKeyDown before their
        // target, and returning true swallows them. Keys for widgets outside the form pass on
        // untouched.
        if (w && (w == this || isAncestorOf(w)) && FormKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
    } else if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void TRunSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ArrangeChildren();
}

void TRunSheet::ArrangeChildren()
{
    // The sheets take all but the bottom 21 pixels and the tab strip the bottom 20, leaving a
    // 1-pixel gap. For example, a height of 300 gives sheets 279 tall and the strip at y=280.
    // std::max keeps both at or below zero from going negative when the form is shorter than that.
    for (TSheet *s : Sheets().SheetList)
        s->setGeometry(0, 0, width(), std::max(0, height() - 21));
    if (Tabs)
        Tabs->setGeometry(0, std::max(0, height() - 20), width(), 20);
}

// The instrument menu opens only in edit mode, so edit mode is there to run it.
void TRunSheet::MenuItem_ToFrontClick()
{
    if (m_editing)
        m_editing->ToFront();
}

void TRunSheet::MenuItem_ToBackClick()
{
    if (m_editing)
        m_editing->ToBack();
}

void TRunSheet::MenuItem_CopyClick()
{
    if (m_editing)
        m_editing->Copy();
}

void TRunSheet::MenuItem_PasteClick()
{
    // If edit mode is absent or Paste reports nothing pasted, the paste falls back to the
    // clipboard's PasteElement. The sheet menu passes true instead of false.
    if (m_editing && m_editing->Paste(false))
        return;
    if (m_clipboard)
        m_clipboard->PasteElement();
}

void TRunSheet::MenuItem_SheetPasteClick()
{
    if (m_editing && m_editing->Paste(true))
        return;
    if (m_clipboard)
        m_clipboard->PasteElement();
}

void TRunSheet::MenuItem_DelClick()
{
    if (m_editing)
        m_editing->Delete();
}

// ---- the instruments' host -------------------------------------------------------

QWidget *TRunSheet::ActiveSheetSurface()
{
    TSheet *s = Sheets().ActiveSheet;
    // With no active sheet, instruments are parented to the form itself.
    return s ? s->Surface() : this;
}

void TRunSheet::InstrumentCreated(TZDElement *el)
{
    // With no active sheet, the new instrument joins no sheet's list.
    if (TSheet *s = Sheets().ActiveSheet)
        s->Instruments.push_back(el);
}

void TRunSheet::InstrumentDestroyed(TZDElement *el)
{
    // Every sheet is searched, and std::erase removes every occurrence of the instrument, so no
    // list keeps a dangling pointer.
    for (TSheet *s : Sheets().SheetList)
        std::erase(s->Instruments, el);
}

void TRunSheet::ForAllInstruments(const std::function<void(TZDElement *)> &op)
{
    TSheet::ForAllInstruments(op);
}

bool TRunSheet::IsOnActiveSheet(const TZDElement *el)
{
    const TSheetState &s = Sheets();
    const int index = TSheet::IndexOfSheetHolding(el);
    // A negative index means no sheet holds the instrument.
    return index >= 0 && s.SheetList[static_cast<size_t>(index)] == s.ActiveSheet;
}

bool TRunSheet::InEditMode()
{
    return Sheets().EditMode;
}

void TRunSheet::HandleAnimRequest(TZDElement *el, int kind)
{
    // Animation requests are only carried out for instruments on the active sheet; all others are
    // dropped.
    if (IsOnActiveSheet(el))
        TAnim::Restart(el, el->width(), 6, kind);
}

void TRunSheet::HandleDeferredRequest(TZDElement *el, int code)
{
    el->HandleDeferred(code);
}

void TRunSheet::ShowNotice(const std::string &text)
{
    emit Notice(QString::fromStdString(text));
}

int TRunSheet::SheetCount() const
{
    return static_cast<int>(Sheets().SheetList.size());
}

// ---- start-up --------------------------------------------------------------------

TRunSheet *InitSheets(QWidget *parent)
{
    auto *form = new TRunSheet(parent);
    SetZDHost(form);
    TSheet::InitFirstSheet();
    form->Tabs = new TTabLeiste(form);
    TTabLeiste *strip = form->Tabs;
    QObject::connect(strip, &TTabLeiste::SheetChange, [] { TSheet::SheetChange(); });
    QObject::connect(strip, &TTabLeiste::NewSheet, [] {
        TSheet::NewSheet();
        RecordSheetAdded();
    });
    // The undo history records the deletion around it: once before, while the sheet still exists,
    // and once after the sheet is gone.
    QObject::connect(strip, &TTabLeiste::SheetDeleting, [](int index) {
        RecordSheetDeleting(index);
    });
    QObject::connect(strip, &TTabLeiste::SheetDelete, [](int index) {
        TSheet::SheetDelete(index);
        RecordSheetDeleted(index);
    });
    QObject::connect(strip, &TTabLeiste::SheetMove, [](int a, int b) {
        TSheet::SheetMove(a, b);
        RecordSheetMoved(a, b);
    });
    QObject::connect(strip, &TTabLeiste::SheetRenamed, [strip](int index, const QString &before) {
        // The old caption comes from the signal, and the new one is read back from the strip.
        RecordSheetRenamed(index, before, strip->GetCaption(index));
    });
    strip->SetSheetCount(form);
    // Laid out explicitly because a resize before Tabs was set would have placed only the sheets.
    form->ArrangeChildren();
    strip->show();
    TSheetBckgnd::InitListing();
    TSheet::InitRecord();
    return form;
}
