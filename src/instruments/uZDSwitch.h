// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <array>
#include <cstdint>

#include "instruments/uSwitch.h"
#include "instruments/uZDKit.h"

// A bar of 1 to 10 toggle switches that sends to its output channel on every click:
// as a radio group (the index), as independent switches (index and state) or as a
// DIP switch (the pressed switches as bits).
class TZDSwitch final : public TZDKit<TZDSwitch>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDSwitch(QWidget *owner);

public:
    enum TSwitchMode : int32_t { smXor = 0, smSwitchBar = 1, smDip = 2 };
    static constexpr int MaxSwitches = 10;

    ~TZDSwitch() override;

    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDSWITCH";
    static constexpr int32_t ClassTypeNumber = 12;
    static constexpr const char *ClassTypeString = "ZDSwitch";
    static void DescribeListing(TZDListing<TZDSwitch> &b);
    static void DescribeRecord(TZDRecord<TZDSwitch> &r);

    void SetShowSource(bool on);
    void SetShowDenom(bool on);
    void SetSwitchQty(int32_t qty);
    std::string Caption(int index) const;
    void SetCaption(int index, const std::string &text);
    int32_t Orientation() const { return Vertical ? 1 : 0; }
    void SetOrientation(int32_t orientation);
    void SetMode(int32_t mode);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);

    // A click on switch `index`: changes the states by the mode and sends; returns
    // the animation kind shown, 0 when the click sends nothing.
    int SwitchClick(int index);

    int32_t SwitchQty = 2;
    std::array<TSwitch *, MaxSwitches> Switches{};
    int32_t Selected = 0;
    bool Vertical = false;
    int32_t Mode = smXor;
    QLabel *CaptionLabel = nullptr;
    bool ShowSource = false;
    bool ShowDenom = false;
    int32_t CaptionHeight = 0;
};
