// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uLogFile.h"

#include <cerrno>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// The descriptor is checked with fstat before anything changes the file, so only a regular file is
// ever truncated or handed back; on any failure the descriptor is closed and null returned.
FILE *OpenLogFile(const std::string &name, bool append)
{
    if (name.empty())
        return nullptr;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                          0666);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    // The order matters: the type is checked before ftruncate, so a device or FIFO is never
    // emptied. fdopen with "w" does not truncate by itself, which is why ftruncate runs here.
    // F_SETFL then replaces the status flags, dropping O_NONBLOCK for later writes and adding
    // O_APPEND in append mode.
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                    && (append || ftruncate(fd, 0) == 0)
                    && fcntl(fd, F_SETFL, append ? O_APPEND : 0) == 0;
    FILE *file = ok ? fdopen(fd, append ? "a" : "w") : nullptr;
    // On success the FILE owns the descriptor and fclose closes it; only the failure path closes
    // it here.
    if (!file)
        ::close(fd);
    return file;
}

namespace {
// The kept name: the stamp (and counter) goes before the extension of the file's
// own name; a leading dot marks a hidden file, not an extension.
std::string keptName(const std::string &name, const std::string &stamp, int counter)
{
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot in a directory part or at the very start of the base name does not count. Example:
    // "dir.d/log" with stamp S gives "dir.d/log-S", and ".log" gives ".log-S", while "werte.csv"
    // with counter 2 gives "werte-S-2.csv".
    if (dot == std::string::npos || dot <= base)
        dot = name.size();
    std::string out = name.substr(0, dot) + "-" + stamp;
    if (counter > 1)
        out += "-" + std::to_string(counter);
    return out + name.substr(dot);
}

// Renames without ever replacing an existing file.
int renameNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS means the kernel or file system lacks RENAME_NOREPLACE; any other error,
    // EEXIST included, goes back to the caller as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: a hard link fails on an existing name, too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    // The link has already given the file its new name, so only the old name is removed; the
    // result is 0 or the unlink's errno.
    return ::unlink(from.c_str()) == 0 ? 0 : errno;
}
} // namespace

bool KeepPreviousFile(const std::string &name)
{
    struct stat st{};
    // No name, or no file under it, means there is nothing to keep.
    if (name.empty() || ::stat(name.c_str(), &st) != 0)
        return true;
    // Something that is not a regular file, or is empty, is not moved aside.
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    struct tm local{};
    const time_t mtime = st.st_mtime;
    char stamp[32];
    // The stamp comes from the file's modification time in local time. If it cannot be formed,
    // false keeps the caller from emptying the file.
    if (!localtime_r(&mtime, &local)
        || std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local) == 0)
        return false;
    // EEXIST means the name is taken, so the next counter is tried. Example: if
    // "werte-<stamp>.csv" exists, the next try is "werte-<stamp>-2.csv". Any other error stops at
    // once.
    for (int counter = 1; counter < 10000; ++counter) {
        const int err = renameNoReplace(name, keptName(name, stamp, counter));
        if (err == 0)
            return true;
        if (err != EEXIST)
            return false;
    }
    // All 9999 names were taken.
    return false;
}

TRecordTarget RecordTargetOf(const std::string &name)
{
    struct stat st{};
    // stat follows links, so a link is judged by its target. A missing file is New; any other stat
    // error counts as Foreign.
    if (::stat(name.c_str(), &st) != 0)
        return errno == ENOENT ? TRecordTarget::New : TRecordTarget::Foreign;
    if (!S_ISREG(st.st_mode))
        return TRecordTarget::Foreign;
    // An empty file has nothing to lose.
    if (st.st_size == 0)
        return TRecordTarget::New;
    // Only the first 128 bytes are read, and the first line must end within them; otherwise the
    // file is Foreign.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return TRecordTarget::Foreign;
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0)
        return TRecordTarget::Foreign;
    std::string_view first(buf, static_cast<size_t>(n));
    const size_t end = first.find('\n');
    if (end == std::string_view::npos)
        return TRecordTarget::Foreign;
    first = first.substr(0, end);
    // A CRLF line ending is accepted as well.
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    // More than 8 characters are required so the two marks cannot overlap: "--- x ---" (9
    // characters) passes, "---  ---" does not.
    const bool header = first.size() > 8 && first.substr(0, 4) == "--- "
                        && first.substr(first.size() - 4) == " ---";
    return first == "sep=;" || header ? TRecordTarget::Recording : TRecordTarget::Foreign;
}
