// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDFileRec.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <charconv>
#include <cmath>

#include <sys/stat.h>

#include "core/uFilePaths.h"
#include "core/uLogFile.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "formula/uFormulaTrace.h"

namespace {
// Limit applied through CutText to the file name and to every input source before they are stored.
constexpr size_t MaxSourceLength = 255;
// Each label row is 20 pixels high: the caption row sits at y 0 and the file row at y 20, which
// fills the 40-pixel-high panel.
constexpr int RowHeight = 20;
// Used for a new recorder and by RecordPath whenever the stored file name is empty.
constexpr const char *DefaultFileName = "record.dat";
constexpr uint32_t Silver = 0xC0C0C0;
// Pen colour that showFault puts on the frame while a file fault is set.
constexpr uint32_t InvalidRed = 0x2222BD;
using D = TZDFileRec;

// Each field binds a stored name to its getter and setter; DescribeListing and DescribeRecord
// build the property listing and the saved record from these same objects.
const auto fChannelQty = Field<int, D>("channelQty", &D::ChannelQty, &D::SetChannelQty);
const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fFile = Field<std::string, D>("file", &D::FileName, &D::SetFileName);
const auto fOrdinal = Field<bool, D>("ordinal", &D::Ordinal, &D::SetOrdinal);
const auto fTimestamp = Field<bool, D>("timestamp", &D::Timestamp, &D::SetTimestamp);
const auto fCsvFile = Field<bool, D>("csvfile", &D::CsvFile, &D::SetCsvFile);
const auto fHideInRun = Field<bool, D>("hideInRun", &D::HideInRun, &D::SetHideInRun);

// The inputs 2..10 beside the first; only those up to the count are written and shown.
const auto gInputs = Group<std::string, D>("source#", 2, D::MaxInputs, &D::InputSource,
                                           &D::SetInputSource)
                         .OnlyWhile([](const D &d, int i) { return i <= d.ChannelQty(); });

// Passes the line on only while formula tracing is switched on; callers still build the text
// either way.
void trace(std::string_view line)
{
    if (FormulaTraceOn())
        FormulaTrace(line);
}

// Seconds with exactly two decimals, rounded as "0.00" rounds.
void appendSeconds(std::string &out, int64_t ms, char decSep)
{
    // Rows queued before the file opened have an arrival time earlier than m_startTime, so they
    // come out as 0.00 instead of a negative time.
    if (ms < 0)
        ms = 0;
    // Milliseconds become hundredths, rounding half up: 1234 ms gives 123, written 1.23; 1235 ms
    // gives 124, written 1.24; 4 ms gives 0.00.
    const int64_t cs = (ms + 5) / 10;
    // Large enough for the digits and sign of any int64 value.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, cs / 100);
    out.append(buf, r.ptr);
    out.push_back(decSep);
    // The two decimals always take two digits, so 205 hundredths is written 2.05 and not 2.5.
    const auto frac = static_cast<int>(cs % 100);
    out.push_back(static_cast<char>('0' + frac / 10));
    out.push_back(static_cast<char>('0' + frac % 10));
}

} // namespace

// ---- record file -------------------------------------------------------------------

TRecFile::~TRecFile()
{
    // Any buffered text is flushed on close; the result is ignored because a destructor cannot
    // report it.
    Close();
}

bool TRecFile::Open(const std::string &name, bool append)
{
    // A second Open while a file is open is refused and leaves that file in use; an empty name
    // opens nothing.
    if (m_file || name.empty())
        return false;
    m_file = OpenLogFile(name, append);
    if (!m_file)
        return false;
    // A failure from an earlier connection must not mark the new file as failed.
    m_failed = false;
    return true;
}

