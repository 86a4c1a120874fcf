# Helpers for scripts that need their own X screen: sourced, not run.
#   start_xvfb WIDTHxHEIGHT   starts Xvfb on a free display, exports DISPLAY, sets XVFB_PID;
#                             key auto-repeat is off there (see keys.sh for press_key)
#   stop_xvfb                 kills it by PID
# A hard bound on the whole script is the caller's (see with_deadline).

. "$(dirname "${BASH_SOURCE[0]}")/keys.sh"

start_xvfb() {
    local size=$1 fdfile
    fdfile=$(mktemp)
    # -displayfd lets the server pick a free display number and tell us which; the long
    # auto-repeat delay covers the moment before xset turns repeating off.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -ardelay 5000 \
        3>"$fdfile" 2>/dev/null &
    XVFB_PID=$!
    local n=0
    while [ ! -s "$fdfile" ] && [ $n -lt 100 ]; do
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.1; n=$((n + 1))
    done
    local number
    number=$(tr -dc '0-9' <"$fdfile")
    rm -f "$fdfile"
    if [ -z "$number" ]; then
        echo "xvfb: could not start a ${size} screen" >&2
        kill -KILL "$XVFB_PID" 2>/dev/null
        return 1
    fi
    export DISPLAY=":$number"
    unset XAUTHORITY
    keys_no_repeat || echo "xvfb: key auto-repeat is still on (no xset?)" >&2
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill -KILL "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    fi
}
