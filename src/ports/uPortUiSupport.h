// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/uResStrings.h"
#include "qtedge/uQtEdge.h"

// The translatable texts of a form: each key with its German text and where it goes,
// so that a language switch can set them all again.
class TPortUiTexts
{
public:
    void Add(std::string key, std::string german, std::function<void(const QString &)> set)
    {
        m_texts.push_back({std::move(key), std::move(german), std::move(set)});
        apply(m_texts.back());
    }
    void Apply() const
    {
        for (const TText &t : m_texts)
            apply(t);
    }

private:
    struct TText {
        std::string Key;
        std::string German;
        std::function<void(const QString &)> Set;
    };
    static void apply(const TText &t)
    {
        t.Set(QStr(ResStr(t.Key.c_str(), t.German.c_str())));
    }
    std::vector<TText> m_texts;
};