void TRecFile::Write(std::string_view text)
{
    // A short write marks the file failed, and it stays failed until the next Open; an empty text
    // is not written.
    if (m_file && !text.empty() && std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        m_failed = true;
}

bool TRecFile::Flush()
{
    if (!m_file)
        return false;
    // Both the flush result and the stream's error indicator count, so an error from an earlier
    // fwrite is also caught here.
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        m_failed = true;
    struct stat st{};
    // Writing on into an unlinked file would succeed and lose every row.
    if (fstat(fileno(m_file), &st) != 0 || st.st_nlink == 0)
        m_failed = true;
    // Reports every failure since Open, not only the ones found in this call.
    return !m_failed;
}

bool TRecFile::Close()
{
    // Closing when nothing is open counts as success.
    if (!m_file)
        return true;
    // Flushing separately before fclose lets a write error be told apart from a close error; an
    // earlier failed write also makes the result false.
    const bool flushed = std::fflush(m_file) == 0 && !std::ferror(m_file) && !m_failed;
    const bool closed = std::fclose(m_file) == 0;
    // Cleared even when fclose failed, so the stream is never closed twice and Open can run again.
    m_file = nullptr;
    return flushed && closed;
}

// ---- construction ------------------------------------------------------------------

QImage TZDFileRec::FileRecPicture()
{
    // A sheet of paper with lines of figures and a pen writing the next one.
    QImage img(24, 20, QImage::Format_ARGB32_Premultiplied);
    // The transparent background lets the panel show around the sheet and the pen.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(ZDColor(0x404040), 1));
    p.setBrush(ZDColor(0xFFFFFF));
    p.drawRect(3, 1, 13, 17);
    p.setPen(QPen(ZDColor(0x808080), 1));
    // Draws four ruled lines at y 5, 8, 11 and 14.
    for (int y = 5; y <= 14; y += 3)
        p.drawLine(6, y, 13, y);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZDColor(0x2060C0), 2, Qt::SolidLine, Qt::RoundCap));
    // The pen runs from the top right down onto the sheet; antialiasing is switched on only for
    // this slanted stroke.
    p.drawLine(QPointF(21, 4), QPointF(14.5, 14.5));
    return img;
}

TZDFileRec::TZDFileRec(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormulaText;
    resize(120, 40);
    FrameWidth = 4;
    FrameShape->SetPenWidth(FrameWidth);
    FrameColor = Silver;
    FrameShape->SetPenColor(FrameColor);
    FrameShape->SetBrushColor(Silver);

    CaptionLabel = MakeLabel(this);
    // Starts at x 28 to leave room for the 24-pixel-wide icon on the same row.
    CaptionLabel->setGeometry(28, 0, width() - 3, RowHeight);
    FileLabel = MakeLabel(this);
    FileLabel->setGeometry(3, 20, width() - 3, RowHeight);
    Icon = new QLabel(this);
    // Drags over the icon reach the recorder, as they do over the labels.
    Icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    Icon->setGeometry(0, 0, 24, 20);
    Icon->setPixmap(QPixmap::fromImage(FileRecPicture()));

    // Slot 0 is the recorder itself, so Inputs[i - 1] holds input i and the value of input 1
    // triggers each row.
    Inputs[0] = this;
    for (int i = 2; i <= MaxInputs; ++i) {
        // A row is written when input 1 gets its value and holds that frame's values.
        TZDReceiver *in = AddFormula(true);
        in->InputKind = ikFormulaText;
        // Each extra input gets its own type string, for example ZDFileRecCH2 for column 2.
        in->TypeString = "ZDFileRecCH" + std::to_string(i);
        Inputs[static_cast<size_t>(i - 1)] = in;
    }

    // This must come after FileLabel exists, because SetFileName writes the label and measures the
    // label's font.
    SetFileName(DefaultFileName);
    // The name is set before NameChanged so that the first caption can already show it.
    Denom = ResStr("uzdfilerec.srecdenom", "Rekorder");
    NameChanged();
    // Connect notifications drive streamStart and streamStop, which open and close the file.
    SetWantsConnectNotify(true);
    // The cyclic refresh runs Refresh, which is the only place where queued rows go into the file.
    CyclicRefresh = true;
}

