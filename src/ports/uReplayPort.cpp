// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uReplayPort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/uFilePaths.h"
#include "core/uResStrings.h"

namespace {

// True only for a non-empty run of ASCII digits, so both "" and "-1" fail; the parsers use it to
// insist on unsigned fields.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "12.345": seconds of a capture line (digits, a dot, digits).
bool parseSeconds(std::string_view s, double &value)
{
    // There must be one digit run before the first dot and one after it: "12.345" passes, but
    // "12", ".5" and "1.2.3" fail, because the part after the first dot of "1.2.3" still holds a
    // dot.
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos || !allDigits(s.substr(0, dot))
        || !allDigits(s.substr(dot + 1)))
        return false;
    // The pointer check makes the number take up the whole field, not just a prefix of it.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The recorder's time stamp: "0.00" pattern, with either decimal separator.
bool parseStamp(std::string_view s, double &value)
{
    // The text is copied because a comma separator is overwritten with a dot, which is the only
    // separator from_chars accepts.
    std::string copy(s);
    const size_t sep = copy.find_first_of(".,");
    // The separator must be followed by exactly two digits (size minus position 3 means separator
    // plus two), so "12,34" reads as 12.34 while "12.3" and "12.345" are rejected.
    if (sep == std::string::npos || copy.size() - sep != 3 || !allDigits(copy.substr(0, sep))
        || !allDigits(copy.substr(sep + 1)))
        return false;
    copy[sep] = '.';
    const auto r = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    return r.ec == std::errc();
}

// "\n" and "\r" become line-end characters and any other escaped character stands for itself, so a
// doubled backslash gives one; a lone backslash at the very end is kept.
void unescape(std::string_view in, std::string &out)
{
    // Without any backslash the text is copied whole and the per-character loop is skipped.
    if (in.find('\\') == std::string_view::npos) {
        out.assign(in);
        return;
    }
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\\' && i + 1 < in.size()) {
            const char n = in[++i];
            c = n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        }
        out += c;
    }
}

// Fields are views into line and live only as long as its storage. Adjacent separators give empty
// fields, and an empty line gives one empty field, never none: "a;;b" with ';' gives "a", "", "b".
void split(std::string_view line, char sep, std::vector<std::string_view> &out)
{
    out.clear();
    size_t start = 0;
    for (;;) {
        const size_t p = line.find(sep, start);
        // When no separator is left, substr with npos takes the rest of the line as the last
        // field.
        out.push_back(line.substr(start, p == std::string_view::npos ? p : p - start));
        if (p == std::string_view::npos)
            return;
        start = p + 1;
    }
}

// The 7-character minimum lets the two markers share the middle blank, so "--- ---" is the
// shortest banner that is skipped.
bool isHeader(std::string_view line)
{
    return line == "sep=;" || (line.size() >= 7 && line.substr(0, 4) == "--- "
                               && line.substr(line.size() - 4) == " ---");
}

// Only trailing CR and LF are stripped, so Windows line ends read like Unix ones; leading and
// inner blanks stay.
std::string_view trimEnd(std::string_view s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// ---- reader ------------------------------------------------------------------------

std::vector<int> TReplayReader::ParseMap(std::string_view text)
{
    // The index is the column minus one and the value is the channel, with -1 for unmapped
    // columns: "2=5, 4=7" gives {-1, 5, -1, 7}.
    std::vector<int> map;
    size_t i = 0;
    while (i < text.size()) {
        // Separators may run together, so "1=5,, 2=7" still reads as two pairs.
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == ';'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != ';')
            ++i;
        const std::string_view pair = text.substr(start, i - start);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        int col = 0, ch = 0;
        const auto a = std::from_chars(pair.data(), pair.data() + eq, col);
        const auto b = std::from_chars(pair.data() + eq + 1, pair.data() + pair.size(), ch);
        // Pairs that cannot be parsed or that fall outside columns 1..1000 or channels
        // 0..ChannelCount-1 are dropped. A later pair for the same column overwrites an earlier
        // one.
        if (a.ec != std::errc() || b.ec != std::errc() || col < 1 || col > 1000 || ch < 0
            || ch >= ChannelCount)
            continue;
        // The map grows to the highest column seen, and new gaps are filled with -1.
        if (map.size() < static_cast<size_t>(col))
            map.resize(static_cast<size_t>(col), -1);
        map[static_cast<size_t>(col - 1)] = ch;
    }
    return map;
}

