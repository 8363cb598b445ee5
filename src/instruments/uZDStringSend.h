// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "instruments/uZDKit.h"

// An edit box whose text Enter or the button sends as a text frame to the output
// channel.
class TZDStringSend final : public TZDKit<TZDStringSend>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDStringSend(QWidget *owner);

public:
    ~TZDStringSend() override;

    void NameChanged() override;
    void PanelResize() override;

    static constexpr const char *RecordTag = "ZDSTRINGSEND";
    static constexpr int32_t ClassTypeNumber = 6;
    static constexpr const char *ClassTypeString = "ZDStringSend";
    static void DescribeListing(TZDListing<TZDStringSend> &b);
    static void DescribeRecord(TZDRecord<TZDStringSend> &r);

    void SetShowName(bool on);
    void SetShowSource(bool on);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    uint32_t GetEditBackColor() const;
    void SetEditBackColor(uint32_t color);
    std::string EditText() const;
    void SetEditText(const std::string &text);
    QString CaptionText() const;
    // The send step of Enter and the button; returns the animation kind shown.
    int SendText();

    TShape *EditBack = nullptr;
    QLineEdit *ValueEdit = nullptr;
    QPushButton *SendButton = nullptr;
    QLabel *CaptionLabel = nullptr;
    bool ShowSource = false;
    bool ShowName = false;
    QImage ButtonPicture;
    QImage ButtonGlyph;
    int32_t CaptionHeight = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:

    uint32_t m_fontColor = 0;
};