TZDFileRec::~TZDFileRec()
{
    // No receiving thread may reach the recorder from here on; what it queued so far
    // still goes into the file.
    UnlinkFromChannels();
    // streamStop still writes the queued rows and closes the file.
    if (m_active.load())
        streamStop();
    UnlinkFormulas();
    // Inputs is cleared under HubLock, which writeRow runs under, so a row sees either every input
    // or null entries, which it writes as empty cells.
    std::lock_guard lock(Terminal().HubLock);
    Inputs.fill(nullptr);
}

// ---- settings ----------------------------------------------------------------------

void TZDFileRec::SetChannelQty(int n)
{
    // Clamped to 1..10; for example 0 becomes 1 and 15 becomes 10.
    n = std::clamp(n, 1, MaxInputs);
    // An unchanged count returns early, so the row buffer is not resized.
    if (n == ChannelQty())
        return;
    m_channelQty.store(n, std::memory_order_relaxed);
    // Only inputs 2 to n listen; input 1 is the recorder and is left as it is.
    for (int i = 2; i <= MaxInputs; ++i)
        Inputs[static_cast<size_t>(i - 1)]->Listens = i <= n;
    // Column 0 holds the arrival time and columns 1..n hold the values, so 3 channels give a width
    // of 4; formatRow takes n back as Width() - 1.
    m_rowBuffer.SetWidth(n + 1);
    // The listing shows source fields only up to the count (see gInputs), so it is rebuilt.
    ListingRefresh();
}

void TZDFileRec::SetFileName(const std::string &name)
{
    m_fileName = CutText(name, MaxSourceLength);
    const QString text = QStr(m_fileName);
    FileLabel->setText(text);
    // A long name shows its end, where the file's own name stands.
    const bool tooWide = QFontMetrics(FileLabel->font()).horizontalAdvance(text) > width() - 3;
    FileLabel->setAlignment((tooWide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    Realign();
}

void TZDFileRec::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
}

void TZDFileRec::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
}

std::string TZDFileRec::InputSource(int index) const
{
    if (index < 1 || index > MaxInputs || !Inputs[static_cast<size_t>(index - 1)])
        return {};
    return Inputs[static_cast<size_t>(index - 1)]->Source;
}

void TZDFileRec::SetInputSource(int index, const std::string &text)
{
    if (index < 1 || index > MaxInputs)
        return;
    // Input 1 is the recorder's own Source and goes through SetSource; the other inputs store the
    // cut text directly.
    if (index == 1) {
        SetSource(text);
        return;
    }
    Inputs[static_cast<size_t>(index - 1)]->Source = CutText(text, MaxSourceLength);
}

std::string TZDFileRec::RecordPath() const
{
    // An empty name still records, into record.dat in the project directory.
    if (m_fileName.empty())
        return ProjectPath() + DefaultFileName;
    return ResolveProjectFile(m_fileName);
}

void TZDFileRec::NameChanged()
{
    // Returns early for calls made before the labels exist.
    if (!CaptionLabel)
        return;
    // A part counts only if it is switched on and not empty. With Rekorder and A1 both shown the
    // caption is Rekorder=A1; with one part only, it is that part; with neither, the caption is
    // empty.
    const bool denom = ShowDenom && !Denom.empty();
    const bool source = ShowSource && !Source.empty();
    std::string text;
    if (denom && source)
        text = Denom + "=" + Source;
    else if (denom)
        text = Denom;
    else if (source)
        text = Source;
    CaptionLabel->setText(QStr(text));
}

void TZDFileRec::PanelResize()
{
    if (!CaptionLabel)
        return;
    // Only the width follows the panel; the x positions set in the constructor stay.
    CaptionLabel->resize(width() - 3, RowHeight);
    FileLabel->resize(width() - 3, RowHeight);
}

// ---- compile state -----------------------------------------------------------------

TCompileState TZDFileRec::CompileState() const
{
    // The recorder's own formula comes first (flag true), then inputs 2 up to the count; inputs
    // beyond the count do not affect the state.
    std::vector<TFormulaPart> parts{{this, true}};
    for (int i = 2; i <= ChannelQty(); ++i)
        parts.push_back({Inputs[static_cast<size_t>(i - 1)], false});
    return CompileStateOf(parts);
}

