// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/uBuffer.h"
#include "core/uCapture.h"
#include "core/uFrames.h"
#include "core/uHubInterfaces.h"
#include "ports/uPorts.h"
#include "views/uViewSupport.h"

class IDialogs;
class QCheckBox;
class QPushButton;
class QComboBox;
class QFrame;
class QLabel;
class QTableWidget;
class TPortList;
class TTermBox;
class TTerminal;

// One row of the frame list: running number and frame, and the delivered mark.
struct TCommandLine
{
    std::string Text;
    bool Delivered = false;
};

// The frame list beside the character display: numbered lines, the newest at the
// bottom, never more than MaxRows.
class TCommandLines
{
public:
    static constexpr int MaxRows = 51;

    // Adds "<number> | <text>"; an empty text adds nothing.
    void Add(std::string_view text, bool delivered);
    void Clear();
    int LineCount() const { return m_lineCount; }
    const std::deque<TCommandLine> &Rows() const { return m_rows; }

private:
    std::deque<TCommandLine> m_rows;
    int m_lineCount = 0;
};

// What the terminal model shows its flushed data on (the terminal form).
class ITermDisplay
{
public:
    virtual ~ITermDisplay() = default;
    virtual void ShowBytes(const uint8_t *codes, size_t count) = 0;
    virtual void ShowCommandLines(const TCommandLines &lines) = 0;
    // Empties the character display and the frame list.
    virtual void ClearDisplay() = 0;
};

// The terminal view's model, not the hub (that is TTerminal, core/uTerminal.h).
// It takes the bytes and frame lines of the port selected for the terminal on that
// port's receive thread (one buffer put each) and hands them to the display when the
// hub's run loop flushes it on the GUI thread. Register it with the hub; destroy it
// only while the hub is disconnected.
class TTerm final : public QObject, public ITerminalFeed, public IHubTerminalView,
                    public IPortNotices
{
    Q_OBJECT
public:
    // Time the model waits after deselecting a port or pausing, so that bytes still
    // in flight from the old selection never reach the cleared display.
    static constexpr std::chrono::milliseconds SettleTime{100};

    TTerm(TTerminal &hub, TPortList &ports, QObject *parent = nullptr);
    ~TTerm() override;

    // Receive threads.
    void AddChar(char ch);
    void AddLine(std::string_view text, bool delivered);
    void PutChar(char c) override { AddChar(c); }
    void PutFrameLine(std::string_view frame, bool delivered) override;

    // GUI thread.
    bool Active() override { return m_active; }
    // Bounded: one bank of each buffer per call.
    void Flush() override;
    void UpdateIndicator() override;
    // Adds the line (why a port could not be opened) to the frame list at once,
    // whether the terminal is active or not.
    void ShowNotice(std::string_view text) override;
    // Empties the display now; arriving bytes are dropped for SettleTime.
    void Clear();
    // The "Terminal aktiv" check box changed.
    void SetActive(bool checked);
    void ApplyState();
    // Fills the port choice from the port list and applies the state again.
    void RebuildPortChoice();
    // The user chose an item of the port choice.
    void ComboPortChoiceChange(int index);

    void SetDisplay(ITermDisplay *display) { m_display = display; }
    int SelectedIndex() const { return m_selectedIndex; }
    const std::vector<std::string> &PortChoice() const { return m_portChoice; }
    uint32_t IndicatorColor() const { return m_indicator; }
    bool Paused() const { return m_paused.load(std::memory_order_acquire); }
    bool HasNew() const { return m_hasNew.load(std::memory_order_acquire); }
    const TCommandLines &CommandLines() const { return m_lines; }
    // The port index (position + 1) currently fed to the terminal; 0 for none.
    int FedPort() const { return m_fedPort; }

    TCharBuffer Chars{1000};
    TStringBoolBuffer Lines{100};

signals:
    void IndicatorChanged(uint32_t color);
    // The items or the selected index of the port choice changed.
    void PortChoiceChanged();

private:
    void selectPort(int index);
    void settled();
    void discardBuffered();

    TTerminal &m_hub;
    TPortList &m_ports;
    ITermDisplay *m_display = nullptr;
    bool m_active = false;
    int m_selectedIndex = 0;
    int m_fedPort = 0;
    uint32_t m_indicator = ViewOffColor;
    std::atomic<bool> m_hasNew{false};
    std::atomic<bool> m_paused{false};
    std::vector<std::string> m_portChoice;
    TCommandLines m_lines;
    std::vector<uint8_t> m_flushBytes;
    std::string m_flushText;
    QTimer m_selectTimer;
    QTimer m_pauseTimer;
};

