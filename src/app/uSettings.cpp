// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "core/uFileLoader.h"
#include "core/uFilePaths.h"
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
        // The blocker keeps setChecked from emitting toggled, so slots connected to the box are
        // not run by this update.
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
    // The values are read back from the edit state after SetEditGrid, not taken from the
    // arguments.
    WriteSettingValues({{"editGrid", {GridOn() ? "1" : "0"}},
                        {"editGridSize", {std::to_string(GridSize())}}});
    showGrid();
}

void TSettings::showGrid()
{
    // Either control may still be null before SetGridControls has been called.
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
    // The grid belongs to the user, not to a project: it comes from the settings file.
    const TGridSetting grid = ReadGridSetting();
    // Attaching the controls also applies the grid stored in the settings file to the edit state.
    SetEditGrid(grid.On, grid.Size);
    showGrid();
}

TGridSetting ReadGridSetting()
{
    TGridSetting grid;
    const std::vector<std::string> on = ReadSettingValues("editGrid");
    const std::vector<std::string> size = ReadSettingValues("editGridSize");
    // The last stored value wins. A missing value or anything but "1" means off.
    grid.On = !on.empty() && on.back() == "1";
    if (!size.empty()) {
        const std::string &text = size.back();
        int value = grid.Size;
        // from_chars must succeed and consume the whole text. For example, "12" gives 12, which is
        // then clamped to MinGridSize..MaxGridSize. Texts such as "12px", "" or an overflowing
        // number keep the default size.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size())
            grid.Size = std::clamp(value, MinGridSize, MaxGridSize);
    }
    return grid;
}

TFLSet &TSettings::InitRecord(TSettings *settings)
{
    // Record sets live for the whole run, like the global list they register in.
    static TFLSet *set = nullptr;
    // Only the first call builds the set. Later calls return it and their settings argument is
    // ignored, since the getter captures the first call's pointer.
    if (set)
        return *set;
    // Each entry pairs a stored name with a getter and setter that go through the TSettings object
    // the set's function returns.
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
    return *set;
}

// ---- the user's settings file ------------------------------------------------------

namespace {
// The file is read as projects are: only a regular file of bounded size, so a FIFO or
// a huge file in its place cannot hang or exhaust the program at start.
bool readLines(const std::string &path, std::vector<std::string> &lines)
{
    std::string text;
    // A failed read returns false and leaves lines untouched.
    if (!ReadProjectFile(path, text))
        return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The trailing carriage return is stripped so files with CRLF line ends match keys too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool isLineOf(const std::string &line, const std::string &key)
{
    // The key must be followed directly by '=', so "editGrid" does not match "editGridSize=5".
    // "editGrid=" matches and yields an empty value.
    return line.size() > key.size() && line.compare(0, key.size(), key) == 0
           && line[key.size()] == '=';
}
} // namespace

std::string SettingsFilePath()
{
    return UserConfigFolder() + "/settings";
}

std::vector<std::string> ReadSettingValues(const std::string &key)
{
    std::vector<std::string> lines;
    std::vector<std::string> values;
    // A missing or unreadable file yields no values.
    if (!readLines(SettingsFilePath(), lines))
        return values;
    // Every line of the key is returned in file order, so callers take back() as the latest value.
    for (const std::string &line : lines)
        if (isLineOf(line, key))
            values.push_back(line.substr(key.size() + 1));
    return values;
}

bool WriteSettingValues(const std::vector<TSettingValues> &settings)
{
    const std::string path = SettingsFilePath();
    std::vector<std::string> lines;
    // The result is ignored, so a missing file starts an empty list and the write creates it.
    readLines(path, lines);
    for (const auto &[key, values] : settings) {
        // All old lines of the key go, and the new ones are appended at the end. Lines of other
        // keys keep their order. An empty value list removes the key.
        std::erase_if(lines, [&](const std::string &l) { return isLineOf(l, key); });
        // A value containing a newline is dropped, since it would split into separate lines.
        for (const std::string &v : values)
            if (v.find('\n') == std::string::npos)
                lines.push_back(key + "=" + v);
    }
    std::string text;
    for (const std::string &l : lines)
        text += l + '\n';
    std::error_code ec;
    // Directory errors are swallowed here. Only WriteFileAtomically's result is returned.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return WriteFileAtomically(path, text);
}

bool WriteSettingValues(const std::string &key, const std::vector<std::string> &values)
{
    return WriteSettingValues({{key, values}});
}

TRecentProjects::TRecentProjects(QObject *parent) : QObject(parent) {}

void TRecentProjects::Load()
{
    m_entries.clear();
    for (const std::string &value : ReadSettingValues(Key)) {
        // At most MaxEntries entries are loaded.
        if (m_entries.size() >= MaxEntries)
            break;
        const QString file = QString::fromUtf8(value);
        const bool control = std::any_of(file.begin(), file.end(),
                                         [](QChar c) { return c.category() == QChar::Other_Control; });
        // A name that is no valid UTF-8 would come back as another name.
        const bool garbled = file.toUtf8() != QByteArray::fromStdString(value);
        // Empty, control-bearing, mis-encoded and relative names are skipped.
        if (file.isEmpty() || control || garbled || !QDir::isAbsolutePath(file))
            continue;
        const QString clean = QDir::cleanPath(file);
        // Names equal after cleanPath are kept once, at their first position.
        if (!m_entries.contains(clean))
            m_entries << clean;
    }
    emit Changed();
}

void TRecentProjects::Add(const QString &file)
{
    if (file.isEmpty())
        return;
    // The name is made absolute and cleaned so it matches its earlier entry, which moves to the
    // front.
    const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    m_entries.removeAll(absolute);
    m_entries.prepend(absolute);
    // The oldest entries are dropped from the end.
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
    store();
}

void TRecentProjects::Remove(const QString &file)
{
    // Remove compares the exact string without cleaning it, and writes only when something was
    // removed.
    if (m_entries.removeAll(file) > 0)
        store();
}

void TRecentProjects::Clear()
{
    m_entries.clear();
    store();
}

void TRecentProjects::store()
{
    std::vector<std::string> values;
    for (const QString &f : m_entries)
        values.push_back(f.toStdString());
    // The entries are stored newest first, which is the order Load reads them back in.
    WriteSettingValues(Key, values);
    // Changed is emitted after every store, whatever the write returned.
    emit Changed();
}
