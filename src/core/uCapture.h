// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/uHubInterfaces.h"

// Writes every frame the hub receives into a text file, one line each:
// "<seconds since the start, 3 decimals> <port> <frame>". Receive threads only
// append to a buffer; a writer thread of its own takes the buffer to the file, so
// neither they nor the GUI thread wait for the disk.
// CR, LF and the backslash inside a frame are written as \r, \n and \\ so that a
// line stays a line.
class TFrameCapture final : public IHubCapture
{
public:
    using TTokens = std::vector<std::pair<uint32_t, std::string>>;
    // Past this many bytes waiting for the disk the capture stops rather than grow.
    static constexpr size_t DefaultLimit = 64u * 1024u * 1024u;

    TFrameCapture() = default;
    ~TFrameCapture() override;
    TFrameCapture(const TFrameCapture &) = delete;
    TFrameCapture &operator=(const TFrameCapture &) = delete;

    // Creates (overwrites) the file and starts capturing; false if it cannot be
    // created. A running capture is stopped first.
    bool Start(const std::string &path, const TTokens &tokens = {});
    // Stops taking frames, writes everything taken and closes the file.
    void Stop();

    bool Active() const { return m_active.load(std::memory_order_acquire); }
    // The file is open (capturing, or stopped by the limit but not yet closed).
    bool Open() const { return m_open.load(std::memory_order_acquire); }
    // Stopped because the disk did not keep up; cleared by the next Start.
    bool Overflowed() const { return m_overflowed.load(std::memory_order_acquire); }
    // Bytes written to the file so far.
    uint64_t BytesWritten() const { return m_written.load(std::memory_order_acquire); }
    uint64_t FramesTaken() const { return m_frames.load(std::memory_order_acquire); }
    const std::string &Path() const { return m_path; }
    void SetLimit(size_t bytes) { m_limit = bytes; }

    void CaptureFrame(std::string_view frame, uint32_t portId, bool trigger) override;
    void FlushCapture() override;
    void PortsConnected(const TTokens &tokens) override;

    // The line for one frame, as written (tests, and the replay port's reader).
    static void AppendLine(std::string &out, int64_t ms, std::string_view port,
                           std::string_view frame, bool trigger);

private:
    void writerLoop();

    std::string m_path;
    size_t m_limit = DefaultLimit;
    std::FILE *m_file = nullptr;
    std::thread m_writer;

    std::mutex m_lock; // everything below up to m_stop
    std::condition_variable m_wake;
    std::string m_pending, m_writing;
    TTokens m_tokens;
    std::chrono::steady_clock::time_point m_start;
    bool m_flushWanted = false;
    bool m_stop = false;

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_overflowed{false};
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_frames{0};
};
