// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

// Starts `body` on `thread`. A thread cannot always be had (a process limit, no
// memory for its stack), and std::thread then throws, which would end the program:
// every thread of the program starts here, so its owner learns of it and can say so
// while the rest goes on. On failure `thread` stays empty and `error` (if given)
// holds the system's own words.
template <class F>
[[nodiscard]] bool StartThread(std::thread &thread, F &&body, std::string *error = nullptr)
{
    try {
        thread = std::thread(std::forward<F>(body));
        return true;
    } catch (const std::system_error &e) {
        if (error)
            *error = e.code().message();
        return false;
    }
}
