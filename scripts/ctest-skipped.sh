#!/usr/bin/env bash
# Prints each test of the last ctest run in <build dir> that was skipped, with
# the reason it gave (GoogleTest's skip message), which ctest itself does not
# show. Usage: scripts/ctest-skipped.sh <build dir>
set -euo pipefail
log="${1:?usage: $0 <build dir>}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    / Test: / && $2 == "Test:" { name = $3; reason = ""; inSkip = 0; next }
    /: Skipped$/ { inSkip = 1; next }
    /^\[  SKIPPED \] / && inSkip {
        sub(/\n$/, "", reason)
        printf "skipped: %s\n    %s\n", name, (reason == "" ? "(no reason given)" : reason)
        count++
        inSkip = 0
        next
    }
    inSkip && NF { reason = reason (reason == "" ? "" : "\n    ") $0 }
    END { if (count) printf "%d skipped, each with its reason above\n", count }
' "$log"
