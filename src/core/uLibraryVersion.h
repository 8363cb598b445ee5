// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// A library the program links, as the about box names it.
struct TLibraryVersion
{
    std::string Name;
    std::string Version; // empty when the library does not tell
};

using TLibraryList = std::vector<TLibraryVersion>;
