// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/uCmdArgs.h"

#include <cctype>

#include "core/uFilePaths.h"

namespace {

// Compares one character at a time, case-insensitively, for the length of option only. An argument
// shorter than option fails at the size check. Anything after the option is not looked at, so
// "-FullScreen=1" counts as "-fullscreen".
bool beginsWithNoCase(const std::string &arg, const char *option)
{
    size_t i = 0;
    for (; option[i]; ++i) {
        if (i >= arg.size()
            || std::tolower(static_cast<unsigned char>(arg[i])) != std::tolower(
                   static_cast<unsigned char>(option[i])))
            return false;
    }
    return true;
}

// The option may stand anywhere in args, including the first position.
bool present(const std::vector<std::string> &args, const char *option)
{
    for (const std::string &a : args)
        if (beginsWithNoCase(a, option))
            return true;
    return false;
}

// The comparison is case-sensitive, so "demo.ZAND" is not taken as a project.
bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size()
           && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TCmdPlan TCmdArgs::Parse(const std::vector<std::string> &args, const std::string &cwd)
{
    TCmdPlan plan;
    if (args.empty())
        return plan;
    // Examined in this order, so with several the last one wins.
    if (present(args, "-lang=de"))
        plan.Language = TCmdPlan::TLanguage::German;
    if (present(args, "-lang=en"))
        plan.Language = TCmdPlan::TLanguage::English;
    if (present(args, "-lang=zh"))
        plan.Language = TCmdPlan::TLanguage::Chinese;
    plan.FullScreen = present(args, "-fullscreen");
    plan.FullWindow = present(args, "-fullwindow");
    // Only the first argument that begins with -capture counts. Its file is the text after '=', or
    // else the next argument. A trailing "-capture" with nothing after it leaves the file empty.
    for (size_t i = 0; i < args.size(); ++i) {
        if (!beginsWithNoCase(args[i], "-capture"))
            continue;
        const size_t eq = args[i].find('=');
        std::string file = eq != std::string::npos ? args[i].substr(eq + 1)
                           : i + 1 < args.size()   ? args[i + 1]
                                                   : std::string();
        // An empty file stays empty. A relative one is placed under cwd: "out.bin" with cwd
        // "/home/x" becomes "/home/x/out.bin".
        if (!file.empty() && file[0] != '/')
            file = cwd + "/" + file;
        plan.CaptureFile = file;
        break;
    }

    const std::string &first = args.front();
    // When the first argument is an option, no project is named and -runmode and -connect stay
    // false.
    if (first.empty() || first[0] == '-')
        return plan;
    if (endsWith(first, ".zand")) {
        plan.LoadProject = true;
        const std::string dir = ExtractPath(first);
        if (!dir.empty()) {
            plan.ProjectFile = first;
            plan.ProjectPath = dir;
        } else if (first[0] == '/') {
            // A file manager passes absolute paths, and a dot in a folder name
            // (~/.local, /home/anna.b) hides the directory part from ExtractPath:
            // an absolute name is never put behind the current directory.
            plan.ProjectFile = first;
            // first[0] is '/', so rfind finds a slash at index 0 or later. The +1 keeps that
            // slash: "/a.b/p.zand" gives "/a.b/".
            plan.ProjectPath = first.substr(0, first.rfind('/') + 1);
        } else {
            // A bare name such as "demo.zand" with cwd "/tmp" gives "/tmp/demo.zand" in "/tmp/".
            plan.ProjectFile = cwd + "/" + first;
            plan.ProjectPath = cwd + "/";
        }
    }
    // These are read whenever the first argument is not an option, even when it does not end with
    // ".zand".
    plan.RunMode = present(args, "-runmode");
    plan.Connect = present(args, "-connect");
    return plan;
}