// Unmapped columns are left out and pairs are joined by single blanks, so {-1, 5, -1, 7} gives
// "2=5 4=7", which ParseMap reads back to the same map.
std::string TReplayReader::MapToText(const std::vector<int> &map)
{
    std::string out;
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::to_string(i + 1) + "=" + std::to_string(map[i]);
    }
    return out;
}

// The ifstream serves only for detection and the duration scan; the file is then opened again as a
// FILE* for the buffered line reader that Next uses.
bool TReplayReader::Open(const std::string &path, const std::vector<int> &map)
{
    // Closing first lets a reader be reopened on another file, with its format and duration reset.
    Close();
    m_in.open(path, std::ios::binary);
    if (!m_in)
        return false;
    m_path = path;
    m_map = map;
    // detect must run before findDuration, whose parseLine needs the format, separator and column
    // flags that detect sets.
    detect();
    findDuration();
    m_in.close();
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    // A 1 MiB start size; nextLine doubles it only when a single line fills it.
    m_buf.resize(1u << 20);
    Rewind();
    return true;
}

// Only the format and duration are reset; with the format Unknown, parseLine rejects every line
// until the next Open.
void TReplayReader::Close()
{
    if (m_in.is_open())
        m_in.close();
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_format = TFormat::Unknown;
    m_duration = 0;
}

void TReplayReader::Rewind()
{
    if (m_file)
        std::fseek(m_file, 0, SEEK_SET);
    // Resetting m_rows matters for untimed recorder files, whose record times are derived from it.
    m_begin = m_end = 0;
    m_eof = false;
    m_rows = 0;
    m_skipped = 0;
}

