// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <cstdio>
#include <string>
#include <string_view>

// "--- <short date> <hh:mm.ss> ---", the line that starts every opening of the log.
std::string ConsoleLogHeader(const QDateTime &when = QDateTime::currentDateTime());

// The console's log file: plain text lines. Only regular files are written: a
// device or a pipe named in a project file must not hang or misuse the program.
class TConsoleLog
{
public:
    TConsoleLog() = default;
    ~TConsoleLog();
    TConsoleLog(const TConsoleLog &) = delete;
    TConsoleLog &operator=(const TConsoleLog &) = delete;

    // Opens the file, anew (emptied) or for appending; an appending opening writes
    // an empty line before the header. False, with nothing open, on any error.
    bool Open(const std::string &name, bool append, std::string_view header);
    bool IsOpen() const { return m_file != nullptr; }

    // Buffered writes; errors show in the next FlushToDisk.
    void Write(std::string_view text);
    void WriteLineEnd();
    // Hands buffered text to the file. On a write error the file is closed and the
    // result is false.
    bool FlushToDisk();
    // False if closing reported an error; the file is closed either way.
    bool Close();

private:
    std::FILE *m_file = nullptr;
    bool m_failed = false;
};
