// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uFileLoader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/uFrames.h"

namespace {

// This lists every live TFLSet; constructors add and destructors remove. It is a function-local
// static, so it exists on the first registration whenever that happens.
std::vector<TFLSet *> &sets()
{
    static std::vector<TFLSet *> list;
    return list;
}

// This is true while LoadRecordInto or LoadProjectText runs; Loading() reads it.
std::atomic<bool> g_loading{false};

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Optional "-" and one or more digits, nothing else.
bool parseInt(std::string_view s, int &out)
{
    // "" and "-" are rejected here. The digit loop rejects "+5", " 5" and "5x", and from_chars
    // rejects values out of int range.
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i == s.size())
        return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9')
            return false;
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return false;
    out = v;
    return true;
}

// A decimal integer or "$" and hexadecimal digits.
bool parseColor(std::string_view s, uint32_t &out)
{
    if (!s.empty() && s[0] == '$') {
        s.remove_prefix(1);
        // At most eight hex digits, so "$" values fit in 32 bits: "$FF" gives 255.
        if (s.empty() || s.size() > 8)
            return false;
        uint32_t v = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
        if (ec != std::errc() || p != s.data() + s.size())
            return false;
        out = v;
        return true;
    }
    int v = 0;
    if (!parseInt(s, v))
        return false;
    // A negative decimal wraps: "-1" gives 0xFFFFFFFF.
    out = static_cast<uint32_t>(v);
    return true;
}

std::string colorText(uint32_t c)
{
    char buf[16];
    // The output is always "$" and eight uppercase hex digits (255 gives "$000000FF"), which
    // parseColor reads back.
    std::snprintf(buf, sizeof buf, "$%08X", c);
    return buf;
}

// The text after the last occurrence of marker, up to the next blank or the end.
bool lastPart(std::string_view value, std::string_view marker, std::string_view &part)
{
    // The last occurrence wins. For example, "size=8 size=9" with marker "size=" gives "9".
    const size_t at = value.rfind(marker);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = value.substr(at + marker.size());
    part = rest.substr(0, std::min(rest.find(' '), rest.size()));
    return true;
}

std::string trimRight(std::string s)
{
    // Every trailing byte up to and including the space is dropped, control characters too.
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.pop_back();
    return s;
}

} // namespace

std::string TFLEInteger::Save(const void *obj) const
{
    return std::to_string(Get(obj));
}

bool TFLEInteger::Load(void *obj, std::string_view value) const
{
    int v = 0;
    if (!parseInt(value, v))
        return false;
    Set(obj, v);
    return true;
}

std::string TFLEReal::Save(const void *obj) const
{
    return FormatGeneral(Get(obj), ',');
}

bool TFLEReal::Load(void *obj, std::string_view value) const
{
    double v = 0;
    if (!ParseRealText(value, v))
        return false;
    Set(obj, v);
    return true;
}

std::string TFLEBool::Save(const void *obj) const
{
    return Get(obj) ? "true" : "false";
}

bool TFLEBool::Load(void *obj, std::string_view value) const
{
    // Matched by prefix, so "true1" reads as true. Any other value returns false and leaves the
    // field unchanged.
    if (startsWith(value, "true"))
        Set(obj, true);
    else if (startsWith(value, "false"))
        Set(obj, false);
    else
        return false;
    return true;
}

std::string TFLEColor::Save(const void *obj) const
{
    return colorText(Get(obj));
}

bool TFLEColor::Load(void *obj, std::string_view value) const
{
    uint32_t c = 0;
    if (!parseColor(value, c))
        return false;
    Set(obj, c);
    return true;
}

std::string TFLEIntXY::Save(const void *obj) const
{
    const TIntXY xy = Get(obj);
    return "x=" + std::to_string(xy.X) + " y=" + std::to_string(xy.Y);
}

