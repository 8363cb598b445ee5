// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/uTermSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "ports/uPorts.h"
#include "views/uDialogs.h"
#include "views/uTermBox.h"
#include "views/uViewSupport.h"

// ---- TCommandLines

void TCommandLines::Add(std::string_view text, bool delivered)
{
    // An empty text returns before the counter moves, so the running numbers count only lines that
    // were actually added.
    if (text.empty())
        return;
    // The counter keeps running when old rows are dropped. With MaxRows 51, the 52nd Add pops the
    // row "1 | …" and appends "52 | …", so a number shows how many lines came since the last
    // Clear, not the row's position.
    ++m_lineCount;
    if (static_cast<int>(m_rows.size()) >= MaxRows)
        m_rows.pop_front();
    TCommandLine line;
    // For example, the third line "abc" becomes "3 | abc".
    line.Text = std::to_string(m_lineCount) + " | ";
    line.Text.append(text);
    line.Delivered = delivered;
    m_rows.push_back(std::move(line));
}

void TCommandLines::Clear()
{
    // Both the rows and the counter are reset, so the next Add starts again at "1 | ".
    m_rows.clear();
    m_lineCount = 0;
}

// ---- TTerm

TTerm::TTerm(TTerminal &hub, TPortList &ports, QObject *parent)
    : QObject(parent), m_hub(hub), m_ports(ports)
{
    // The select timer fires once, SettleTime after ApplyState started it. It feeds the port at
    // m_selectedIndex + 1 (ports are numbered from 1, 0 is none), but only if the terminal is
    // still active by then.
    m_selectTimer.setSingleShot(true);
    m_selectTimer.setInterval(SettleTime);
    connect(&m_selectTimer, &QTimer::timeout, this, [this] {
        if (m_active)
            selectPort(m_selectedIndex + 1);
    });
    // The pause timer ends the pause that Clear begins; settled() runs when it fires.
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(SettleTime);
    connect(&m_pauseTimer, &QTimer::timeout, this, &TTerm::settled);
    // The flush buffer is sized up front to the character buffer's capacity, so collecting the
    // drained bytes does not normally grow it during Flush.
    m_flushBytes.reserve(static_cast<size_t>(Chars.Capacity()));
    // The port list calls PutChar, PutFrameLine and ShowNotice on this object from now on; the
    // destructor unregisters both roles before the members go away.
    m_ports.SetTerminalFeed(this);
    m_ports.SetNoticeSink(this);
}

TTerm::~TTerm()
{
    m_ports.SetTerminalFeed(nullptr);
    m_ports.SetNoticeSink(nullptr);
}

void TTerm::AddChar(char ch)
{
    // Bytes that arrive while paused are dropped at once instead of being buffered and flushed
    // into a just-cleared display.
    if (m_paused.load(std::memory_order_acquire))
        return;
    Chars.Put(ch);
    // The release store comes after the Put, pairing with the acquire load in Flush, so a Flush
    // that sees the flag also sees the byte.
    m_hasNew.store(true, std::memory_order_release);
}

void TTerm::AddLine(std::string_view text, bool delivered)
{
    // Lines of a paused model would only be dropped when flushed.
    if (m_paused.load(std::memory_order_acquire))
        return;
    Lines.Put(text, delivered);
}

void TTerm::PutFrameLine(std::string_view frame, bool delivered)
{
    // One line per frame on the receive thread: reuse the thread's text.
    thread_local std::string line;
    // The frame is wrapped in single quotes: frame ABC becomes the line 'ABC'. The thread_local
    // string keeps its capacity per receive thread, so repeated frames reuse it.
    line.assign(1, '\'');
    line.append(frame);
    line.push_back('\'');
    AddLine(line, delivered);
}

