// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

class TFLSet;

// The whole project as one text, and its file. The general record's set and the
// object it describes live in the application; it hands them in at start-up.
void SetGeneralRecord(TFLSet *set, void *settings);

// The general record, every port's record and, per sheet in tab order, the sheet's
// record followed by its instruments' records. Without `withOperating`, values set by
// operating instruments (typed texts) are left out: what tells whether the design changed.
std::string ProjectText(bool withOperating = true);
// Writes ProjectText to fileName; false when the file could not be written (the
// previous file is then left as it was).
bool SaveProject(const std::string &fileName);
// Reads a project into the current objects; false when the file cannot be opened or
// is no regular file of a project's size (nothing is changed then). skipped, if
// given, receives what the file holds that this version does not know.
bool LoadProject(const std::string &fileName, std::vector<std::string> *skipped = nullptr);
