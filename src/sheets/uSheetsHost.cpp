// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uSheetsHost.h"

#include <QtGlobal>

namespace {
ISheetsHost *g_host = nullptr;
} // namespace

void SetSheetsHost(ISheetsHost *host)
{
    g_host = host;
}

ISheetsHost *SheetsHost()
{
    // In a release build Q_ASSERT_X does nothing, so null is returned and callers must check it.
    Q_ASSERT_X(g_host, "SheetsHost", "the sheets' host is not installed");
    return g_host;
}
