#!/usr/bin/env bash
# The demo's rules never change a sample: xmrender --rules demo must write exactly the files
# recorded in demo-rules.sha256 (one pass and 60 s of every XM of the test packages and of the
# demo's own song). A package whose installed version differs from the recorded one is
# skipped with a line, since its modules may have changed; the demo's song must be the
# recorded file, or the comparison would say nothing.
#   demo_rules_identity.sh XMRENDER DATA_DIR
set -u
xmrender=$1
data=$2
table=$(dirname "$0")/demo-rules.sha256
work=$(mktemp -d /tmp/quillo-identity.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0 checked=0 skipped=0

declare -A recorded_version
while read -r _ kind name version; do
  [ "$kind" = package ] && recorded_version[$name]=$version
done < <(grep '^# package ' "$table")

song_hash=$(sed -n 's/^# song ZidiDizev.XM //p' "$table")
if [ "$(sha256sum <"$data/ZidiDizev.XM" | cut -d' ' -f1)" != "$song_hash" ]; then
  echo "FAIL the demo's song $data/ZidiDizev.XM is not the recorded one"
  failures=$((failures + 1))
fi

while read -r hash mode file; do
  case "$hash" in '#'* | '') continue ;; esac
  path=$file
  if [ "$file" = ZidiDizev.XM ]; then
    path=$data/ZidiDizev.XM
  else
    package=$(dpkg-query -S "$file" 2>/dev/null | cut -d: -f1)
    installed=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)
    if [ -z "$package" ] || [ "$installed" != "${recorded_version[$package]:-}" ]; then
      echo "skip $file: package ${package:-missing} ${installed:-not installed}, recorded ${recorded_version[$package]:-?}"
      skipped=$((skipped + 1))
      continue
    fi
  fi
  args=()
  [ "$mode" = 60 ] && args=(--seconds 60)
  if ! "$xmrender" "$path" "$work/out.wav" --rules demo "${args[@]}" >/dev/null 2>"$work/err"; then
    echo "FAIL $file ($mode): xmrender failed: $(cat "$work/err")"
    failures=$((failures + 1))
    continue
  fi
  got=$(sha256sum <"$work/out.wav" | cut -d' ' -f1)
  if [ "$got" != "$hash" ]; then
    echo "FAIL $file ($mode): $got, recorded $hash"
    failures=$((failures + 1))
  fi
  checked=$((checked + 1))
done <"$table"

echo "demo rules: $checked renders checked, $skipped skipped, $failures failed"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