void TTerm::Flush()
{
    // Flush does nothing unless a receive thread flagged new data and no pause is running.
    if (!m_hasNew.load(std::memory_order_acquire) || Paused())
        return;
    // The flag is cleared before draining, so data put during the drain sets it again and is taken
    // by the next call.
    m_hasNew.store(false, std::memory_order_release);

    m_flushBytes.clear();
    // Bytes are gathered first, so the display gets them in one ShowBytes call rather than one
    // call per byte.
    if (Chars.Swap()) {
        char c;
        while (Chars.Get(c))
            m_flushBytes.push_back(static_cast<uint8_t>(c));
    }
    // anyLine makes sure the frame list is redrawn only when at least one line came in.
    bool anyLine = false;
    if (Lines.Swap()) {
        bool delivered = false;
        while (Lines.Get(m_flushText, delivered)) {
            // Lines go into m_lines even with no display set. Any display set later shows them,
            // whereas drained bytes are lost when no display is set.
            m_lines.Add(m_flushText, delivered);
            anyLine = true;
        }
    }
    if (!m_display)
        return;
    if (!m_flushBytes.empty())
        m_display->ShowBytes(m_flushBytes.data(), m_flushBytes.size());
    if (anyLine)
        m_display->ShowCommandLines(m_lines);
}

void TTerm::UpdateIndicator()
{
    // The colour follows both switches; for example, active while the hub is disconnected gives
    // ViewOnDisconnectedColor.
    m_indicator = ViewIndicatorColor(m_active, m_hub.Connected());
    emit IndicatorChanged(m_indicator);
}

void TTerm::ShowNotice(std::string_view text)
{
    // Not marked as delivered: it is no frame, and the user must not take it for one.
    m_lines.Add(text, false);
    if (m_display)
        m_display->ShowCommandLines(m_lines);
}

void TTerm::Clear()
{
    // The pause is set first, so receive threads stop buffering before the lists and the display
    // are emptied.
    m_paused.store(true, std::memory_order_release);
    m_lines.Clear();
    if (m_display)
        m_display->ClearDisplay();
    // Calling Clear again restarts the timer, extending the pause by another SettleTime.
    m_pauseTimer.start();
}

void TTerm::settled()
{
    // Whatever was buffered before the pause took effect is thrown away before unpausing, so it
    // cannot reach the cleared display.
    discardBuffered();
    m_paused.store(false, std::memory_order_release);
}

void TTerm::discardBuffered()
{
    m_hasNew.store(false, std::memory_order_release);
    if (Chars.Swap()) {
        char c;
        while (Chars.Get(c)) {
        }
    }
    if (Lines.Swap()) {
        bool delivered = false;
        while (Lines.Get(m_flushText, delivered)) {
        }
    }
}

void TTerm::SetActive(bool checked)
{
    // Stored before ApplyState, which reads m_active both for the indicator and for whether to
    // restart the select timer.
    m_active = checked;
    ApplyState();
}

void TTerm::ApplyState()
{
    // The port is deselected at once (selectPort(0)). Only when the select timer fires SettleTime
    // later, with the terminal still active, is the chosen port fed. An inactive terminal
    // therefore stays at port 0.
    UpdateIndicator();
    // No port feeds the terminal until the old one's bytes in flight have settled.
    m_selectTimer.stop();
    selectPort(0);
    if (m_active)
        m_selectTimer.start();
}

void TTerm::selectPort(int index)
{
    // m_fedPort mirrors what was last passed to the port list, so FedPort() reports 0 while the
    // terminal waits or is inactive.
    m_fedPort = index;
    m_ports.SelectTerminalPort(index);
}

void TTerm::RebuildPortChoice()
{
    m_portChoice.clear();
    // Items read "1: <description>", "2: <description>" and so on, in port list order.
    for (int i = 0; i < m_ports.Count(); ++i)
        m_portChoice.push_back(std::to_string(i + 1) + ": " + m_ports.Items(i)->Describe());
    // If the list shrank past the selection, the selection falls back to the first item.
    if (m_selectedIndex >= static_cast<int>(m_portChoice.size()))
        m_selectedIndex = 0;
    // The signal comes before ApplyState, so bound combo boxes are refilled before the port
    // selection changes.
    emit PortChoiceChanged();
    ApplyState();
}

