// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/uLibraryVersion.h"

// The libraries the instruments link (charts, sound output), with their versions.
TLibraryList InstrumentLibraries();
