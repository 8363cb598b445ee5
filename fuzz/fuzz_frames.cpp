// SPDX-License-Identifier: GPL-3.0-or-later
// Received bytes through the frame scanners into the hub, as a port's receive thread
// hands them over. Input: byte 0 picks the read size, bytes 1 and 2 the port's channel
// filter, the rest is the traffic.
//
// Besides the sanitizers it checks what the receive path promises: every frame the
// scanner hands on is well formed and short enough, and a serial stream yields the
// same frames however the reads happen to cut it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/uFrames.h"
#include "core/uTerminal.h"

namespace
{

// The formula manager's side: the hub walks a channel's dependants for each value.
class TCountingFormulas final : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *) override { ++Calls; }
    void StringUpdate(IHubInstrument *) override { ++Calls; }
    unsigned Calls = 0;
};

class TIdleInstrument final : public IHubInstrument
{
public:
    bool IsChanged() const override { return false; }
    void Refresh() override {}
};

class TConsoleSink final : public IHubConsole
{
public:
    bool Receive(std::string_view text) override
    {
        Text.assign(text);
        return true;
    }
    bool ActiveOrRecording() override { return true; }
    void Flush() override {}
    void HubConnected() override {}
    void HubDisconnected() override {}
    std::string Text;
};

class TFeedSink final : public ITerminalFeed
{
public:
    void PutChar(char) override { ++Chars; }
    void PutFrameLine(std::string_view frame, bool) override { Bytes += frame.size(); }
    size_t Chars = 0;
    size_t Bytes = 0;
};

struct TCut {
    std::string Frame;
    bool Trigger;
    bool operator==(const TCut &) const = default;
};

// Keeps what the scanner cut and hands it on to the hub.
class TRecorder final : public IFrameReceiver
{
public:
    explicit TRecorder(TTerminal &hub) : m_hub(hub) {}
    bool ReceiveFrame(std::string_view frame, const TChannelFilter *port, bool trigger) override
    {
        if (frame.size() < 2 || frame.size() > MaxFrameLength || frame.front() != '#'
            || frame.back() != ';')
            __builtin_trap();
        Cuts.push_back({std::string(frame), trigger});
        return m_hub.ReceiveFrame(frame, port, trigger);
    }
    std::vector<TCut> Cuts;

private:
    TTerminal &m_hub;
};

TTerminal &hub()
{
    static TCountingFormulas formulas;
    static TConsoleSink console;
    static TIdleInstrument instrument;
    static TTerminal *terminal = [] {
        auto *t = new TTerminal;
        TTerminal::TLinks links;
        links.Formulas = &formulas;
        links.Console = &console;
        t->SetLinks(links);
        for (int ch : {1, 5, 49, 50, 123, 999})
            t->AddDependant(ch, &instrument);
        return t;
    }();
    return *terminal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t step = data[0] % 40 + 1;
    TChannelFilter filter;
    filter.FilterActive = (data[1] & 1) != 0;
    filter.FilterLow = (data[1] >> 1) * 8;
    filter.FilterHigh = filter.FilterLow + data[2] * 4;
    const char *bytes = reinterpret_cast<const char *>(data + 3);
    const size_t n = size - 3;
    TTerminal &h = hub();

    TRecorder whole(h);
    TFrameScanner wholeScanner(whole, &filter);
    wholeScanner.FeedStream(bytes, n);

    TRecorder pieces(h);
    TFrameScanner pieceScanner(pieces, &filter);
    TFeedSink feed;
    pieceScanner.SetTerminalFeed(&feed);
    for (size_t at = 0; at < n; at += step)
        pieceScanner.FeedStream(bytes + at, std::min(step, n - at));
    if (whole.Cuts != pieces.Cuts || feed.Chars != n)
        __builtin_trap();

    // Datagrams and HTTP answers: each read stands alone.
    TRecorder chunks(h);
    TFrameScanner chunkScanner(chunks, &filter);
    chunkScanner.SetTerminalFeed(&feed);
    for (size_t at = 0; at < n; at += step)
        chunkScanner.FeedChunk(bytes + at, std::min(step, n - at));
    chunkScanner.ScanChunk(bytes, n);
    chunkScanner.PutSeparator();
    chunkScanner.Reset();

    // The hub also takes text typed into the simulation field, unscanned.
    const std::string_view raw(bytes, n);
    h.ReceiveFrame(raw, &filter, true);
    h.ReceiveFrame(raw, nullptr, false);
    h.SimulateReceive(raw);
    return 0;
}
