// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/uConsoleSheet.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include "core/uFilePaths.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "views/uViewSupport.h"

namespace {

TFontDesc defaultConsoleFont()
{
    TFontDesc f;
    f.Name = "Lucida Console";
    f.Size = 13; // 17 pixels at 96 dpi
    f.Color = TCons::DefaultTextColor;
    return f;
}

// The first character of every received message must be one of these. processText skips it and
// shows the rest.
bool isTypeLetter(char c)
{
    return c == 'S' || c == 'F' || c == 's' || c == 'f';
}

} // namespace

// ---- TCons

TCons::TCons(TTerminal &hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_font(defaultConsoleFont()),
      m_activeIndicator(ViewOffColor), m_recIndicator(ViewOffColor),
      m_initialDir(QDir::currentPath())
{
}

// In a release build this can return null, so every caller checks the result.
IDialogs *TCons::dialogs() const
{
    Q_ASSERT_X(m_dialogs, "TCons", "the console's dialogs are not installed");
    return m_dialogs;
}

TCons::~TCons()
{
    if (m_log.IsOpen())
        m_log.Close();
}

bool TCons::Receive(std::string_view text)
{
    // Text is dropped unless the console is shown or recorded. The result tells the caller whether
    // it was taken.
    if (!ActiveOrRecording())
        return false;
    Pending.Put(text);
    return true;
}

void TCons::Flush()
{
    // When nothing is pending, Swap returns false and neither the memo nor the log is touched.
    if (!Pending.Swap())
        return;
    while (Pending.Get(m_text))
        processText(m_text);
    // All pieces gathered in this flush reach the memo's document in one insertion.
    if (m_memo)
        m_memo->MemoEndUpdate();
    // The log is flushed only when something was written since the last flush. A failed flush
    // leaves the log closed.
    if (m_logDirty && m_log.IsOpen() && !m_log.FlushToDisk())
        ViewTrace("File write error");
    m_logDirty = false;
}

void TCons::processText(std::string_view t)
{
    if (t.empty() || !isTypeLetter(t.front()))
        return;
    // Example: "Sab\ncd" followed by a real line feed and "ef" gives "ab", a line end, "cd", a
    // line end and "ef". A written "\n" found anywhere further on wins, so for "a", CR, "b\nc" the
    // piece "a", CR, "b" goes to addText whole and the memo breaks it.
    size_t c = 1;
    while (c < t.size()) {
        // A written "\n" wins over CR and LF: the piece before it is added whole.
        const size_t d = t.find("\\n", c);
        if (d != std::string_view::npos) {
            addText(t.substr(c, d - c));
            newLine();
            c = d + 2;
            continue;
        }
        const size_t e = t.find_first_of("\r\n", c);
        if (e != std::string_view::npos) {
            addText(t.substr(c, e - c));
            newLine();
            c = e + 1;
            continue;
        }
        addText(t.substr(c));
        break;
    }
}

void TCons::addText(std::string_view text)
{
    if (text.empty())
        return;
    // The log gets text only while recording with an open file. The memo gets it only while active
    // and attached.
    if (Recording() && m_log.IsOpen()) {
        m_log.Write(text);
        m_logDirty = true;
    }
    if (Active() && m_memo)
        m_memo->MemoAddText(text);
}

void TCons::newLine()
{
    if (Recording() && m_log.IsOpen()) {
        m_log.WriteLineEnd();
        m_logDirty = true;
    }
    if (Active() && m_memo)
        m_memo->MemoNewLine();
}

void TCons::HubConnected()
{
    // A recording console opens its log when the hub connects and closes it when the hub goes
    // offline.
    if (Recording())
        OpenLog();
    UpdateIndicators();
}

void TCons::HubDisconnected()
{
    if (Recording())
        CloseLog();
    UpdateIndicators();
}

void TCons::SetActive(bool on)
{
    // Emits ActiveChanged even when the value did not change; the checkbox bindings compare first.
    m_active.store(on, std::memory_order_relaxed);
    emit ActiveChanged(on);
    UpdateIndicators();
}

void TCons::SetRecording(bool on)
{
    m_recording.store(on, std::memory_order_relaxed);
    // Turning recording on opens the log only while the hub is connected. Otherwise HubConnected
    // opens it later.
    if (on && m_hub.Connected())
        OpenLog();
    if (!on && m_log.IsOpen())
        CloseLog();
    emit RecordingChanged(on);
    UpdateIndicators();
}

void TCons::ChooseLogFile()
{
    IDialogs *d = dialogs();
    // The file cannot be changed while a log is open.
    if (m_log.IsOpen() || !d)
        return;
    const std::optional<std::string> chosen = d->GetSaveFileName(
        ResStr("ulangstrings.sdatei", "Datei"), StdStr(m_initialDir), m_logFileName);
    if (!chosen)
        return;
    m_logFileName = MakeRelative(*chosen);
    // The name is kept relative to the project. The next opening empties the chosen file instead
    // of appending.
    m_appending = false;
}

void TCons::ClearConsole()
{
    if (m_memo)
        m_memo->MemoClear();
}

void TCons::UpdateIndicators()
{
    const bool connected = m_hub.Connected();
    m_activeIndicator = ViewIndicatorColor(Active(), connected);
    m_recIndicator = ViewIndicatorColor(Recording(), connected);
    emit IndicatorsChanged(m_activeIndicator, m_recIndicator);
}

std::string TCons::LogFilePath() const
{
    // Without a chosen name, the log is "record.dat" in the project path.
    if (m_logFileName.empty())
        return ProjectPath() + "record.dat";
    return MakeAbsolute(m_logFileName);
}

void TCons::OpenLog()
{
    if (m_log.IsOpen())
        return;
    if (!m_log.Open(LogFilePath(), m_appending, ConsoleLogHeader())) {
        ViewTrace("File open error");
        return;
    }
    // Every opening after the first successful one appends, for example after the hub reconnects.
    m_appending = true;
    ViewTrace("File opened");
}

void TCons::CloseLog()
{
    if (!m_log.IsOpen())
        return;
    // Text still on its way belongs into this log.
    Flush();
    // Flush may have closed the log after a write error, and then there is nothing left to close.
    if (!m_log.IsOpen())
        return;
    ViewTrace(m_log.Close() ? "File closed" : "File close error");
}

void TCons::SetConsoleFont(const TFontDesc &font)
{
    m_font = font;
    if (m_memo)
        m_memo->MemoSetFont(m_font);
    // Emitted even when the colour is unchanged.
    emit FontColorChanged(m_font.Color);
}

void TCons::SetConsoleBackColor(uint32_t color)
{
    m_backColor = color;
    if (m_memo)
        m_memo->MemoSetBackColor(color);
    emit BackColorChanged(color);
}

void TCons::SetMemo(IConsoleMemo *memo)
{
    // Attaches the memo and gives it the current font and background. Null detaches it, as the
    // sheet's destructor does.
    m_memo = memo;
    if (m_memo) {
        m_memo->MemoSetFont(m_font);
        m_memo->MemoSetBackColor(m_backColor);
    }
}

void TCons::ConsFontColorClick()
{
    IDialogs *d = dialogs();
    if (!d)
        return;
    if (const std::optional<uint32_t> c = d->GetColor(m_font.Color)) {
        TFontDesc f = m_font;
        f.Color = *c;
        SetConsoleFont(f);
    }
}

void TCons::ConsBackColorClick()
{
    IDialogs *d = dialogs();
    if (!d)
        return;
    if (const std::optional<uint32_t> c = d->GetColor(m_backColor))
        SetConsoleBackColor(*c);
}

void TCons::ButtonConsFontClick()
{
    IDialogs *d = dialogs();
    if (!d)
        return;
    if (std::optional<TFontDesc> f = d->GetFont(m_font)) {
        f->Color = m_font.Color; // the font dialog does not choose the text colour
        SetConsoleFont(*f);
    }
}

// ---- TConsoleSheet

TConsoleSheet::TConsoleSheet(TCons &cons, QWidget *parent) : QWidget(parent), m_cons(cons)
{
    // The grey frame is inset 16 px and the memo 24 px, leaving an 8 px border around the text.
    // resizeEvent keeps both insets.
    SetViewFill(this, 0xE9DCD1);
    m_shape1 = new QFrame(this);
    SetViewFill(m_shape1, 0x6C6C6C);
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Older lines are dropped once the memo holds MaxMemoLines blocks.
    m_memo->setMaximumBlockCount(MaxMemoLines);
    m_memo->setUndoRedoEnabled(false);
    resize(974, 389);
    // The sheet registers itself as the console's memo, which pushes the current font and colours
    // into it.
    m_cons.SetMemo(this);
    MemoClear();
}

TConsoleSheet::~TConsoleSheet()
{
    // Detaches so the console never calls a destroyed sheet.
    m_cons.SetMemo(nullptr);
}

void TConsoleSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shape1->setGeometry(rect().adjusted(16, 16, -16, -16));
    m_memo->setGeometry(rect().adjusted(24, 24, -24, -24));
}

