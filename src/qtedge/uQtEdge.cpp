// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtedge/uQtEdge.h"

#include "core/uResStrings.h"

// Converts between the model's forms and Qt's. Colours stored as 0x00BBGGRR become QColor and back
// by byte shifts; for example 0x00123456 gives red 0x56, green 0x34 and blue 0x12, and the top
// byte is dropped. UTF-8 strings become QString and back, and font descriptions become QFont and
// back.
QColor ZDColor(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t ZDColorOf(const QColor &color)
{
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8)
           | (static_cast<uint32_t>(color.blue()) << 16);
}

QString QStr(std::string_view text)
{
    // The explicit length means the view needs no terminator and may hold embedded zeros.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString QResStr(const char *key, const char *german)
{
    return QStr(ResStr(key, german));
}

std::string StdStr(const QString &text)
{
    return text.toUtf8().toStdString();
}

QFont FontOfDesc(const TFontDesc &desc, QFont::StyleHint hint)
{
    QFont f;
    // An empty name or the name "default" leaves Qt's default family in place; the style hint
    // still applies.
    if (!desc.Name.empty() && desc.Name != "default")
        f.setFamily(QStr(desc.Name));
    f.setStyleHint(hint);
    // A size of 0 or below keeps the default point size.
    if (desc.Size > 0)
        f.setPointSize(desc.Size);
    f.setBold(desc.Bold);
    f.setItalic(desc.Italic);
    f.setStrikeOut(desc.StrikeOut);
    f.setUnderline(desc.Underline);
    return f;
}

TFontDesc DescOfFont(const QFont &font, uint32_t color, int fallbackSize)
{
    TFontDesc s;
    s.Name = StdStr(font.family());
    // pointSize() is -1 for a font sized in pixels, so fallbackSize is used then.
    s.Size = font.pointSize() > 0 ? font.pointSize() : fallbackSize;
    s.Color = color;
    s.Bold = font.bold();
    s.Italic = font.italic();
    s.StrikeOut = font.strikeOut();
    s.Underline = font.underline();
    return s;
}
