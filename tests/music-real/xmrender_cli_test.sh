#!/usr/bin/env bash
# The xmrender command line: its refusals (exit code, one-line message, no file left behind)
# in every output format, an interrupted render, --help, --gain and the clip report, and a
# rendering of a fixed length and of one pass.
#   xmrender_cli_test.sh XMRENDER SONG.xm
set -u
xmrender=$1
song=$2
out=${QUILLO_ARTEFACTS:-$(dirname "$xmrender")}/xmrender-cli
mkdir -p "$out"
rm -f "$out"/x.*
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

expect_refusal() { # name, exit code, expected message part, arguments...
  local name=$1 code=$2 message=$3
  shift 3
  local text
  text=$("$xmrender" "$@" 2>&1 >/dev/null)
  local rc=$?
  if [ $rc -ne "$code" ] || ! grep -q -- "$message" <<<"$text" || [ "$(wc -l <<<"$text")" -ne 1 ]; then
    fail "$name: exit $rc, message: $text"
  fi
  if compgen -G "$out/x.wav*" >/dev/null; then
    fail "$name left $(ls "$out"/x.wav*)"
    rm -f "$out"/x.*
  fi
}

echo "not a song" >"$out/plain.txt"
expect_refusal "missing file" 1 "cannot read" /nonexistent/song.xm "$out/x.wav"
expect_refusal "not an XM file" 1 "not an XM module" "$0" "$out/x.wav"
expect_refusal "directory as song" 1 "is a directory" "$out" "$out/x.wav"
head -c 400 "$song" >"$out/cut.xm"
expect_refusal "truncated module" 1 "cut.xm: the file ends too early" "$out/cut.xm" "$out/x.wav"
for format in wav flac ogg mp3; do
  expect_refusal "unwritable .$format output" 1 "cannot write" "$song" "$out/plain.txt/x.$format"
done
expect_refusal "directory as output" 1 "is a directory" "$song" "$out"
mkdir -p "$out/folder.wav"
expect_refusal "directory named .wav as output" 1 "is a directory" "$song" "$out/folder.wav"
expect_refusal "unknown extension" 2 ".wav, .flac, .ogg, .mp3" "$song" "$out/x.aiff"
expect_refusal "no extension" 2 "unknown output format" "$song" "$out/x"
expect_refusal "bad length" 2 "seconds" "$song" "$out/x.wav" --seconds -3
expect_refusal "bad gain" 2 "gain" "$song" "$out/x.wav" --gain loud
expect_refusal "gain out of range" 2 "gain" "$song" "$out/x.wav" --gain 100
expect_refusal "unknown rules" 2 "rules" "$song" "$out/x.wav" --rules ft2
expect_refusal "rules without a value" 2 "rules" "$song" "$out/x.wav" --rules
expect_refusal "unknown option" 2 "unknown option" "$song" "$out/x.wav" --fast
expect_refusal "no output" 2 "usage" "$song"

help=$("$xmrender" --help) || fail "--help exits $?"
for option in --seconds --gain --help .wav .flac .ogg .mp3 "quality 0.6" "192 kbit/s"; do
  grep -q -- "$option" <<<"$help" || fail "--help does not list $option"
done

# An interrupted render exits 130 and leaves neither its file nor the temporary one. The
# signal is sent once the temporary file exists, that is once the render has begun; env
# restores SIGINT's default action, which a non-interactive shell takes from its background
# jobs.
for format in wav flac ogg mp3; do
  env --default-signal=INT "$xmrender" "$song" "$out/x.$format" --seconds 20000 2>/dev/null &
  pid=$!
  for _ in $(seq 600); do
    compgen -G "$out/x.$format.partial-*" >/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  compgen -G "$out/x.$format.partial-*" >/dev/null || fail "interrupt .$format: no temporary file"
  kill -INT $pid
  wait $pid
  rc=$?
  [ $rc -eq 130 ] || fail "interrupted .$format render exits $rc, not 130"
  if compgen -G "$out/x.*" >/dev/null; then
    fail "an interrupted .$format render left $(ls "$out"/x.*)"
    rm -f "$out"/x.*
  fi