void TZDFileRec::ShowCompileState()
{
    // The recorder only records while every input in use is sound.
    const TCompileState state = CompileState();
    // SourceOk gates writeRow, so a faulty formula stops rows from being queued.
    SourceOk = state == TCompileState::Valid;
    FrameShape->SetPenColor(CompileStateColor(state));
    // Called last so that the red of a file fault overrides the compile-state colour.
    showFault();
}

void TZDFileRec::ShowNormalFrame()
{
    TZDElement::ShowNormalFrame();
    // The normal frame colour would otherwise hide an outstanding file fault.
    showFault();
}

void TZDFileRec::showFault()
{
    if (m_fileFault)
        FrameShape->SetPenColor(InvalidRed);
}

// ---- rows --------------------------------------------------------------------------

void TZDFileRec::SetValue(double number)
{
    // The value is stored first because the row reads input 1 through Inputs[0], which is this
    // recorder.
    TZDElement::SetValue(number);
    writeRow();
}

void TZDFileRec::SetText(const std::string &text)
{
    TZDElement::SetText(text);
    writeRow();
}

void TZDFileRec::writeRow()
{
    // Rows are taken from the moment the ports run, before the file is opened, so
    // the first frames of a connection are not lost; after a file error none.
    if (!SourceOk || m_stopped.load(std::memory_order_relaxed) || !Terminal().Connected())
        return;
    // The time of arrival; the recording time is derived when the row is written.
    const auto now = static_cast<double>(Clock->GetTickCount64());
    // The count is read once, so every cell of this row uses the same number of columns.
    const int n = ChannelQty();
    m_rowBuffer.BeginRow();
    // This is the raw tick count; formatRow later turns it into seconds since the start of the
    // recording.
    m_rowBuffer.PutNumber(0, now);
    for (int i = 1; i <= n; ++i) {
        const TZDReceiver *in = Inputs[static_cast<size_t>(i - 1)];
        // A missing input or an empty source still takes its cell, so the columns stay aligned.
        if (!in || in->SourceEmpty) {
            m_rowBuffer.PutString(i, {});
            continue;
        }
        // The other inputs were computed from this frame before the recorder (they
        // come first on every channel), under the same HubLock.
        if (in->IsNumeric())
            m_rowBuffer.PutNumber(i, in->Value());
        else
            m_rowBuffer.PutString(i, in->TextValue());
    }
    // The row becomes visible to Refresh only once it is complete.
    m_rowBuffer.EndRow();
}

void TZDFileRec::formatRow(std::string &line, char sep)
{
    // The decimal separator is used only for the time stamp.
    const char decSep = DecimalSeparator();
    // Reset to 0 when a new file starts, so the first row written is numbered 1; appended
    // connections keep counting.
    ++m_rowCounter;
    line.clear();
    if (Ordinal) {
        char buf[16];
        // Large enough for any int32 in decimal.
        auto r = std::to_chars(buf, buf + sizeof buf, m_rowCounter);
        line.append(buf, r.ptr);
        line.push_back(sep);
    }
    if (Timestamp) {
        // Relative to m_startTime: an arrival at tick 10500 with a start at 10000 is written as
        // 0.50.
        const auto arrival = static_cast<int64_t>(m_rowBuffer.GetNumber(0));
        appendSeconds(line, arrival - m_startTime, decSep);
        line.push_back(sep);
    }
    const int n = m_rowBuffer.Width() - 1;
    for (int i = 1; i <= n; ++i) {
        if (m_rowBuffer.IsNumber(i)) {
            AppendTableNumber(line, m_rowBuffer.GetNumber(i));
        } else {
            m_rowBuffer.GetString(i, m_cell);
            // The flag tells AppendTableText that the line is in csv mode, with ';' as the
            // separator.
            AppendTableText(line, m_cell, sep == ';');
        }
        line.push_back(sep);
    }
    // Drops the separator after the last cell.
    if (!line.empty())
        line.pop_back();
    line.push_back('\n');
}

