// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's window as start-up builds it, for test suites that share one.

#include <QTest>
#include <gtest/gtest.h>

#include "app/uInit.h"
#include "app/uMain.h"
#include "core/uTerminal.h"

// Builds and shows the window; null when it could not be shown.
inline TMainForm *OpenAppWindow(QSize size)
{
    auto *form = new TMainForm;
    InitApplication(*form);
    form->resize(size);
    form->show();
    const bool exposed = QTest::qWaitForWindowExposed(form);
    EXPECT_TRUE(exposed);
    return form;
}

// Takes the window down as the program ends: disconnected, the parts released.
inline void CloseAppWindow(TMainForm *&form)
{
    Terminal().Disconnect();
    ShutdownApplication();
    delete form;
    form = nullptr;
}
