#!/usr/bin/env bash
# Runs one Windows program under Wine: wine-run.sh <wine command> <program> [args...]
# Wine's output goes to a file first and is shown from there, since Wine's
# background processes keep any pipe they are given open (a reader would
# wait for them). WINEPREFIX, WINEDEBUG and a running wineserver come from
# the caller (scripts/build-windows.sh).
set -u
wine="$1"
shift
log="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
"$wine" "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"
rm -f "$log"
exit "$status"
