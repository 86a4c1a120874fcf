#!/usr/bin/env bash
# Plays the demo under Xvfb with SDL's disk audio driver and checks what it played: after
# any leading silence the first 10 s equal the offline render of the same song, and after
# F1 the captured stream starts again from the song's beginning.
#   run.sh QUILLO XMRENDER BUILD_DIR
set -u
exe=$1
xmrender=$2
build=$3
. "$(dirname "$0")/../e2e/lib.sh"
ARTEFACTS="${QUILLO_ARTEFACTS:-$build/artefacts}/e2e-audio"
rm -rf "$ARTEFACTS" && mkdir -p "$ARTEFACTS"
start_watchdog 240

bytes_per_second=$((44100 * 4))
compare_seconds=10
after_f1_seconds=5

prepare_song_run_dir "$build" e2e-audio

"$xmrender" "$RUN_DIR/data/ZidiDizev.XM" "$RUN_DIR/reference.wav" --rules demo \
    --seconds $((compare_seconds + 5)) >"$ARTEFACTS/xmrender.log" 2>&1 \
    || fail "xmrender failed: $(cat "$ARTEFACTS/xmrender.log")"
[ "$(head -c 4 "$RUN_DIR/reference.wav")" = "RIFF" ] || fail "xmrender wrote no WAV"
# The PCM frames after the canonical 44-byte header.
tail -c +45 "$RUN_DIR/reference.wav" >"$RUN_DIR/reference.raw"

ref_start=$(first_sound "$RUN_DIR/reference.raw")
[ -n "$ref_start" ] || fail "the offline render is silent"

capture="$RUN_DIR/capture.raw"
start_xvfb 1024x768 || fail "no Xvfb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
start_demo "$exe" audio

# until SECONDS COMMAND...: polls every 0.2 s until COMMAND succeeds or the demo ends.
until_true() {
    local i limit=$(($1 * 5)); shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        kill -0 "$DEMO_PID" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# The capture holds $1 seconds of sound after its leading silence.
captured() {
    local start
    start=$(first_sound "$capture")
    [ -n "$start" ] && [ "$(size_of "$capture")" -ge $((start + $1 * bytes_per_second)) ]
}
# Those $1 seconds equal the offline render from the song's start (also past its silence).
matches_reference() {
    local start
    start=$(first_sound "$capture")
    cmp -n $(($1 * bytes_per_second)) "$capture" "$RUN_DIR/reference.raw" "$start" "$ref_start"
}

box=$(wait_for_window 'Start FullScreen?' 20) || fail "start-up question not shown"
press_key "$box" Escape
main=$(wait_for_window 'Quillo (Brannoc version)' 20) || fail "no demo window after No"

until_true 60 captured "$compare_seconds" || fail "not ${compare_seconds} s of sound captured"
cp "$capture" "$ARTEFACTS/before-f1.raw"
matches_reference "$compare_seconds" || fail "captured sound differs from the offline render"
echo "first ${compare_seconds} s: identical to the offline render"

# F1 re-creates the window; the output reopens the device, and SDL's disk driver starts
# its file anew, so the capture shrinks and then holds the restarted song.
before=$(size_of "$capture")
press_key "$main" F1
answered=0
restarted() {
    if [ "$answered" = 0 ]; then
        # On a screen without the other mode a French question offers a window instead.
        local fallback
        fallback=$(wait_for_window 'Quillo' 1) && { press_key "$fallback" Return; answered=1; }
    fi
    [ "$(size_of "$capture")" -lt "$before" ] && captured "$after_f1_seconds"
}
until_true 60 restarted || fail "no restart captured after F1"
cp "$capture" "$ARTEFACTS/after-f1.raw"
matches_reference "$after_f1_seconds" || fail "after F1 the sound is not the song's beginning"
echo "first ${after_f1_seconds} s after F1: identical to the offline render"
kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo ended"
# Leaving while the song plays: the output stops before the process tears down.
second=$(wait_for_window 'Quillo (Brannoc version)' 20) || fail "no window after F1"
press_key "$second" Escape
wait_demo_exit 20 || fail "demo still running after Escape"
[ "$DEMO_STATUS" -eq 0 ] || fail "exit code $DEMO_STATUS after Escape"
if grep -q "Error" "$ARTEFACTS/audio.log"; then fail "demo printed: $(cat "$ARTEFACTS/audio.log")"; fi
echo "audio run passed; captures in $ARTEFACTS"
