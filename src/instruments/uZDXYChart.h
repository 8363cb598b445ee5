// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

#include "instruments/uXYCurve.h"
#include "instruments/uZDChart.h"

// A curve's Y formula. Until it has been calculated (after creation or "Werte
// löschen") it has no value, and its curve takes no point: a 0 that no channel sent
// would start the curve with a line from the X axis. A formula that reads no
// channel is never calculated; its standing value counts.
class TXYCurveInput final : public TZDReceiver
{
public:
    // Under HubLock on the delivering thread.
    void SetValue(double number) override;
    void ResetValue() override;
    bool HasValue() const;
    void ForgetValue() { m_calculated.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_calculated{false};
};

// Draws up to 10 curves of Y values against a common X value: every value of the
// X formula adds one point to each curve, with the Y formulas' latest values.
class TZDXYChart final : public TZDKit<TZDXYChart, TZDChart>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDXYChart(QWidget *owner);

public:
    // Points a curve keeps; past it the oldest PointChunk go at once, so a chart
    // fed for days does not take all memory.
    static constexpr int MaxPoints = 1000000;
    static constexpr int PointChunk = 50000;
    // Curves with fewer points are drawn with smoothed edges.
    static constexpr int SmoothPoints = 20000;

    ~TZDXYChart() override;

    // Under HubLock on the delivering thread: only reads the Y values and hands
    // the row over.
    void SetValue(double number) override;
    void Refresh() override;
    void ResetValue() override;
    TCompileState CompileState() const override;
    std::string FormulaCaption(const TZDReceiver *f) const override;
    void Unzoom() override;

    static constexpr const char *RecordTag = "ZDXYCHART";
    static constexpr int32_t ClassTypeNumber = 4;
    static constexpr const char *ClassTypeString = "ZDXYChart";
    static void DescribeListing(TZDListing<TZDXYChart> &b);
    static void DescribeRecord(TZDRecord<TZDXYChart> &r);

    bool LineVisible() const;
    void SetLineVisible(bool on);

    int PointCount(int i) const override;
    QCPRange PointKeys(int i) const override;
    void ClearPoints() override;
    TXYCurve *Curve(int i) const;
    bool SaveData(const QString &path) const override;
    // The Y formula of curve i.
    TXYCurveInput *YInput(int i) const
    {
        return static_cast<TXYCurveInput *>(CurveInput[static_cast<size_t>(i)]);
    }

protected:
    void applyXAxis() override;
    void curveQtyChanged() override;
    void Command(int code) override;
    void releaseHeld() override;
    void fillCursor(QPointF pixel, double &lineX, std::vector<TCursorMark> &marks,
                    QStringList &lines) const override;

private:
    void setExtent();
    // Adds points to curve i within its bound.
    void addPoints(int i, const QVector<QCPCurveData> &points);
    // Points stored while the view is paused, per curve.
    std::array<QVector<QCPCurveData>, ChartMaxCurves> m_held;
    // The running parameter of the next point: the order points were taken in.
    double m_nextT = 0;
};
