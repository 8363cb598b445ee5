#include "uViewSupport.h"

#include <QPalette>
#include <QWidget>

#include <mutex>

namespace {
std::mutex g_traceLock;
TViewTraceSink g_traceSink;
} // namespace

QColor ViewColor(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t ViewColorOf(const QColor &color)
{
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8)
           | (static_cast<uint32_t>(color.blue()) << 16);
}

QFont ViewFontOf(const TFontSpec &spec)
{
    QFont font(ViewStr(spec.Name));
    // Families of other platforms ("Lucida Console") fall back to a fixed-pitch font.
    font.setStyleHint(QFont::TypeWriter);
    if (spec.Size > 0)
        font.setPointSize(spec.Size);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setStrikeOut(spec.StrikeOut);
    font.setUnderline(spec.Underline);
    return font;
}

TFontSpec ViewSpecOf(const QFont &font, uint32_t color)
{
    TFontSpec spec;
    spec.Name = ViewStdStr(font.family());
    spec.Size = font.pointSize() > 0 ? font.pointSize() : spec.Size;
    spec.Color = color;
    spec.Bold = font.bold();
    spec.Italic = font.italic();
    spec.StrikeOut = font.strikeOut();
    spec.Underline = font.underline();
    return spec;
}

void SetViewFill(QWidget *widget, uint32_t bgr)
{
    if (!widget)
        return;
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ViewColor(bgr));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

void SetViewTraceSink(TViewTraceSink sink)
{
    std::lock_guard lock(g_traceLock);
    g_traceSink = std::move(sink);
}

void ViewTrace(std::string_view text)
{
    std::lock_guard lock(g_traceLock);
    if (g_traceSink)
        g_traceSink(text);
}