void TZDFileRec::Refresh()
{
    // While no file is active, rows stay queued; the rows that came before the file opened are
    // written once it is.
    if (!m_active.load(std::memory_order_relaxed))
        return;
    // Nothing new was queued since the last swap.
    if (!m_rowBuffer.Swap())
        return;
    // csv mode separates cells with ';', otherwise a space separates them.
    const char sep = CsvFile ? ';' : ' ';
    m_batch.clear();
    while (m_rowBuffer.Next()) {
        formatRow(m_line, sep);
        // All rows are collected into one batch, so each refresh does one write and one flush.
        m_batch += m_line;
    }
    m_recFile.Write(m_batch);
    // Every batch reaches the file at once, so a crash loses nothing already shown.
    if (!m_recFile.Flush())
        fileFailed("File write error");
}

void TZDFileRec::ResetValue()
{
    // With OpenedBefore cleared, the next streamStart empties the file and resets the row numbers
    // and the elapsed time.
    OpenedBefore = false;
}

// ---- connection --------------------------------------------------------------------

void TZDFileRec::ConnectNotify()
{
    streamStart();
}

void TZDFileRec::DisconnectNotify()
{
    streamStop();
}

void TZDFileRec::streamStart()
{
    trace("Filerec:StreamStart");
    // Rows are accepted again; if the file fails below, fileFailed sets the flag again.
    m_stopped.store(false);
    // A fault from the previous connection is cleared, and the frame gets its normal colour back.
    if (m_fileFault) {
        m_fileFault = false;
        FrameShape->SetPenColor(FrameColor);
    }
    const std::string name = RecordPath();
    trace("Filename:" + name);
    const int64_t now = static_cast<int64_t>(Clock->GetTickCount64());
    // A file that this recorder has already opened since the project was loaded or reset is
    // appended to; otherwise it is started anew.
    const bool append = OpenedBefore;
    // A project names the file; whatever else of the user's it names stays as it is.
    if (RecordTargetOf(name) == TRecordTarget::Foreign) {
        // The fault is shown before the notice, and the named file is not opened at all.
        fileFailed("File is no recording");
        if (ZDHost())
            ZDHost()->ShowNotice(FillIn(ResStr("uzdfilerec.snorecording",
                                             "Rekorder %1: %2 ist keine Aufzeichnung und wird "
                                             "nicht überschrieben."),
                                      {Denom, name}));
        return;
    }
    // A recording from an earlier session would be emptied by the new one.
    if (!append && !KeepPreviousFile(name)) {
        fileFailed("File keep error");
        return;
    }
    if (!m_recFile.Open(name, append)) {
        fileFailed("File open error");
        return;
    }
    if (append) {
        // The recording time continues where it stopped; the pause is not counted.
        m_startTime = now - m_elapsed;
    } else {
        OpenedBefore = true;
        m_rowCounter = 0;
        m_elapsed = 0;
        m_startTime = now;
        // The sep=; line is written only when the file starts anew, never when appending.
        if (CsvFile)
            m_recFile.Write("sep=;\n");
    }
    const QDateTime when = QDateTime::currentDateTime();
    const QString date = QLocale::system().toString(when.date(), QLocale::ShortFormat);
    // The program's long time format is "hh:nn.ss": minutes, then a dot before seconds.
    const QString time = when.time().toString(QStringLiteral("hh:mm.ss"));
    // Each connection starts with a header line carrying the date and time, so appended recordings
    // stay apart in the file.
    m_recFile.Write("--- " + date.toStdString() + " " + time.toStdString() + " ---\n");
    // The flush proves that the file can take text before any row is written.
    if (!m_recFile.Flush()) {
        fileFailed("File open error");
        return;
    }
    // Set last, so Refresh writes rows only once the header has reached the file.
    m_active.store(true);
    trace("File opened");
}