bool TFLEIntXY::Load(void *obj, std::string_view value) const
{
    // Only unsigned digits are accepted, so a negative coordinate fails to load. from_chars
    // reports values too large for int.
    auto digits = [&](size_t &i, int &out) {
        const size_t start = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9')
            ++i;
        if (i == start)
            return false;
        const auto [p, ec] = std::from_chars(value.data() + start, value.data() + i, out);
        return ec == std::errc();
    };
    TIntXY xy;
    if (!startsWith(value, "x="))
        return false;
    size_t i = 2;
    // Example "x=10 y=20": X reads 10 and stops at index 4, index 4 is skipped as the separator,
    // "y=" is found at 5, and Y reads 20 up to the end. Any single character is accepted as the
    // separator.
    if (!digits(i, xy.X) || i + 1 >= value.size())
        return false;
    ++i; // the one separating character
    if (value.substr(i, 2) != "y=")
        return false;
    i += 2;
    if (!digits(i, xy.Y) || i != value.size())
        return false;
    Set(obj, xy);
    return true;
}

std::string TFLEString::Save(const void *obj) const
{
    const std::string text = trimRight(Get(obj));
    // A quote or a line break cannot be written without breaking the file.
    if (text.find_first_of("\"\r\n") != std::string::npos)
        return {};
    return "\"" + text + "\"";
}

bool TFLEString::Load(void *obj, std::string_view value) const
{
    // Quotes are required at both ends; the inside is taken as is.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return false;
    Set(obj, std::string(value.substr(1, value.size() - 2)));
    return true;
}

std::string TFLEFont::Save(const void *obj) const
{
    const TFontDesc f = Get(obj);
    // Example: name="Sans" size=10 color=$00000000 style=bold,italic.
    std::string s = "name=\"" + f.Name + "\" size=" + std::to_string(f.Size)
                    + " color=" + colorText(f.Color);
    const char *sep = " style=";
    auto style = [&](bool on, const char *word) {
        if (!on)
            return;
        s += sep;
        s += word;
        sep = ",";
    };
    style(f.Bold, "bold");
    style(f.Italic, "italic");
    style(f.StrikeOut, "strikeout");
    style(f.Underline, "underline");
    return s;
}

bool TFLEFont::Load(void *obj, std::string_view value) const
{
    // This starts from the current value, so a part that is missing or unreadable keeps the old
    // setting; the style flags are the exception.
    TFontDesc f = Get(obj);
    const size_t nameAt = value.rfind("name=\"");
    if (nameAt != std::string_view::npos) {
        const std::string_view rest = value.substr(nameAt + 6);
        const size_t close = rest.find('"');
        // An empty name ("") keeps the old name.
        if (close != std::string_view::npos && close > 0)
            f.Name = std::string(rest.substr(0, close));
    }
    std::string_view part;
    int size = 0;
    if (lastPart(value, "size=", part) && parseInt(part, size))
        f.Size = size;
    uint32_t color = 0;
    if (lastPart(value, "color=", part) && parseColor(part, color))
        f.Color = color;
    if (lastPart(value, "style=", part)) {
        // Each style is found by substring anywhere in the style part.
        f.Bold = part.find("bold") != std::string_view::npos;
        f.Italic = part.find("italic") != std::string_view::npos;
        f.StrikeOut = part.find("strikeout") != std::string_view::npos;
        f.Underline = part.find("underline") != std::string_view::npos;
    } else {
        // Styles are written only when one is set: no style part means none.
        f.Bold = f.Italic = f.StrikeOut = f.Underline = false;
    }
    Set(obj, f);
    return true;
}

std::string TFLEEnum::Save(const void *obj) const
{
    const int i = Get(obj);
    // An out-of-range index writes nothing, so the record holds the bare key.
    if (i < 0 || i >= static_cast<int>(Names.size()))
        return {};
    return Names[static_cast<size_t>(i)];
}

