#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/uResStrings.h"

// The interface page keeps colours as 0x00BBGGRR like the model; this is where they
// become Qt colours.
inline QColor PortUiColor(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

inline QString PortUiText(const std::string &text)
{
    return QString::fromStdString(text);
}

inline std::string PortUiStd(const QString &text)
{
    return text.toStdString();
}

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
        t.Set(PortUiText(ResStr(t.Key.c_str(), t.German.c_str())));
    }
    std::vector<TText> m_texts;
};
