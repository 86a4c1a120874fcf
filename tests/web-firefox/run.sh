#!/usr/bin/env bash
# The page (out/web, scripts/build-web) in Debian's Firefox ESR, with a window under Xvfb
# (headless Firefox gets no WebGL on machines without a GPU) and a PulseAudio null sink
# (without a sound device its AudioContext never runs), driven by page_test.mjs over WebDriver
# BiDi with puppeteer-core from node_modules here (scripts/setup --test runs npm ci). The
# sound is checked against the native build's xmrender (build/normal unless given).
#   tests/web-firefox/run.sh [NATIVE_BUILD]
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
native=${1:-build/normal}
out=${QUILLO_ARTEFACTS:-out/test}
out=$(realpath -m "$out")
firefox=/usr/lib/firefox-esr/firefox-esr # the binary itself: the /usr/bin one is a script
mkdir -p "$out"
give_up() { echo "firefox: $1"; echo "firefox: 0 passed, 1 failed"; exit 1; }
[ -x "$native/xmrender" ] || give_up "$native/xmrender is missing"
[ -f out/web/index.html ] || give_up "out/web is missing (scripts/build-web)"
[ -x "$firefox" ] || give_up "$firefox is missing (scripts/setup --test)"
[ -d tests/web-firefox/node_modules/puppeteer-core ] ||
  give_up "puppeteer-core is missing (scripts/setup --test)"

tmp=$(mktemp -d /tmp/quillo-firefox.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A home, runtime folder and Firefox profile of its own, all under $tmp.
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/xdg
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || give_up "Xvfb did not start"
export DISPLAY=:$(head -1 "$tmp/display")

export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
mkdir -p "$PULSE_RUNTIME_PATH"
socket=$PULSE_RUNTIME_PATH/native
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no \
  --load="module-null-sink sink_name=quillo_sink rate=44100 channels=2" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
  >"$tmp/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$socket
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$tmp/pulse.log"; give_up "PulseAudio did not start"; }

timeout 120 "$native/xmrender" "$native/data/ZidiDizev.XM" "$tmp/reference.wav" --seconds 12 \
  --rules demo >"$tmp/xmrender.log" 2>&1 || { cat "$tmp/xmrender.log"; give_up "xmrender failed"; }

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
scripts/serve-web "$port" >"$tmp/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" \
    2>/dev/null && break
  sleep 0.1
done

# Firefox draws with llvmpipe; one rendering thread leaves the other core to the page. The
# second run has no sound device.
runs=("$tmp/reference.wav" silent)
for reference in "${runs[@]}"; do
  server=$PULSE_SERVER
  [ "$reference" = silent ] && server=unix:$tmp/no-such-socket
  PULSE_SERVER=$server LP_NUM_THREADS=1 timeout 600 node tests/web-firefox/page_test.mjs \
    "http://127.0.0.1:$port/" "$firefox" "$reference" "$out" 2>&1 | tee -a "$tmp/log"
done
passed=$(sed -n 's/^PASS .*/x/p' "$tmp/log" | wc -l)
failed=$(sed -n 's/^FAIL .*/x/p' "$tmp/log" | wc -l)
# A run that died before its summary counts as a failure.
[ "$(grep -c '^firefox run: ' "$tmp/log")" -eq "${#runs[@]}" ] || failed=$((failed + 1))
echo "firefox: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
