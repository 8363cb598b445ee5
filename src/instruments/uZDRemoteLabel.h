// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

#include "instruments/uZDKit.h"

// Shows the text last received on one channel ("S" frames); numbers leave it alone.
class TZDRemoteLabel final : public TZDKit<TZDRemoteLabel>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDRemoteLabel(QWidget *owner);

public:
    ~TZDRemoteLabel() override;

    void Refresh() override;
    void ResetValue() override;
    void PanelResize() override;
    void LangUpdate() override;

    static constexpr const char *RecordTag = "ZDREMOTELABEL";
    static constexpr int32_t ClassTypeNumber = 5;
    static constexpr const char *ClassTypeString = "ZDRemoteLabel";
    static void DescribeListing(TZDListing<TZDRemoteLabel> &b);
    static void DescribeRecord(TZDRecord<TZDRemoteLabel> &r);

    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    QString ShownText() const;

    QLabel *ValueLabel = nullptr;

private:
    void ShowEmpty();

    uint32_t m_fontColor = 0;
    // The placeholder last shown, to recognise it after a language switch.
    std::string m_emptyText;
};
