// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

// Opens `name` for writing a log or record file: only a regular file, created if
// missing, emptied unless `append`. The open does not block, so a FIFO without a
// reader or a device fails at once instead of hanging the caller. Null on failure.
FILE *OpenLogFile(const std::string &name, bool append);

// Before a regular file with content is emptied, it is moved aside under its name
// with its modification time added ("werte.csv" -> "werte-2026-12-12_16-05-33.csv",
// "-2", "-3" ... after the time when that name is taken), so that starting a file
// anew never destroys an earlier one. True when there is nothing to keep or it was
// kept; false when it is still in the way (the caller must not empty it).
bool KeepPreviousFile(const std::string &name);

// What a recorder would write into. A recorder may create a new file and go on
// with one of its own recordings (first line "sep=;" or its header line
// "--- date time ---"); anything else of the user's, reached by name or through
// a link, is never emptied, moved aside or appended to.
enum class TRecordTarget { New, Recording, Foreign };
TRecordTarget RecordTargetOf(const std::string &name);
