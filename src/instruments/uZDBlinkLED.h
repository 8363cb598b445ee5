// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QTimer>
#include <atomic>
#include <cstdint>

#include "instruments/uZDKit.h"

// An LED that flashes once for OnTime seconds, followed by a pause as long, when a
// positive value arrives while connected. Values during a flash or its pause queue
// exactly one further flash, so a fast stream blinks evenly.
class TZDBlinkLED final : public TZDKit<TZDBlinkLED>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDBlinkLED(QWidget *owner);

public:
    static constexpr double MinOnTime = 0.1;
    static constexpr double MaxOnTime = 10000;
    enum TBlinkState : int { bsIdle = 0, bsLit = 1, bsPause = 2 };

    ~TZDBlinkLED() override;

    void SetValue(double number) override;
    void ConnectNotify() override;
    void DisconnectNotify() override;
    void HandleDeferred(int code) override;
    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDBLINKLED";
    static constexpr int32_t ClassTypeNumber = 9;
    static constexpr const char *ClassTypeString = "ZDBlinkLED";
    static void DescribeListing(TZDListing<TZDBlinkLED> &b);
    static void DescribeRecord(TZDRecord<TZDBlinkLED> &r);

    // One step of the flash (the timer's handler; GUI thread).
    void BlinkTick();

    void SetShowDenom(bool on);
    void SetShowSource(bool on);
    void SetLedOffColor(uint32_t color);
    void SetLedColor(uint32_t color);
    void SetOnTime(double seconds);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    int GetBlinkState() const { return BlinkState.load(); }
    bool IsPending() const { return Pending.load(); }
    uint32_t ShownColor() const { return FrameShape->BrushColor(); }

    QLabel *CaptionLabel = nullptr;
    uint32_t LedOffColor = 0x001900;
    uint32_t LedColor = 0x00FF00;
    bool ShowSource = false;
    bool ShowDenom = false;
    double OnTime = 0.5;
    // Read by receive threads, written by the GUI thread.
    std::atomic<int> BlinkState{bsIdle};
    std::atomic<bool> Pending{false};
    QTimer *Timer = nullptr;

private:
    uint32_t m_fontColor = 0x808080;
};
