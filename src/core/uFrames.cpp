// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uFrames.h"

#include <charconv>
#include <cstring>

namespace {
// Defaults to ',' until SetDecimalSeparator runs. Relaxed atomic access lets receive threads read
// it while the application sets it.
std::atomic<char> g_decimalSeparator{','};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// sign, digits, optional "." and digits, optional exponent; nothing else.
bool isPlainFloatLiteral(const char *p, const char *end)
{
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    int digits = 0;
    while (p < end && isDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    // At least one digit is needed before or after the point. "+" and "." are rejected, while ".5"
    // and "5." pass.
    if (digits == 0)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        // An exponent must have digits, so "1e" and "1e+" are rejected.
        if (p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    // Any leftover character fails the check. This keeps out "inf", "nan" and hex forms that
    // from_chars would otherwise accept.
    return p == end;
}
} // namespace

void SetDecimalSeparator(char sep)
{
    g_decimalSeparator.store(sep, std::memory_order_relaxed);
}

char DecimalSeparator()
{
    return g_decimalSeparator.load(std::memory_order_relaxed);
}

bool FrameTextToFloat(std::string_view text, double &value)
{
    // The length bound lets the text be copied into a stack buffer, so no allocation is needed.
    if (text.size() > static_cast<size_t>(MaxFrameLength))
        return false;
    char buf[MaxFrameLength];
    const size_t n = text.size();
    std::memcpy(buf, text.data(), n);
    const char sep = DecimalSeparator();

    // The first ',' or '.' becomes the locale separator, and a '.' after it is rejected when the
    // separator is ','. With ',', "1.234,5" becomes "1,234,5", then "1.234.5" below, which the
    // literal check rejects. An apostrophe, used as a thousands separator, is rejected at once.
    bool replacedFirst = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '\'')
            return false;
        if (!replacedFirst && (c == ',' || c == '.')) {
            buf[i] = sep;
            replacedFirst = true;
        } else if (c == '.' && sep != '.') {
            return false;
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (buf[i] == sep)
            buf[i] = '.';

    const char *begin = buf;
    const char *end = buf + n;
    // Bytes up to ' ' are trimmed, which covers blanks as well as CR/LF and other control
    // characters.
    while (begin < end && static_cast<unsigned char>(*begin) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(end[-1]) <= ' ')
        --end;
    if (!isPlainFloatLiteral(begin, end))
        return false;
    // from_chars does not take a leading '+', so it is skipped once the literal has been
    // validated.
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    // Out-of-range input such as "1e999" fails here, and value is left unchanged.
    if (ec != std::errc() || ptr != end)
        return false;
    value = v;
    return true;
}

std::string ComposeNumberFrame(int channel, std::string_view valueText)
{
    std::string s = "#" + std::to_string(channel) + "F";
    s.append(valueText);
    s.push_back(';');
    return s;
}

std::string ComposeStringFrame(int channel, std::string_view text)
{
    std::string s = "#" + std::to_string(channel) + "S";
    s.append(text);
    s.push_back(';');
    return s;
}

std::string FloatToFrameText(double value)
{
    return FormatGeneral(value, DecimalSeparator());
}

bool ParseRealText(std::string_view text, double &value)
{
    // Unlike FrameTextToFloat, blanks are not trimmed and the separator is independent of the
    // locale. "1,5" gives 1.5, but " 1.5" fails.
    if (text.empty() || text.size() > static_cast<size_t>(MaxFrameLength))
        return false;
    char buf[MaxFrameLength];
    std::memcpy(buf, text.data(), text.size());
    char *end = buf + text.size();
    for (char *p = buf; p < end; ++p) {
        if (*p == ',' || *p == '.') {
            *p = '.';
            break;
        }
    }
    const char *begin = buf;
    if (!isPlainFloatLiteral(begin, end))
        return false;
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, static_cast<const char *>(end), v);
    if (ec != std::errc() || ptr != end)
        return false;
    value = v;
    return true;
}

std::string FormatGeneral(double value, char separator)
{
    char buf[64];
    // Uses 15 significant digits in general format. Afterwards the exponent is rewritten and the
    // '.' is localized.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, res.ptr);
    // "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7": the general format of the display.
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool neg = false;
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
            neg = exp[0] == '-';
            exp.erase(0, 1);
        }
        // Leading zeros are removed from the exponent but one digit is kept, so "e-07" becomes
        // "E-7".
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    for (char &c : s)
        if (c == '.')
            c = separator;
    return s;
}

