// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "instruments/uZDKit.h"

// An edit box for a number and a send button: Enter or the button sends the
// typed text, exactly as typed, as a number frame to the output channel.
class TZDNumericOut final : public TZDKit<TZDNumericOut>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDNumericOut(QWidget *owner);

public:
    ~TZDNumericOut() override;

    void ResetValue() override;
    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDNUMERICOUT";
    static constexpr int32_t ClassTypeNumber = 15;
    static constexpr const char *ClassTypeString = "ZDNumericOut";
    static void DescribeListing(TZDListing<TZDNumericOut> &b);
    static void DescribeRecord(TZDRecord<TZDNumericOut> &r);

    void SetShowName(bool on);
    void SetShowSource(bool on);
    void SetShowUnit(bool on);
    void SetUnit(const std::string &text);
    void SetIntOnly(bool on);
    std::string EditText() const;
    void SetEditText(const std::string &text);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    // The send step of Enter and the button; returns the animation kind shown.
    int SendValue();

    QLabel *UnitLabel = nullptr;
    QLabel *CaptionLabel = nullptr;
    QLineEdit *ValueEdit = nullptr;
    QPushButton *SendButton = nullptr;
    std::string Unit;
    bool ShowName = false;
    bool ShowUnit = false;
    bool ShowSource = false;
    int32_t UnitWidth = 0;
    bool IntOnly = false;
    QImage ButtonPicture;
    QImage ButtonGlyph;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool acceptsKey(const QKeyEvent &key) const;

    uint32_t m_fontColor = 0;
};
