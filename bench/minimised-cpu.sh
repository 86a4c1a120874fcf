#!/usr/bin/env bash
# CPU of the demo's main thread while its window is minimised, and whether the picture moves
# again once it is restored. Runs quillo windowed under Xvfb with a window manager (which
# minimising needs) and SDL's disk audio driver, and reads the main thread's CPU time from
# /proc while the window is visible and while it is minimised.
#   bench/minimised-cpu.sh [BUILD_DIR] [SECONDS]
# Goal: the main thread near 0 % of one core while minimised.
set -uo pipefail
build=${1:-build/normal}
seconds=${2:-10}
quillo=$(realpath "$build/quillo")
[ -x "$quillo" ] || { echo "no quillo in $build"; exit 1; }
command -v openbox >/dev/null || { echo "needs openbox (scripts/setup --test)"; exit 1; }
. "$(dirname "$0")/lib.sh"
bench_begin minimised

if [ -d "$build/data" ] && [ -s "$build/data/ZidiDizev.XM" ]; then
    cp -r "$build/data" "$work/data"
else
    echo "no data in $build (cmake --build $build --target assets)"; exit 1
fi

bench_xvfb
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null exec "$quillo") \
    >"$work/quillo.log" 2>&1 &
pid=$!
pids+=($pid)

find_window() { # title
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{ print $1 }' | head -1
}
wait_window() { # title
    local id=""
    for _ in $(seq 150); do
        id=$(find_window "$1")
        [ -n "$id" ] && break
        sleep 0.2
    done
    echo "$id"
}
question=$(wait_window 'Start FullScreen?')
[ -n "$question" ] || { echo "no start-up question"; exit 1; }
xdotool key --window "$question" Escape 2>/dev/null # No: windowed
demo=$(wait_window 'Quillo (Brannoc version)')
[ -n "$demo" ] || { echo "no demo window"; exit 1; }
sleep 3 # let start-up settle

ticks=$(getconf CLK_TCK)
main_ticks() {
    local line rest
    line=$(cat /proc/"$pid"/task/"$pid"/stat) || return 1
    rest=(${line##*) })
    echo $((rest[11] + rest[12]))
}
# Percentage of one core the main thread uses over the given seconds.
measure() {
    local a b start end
    a=$(main_ticks); start=$(date +%s.%N)
    sleep "$1"
    b=$(main_ticks); end=$(date +%s.%N)
    awk -v a="$a" -v b="$b" -v t="$ticks" -v s="$start" -v e="$end" \
        'BEGIN { printf "%.2f", (b - a) * 100 / t / (e - s) }'
}
# Whether two captures of the demo's window half a second apart differ.
moving() {
    import -window "$demo" "$work/a.png" 2>/dev/null || return 1
    sleep 0.5
    import -window "$demo" "$work/b.png" 2>/dev/null || return 1
    local diff
    diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
    [ "${diff%% *}" != "0" ]
}

visible=$(measure "$seconds")
moving && before=yes || before=no
xdotool windowminimize --sync "$demo" 2>/dev/null || xdotool windowminimize "$demo"
sleep 1
state=$(xprop -id "$demo" _NET_WM_STATE 2>/dev/null)
minimised=$(measure "$seconds")
xdotool windowactivate --sync "$demo" 2>/dev/null || xdotool windowmap "$demo"
sleep 1
moving && after=yes || after=no
kill -0 "$pid" 2>/dev/null && alive=yes || alive=no

echo "main thread CPU, visible:   $visible % of one core over $seconds s (picture moving: $before)"
echo "main thread CPU, minimised: $minimised % of one core over $seconds s ($state)"
echo "after restoring: picture moving: $after, demo running: $alive"
[ "$before" = yes ] && [ "$after" = yes ] && [ "$alive" = yes ] &&
    awk -v m="$minimised" 'BEGIN { exit !(m < 2) }'
