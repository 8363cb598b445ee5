// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <qcustomplot.h>
#include <string>
#include <vector>

// Marks at equal steps for an axis whose nominal range is Min..Max, divided into
// Intervals steps; zooming in or out adapts the step by factors of 10, 5 and 2, so
// the marks stay readable at every zoom.
class TFixedIntervalChartSource : public QCPAxisTicker
{
public:
    // The text of one mark at `value`, given the nominal step and the step shown.
    using TMarkText = std::function<std::string(double value, double step0, double step)>;

    int Mode = 0; // 0 decade steps (10, 5, 2), 1 halving and doubling
    int Intervals = 5;
    double Min = 0;
    double Max = 10;
    TMarkText OnMarkText;

    // The marks for the visible range lo..hi and the step between them.
    std::vector<double> Marks(double lo, double hi, double *stepOut = nullptr) const;
    // The nominal step, (Max - Min) / Intervals.
    double Step0() const;

    // The axis the marks are drawn on: with it, marks whose texts would run into
    // each other are thinned to every 2nd, 5th, 10th ... one.
    void SetAxis(QCPAxis *axis) { m_axis = axis; }

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision,
                  QVector<double> &ticks, QVector<double> *subTicks,
                  QVector<QString> *tickLabels) override;

private:
    // Every how many marks one is kept so that `labels` fit along the axis.
    int thinning(const QVector<QString> &labels, double step, const QCPRange &range) const;

    QCPAxis *m_axis = nullptr;
};