// The line is a view into m_buf and stays valid only until the next call, which may move or grow
// the buffer; a '\r' before the '\n' is left for trimEnd.
bool TReplayReader::nextLine(std::string_view &line)
{
    if (!m_file)
        return false;
    for (;;) {
        const char *start = m_buf.data() + m_begin;
        // Only the unconsumed bytes [m_begin, m_end) are searched.
        if (const void *nl = std::memchr(start, '\n', m_end - m_begin)) {
            const size_t n = static_cast<size_t>(static_cast<const char *>(nl) - start);
            line = std::string_view(start, n);
            m_begin += n + 1;
            return true;
        }
        if (m_eof) {
            if (m_begin == m_end)
                return false;
            // The last line without its line end.
            line = std::string_view(start, m_end - m_begin);
            m_begin = m_end;
            return true;
        }
        // Keep the partial line, make room (a line longer than the buffer grows it).
        std::memmove(m_buf.data(), start, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        // The buffer grows only when the kept partial line fills it completely: a 1.5 MiB line
        // doubles the 1 MiB buffer once before its end is found.
        if (m_end == m_buf.size())
            m_buf.resize(m_buf.size() * 2);
        const size_t got = std::fread(m_buf.data() + m_end, 1, m_buf.size() - m_end, m_file);
        m_end += got;
        // A read of zero bytes marks the end, whether it comes from the real end or a read error.
        if (got == 0)
            m_eof = true;
    }
}

// The format and the recorder's leading columns, from the first two data lines.
void TReplayReader::detect()
{
    m_format = TFormat::Unknown;
    // Resetting the flags keeps a reopen from inheriting the previous file's columns.
    m_ordinal = m_timed = false;
    std::vector<std::string> data;
    std::string line;
    // The second line that counts is the next one of the same shape, so that a bad
    // line near the start does not hide the running number.
    for (int looked = 0; data.size() < 2 && looked < 20 && std::getline(m_in, line);) {
        const std::string_view l = trimEnd(line);
        if (l.empty() || isHeader(l))
            continue;
        // Only non-blank, non-header lines count toward the limit of 20.
        ++looked;
        if (data.empty()) {
            data.emplace_back(l);
            continue;
        }
        // The separator is guessed from the first data line, and a second line counts only with as
        // many separators: "1;0,00;5" and "2;0,10;6" both have two.
        const char sep = data[0].find(';') != std::string::npos ? ';' : ' ';
        if (std::count(l.begin(), l.end(), sep) == std::count(data[0].begin(), data[0].end(), sep))
            data.emplace_back(l);
    }
    if (data.empty())
        return;
    {
        // The capture shape is tried first: seconds, a non-empty port field, then a field starting
        // with "#" or "/#". Anything else is treated as a recorder file.
        split(data[0], ' ', m_fields);
        double t = 0;
        if (m_fields.size() >= 3 && parseSeconds(m_fields[0], t) && !m_fields[1].empty()
            && (m_fields[2].substr(0, 1) == "#" || m_fields[2].substr(0, 2) == "/#")) {
            m_format = TFormat::Capture;
            return;
        }
    }
    m_format = TFormat::Recorder;
    m_sep = data[0].find(';') != std::string::npos ? ';' : ' ';
    split(data[0], m_sep, m_fields);
    size_t col = 0;
    // A leading digit field counts as a running number only when the second line's first field is
    // one higher ("7;…" then "8;…"); "5;…" then "5;…" makes it data. With a single data line, the
    // digits are taken as the running number.
    if (m_fields.size() >= 2 && allDigits(m_fields[0])) {
        m_ordinal = true;
        if (data.size() > 1) {
            std::vector<std::string_view> second;
            split(data[1], m_sep, second);
            m_ordinal = allDigits(second[0])
                        && std::stol(std::string(second[0])) == std::stol(std::string(m_fields[0])) + 1;
        }
        if (m_ordinal)
            col = 1;
    }
    double t = 0;
    // A time stamp needs at least one column after it; col already points past the running number
    // when there is one.
    m_timed = m_fields.size() > col + 1 && parseStamp(m_fields[col], t);
}

// The last record's time from the file's tail; rows without times are counted.
void TReplayReader::findDuration()
{
    m_duration = 0;
    if (m_format == TFormat::Unknown)
        return;
    const bool timed = m_format == TFormat::Capture || m_timed;
    m_in.clear();
    if (!timed) {
        // Without times, the duration is derived from the row count, with malformed lines counted
        // too: 51 rows give 50 × 0.1 = 5 s, the first row being at 0.
        m_in.seekg(0);
        long rows = 0;
        std::string line;
        while (std::getline(m_in, line)) {
            const std::string_view l = trimEnd(line);
            if (!l.empty() && !isHeader(l))
                ++rows;
        }
        m_duration = rows > 0 ? static_cast<double>(rows - 1) * UntimedRowSeconds : 0;
        return;
    }
    m_in.seekg(0, std::ios::end);
    const std::streamoff size = m_in.tellg();
    // The scan starts with the last 64 KiB and grows the window fourfold until a parsable record
    // turns up or the whole file has been read.
    std::streamoff back = std::min<std::streamoff>(size, 64 * 1024);
    for (;;) {
        m_in.clear();
        m_in.seekg(size - back);
        std::string tail(static_cast<size_t>(back), '\0');
        m_in.read(tail.data(), back);
        tail.resize(static_cast<size_t>(m_in.gcount()));
        // Whole lines only, unless the tail starts at the file's start.
        size_t from = back < size ? tail.find('\n') + 1 : 0;
        TRecord rec;
        bool found = false;
        // Every parsable line overwrites the result, so the last good record in the window wins.
        while (from < tail.size()) {
            size_t end = tail.find('\n', from);
            if (end == std::string::npos)
                end = tail.size();
            if (parseLine(trimEnd(std::string_view(tail).substr(from, end - from)), rec)) {
                m_duration = rec.Time;
                found = true;
            }
            from = end + 1;
        }
        if (found || back >= size)
            break;
        back = std::min<std::streamoff>(size, back * 4);
    }
}

// Frames only grows and Count marks how many of them belong to the current record, so the strings'
// storage is reused from line to line.
std::string &TReplayReader::slot(TRecord &rec)
{
    if (rec.Frames.size() <= rec.Count)
        rec.Frames.resize(rec.Count + 1);
    return rec.Frames[rec.Count++];
}

// Lines that fail to parse raise m_skipped and reading goes on; m_rows counts good records only.
bool TReplayReader::Next(TRecord &rec)
{
    std::string_view raw;
    while (nextLine(raw)) {
        const std::string_view l = trimEnd(raw);
        if (l.empty() || isHeader(l))
            continue;
        if (parseLine(l, rec)) {
            ++m_rows;
            return true;
        }
        ++m_skipped;
    }
    return false;
}

bool TReplayReader::parseLine(std::string_view line, TRecord &rec)
{
    // Resetting Count means a line that fails to parse leaves no stale frames counted.
    rec.Count = 0;
    if (m_format == TFormat::Capture)
        return parseCapture(line, rec);
    if (m_format == TFormat::Recorder)
        return parseRecorder(line, rec);
    return false;
}

bool TReplayReader::parseCapture(std::string_view line, TRecord &rec)
{
    const size_t a = line.find(' ');
    if (a == std::string_view::npos)
        return false;
    const size_t b = line.find(' ', a + 1);
    // b == a + 1 rejects an empty port field, that is, two blanks in a row.
    if (b == std::string_view::npos || b == a + 1)
        return false;
    if (!parseSeconds(line.substr(0, a), rec.Time))
        return false;
    const std::string_view frame = line.substr(b + 1);
    const size_t hash = frame.substr(0, 1) == "/" ? 1 : 0;
    // The frame must be at least three characters after an optional '/', start with '#' and end
    // with ';'.
    if (frame.size() < hash + 3 || frame[hash] != '#' || frame.back() != ';')
        return false;
    // The leading '/' is kept so that deliver can tell silent frames apart.
    unescape(frame, slot(rec));
    return true;
}

bool TReplayReader::parseRecorder(std::string_view line, TRecord &rec)
{
    split(line, m_sep, m_fields);
    size_t col = 0;
    if (m_ordinal) {
        if (!allDigits(m_fields[0]))
            return false;
        col = 1;
    }
    if (m_timed) {
        if (m_fields.size() <= col || !parseStamp(m_fields[col], rec.Time))
            return false;
        ++col;
    } else {
        // Untimed rows take their time from the good rows read so far: after a rewind, the fourth
        // good record gets 0.3 s.
        rec.Time = static_cast<double>(m_rows) * UntimedRowSeconds;
    }
    if (m_fields.size() <= col)
        return false;
    for (size_t k = 1; col < m_fields.size(); ++col, ++k) {
        // A map entry decides the channel. Past the map's end a column is dropped, unless the map
        // is empty, in which case column k goes to channel k. The map {-1, 5} sends column 2 to
        // channel 5 and drops column 1 and every column from 3 on.
        const int ch = k <= m_map.size() ? m_map[k - 1]
                       : m_map.empty()   ? static_cast<int>(k)
                                         : -1;
        const std::string_view cell = m_fields[col];
        if (ch < 0 || ch >= ChannelCount || cell.empty())
            continue;
        double v = 0;
        std::string &frame = slot(rec);
        // Cells that read as numbers become number frames; anything else becomes a string frame.
        frame = FrameTextToFloat(cell, v) ? ComposeNumberFrame(ch, cell)
                                          : ComposeStringFrame(ch, cell);
    }
    return true;
}

// ---- port --------------------------------------------------------------------------

TReplayPort::TReplayPort(IFrameReceiver &receiver) : TZDPort(receiver) {}

TReplayPort::~TReplayPort()
{
    notifyBoxDestroyed();
    // The playing thread is stopped and joined before the reader and the members it uses are
    // destroyed.
    Disconnect();
}

std::string TReplayPort::Describe() const
{
    return ResStr("ureplayport.sdescribe", "Wiedergabe") + " " + FileName;
}

void TReplayPort::Connect()
{
    if (Connected())
        return;
    resetErrorReport();
    clearFailure();
    reportProblem({});
    // A relative name is relative to the project, as the recorder's file is.
    const std::string path = FileName.empty() || FileName[0] == '/' ? FileName
                                                                    : MakeAbsolute(FileName);
    if (!m_reader.Open(path, TReplayReader::ParseMap(Map))) {
        PortTrace("Wiedergabe: Datei kann nicht geöffnet werden");
        setFailure(TConnectFailure::Other, FileName,
                   FillIn(ResStr("ureplayport.snofile", "Datei %1 kann nicht gelesen werden"),
                        {FileName}));
    } else {
        m_name = Describe();
        // The counters and flags are reset for a fresh pass before the thread starts; other
        // threads read these atomics without the lock.
        m_duration.store(m_reader.Duration(), std::memory_order_release);
        m_position.store(0, std::memory_order_release);
        m_played.store(0, std::memory_order_release);
        m_skippedNow.store(0, std::memory_order_release);
        m_atEnd.store(false, std::memory_order_release);
        m_sendNoticed.store(false, std::memory_order_release);
        {
            std::lock_guard lock(m_lock);
            m_stop = false;
            m_playing = true;
            // The same rule as SetSpeed: zero or less plays as fast as possible, and anything else
            // is clamped, so 250 gives 100 and 0.05 gives 0.1.
            m_speed = PlaySpeed <= 0 ? 0 : std::clamp(PlaySpeed, MinSpeed, MaxSpeed);
            m_loop = Loop;
            m_seekTo = -1;
        }
        prepareReceive();
        setConnected(true);
    }
    // The base class's Connect runs whether the file opened or not.
    TZDPort::Connect();
}

bool TReplayPort::Start()
{
    // This is a no-op returning true when not connected or when the thread already runs; the clock
    // starts at file time 0 now.
    if (!Connected() || m_thread.joinable())
        return true;
    {
        std::lock_guard lock(m_lock);
        m_baseFile = 0;
        m_baseWall = TClock::now();
    }
    return startThread(m_thread, [this] { playLoop(); });
}

void TReplayPort::Disconnect()
{
    {
        // The flag is set under the lock so that the thread, which checks m_stop while holding it,
        // cannot miss the wake-up between its check and its wait.
        std::lock_guard lock(m_lock);
        setConnected(false);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The reader is closed only after the join, because the thread reads from it without the lock.
    m_reader.Close();
}

bool TReplayPort::Send(std::string_view text)
{
    (void)text;
    // exchange lets only the first send after a connect post the notice; Connect clears the flag
    // again.
    if (Connected() && !m_sendNoticed.exchange(true))
        postNotice(FillIn(ResStr("ureplayport.snosend",
                               "%1: sendet nicht, gesendete Werte gehen verloren"),
                        {m_name}));
    return false;
}

// ---- controls ----------------------------------------------------------------------

double TReplayPort::playbackTime(TClock::time_point now) const
{
    // Caller holds m_lock. When paused or playing fastest, the time stands still; otherwise
    // elapsed wall time is scaled: base 10 s plus 2 s at speed 1.5 gives 13 s.
    if (!m_playing || m_speed <= 0)
        return m_baseFile;
    return m_baseFile + std::chrono::duration<double>(now - m_baseWall).count() * m_speed;
}

void TReplayPort::rebase(double fileTime)
{
    m_baseFile = fileTime;
    m_baseWall = TClock::now();
}

void TReplayPort::Play()
{
    {
        std::lock_guard lock(m_lock);
        if (m_playing && !m_atEnd.load())
            return;
        // At the end, Play restarts from 0 through a seek that the thread carries out.
        if (m_atEnd.load())
            m_seekTo = 0;
        m_playing = true;
        // max keeps the resumed clock from going back before the last frame played.
        rebase(std::max(m_baseFile, Position()));
    }
    m_wake.notify_all();
}

void TReplayPort::Pause()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_playing)
            return;
        // Resuming goes on from the last frame played, not from where the clock was.
        rebase(m_speed > 0 ? std::min(playbackTime(TClock::now()), Duration()) : Position());
        m_playing = false;
    }
    m_wake.notify_all();
}

