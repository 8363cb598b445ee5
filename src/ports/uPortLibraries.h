// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/uLibraryVersion.h"

// The libraries the ports link (HTTP client, MQTT client), with the versions found at
// run time.
TLibraryList PortLibraries();
