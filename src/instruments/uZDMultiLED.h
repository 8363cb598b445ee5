// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "instruments/uZDKit.h"

// A row of LEDs showing the bits of a number, the least significant on the right,
// separated by 2-pixel gaps; a small square in the bottom right corner marks the
// least significant LED.
class TLEDBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinBits = 2;
    static constexpr int MaxBits = 32;

    explicit TLEDBar(QWidget *parent);

    // Shows n; always repaints, as equal values may come with new colours.
    void SetBitValue(int32_t n);
    int32_t BitValue() const { return m_bitValue; }
    // The picture the control shows, drawn for its current size.
    QImage Picture() const;

    uint32_t GapColor = 0xC0C0C0;
    uint32_t LedColor = 0xFFFFFF;
    uint32_t LedOffColor = 0x808080;
    int32_t Bits = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_buffer;
    int32_t m_bitValue = 0;
};

// Shows the rounded value in binary on a TLEDBar, optionally under a row with its
// name, formula and the value as a number.
class TZDMultiLED final : public TZDKit<TZDMultiLED>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDMultiLED(QWidget *owner);

public:
    ~TZDMultiLED() override;

    void SetValue(double number) override;
    void HandleDeferred(int code) override;
    void NameChanged() override;
    void PanelResize() override;
    void SetFrameColor(uint32_t color) override;

    static constexpr const char *RecordTag = "ZDMultiLED";
    static constexpr int32_t ClassTypeNumber = 19;
    static constexpr const char *ClassTypeString = "ZDMultiLED";
    static void DescribeListing(TZDListing<TZDMultiLED> &b);
    static void DescribeRecord(TZDRecord<TZDMultiLED> &r);

    // The value rounded to the nearest integer (halves to even), as the low 32 bits
    // of that integer; false for values without a number (NaN, infinities).
    static bool BitValueOf(double value, int32_t &n);

    void SetShowDenom(bool on);
    void SetShowSource(bool on);
    void SetShowValue(bool on);
    int GetBits() const { return LedBar->Bits; }
    void SetBits(int value);
    uint32_t GetLedColor() const { return LedBar->LedColor; }
    void SetLedColor(uint32_t color);
    uint32_t GetLedOffColor() const { return LedBar->LedOffColor; }
    void SetLedOffColor(uint32_t color);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);

    QLabel *NameLabel = nullptr;
    QLabel *ValueLabel = nullptr;
    bool ShowSource = false;
    bool ShowDenom = false;
    bool ShowValue = false;
    TLEDBar *LedBar = nullptr;

private:
    bool anyShown() const { return ShowDenom || ShowSource || ShowValue; }
    void showFlagChanged();

    uint32_t m_fontColor = 0;
};
