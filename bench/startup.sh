#!/bin/sh
# What bringing an instance up costs: load the CLAP bundle, create, activate at 48 kHz and
# render 20 ms ("first"); a further instance after the first ("further"); the first
# deactivated and activated again at the same rate ("reactivate"). Instructions are counted
# by callgrind inside the measured step only (the host's share included); times (wall clock,
# and the thread's processor time, which leaves out waits for a busy machine's cores) are the
# best of N runs, each in a fresh process. Then the resident memory eight instances add, one
# after another in one process: the first, the further ones' mean and largest, each.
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
    i=0
    while [ "$i" -lt "$runs" ]; do
        "$probe" "$bundle" "$scenario"
        i=$((i + 1))
    done >"$out/times"
    awk -v scenario="$scenario" -v ir="$ir" -v runs="$runs" '
        NR == 1 || $1 < wall { wall = $1 }
        NR == 1 || $2 < cpu { cpu = $2 }
        END { printf "%-12s %12s instructions %9.2f ms wall %9.2f ms cpu (best of %s)\n",
              scenario, ir, wall, cpu, runs }
    ' "$out/times"
done

printf '%-12s %s\n' resident "$("$probe" "$bundle" resident)"