void TReplayPort::SetSpeed(double speed)
{
    {
        std::lock_guard lock(m_lock);
        // The time is read at the old speed before m_speed changes, so the new speed applies from
        // this moment without a jump.
        const double now = m_speed > 0 ? playbackTime(TClock::now()) : Position();
        m_speed = speed <= 0 ? 0 : std::clamp(speed, MinSpeed, MaxSpeed);
        rebase(std::max(now, Position()));
    }
    m_wake.notify_all();
}

void TReplayPort::Seek(double seconds)
{
    {
        std::lock_guard lock(m_lock);
        // Negative targets become 0. The thread performs the seek, so Position changes only once
        // it has.
        m_seekTo = std::max(0.0, seconds);
    }
    m_wake.notify_all();
}

void TReplayPort::SetLoop(bool loop)
{
    {
        std::lock_guard lock(m_lock);
        m_loop = loop;
    }
    m_wake.notify_all();
}

bool TReplayPort::Playing() const
{
    std::lock_guard lock(m_lock);
    return m_playing && !m_atEnd.load();
}

double TReplayPort::Speed() const
{
    std::lock_guard lock(m_lock);
    return m_speed;
}

bool TReplayPort::LoopOn() const
{
    std::lock_guard lock(m_lock);
    return m_loop;
}