QStringList TConsoleSheet::MemoLines() const
{
    QStringList lines;
    for (QTextBlock b = m_memo->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

void TConsoleSheet::ScrollToEnd()
{
    QScrollBar *bar = m_memo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TConsoleSheet::MemoAddText(std::string_view text)
{
    // CR, LF or CR LF inside a piece (possible before a written "\n") break the line
    // on screen, as the memo shows them.
    size_t start = 0;
    // CR, LF and CR LF each count as one break: "a", CR, LF, "b" gives "a", a line end, "b". A
    // break at the very end leaves an empty last piece, which adds nothing.
    while (start <= text.size()) {
        const size_t brk = text.find_first_of("\r\n", start);
        const size_t end = brk == std::string_view::npos ? text.size() : brk;
        appendPiece(QStr(text.substr(start, end - start)));
        if (brk == std::string_view::npos)
            break;
        MemoNewLine();
        start = brk + 1;
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

void TConsoleSheet::appendPiece(QString piece)
{
    // Wraps at MaxMemoLineLength. If it were 10, a 12-character piece on a line already holding 7
    // would place 3 characters, break, and place the other 9, leaving m_lastLineLength at 9.
    while (m_lastLineLength + piece.size() > MaxMemoLineLength) {
        const qsizetype room = MaxMemoLineLength - m_lastLineLength;
        m_pending += piece.left(room);
        m_pending += QLatin1Char('\n');
        piece.remove(0, room);
        m_lastLineLength = 0;
    }
    m_pending += piece;
    m_lastLineLength += static_cast<int>(piece.size());
}

void TConsoleSheet::MemoNewLine()
{
    m_pending += QLatin1Char('\n');
    m_lastLineLength = 0;
    // Only a completed line makes the next MemoEndUpdate scroll to the end.
    m_scrollToEnd = true;
}

void TConsoleSheet::MemoEndUpdate()
{
    if (m_pending.isEmpty())
        return;
    QTextCursor cursor(m_memo->document());
    cursor.movePosition(QTextCursor::End);
    // The text gathered since the last call is inserted at the document's end in one edit.
    cursor.insertText(m_pending);
    m_pending.clear();
    if (m_scrollToEnd)
        ScrollToEnd();
    m_scrollToEnd = false;
}

void TConsoleSheet::MemoClear()
{
    m_pending.clear();
    m_scrollToEnd = false;
    // The memo is left holding a single space, and the line length counter is set to match it.
    m_memo->setPlainText(QStringLiteral(" "));
    m_lastLineLength = 1;
}

void TConsoleSheet::MemoSetFont(const TFontDesc &font)
{
    // The TypeWriter style hint asks Qt for a fixed-pitch substitute when the named font is
    // missing.
    m_memo->setFont(FontOfDesc(font, QFont::TypeWriter));
    QPalette pal = m_memo->palette();
    pal.setColor(QPalette::Text, ZDColor(font.Color));
    m_memo->setPalette(pal);
}

void TConsoleSheet::MemoSetBackColor(uint32_t color)
{
    QPalette pal = m_memo->palette();
    pal.setColor(QPalette::Base, ZDColor(color));
    m_memo->setPalette(pal);
}

// ---- commands

void BindConsCommands(TCons &cons, const TConsCommandWidgets &w)
{
    // Boxes that are not given are skipped. The box starts from the console's state, and its
    // toggles call "set". The console's own change signal sets the box under a QSignalBlocker, so
    // toggled does not fire back.
    auto bindCheck = [&cons](QCheckBox *box, bool now, auto changed, auto set) {
        if (!box)
            return;
        box->setChecked(now);
        QObject::connect(box, &QCheckBox::toggled, &cons, set);
        QObject::connect(&cons, changed, box, [box](bool on) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        });
    };
    bindCheck(w.CheckBoxConsActive, cons.Active(), &TCons::ActiveChanged, [&cons](bool on) {
        // Comparing first avoids setting the value the console already has.
        if (on != cons.Active())
            cons.SetActive(on);
    });
    bindCheck(w.CheckBoxConsRec, cons.Recording(), &TCons::RecordingChanged, [&cons](bool on) {
        if (on != cons.Recording())
            cons.SetRecording(on);
    });
    // The QPointer copies become null if a frame is destroyed, since the connection lives as long
    // as the console does.
    const QPointer<QWidget> activeFrame = w.StatusFrame1;
    const QPointer<QWidget> recFrame = w.StatusFrameConsRec;
    SetViewFill(activeFrame, cons.ActiveIndicator());
    SetViewFill(recFrame, cons.RecIndicator());
    QObject::connect(&cons, &TCons::IndicatorsChanged, &cons,
                     [activeFrame, recFrame](uint32_t active, uint32_t rec) {
                         SetViewFill(activeFrame, active);
                         SetViewFill(recFrame, rec);
                     });
}
