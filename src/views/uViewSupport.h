// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/uFileLoader.h"
#include "qtedge/uQtEdge.h"

// Indicator colours and fills of the monitor views, and their silent diagnostic sink.

// Indicator colours (0x00BBGGRR) of a monitor view's status frame: on while disconnected,
// on while connected, off.
constexpr uint32_t ViewOnDisconnectedColor = 0x00FFFF; // yellow
constexpr uint32_t ViewOnConnectedColor = 0x00FF00;    // lime
constexpr uint32_t ViewOffColor = 0xB4B4B4;            // grey
inline uint32_t ViewIndicatorColor(bool on, bool connected)
{
    if (!on)
        return ViewOffColor;
    return connected ? ViewOnConnectedColor : ViewOnDisconnectedColor;
}

// Fills a plain widget with a colour (status frames behind check boxes).
class QWidget;
void SetViewFill(QWidget *widget, uint32_t bgr);

// Diagnostic traces ("File opened", ...). Discarded unless a sink is installed.
using TViewTraceSink = std::function<void(std::string_view)>;
void SetViewTraceSink(TViewTraceSink sink);
void ViewTrace(std::string_view text);
