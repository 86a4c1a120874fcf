#!/usr/bin/env bash
# The page's tests: out/web (scripts/build-web) served by scripts/serve-web on a free port,
# checked against the native build's xmrender and quillo-record (build/normal unless given):
# in headless Chromium by page_test.py, its threadless build there by threadless_test.py, and
# in WebKitGTK by webkit.sh. Artefacts land in out/test. The last line adds them up.
#   tests/web/run.sh [NATIVE_BUILD [WORD...]]   WORDs pick checks by name (page_test.py), or
#                                               "threadless" / "webkit" for those two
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
url=http://127.0.0.1:$port/
passed=0
failed=0
# Runs one of the test programs, shows its output and adds up its closing "N passed, M failed".
run() {
  local log=$out/web-run.log
  "$@" 2>&1 | tee "$log"
  local last
  last=$(tail -1 "$log")
  if [[ $last =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
  else
    echo "web: $1 ended without its summary"
    failed=$((failed + 1))
  fi
}
wanted() { # NAME: one of the WORDs is NAME
  local word
  for word in "${words[@]}"; do [ "$word" = "$1" ] && return 0; done
  return 1
}
words=("$@")
# Debian's Selenium and numpy live in the system Python. A page that hangs the browser fails
# its program through the timeout.
if [ $# -eq 0 ] || ! { wanted threadless || wanted webkit; }; then
  run timeout 1200 /usr/bin/python3 tests/web/page_test.py "$url" out/web "$native" "$out" "$@"
fi
if [ $# -eq 0 ] || wanted threadless; then
  run timeout 600 /usr/bin/python3 tests/web/threadless_test.py "$url" "$native" "$out"
fi
if [ $# -eq 0 ] || wanted webkit; then
  run tests/web/webkit.sh "$url" "$native" "$out"
fi
echo "web: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
