// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uResStrings.h"

#include <atomic>

namespace {
std::atomic<TResStrTranslator> g_translator{nullptr};
}

void SetResStrTranslator(TResStrTranslator translator)
{
    g_translator.store(translator);
}

std::string ResStr(const char *key, const char *german)
{
    if (TResStrTranslator t = g_translator.load())
        return t(key, german);
    return german;
}