bool ParseFrame(std::string_view frame, TFrameParts &parts)
{
    const size_t n = frame.size();
    // Rejects anything shorter than 2 bytes, such as a lone "#". "#;" passes this check but finds
    // no type letter.
    if (n < 2 || frame.front() != '#' || frame.back() != ';')
        return false;

    size_t p = 0;
    char type = 0;
    // pos is 1-based, so the type letter is looked for at indices 2 to 4. This allows a channel of
    // 1 to 3 digits, which keeps ch at most 999 and free of overflow.
    for (size_t pos = 3; pos <= 5 && pos <= n; ++pos) {
        const char c = frame[pos - 1];
        if (c == 'F' || c == 'S') {
            p = pos;
            type = c;
            break;
        }
    }
    if (p == 0)
        return false;

    int ch = 0;
    for (size_t i = 1; i < p - 1; ++i) {
        const char c = frame[i];
        if (c < '0' || c > '9')
            return false;
        ch = ch * 10 + (c - '0');
    }
    parts.Channel = ch;
    parts.Type = type;
    // For "#5F12,3;": n=8 and p=3, so Value is substr(3,4) = "12,3" and Body is substr(2,5) =
    // "F12,3".
    parts.Value = frame.substr(p, n - 1 - p);
    parts.Body = frame.substr(p - 1, n - p);
    return true;
}

void TFrameScanner::Reset()
{
    m_length = 0;
    m_inFrame = false;
    // A fresh start has no '/' before it, so the first frame after a reset triggers.
    m_trigger = true;
    m_previous = ' ';
}

void TFrameScanner::FeedStream(const char *data, size_t size)
{
    ITerminalFeed *feed = TerminalFeed();
    scan<true>(data, size, feed);
}

void TFrameScanner::FeedChunk(const char *data, size_t size)
{
    ScanChunk(data, size);
    PutSeparator();
}

void TFrameScanner::ScanChunk(const char *data, size_t size)
{
    ITerminalFeed *feed = TerminalFeed();
    // Leftovers are discarded both before and after the scan, so a chunk never continues or leaves
    // a partial frame.
    m_inFrame = false;
    m_length = 0;
    scan<false>(data, size, feed);
    m_inFrame = false;
    m_length = 0;
}

void TFrameScanner::FeedFrame(std::string_view frame)
{
    ITerminalFeed *feed = TerminalFeed();
    if (feed)
        for (char c : frame)
            feed->PutChar(c);
    // The frame bypasses scan, so a '#' or ';' inside its text is not cut. It is always delivered
    // with trigger set.
    const bool delivered = m_receiver.ReceiveFrame(frame, m_filter, true);
    if (feed) {
        feed->PutFrameLine(frame, delivered);
        feed->PutChar('|');
    }
}

void TFrameScanner::PutSeparator()
{
    if (ITerminalFeed *feed = TerminalFeed())
        feed->PutChar('|');
}

void TFrameScanner::startFrame(bool trigger)
{
    m_frame[0] = '#';
    m_length = 1;
    m_inFrame = true;
    // trigger is false when '/' came directly before the '#', which marks a silent store.
    m_trigger = trigger;
}

void TFrameScanner::deliver(ITerminalFeed *feed)
{
    const std::string_view frame(m_frame, static_cast<size_t>(m_length));
    const bool delivered = m_receiver.ReceiveFrame(frame, m_filter, m_trigger);
    if (feed)
        feed->PutFrameLine(frame, delivered);
}

template <bool Stream>
void TFrameScanner::scan(const char *data, size_t size, ITerminalFeed *feed)
{
    if (size == 0)
        return;
    // Every raw byte is echoed to the terminal, including control characters that are dropped from
    // frames.
    if (feed)
        for (size_t i = 0; i < size; ++i)
            feed->PutChar(data[i]);

    // The byte before data[i]; a chunk starts fresh, a stream remembers the last read.
    auto before = [&](size_t i) -> char {
        if (i > 0)
            return data[i - 1];
        // A chunk treats its first byte as preceded by a blank, so a '/' at the end of another
        // datagram never silences it.
        return Stream ? m_previous : ' ';
    };

    size_t i = 0;
    while (i < size) {
        if (!m_inFrame) {
            // Outside a frame, the scan jumps straight to the next '#', and bytes between frames
            // are ignored.
            const void *hit = std::memchr(data + i, '#', size - i);
            if (!hit)
                break;
            const size_t pos = static_cast<size_t>(static_cast<const char *>(hit) - data);
            startFrame(before(pos) != '/');
            i = pos + 1;
            continue;
        }
        const char c = data[i];
        const auto uc = static_cast<unsigned char>(c);
        if (c == '#') {
            // A '#' inside a frame starts a new one and discards the partial frame. For example,
            // "#5F1#6F2;" delivers only "#6F2;".
            startFrame(before(i) != '/');
        } else if (uc < 32 && IsDroppedControl(uc, static_cast<unsigned char>(m_frame[m_length - 1]))) {
            // dropped
        } else if (m_length == MaxFrameLength) {
            // A full buffer whose next byte is not '#', ';'-ending or dropped discards the frame.
            // A chunk then ignores the rest of its bytes, while a stream looks for the next '#'.
            m_inFrame = false;
            m_length = 0;
            if (!Stream)
                return;
        } else {
            // The ';' counts toward the length, so a frame of exactly MaxFrameLength bytes,
            // including its ';', fits.
            m_frame[m_length++] = c;
            if (c == ';') {
                m_inFrame = false;
                deliver(feed);
                m_length = 0;
            }
        }
        ++i;
    }
    if (Stream)
        m_previous = data[size - 1];
}
