// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uSettings.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include "core/uFileLoader.h"
#include "instruments/uZDControls.h"
#include "sheets/uEditMode.h"
#include "views/uConsoleSheet.h"

TSettings::TSettings(TCons &console, QCheckBox *compileStateBox)
    : Console(console), m_compileStateBox(compileStateBox)
{
}

bool TSettings::ShowCompileState() const
{
    return CompileStateEnabled();
}

void TSettings::SetShowCompileState(bool on)
{
    SetCompileStateEnabled(on);
    if (m_compileStateBox) {
        const QSignalBlocker block(m_compileStateBox);
        m_compileStateBox->setChecked(on);
    }
}

bool TSettings::GridOn() const
{
    return EditState().GridOn;
}

int TSettings::GridSize() const
{
    return EditState().GridSize;
}

void TSettings::SetGrid(bool on, int size)
{
    SetEditGrid(on, size);
    if (m_gridBox) {
        const QSignalBlocker block(m_gridBox);
        m_gridBox->setChecked(GridOn());
    }
    if (m_gridSize) {
        const QSignalBlocker block(m_gridSize);
        m_gridSize->setValue(GridSize());
    }
}

void TSettings::SetGridControls(QCheckBox *box, QSpinBox *size)
{
    m_gridBox = box;
    m_gridSize = size;
    SetGrid(GridOn(), GridSize());
}

TFLSet &TSettings::InitRecord(TSettings *settings)
{
    // Record sets live for the whole run, like the global list they register in.
    static TFLSet *set = nullptr;
    if (set)
        return *set;
    set = new TFLSet("ZDGENERAL", [settings]() -> void * { return settings; });
    set->Bool<TSettings>(
        "showCompileState", [](const TSettings &s) { return s.ShowCompileState(); },
        [](TSettings &s, bool v) { s.SetShowCompileState(v); });
    set->Bool<TSettings>(
        "consoleActive", [](const TSettings &s) { return s.Console.Active(); },
        [](TSettings &s, bool v) { s.Console.SetActive(v); });
    set->Bool<TSettings>(
        "consoleRecActive", [](const TSettings &s) { return s.Console.Recording(); },
        [](TSettings &s, bool v) { s.Console.SetRecording(v); });
    set->String<TSettings>(
        "consoleRecFile", [](const TSettings &s) { return s.Console.LogFileName(); },
        [](TSettings &s, const std::string &v) { s.Console.SetLogFileName(v); });
    set->Font<TSettings>(
        "consoleFont", [](const TSettings &s) { return s.Console.ConsoleFont(); },
        [](TSettings &s, const TFontDesc &v) { s.Console.SetConsoleFont(v); });
    set->Color<TSettings>(
        "consoleBackColor", [](const TSettings &s) { return s.Console.ConsoleBackColor(); },
        [](TSettings &s, uint32_t v) { s.Console.SetConsoleBackColor(v); });
    set->Bool<TSettings>(
        "editGrid", [](const TSettings &s) { return s.GridOn(); },
        [](TSettings &s, bool v) { s.SetGrid(v, s.GridSize()); });
    set->Integer<TSettings>(
        "editGridSize", [](const TSettings &s) { return s.GridSize(); },
        [](TSettings &s, int v) { s.SetGrid(s.GridOn(), v); });
    return *set;
}
