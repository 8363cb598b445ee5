// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// File names of a project: the project file, its directory, and names of other
// files stored relative to that directory.

// The directory part of name including the final "/" (or "\"), when the file
// part has a dot that is not its last character; otherwise empty.
std::string ExtractPath(const std::string &name);

// The project's directory, with its final separator; empty until a project has a file.
const std::string &ProjectPath();
void SetProjectPath(const std::string &path);
const std::string &ProjectFile();
void SetProjectFile(const std::string &file);

// name without the project directory when it lies directly in it.
std::string MakeRelative(const std::string &name);
// A name without a directory part, placed in the project directory.
std::string MakeAbsolute(const std::string &name);
// The file a picture name stands for: an absolute name as it is, any relative one
// (also "pictures/a.png") inside the project directory, so a project finds its
// pictures wherever it is opened from. Without a project directory, as it is.
std::string ResolveProjectFile(const std::string &name);

// The folder of the user's own files of this program (settings, stored passwords):
// $XDG_CONFIG_HOME/zandrel, else ~/.config/zandrel; not created here.
std::string UserConfigFolder();
