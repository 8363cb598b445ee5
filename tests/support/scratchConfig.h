// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <stdlib.h>

// Points the user's configuration ($XDG_CONFIG_HOME) at a fresh temporary folder for
// the life of the object, so that stored passwords never reach the real one.
class ScratchConfig
{
public:
    ScratchConfig()
    {
        if (const char *old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        char tmpl[] = "/tmp/zd-config-XXXXXX";
        if (const char *made = mkdtemp(tmpl)) m_dir = made;
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    ~ScratchConfig()
    {
        if (m_old)
            setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ScratchConfig(const ScratchConfig &) = delete;
    ScratchConfig &operator=(const ScratchConfig &) = delete;

    const std::string &Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::optional<std::string> m_old;
};
