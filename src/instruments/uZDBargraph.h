// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <cstdint>

#include "instruments/uBargraphCanvas.h"
#include "instruments/uZDKit.h"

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
    TCompileState CompileState() const override;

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
    TZDReceiver *Out = nullptr;

private:
    void nameRowUpdate();
    void markUpdate();
    // The panel re-reads the entries, the edit overlay follows the new bounds.
    void afterShapeChange();
    void repaintGraph();
};
