#!/usr/bin/env bash
# Builds the tests once more with address and undefined-behaviour sanitizers
# (no recovery) in build-asan/ and runs them. This build is clang's (Debian's
# clang, warnings as errors), so that the project builds and passes its tests
# with both compilers: the Release and ThreadSanitizer builds are GCC's.
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables only: the sanitizers' reports still name file and line, and the
# build takes a fifth less time than with full debug information.
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DTOLMER_SANITIZE=ON -DTOLMER_WERROR=ON -DTOLMER_BUILD_BENCH=OFF -DTOLMER_UNITY_BUILD=ON
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j"$(nproc)" --output-on-failure
