// SPDX-License-Identifier: GPL-3.0-or-later
#include "properties/uPropertyForm.h"

#include <QFont>
#include <QScrollArea>

#include "instruments/uZDControls.h"
#include "properties/uPropertyEditor.h"
#include "sheets/uSheet.h"

namespace {
// Hosts the property editor inside the main window's side panel and decides where that panel sits.
// The constructor registers the form as the instance that PropertyForm() returns and hands itself
// to TPropertyEditor. The destructor undoes both, but only where they still point at this form.
// Before an instrument's listing is shown, the panel is moved to the left or right edge of its
// parent's parent so it does not cover that instrument. Every other listing operation is passed
// straight to TPropertyEditor's static members. PanelWidth is both the form's width and the
// panel's distance from the right edge.
constexpr int PanelWidth = 400;
TPropertyForm *g_form = nullptr;
} // namespace

bool PanelGoesLeft(int left, int width, int clientWidth)
{
    // Both conditions must hold. With clientWidth 1200, an instrument at left 500 and width 400
    // reaches 900 > 800, so the panel goes left. At left 300 it stays right however wide the
    // instrument is, since a left panel would cover it.
    return left > PanelWidth && left + width > clientWidth - PanelWidth;
}

TPropertyForm *PropertyForm()
{
    return g_form;
}

TPropertyForm::TPropertyForm(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("PropertyForm"));
    setWindowTitle(QStringLiteral("PropertyForm"));
    resize(PanelWidth, 240);
    if (owner)
        setFont(owner->font());
    // ScrollBox1 of the form description: present, hidden, not used.
    auto *unused = new QScrollArea(this);
    unused->setObjectName(QStringLiteral("ScrollBox1"));
    unused->hide();
    // The destructor clears this only if it still points here, so destroying an older form does
    // not unregister a newer one.
    g_form = this;
    // The same object is given for both arguments; through its private IPropertyPanel base it
    // answers PanelVisible from m_panelShown.
    TPropertyEditor::Init(this, this);
}

TPropertyForm::~TPropertyForm()
{
    // Done runs only when the editor still belongs to this form, so destroying another form leaves
    // this one's editor alone.
    if (TPropertyEditor::Form == this)
        TPropertyEditor::Done();
    if (g_form == this)
        g_form = nullptr;
}

void TPropertyForm::SetPanelVisible(bool on)
{
    // The flag is recorded even without a parent, so PanelVisible reports the requested state in
    // both branches.
    m_panelShown = on;
    QWidget *panel = parentWidget();
    // Without a side panel around it, the form itself is shown or hidden instead.
    if (!panel) {
        setVisible(on);
        return;
    }
    panel->setVisible(on);
    // Over the sheets and the other side panel.
    if (on)
        panel->raise();
}

void TPropertyForm::placePanel(const TZDElement *el)
{
    QWidget *panel = parentWidget();
    // This is 0 when the panel has no parent; m_onLeft is then still computed, but the panel is
    // not moved.
    const int clientWidth = panel && panel->parentWidget() ? panel->parentWidget()->width() : 0;
    // Instruments sit on a scrolled sheet: compare in the window's coordinates.
    QRect r = el->geometry();
    // The element's parent maps its top-left into the window, and the panel parent's origin is
    // subtracted. This leaves r in the panel parent's coordinates, the same ones that clientWidth
    // and panel->move use.
    if (panel && panel->parentWidget() && el->parentWidget())
        r.moveTopLeft(el->parentWidget()->mapTo(panel->window(), r.topLeft()) -
                      panel->parentWidget()->mapTo(panel->window(), QPoint(0, 0)));
    m_onLeft = PanelGoesLeft(r.x(), r.width(), clientWidth);
    // Only x changes, to 0 or to clientWidth - PanelWidth (800 for a client 1200 wide); the panel
    // keeps its vertical position.
    if (panel && panel->parentWidget())
        panel->move(m_onLeft ? 0 : clientWidth - PanelWidth, panel->y());
}

void TPropertyForm::ShowListing(TZDElement *el)
{
    if (!el)
        return;
    // The panel is placed before Show, so the listing appears at the chosen edge.
    placePanel(el);
    TPropertyEditor::Show(el->GetListing(), static_cast<TZDElement *>(el), el);
}

void TPropertyForm::ShowBackgroundListing(TSheet *sheet)
{
    if (!sheet || !sheet->Background)
        return;
    // The background has no bounds: the panel takes its usual place on the right.
    m_onLeft = false;
    if (QWidget *panel = parentWidget(); panel && panel->parentWidget())
        panel->move(panel->parentWidget()->width() - PanelWidth, panel->y());
    TSheetBckgnd::InitListing();
    TPropertyEditor::Show(TSheetBckgnd::ClassListing(), sheet->Background.get(), sheet);
}

void TPropertyForm::HideListing()
{
    TPropertyEditor::Hide();
}

void TPropertyForm::RefreshListing()
{
    TPropertyEditor::Refresh();
}

void TPropertyForm::UpdateLanguage()
{
    TPropertyEditor::UpdateLanguage();
}

void TPropertyForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize lays the editor's controls out again to the form's new size.
    TPropertyEditor::LayoutForm(width(), height());
}
