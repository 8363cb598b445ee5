// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCheckBox;
class QSpinBox;
class TCons;
class TFLSet;

// The object the general record ZDGENERAL reads and writes. Its values live in the
// console and in the compile-state setting; writing them also updates the window.
class TSettings
{
public:
    TSettings(TCons &console, QCheckBox *compileStateBox);

    bool ShowCompileState() const;
    void SetShowCompileState(bool on);

    // The grid of edit mode; the size is clamped to the range edit mode accepts.
    bool GridOn() const;
    int GridSize() const;
    void SetGrid(bool on, int size);
    // The controls that show the grid setting (either may be null).
    void SetGridControls(QCheckBox *box, QSpinBox *size);

    // Defines the ZDGENERAL record once (start-up order matters); loading reads
    // into `settings`, the one object of the program run.
    static TFLSet &InitRecord(TSettings *settings);

    TCons &Console;

private:
    QCheckBox *m_compileStateBox;
    QCheckBox *m_gridBox = nullptr;
    QSpinBox *m_gridSize = nullptr;
};
