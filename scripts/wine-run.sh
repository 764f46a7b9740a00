#!/usr/bin/env bash
# Runs one Windows program under Wine: wine-run.sh <wine command> <program> [args...]
# Wine's output goes to a file first and is shown from there, since Wine's
# background processes keep any pipe they are given open (a reader would
# wait for them). The output ends with a line that says how the program
# ended, so that a program that printed nothing still tells why it failed.
# With TOLMER_WINE_LOGS set, each program's output is also kept there, in
# <program>.log (every run of it, appended). WINEPREFIX, WINEDEBUG and a
# running wineserver come from the caller (scripts/build-windows.sh).
set -u
wine="$1"
shift
program="$(basename "$1" .exe)"
log="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
start=$(date +%s.%N)
"$wine" "$@" >"$log" 2>&1 </dev/null
status=$?
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
if [ "$status" -gt 128 ]; then
    ending="was killed by signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null || echo '?'))"
else
    ending="exited with $status"
fi
echo "wine-run: $program $ending after $seconds s" >>"$log"
# Wine's server kills a process that has not left the system within a moment
# of its last thread's end (SIGKILL, 137): on a loaded machine that happens to
# a program that has already finished. Wine's own Unix side may also crash
# (SIGSEGV, 139) while the process leaves, after its work is done (seen once
# with the 64-bit editor window test, which keeps Direct2D loaded until the
# end; the 32-bit one does so through qemu): a fault of the program's own code
# ends it with a Windows exception instead, not a signal. A test program that
# ended so after GoogleTest's closing summary said every test passed has passed.
if { [ "$status" = 137 ] || [ "$status" = 139 ]; } && grep -q '^\[==========\] .* ran\.' "$log" && grep -q '^\[  PASSED  \]' "$log" &&
    ! grep -q '^\[  FAILED  \]' "$log"; then
    echo "wine-run: $program had finished, and every test had passed: taken as passed" >>"$log"
    status=0
fi
if [ -n "${TOLMER_WINE_LOGS:-}" ]; then
    mkdir -p "$TOLMER_WINE_LOGS"
    { echo "== $(date +%T) $wine $*"; cat "$log"; } >>"$TOLMER_WINE_LOGS/$program.log"
fi
cat "$log"
rm -f "$log"
exit "$status"
