#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source folder includes a folder above it, or when the Qt-free
# layers (core, formula and the port library without its interface page)
# include Qt. Dependencies point one way:
#   core <- qtedge, formula <- ports <- instruments <- sheets, views <- properties, files <- app
cd "$(dirname "$0")/../src" || exit 2

rank() {
    case "$1" in
        core) echo 0 ;; qtedge|formula) echo 1 ;; ports) echo 2 ;; instruments) echo 3 ;;
        sheets|views) echo 4 ;; properties|files) echo 5 ;; app) echo 6 ;;
        *) echo 99 ;;
    esac
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
inc='^[[:space:]]*#[[:space:]]*include[[:space:]]*'

for dir in */; do
    dir=${dir%/}
    own=$(rank "$dir")
    grep -nE "$inc\"[A-Za-z_]+/" "$dir"/*.h "$dir"/*.cpp 2>/dev/null |
    while IFS= read -r hit; do
        target=$(printf '%s\n' "$hit" | sed -E 's/.*include[[:space:]]*"([A-Za-z_]+)\/.*/\1/')
        [ "$target" = "$dir" ] && continue
        [ "$(rank "$target")" -ge "$own" ] &&
            echo "layer violation: $hit ($dir may not include $target)"
    done >>"$out"
done

# Qt-free sources: all of core and formula, and the files of the zd_ports library.
ports_files=$(sed -n '/add_library(zd_ports STATIC/,/)/p' ports/CMakeLists.txt |
              tr ' ' '\n' | grep -E '\.(h|cpp)$' | sed 's|^|ports/|')
for f in core/*.h core/*.cpp formula/*.h formula/*.cpp $ports_files; do
    grep -nE "$inc<Q" "$f" | sed "s|^|Qt in a Qt-free layer: $f:|" >>"$out"
done

if [ -s "$out" ]; then
    cat "$out"
    exit 1
fi
echo "layers: ok"