// The capture of all received frames into a file ("Mitschnitt"): started from the
// terminal view (asking for the file) or by the command line, stopped by the user
// or when the program ends. The hub hands it every frame; the refresh tick and a
// writer thread of its own take them to the disk.
class TCaptureControl final : public QObject
{
    Q_OBJECT
public:
    TCaptureControl(TPortList &ports, QObject *parent = nullptr);
    ~TCaptureControl() override;

    TFrameCapture &Capture() { return m_capture; }
    void SetDialogs(IDialogs *dialogs) { m_dialogs = dialogs; }
    // Starts capturing into the file (overwritten); false if it cannot be created.
    bool StartCapture(const std::string &path);
    void StopCapture();
    // The toggle: on asks for a file first (nothing happens when that is cancelled).
    void Toggle(bool on);
    bool Running() const { return m_capture.Active(); }
    // "Mitschnitt: 1,2 MB" while running, why it stopped after the limit, else empty.
    QString StatusText() const;

signals:
    // Started, stopped, or the file grew.
    void Changed();

private:
    void tick();

    TPortList &m_ports;
    TFrameCapture m_capture;
    IDialogs *m_dialogs = nullptr;
    std::string m_lastFile;
    QTimer m_sizeTimer;
};

// The "Terminal" view: the character display at the left, the list of frames found
// in the traffic at the right under its header band.
class TTerminalSheet final : public QWidget, public ITermDisplay
{
    Q_OBJECT
public:
    static constexpr int CommandListWidth = 350;
    static constexpr int MarkColumnWidth = 24;
    static constexpr int HeaderHeight = 24;
    static constexpr int CaptureRowHeight = 36;

    explicit TTerminalSheet(TTerm &term, QWidget *parent = nullptr);
    ~TTerminalSheet() override;

    TTermBox *TermBox() const { return m_box; }
    QTableWidget *CommandList() const { return m_commandList; }
    // Texts of the header band in the current language.
    void UpdateLanguage();
    // Shows the capture toggle and its size under the frame list.
    void BindCapture(TCaptureControl &capture);
    QPushButton *CaptureButton() const { return m_captureButton; }
    QLabel *CaptureLabel() const { return m_captureLabel; }

    void ShowBytes(const uint8_t *codes, size_t count) override;
    void ShowCommandLines(const TCommandLines &lines) override;
    void ClearDisplay() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutForm();

    TTerm &m_term;
    QSize m_layoutSize{-1, -1};
    TTermBox *m_box = nullptr;
    QTableWidget *m_commandList = nullptr;
    QFrame *m_shape1 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QPushButton *m_captureButton = nullptr;
    QLabel *m_captureLabel = nullptr;
    TCaptureControl *m_capture = nullptr;
};

// The terminal's switch and port choice on the main window's terminal page and the
// frame behind the switch; the clear button is connected by whoever owns the page.
// Any may be null.
struct TTermCommandWidgets
{
    QCheckBox *CheckBox1 = nullptr;       // "Terminal aktiv"
    QComboBox *ComboPortChoice = nullptr; // the port shown
    QWidget *StatusFrame = nullptr;       // the frame behind "Terminal aktiv"
};

// Connects the page's commands to the model and keeps them in step with it.
void BindTermCommands(TTerm &term, const TTermCommandWidgets &widgets);
