#!/bin/sh
# Instructions per oversampled sample of the amp circuit loop
# (C1987X<T>::processMain and everything it calls), counted by callgrind, for
# every channel mode in float and double, and per host-rate sample of the
# post stage (C1987X<T>::processPost). The count does not depend on the load
# of the machine, unlike a timing.
#
# Usage: scripts/count-amp-instructions.sh <build dir> [blocks]
# Needs bench_amp_count built in the build dir. Set TOLMER_PLAIN=1 to count
# the plain loop on a machine that has the wide one (the driver then turns
# the wide paths off); set TOLMER_RAMPS=1 to count while the coefficient sets
# ramp (the knobs move every 256 samples; the updaters are not counted).
set -eu
build=${1:?usage: $0 <build dir> [blocks]}
blocks=${2:-20}
driver="$build/bench/bench_amp_count"
[ -x "$driver" ] || { echo "no $driver: build the target bench_amp_count" >&2; exit 1; }
ramping=
[ -n "${TOLMER_RAMPS:-}" ] && ramping=ramping
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-9s %8s %8s\n' mode float double
mode=0
for name in $("$driver" modes) Post; do
    [ "$name" = Post ] && mode=post
    function=processMain
    [ "$name" = Post ] && function=processPost
    line=$(printf '%-9s' "$name")
    for type in float double; do
        file="$out/$type-$mode.out"
        samples=$(valgrind --tool=callgrind --callgrind-out-file="$file" \
            --toggle-collect="Tolmer::C1987X<$type>::$function($type*, int)" \
            "$driver" "$type" "$mode" "$blocks" $ramping 2>/dev/null)
        ir=$(sed -n 's/^summary: //p' "$file")
        line="$line $(awk -v ir="$ir" -v n="$samples" 'BEGIN { printf "%8.1f", ir / n }')"
    done
    echo "$line"
    [ "$mode" != post ] && mode=$((mode + 1))
done
