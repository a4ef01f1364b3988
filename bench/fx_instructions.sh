#!/bin/sh
# Instructions per sample of each case of bench_fx_cost_bench, counted by
# callgrind over one measured run (eight 256-sample blocks), and each effect's
# cost over the organ alone. Usage: bench/fx_instructions.sh [build dir] [filter]
set -eu
build=${1:-build/release}
filter=${2:-.}
bin="$build/bench/bench_fx_cost_bench"
samples=2048
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*render_blocks*' \
        "$bin" --benchmark_min_time=0 --benchmark_filter="^BM_Fx/$1\$" >/dev/null 2>&1
    awk '/^summary:/ { print $2 }' "$out/cg"
}

organ=$(count Organ)
printf '%-24s %10s %10s\n' case instr/smp over_organ
printf '%-24s %10.0f %10s\n' Organ "$(echo "$organ / $samples" | bc -l)" -
for name in $("$bin" --benchmark_list_tests=true --benchmark_filter="$filter" | sed 's|^BM_Fx/||'); do
    [ "$name" = Organ ] && continue
    ir=$(count "$name")
    printf '%-24s %10.0f %10.0f\n' "$name" "$(echo "$ir / $samples" | bc -l)" \
        "$(echo "($ir - $organ) / $samples" | bc -l)"
done
