// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/uConsoleLog.h"

#include <QLocale>

#include "core/uLogFile.h"

std::string ConsoleLogHeader(const QDateTime &when)
{
    // The date follows the system locale's short format.
    const QString date = QLocale::system().toString(when.date(), QLocale::ShortFormat);
    // The program's long time format is "hh:nn.ss": minutes, then a dot before seconds.
    const QString time = when.time().toString(QStringLiteral("hh:mm.ss"));
    return "--- " + date.toStdString() + " " + time.toStdString() + " ---";
}

TConsoleLog::~TConsoleLog()
{
    Close();
}

bool TConsoleLog::Open(const std::string &name, bool append, std::string_view header)
{
    // An empty name, or a file already open, returns false. The file already open stays open.
    if (m_file || name.empty())
        return false;
    m_file = OpenLogFile(name, append);
    if (!m_file)
        return false;
    // The error flag starts clear for each new file.
    m_failed = false;
    if (append)
        WriteLineEnd();
    Write(header);
    WriteLineEnd();
    // The header is flushed at once, so an unwritable file shows up at opening. On failure
    // FlushToDisk has already closed it.
    if (!FlushToDisk())
        return false;
    return true;
}

void TConsoleLog::Write(std::string_view text)
{
    // Any failed write sets the flag. It stays set and is reported only by FlushToDisk or Close.
    if (m_file && !text.empty() && std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        m_failed = true;
}

void TConsoleLog::WriteLineEnd()
{
    if (m_file && std::fputc('\n', m_file) == EOF)
        m_failed = true;
}

bool TConsoleLog::FlushToDisk()
{
    if (!m_file)
        return false;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        m_failed = true;
    // After any write error the file is closed and later writes do nothing, because m_file is
    // null.
    if (!m_failed)
        return true;
    std::fclose(m_file);
    m_file = nullptr;
    return false;
}

bool TConsoleLog::Close()
{
    if (!m_file)
        return true;
    // The file is closed even when the flush fails. The result is true only when the flush, the
    // earlier writes and fclose all succeeded.
    const bool flushed = std::fflush(m_file) == 0 && !std::ferror(m_file) && !m_failed;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return flushed && closed;
}
