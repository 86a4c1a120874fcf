# The one key press of every script that drives the demo (end-to-end tests, the Wine stage,
# the showcase of scripts/run): sourced, not run.
#   press_key WINDOW KEY [HOLD]   focuses the window and holds the key down for HOLD
#                                 seconds (default 0.5; 0 for a message box, see below)
#   keys_no_repeat         turns key auto-repeat off on $DISPLAY
# The demo reads the key's state once per frame, so a press and release in one burst could
# both happen before the next frame looks: the key is held as a hand holds it. A hold that
# load stretches must still be one press, so every test X server has auto-repeat off.
# A message box acts on the key going down and may be gone, and the next window there,
# before the key comes up; Wine hands a key still down to the window that gets the focus, so
# the next box would take the same answer: boxes get their key without a hold.

press_key() {
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null
    sleep 0.2
    xdotool keydown "$2"
    sleep "${3:-0.5}"
    xdotool keyup "$2"
}

keys_no_repeat() {
    xset r off
}
