// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>

// User-visible texts by key ("unit.identifier") with their German built-in text.
// The language layer installs a translator; until then the German text is used.
using TResStrTranslator = std::string (*)(const char *key, const char *german);

void SetResStrTranslator(TResStrTranslator translator);
std::string ResStr(const char *key, const char *german);
// The text with "%1", "%2" ... replaced by the values in order (each mark once).
std::string FillIn(std::string text, std::initializer_list<std::string> values);
