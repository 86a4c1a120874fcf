# Helpers for scripts that need their own X screen: sourced, not run.
#   start_xvfb WIDTHxHEIGHT   starts Xvfb on a free display, exports DISPLAY, sets XVFB_PID
#   stop_xvfb                 kills it by PID
# A hard bound on the whole script is the caller's (see with_deadline).

start_xvfb() {
    local size=$1 fdfile
    fdfile=$(mktemp)
    # -displayfd lets the server pick a free display number and tell us which; the long
    # auto-repeat delay keeps a key held by a script from repeating.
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
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill -KILL "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    fi
}