void TTerm::ComboPortChoiceChange(int index)
{
    // Index -1 means the combo box has no item. Choosing the current item again neither reselects
    // nor clears.
    if (index < 0 || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    // The old port is deselected first. Clear then empties the display and pauses; both timers run
    // for SettleTime.
    ApplyState();
    Clear();
}

// ---- TCaptureControl

TCaptureControl::TCaptureControl(TPortList &ports, QObject *parent)
    : QObject(parent), m_ports(ports)
{
    // While capturing, tick runs every 500 ms to refresh the size shown and notice a capture that
    // stopped itself.
    m_sizeTimer.setInterval(500);
    connect(&m_sizeTimer, &QTimer::timeout, this, &TCaptureControl::tick);
}

TCaptureControl::~TCaptureControl()
{
    // Stopping here lets the capture finish with its file when the control is destroyed.
    m_capture.Stop();
}

bool TCaptureControl::StartCapture(const std::string &path)
{
    // The capture is started for the file and the port list's tokens.
    const bool ok = m_capture.Start(path, m_ports.PortTokens());
    if (ok) {
        // The path is remembered so the next Toggle suggests the same file.
        m_lastFile = path;
        m_sizeTimer.start();
    }
    // Changed is emitted on failure too, so a bound toggle button falls back to Running().
    emit Changed();
    return ok;
}

void TCaptureControl::StopCapture()
{
    m_capture.Stop();
    m_sizeTimer.stop();
    emit Changed();
}

void TCaptureControl::Toggle(bool on)
{
    if (!on) {
        StopCapture();
        return;
    }
    // When already running or without dialogs, only Changed is emitted, so the button is set back
    // to match Running().
    if (Running() || !m_dialogs) {
        emit Changed();
        return;
    }
    // The dialog suggests the last file, or "capture.txt" the first time.
    const std::optional<std::string> chosen = m_dialogs->GetSaveFileName(
        ResStr("tterminalsheet.capture.file", "Mitschnitt speichern unter"), {},
        m_lastFile.empty() ? std::string("capture.txt") : m_lastFile);
    // A cancelled dialog (nullopt) or a file that cannot be created both emit Changed, so the
    // button goes back to unchecked.
    if (!chosen || !StartCapture(*chosen))
        emit Changed();
}

QString TCaptureControl::StatusText() const
{
    // The overflow text is checked first, so it stays on show after the capture has stopped.
    if (m_capture.Overflowed())
        return QStr(ResStr("tterminalsheet.capture.overflow",
                           "Mitschnitt angehalten: die Festplatte kommt nicht nach"));
    if (!m_capture.Active())
        return {};
    // For example, 1,258,291 bytes / 1,048,576 ≈ 1.2. It is formatted with one decimal in the
    // current locale, so "1,2" in a German locale.
    const double mb = static_cast<double>(m_capture.BytesWritten()) / (1024.0 * 1024.0);
    return QStr(ResStr("tterminalsheet.capture.size", "Mitschnitt: %1 MB"))
        .replace(QStringLiteral("%1"), QLocale().toString(mb, 'f', 1));
}

void TCaptureControl::tick()
{
    // The limit stopped it: close the file and keep the reason on show.
    if (!m_capture.Active() && m_capture.Open()) {
        // Stop closes the file, and stopping the timer ends the polling.
        m_capture.Stop();
        m_sizeTimer.stop();
    }
    // Changed is emitted on every tick, so the bound label shows the growing size.
    emit Changed();
}

// ---- TTerminalSheet

TTerminalSheet::TTerminalSheet(TTerm &term, QWidget *parent) : QWidget(parent), m_term(term)
{
    // The colour is given in the 0x00BBGGRR order that SetViewFill takes.
    SetViewFill(this, 0xE9DCD1);
    m_box = new TTermBox(this);
    m_box->move(16, 16);

    m_shape1 = new QFrame(this);
    m_shape1->setObjectName(QStringLiteral("Shape1"));
    m_shape1->setStyleSheet(
        QStringLiteral("#Shape1 { background: #F4F4F4; border: 1px solid #ADADAD; }"));
    m_label1 = new QLabel(m_shape1);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label2 = new QLabel(m_shape1);
    m_label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Column 0 holds the numbered text and stretches. Column 1 has a fixed MarkColumnWidth and
    // holds the delivered mark.
    m_commandList = new QTableWidget(0, 2, this);
    m_commandList->horizontalHeader()->hide();
    m_commandList->verticalHeader()->hide();
    m_commandList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_commandList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_commandList->setColumnWidth(1, MarkColumnWidth);
    m_commandList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus 4 px.
    m_commandList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_commandList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_commandList->setSelectionMode(QAbstractItemView::NoSelection);
    m_commandList->setFocusPolicy(Qt::NoFocus);
    m_commandList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Horizontal lines only.
    m_commandList->setShowGrid(false);
    m_commandList->setStyleSheet(
        QStringLiteral("QTableWidget::item { border-bottom: 1px solid #D0D0D0; }"));

    m_captureButton = new QPushButton(this);
    m_captureButton->setObjectName(QStringLiteral("ButtonCapture"));
    m_captureButton->setCheckable(true);
    m_captureLabel = new QLabel(this);

    // Texts are set before the first layout. The display is registered last, so Flush cannot reach
    // this form before its widgets exist.
    UpdateLanguage();
    resize(974, 389);
    layoutForm();
    m_term.SetDisplay(this);
}

TTerminalSheet::~TTerminalSheet()
{
    // The model is detached first, so Flush and ShowNotice no longer call into the destroyed form.
    m_term.SetDisplay(nullptr);
}

void TTerminalSheet::UpdateLanguage()
{
    m_label1->setText(QStr(ResStr("tterminalsheet.label1.caption", "Gefilterte Befehle")));
    m_label2->setText(QStr(ResStr("tterminalsheet.label2.caption", "verarbeitet")));
    m_captureButton->setText(QStr(ResStr("tterminalsheet.capture.caption", "Mitschnitt")));
    m_captureButton->setToolTip(QStr(ResStr(
        "tterminalsheet.capture.hint",
        "Schreibt jeden empfangenen Befehl aller Schnittstellen mit Zeit in eine Textdatei")));
    // The capture label is filled only after BindCapture has set m_capture.
    if (m_capture)
        m_captureLabel->setText(m_capture->StatusText());
}

void TTerminalSheet::BindCapture(TCaptureControl &capture)
{
    m_capture = &capture;
    auto show = [this] {
        // Blocking the button's signals keeps setChecked from emitting toggled, which would call
        // Toggle again.
        const QSignalBlocker block(m_captureButton);
        m_captureButton->setChecked(m_capture->Running());
        m_captureLabel->setText(m_capture->StatusText());
    };
    show();
    connect(&capture, &TCaptureControl::Changed, this, show);
    // After Toggle, show sets the button to Running(); for example, a cancelled file dialog leaves
    // it unchecked.
    connect(m_captureButton, &QPushButton::toggled, &capture, [this, show](bool on) {
        m_capture->Toggle(on);
        show();
    });
}

void TTerminalSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutForm();
}

