// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <qcustomplot.h>
#include <string>
#include <string_view>
#include <vector>

// What the charts offer in run mode beside drawing: the values under the mouse,
// the legend that switches curves, and the curves' data as a table file.

// The sample at or before time `t` of a curve sorted by time: its index, or -1 when
// `t` lies before the first sample.
int SampleAtOrBefore(const QCPGraphDataContainer &data, double t);

// The point of a curve nearest to (x, y), measured in pixels: `pxPerX` and `pxPerY`
// are the pixels one unit of each axis takes. Points without a finite position are
// passed over; of points equally near the earliest wins. -1 for none.
int NearestPoint(const QCPCurveDataContainer &data, double x, double y, double pxPerX,
                 double pxPerY);

// A number as the file recorder writes it: the general format with up to 15
// significant digits and the current decimal separator; "Nan", "+Inf", "-Inf".
std::string ChartNumberText(double value);

// A table file with ";" between the fields, as spreadsheets read it whatever the
// decimal separator; numbers are written as the file recorder writes them.
class TChartCsv
{
public:
    void Text(std::string_view text);
    void Number(double value);
    void Empty();
    void EndRow();
    const std::string &Content() const { return m_text; }
    bool Save(const QString &path) const;

private:
    void separate();

    std::string m_text;
    bool m_rowStarted = false;
};

// The plot of a chart. Its legend is wanted once a chart has two curves or more, and
// shows in run mode only, so the edit-mode snapshot looks as the chart always did.
class TChartPlot final : public QCustomPlot
{
    Q_OBJECT
public:
    explicit TChartPlot(QWidget *parent);
    void SetLegendWanted(bool on);
    bool LegendWanted() const { return m_legendWanted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows or hides the legend for the current mode; true if that changed it.
    bool syncLegend();

    bool m_legendWanted = false;
};

// A mark of the readout: a point of a curve, in pixels, in the curve's colour.
struct TCursorMark {
    QPointF Pixel;
    QColor Color;
};

// The readout under the mouse: a thin vertical line (time chart) or marks on the
// nearest points (XY chart) and a small box listing the values. It also watches the
// plot's mouse: where it hovers, when it leaves, and clicks on the legend's entries.
class TChartCursor final : public QObject
{
    Q_OBJECT
public:
    explicit TChartCursor(QCustomPlot *plot);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // `lineX` NaN draws no line.
    void Show(QPointF mouse, double lineX, const std::vector<TCursorMark> &marks,
              const QStringList &lines);
    void Hide();
    bool Visible() const;
    QString Text() const;
    double LineX() const { return m_lineX; }
    // Where the mouse was when the readout was last shown.
    QPointF Mouse() const { return m_mouse; }

signals:
    void moved(QPointF pixel);
    void legendClicked(QCPAbstractPlottable *curve);

private:
    void redraw();

    QCustomPlot *m_plot;
    QCPItemStraightLine *m_line;
    // The plot deletes its items before its children: once the box is gone, so are
    // the others, and the events of a plot being destroyed are let pass.
    QPointer<QCPItemText> m_box;
    std::array<QCPItemTracer *, 10> m_marks{};
    double m_lineX = 0;
    QPointF m_mouse;
};
