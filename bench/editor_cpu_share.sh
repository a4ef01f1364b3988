#!/bin/sh
# CPU share of each thread of the test host with the editor open and a chord
# held: the host opens the real bundle in a virtual X server, holds four keys
# for 16 s, and this samples every thread's run time (schedstat, ns) over the
# 10 s after the window has settled. The thread named like the host runs its
# loop and the editor; the audio thread runs the instrument. Beside them runs
# the host's loop with only a timer at the frame period and no editor: what
# waking 67 times a second costs on this machine, which the editor's thread
# pays before doing any work (on some virtual machines a large part of it).
# Usage: bench/editor_cpu_share.sh [build dir] [WxH] [clap|vst3]
set -eu
build=${1:-build/release}
size=${2:-900x580}
format=${3:-clap}
case "$format" in
clap) bundle="$build/Ravelino.clap" ;;
vst3) bundle="$build/Ravelino.vst3" ;;
*) echo "format: clap or vst3" >&2; exit 2 ;;
esac
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cat >"$out/run.sh" <<INNER
"$build/tools/ravelino-host" editor "$bundle" "$out/shot.png" --seconds 16 --size $size \
    --hold 60,64,67,72 >/dev/null 2>&1 &
pid=\$!
"$build/tools/ravelino-host" idle-loop 16 >/dev/null 2>&1 &
idle=\$!
sleep 4
snap() { for t in /proc/\$pid/task/*; do echo "\$(basename \$t) \$(cut -d' ' -f1 \$t/schedstat) \$(cat \$t/comm)"; done | sort; }
snap >"$out/a"
i0=\$(cut -d' ' -f1 /proc/\$idle/schedstat)
sleep 10
snap >"$out/b"
i1=\$(cut -d' ' -f1 /proc/\$idle/schedstat)
wait \$pid
wait \$idle
join "$out/a" "$out/b" | awk '{ printf "thread %-8s %-16s %5.2f %% of a core\n", \$1, \$3, (\$4 - \$2) / 1e8 }'
echo "\$i0 \$i1" | awk '{ printf "idle loop (15 ms timer, no editor) %5.2f %% of a core\n", (\$2 - \$1) / 1e8 }'
INNER
xvfb-run -a -s "-screen 0 1920x1200x24" sh "$out/run.sh"
