// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>

#include "instruments/uToneGenerator.h"
#include "instruments/uZDKit.h"

class TZDBeep;

// Decides which of the sounding beeps is heard: the one started last. Every beep
// that sounds is in the stack once; the generator follows the top. GUI thread only.
class TSoundManager
{
public:
    static constexpr int32_t MaxCount = 20;

    explicit TSoundManager(TToneGenerator &generator) : m_generator(generator) {}

    void StartSound(TZDBeep *beep);
    void StopSound(TZDBeep *beep);
    bool Contains(const TZDBeep *beep) const;
    TToneGenerator &Generator() { return m_generator; }

    // Places 1 to MaxCount; place 0 stays empty.
    std::array<TZDBeep *, MaxCount + 1> Stack{};
    int32_t Count = 0;

private:
    TToneGenerator &m_generator;
};

// The manager of this program run, playing through ToneGenerator().
TSoundManager &SoundManager();

// Sounds a tone while its formula is positive: continuously, in intervals, or as
// one pulse per positive value.
class TZDBeep final : public TZDKit<TZDBeep>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDBeep(QWidget *owner);

public:
    enum TBeepMode : int32_t { bmContinuous = 0, bmInterval = 1, bmPulse = 2 };
    enum TBeepState : int32_t { bsSilent = 0, bsSounding = 1, bsPause = 2 };
    static constexpr int32_t MinFrequency = 120;
    static constexpr int32_t MaxFrequency = 15000;
    static constexpr double MinOnTime = 0.1;
    static constexpr double MaxOnTime = 10000;

    ~TZDBeep() override;

    void SetValue(double number) override;
    void ConnectNotify() override;
    void DisconnectNotify() override;
    void NameChanged() override;
    void PanelResize() override;
    void HandleDeferred(int code) override;

    static constexpr const char *RecordTag = "ZDBEEP";
    static constexpr int32_t ClassTypeNumber = 17;
    static constexpr const char *ClassTypeString = "ZDBeep";
    static void DescribeListing(TZDListing<TZDBeep> &b);
    static void DescribeRecord(TZDRecord<TZDBeep> &r);

    void SetShowName(bool on);
    void SetShowSource(bool on);
    void SetShowTone(bool on);
    void SetHideInRun(bool on);
    void SetMode(int mode);
    void SetOnTime(double seconds);
    void SetFrequency(int hz);
    int32_t State() const { return m_state.load(); }
    bool Pending() const { return m_pending.load(); }
    // The timer's tick, every OnTime while it runs (GUI thread).
    void TimerTick();

    static QImage BeepPicture();

    QLabel *NameLabel = nullptr;
    QLabel *SourceLabel = nullptr;
    QLabel *BeepImage = nullptr;
    bool ShowSource = true;
    bool ShowName = true;
    bool ShowTone = true;
    double OnTime = 0.5;
    QTimer *Timer = nullptr;
    int32_t Frequency = 500;
    int32_t Mode = bmContinuous;

signals:
    // The beep's own tone started or ended (whether or not it is the one heard).
    void SoundingChanged(bool sounding);

private:
    void startTone();
    void endTone();
    void showColour(uint32_t colour);

    // Read by the receiving thread, written on the GUI thread.
    std::atomic<int32_t> m_state{bsSilent};
    std::atomic<bool> m_pending{false};
};
