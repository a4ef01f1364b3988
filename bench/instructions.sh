#!/bin/sh
# Instructions per sample of the whole-instrument benchmarks, counted by callgrind
# inside the timed blocks only (machine noise does not move them).
# Usage: bench/instructions.sh [build dir] [benchmark name regex]
set -eu
build=${1:-build/release}
filter=${2:-.}
bench="$build/bench/bench_plugin_bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for name in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
    file="$out/$(echo "$name" | tr '/:' '__').cg"
    valgrind --tool=callgrind --callgrind-out-file="$file" --compress-strings=no \
        --compress-pos=no --collect-atstart=no --toggle-collect='*process_block*' \
        "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.01 \
        --benchmark_format=json >"$out/json" 2>/dev/null
    block=$(sed -n 's/.*"block": \([0-9.e+]*\).*/\1/p' "$out/json" | head -n 1)
    # The calls of process_block and the instructions collected inside them.
    awk -v name="$name" -v block="$block" '
        /^cfn=/ { inside = ($0 ~ /process_block/) }
        /^calls=/ && inside { split($0, f, "[= ]"); calls += f[2]; inside = 0 }
        /^summary:/ { ir = $2 }
        END { printf "%-40s %10.0f instructions per sample\n", name, ir / calls / block }
    ' "$file"
done