void TZDFileRec::streamStop()
{
    trace("Filerec:StreamStop");
    // Writes whatever is still queued while the file is still active.
    Refresh();
    // Only a recording that ran has time to add: a failed connect leaves it as it is.
    if (m_active.load()) {
        // Adds this connection's running time to what the next appending connection continues
        // from.
        m_elapsed = static_cast<int64_t>(Clock->GetTickCount64()) - m_startTime;
        m_active.store(false);
    }
    if (m_recFile.IsOpen())
        trace(m_recFile.Close() ? "File closed" : "File close error");
    // Rows of a connection that had no file must not reach the next one.
    m_rowBuffer.Clear();
}

void TZDFileRec::fileFailed(const char *traceText)
{
    trace(traceText);
    // The receiving threads see this flag and stop queuing rows.
    m_stopped.store(true);
    // Refresh stops writing until the next connection.
    m_active.store(false);
    m_recFile.Close();
    // Queued rows of the failed connection are dropped.
    m_rowBuffer.Clear();
    m_fileFault = true;
    showFault();
}

// ---- descriptions ------------------------------------------------------------------

void TZDFileRec::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdfilerec.srectitel", "Dateirekorder"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowDenom);
    b.Linie();
    b.IntFeld(T("uzdfilerec.srecchqty", "Anzahl Kanäle"), fChannelQty);
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    // One entry is made per input from 2 to 10, captioned with its column number, for example "
    // 3"; gInputs shows only those up to the count.
    b.Each(gInputs, [&b](const auto &input, int i) -> TEntryDesc & {
        TEntryDesc &e = b.Eingang(input);
        e.Caption = T("uzdfilerec.srecinputs", "Eingang Spalte");
        e.Caption.Suffix = " " + std::to_string(i);
        return e;
    });
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.Dateiauswahl(T("uzdfilerec.srecfilename", "Dateiname"), fFile);
    b.Linie();
    b.AuswahlFeld(T("uzdfilerec.srecnummerier", "Nummerierung"),
                  T("uzdfilerec.srecaufzeich", "Aufzeichnen"), fOrdinal);
    b.AuswahlFeld(T("uzdfilerec.sreczeitstemp", "Zeitstempel"),
                  T("uzdfilerec.srecaufzeich", "Aufzeichnen"), fTimestamp);
    b.Linie();
    b.AuswahlFeld(T("uzdfilerec.srecfiletype", "Dateiformat"),
                  T("uzdfilerec.sreccsv", "csv-kompatibel"), fCsvFile);
    b.Linie();
    b.AuswahlFeld(T("uzdfilerec.sreconrun", "Beim Ausführen"),
                  T("uzdfilerec.srechide", "ausblenden"), fHideInRun);
    b.Linie();
    b.Beschreibung(
        260,
        T("uzdfilerec.srecdescr",
          "Schreibt eingehende Werte in Datei. Es werden sowohl numerische Werte (F) als auch "
          "Zeichenketten (S) verarbeitet. Optional können die Werte durchnummeriert werden "
          "und/oder mit einem Zeitstempel (in Sekunden) versehen werden. Nach dem Öffnen des "
          "Projekts und nach \"Werte zurücksetzen\" wird die Datei überschrieben. Ansonsten "
          "werden bei mehrmaligem Verbinden die Werte jeweils angehängt.\nDie Option "
          "\"csv-kompatibel\" ermöglicht eine Spaltentrennung beim Öffnen der Datei mit "
          "Tabellenkalkulationen."));
    b.Linie();
}

void TZDFileRec::DescribeRecord(TZDRecord<D> &r)
{
    // The fields are saved in this order; gInputs writes only the inputs up to the count.
    r.Add(zdfield::Denom(), fChannelQty, zdfield::Source(), gInputs);
    r.Add(fShowDenom, fShowSource, zdfield::Position(), zdfield::Size(), fFile, fOrdinal,
          fTimestamp, fCsvFile, fHideInRun);
}
