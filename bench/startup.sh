#!/bin/sh
# What bringing an instance up costs: load the CLAP bundle, create, activate at 48 kHz and
# render 20 ms ("first"); a further instance after the first ("further"); the first
# deactivated and activated again at the same rate ("reactivate"). Instructions are counted
# by callgrind inside the measured step only (the host's share included); times are the best
# of N runs, each in a fresh process.
# Usage: bench/startup.sh [build dir] [runs]
set -eu
build=${1:-build/release}
runs=${2:-5}
probe="$build/bench/startup_probe"
bundle="$build/Ravelino.clap"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for scenario in first further reactivate; do
    file="$out/$scenario.cg"
    valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
        --toggle-collect='*run_measured_step*' "$probe" "$bundle" "$scenario" >/dev/null 2>&1
    ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$file")
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        ms=$("$probe" "$bundle" "$scenario" | sed 's/ ms//')
        best=$(echo "$ms ${best:-$ms}" | awk '{ print ($1 < $2) ? $1 : $2 }')
        i=$((i + 1))
    done
    printf '%-12s %12s instructions %10s ms best of %s\n' "$scenario" "$ir" "$best" "$runs"
done
