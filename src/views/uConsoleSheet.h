// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/uBuffer.h"
#include "core/uFileLoader.h"
#include "core/uHubInterfaces.h"
#include "views/uConsoleLog.h"
#include "views/uDialogs.h"

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class TTerminal;

// Where the console model writes the lines it shows (the console form's memo).
// Additions may be collected and shown at MemoEndUpdate.
class IConsoleMemo
{
public:
    virtual ~IConsoleMemo() = default;
    // Continues the last line.
    virtual void MemoAddText(std::string_view text) = 0;
    // Starts a new line and scrolls to the end.
    virtual void MemoNewLine() = 0;
    // The end of a batch of additions.
    virtual void MemoEndUpdate() = 0;
    // One line holding a single blank.
    virtual void MemoClear() = 0;
    virtual void MemoSetFont(const TFontDesc &font) = 0;
    virtual void MemoSetBackColor(uint32_t color) = 0;
};

// The console model: takes the text of channel 0 from the hub on the receive threads
// (one buffer put each), breaks it into lines on the GUI thread and writes them to
// the memo and, while recording and connected, to the log file. Register it with the
// hub; its settings are the console keys of the general record.
class TCons final : public QObject, public IHubConsole
{
    Q_OBJECT
public:
    static constexpr const char *DefaultLogFileName = "ConsoleLog.txt";
    static constexpr uint32_t DefaultTextColor = 0xECFFFF;
    static constexpr uint32_t DefaultBackColor = 0x474747;

    explicit TCons(TTerminal &hub, QObject *parent = nullptr);
    ~TCons() override;

    // Receive threads, under the hub lock: true when the console took the text.
    bool Receive(std::string_view text) override;

    // GUI thread.
    bool ActiveOrRecording() override { return Active() || Recording(); }
    // Processes the texts of one buffer bank; bounded per call.
    void Flush() override;
    void HubConnected() override;
    void HubDisconnected() override;
    void SetActive(bool on);
    void SetRecording(bool on);
    // Lets the user choose the log file; refused while the log is open.
    void ChooseLogFile();
    void ClearConsole();
    void UpdateIndicators();
    void OpenLog();
    void CloseLog();
    // The colour and font commands of the console page.
    void ConsFontColorClick();
    void ConsBackColorClick();
    void ButtonConsFontClick();

    // Settings of the general record: consoleActive (Active/SetActive),
    // consoleRecActive (Recording/SetRecording), consoleRecFile, consoleFont and
    // consoleBackColor.
    bool Active() const { return m_active.load(std::memory_order_relaxed); }
    bool Recording() const { return m_recording.load(std::memory_order_relaxed); }
    const std::string &LogFileName() const { return m_logFileName; }
    void SetLogFileName(const std::string &name) { m_logFileName = name; }
    const TFontDesc &ConsoleFont() const { return m_font; }
    void SetConsoleFont(const TFontDesc &font);
    uint32_t ConsoleBackColor() const { return m_backColor; }
    void SetConsoleBackColor(uint32_t color);

    bool LogOpen() const { return m_log.IsOpen(); }
    bool Appending() const { return m_appending; }
    // The file OpenLog writes: "record.dat" in the project directory for an empty
    // name, otherwise the name made absolute against the project directory.
    std::string LogFilePath() const;
    uint32_t ActiveIndicator() const { return m_activeIndicator; }
    uint32_t RecIndicator() const { return m_recIndicator; }

    void SetMemo(IConsoleMemo *memo);
    // The dialogs of the colour, font and file commands; must be set before they run.
    void SetDialogs(IDialogs *dialogs) { m_dialogs = dialogs; }

    TStringBuffer Pending{100};

signals:
    void ActiveChanged(bool on);
    void RecordingChanged(bool on);
    void IndicatorsChanged(uint32_t active, uint32_t recording);
    void FontColorChanged(uint32_t color);
    void BackColorChanged(uint32_t color);

private:
    void processText(std::string_view text);
    void addText(std::string_view text);
    void newLine();
    IDialogs *dialogs() const;

    TTerminal &m_hub;
    IDialogs *m_dialogs = nullptr;
    IConsoleMemo *m_memo = nullptr;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_recording{false};
    std::string m_logFileName = DefaultLogFileName;
    bool m_appending = false;
    bool m_logDirty = false;
    TConsoleLog m_log;
    TFontDesc m_font;
    uint32_t m_backColor = DefaultBackColor;
    uint32_t m_activeIndicator;
    uint32_t m_recIndicator;
    QString m_initialDir;
    std::string m_text;
};

// The "Konsole" view: the memo with the received text inside its frame.
class TConsoleSheet final : public QWidget, public IConsoleMemo
{
    Q_OBJECT
public:
    // The memo keeps at most this many lines, dropping the oldest.
    static constexpr int MaxMemoLines = 201;
    // A longer line continues on a new memo line, so that text without line breaks
    // cannot grow one line without bound (the log file keeps it whole).
    static constexpr int MaxMemoLineLength = 4096;

    explicit TConsoleSheet(TCons &cons, QWidget *parent = nullptr);
    ~TConsoleSheet() override;

    QPlainTextEdit *Memo1() const { return m_memo; }
    // The memo's lines, oldest first.
    QStringList MemoLines() const;
    // Shows the newest line (the main window does so when it shows the console).
    void ScrollToEnd();

    void MemoAddText(std::string_view text) override;
    void MemoNewLine() override;
    void MemoEndUpdate() override;
    void MemoClear() override;
    void MemoSetFont(const TFontDesc &font) override;
    void MemoSetBackColor(uint32_t color) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendPiece(QString piece);

    TCons &m_cons;
    QFrame *m_shape1 = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QString m_pending;
    int m_lastLineLength = 0;
    bool m_scrollToEnd = false;
};

// The console's switches on the main window's console page and the frames behind them;
// the buttons and colour fields are connected by whoever owns the page. Any may be null.
struct TConsCommandWidgets
{
    QCheckBox *CheckBoxConsActive = nullptr; // "Konsole aktiv"
    QCheckBox *CheckBoxConsRec = nullptr;    // "Dateiaufzeichnung"
    QWidget *StatusFrame1 = nullptr;         // behind "Konsole aktiv"
    QWidget *StatusFrameConsRec = nullptr;   // behind "Dateiaufzeichnung"
};

// Connects the switches to the model and keeps them and the frames in step with it.
void BindConsCommands(TCons &cons, const TConsCommandWidgets &widgets);
