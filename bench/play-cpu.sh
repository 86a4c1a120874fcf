#!/usr/bin/env bash
# CPU used by quillo-play while it plays a real 32-channel song, as a share of one core,
# beside openmpt123 (linear interpolation, --filter 2) and xmp (-i linear) playing the same
# song. All three play to the same PulseAudio null sink (a server of the script's own), in
# turn, each for the same stretch after a settling second (openmpt123 in its --batch mode,
# as it has no terminal here); the CPU time is user + system of
# the whole process from /proc, over wall time. Runs alternate, median of RUNS.
#   bench/play-cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [SONG.xm]
# Goal: quillo-play below both.
set -uo pipefail
build=${1:-build/normal}
seconds=${2:-20}
runs=${3:-3}
song=${4:-/usr/share/games/rafkill/music/song2.xm}
player=$(realpath "$build/quillo-play")
[ -x "$player" ] || { echo "no quillo-play in $build"; exit 1; }
[ -s "$song" ] || { echo "no $song (scripts/setup --test installs rafkill-data)"; exit 1; }
for tool in openmpt123 xmp pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "no $tool (scripts/setup --test installs it)"; exit 1; }
done
. "$(dirname "$0")/lib.sh"
bench_begin play-cpu

export XDG_RUNTIME_DIR=$work/runtime PULSE_RUNTIME_PATH=$work/runtime/pulse
mkdir -p "$PULSE_RUNTIME_PATH" && chmod 700 "$XDG_RUNTIME_DIR"
socket=$PULSE_RUNTIME_PATH/native
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no \
    --load="module-null-sink sink_name=bench_sink rate=44100 channels=2" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$socket
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start: $(cat "$work/pulse.log")"; exit 1; }
pactl set-default-sink bench_sink

ticks=$(getconf CLK_TCK)
cpu_ticks() { # utime + stime of process $1, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null
}

# measure NAME COMMAND...: prints the process's CPU share of one core, in per cent.
measure() {
    local name=$1; shift
    "$@" </dev/null >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    sleep 1 # loading and start-up are not what is measured
    local t0 c0 t1 c1
    t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
    sleep "$seconds"
    t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
    kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    if [ -z "$c0" ] || [ -z "$c1" ]; then echo "$name ended early: $(tail -3 "$work/$name.log")" >&2; echo nan; return; fi
    awk -v c=$((c1 - c0)) -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 100 * c / hz / (b - a) }'
}

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours=() mpt=() xm=()
for ((i = 1; i <= runs; i++)); do
    ours+=("$(SDL_AUDIODRIVER=pulseaudio measure quillo-play "$player" --loop "$song")")
    mpt+=("$(measure openmpt123 openmpt123 --batch --filter 2 --repeat -1 --quiet "$song")")
    xm+=("$(measure xmp xmp -i linear --loop --quiet "$song")")
    echo "run $i: quillo-play ${ours[-1]} %, openmpt123 ${mpt[-1]} %, xmp ${xm[-1]} %" >&2
done
channels=$(od -An -tu2 -j68 -N2 "$song" | tr -d ' ')
echo "$(basename "$song") ($channels channels), ${seconds} s each, median of $runs, % of one core:"
printf '  %-12s %6s\n' quillo-play "$(echo "${ours[*]}" | median)" \
    "openmpt123" "$(echo "${mpt[*]}" | median)" xmp "$(echo "${xm[*]}" | median)"
