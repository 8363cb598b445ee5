// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ports/uSettingsPages.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

// Speeds offered for a replay, "as fast as possible" (0) last.
const std::vector<double> &ReplaySpeeds();
// "1x", "0,5x"... in the current language; 0 as "max".
QString ReplaySpeedText(double speed);

// The replay page: the file, its speed and loop, and which channel each column of a
// recorder file goes to (a capture file names its channels itself).
class TReplaySettingsPage final : public TSettingsPage
{
    Q_OBJECT
public:
    static constexpr int MapRows = 10;

    explicit TReplaySettingsPage(QWidget *parent = nullptr);

    // Any field is done: copy them into the port.
    void ParamsReplayEditingDone();
    void LangUpdate() override;

    QLineEdit *EditReplayFile() const { return m_file; }
    QComboBox *ComboBoxReplaySpeed() const { return m_speed; }
    QCheckBox *CheckBoxReplayLoop() const { return m_loop; }
    QTableWidget *GridReplayMap() const { return m_map; }

protected:
    void loadFields(TZDPort &port) override;

private:
    QLineEdit *m_file = nullptr;
    QComboBox *m_speed = nullptr;
    QCheckBox *m_loop = nullptr;
    QTableWidget *m_map = nullptr;
    bool m_loading = false;
};
