// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/uTerminal.h"
#include "ports/uPorts.h"

// Reads a capture file ("<seconds> <port> <frame>" a line) or a file recorder's file
// (optional running number and time stamp, then one column per input) one record at a
// time, so that a file of any size is played without being held in memory.
class TReplayReader
{
public:
    enum class TFormat { Unknown, Capture, Recorder };
    // Rows of a recorder file without time stamps follow each other this far apart.
    static constexpr double UntimedRowSeconds = 0.1;

    struct TRecord
    {
        double Time = 0;
        // Composed frames, each as the hub takes it; a leading "/" stores silently.
        std::vector<std::string> Frames;
        size_t Count = 0; // Frames[0..Count) are this record's
    };

    // Column k (1-based) of a recorder file -> channel; empty: column k -> channel k.
    // Text form: "1=5 2=7" (blanks, commas or semicolons between the pairs).
    static std::vector<int> ParseMap(std::string_view text);
    static std::string MapToText(const std::vector<int> &map);

    TReplayReader() = default;
    ~TReplayReader() { Close(); }
    TReplayReader(const TReplayReader &) = delete;
    TReplayReader &operator=(const TReplayReader &) = delete;

    bool Open(const std::string &path, const std::vector<int> &map);
    void Close();
    // Back to the first record.
    void Rewind();
    // The next good record; false at the end. Malformed lines are skipped and counted.
    bool Next(TRecord &rec);

    TFormat Format() const { return m_format; }
    bool HasOrdinal() const { return m_ordinal; }
    bool HasTime() const { return m_timed; }
    long Skipped() const { return m_skipped; }
    // Time of the last record (seconds), found without reading the whole file where
    // the file's rows carry times.
    double Duration() const { return m_duration; }

private:
    // The next line of the file without its end, read through a large buffer.
    bool nextLine(std::string_view &line);
    bool parseLine(std::string_view line, TRecord &rec);
    bool parseCapture(std::string_view line, TRecord &rec);
    bool parseRecorder(std::string_view line, TRecord &rec);
    void detect();
    void findDuration();
    std::string &slot(TRecord &rec);

    std::ifstream m_in;
    std::string m_path;
    // Playing reads through this buffer: far cheaper per line than a stream's getline.
    std::FILE *m_file = nullptr;
    std::vector<char> m_buf;
    size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    std::vector<int> m_map;
    std::vector<std::string_view> m_fields;
    TFormat m_format = TFormat::Unknown;
    char m_sep = ' ';
    bool m_ordinal = false;
    bool m_timed = false;
    long m_rows = 0;
    long m_skipped = 0;
    double m_duration = 0;
};

// Plays a capture or recorder file into the hub by the recorded times, as if a device
// sent it: its thread hands each frame to the port's scanner, so the terminal view,
// the channels and every instrument see it as live traffic. Sends go nowhere.
class TReplayPort final : public TZDPort
{
public:
    explicit TReplayPort(IFrameReceiver &receiver = Terminal());
    ~TReplayPort() override;

    TPortKind Kind() const override { return TPortKind::Replay; }
    void Connect() override;
    void Disconnect() override;
    bool Start() override;
    bool Send(std::string_view text) override;
    std::string Describe() const override;

    // Controls while connected (any thread).
    void Play();
    void Pause();
    // 0 plays as fast as possible; otherwise limited to 0.1..100.
    void SetSpeed(double speed);
    void Seek(double seconds);
    void SetLoop(bool loop);
    bool Playing() const;
    double Speed() const;
    bool LoopOn() const;
    // Seconds into the file of the last frame played (or of the position jumped to).
    double Position() const { return m_position.load(std::memory_order_acquire); }
    double Duration() const { return m_duration.load(std::memory_order_acquire); }
    // Records played since the connect; lines skipped in the current pass.
    long Played() const { return m_played.load(std::memory_order_acquire); }
    long Skipped() const { return m_skippedNow.load(std::memory_order_acquire); }
    // True once the end was reached without loop (until Play or Seek).
    bool AtEnd() const { return m_atEnd.load(std::memory_order_acquire); }

    static constexpr double MinSpeed = 0.1;
    static constexpr double MaxSpeed = 100;

    // Settings (record "ZDREPLAYPORT").
    std::string FileName;
    double PlaySpeed = 1; // 0: as fast as possible
    bool Loop = false;
    std::string Map;      // column -> channel of a recorder file, "1=5 2=7"

private:
    using TClock = std::chrono::steady_clock;
    static constexpr auto SpinAhead = std::chrono::microseconds(500);
    static constexpr long FastBatch = 256;
    void playLoop();
    void deliver(const TReplayReader::TRecord &rec);
    void rebase(double fileTime);
    double playbackTime(TClock::time_point now) const;
    void endOfPass();

    TReplayReader m_reader; // the thread's, once it runs
    std::string m_name;
    std::thread m_thread;

    mutable std::mutex m_lock; // the controls below and the clock
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_playing = true;
    double m_speed = 1;
    bool m_loop = false;
    double m_seekTo = -1;
    // File time m_baseFile corresponds to m_baseWall at the current speed.
    double m_baseFile = 0;
    TClock::time_point m_baseWall;

    std::atomic<double> m_position{0};
    std::atomic<double> m_duration{0};
    std::atomic<long> m_played{0};
    std::atomic<long> m_skippedNow{0};
    std::atomic<bool> m_atEnd{false};
    std::atomic<bool> m_sendNoticed{false};
};
