#pragma once

#include "core/uLibraryVersion.h"

// The libraries the ports link (HTTP client, MQTT client), with the versions found at
// run time.
TLibraryList PortLibraries();
