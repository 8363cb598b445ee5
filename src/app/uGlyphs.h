// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>

// The pictures of the main window's buttons, drawn in code.
enum class TGlyph {
    New, Open, SaveAs, Save, Extras,
    Connect, Disconnect, ValReset, SimRecv, SimSend, FullWindow, FullScreen,
    Delete, InstAD, InstChart, InstText, InstSwitches, InstOpt, InstExt,
    ChannelList, Background, Clear, Font, File,
    Remove, Serial, UDP, URL, MQTT, Modbus, Replay, Test,
    StopFullWindow, StopFullScreen, Close, FileMenu,
    Undo, Redo
};

// A size × size picture of the glyph on a background of the colour `alphaBgr`, which
// the buttons treat as transparent.
QImage DrawGlyph(TGlyph glyph, int size, uint32_t alphaBgr);
