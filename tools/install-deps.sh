#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, tests and benchmarks need.
# Quick when everything is there: only missing packages reach apt-get.
#   tools/install-deps.sh          what the build, tests and benchmarks need
#   tools/install-deps.sh --fuzz   that and clang with libFuzzer (./test.sh --fuzz)
PKGS="g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libqcustomplot-dev
libcurl4-openssl-dev libasound2-dev qt6-l10n-tools qt6-translations-l10n libgtest-dev
libgmock-dev libbenchmark-dev libmuparser-dev fonts-dejavu-core libmosquitto-dev mosquitto
libmodbus-dev python3-pymodbus
fonts-noto-cjk dpkg-dev desktop-file-utils shared-mime-info lintian"
# Clang 14 and its runtime libraries (libFuzzer, the sanitizers), for fuzzing only.
FUZZ_PKGS="clang libclang-rt-14-dev"
[ "$1" = "--fuzz" ] && PKGS="$PKGS $FUZZ_PKGS"
MISSING=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || MISSING="$MISSING $p"
done
[ -z "$MISSING" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$MISSING"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends $MISSING
