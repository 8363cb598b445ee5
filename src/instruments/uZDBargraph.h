// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <atomic>
#include <cstdint>

#include "instruments/uZDKit.h"

// What the bar does with values and the mouse.
enum TBarMode : int32_t { bmIn = 0, bmOut = 1, bmInOut = 2 };

// A column or row of equal steps of which the bottom or left part is lit. It paints
// into an image of its own size and, in the output modes, lets the user drag the
// lit part to a new step; its instrument hears about drags through the signals.
class TBargraph final : public QWidget
{
    Q_OBJECT
public:
    // Painting loops over the steps; more steps than the longest bar has pixels
    // could never be told apart, so painting and dragging stop there.
    static constexpr int32_t MaxPaintedSteps = 9000;

    explicit TBargraph(QWidget *parent);

    // Sets the lit fraction (NaN counts as 0, the rest is clamped to 0..1).
    void SetPosition(double f);
    // Paints the steps into Buffer for the current size; Lo, Hi, StepSize and the
    // edge colours are those of this paint.
    void Paint();
    // The step count painting and dragging use: StepQty, at least 1 and at most one
    // step per pixel along the control, as steps sharing a pixel cannot be told apart.
    // So painting costs about as much as filling the control, whatever StepQty says.
    int32_t PaintedSteps() const;
    // The fraction under the pointer by the last paint, on whole steps.
    double SteppedFraction(const QPoint &p) const;
    // Whether the pointer is beside the bar, across its direction.
    bool OutsideAcross(const QPoint &p) const;

    double Position = 0.5;
    // Read by the receiving thread as well.
    std::atomic<int32_t> Mode{bmInOut};
    bool Vertical = true;
    int32_t ClearX = 5;
    int32_t ClearY = 5;
    int32_t StepClearance = 2;
    int32_t StepSize = 0;
    int32_t StepQty = 10;
    uint32_t ScaleBckGndColor = 0x707070;
    uint32_t LightColor = 0x0080FF;
    uint32_t DarkColor = 0xE9E9E9;
    bool EffectA = true;
    bool EffectB = false;
    int32_t Lo = 0;
    int32_t Hi = 0;
    uint32_t EdgeLight = 0;
    uint32_t EdgeDark = 0;
    QImage Buffer;
    bool Dragging = false;

signals:
    // A drag went beside the bar: it should show the instrument's value again.
    void DragLeftBar();
    // A drag ended on the bar at this fraction.
    void DragReleased(double position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Shows its input formula's value as a stepped bar between MinScale and MaxScale;
// in the output modes the dragged step is sent to the output channel on release.
class TZDBargraph final : public TZDKit<TZDBargraph>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDBargraph(QWidget *owner);

public:
    ~TZDBargraph() override;

    void SetValue(double number) override;
    void Refresh() override;
    void ResetValue() override;
    void NameChanged() override;
    void SourceChanged() override;
    void PanelResize() override;
    void ShowCompileState() override;

    static constexpr const char *RecordTag = "ZDBarGraph";
    static constexpr int32_t ClassTypeNumber = 14;
    static constexpr const char *ClassTypeString = "ZDBarGraph";
    static void DescribeListing(TZDListing<TZDBargraph> &b);
    static void DescribeRecord(TZDRecord<TZDBargraph> &r);

    double ValueToPos(double v) const;
    double PosToValue(double f) const;
    // Sends the value of fraction f; returns the animation kind shown.
    int SendPosition(double f);

    void SetShowName(bool on);
    void SetShowSource(bool on);
    void SetShowUnit(bool on);
    void SetUnit(const std::string &text);
    void SetShowMarks(bool on);
    void SetMinScale(double v);
    void SetMaxScale(double v);
    std::string OutSource() const;
    void SetOutSource(const std::string &text);
    int GetMode() const;
    void SetMode(int mode);
    // 0 horizontal, 1 vertical, as the record and the panel number them.
    int GetOrientation() const;
    void SetOrientation(int orientation);
    void SetVertical(bool on);
    void SetStepQty(int n);
    void SetStepClearance(int g);
    TIntXY GetClearance() const;
    void SetClearance(TIntXY c);
    void SetEffectA(bool on);
    void SetEffectB(bool on);
    void SetScaleBckGndColor(uint32_t c);
    void SetLightColor(uint32_t c);
    void SetDarkColor(uint32_t c);

    TBargraph *Graph = nullptr;
    double MinScale = 0;
    double MaxScale = 100;
    QLabel *NameLabel = nullptr;
    int32_t LabelsHeight = 0;
    std::string Unit;
    bool ShowName = false;
    bool ShowUnit = false;
    bool ShowSource = false;
    bool ShowMarks = false;
    int32_t MarksHeight = 0;
    int32_t MarksWidth = 0;
    int32_t MarkLabelHeight = 0;
    int32_t MarkLabelWidth = 0;
    QLabel *MinLabel = nullptr;
    QLabel *MaxLabel = nullptr;
    TZDElement *Out = nullptr;

private:
    void nameRowUpdate();
    void markUpdate();
    // The panel re-reads the entries, the edit overlay follows the new bounds.
    void afterShapeChange();
    void repaintGraph();
};
