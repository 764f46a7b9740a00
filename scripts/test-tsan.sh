#!/usr/bin/env bash
# Builds the one threading test of the plug-in (and the bundle it loads) with
# ThreadSanitizer in build-tsan/ and runs it (its editor window case on a
# virtual X server where there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
TSAN="-fsanitize=thread -fno-omit-frame-pointer"
# Line tables only (-g1): the reports still name file and line.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMER_BUILD_BENCH=OFF -DTOLMER_UNITY_BUILD=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$TSAN" -DCMAKE_EXE_LINKER_FLAGS="$TSAN" \
    -DCMAKE_SHARED_LINKER_FLAGS="$TSAN" -DCMAKE_MODULE_LINKER_FLAGS="$TSAN"
cmake --build build-tsan -j"$(nproc)" --target test_plugin_ThreadingTest
# The editor's X11 window case needs an X server: a virtual one where there
# is no display (the case is skipped where there is neither).
run=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then run=(xvfb-run -a); fi
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt" \
    "${run[@]}" ./build-tsan/tests/test_plugin_ThreadingTest
