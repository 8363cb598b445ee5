#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file of the repository does not say its licence, so that a new
# file cannot slip into the package without it.
cd "$(dirname "$0")/.." || exit 2
TAG='SPDX-License-Identifier: GPL-3.0-or-later'
missing=$(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*CMakeLists.txt' '.ci/run' '*.cmake' 2>/dev/null |
          while read -r f; do [ -f "$f" ] && ! head -n 3 "$f" | grep -q "$TAG" && echo "$f"; done)
if [ -n "$missing" ]; then
    echo "source files without the line \"$TAG\" in their first three lines:"
    echo "$missing"
    exit 1
fi
