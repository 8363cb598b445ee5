// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

#include "instruments/uZDKit.h"

// Shows the result of its input formula as a number with a chosen number of
// decimals, optionally preceded by its name and formula and followed by a unit.
class TZDNumericDisp final : public TZDKit<TZDNumericDisp>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDNumericDisp(QWidget *owner);

public:
    ~TZDNumericDisp() override;

    void Refresh() override;
    void ResetValue() override;
    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDNUMERICDISP";
    static constexpr int32_t ClassTypeNumber = 2;
    static constexpr const char *ClassTypeString = "ZDNumericDisp";
    static void DescribeListing(TZDListing<TZDNumericDisp> &b);
    static void DescribeRecord(TZDRecord<TZDNumericDisp> &r);

    void SetShowName(bool on);
    void SetShowSource(bool on);
    void SetShowUnit(bool on);
    void SetUnit(const std::string &text);
    void SetDecimals(int value);
    void SetFixedDecimals(bool on);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    // The caption text and the value text as shown.
    QString CaptionText() const;
    QString ValueText() const;

    QLabel *ValueLabel = nullptr;
    QLabel *CaptionLabel = nullptr;
    int32_t Decimals = 2;
    bool FixedDecimals = false;
    std::string Unit;
    bool ShowName = false;
    bool ShowUnit = false;
    bool ShowSource = false;

private:
    uint32_t m_fontColor = 0;
};
