#!/usr/bin/env bash
# campaign.sh TARGET SECONDS [BUILD_DIR]: a long fuzzing run by hand, on one core, with the
# same seeds, corpus and options as the bounded run of ctest's fuzz label. TARGET is a fuzz
# test's name (fuzz-xm, fuzz-xm-play, fuzz_dib, fuzz_png) or a short form: load, play, dib,
# png. The corpus keeps growing in BUILD_DIR/corpus/<test>; crash, timeout and out-of-memory
# inputs are kept in BUILD_DIR/findings/<test> and listed at the end, beside a log of each
# campaign. BUILD_DIR defaults to build/fuzz (configured with CC=clang CXX=clang++
# -DQUILLO_FUZZ=ON). For png, a build configured with -DQUILLO_FUZZ_LIBPNG_SOURCE=DIR (a libpng
# source tree, such as build/libpng-source/VERSION) fuzzes libpng's own code too, which the
# default build cannot see into.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=${1:?usage: campaign.sh TARGET SECONDS [BUILD_DIR]}
seconds=${2:?usage: campaign.sh TARGET SECONDS [BUILD_DIR]}
build=$(cd "${3:-$root/build/fuzz}" && pwd) || exit 1
case $target in
  load) target=fuzz-xm ;; play) target=fuzz-xm-play ;; dib) target=fuzz_dib ;; png) target=fuzz_png ;;
esac

cmake --build "$build" -j1 --target "$target" || exit 1
# The test's own command line, so that the campaign cannot drift from the CI run. Its words
# are quoted as ctest prints them, and the paths are this build's own.
command=$(cd "$build" && ctest -N -V -R "^$target\$" | sed -n 's/^[0-9]*: Test command: //p' | grep run.sh)
[ -n "$command" ] || { echo "campaign.sh: no fuzz test named $target in $build" >&2; exit 1; }
eval "argv=($command)"
# The image targets' corpora are seeded by a test of their own.
if [[ $target == fuzz_dib || $target == fuzz_png ]]; then
  cmake --build "$build" -j1 --target fuzz_image_seeds && (cd "$build" && ctest -R '^fuzz_image_seeds$' -Q)
fi

findings=$build/findings/$target
mkdir -p "$findings"
log=$build/findings/$target.campaign-$(date +%Y%m%d-%H%M%S).log
echo "campaign: $target for $seconds s, log in $log"
# run.sh keeps the fuzzer's whole output in last-run.log and prints its start and end when
# done; the campaign follows that file meanwhile, so its progress shows.
rm -f "$findings/last-run.log"
FUZZ_SECONDS=$seconds "${argv[@]}" >"$log.end" 2>&1 &
pid=$!
tail -F --pid=$pid "$findings/last-run.log" 2>/dev/null | grep --line-buffered -E 'INITED|pulse|DONE|ERROR|SUMMARY|stat::'
wait "$pid"
rc=$?
cat "$findings/last-run.log" "$log.end" >"$log" && rm -f "$log.end"
grep '^fuzz finding:' "$log"
echo "=== findings in $findings:"
find "$findings" -type f ! -name last-run.log ! -name .run-start | sort
exit "$rc"
