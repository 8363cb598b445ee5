// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uMQTTCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/uFilePaths.h"

namespace
{

// Serialises Load and Save within this process, so one save's read, change and rewrite cannot
// interleave with another's; it does not guard against other processes.
std::mutex g_fileLock;

// One decoded line of the file, keyed by Broker and User.
struct TEntry {
    std::string Broker, User, Password;
};

// Tabs and line ends would break the line format; "%" escapes itself.
std::string encode(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char hex[4];
            // Each of the four characters becomes "%" plus two upper-case hex digits, for example
            // a tab becomes "%09" and "%" itself becomes "%25".
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses encode. A "%" turns into one byte only when two more characters follow and strtol
// consumes both as hex; otherwise the "%" is copied as it is.
std::string decode(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char *end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() == 2 && end == hex.c_str() + 2) {
                out += static_cast<char>(v);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A missing or unreadable file gives an empty list. Lines with fewer than two tabs are skipped,
// and the password field takes the rest of the line.
std::vector<TEntry> readAll(const std::string &path)
{
    std::vector<TEntry> list;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find('\t');
        // b stays npos when there is no first tab, so one check drops both malformed cases.
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        list.push_back({decode(line.substr(0, a)), decode(line.substr(a + 1, b - a - 1)),
                        decode(line.substr(b + 1))});
    }
    return list;
}

// Creates each prefix that ends before a '/', then the full path, with mode 0700; a part that
// already exists counts as done and keeps its mode. For "/a/b" it tries "/a", then "/a/b".
bool makeDirs(const std::string &dir)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos < dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::string MQTTCredentialsPath()
{
    return UserConfigFolder() + "/mqtt-credentials";
}

std::string LoadPortPassword(const std::string &broker, const std::string &user)
{
    std::lock_guard lock(g_fileLock);
    for (const TEntry &e : readAll(MQTTCredentialsPath()))
        if (e.Broker == broker && e.User == user) return e.Password;
    return {};
}

bool SavePortPassword(const std::string &broker, const std::string &user,
                      const std::string &password)
{
    std::lock_guard lock(g_fileLock);
    const std::string path = MQTTCredentialsPath();
    std::vector<TEntry> list = readAll(path);
    // Any earlier entry for the pair goes first, so each place and user is stored at most once,
    // and an empty password simply leaves it removed.
    std::erase_if(list, [&](const TEntry &e) { return e.Broker == broker && e.User == user; });
    if (!password.empty()) list.push_back({broker, user, password});

    const std::string dir = path.substr(0, path.rfind('/'));
    if (!makeDirs(dir)) return false;
    std::ostringstream text;
    for (const TEntry &e : list)
        text << encode(e.Broker) << '\t' << encode(e.User) << '\t' << encode(e.Password) << '\n';
    const std::string data = text.str();

    // Created 0600 from the start, so the password is never readable by others.
    const std::string tmp = path + ".new";
    // O_TRUNC discards what a failed earlier save left in the temporary file.
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // open's mode only applies when it creates the file, so an existing ".new" is set to 0600 here
    // as well.
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    // Partial writes continue where they stopped and EINTR retries; a write of zero bytes counts
    // as failure, so the loop cannot spin.
    while (ok && done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the renamed file never replaces the old one with
    // unwritten content.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}
