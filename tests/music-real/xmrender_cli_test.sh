#!/usr/bin/env bash
# The xmrender command line: its three refusals (exit code and one-line message) and a
# rendering of a fixed length and of one pass of a song.
#   xmrender_cli_test.sh XMRENDER SONG.xm
set -u
xmrender=$1
song=$2
out=${QUILLO_ARTEFACTS:-$(dirname "$xmrender")}/xmrender-cli
mkdir -p "$out"
failures=0

expect_refusal() { # name, expected message part, arguments...
  local name=$1 message=$2
  shift 2
  local text
  text=$("$xmrender" "$@" 2>&1 >/dev/null)
  local rc=$?
  if [ $rc -eq 0 ] || ! grep -q -- "$message" <<<"$text" || [ "$(wc -l <<<"$text")" -ne 1 ]; then
    echo "FAIL $name: exit $rc, message: $text"
    failures=$((failures + 1))
  fi
}

expect_refusal "missing file" "cannot read" /nonexistent/song.xm "$out/x.wav"
expect_refusal "not an XM file" "not an XM module" "$0" "$out/x.wav"
head -c 400 "$song" >"$out/cut.xm"
expect_refusal "truncated module" "cut.xm: the file ends too early" "$out/cut.xm" "$out/x.wav"
expect_refusal "bad length" "seconds" "$song" "$out/x.wav" --seconds -3

"$xmrender" "$song" "$out/two-seconds.wav" --seconds 2 2>/dev/null || { echo "FAIL render"; failures=$((failures + 1)); }
size=$(stat -c %s "$out/two-seconds.wav" 2>/dev/null || echo 0)
if [ "$size" -ne $((44 + 2 * 44100 * 4)) ]; then
  echo "FAIL two seconds give $size bytes"
  failures=$((failures + 1))
fi
if [ "$(head -c 4 "$out/two-seconds.wav")" != RIFF ]; then
  echo "FAIL no RIFF header"
  failures=$((failures + 1))
fi

# One pass stops where the song comes back to a row it has played: shorter than the cap,
# and a whole number of frames.
"$xmrender" "$song" "$out/one-pass.wav" 2>/dev/null || { echo "FAIL one pass"; failures=$((failures + 1)); }
size=$(stat -c %s "$out/one-pass.wav" 2>/dev/null || echo 0)
if [ "$size" -le 44 ] || [ "$size" -ge $((44 + 600 * 44100 * 4)) ] || [ $(((size - 44) % 4)) -ne 0 ]; then
  echo "FAIL one pass gives $size bytes"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "xmrender command line: all checks passed"
exit $failures
