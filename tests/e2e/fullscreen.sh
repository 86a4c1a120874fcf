#!/usr/bin/env bash
# The full-screen path on a 640x480 screen, which offers exactly the demo's first mode:
# Yes to the start-up question gives a window covering the screen with the scene; F1 goes
# to a 512x384 window (full screen left, no question); Escape ends with exit code 0.
#   fullscreen.sh QUILLO_EXECUTABLE BUILD_DIR
set -u
. "$(dirname "$0")/lib.sh"
begin_silent_run 640x480 fullscreen "$1" "$2"

box=$(wait_for_window 'Start FullScreen?' 20) || fail "start-up question not shown"
press_key "$box" Return

main=$(wait_for_window 'Quillo (Brannoc version)' 20) || fail "no demo window after Yes"
window_geometry "$main"
[ "$WIN_X" = 0 ] && [ "$WIN_Y" = 0 ] && [ "$WIN_W" = 640 ] && [ "$WIN_H" = 480 ] ||
    fail "full-screen window is ${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}, not the whole screen"
sleep 3
screenshot fullscreen-640x480
check_scene fullscreen-640x480

press_key "$main" F1
wait_window_gone "$main" 20 || fail "full-screen window still there after F1"
second=$(wait_for_window 'Quillo (Brannoc version)' 20) || fail "no window after F1"
window_geometry "$second"
[ "$WIN_W" = 512 ] && [ "$WIN_H" = 384 ] || fail "toggled window is ${WIN_W}x${WIN_H}"
sleep 2
screenshot fullscreen-toggled-512x384
check_scene fullscreen-toggled-512x384

press_key "$second" Escape
wait_demo_exit 20 || fail "demo still running after Escape"
[ "$DEMO_STATUS" -eq 0 ] || fail "exit code $DEMO_STATUS"
echo "full-screen run passed; screenshots in $ARTEFACTS"
