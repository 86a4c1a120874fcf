#!/usr/bin/env bash
# xmrender on hostile input paths, one table row each: a clear one-line error, a non-zero
# exit within a few seconds, and no WAV file left behind.
#   xmrender_hostile.sh XMRENDER MAKE_HOSTILE
set -u
xmrender=$1
make_hostile=$2
work=$(mktemp -d /tmp/quillo-xmrender-hostile.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Writable by nobody, who runs the unreadable row.
chmod 0777 "$work"
failures=0

# case | how xmrender is run | part of the expected message
table="directory   | plain  | it is a directory
unreadable  | nobody | Permission denied
fifo        | plain  | is not a regular file
empty       | plain  | the file ends too early
sparse2GB   | plain  | larger than the 64 MB
symlinkLoop | plain  | Too many levels of symbolic links"

while IFS='|' read -r name how message; do
  name=$(echo $name) how=$(echo $how) message=$(echo "$message" | sed 's/^ *//')
  input=$work/$name.xm wav=$work/$name.wav
  "$make_hostile" "$name" xm "$input" || { echo "FAIL $name: cannot make the input"; failures=$((failures + 1)); continue; }
  run=()
  if [ "$how" = nobody ] && [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null || ! setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
      echo "SKIP $name: cannot run as nobody, and root reads any file"
      continue
    fi
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  start=$(date +%s%N)
  text=$(timeout 10 "${run[@]}" "$xmrender" "$input" "$wav" 2>&1 >/dev/null)
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  lines=$(printf '%s\n' "$text" | wc -l)
  verdict=ok
  if [ $rc -eq 0 ] || [ $rc -eq 124 ] || [ $rc -ge 128 ]; then verdict="exit $rc"
  elif [ "$lines" -ne 1 ]; then verdict="$lines lines"
  elif ! grep -qF -- "$message" <<<"$text"; then verdict="message"
  elif [ -e "$wav" ]; then verdict="WAV left behind"
  elif [ "$ms" -gt 5000 ]; then verdict="took $ms ms"
  fi
  printf '%-12s exit %-3s %5d ms  %-4s %s\n' "$name" "$rc" "$ms" "$verdict" "$text"
  [ "$verdict" = ok ] || failures=$((failures + 1))
done <<<"$table"

echo "$failures failed"
[ "$failures" -eq 0 ]
