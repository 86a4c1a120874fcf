#!/usr/bin/env bash
# CPU used by the demo's output thread while the demo plays: runs quillo under Xvfb with
# SDL's disk audio driver (real-time pace, written to /dev/null), answers the start-up
# question, and reads each thread's CPU time from /proc over a measuring window.
#   bench/output-cpu.sh [BUILD_DIR] [SECONDS]
# The output thread carries the program's name and is started after SDL's audio thread,
# which opening the output creates (SDL's and Mesa's threads name themselves).
# Goal: under 0.5 % of one core.
set -uo pipefail
build=${1:-build/normal}
seconds=${2:-20}
quillo=$(realpath "$build/quillo")
[ -x "$quillo" ] || { echo "no quillo in $build"; exit 1; }
. "$(dirname "$0")/lib.sh"
bench_begin cpu

if [ -d "$build/data" ] && [ -s "$build/data/ZidiDizev.XM" ]; then
    cp -r "$build/data" "$work/data"
else
    mkdir -p "$work/data"
    cp /usr/share/games/njam/data/dali.xm "$work/data/ZidiDizev.XM" || exit 1
fi

bench_xvfb

(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null exec "$quillo") \
    >"$work/quillo.log" 2>&1 &
pid=$!
pids+=($pid)
for _ in $(seq 150); do
    id=$(xwininfo -name 'Start FullScreen?' 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && break
    sleep 0.2
done
[ -n "$id" ] || { echo "no start-up question"; exit 1; }
xdotool key --window "$id" Escape 2>/dev/null
sleep 3 # let start-up settle

ticks=$(getconf CLK_TCK)
# tid name utime+stime (clock ticks) for every thread of the demo.
sample() {
    for stat in /proc/"$pid"/task/*/stat; do
        local tid=${stat#/proc/$pid/task/}; tid=${tid%/stat}
        local line; line=$(cat "$stat" 2>/dev/null) || continue
        local name=${line#*(}; name=${name%%)*}
        local rest=(${line##*) })
        echo "$tid $name $((rest[11] + rest[12]))"
    done
}
sample >"$work/t0"
start=$(date +%s.%N)
sleep "$seconds"
sample >"$work/t1"
end=$(date +%s.%N)

wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
echo "CPU per thread over $wall s (% of one core):"
audio_tid=$(awk '$2 ~ /^SDLAudio/ { print $1; exit }' "$work/t0")
join <(sort "$work/t0") <(sort "$work/t1") | sort -n | while read -r tid name a _ b; do
    pct=$(awk -v a="$a" -v b="$b" -v t="$ticks" -v w="$wall" 'BEGIN { printf "%.3f", (b - a) * 100 / t / w }')
    role=""
    [ "$tid" = "$pid" ] && role=" (main)"
    if [ "$tid" != "$pid" ] && [ -n "$audio_tid" ] && [ "$tid" -gt "$audio_tid" ] &&
        [ "$name" = "$(basename "$quillo" | cut -c1-15)" ]; then
        role=" (output thread)"
    fi
    printf '  %-8s %-16s %7s %%%s\n' "$tid" "$name" "$pct" "$role"
done
