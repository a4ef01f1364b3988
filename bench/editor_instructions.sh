#!/bin/sh
# Instructions per frame of the editor's timed ticks (bench_editor_frame_bench),
# counted by callgrind inside the timed frames only (machine noise does not
# move them). The animated displays follow the steady clock, so a count is a
# mean over the frames run, not one frame's.
# Usage: bench/editor_instructions.sh [build dir] [benchmark name regex]
set -eu
build=${1:-build/release}
filter=${2:-Tick}
bench="$build/bench/bench_editor_frame_bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for name in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
    file="$out/$(echo "$name" | tr '/:' '__').cg"
    valgrind --tool=callgrind --callgrind-out-file="$file" --compress-strings=no \
        --compress-pos=no --collect-atstart=no --toggle-collect='*timed_frame*' \
        "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=1 >"$out/log" 2>&1
    label=$(awk -v n="$name" '$1 == n { for (i = 7; i <= NF; ++i) printf "%s ", $i }' "$out/log")
    # The calls of timed_frame and the instructions collected inside them.
    awk -v name="$name" -v label="$label" '
        /^cfn=/ { inside = ($0 ~ /timed_frame/) }
        /^calls=/ && inside { split($0, f, "[= ]"); calls += f[2]; inside = 0 }
        /^summary:/ { ir = $2 }
        END { printf "%-32s %-24s %12.0f instructions per frame (%d frames)\n", name, label, ir / calls, calls }
    ' "$file"
done
