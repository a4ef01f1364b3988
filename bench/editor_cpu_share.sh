#!/bin/sh
# CPU share of each thread of the test host with the editor open and a chord
# held: the host opens the real bundle in a virtual X server, holds four keys
# for 18 s (48 kHz, blocks of 64), and this samples every thread's run time
# (schedstat, ns) over the 10 s after the window has settled. The thread named
# like the host runs its loop and the editor; the audio thread runs the
# instrument. The host times its timer callbacks (the editor's ticks) from the
# same moment on and prints their mean and longest. Beside them runs the
# host's loop with only a timer at the frame period and no editor: what waking
# 67 times a second costs on this machine, which the editor's thread pays
# before doing any work (on some virtual machines a large part of it).
#
# With an effect named, the editor opens on the FX page with that effect on at
# mix 0.5 and its panel shown (its row in the chain clicked, the pointer then
# taken out of the window), so its display animates while the chord plays.
# With an automation named, the host's audio thread sends, in every block, one
# value of that parameter (its text id, e.g. fx_flanger_mix or gain) on a 3 s
# triangle over its range; allN sends N values a block, every automatable
# parameter in turn (all4: four). Without one, nothing is automated.
# SHOT=file.png keeps the window's picture at the end.
# Usage: bench/editor_cpu_share.sh [build dir] [WxH] [clap|vst3] [organ|flanger|chorus|rotary]
#        [ID|allN]
set -eu
build=${1:-build/release}
size=${2:-900x580}
format=${3:-clap}
page=${4:-organ}
automation=${5:-}
case "$format" in
clap) bundle="$build/Ravelino.clap" ;;
vst3) bundle="$build/Ravelino.vst3" ;;
*) echo "format: clap or vst3" >&2; exit 2 ;;
esac
# The effect's slot in a new instance's chain (Filter, Distortion, EQ, Chorus,
# Flanger, Delay, Rotary, Reverb).
case "$page" in
organ) slot= ;;
chorus) slot=3 ;;
flanger) slot=4 ;;
rotary) slot=6 ;;
*) echo "page: organ, flanger, chorus or rotary" >&2; exit 2 ;;
esac
case "$automation" in
"") automate_option= ;;
all*)
    n=${automation#all}
    case "$n" in
    '' | *[!0-9]*) echo "automation: a parameter id or allN" >&2; exit 2 ;;
    esac
    automate_option="--automate-all $n"
    ;;
*) automate_option="--automate $automation" ;;
esac
host="$build/tools/ravelino-host"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

state_option=
click=
first_page=0
if [ -n "$slot" ]; then
    # A new instance's state with the effect turned on at mix 0.5: CLAP's
    # state is the text after a 64-bit little-endian length, VST3's the text.
    "$host" save-state "$build/Ravelino.clap" "$out/new.state" >/dev/null
    tail -c +9 "$out/new.state" |
        sed -e "s/\"fx_${page}_on\":{\"bool\":false}/\"fx_${page}_on\":{\"bool\":true}/" \
            -e "s/\"fx_${page}_mix\":{\"f32\":[^}]*}/\"fx_${page}_mix\":{\"f32\":0.5}/" \
            >"$out/text"
    if [ "$format" = clap ]; then
        n=$(wc -c <"$out/text")
        i=0
        while [ $i -lt 8 ]; do
            printf "\\$(printf %03o $((n % 256)))"
            n=$((n / 256))
            i=$((i + 1))
        done >"$out/state"
        cat "$out/text" >>"$out/state"
    else
        cp "$out/text" "$out/state"
    fi
    state_option="--state $out/state"
    first_page=1
    # The chain's rows, 33 apart, their names at x 110: the first row's middle
    # lies lower in the taller window (the host sizes the window at scale 1).
    case "$size" in
    900x580) first=191 ;;
    1575x1015) first=216 ;;
    *) echo "size: the chain's rows are known at 900x580 and 1575x1015" >&2; exit 2 ;;
    esac
    click="110 $((first + 33 * slot))"
fi

cat >"$out/run.sh" <<INNER
SYNTH_PAGE=$first_page "$host" editor "$bundle" "$out/shot.png" --seconds 18 --size $size \
    --block 64 --hold 60,64,67,72 $state_option $automate_option --ticks-from 4 >"$out/ticks" 2>&1 &
pid=\$!
"$host" idle-loop 18 >/dev/null 2>&1 &
idle=\$!
if [ -n "$click" ]; then
    sleep 2
    xdotool mousemove $click click 1 sleep 0.3 mousemove 1919 1199
    sleep 2
else
    sleep 4
fi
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
grep '^editor ticks' "$out/ticks" || cat "$out/ticks" >&2
INNER
xvfb-run -a -s "-screen 0 1920x1200x24" sh "$out/run.sh"
if [ -n "${SHOT:-}" ]; then cp "$out/shot.png" "$SHOT"; fi
