#!/usr/bin/env bash
# A long session of the live demo under Xvfb, by hand (not part of the test run): F1 pressed
# SOAK_TOGGLES times (100), each re-created window's question answered, then
# SOAK_PLAY_SECONDS (600) of play and Escape. SDL's disk audio driver captures the sound.
# Checks: no crash, exit code 0, resident memory after the last toggle within
# SOAK_RSS_SLACK_KB (2048) of that after the first, and the sound after the last toggle
# equal to the offline render of the song's beginning. Prints the figures.
#   soak.sh QUILLO XMRENDER [BUILD_DIR]
set -u
exe=$(realpath "$1")
xmrender=$(realpath "$2")
build=${3:-$(dirname "$exe")}
toggles=${SOAK_TOGGLES:-100}
play_seconds=${SOAK_PLAY_SECONDS:-600}
rss_slack_kb=${SOAK_RSS_SLACK_KB:-2048}
. "$(dirname "$0")/../e2e/lib.sh"
ARTEFACTS="${QUILLO_ARTEFACTS:-$build/artefacts}/soak"
rm -rf "$ARTEFACTS" && mkdir -p "$ARTEFACTS"
start_watchdog $((toggles * 30 + play_seconds + 300))

bytes_per_second=$((44100 * 4))
compare_seconds=5
main_title='Quillo (Brannoc version)'

prepare_song_run_dir "$build" soak
"$xmrender" "$RUN_DIR/data/ZidiDizev.XM" "$RUN_DIR/reference.wav" --seconds 10 --rules demo \
    >"$ARTEFACTS/xmrender.log" 2>&1 || fail "xmrender failed: $(cat "$ARTEFACTS/xmrender.log")"
tail -c +45 "$RUN_DIR/reference.wav" >"$RUN_DIR/reference.raw"

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Byte offset of the first frame that is not silent; nothing while all of it is silence.
first_sound() {
    local out byte
    out=$(cmp "$1" /dev/zero 2>/dev/null | head -1)
    case $out in
        *differ*) byte=${out##*byte }; byte=${byte%%,*}; echo $(((byte - 1) / 4 * 4)) ;;
    esac
}
rss_kb() {
    local kb
    kb=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$DEMO_PID/status" 2>/dev/null)
    [ -n "$kb" ] || fail "no VmRSS for process $DEMO_PID"
    echo "$kb"
}
alive() { kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo ended ($(tail -3 "$ARTEFACTS/soak.log"))"; }

ref_start=$(first_sound "$RUN_DIR/reference.raw")
[ -n "$ref_start" ] || fail "the offline render is silent"

capture=$RUN_DIR/capture.raw
start_xvfb 1024x768 || fail "no Xvfb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
start_demo "$exe" soak

box=$(wait_for_window 'Start FullScreen?' 20) || fail "start-up question not shown"
press_key "$box" Escape
window=$(wait_for_window "$main_title" 20) || fail "no demo window after No"

# The id of the viewable window named exactly $1, now; fails when there is none.
window_now() {
    local info
    info=$(xwininfo -name "$1" 2>/dev/null) && grep -q IsViewable <<<"$info" || return 1
    sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$info"
}

# F1 on the window, then whatever the re-creation asks answered with Return (Yes to the
# fallback window), until a new demo window is up. Sets window to it.
toggle() {
    local old=$window i question found press
    # A press that lands while the window is still settling can be lost: press again, up
    # to three times, and count it; a demo that no longer answers fails here.
    for ((press = 1; press <= 3; press++)); do
        press_key "$old" F1
        wait_window_gone "$old" 8 && break
        alive
        repressed=$((repressed + 1))
    done
    if [ "$press" -gt 3 ]; then
        screenshot "toggle-$1-stuck"
        fail "toggle $1: the window stayed after three presses (state $(cut -d' ' -f3 \
            "/proc/$DEMO_PID/stat"), $(ls "/proc/$DEMO_PID/task" | wc -l) threads)"
    fi
    for ((i = 0; i < 200; i++)); do
        alive
        found=$(window_now "$main_title") && [ "$found" != "$old" ] && break
        found=
        question=$(window_now 'Quillo') && press_key "$question" Return
        sleep 0.1
    done
    [ -n "$found" ] || fail "toggle $1: no new window"
    window=$found
    # Let the new window settle before the next key press.
    sleep 0.5
}

repressed=0
started=$(date +%s)
for ((t = 1; t <= toggles; t++)); do
    toggle "$t"
    if [ "$t" -eq 1 ]; then
        sleep 2
        rss_first=$(rss_kb) || exit 1
    fi
done
toggle_seconds=$(($(date +%s) - started))
sleep 2
rss_last=$(rss_kb) || exit 1

# The device was reopened by the last toggle: SDL's disk driver started its file anew, so
# the capture is shorter than before it, and holds the song from its beginning.
restarted() {
    local start
    start=$(first_sound "$capture")
    [ -n "$start" ] && [ "$(size_of "$capture")" -ge $((start + compare_seconds * bytes_per_second)) ]
}
for ((i = 0; i < 300; i++)); do restarted && break; alive; sleep 0.2; done
restarted || fail "no ${compare_seconds} s of sound captured after the last toggle"
start=$(first_sound "$capture")
cp "$capture" "$ARTEFACTS/after-last-toggle.raw"
if cmp -n $((compare_seconds * bytes_per_second)) "$capture" "$RUN_DIR/reference.raw" \
    "$start" "$ref_start" >/dev/null; then
    sound="the song's first ${compare_seconds} s, identical to the offline render"
else
    sound="DIFFERENT from the offline render"
fi

sleep "$play_seconds"
alive
rss_played=$(rss_kb) || exit 1
captured_seconds=$(($(size_of "$capture") / bytes_per_second))
press_key "$window" Escape
wait_demo_exit 20 || fail "demo still running after Escape"

echo "toggles:              $toggles in ${toggle_seconds} s ($repressed F1 presses repeated)"
echo "VmRSS after toggle 1: ${rss_first} kB"
echo "VmRSS after toggle $toggles: ${rss_last} kB ($((rss_last - rss_first)) kB more)"
echo "VmRSS after ${play_seconds} s of play: ${rss_played} kB"
echo "sound after the last toggle: $sound"
echo "captured since the last toggle: ${captured_seconds} s"
echo "exit code on Escape:  $DEMO_STATUS"
[ "$DEMO_STATUS" -eq 0 ] || fail "exit code $DEMO_STATUS"
[ $((rss_last - rss_first)) -le "$rss_slack_kb" ] || fail "resident memory grew by more than $rss_slack_kb kB"
[[ $sound == the* ]] || fail "sound after the last toggle is not the song's beginning"
if grep -q "Error" "$ARTEFACTS/soak.log"; then fail "demo printed: $(cat "$ARTEFACTS/soak.log")"; fi
echo "soak passed"
