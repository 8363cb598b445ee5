// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCheckBox;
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

    // Defines the ZDGENERAL record once (start-up order matters); loading reads
    // into `settings`, the one object of the program run.
    static TFLSet &InitRecord(TSettings *settings);

    TCons &Console;

private:
    QCheckBox *m_compileStateBox;
};
