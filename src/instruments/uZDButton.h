// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>
#include <cstdint>

#include "instruments/uZDKit.h"

// A push button that sends a fixed value to its output channel on a click, or 1 on
// press and 0 on release.
class TZDButton final : public TZDKit<TZDButton>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDButton(QWidget *owner);

public:
    enum TButtonMode : int32_t { bmStandard = 0, bmOnOff = 1, bmFreeText = 2, bmFreeNumber = 3 };

    ~TZDButton() override;

    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDBUTTON";
    static constexpr int32_t ClassTypeNumber = 7;
    static constexpr const char *ClassTypeString = "ZDButton";
    static void DescribeListing(TZDListing<TZDButton> &b);
    static void DescribeRecord(TZDRecord<TZDButton> &r);

    void SetShowSource(bool on);
    void SetShowDenom(bool on);
    int32_t GetMode() const;
    void SetMode(int32_t mode);
    void SetFreeText(const std::string &text);
    void SetFreeNumber(double value);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);

    // The send steps; each returns the animation kind shown.
    int SendClick();
    int SendPressed(bool down);

    QPushButton *Button = nullptr;
    bool ShowSource = false;
    bool ShowDenom = false;
    int32_t Mode = bmStandard;
    std::string FreeText;
    double FreeNumber = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int send(const std::string &valueText, bool stringFrame);

    uint32_t m_fontColor = 0;
};
