// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <atomic>

#include "instruments/uZDKit.h"

// Computes its input formula whenever one of its channels receives a value and
// forwards the result (or the channel's text) at once to its output channel.
class TZDInOut final : public TZDKit<TZDInOut>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDInOut(QWidget *owner);

public:
    ~TZDInOut() override;

    // Run on the receiving thread with HubLock held: they store, send with
    // SendUnlocked and only queue animations, never touching a widget.
    void SetValue(double number) override;
    void SetText(const std::string &text) override;
    void ResetValue() override;
    void NameChanged() override;
    void PanelResize() override;
    bool HeightFixed() const override { return true; }
    TCompileState CompileState() const override;

    static constexpr const char *RecordTag = "ZDINOUT";
    static constexpr int32_t ClassTypeNumber = 13;
    static constexpr const char *ClassTypeString = "ZDInOut";
    static void DescribeListing(TZDListing<TZDInOut> &b);
    static void DescribeRecord(TZDRecord<TZDInOut> &r);

    void SetShowName(bool on);
    void SetShowAnim(bool on);
    void SetHideInRun(bool on);
    std::string OutSource() const;
    void SetOutSource(const std::string &text);

    // The pictures drawn left of the formula rows.
    static QImage ForwardPicture();

    QLabel *NameLabel = nullptr;
    QLabel *SourceLabel = nullptr;
    QLabel *OutLabel = nullptr;
    bool ShowName = true;
    bool ShowAnim = false;
    TZDReceiver *Out = nullptr;
    QLabel *ArrowImage = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Whether the instrument is visible on a visible sheet, kept for the receiving
    // thread, which must not ask the widget itself.
    std::atomic<bool> m_onScreen{false};
};
