// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uResStrings.h"

#include <atomic>

namespace {
// Atomic, so a translator installed on one thread is seen by ResStr calls on others.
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

// Only the first occurrence of each mark is replaced. Example: FillIn("%2 of %1", {"a", "b"})
// gives "b of a".
std::string FillIn(std::string text, std::initializer_list<std::string> values)
{
    int n = 1;
    for (const std::string &value : values) {
        const std::string mark = "%" + std::to_string(n++);
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), value);
    }
    return text;
}
