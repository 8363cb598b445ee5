// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The property panel inside a real sheet area: a 400-px side panel on the right of
// an 800 x 600 window holding the property form, with the sheets wired as at start-up.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/uFilePaths.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyEntries.h"
#include "properties/uPropertyForm.h"
#include "sheetTestUtil.h"

class PropertyTest : public SheetTest
{
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        panel = new QWidget(area.get());
        panel->setObjectName(QStringLiteral("PanelProperties"));
        panel->setGeometry(400, 0, 400, 600);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        form = new TPropertyForm(panel);
        layout->addWidget(form);
        TPropertyEditor::SetDialogs(&dialogs);
        panel->hide();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        TPropertyEditor::SetDialogs(nullptr);
        SetProjectPath("");
        SheetTest::TearDown();
    }

    // The entry of the shown listing at position i, as class E.
    template <class E>
    E *entry(size_t i, TEEListing *listing = nullptr)
    {
        if (!listing)
            listing = TPropertyEditor::CurrentListing;
        if (!listing || i >= listing->Entries.size())
            return nullptr;
        return dynamic_cast<E *>(listing->Entries[i]);
    }
    // Replaces the text of an edit field by typing and finishes it with Enter.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Clicks the middle of a control; a check box on its indicator.
    static void click(QWidget *w)
    {
        const bool box = qobject_cast<QCheckBox *>(w) != nullptr;
        const QPoint at = box ? QPoint(6, w->height() / 2) : w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }

    // Dialog answers the tests set; a dialog without an answer is a test fault.
    struct TestDialogs : IPropertyDialogs
    {
        std::optional<uint32_t> GetColor(uint32_t current, QWidget *parent) override
        {
            EXPECT_TRUE(Color) << "unexpected colour dialog";
            return Color ? Color(current, parent) : std::nullopt;
        }
        TFontDesc GetFont(const TFontDesc &current, QWidget *parent) override
        {
            EXPECT_TRUE(Font) << "unexpected font dialog";
            return Font ? Font(current, parent) : current;
        }
        std::string GetFileName(TFileKind kind, const std::string &dir, QWidget *parent) override
        {
            EXPECT_TRUE(File) << "unexpected file dialog";
            return File ? File(kind, dir, parent) : std::string();
        }
        void Message(const std::string &text) override { Messages.push_back(text); }

        std::function<std::optional<uint32_t>(uint32_t, QWidget *)> Color;
        std::function<TFontDesc(const TFontDesc &, QWidget *)> Font;
        std::function<std::string(TFileKind, const std::string &, QWidget *)> File;
        std::vector<std::string> Messages;
    };
    TestDialogs dialogs;
    QWidget *panel = nullptr;
    TPropertyForm *form = nullptr;
};
