// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <array>
#include <cstdint>

#include "instruments/uZDKit.h"

// The caption the single and the blinking LED lay over their light: name and
// formula as chosen, grey and centred.
QLabel *MakeLedCaption(QWidget *parent);
std::string LedCaptionText(const TZDElement &el, bool showDenom, bool showSource);
// The caption covers the light inside the frame.
void PlaceLedCaption(QLabel *caption, const TZDElement &el);

// One LED whose light is chosen by the value from a night colour and up to ten
// light colours: 0 and below show the night colour, values in between round up.
class TZDled final : public TZDKit<TZDled>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDled(QWidget *owner);

public:
    static constexpr int MaxColors = 10;

    ~TZDled() override;

    void Refresh() override;
    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDLED";
    static constexpr int32_t ClassTypeNumber = 8;
    static constexpr const char *ClassTypeString = "ZDled";
    static void DescribeListing(TZDListing<TZDled> &b);
    static void DescribeRecord(TZDRecord<TZDled> &r);

    // The index into Colors a value shows: 0 for the night colour, else 1..ColorQty.
    static int ColorIndex(double value, int colorQty);

    void SetShowDenom(bool on);
    void SetShowSource(bool on);
    void SetColorQty(int value);
    uint32_t GetColor(int index) const;
    void SetColor(int index, uint32_t color);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    // The colour the LED shows now.
    uint32_t ShownColor() const { return FrameShape->BrushColor(); }

    QLabel *CaptionLabel = nullptr;
    // Index 0 is the night colour, 1..10 the light colours.
    std::array<uint32_t, MaxColors + 1> Colors = {0x001122, 0x07F113, 0x0000FF, 0x00FFFF,
                                                  0x0080FF, 0xFF5413, 0x8000FF, 0xFFFF00,
                                                  0x008080, 0x008000, 0xF5F5F5};
    int32_t ColorQty = 1;
    bool ShowSource = false;
    bool ShowDenom = false;

private:
    void showNewColors();

    uint32_t m_fontColor = 0x808080;
};
