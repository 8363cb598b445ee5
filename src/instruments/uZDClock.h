// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QTimer>
#include <cstdint>

#include "instruments/uZDKit.h"

// While the ports are connected, evaluates its formula every Interval seconds and
// sends the result as a number to its output channel.
class TZDClock final : public TZDKit<TZDClock>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDClock(QWidget *owner);

public:
    static constexpr double MinInterval = 0.1;
    static constexpr double MaxInterval = 2592000; // 30 days

    ~TZDClock() override;

    void ResetValue() override;
    void ConnectNotify() override;
    void DisconnectNotify() override;
    void NameChanged() override;
    void PanelResize() override;
    bool HeightFixed() const override { return true; }
    TCompileState CompileState() const override;

    static constexpr const char *RecordTag = "ZDCLOCK";
    static constexpr int32_t ClassTypeNumber = 16;
    static constexpr const char *ClassTypeString = "ZDClock";
    static void DescribeListing(TZDListing<TZDClock> &b);
    static void DescribeRecord(TZDRecord<TZDClock> &r);

    void SetShowName(bool on);
    void SetShowAnim(bool on);
    void SetHideInRun(bool on);
    void SetShowInSource(bool on);
    void SetShowOutSource(bool on);
    void SetShowValue(bool on);
    std::string FormulaSource() const;
    void SetFormulaSource(const std::string &text);
    void SetInterval(double seconds);
    void SetDecimals(int value);
    void SetFixedDecimals(bool on);

    // The sending period the timer runs with, in milliseconds.
    int64_t TimerIntervalMs() const { return m_intervalMs; }
    // One timer event: computes the formula and sends it (GUI thread).
    void Tick();

    static QImage ClockPicture();

    QLabel *NameLabel = nullptr;
    QLabel *FormulaLabel = nullptr;
    QLabel *ValueLabel = nullptr;
    QLabel *OutLabel = nullptr;
    bool ShowName = true;
    bool ShowAnim = true;
    bool ShowInSource = true;
    bool ShowOutSource = true;
    bool ShowValue = false;
    TZDReceiver *Formula = nullptr;
    QLabel *ClockImage = nullptr;
    QTimer *Timer = nullptr;
    double Interval = 1.0;
    int32_t Decimals = 20;
    bool FixedDecimals = false;

private:
    void onTimer();
    void applyInterval();
    // Row tops and height for the shown rows; then the texts.
    void clockLayout();
    void placeRows();
    void clockTexts();
    void showTheValue();

    int64_t m_intervalMs = 1000;
    // A QTimer counts in int milliseconds; longer periods run as several parts.
    int m_parts = 1;
    int m_partsDone = 0;
};
