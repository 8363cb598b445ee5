// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The command frame protocol: "#<channel>F<number>;" or "#<channel>S<text>;",
// at most MaxFrameLength bytes, optionally preceded by "/" to store silently.

constexpr int ChannelCount = 1000;
constexpr int MaxFrameLength = 255;
constexpr int FirstFilteredChannel = 50;

// Channels 0..49 always pass; from 50 on an active filter limits the range.
struct TChannelFilter
{
    bool FilterActive = false;
    int FilterLow = 50;
    int FilterHigh = 999;
    // The receiving port, as the channels remember who set them last; 0 for none.
    uint32_t PortId = 0;

    bool Passes(int channel) const
    {
        return channel < FirstFilteredChannel || !FilterActive
               || (channel >= FilterLow && channel <= FilterHigh);
    }
};

// The decimal separator of the current locale, set once by the application.
void SetDecimalSeparator(char sep);
char DecimalSeparator();

// Converts the value text of an "F" frame. Accepts "," or "." as separator (once),
// blanks and control characters around the number; rejects thousands separators.
bool FrameTextToFloat(std::string_view text, double &value);

// Control characters inside a frame: CR stays, LF after CR goes, a lone LF stays,
// every other character below 32 goes.
inline bool IsDroppedControl(unsigned char c, unsigned char previous)
{
    if (c == 13)
        return false;
    if (c == 10)
        return previous == 13;
    return c < 32;
}

// A received frame taken apart, as views into it (nothing is allocated, so the
// receive path stays allocation-free): "#5F12,3;" is channel 5, type 'F', value "12,3".
struct TFrameParts
{
    int Channel = 0;
    // 'F' (number) or 'S' (string).
    char Type = 0;
    // The text between the type letter and the final ";".
    std::string_view Value;
    // The type letter followed by the value text: what channel 0 hands to the console.
    std::string_view Body;
};

// Takes a frame apart: "#" first, ";" last, the first type letter found at 1-based
// position 3, 4 or 5 ("F" before "S" at each) and only digits between "#" and it.
// False for anything else; `parts` is then unspecified. The channel field's filter
// and the number conversion are left to the caller.
bool ParseFrame(std::string_view frame, TFrameParts &parts);

// Frame composition for sending: channel without leading zeros.
std::string ComposeNumberFrame(int channel, std::string_view valueText);
std::string ComposeStringFrame(int channel, std::string_view text);

// General number format: up to 15 significant digits, locale decimal separator.
std::string FloatToFrameText(double value);
// The same with a given separator ("1,5E-5" with ',').
std::string FormatGeneral(double value, char separator);
// A plain decimal literal whose first "," or "." is the decimal point; nothing
// else may surround it (project files).
bool ParseRealText(std::string_view text, double &value);

// Where a port's scanner shows its traffic when the terminal view watches that port.
class ITerminalFeed
{
public:
    virtual ~ITerminalFeed() = default;
    virtual void PutChar(char c) = 0;
    virtual void PutFrameLine(std::string_view frame, bool delivered) = 0;
};

// Receives every complete frame found by a scanner; returns `delivered`.
class IFrameReceiver
{
public:
    virtual ~IFrameReceiver() = default;
    virtual bool ReceiveFrame(std::string_view frame, const TChannelFilter *port,
                              bool trigger) = 0;
};

// Cuts complete frames out of received bytes. One scanner per port, used by
// that port's receive thread only; the terminal feed may be switched from any thread.
class TFrameScanner
{
public:
    TFrameScanner(IFrameReceiver &receiver, const TChannelFilter *filter)
        : m_receiver(receiver), m_filter(filter)
    {
    }

    // A continuous stream (serial line): a partial frame waits for the next read.
    void FeedStream(const char *data, size_t size);
    // A self-contained chunk (datagram): frames never span chunks; the terminal view
    // gets the separator "|" after it.
    void FeedChunk(const char *data, size_t size);
    // A chunk without the separator (HTTP answers: one "|" follows a whole batch).
    void ScanChunk(const char *data, size_t size);
    // A whole frame the port composed itself (one message per channel): shown and
    // delivered as it is, even when its text holds "#" or ";", then the separator.
    void FeedFrame(std::string_view frame);
    // The separator "|" to the terminal view, if one watches.
    void PutSeparator();
    // Forgets a partial frame and the previous byte (new connection).
    void Reset();

    void SetTerminalFeed(ITerminalFeed *feed) { m_feed.store(feed, std::memory_order_release); }
    ITerminalFeed *TerminalFeed() const { return m_feed.load(std::memory_order_acquire); }

private:
    template <bool Stream>
    void scan(const char *data, size_t size, ITerminalFeed *feed);
    void deliver(ITerminalFeed *feed);
    void startFrame(bool trigger);

    IFrameReceiver &m_receiver;
    const TChannelFilter *m_filter;
    std::atomic<ITerminalFeed *> m_feed{nullptr};

    char m_frame[MaxFrameLength];
    int m_length = 0;
    bool m_inFrame = false;
    bool m_trigger = true;
    char m_previous = ' ';
};
