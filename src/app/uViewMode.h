// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QWidget;

// The window whose views are switched: it places its work area anew once the command
// area was hidden or shown again.
class IWorkAreaLayout
{
public:
    virtual ~IWorkAreaLayout() = default;
    virtual void PlaceWorkArea() = 0;
};

// The widgets a view switch moves, hides and shows.
struct TViewWidgets
{
    QWidget *Window = nullptr;         // the top-level window
    QWidget *Menue = nullptr;          // the command area
    QWidget *FullWindowMenu = nullptr; // floating buttons of the full-window view
    QWidget *FullScreenMenu = nullptr; // floating buttons of the full-screen view
    QWidget *Alive = nullptr;          // the activity blinker
    IWorkAreaLayout *Layout = nullptr; // places the work area after the command area changed
};

// Normal, full-window and full-screen view of the main window: the two special views
// hide the command area and show a small floating menu instead.
class TViewMode
{
public:
    enum TState { vmNormal = 0, vmFullWindow = 1, vmFullScreen = 2 };

    TViewMode() = default;
    explicit TViewMode(const TViewWidgets &widgets) : m_w(widgets) {}

    TState State() const { return m_state; }

    // "Vollfenster": only from normal.
    void FullWindow();
    // "Vollbild": only from normal.
    void FullScreen();
    // Both return to the normal view from whichever special view is shown.
    void StopFullWindow();
    void StopFullScreen();

    // Where the blinker sits in the command area, measured from its right edge.
    static constexpr int AliveRightOffset = 36;
    static constexpr int AliveTop = 6;

private:
    void hideCommandArea(QWidget *floatingMenu);
    void backToNormal();
    void moveAlive(QWidget *parent, int x, int y);

    TViewWidgets m_w;
    TState m_state = vmNormal;
    QRect m_savedBounds;
    bool m_savedMaximized = false;
};
