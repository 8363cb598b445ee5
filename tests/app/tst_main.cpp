// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point of the application shell: widget tests need a QApplication, on the
// offscreen platform unless the caller chose another one.
#include <QApplication>
#include <cstdlib>
#include <optional>
#include <gtest/gtest.h>

#include "scratchConfig.h"

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: its raster engine fills and converts pixels on
// pooled threads and joins them through futexes the sanitizer cannot see. Accesses made
// by the library itself are therefore not judged; our own code still is.
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program keeps the user's settings (the projects used last) in the user's
    // configuration; tests and the programs they start keep theirs in a scratch folder.
    // A test that starts the program a second time hands its folder on.
    std::optional<ScratchConfig> config;
    if (!std::getenv("ZD_KEEP_CONFIG"))
        config.emplace();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
