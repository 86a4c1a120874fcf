#!/usr/bin/env bash
# The page in WebKitGTK (webkit_test.py) in its own Xvfb screen, with a PulseAudio null sink
# as the sound device (without one WebKit's audio never runs). A fresh PulseAudio per run.
#   tests/web/webkit.sh URL NATIVE_DIR OUT_DIR
set -uo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d /tmp/quillo-webkit.XXXXXX)
pulse_pid=""
cleanup() {
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
chmod 700 "$tmp"
export XDG_RUNTIME_DIR=$tmp PULSE_RUNTIME_PATH=$tmp/pulse
mkdir -p "$PULSE_RUNTIME_PATH"
socket=$PULSE_RUNTIME_PATH/native
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no \
    --load="module-null-sink sink_name=quillo_sink rate=44100 channels=2" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    >"$tmp/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$socket
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
if ! pactl info >/dev/null 2>&1; then
    cat "$tmp/pulse.log"
    echo "webkit: PulseAudio with a null sink did not start"
    echo "web webkit: 0 passed, 1 failed"
    exit 1
fi
# A hung page must fail the check, not the whole stage.
xvfb-run -a -s "-screen 0 1024x768x24" timeout 600 /usr/bin/python3 tests/web/webkit_test.py "$@"
