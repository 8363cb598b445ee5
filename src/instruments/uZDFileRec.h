// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/uBuffer.h"
#include "core/uVirtualTickCount64.h"
#include "instruments/uZDKit.h"

// The record file of the recorder. Only regular files are written: a FIFO or a
// device named in a project must neither hang nor be misused.
class TRecFile
{
public:
    TRecFile() = default;
    ~TRecFile();
    TRecFile(const TRecFile &) = delete;
    TRecFile &operator=(const TRecFile &) = delete;

    // Creates (empties) or appends; false, with nothing open, on any error.
    bool Open(const std::string &name, bool append);
    bool IsOpen() const { return m_file != nullptr; }
    void Write(std::string_view text);
    // Hands the buffered text to the file. False when a write failed or the file was
    // removed meanwhile (rows written after that would vanish with it).
    bool Flush();
    // False if a buffered write or the close failed; the file is closed either way.
    bool Close();

private:
    std::FILE *m_file = nullptr;
    bool m_failed = false;
};

// Writes every value that arrives at its first input as one line of the current
// values of all its inputs into a text file, while the ports are connected.
class TZDFileRec final : public TZDKit<TZDFileRec>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDFileRec(QWidget *owner);

public:
    static constexpr int MaxInputs = 10;

    ~TZDFileRec() override;

    // Receiving thread, under HubLock: store the value, then queue one row.
    void SetValue(double number) override;
    void SetText(const std::string &text) override;
    // GUI thread: writes the queued rows. Changed is left set, so the refresh tick
    // keeps coming once the first value arrived.
    void Refresh() override;
    // "Werte löschen": the next connection starts the file anew.
    void ResetValue() override;
    void ConnectNotify() override;
    void DisconnectNotify() override;
    void NameChanged() override;
    void PanelResize() override;
    TCompileState CompileState() const override;
    void ShowCompileState() override;
    void ShowNormalFrame() override;

    static constexpr const char *RecordTag = "ZDFILEREC";
    static constexpr int32_t ClassTypeNumber = 10;
    static constexpr const char *ClassTypeString = "ZDFileRec";
    static void DescribeListing(TZDListing<TZDFileRec> &b);
    static void DescribeRecord(TZDRecord<TZDFileRec> &r);

    static QImage FileRecPicture();

    int ChannelQty() const { return m_channelQty.load(std::memory_order_relaxed); }
    void SetChannelQty(int n);
    const std::string &FileName() const { return m_fileName; }
    void SetFileName(const std::string &name);
    void SetShowDenom(bool on);
    void SetShowSource(bool on);
    void SetOrdinal(bool on) { Ordinal = on; }
    void SetTimestamp(bool on) { Timestamp = on; }
    void SetCsvFile(bool on) { CsvFile = on; }
    void SetHideInRun(bool on) { HideInRun = on; }
    // Source of input `index` (1 to 10); input 1 is the recorder itself.
    std::string InputSource(int index) const;
    void SetInputSource(int index, const std::string &text);

    // The file a recording writes: FileName against the project directory.
    std::string RecordPath() const;
    bool Active() const { return m_active.load(std::memory_order_relaxed); }
    // The file could not be opened or written during this connection: no row is
    // taken any more and the frame shows red until the next connection.
    bool FileFault() const { return m_fileFault; }
    int32_t RowCounter() const { return m_rowCounter; }

    QLabel *Icon = nullptr;
    QLabel *CaptionLabel = nullptr;
    QLabel *FileLabel = nullptr;
    std::array<TZDReceiver *, MaxInputs> Inputs{};
    bool ShowDenom = true;
    bool ShowSource = true;
    bool Ordinal = true;
    bool Timestamp = false;
    bool CsvFile = false;
    bool OpenedBefore = false;
    // The clock of the time stamps; a test gives its own.
    TVirtualTickcount64 *Clock = &VirtualTickcount();

private:
    void writeRow();
    void streamStart();
    void streamStop();
    // Stops taking rows after a file error and shows it.
    void fileFailed(const char *trace);
    void showFault();
    void formatRow(std::string &line, char sep);

    TKombiArrayExtendBuffer m_rowBuffer{10};
    TRecFile m_recFile;
    std::string m_fileName;
    std::atomic<int> m_channelQty{1};
    std::atomic<bool> m_active{false};
    // Set on the GUI thread when the file failed; the receiving threads skip rows.
    std::atomic<bool> m_stopped{false};
    bool m_fileFault = false;
    int32_t m_rowCounter = 0;
    int64_t m_startTime = 0;
    int64_t m_elapsed = 0;
    std::string m_line;
    std::string m_cell;
    std::string m_batch;
};