void TTerminalSheet::layoutForm()
{
    // Also run before showing data: a hidden form gets its resize event only when shown.
    if (size() == m_layoutSize)
        return;
    // m_layoutSize starts at (-1, -1), so the first call always lays out.
    m_layoutSize = size();
    const int w = width();
    const int h = height();
    // At the initial 974 × 389, the box is 576 × 357 at (16, 16). The list column starts at x 608,
    // leaving a 16 px gap after the box.
    m_box->setGeometry(16, 16, std::max(0, w - CommandListWidth - 48), std::max(0, h - 32));
    const int x = w - CommandListWidth - 16;
    m_shape1->setGeometry(x, 16, CommandListWidth, HeaderHeight);
    m_label1->setGeometry(6, 0, CommandListWidth / 2, HeaderHeight);
    // The right-hand caption fills the right half of the header band, 4 px short of its edge.
    m_label2->setGeometry(CommandListWidth / 2, 0, CommandListWidth / 2 - 4, HeaderHeight);
    // At 389 px high, the list runs from y 40 for 297 px. The capture row starts at y 343 and is
    // 30 px high, so it ends 16 px above the bottom.
    m_commandList->setGeometry(x, 16 + HeaderHeight, CommandListWidth,
                               std::max(0, h - 32 - HeaderHeight - CaptureRowHeight));
    m_captureButton->setGeometry(x, h - 16 - CaptureRowHeight + 6, 110, CaptureRowHeight - 6);
    m_captureLabel->setGeometry(x + 118, h - 16 - CaptureRowHeight + 6, CommandListWidth - 118,
                                CaptureRowHeight - 6);
}

