// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/uViewSupport.h"

#include <QPalette>
#include <QWidget>

#include <mutex>

namespace {
// The lock covers both replacing and calling the sink, so a sink is never swapped while it runs.
// Because std::mutex is not recursive, a sink must not call ViewTrace or SetViewTraceSink itself.
std::mutex g_traceLock;
TViewTraceSink g_traceSink;
} // namespace

void SetViewFill(QWidget *widget, uint32_t bgr)
{
    if (!widget)
        return;
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ZDColor(bgr));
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
