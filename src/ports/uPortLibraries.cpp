// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uPortLibraries.h"

#include <curl/curl.h>
#include <mosquitto.h>

// Collects the run-time versions of the two client libraries: libcurl's version text, or empty
// when curl reports none, and libmosquitto's three numbers joined as major.minor.revision.
TLibraryList PortLibraries()
{
    TLibraryList list;
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    list.push_back({"libcurl", curl && curl->version ? curl->version : ""});
    int major = 0, minor = 0, revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    list.push_back({"libmosquitto", std::to_string(major) + "." + std::to_string(minor) + "." +
                                        std::to_string(revision)});
    return list;
}
