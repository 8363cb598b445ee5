// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/uDialogs.h"

class QWidget;

// The dialogs of the monitor views as Qt shows them, modal over the main window.
class TQtDialogs final : public IDialogs
{
public:
    explicit TQtDialogs(QWidget *parent) : m_parent(parent) {}

    std::optional<TFontDesc> GetFont(const TFontDesc &preset) override;
    std::optional<uint32_t> GetColor(uint32_t preset) override;
    std::optional<std::string> GetSaveFileName(const std::string &title,
                                               const std::string &directory,
                                               const std::string &preset) override;

private:
    QWidget *m_parent;
};