void TTerminalSheet::ShowBytes(const uint8_t *codes, size_t count)
{
    layoutForm();
    m_box->AddBytes(codes, count);
}

void TTerminalSheet::ShowCommandLines(const TCommandLines &lines)
{
    QScrollBar *bar = m_commandList->verticalScrollBar();
    // A list scrolled to its end stays at its end; one scrolled up stays put.
    const bool atEnd = bar->value() >= bar->maximum();
    const auto &rows = lines.Rows();
    const int n = static_cast<int>(rows.size());
    // Rows are resized only when the count differs. Existing items are reused and get new text
    // only when it changed, which keeps a full list of 51 rows cheap to refresh.
    if (m_commandList->rowCount() != n)
        m_commandList->setRowCount(n);
    auto setCell = [this](int row, int column, const QString &text) {
        QTableWidgetItem *item = m_commandList->item(row, column);
        if (!item) {
            item = new QTableWidgetItem(text);
            // Items that are only enabled can be neither selected nor edited.
            item->setFlags(Qt::ItemIsEnabled);
            if (column == 1)
                item->setTextAlignment(Qt::AlignCenter);
            m_commandList->setItem(row, column, item);
        } else if (item->text() != text) {
            item->setText(text);
        }
        // A notice is often longer than the column is wide.
        if (column == 0)
            item->setToolTip(text);
    };
    for (int i = 0; i < n; ++i) {
        const TCommandLine &line = rows[static_cast<size_t>(i)];
        setCell(i, 0, QStr(line.Text));
        // A delivered line shows "x" in the mark column; any other line shows an empty cell.
        setCell(i, 1, line.Delivered ? QStringLiteral("x") : QString());
    }
    if (atEnd)
        m_commandList->scrollToBottom();
}

void TTerminalSheet::ClearDisplay()
{
    m_box->Clear();
    // Setting zero rows deletes the items, so the next ShowCommandLines creates them anew.
    m_commandList->setRowCount(0);
}

// ---- commands

void BindTermCommands(TTerm &term, const TTermCommandWidgets &w)
{
    if (QCheckBox *box = w.CheckBox1) {
        // The box starts from the model's state; each widget in w is optional and skipped when
        // null.
        box->setChecked(term.Active());
        QObject::connect(box, &QCheckBox::toggled, &term, [&term](bool on) {
            // The comparison keeps a toggle that matches the model from calling SetActive, which
            // would deselect the port and restart the settle wait.
            if (on != term.Active())
                term.SetActive(on);
        });
    }
    if (QComboBox *combo = w.ComboPortChoice) {
        auto fill = [&term, combo] {
            // Signals are blocked while refilling, so clearing and setting the index do not report
            // changes made by the code.
            const QSignalBlocker block(combo);
            combo->clear();
            for (const std::string &item : term.PortChoice())
                combo->addItem(QStr(item));
            // An empty choice shows no item (-1); otherwise the model's selection is shown.
            combo->setCurrentIndex(term.PortChoice().empty() ? -1 : term.SelectedIndex());
        };
        fill();
        QObject::connect(&term, &TTerm::PortChoiceChanged, combo, fill);
        // activated fires only on a user's choice, so refills from fill never reach
        // ComboPortChoiceChange.
        QObject::connect(combo, &QComboBox::activated, &term,
                         [&term](int index) { term.ComboPortChoiceChange(index); });
    }
    if (QWidget *frame = w.StatusFrame) {
        // The frame gets the current colour now and follows IndicatorChanged afterwards.
        SetViewFill(frame, term.IndicatorColor());
        QObject::connect(&term, &TTerm::IndicatorChanged, frame,
                         [frame](uint32_t color) { SetViewFill(frame, color); });
    }
}
