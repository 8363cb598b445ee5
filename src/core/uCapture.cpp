// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uCapture.h"

#include "core/uThreadStart.h"

#include <charconv>

TFrameCapture::~TFrameCapture()
{
    Stop();
}

bool TFrameCapture::Start(const std::string &path, const TTokens &tokens)
{
    // Stop first, so a capture that is still running is drained and its file closed before m_file
    // and m_path are replaced.
    Stop();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    m_file = f;
    m_path = path;
    // The counters are reset before the writer starts, so BytesWritten and FramesTaken report only
    // the new capture.
    m_written.store(0, std::memory_order_release);
    m_frames.store(0, std::memory_order_release);
    m_overflowed.store(false, std::memory_order_release);
    {
        std::lock_guard lock(m_lock);
        m_pending.clear();
        m_writing.clear();
        // Warm both buffers so that a steady stream appends without allocating.
        m_pending.reserve(1u << 20);
        m_writing.reserve(1u << 20);
        m_tokens = tokens;
        m_start = std::chrono::steady_clock::now();
        m_stop = false;
        m_flushWanted = false;
    }
    // m_active is set only after the writer thread runs, so CaptureFrame takes no frame while the
    // start can still fail.
    m_open.store(true, std::memory_order_release);
    // Without its writer the capture would only pile up: it does not start at all.
    if (!StartThread(m_writer, [this] { writerLoop(); })) {
        m_open.store(false, std::memory_order_release);
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    m_active.store(true, std::memory_order_release);
    return true;
}

// m_active is cleared before anything else, so no new frame is appended while the writer drains.
// Without a writer thread (never started, or already stopped) there is nothing to close.
void TFrameCapture::Stop()
{
    m_active.store(false, std::memory_order_release);
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    // The writer wakes, writes all pending text (its loop continues until m_pending is empty) and
    // only then returns.
    m_wake.notify_all();
    m_writer.join();
    // The file is closed only after the join, because the writer uses m_file outside the lock.
    std::fclose(m_file);
    m_file = nullptr;
    m_open.store(false, std::memory_order_release);
}

// Example: ms 12345, port "A", frame "x\ny", trigger true gives "12.345 A x\\ny" and a newline.
// With trigger false the frame is preceded by '/'.
void TFrameCapture::AppendLine(std::string &out, int64_t ms, std::string_view port,
                               std::string_view frame, bool trigger)
{
    char num[24];
    auto r = std::to_chars(num, num + sizeof num, ms / 1000);
    out.append(num, r.ptr);
    // The fraction always has three digits: 7 ms gives ".007".
    const int frac = static_cast<int>(ms % 1000);
    const char decimals[4] = {'.', static_cast<char>('0' + frac / 100),
                              static_cast<char>('0' + frac / 10 % 10),
                              static_cast<char>('0' + frac % 10)};
    out.append(decimals, 4);
    out += ' ';
    out.append(port);
    out += ' ';
    if (!trigger)
        out += '/';
    for (const char c : frame) {
        if (c == '\n')
            out.append("\\n");
        else if (c == '\r')
            out.append("\\r");
        else if (c == '\\')
            out.append("\\\\");
        else
            out += c;
    }
    out += '\n';
}

void TFrameCapture::CaptureFrame(std::string_view frame, uint32_t portId, bool trigger)
{
    // An unlocked check first, as a cheap exit. The second check under the lock is needed because
    // Stop or the limit may have cleared the flag meanwhile.
    if (!m_active.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(m_lock);
    if (!m_active.load(std::memory_order_relaxed))
        return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - m_start)
                        .count();
    // An id missing from the token list gets "?". The search is linear over the tokens.
    std::string_view port = "?";
    for (const auto &[id, token] : m_tokens)
        if (id == portId) {
            port = token;
            break;
        }
    AppendLine(m_pending, ms, port, frame, trigger);
    m_frames.fetch_add(1, std::memory_order_relaxed);
    // The check comes after the append, so the frame that crosses the limit is kept. The buffer
    // may exceed m_limit by that one line.
    if (m_pending.size() > m_limit) {
        // The disk does not keep up: keep what was taken, take no more.
        m_active.store(false, std::memory_order_release);
        m_overflowed.store(true, std::memory_order_release);
        m_flushWanted = true;
        m_wake.notify_one();
    }
}

void TFrameCapture::FlushCapture()
{
    // Without a writer there is no capture; with nothing pending, the writer is not woken.
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_pending.empty())
            return;
        m_flushWanted = true;
    }
    m_wake.notify_one();
}

void TFrameCapture::PortsConnected(const TTokens &tokens)
{
    std::lock_guard lock(m_lock);
    m_tokens = tokens;
}

void TFrameCapture::writerLoop()
{
    // The loop holds the lock except while it writes.
    std::unique_lock lock(m_lock);
    for (;;) {
        // Also on its own now and then, so a capture without refresh ticks (no GUI)
        // still reaches the disk.
        m_wake.wait_for(lock, std::chrono::milliseconds(250),
                        [this] { return m_flushWanted || m_stop; });
        m_flushWanted = false;
        const bool stop = m_stop;
        if (!m_pending.empty()) {
            // Swapped, so receive threads keep appending to the other (pre-reserved) buffer while
            // this one is written without the lock.
            m_writing.swap(m_pending);
            lock.unlock();
            const size_t n = std::fwrite(m_writing.data(), 1, m_writing.size(), m_file);
            std::fflush(m_file);
            // This adds fwrite's count, which is less than the buffer's size if the write fails
            // partway.
            m_written.fetch_add(n, std::memory_order_release);
            m_writing.clear();
            lock.lock();
            continue; // more may have come meanwhile, also when stopping
        }
        if (stop)
            return;
    }
}
