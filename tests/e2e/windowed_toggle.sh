#!/usr/bin/env bash
# The windowed path as a person meets it, on a 1024x768 screen where the 512x384 toggle
# mode does not exist: No to the start-up question, the 640x480 window with the scene,
# F1, the French fallback question answered Yes, a 512x384 window, Escape, exit code 0.
#   windowed_toggle.sh QUILLO_EXECUTABLE BUILD_DIR
set -u
. "$(dirname "$0")/lib.sh"
begin_silent_run 1024x768 windowed "$1" "$2"

box=$(wait_for_window 'Start FullScreen?' 20) || fail "start-up question not shown"
screenshot windowed-question
press_key "$box" Escape

main=$(wait_for_window 'Quillo (Brannoc version)' 20) || fail "no demo window after No"
window_geometry "$main"
[ "$WIN_W" = 640 ] && [ "$WIN_H" = 480 ] || fail "first window is ${WIN_W}x${WIN_H}"
sleep 3
screenshot windowed-640x480
check_scene windowed-640x480

press_key "$main" F1
fallback=$(wait_for_window 'Quillo' 20) || fail "French fallback question not shown"
screenshot windowed-fallback-question
press_key "$fallback" Return

second=$(wait_for_window 'Quillo (Brannoc version)' 20) || fail "no window after Yes"
window_geometry "$second"
[ "$WIN_W" = 512 ] && [ "$WIN_H" = 384 ] || fail "toggled window is ${WIN_W}x${WIN_H}"
sleep 3
screenshot windowed-512x384
check_scene windowed-512x384

press_key "$second" Escape
wait_demo_exit 20 || fail "demo still running after Escape"
[ "$DEMO_STATUS" -eq 0 ] || fail "exit code $DEMO_STATUS"
echo "windowed run passed; screenshots in $ARTEFACTS"