bool TFLEEnum::Load(void *obj, std::string_view value) const
{
    // Compared case-insensitively: "RED" matches "Red". With duplicate names the first index wins.
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char &c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string wanted = lower(value);
    for (size_t i = 0; i < Names.size(); ++i) {
        if (lower(Names[i]) == wanted) {
            Set(obj, static_cast<int>(i));
            return true;
        }
    }
    return false;
}

TFLSet::TFLSet(std::string tag, TargetProvider provider)
    : Tag(std::move(tag)), Target(std::move(provider))
{
    sets().push_back(this);
}

TFLSet::~TFLSet()
{
    auto &list = sets();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::string TFLSet::WriteRecord(const void *obj, bool withOperating) const
{
    std::string out = Tag + "\n";
    for (const auto &e : Entries) {
        // An entry is left out when its ActiveFor rejects the object, or when it is Operating and
        // withOperating is false.
        if ((e->ActiveFor && !e->ActiveFor(obj)) || (e->Operating && !withOperating))
            continue;
        // Trimming turns an empty value into the bare key, without a trailing blank.
        out += trimRight(e->Key + " " + e->Save(obj));
        out += '\n';
    }
    return out;
}

void TFLSet::ValueCopy(const void *source, void *target) const
{
    for (const auto &e : Entries)
        e->ValueCopy(source, target);
}

const std::vector<TFLSet *> &FLSets()
{
    return sets();
}

bool Loading()
{
    return g_loading.load();
}

namespace {

class LineReader
{
public:
    explicit LineReader(std::string_view text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The line is read without advancing. A trailing CR is dropped, so CRLF text reads like LF.
    std::string_view peek() const
    {
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    void next()
    {
        const size_t end = m_text.find('\n', m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Collects skipped records and keys, each once.
class SkipList
{
public:
    void add(std::string item)
    {
        if (std::find(m_items.begin(), m_items.end(), item) == m_items.end())
            m_items.push_back(std::move(item));
    }
    std::vector<std::string> take() { return std::move(m_items); }

private:
    std::vector<std::string> m_items;
};

// The first word of a line (a tag or a key).
std::string_view firstWord(std::string_view line)
{
    return line.substr(0, std::min(line.find(' '), line.size()));
}

// This reads entry lines until one starting with 'Z', which is left unread for the caller as the
// next record's tag. With a null target every line is passed over without being reported.
void loadEntries(const TFLSet &set, void *target, LineReader &reader, SkipList &skipped)
{
    // Entries usually come in the written order, so the one after the last match is tried first;
    // each line of an in-order record matches on the first try.
    size_t hint = 0;
    const auto &entries = set.Entries;
    auto handles = [](const TFLEintrag &e, std::string_view line) {
        // The key must be followed by a blank, so key "Size" does not take the line "SizeX 1".
        return line.size() > e.Key.size() && startsWith(line, e.Key) && line[e.Key.size()] == ' ';
    };
    for (; !reader.atEnd(); reader.next()) {
        const std::string_view line = reader.peek();
        if (line.empty())
            continue;
        if (line[0] == 'Z')
            return; // the next record's tag line
        if (!target)
            continue;
        size_t found = entries.size();
        if (hint < entries.size() && handles(*entries[hint], line)) {
            found = hint;
        } else {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (handles(*entries[i], line)) {
                    found = i;
                    break;
                }
            }
        }
        if (found == entries.size()) {
            // A key written without a value (an entry with nothing to write) is known.
            const bool known = std::any_of(entries.begin(), entries.end(),
                                           [&](const auto &e) { return line == e->Key; });
            if (!known)
                skipped.add(set.Tag + " " + std::string(firstWord(line)));
            continue;
        }
        const TFLEintrag &e = *entries[found];
        // The Load result is ignored: a bad value leaves the field as it was and is not reported.
        e.Load(target, line.substr(e.Key.size() + 1));
        hint = found + 1;
    }
}

void loadSet(const TFLSet &set, LineReader &reader, SkipList &skipped)
{
    loadEntries(set, set.Target ? set.Target() : nullptr, reader, skipped);
}

} // namespace

void LoadRecordInto(const TFLSet &set, void *obj, std::string_view record)
{
    g_loading.store(true);
    SkipList skipped;
    LineReader reader(record);
    // The tag line is optional here. Skipped keys are collected but not returned.
    if (!reader.atEnd() && startsWith(reader.peek(), set.Tag))
        reader.next();
    loadEntries(set, obj, reader, skipped);
    g_loading.store(false);
}

std::vector<std::string> LoadProjectText(std::string_view text)
{
    g_loading.store(true);
    SkipList skipped;
    LineReader reader(text);
    while (!reader.atEnd()) {
        const std::string_view line = reader.peek();
        const TFLSet *set = nullptr;
        if (!line.empty() && line[0] == 'Z') {
            // The first registered set whose tag is a prefix of the line wins.
            for (const TFLSet *s : sets()) {
                if (startsWith(line, s->Tag)) {
                    set = s;
                    break;
                }
            }
            // For an unknown tag, its entry lines are passed over by this loop, since they do not
            // start with 'Z'.
            if (!set)
                skipped.add(std::string(firstWord(line)));
        }
        reader.next();
        if (set)
            loadSet(*set, reader, skipped);
    }
    g_loading.store(false);
    return skipped.take();
}

bool ReadProjectFile(const std::string &path, std::string &text)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    // Only a regular file up to MaxProjectFileSize is read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= MaxProjectFileSize;
    text.clear();
    if (ok)
        text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            // An interrupted read is retried; any other error fails the whole read.
            ok = errno == EINTR;
            continue;
        }
        text.append(buf, static_cast<size_t>(n));
        // The file may grow while it is read.
        ok = text.size() <= MaxProjectFileSize;
    }
    ::close(fd);
    // On failure the caller gets empty text.
    if (!ok)
        text.clear();
    return ok;
}

namespace {

// The file a chain of symbolic links ends at (which need not exist yet); empty for a
// chain that loops or cannot be read.
std::string followLinks(std::string path)
{
    const int maxLinks = 40; // as the kernel allows
    for (int i = 0; i < maxLinks; ++i) {
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        // This also fails when the target text fills all 4096 bytes, because it may be cut off.
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return {};
        link.resize(static_cast<size_t>(n));
        // A relative target is resolved against the link's directory: "/a/b/l" pointing to "c"
        // gives "/a/b/c".
        if (link[0] != '/') {
            const size_t slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = std::move(link);
    }
    return {};
}

} // namespace

// The text goes to a temporary file beside the target and is fsynced, then renamed over the
// target, so a reader sees the old or the new content and never a partial file.
bool WriteFileAtomically(const std::string &linkOrPath, std::string_view text)
{
    // A link stays a link: its target is what gets replaced.
    const std::string path = followLinks(linkOrPath);
    if (path.empty())
        return false;
    // Replacing a file goes by the directory's permissions; the file's own must be
    // honoured too, and only a regular file is ever replaced (never a device node).
    struct stat existing = {};
    // A path that does not exist yet passes, since stat fails.
    if (::stat(path.c_str(), &existing) == 0 &&
        (!S_ISREG(existing.st_mode) || ::access(path.c_str(), W_OK) != 0))
        return false;
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the X's in place. The file is in the same directory, so the rename stays on
    // one file system.
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // Partial writes continue; an interrupted write is retried, and any other error stops the
        // write.
        if (n < 0)
            ok = errno == EINTR;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Keep the old file's permissions; a new one gets the usual ones, not mkstemp's.
    struct stat old = {};
    // The mask keeps the permission bits, including setuid, setgid and sticky.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && ::fchmod(fd, mode) == 0;
    // close runs even after an earlier failure, since it is evaluated before ok.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target stays as it was.
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}
