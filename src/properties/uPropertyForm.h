// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "properties/uPropertyEditor.h"

class TSheet;
class TZDElement;

// True when the property panel must go to the window's left edge so as not to cover
// an instrument with these bounds: it starts right of the panel's width and reaches
// into the right-hand panel area.
bool PanelGoesLeft(int left, int width, int clientWidth);

// The container of every property listing; it fills the main window's side panel (its
// parent), which it shows, hides and moves to the left or right edge as a whole.
class TPropertyForm final : public QWidget, private IPropertyPanel
{
    Q_OBJECT
public:
    explicit TPropertyForm(QWidget *owner = nullptr);
    ~TPropertyForm() override;

    // The instrument's class listing, for that instrument.
    void ShowListing(TZDElement *el);
    // The background listing, for the sheet's background.
    void ShowBackgroundListing(TSheet *sheet);
    // Applies a pending edit and hides the side panel.
    void HideListing();
    // Re-reads the values of the shown listing.
    void RefreshListing();
    // Renews all texts after a language switch.
    void UpdateLanguage();
    // Where committed changes go to be undone (null: nowhere).
    void SetHistory(IPropertyHistory *history) { TPropertyEditor::History = history; }

    bool PanelShown() const { return m_panelShown; }
    bool PanelOnLeft() const { return m_onLeft; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void SetPanelVisible(bool on) override;
    bool PanelVisible() const override { return m_panelShown; }
    void placePanel(const TZDElement *el);

    bool m_panelShown = false;
    bool m_onLeft = false;
};

// The single property form of the program run (null before one is created).
TPropertyForm *PropertyForm();
