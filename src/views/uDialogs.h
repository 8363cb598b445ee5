// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/uFileLoader.h"

// The modal dialogs the monitor views open. The program installs Qt's dialogs; tests
// install answers, so that clicking a button never waits on a modal dialog.
class IDialogs
{
public:
    virtual ~IDialogs() = default;
    // Each returns nothing when the user cancels.
    virtual std::optional<TFontDesc> GetFont(const TFontDesc &preset) = 0;
    virtual std::optional<uint32_t> GetColor(uint32_t preset) = 0;
    virtual std::optional<std::string> GetSaveFileName(const std::string &title,
                                                       const std::string &directory,
                                                       const std::string &preset) = 0;
};
