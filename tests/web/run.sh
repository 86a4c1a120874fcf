#!/usr/bin/env bash
# The page's tests: out/web (scripts/build-web) served by scripts/serve-web on a free port,
# checked in headless Chromium by page_test.py against the native build's xmrender and
# quillo-record (build/normal unless given). Artefacts land in out/test.
#   tests/web/run.sh [NATIVE_BUILD [WORD...]]   WORDs pick checks by name (page_test.py)
set -uo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build/normal}
shift || true
out=${QUILLO_ARTEFACTS:-out/test}
mkdir -p "$out"
for program in xmrender quillo-record; do
  [ -x "$native/$program" ] || { echo "web: $native/$program is missing"; echo "web: 0 passed, 1 failed"; exit 1; }
done
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
scripts/serve-web "$port" >"$out/web-serve.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q "serve-web: http" "$out/web-serve.log" 2>/dev/null &&
    /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
# Debian's Selenium and numpy live in the system Python.
/usr/bin/python3 tests/web/page_test.py "http://127.0.0.1:$port/" out/web "$native" "$out" "$@"
