#include "properties/uPropertyForm.h"

#include <QFont>
#include <QScrollArea>

#include "properties/uPropertyEditor.h"
#include "sheets/uSheet.h"
#include "instruments/uZDControls.h"

namespace {
constexpr int PanelWidth = 400;
TPropertyForm *g_form = nullptr;
} // namespace

bool PanelGoesLeft(int left, int width, int clientWidth)
{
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
    g_form = this;
    TPropertyEditor::THooks hooks;
    hooks.SetPanelVisible = [this](bool on) { setPanelVisible(on); };
    hooks.PanelVisible = [this] { return m_panelShown; };
    TPropertyEditor::Init(this, std::move(hooks));
}

TPropertyForm::~TPropertyForm()
{
    if (TPropertyEditor::Form == this)
        TPropertyEditor::Done();
    if (g_form == this)
        g_form = nullptr;
}

void TPropertyForm::setPanelVisible(bool on)
{
    m_panelShown = on;
    if (m_hooks.ShowPanel)
        m_hooks.ShowPanel(on);
    else if (parentWidget())
        parentWidget()->setVisible(on);
    else
        setVisible(on);
}

void TPropertyForm::placePanel(const TZDElement *el)
{
    QWidget *panel = parentWidget();
    int clientWidth = 0;
    if (m_hooks.ClientWidth)
        clientWidth = m_hooks.ClientWidth();
    else if (panel && panel->parentWidget())
        clientWidth = panel->parentWidget()->width();
    // Instruments sit on a scrolled sheet: compare in the window's coordinates.
    QRect r = el->geometry();
    if (panel && panel->parentWidget() && el->parentWidget())
        r.moveTopLeft(el->parentWidget()->mapTo(panel->window(), r.topLeft()) -
                      panel->parentWidget()->mapTo(panel->window(), QPoint(0, 0)));
    m_onLeft = PanelGoesLeft(r.x(), r.width(), clientWidth);
    if (m_hooks.PlaceSide)
        m_hooks.PlaceSide(m_onLeft);
    else if (panel && panel->parentWidget())
        panel->move(m_onLeft ? 0 : clientWidth - PanelWidth, panel->y());
}

void TPropertyForm::ShowListing(TZDElement *el)
{
    if (!el)
        return;
    placePanel(el);
    TPropertyEditor::Show(el->GetListing(), static_cast<TZDElement *>(el), el);
}

void TPropertyForm::ShowBackgroundListing(TSheet *sheet)
{
    if (!sheet || !sheet->Background)
        return;
    // The background has no bounds: the panel takes its usual place on the right.
    m_onLeft = false;
    if (m_hooks.PlaceSide)
        m_hooks.PlaceSide(false);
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
    TPropertyEditor::LayoutForm(width(), height());
}
