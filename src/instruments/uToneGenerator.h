// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Samples of a sine tone of `frequency` Hz at `sampleRate` samples per second,
// `amplitude` a fraction of full scale. `phase` (in periods, 0 to 1) carries on
// from one buffer to the next, so buffers join without a click.
void ToneSamples(double frequency, int sampleRate, double amplitude, double &phase,
                 int16_t *out, size_t count);

// The program's one tone generator: a sine of the asked frequency, played through
// ALSA on a thread of its own. Where no sound device can be opened it stays silent
// without a message, and tries again at the next start.
class TToneGenerator
{
public:
    static constexpr int SampleRate = 48000;
    // NoThread: the tone's thread could not start.
    enum TOutput { Idle, Playing, NoDevice, NoThread };

    explicit TToneGenerator(std::string device = "default");
    ~TToneGenerator();
    TToneGenerator(const TToneGenerator &) = delete;
    TToneGenerator &operator=(const TToneGenerator &) = delete;

    // Sounds `frequency` Hz from now on (a sounding tone changes pitch at once).
    void Start(int frequency);
    void Stop();
    // The frequency asked for, 0 while off.
    int Frequency() const;
    // What the sound device does with the asked tone.
    TOutput Output() const;
    // The ALSA device of the next start ("null" plays into nothing).
    void SetDevice(const std::string &device);

private:
    void run();
    // Plays until the tone is switched off; false if the device could not be used.
    bool play(const std::string &device);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_device;
    int m_frequency = 0;
    uint64_t m_starts = 0; // counts Start calls, so a failed device is retried once per start
    TOutput m_output = Idle;
    bool m_quit = false;
    std::thread m_thread;
};

// The generator of this program run.
TToneGenerator &ToneGenerator();
