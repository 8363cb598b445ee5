#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/uFileLoader.h"

// Small conversions at the edge between the models (bytes, 0x00BBGGRR colours,
// stored fonts) and Qt, plus the silent diagnostic sink of the monitor views.

// A stored colour 0x00BBGGRR as a QColor, and back.
QColor ViewColor(uint32_t bgr);
uint32_t ViewColorOf(const QColor &color);

// Texts are bytes holding UTF-8.
inline QString ViewStr(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ViewStdStr(const QString &text)
{
    return text.toStdString();
}

// A stored font as a QFont (its colour is applied separately), and back.
QFont ViewFontOf(const TFontDesc &desc);
TFontDesc ViewDescOf(const QFont &font, uint32_t color);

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
