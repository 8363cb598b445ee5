// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/uFileLoader.h"

// The edge between the model and Qt: the model keeps colours as 0x00BBGGRR, fonts
// as descriptions and texts as UTF-8 std::string; widgets get them from here.

QColor ZDColor(uint32_t bgr);
uint32_t ZDColorOf(const QColor &color);

QString QStr(std::string_view text);
// A resource string (key and German text) as a QString.
QString QResStr(const char *key, const char *german);
std::string StdStr(const QString &text);

// `hint` picks the fallback when the family is not installed (fixed pitch for the
// monitor views); `fallbackSize` stands in for fonts sized in pixels.
QFont FontOfDesc(const TFontDesc &desc, QFont::StyleHint hint = QFont::AnyStyle);
TFontDesc DescOfFont(const QFont &font, uint32_t color, int fallbackSize = 9);
