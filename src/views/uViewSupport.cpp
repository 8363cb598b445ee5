#include "views/uViewSupport.h"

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

QFont ViewFontOf(const TFontDesc &desc)
{
    QFont font(ViewStr(desc.Name));
    // Families of other platforms ("Lucida Console") fall back to a fixed-pitch font.
    font.setStyleHint(QFont::TypeWriter);
    if (desc.Size > 0)
        font.setPointSize(desc.Size);
    font.setBold(desc.Bold);
    font.setItalic(desc.Italic);
    font.setStrikeOut(desc.StrikeOut);
    font.setUnderline(desc.Underline);
    return font;
}

TFontDesc ViewDescOf(const QFont &font, uint32_t color)
{
    TFontDesc desc;
    desc.Name = ViewStdStr(font.family());
    desc.Size = font.pointSize() > 0 ? font.pointSize() : desc.Size;
    desc.Color = color;
    desc.Bold = font.bold();
    desc.Italic = font.italic();
    desc.StrikeOut = font.strikeOut();
    desc.Underline = font.underline();
    return desc;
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