// ---- the thread --------------------------------------------------------------------

void TReplayPort::deliver(const TReplayReader::TRecord &rec)
{
    for (size_t i = 0; i < rec.Count; ++i) {
        const std::string &frame = rec.Frames[i];
        // Frames starting with '/' go to the scanner as a raw chunk; the others go as whole
        // frames.
        if (frame[0] == '/')
            scanner().FeedChunk(frame.data(), frame.size());
        else
            scanner().FeedFrame(frame);
    }
}

void TReplayPort::endOfPass()
{
    const long skipped = m_reader.Skipped();
    m_skippedNow.store(skipped, std::memory_order_release);
    // The skip count of the finished pass is always published, but a notice is posted only when
    // lines were skipped.
    if (skipped > 0)
        postNotice(FillIn(ResStr("ureplayport.sskipped", "%1 Zeilen übersprungen"),
                        {std::to_string(skipped)}));
}

void TReplayPort::playLoop()
{
    TReplayReader::TRecord rec;
    // When pending, rec holds a record already read but not yet delivered, which survives a wait,
    // pause or seek.
    bool pending = false;
    double lastPlayed = -1; // file time of the last record handed to the hub
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        if (m_seekTo >= 0) {
            const double target = m_seekTo;
            m_seekTo = -1;
            m_atEnd.store(false, std::memory_order_release);
            lock.unlock();
            // Channels end up holding the last values before the target: everything
            // up to it is played at once, from the start when going back.
            if (target <= lastPlayed) {
                m_reader.Rewind();
                pending = false;
                lastPlayed = -1;
            }
            // Records before the target are delivered at once, and the first one at or past it
            // stays pending to play at its time: with a target of 5 s, a record at 4.9 s goes out
            // now and one at 5.0 s waits.
            for (;;) {
                if (!pending && !m_reader.Next(rec))
                    break;
                pending = true;
                if (rec.Time >= target)
                    break;
                deliver(rec);
                m_played.fetch_add(1, std::memory_order_acq_rel);
                lastPlayed = rec.Time;
                pending = false;
            }
            m_position.store(target, std::memory_order_release);
            lock.lock();
            rebase(target);
            // No pending record means the file ended before the target, so the seek lands at the
            // end.
            if (!pending) {
                m_atEnd.store(true, std::memory_order_release);
                endOfPass();
            }
            continue;
        }
        if (!m_playing || m_atEnd.load(std::memory_order_relaxed)) {
            // The wait has no timeout: Play, Pause, Seek, SetSpeed, SetLoop and Disconnect all
            // notify.
            m_wake.wait(lock);
            continue;
        }
        if (!pending) {
            lock.unlock();
            pending = m_reader.Next(rec);
            lock.lock();
            if (!pending) {
                endOfPass();
                // With loop on, the file restarts at once with the clock at 0.
                if (m_loop) {
                    m_reader.Rewind();
                    lastPlayed = -1;
                    rebase(0);
                } else {
                    m_atEnd.store(true, std::memory_order_release);
                }
                continue;
            }
        }
        // Records at or before the clock's base play at once. With base 10 s at wall time W and
        // speed 2, a record at 13 s is due at W + 1.5 s.
        if (m_speed > 0 && rec.Time > m_baseFile) {
            const auto due = m_baseWall
                             + std::chrono::duration_cast<TClock::duration>(
                                 std::chrono::duration<double>((rec.Time - m_baseFile) / m_speed));
            // The condition variable wakes a little early; the rest is waited out
            // without sleeping, so that a loaded machine's late wake-ups do not
            // delay the frame.
            if (TClock::now() < due - SpinAhead) {
                m_wake.wait_until(lock, due - SpinAhead);
                continue; // a pause, seek or new speed may have come meanwhile
            }
            lock.unlock();
            while (TClock::now() < due)
                std::this_thread::yield();
            lock.lock();
            // These are checked again because the lock was dropped while spinning.
            if (m_stop || m_seekTo >= 0 || !m_playing)
                continue;
        }
        // The speed is read while the lock is still held, before it is dropped for delivery.
        const bool fastest = m_speed <= 0;
        lock.unlock();
        deliver(rec);
        lastPlayed = rec.Time;
        long played = 1;
        // As fast as possible: a batch between looks at the controls, so that the
        // lock is not taken for every frame.
        if (fastest) {
            // At most FastBatch records (256) are played per pass through the controls.
            for (; played < FastBatch && m_reader.Next(rec); ++played) {
                deliver(rec);
                lastPlayed = rec.Time;
            }
        }
        m_played.fetch_add(played, std::memory_order_acq_rel);
        m_position.store(lastPlayed, std::memory_order_release);
        // If the batch hit the end, the next Next returns false again and the end-of-pass branch
        // takes over.
        pending = false;
        lock.lock();
    }
}
