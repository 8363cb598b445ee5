// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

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
    // Also written to the user's settings file, which the next start reads.
    void SetGrid(bool on, int size);
    // The controls that show the grid setting (either may be null); reads the setting
    // from the user's settings file (the size clamped).
    void SetGridControls(QCheckBox *box, QSpinBox *size);

    // Defines the ZDGENERAL record once (start-up order matters); loading reads
    // into `settings`, the one object of the program run.
    static TFLSet &InitRecord(TSettings *settings);

    TCons &Console;

private:
    QCheckBox *m_compileStateBox;
    void showGrid();
    QCheckBox *m_gridBox = nullptr;
    QSpinBox *m_gridSize = nullptr;
};

// ---- the user's settings file ------------------------------------------------------
//
// What belongs to the user rather than to a project (the projects opened last) lives
// in one text file of "key=value" lines in the user's configuration folder
// ($XDG_CONFIG_HOME/zandrel/settings, else ~/.config/zandrel/settings). Keys may repeat
// for lists; lines of keys a reader does not know are kept when another key is written.

std::string SettingsFilePath();
// The values of every line with this key, in file order; empty when the file is missing.
std::vector<std::string> ReadSettingValues(const std::string &key);
// Replaces every line of the key by one line per value; false when the file cannot be
// written.
bool WriteSettingValues(const std::string &key, const std::vector<std::string> &values);
// Several keys at once, in one writing of the file.
using TSettingValues = std::pair<std::string, std::vector<std::string>>;
bool WriteSettingValues(const std::vector<TSettingValues> &settings);

// The grid of edit mode as the settings file keeps it ("editGrid" 1 or 0, "editGridSize"
// in pixels); a size that is no number is ignored, one out of range is clamped.
struct TGridSetting
{
    bool On = false;
    int Size = 10;
};
TGridSetting ReadGridSetting();

// The projects opened or saved last, most recent first: absolute file names, no name
// twice, at most MaxEntries. Every change is written to the settings file at once, so a
// second program run sees the list as the first left it.
class TRecentProjects final : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxEntries = 10;
    static constexpr const char *Key = "recentProject";

    explicit TRecentProjects(QObject *parent = nullptr);

    const QStringList &Entries() const { return m_entries; }
    // Reads the list from the settings file; lines that name no absolute file, repeat
    // an earlier one or hold control characters are skipped.
    void Load();
    // Puts the file first (taken absolute); an entry of the same file moves up.
    void Add(const QString &file);
    void Remove(const QString &file);
    void Clear();

signals:
    void Changed();

private:
    void store();

    QStringList m_entries;
};
