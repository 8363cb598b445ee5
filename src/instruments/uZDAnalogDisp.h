// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "instruments/uZDKit.h"

// Modes of the analog display: needle only, slider knob only, or both.
enum TAnalogMode : int32_t { amInput = 0, amOutput = 1, amInOut = 2 };

// Where the ticks of a scale stand along it, in pixels, ascending and each pixel
// once: ticks that fall on one pixel are one tick, so a scale never has more ticks
// of a kind than pixels, however fine its divisions are.
struct TScaleTicks
{
    std::vector<int> Main;
    std::vector<int> Fine;
};
// The main ticks start the `spacing` divisions between lo and hi and end the last
// one at hi; `subSpacing` - 1 fine ticks split each division.
TScaleTicks ScaleTickPositions(int lo, int hi, int spacing, int subSpacing);

// A linear scale with ticks, drawn into an off-screen image: a needle shows a
// fraction of the scale, a knob can be dragged along it in steps.
class TAnalogDisp final : public QWidget
{
    Q_OBJECT
public:
    // Upper bounds that keep the tick loops and the label array of a scale read
    // from a file within reason.
    static constexpr int MaxSpacing = 1000;
    static constexpr double MaxThickness = 1000;

    explicit TAnalogDisp(QWidget *parent);

    double NeedlePos() const { return m_needlePos; }
    double SliderPos() const { return m_sliderPos; }
    // NaN stands for 0, everything else is clamped to 0..1.
    void SetNeedlePos(double pos);
    void SetSliderPos(double pos);

    // Gives the scale its size and puts the scale ends at 1/8 and 7/8 of its length.
    void SetScaleGeometry(const QRect &r);
    bool HasNeedle() const { return Mode != amOutput; }
    bool HasKnob() const { return Mode != amInput; }
    // The fraction of the scale under a point of the control, clamped and stepped.
    double SteppedFraction(const QPoint &p) const;
    // Across the scale, outside the control: a drag released there is cancelled.
    bool OutsideAcross(const QPoint &p) const;
    // Paints the scale into Buffer.
    void DrawBuffer();

    int32_t Spacing = 4;
    int32_t SubSpacing = 5;
    double Thickness = 3.0;
    double SubThickness = 2.0;
    uint32_t ScaleBckGndColor = 0xFFFFFF;
    uint32_t ScaleColor = 0x000000;
    uint32_t NeedleColor = 0x0000FF;
    int32_t Mode = amInput;
    bool Vertical = false;
    int32_t Lo = 0;
    int32_t Hi = 0;
    int32_t SlideSteps = 20;
    QImage Buffer;
    bool Dragging = false;

signals:
    // The knob followed the mouse (press, move or release).
    void KnobMoved();
    // The pointer left the control across the scale while dragging: the knob goes
    // back to the last value sent.
    void KnobOutside();
    // The drag ended on the control at this stepped fraction.
    void KnobReleased(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawTicks();
    void drawNeedle();
    void drawKnob();

    double m_needlePos = 0;
    double m_sliderPos = 0;
};

// Shows its input value with a needle on an analog scale, or sends the value of a
// slider knob dragged along the scale, or both.
class TZDAnalogDisp final : public TZDKit<TZDAnalogDisp>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDAnalogDisp(QWidget *owner);

public:
    ~TZDAnalogDisp() override;

    void Refresh() override;
    void ResetValue() override;
    void NameChanged() override;
    void SourceChanged() override;
    void PanelResize() override;
    TCompileState CompileState() const override;

    static constexpr const char *RecordTag = "ZDANALOGDISP";
    static constexpr int32_t ClassTypeNumber = 1;
    static constexpr const char *ClassTypeString = "ZDAnalogDisp";
    static void DescribeListing(TZDListing<TZDAnalogDisp> &b);
    static void DescribeRecord(TZDRecord<TZDAnalogDisp> &r);

    double ValueToPos(double v) const;
    double PosToValue(double f) const;

    int GetMode() const { return Scale->Mode; }
    void SetMode(int mode);
    // 0 horizontal, 1 vertical.
    int GetOrientation() const { return Scale->Vertical ? 1 : 0; }
    void SetOrientation(int orientation);
    void SetShowName(bool on);
    void SetShowOutName(bool on);
    void SetShowSource(bool on);
    void SetShowOutSource(bool on);
    void SetShowUnit(bool on);
    void SetShowNumeric(bool on);
    void SetScaleLabeling(bool on);
    void SetUnit(const std::string &text);
    void SetDecimals(int value);
    void SetFixedDecimals(bool on);
    void SetMinScale(double value);
    void SetMaxScale(double value);
    void SetSpacing(int value);
    void SetSubSpacing(int value);
    void SetThickness(double value);
    void SetSubThickness(double value);
    void SetSlideSteps(int value);
    void SetScaleBckGndColor(uint32_t color);
    void SetScaleColor(uint32_t color);
    void SetNeedleColor(uint32_t color);
    std::string OutDenom() const;
    void SetOutDenom(const std::string &text);
    std::string OutSource() const;
    void SetOutSource(const std::string &text);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);

    TAnalogDisp *Scale = nullptr;
    double MinScale = 0;
    double MaxScale = 100;
    QLabel *NameLabel = nullptr;
    QLabel *OutNameLabel = nullptr;
    QLabel *ValueLabel = nullptr;
    QLabel *OutValueLabel = nullptr;
    int32_t LabelsHeight = 0;
    std::string Unit;
    bool ShowName = false;
    bool ShowUnit = false;
    bool ShowSource = false;
    bool ScaleLabeling = false;
    bool ShowNumeric = false;
    bool ShowOutName = false;
    bool ShowOutSource = false;
    int32_t MarksY = 0;
    int32_t MarksX = 0;
    int32_t MarksWidth = 0;
    int32_t MarksHeight = 0;
    std::vector<QLabel *> MarkLabels;
    int32_t Decimals = 2;
    bool FixedDecimals = false;
    TZDReceiver *Out = nullptr;
    int32_t SavedScaleWidth = 0;
    int32_t SavedScaleHeight = 0;

private:
    void updateLabels();
    void rebuildMarkLabels();
    void layoutMarksHorizontal();
    void layoutMarksVertical();
    std::string numberText(double v) const;
    // Shows a value with the unit; a value without a number form leaves the label.
    void showValue(QLabel *label, double v) const;
    void rememberScaleSize();
    void keepScaleSize();
    // A change that may add or remove label rows.
    void changeRows(bool &flag, bool on);
    void showKnobValue();
    void knobReleased(double fraction);

    uint32_t m_fontColor = 0;
};
