// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A shown main window wired to the hub with recording stand-ins for the layers above.

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/uMain.h"
#include "appDoubles.h"
#include "core/uTerminal.h"
#include "qtedge/uPacer.h"
#include "widgetTestUtil.h"

class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window is shown and exposed before the hub gets its links, so the hub is only linked
        // to a visible window.
        form = std::make_unique<TMainForm>();
        form->SetOwner(&owner);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        TTerminal::TLinks links;
        links.Window = form.get();
        links.Pacer = &pacer;
        links.Ports = &ports;
        links.Instruments = &instruments;
        links.Formulas = &formulas;
        // The hub takes the window, pacer, ports, instruments and formulas from this fixture.
        Terminal().SetLinks(links);
    }

    void TearDown() override
    {
        // The hub is disconnected and unlinked, its dependants and values are cleared, and only
        // then is the form destroyed. This keeps the hub from holding the window once it is gone.
        Terminal().Disconnect();
        Terminal().SetLinks({});
        Terminal().ClearDependants();
        Terminal().ResetValues();
        form.reset();
    }

    template <class T> T *child(const char *name)
    {
        // The widget is found by object name. A miss fails the test with that name and returns
        // null.
        T *w = form->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QWidget *widget(const char *name) { return child<QWidget>(name); }

    void selectTab(int index);

    // Nothing unsaved: the window may always close.
    struct TestOwner final : IMainFormOwner
    {
        bool MayClose() override { return true; }
    } owner;
    TestPorts ports;
    TestInstruments instruments;
    TestFormulas formulas;
    // The pacer is built on the hub; form is declared after it and is destroyed before it.
    TPacer pacer{Terminal()};
    std::unique_ptr<TMainForm> form;
};

#include "app/uTabBar.h"

inline void MainFormTest::selectTab(int index)
{
    // Clicks the tab's element as a user would, then checks that the bar's index followed.
    clickOn(form->TabBar()->Element(index));
    ASSERT_EQ(form->TabBar()->ItemIndex(), index);
}
