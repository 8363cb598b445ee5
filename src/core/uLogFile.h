#pragma once

#include <cstdio>
#include <string>

// Opens `name` for writing a log or record file: only a regular file, created if
// missing, emptied unless `append`. The open does not block, so a FIFO without a
// reader or a device fails at once instead of hanging the caller. Null on failure.
FILE *OpenLogFile(const std::string &name, bool append);
