// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the units of edit mode share among themselves (not used outside edit mode).

#include <QRect>
#include <vector>

class IInstrumentClipboard;
class TEditPanel;
class TSheet;

namespace editmode {
void hideChannelTable();
IInstrumentClipboard *clipboard();
void focusActiveSheet();
TEditPanel *panelOf(TSheet *sheet);
// The grid's step while the grid is on, else 0.
int gridStep();
// The bounds of the snapshots on `panel` that are not marked: what a drag snaps to.
std::vector<QRect> unmarkedBounds(const TEditPanel *panel);
} // namespace editmode
