# Helpers for the end-to-end scripts: sourced, not run. They drive the demo as a person
# would: find windows by title, press keys, take screenshots, look at pixels.
# Every wait is bounded; cleanup kills what the script started, by PID, with SIGKILL.

e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$e2e_here/xvfb.sh"

DEMO_PID=
WATCHDOG_PID=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    if [ -n "$DEMO_PID" ]; then
        # The demo runs in its own session: its forked message-box child goes with it.
        kill -KILL -- "-$DEMO_PID" 2>/dev/null
        kill -KILL "$DEMO_PID" 2>/dev/null
        DEMO_PID=
    fi
    stop_xvfb
    if [ -n "$WATCHDOG_PID" ]; then
        kill -TERM "$WATCHDOG_PID" 2>/dev/null
        WATCHDOG_PID=
    fi
}

# Ends the script (through its EXIT trap) after $1 seconds, whatever it is waiting for.
# The watchdog keeps no handle on the script's output, so a runner reading it is not held.
start_watchdog() {
    local limit=$1 me=$$
    (
        trap 'kill -KILL $sleeper 2>/dev/null; exit 0' TERM
        sleep "$limit" &
        sleeper=$!
        wait "$sleeper"
        kill -USR1 "$me"
    ) >/dev/null 2>&1 &
    WATCHDOG_PID=$!
    trap "echo 'FAIL: no result after ${limit}s' >&2; exit 1" USR1
    trap 'exit 1' TERM INT
    trap cleanup EXIT
}

# The folder the demo runs from: the build's data/ once it exists, else an empty one.
prepare_run_dir() {
    local build=$1
    if [ -d "$build/data" ]; then
        RUN_DIR=$build
    else
        RUN_DIR=$(mktemp -d)
        mkdir -p "$RUN_DIR/data"
    fi
}

# Starts the demo in its own session (so it and its children can be killed as a group).
start_demo() {
    local exe=$1
    ( cd "$RUN_DIR" && exec setsid "$exe" ) >"$ARTEFACTS/$2.log" 2>&1 &
    DEMO_PID=$!
}

# Prints the id of the viewable window named exactly $1, waiting up to $2 seconds.
# (SDL's message boxes are found by xwininfo, not by xdotool search.)
wait_for_window() {
    local name=$1 limit=$2 info id i
    for ((i = 0; i < limit * 10; i++)); do
        info=$(xwininfo -name "$name" 2>/dev/null) || info=
        if [ -n "$info" ] && grep -q 'IsViewable' <<<"$info"; then
            id=$(sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$info")
            echo "$id"
            return 0
        fi
        if [ -n "$DEMO_PID" ] && ! kill -0 "$DEMO_PID" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    return 1
}

# Sets WIN_X WIN_Y WIN_W WIN_H from the window with id $1.
window_geometry() {
    local info
    info=$(xwininfo -id "$1") || return 1
    WIN_X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    WIN_Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    WIN_W=$(sed -n 's/.*Width: *//p' <<<"$info")
    WIN_H=$(sed -n 's/.*Height: *//p' <<<"$info")
}

# Waits up to $2 seconds for window $1 to go away.
wait_window_gone() {
    local id=$1 limit=$2 i
    for ((i = 0; i < limit * 10; i++)); do
        if ! xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to $1 seconds for the demo to end and sets DEMO_STATUS to its exit code.
wait_demo_exit() {
    local limit=$1 i
    for ((i = 0; i < limit * 10; i++)); do
        if ! kill -0 "$DEMO_PID" 2>/dev/null; then
            wait "$DEMO_PID"
            DEMO_STATUS=$?
            DEMO_PID=
            return 0
        fi
        sleep 0.1
    done
    return 1
}

screenshot() {
    import -window root "$ARTEFACTS/$1.png"
}

# Largest channel value (0..255) in the region WxH+X+Y of screenshot $1.
region_max() {
    convert "$ARTEFACTS/$1.png" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:
}

# Standard deviation of the region's grey levels, times 1000 (0 for a uniform region).
region_spread() {
    local value
    value=$(convert "$ARTEFACTS/$1.png" -crop "$2" +repage -colorspace Gray \
        -format '%[fx:int(1000*standard_deviation)]' info:)
    [[ $value =~ ^[0-9]+$ ]] || value=0
    echo "$value"
}

# The scene inside the client area at WIN_*: black bars over the top and bottom 15 %, and
# a picture that is not one flat colour between them. Without data files the untextured
# scene may well be one flat colour, so that part is only required once data/ has files.
check_scene() {
    local shot=$1 bar inner top bottom middle spread
    bar=$((WIN_H * 15 / 100))
    inner=$((bar - 2))
    top=$(region_max "$shot" "${WIN_W}x${inner}+${WIN_X}+${WIN_Y}")
    bottom=$(region_max "$shot" "${WIN_W}x${inner}+${WIN_X}+$((WIN_Y + WIN_H - inner))")
    [ "$top" -eq 0 ] || fail "$shot: top bar not black (max $top)"
    [ "$bottom" -eq 0 ] || fail "$shot: bottom bar not black (max $bottom)"
    middle="${WIN_W}x$((WIN_H - 2 * bar - 4))+${WIN_X}+$((WIN_Y + bar + 2))"
    spread=$(region_spread "$shot" "$middle")
    if [ -n "$(ls -A "$RUN_DIR/data" 2>/dev/null)" ]; then
        [ "$spread" -gt 0 ] || fail "$shot: scene is one flat colour"
    fi
    echo "$shot: bars black, scene spread $spread"
}

# The start every silent end-to-end run shares: artefacts under e2e/, a watchdog, an Xvfb
# screen of the given size, the run folder with data/, no sound device, the demo started.
#   begin_silent_run SCREEN_SIZE NAME EXECUTABLE BUILD_DIR
begin_silent_run() {
    ARTEFACTS="${QUILLO_ARTEFACTS:-$4/artefacts}/e2e"
    mkdir -p "$ARTEFACTS"
    start_watchdog 150
    start_xvfb "$1" || fail "no Xvfb"
    prepare_run_dir "$4"
    export SDL_AUDIODRIVER=dummy
    start_demo "$3" "$2"
}

# A run folder for a sound test in RUN_DIR: the build's data/ when it made one, else any
# packaged XM module as the song. Removed with everything else when the script ends.
#   prepare_song_run_dir BUILD_DIR NAME
prepare_song_run_dir() {
    RUN_DIR=$(mktemp -d "/tmp/quillo-$2.XXXXXX")
    trap 'cleanup; rm -rf "$RUN_DIR"' EXIT
    mkdir -p "$RUN_DIR/data"
    [ -d "$1/data" ] && cp -r "$1/data/." "$RUN_DIR/data/"
    if [ ! -s "$RUN_DIR/data/ZidiDizev.XM" ]; then
        for candidate in /usr/share/games/njam/data/dali.xm /usr/share/games/heroes/mod/menu.xm; do
            [ -s "$candidate" ] && cp "$candidate" "$RUN_DIR/data/ZidiDizev.XM" && break
        done
    fi
    [ -s "$RUN_DIR/data/ZidiDizev.XM" ] || fail "no XM module to play"
}

# Sound captured by SDL's disk driver and rendered by xmrender: 44100 Hz 16-bit stereo frames.
# Byte offset of the first frame of raw file $1 that is not silent; nothing when all of it is
# silence.
first_sound() {
    local out byte
    out=$(cmp "$1" /dev/zero 2>/dev/null | head -1)
    case $out in
        *differ*) byte=${out##*byte }; byte=${byte%%,*}; echo $(((byte - 1) / 4 * 4)) ;;
    esac
}
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
