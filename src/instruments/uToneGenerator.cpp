// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uToneGenerator.h"

#include "core/uResStrings.h"
#include "core/uThreadStart.h"

#include <alsa/asoundlib.h>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {
constexpr double Amplitude = 0.3;
constexpr unsigned LatencyUs = 50000;
constexpr snd_pcm_uframes_t PeriodFrames = TToneGenerator::SampleRate / 100; // 10 ms

// ALSA prints its errors to stderr; a missing sound device is no news to the user.
void silentAlsa(const char *, int, const char *, int, const char *, ...) {}
} // namespace

void ToneSamples(double frequency, int sampleRate, double amplitude, double &phase,
                 int16_t *out, size_t count)
{
    const double step = frequency / sampleRate;
    const double scale = amplitude * 32767.0;
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(std::lround(scale * std::sin(2 * std::numbers::pi * phase)));
        phase += step;
        phase -= std::floor(phase);
    }
}

TToneGenerator::TToneGenerator(std::string device) : m_device(std::move(device)) {}

TToneGenerator::~TToneGenerator()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TToneGenerator::Start(int frequency)
{
    if (frequency <= 0) {
        Stop();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_frequency = frequency;
        ++m_starts;
        // The thread is only started by the first tone, so a program without
        // beeps never touches the sound system. Without a thread the beep stays
        // silent, says so once, and the next tone tries again.
        if (!m_thread.joinable()) {
            std::string error;
            if (!StartThread(m_thread, [this] { run(); }, &error)) {
                if (m_output != NoThread)
                    std::fprintf(stderr, "%s%s\n",
                                 ResStr("utonegenerator.snothread",
                                        "Der Ton kann nicht starten: ").c_str(),
                                 error.c_str());
                m_output = NoThread;
                return;
            }
            if (m_output == NoThread)
                m_output = Idle;
        }
    }
    m_wake.notify_all();
}

void TToneGenerator::Stop()
{
    std::lock_guard lock(m_lock);
    m_frequency = 0;
}

int TToneGenerator::Frequency() const
{
    std::lock_guard lock(m_lock);
    return m_frequency;
}

TToneGenerator::TOutput TToneGenerator::Output() const
{
    std::lock_guard lock(m_lock);
    return m_output;
}

void TToneGenerator::SetDevice(const std::string &device)
{
    std::lock_guard lock(m_lock);
    m_device = device;
}

void TToneGenerator::run()
{
    snd_lib_error_set_handler(silentAlsa);
    uint64_t tried = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || (m_frequency > 0 && m_starts != tried); });
        if (m_quit)
            return;
        tried = m_starts;
        const std::string device = m_device;
        lock.unlock();
        const bool played = play(device);
        lock.lock();
        m_output = played ? Idle : NoDevice;
        // Starts made while playing were heard; only a failure waits for a new one.
        if (played)
            tried = 0;
    }
}

bool TToneGenerator::play(const std::string &device)
{
    snd_pcm_t *pcm = nullptr;
    // Opened without blocking: a device held by another program must not hang here.
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    if (snd_pcm_nonblock(pcm, 0) < 0
        || snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                              SampleRate, 1, LatencyUs)
               < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        m_output = Playing;
    }
    std::vector<int16_t> buffer(PeriodFrames);
    double phase = 0;
    bool ok = true;
    for (;;) {
        int frequency = 0;
        {
            std::lock_guard lock(m_lock);
            if (m_quit || m_frequency <= 0)
                break;
            frequency = m_frequency;
        }
        ToneSamples(frequency, SampleRate, Amplitude, phase, buffer.data(), buffer.size());
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, buffer.data(), buffer.size());
        if (written < 0)
            written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
        if (written < 0) {
            // The device went away (unplugged, server ended): silent from here on.
            ok = false;
            break;
        }
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return ok;
}

TToneGenerator &ToneGenerator()
{
    static TToneGenerator generator;
    return generator;
}
