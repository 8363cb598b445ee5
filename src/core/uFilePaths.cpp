// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uFilePaths.h"

#include <cstdlib>

namespace {
std::string g_projectPath;
std::string g_projectFile;
} // namespace

// Returns the directory part including its final separator, but only when the file part has a dot
// that is not its last character. For example, "/home/a/p.zdr" gives "/home/a/", while
// "/home/a/readme" and "/home/a/p." both give "".
std::string ExtractPath(const std::string &name)
{
    const size_t s = name.find_last_of("/\\");
    if (s == std::string::npos)
        return {};
    // The dot must be in the file part: a dotted directory (/home/anna.b/) is fine.
    const size_t d = name.find('.', s + 1);
    if (d == std::string::npos || d + 1 == name.size())
        return {};
    return name.substr(0, s + 1);
}

const std::string &ProjectPath()
{
    return g_projectPath;
}

void SetProjectPath(const std::string &path)
{
    g_projectPath = path;
}

const std::string &ProjectFile()
{
    return g_projectFile;
}

void SetProjectFile(const std::string &file)
{
    g_projectFile = file;
}

std::string MakeRelative(const std::string &name)
{
    const std::string dir = ExtractPath(name);
    // The directory must equal the project path exactly, so a file in a subdirectory of the
    // project keeps its full name. While no project path is set, nothing matches.
    if (!dir.empty() && dir == g_projectPath)
        return name.substr(dir.size());
    return name;
}

std::string MakeAbsolute(const std::string &name)
{
    // A name that ExtractPath sees as having a directory is left alone. This includes a dotless
    // name with a slash, which gets the project path prepended.
    if (name.empty() || !ExtractPath(name).empty())
        return name;
    return g_projectPath + name;
}

std::string ResolveProjectFile(const std::string &name)
{
    // Only a leading "/" counts as absolute. A relative name is joined to the project path, which
    // is empty until a project has a file.
    if (name.empty() || name.front() == '/')
        return name;
    return g_projectPath + name;
}

std::string UserConfigFolder()
{
    std::string base;
    // XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise HOME is used, and "/tmp"
    // when HOME is unset or empty.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/zandrel";
}
