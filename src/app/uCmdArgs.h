// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// What the command line asks for. Options count when an argument begins with
// them, compared case-insensitively; a project is named by a first argument that
// is not an option, and only then are -runmode and -connect honoured.
struct TCmdPlan
{
    enum class TLanguage { Unchanged, German, English, Chinese };

    TLanguage Language = TLanguage::Unchanged;
    bool FullScreen = false;
    bool FullWindow = false;
    bool LoadProject = false;  // the first argument ends with ".zand"
    std::string ProjectFile;   // the file to load
    std::string ProjectPath;   // its directory with the final "/"
    bool RunMode = false;
    bool Connect = false;
    // -capture FILE (or -capture=FILE): capture every received frame into FILE.
    std::string CaptureFile;
};

class TCmdArgs
{
public:
    // args without the program name; cwd is the current directory without final "/".
    static TCmdPlan Parse(const std::vector<std::string> &args, const std::string &cwd);
};
