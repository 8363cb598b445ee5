// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/uCompareTimer.h"
#include "instruments/uZDChart.h"

// Records up to 10 curves over time while the ports are connected: its own tick
// thread samples every curve's formula at a fixed period, the refresh tick draws
// the samples; the time window scrolls by whole widths.
class TZDTimeChart final : public TZDKit<TZDTimeChart, TZDChart>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDTimeChart(QWidget *owner);

public:
    // Points a curve keeps; past it the oldest PointChunk go at once.
    static constexpr int MaxPoints = 100000;
    static constexpr int PointChunk = 5000;

    ~TZDTimeChart() override;

    void Refresh() override;
    void ResetValue() override;
    void ConnectNotify() override;
    void DisconnectNotify() override;
    TCompileState CompileState() const override;
    void ShowCompileState() override;
    void ShowNormalFrame() override;
    void LangUpdate() override;
    void Unzoom() override;

    static constexpr const char *RecordTag = "ZDTIMECHART";
    static constexpr int32_t ClassTypeNumber = 3;
    static constexpr const char *ClassTypeString = "ZDTimeChart";
    static void DescribeListing(TZDListing<TZDTimeChart> &b);
    static void DescribeRecord(TZDRecord<TZDTimeChart> &r);

    // One sample of every curve (the tick thread; tests call it directly).
    void SampleTick(int64_t elapsedMs);

    double SamplePeriod() const { return m_samplePeriod.load(std::memory_order_relaxed); }
    void SetSamplePeriod(double seconds);
    bool UseTimeDate() const { return m_useTimeDate.load(std::memory_order_relaxed); }
    void SetUseTimeDate(bool on);
    // The sum of the sampling periods since the time axis started.
    double Elapsed() const;
    void SetTimeWindow(double min, double max);
    // StartTime := now, Elapsed := 0, the window back to ScaleTMin..ScaleTMax.
    void RestartTimeAxis();

    int PointCount(int i) const override;
    QCPRange PointKeys(int i) const override;
    void ClearPoints() override;
    QCPGraph *Graph(int i) const;
    bool SaveData(const QString &path) const override;

    double WindowMin = 0;
    double WindowMax = 20;
    double WindowWidth = 20;
    double PendingShift = 0;
    // Wall-clock start of the time axis, seconds since the epoch.
    double StartTime = 0;
    std::unique_ptr<TCompareTimer> Ticker;
    // The sampling could not start at the last connect (no thread to be had).
    bool SamplingFault() const { return m_samplingFault; }

protected:
    void applyXAxis() override;
    void curveQtyChanged() override;
    void Command(int code) override;
    void releaseHeld() override;
    void fillCursor(QPointF pixel, double &lineX, std::vector<TCursorMark> &marks,
                    QStringList &lines) const override;

private:
    // Moves the window on by a width once the samples reach its edge; a zoomed or
    // paused view stays put and the shift waits.
    void scrollWindow();
    // The text of a time as the bottom axis counts it.
    QString timeText(double t) const;
    // A red frame and a tooltip while the sampling cannot run; the terminal is told
    // once per cause.
    void showSamplingFault(const std::string &reason);
    void showFault();

    std::atomic<double> m_samplePeriod{0.2};
    std::atomic<bool> m_useTimeDate{false};
    std::atomic<int64_t> m_samples{0};
    bool m_samplingFault = false;
    QString m_toolTipBeforeFault;
    QSharedPointer<QCPAxisTicker> m_dateTicker;
    // Samples stored while the view is paused, per curve.
    std::array<QVector<QCPGraphData>, ChartMaxCurves> m_held;
};
