# Helpers for the benchmark scripts that run the demo: sourced, not run.

# A work folder removed at exit, with every process the script records in pids killed.
#   bench_begin NAME
bench_begin() {
    work=$(mktemp -d "/tmp/quillo-bench-$1.XXXXXX")
    pids=()
    trap bench_cleanup EXIT
}

bench_cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}

# An Xvfb screen of its own; DISPLAY names it.
bench_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$work/display")"
}
