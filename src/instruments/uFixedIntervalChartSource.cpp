// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uFixedIntervalChartSource.h"

#include <QFontMetrics>
#include <cmath>

#include "core/uZDConvert.h"

namespace
{
// Bounds each step-adapting loop, so an infinite zoom ratio still ends.
constexpr int MaxRounds = 1000;
constexpr size_t MaxMarks = 1000;

// Drops the error that first + i * step leaves in the last digits.
double roundTo12(double v)
{
    return std::round(v * 1e12) / 1e12;
}
} // namespace

// Intervals below 1 count as 1.
double TFixedIntervalChartSource::Step0() const
{
    return (Max - Min) / (Intervals < 1 ? 1 : Intervals);
}

std::vector<double> TFixedIntervalChartSource::Marks(double lo, double hi, double *stepOut) const
{
    std::vector<double> marks;
    if (!(hi > lo) || !(Max - Min > 0) || !(hi - lo > 0)) return marks;
    double zoom = (hi - lo) / (Max - Min);
    double step = Step0();
    // Zoomed in, the step shrinks by the largest of 10, 5, 2 keeping zoom at most 0.7, else by 2,
    // until zoom passes 0.7: over 0..1 with Min 0, Max 10, Intervals 5, step 2 becomes 0.4, then
    // 0.2.
    if (zoom < 1) {
        for (int round = 0; round < MaxRounds && zoom <= 0.7; ++round) {
            double f = 2;
            if (Mode == 0) {
                for (double c : {10.0, 5.0, 2.0})
                    if (c * zoom <= 0.7) {
                        f = c;
                        break;
                    }
            }
            step /= f;
            zoom *= f;
        }
    } else {
        // Zoomed out, the mirror: over 0..100, step 2 becomes 10, then 20. Mode 1 always uses 2.
        for (int round = 0; round < MaxRounds && zoom >= 1.3; ++round) {
            double f = 2;
            if (Mode == 0) {
                for (double c : {10.0, 5.0, 2.0})
                    if (zoom / c >= 1.3) {
                        f = c;
                        break;
                    }
            }
            step *= f;
            zoom /= f;
        }
    }
    if (stepOut) *stepOut = step;
    // Truncation toward zero keeps the first mark whole steps from Min: at or below lo when lo is
    // above Min, at or above lo when it is below.
    double first = Min + std::trunc((lo - Min) / step) * step;
    if (std::fabs(first) < step * 1e-9) first = 0;
    double count = std::trunc((hi - first) / step) + 1;
    // A range far too wide for its step would flood the axis; one mark says enough.
    if (!(count <= static_cast<double>(MaxMarks))) count = 1;
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const double v = first + static_cast<double>(i) * step;
        // The margin keeps a mark at hi that rounding pushed just past it.
        if (v > hi + step * 1e-9) break;
        marks.push_back(roundTo12(v));
    }
    return marks;
}

// Locale, format character and precision go unused.
void TFixedIntervalChartSource::generate(const QCPRange &range, const QLocale &, QChar, int,
                                         QVector<double> &ticks, QVector<double> *subTicks,
                                         QVector<QString> *tickLabels)
{
    double step = 0;
    std::vector<double> marks = Marks(range.lower, range.upper, &step);
    // The first mark may lie before the visible range (it starts at a whole step from
    // Min); drawn, its text would stand beside the plot, below or left of it.
    const double noise = step * 1e-9;
    std::erase_if(marks, [&](double v) { return v < range.lower - noise || v > range.upper + noise; });
    ticks = QVector<double>(marks.begin(), marks.end());
    if (subTicks) subTicks->clear();
    if (!tickLabels) return;
    tickLabels->clear();
    for (double v : marks) {
        std::string text;
        bool ok = true;
        text = OnMarkText ? OnMarkText(v, Step0(), step) : FloatToStrOk(v, ok);
        tickLabels->push_back(QString::fromStdString(text));
    }
    const int every = thinning(*tickLabels, step, range);
    if (every <= 1) return;
    QVector<double> keptTicks;
    QVector<QString> keptLabels;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        // Counted from Min, so the marks kept stay on the grid the axis starts from.
        const long long index = std::llround((ticks[i] - Min) / step);
        // The doubled remainder keeps negative indices, below Min, on the grid: with every 5,
        // index -5 stays, -3 gives 2 and goes.
        if (((index % every) + every) % every != 0) continue;
        keptTicks.push_back(ticks[i]);
        keptLabels.push_back((*tickLabels)[i]);
    }
    ticks = keptTicks;
    *tickLabels = keptLabels;
}

int TFixedIntervalChartSource::thinning(const QVector<QString> &labels, double step,
                                        const QCPRange &range) const
{
    // No axis, under two labels, or no positive step or span: every mark stays.
    if (!m_axis || labels.size() < 2 || !(step > 0) || !(range.size() > 0)) return 1;
    const bool horizontal = m_axis->orientation() == Qt::Horizontal;
    const QRect rect = m_axis->axisRect()->rect();
    const double length = horizontal ? rect.width() : rect.height();
    if (length <= 0) return 1;
    const QFontMetrics fm(m_axis->tickLabelFont());
    // Vertically a label needs one line height plus a quarter line; horizontally the widest label
    // plus two spaces.
    double extent = fm.height();
    double gap = fm.height() / 4.0;
    if (horizontal) {
        extent = 0;
        for (const QString &l : labels)
            extent = std::max(extent, static_cast<double>(fm.horizontalAdvance(l)));
        gap = fm.horizontalAdvance(QStringLiteral("  "));
    }
    // 500 px showing a span of 1 at step 0.2 gives 100 px per step; needing 120, 1 fails and 2 is
    // returned.
    const double perStep = length * step / range.size();
    const double needed = extent + gap;
    for (int decade = 1; decade <= 1000000; decade *= 10)
        for (int f : {1, 2, 5})
            if (f * decade * perStep >= needed) return f * decade;
    // Nothing up to 5,000,000 fits: every labels.size()-th mark is kept.
    return static_cast<int>(labels.size());
}
