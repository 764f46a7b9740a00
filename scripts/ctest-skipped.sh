#!/usr/bin/env bash
# Prints each test case of the last ctest run in <build dir> that was skipped,
# with the reason it gave (GoogleTest's skip message), which ctest itself does
# not show. A ctest test is one case on Linux, a whole test program under Wine:
# each skipped case inside it is named too. Usage: scripts/ctest-skipped.sh <build dir>
set -euo pipefail
log="${1:?usage: $0 <build dir>}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    { sub(/\r$/, "") }
    / Test: / && $2 == "Test:" { test = $3; reason = ""; inSkip = 0; next }
    /: Skipped$/ { inSkip = 1; reason = ""; next }
    /^\[  SKIPPED \] / && inSkip {
        sub(/\n$/, "", reason)
        testCase = $4
        # A test named Suite.Case is one case; else a program, whose case is named.
        printf "skipped: %s\n    %s\n", (index(test, ".") || testCase == "" ? test : test ": " testCase),
            (reason == "" ? "(no reason given)" : reason)
        count++
        inSkip = 0
        next
    }
    inSkip && NF { reason = reason (reason == "" ? "" : "\n    ") $0 }
    END { if (count) printf "%d skipped, each with its reason above\n", count }
' "$log"