done

# Gain: 0 dB is the plain render; a loud gain clips, and the gain the report names does not.
"$xmrender" "$song" "$out/plain.wav" --seconds 5 >"$out/plain.log" 2>/dev/null || fail "plain render"
"$xmrender" "$song" "$out/zero.wav" --seconds 5 --gain 0 >/dev/null 2>&1 || fail "--gain 0 render"
cmp -s "$out/plain.wav" "$out/zero.wav" || fail "--gain 0 changes the output"
grep -q "^xmrender: 0 of 441000 samples clipped$" "$out/plain.log" ||
  fail "plain render reports: $(cat "$out/plain.log")"
report=$("$xmrender" "$song" "$out/loud.wav" --seconds 5 --gain 40 2>/dev/null) || fail "loud render"
if [[ $report =~ ^xmrender:\ ([0-9]+)\ of\ 441000\ samples\ clipped\;\ --gain\ (-?[0-9.]+)\ would\ avoid\ it$ ]]; then
  suggested=${BASH_REMATCH[2]}
  [ "${BASH_REMATCH[1]}" -gt 0 ] || fail "loud render clipped nothing"
  again=$("$xmrender" "$song" "$out/fixed.wav" --seconds 5 --gain "$suggested" 2>/dev/null)
  [ "$again" = "xmrender: 0 of 441000 samples clipped" ] || fail "--gain $suggested: $again"
  louder=$(awk -v g="$suggested" 'BEGIN { printf "%.1f", g + 0.2 }')
  again=$("$xmrender" "$song" "$out/fixed.wav" --seconds 5 --gain "$louder" 2>/dev/null)
  grep -q "samples clipped;" <<<"$again" || fail "--gain $louder clips nothing: the named gain is not the largest"
  cmp -s "$out/plain.wav" "$out/loud.wav" && fail "--gain 40 changes nothing"
else
  fail "clip report: $report"
fi

"$xmrender" "$song" "$out/two-seconds.wav" --seconds 2 >/dev/null 2>&1 || fail "render"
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
"$xmrender" "$song" "$out/one-pass.wav" >/dev/null 2>&1 || fail "one pass"
size=$(stat -c %s "$out/one-pass.wav" 2>/dev/null || echo 0)
if [ "$size" -le 44 ] || [ "$size" -ge $((44 + 600 * 44100 * 4)) ] || [ $(((size - 44) % 4)) -ne 0 ]; then
  echo "FAIL one pass gives $size bytes"
  failures=$((failures + 1))
fi

# A pass that runs rows at speed 1 for a while (ri-li's jeu2.xm, from row 4 of its first
# pattern) lasts as long under both rule sets: the full rules move on to the next row within
# such a tick, and that row must not be taken for one played before.
speedy=/usr/share/games/ri-li/Ri-li/Sounds/jeu2.xm
if [ -f "$speedy" ]; then
  "$xmrender" "$speedy" "$out/pass-demo.wav" --rules demo >/dev/null 2>&1 || fail "pass, demo rules"
  "$xmrender" "$speedy" "$out/pass-full.wav" --rules full >/dev/null 2>&1 || fail "pass, full rules"
  demo=$(stat -c %s "$out/pass-demo.wav" 2>/dev/null || echo 0)
  full=$(stat -c %s "$out/pass-full.wav" 2>/dev/null || echo 0)
  [ "$demo" -gt $((44 + 60 * 44100 * 4)) ] && [ "$full" -eq "$demo" ] ||
    fail "one pass of $speedy: $demo bytes by the demo's rules, $full by the full rules"
  rm -f "$out"/pass-*.wav
else
  echo "skipped: $speedy is not installed (ri-li-data)"
fi
[ $failures -eq 0 ] && echo "xmrender command line: all checks passed"
exit $failures
