#!/usr/bin/env bash
# Installs every dependency from Debian's packages, builds Tolmer in Release
# with all cores and installs the plug-in for the current user.
# Extra CMake arguments may be passed in TOLMER_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "== installing the build's packages from Debian (apt-get, quiet; about 1.5 minutes on a new machine)"
# apt waits for another apt that holds one of its locks (an unattended
# upgrade, a second build) instead of failing at once.
. scripts/apt-wait.sh
aptGetWaiting update -qq
aptGetWaiting install -y -qq --no-install-recommends \
    cmake make g++ clang pkg-config ccache \
    googletest libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev \
    juce-modules-source-data \
    python3 python3-numpy python3-scipy python3-cairo fonts-liberation2 locales \
    libcairo2-dev libpango1.0-dev libx11-dev fonts-ipafont-gothic xvfb xauth libxtst6 >/dev/null
# The editor's value-entry tests also run under a German numeric locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen || true
    $SUDO locale-gen >/dev/null || true
fi

echo "== building Tolmer, its tests and benchmarks in build/ (Release, $(nproc) jobs; with an empty compiler cache about 4.5 minutes on 2 cores, 2 on 8)"
# shellcheck disable=SC2086
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${TOLMER_CMAKE_ARGS:-}
cmake --build build -j"$(nproc)"
cmake --install build
