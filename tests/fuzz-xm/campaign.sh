#!/usr/bin/env bash
# campaign.sh TARGET SECONDS [BUILD_DIR]: a long fuzzing run by hand, on one core, with the
# same seeds, corpus and options as the bounded run of ctest's fuzz label. TARGET is a fuzz
# test's name (fuzz-xm, fuzz-xm-play, fuzz_dib, fuzz_png) or a short form: load, play, dib,
# png. The corpus keeps growing in BUILD_DIR/corpus/<test>; crash, timeout and out-of-memory
# inputs are kept in BUILD_DIR/findings/<test> and listed at the end, beside a log of each
# campaign. BUILD_DIR defaults to
# build/fuzz (configured with CC=clang CXX=clang++ -DQUILLO_FUZZ=ON).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=${1:?usage: campaign.sh TARGET SECONDS [BUILD_DIR]}
seconds=${2:?usage: campaign.sh TARGET SECONDS [BUILD_DIR]}
build=$(cd "${3:-$root/build/fuzz}" && pwd) || exit 1
case $target in
  load) target=fuzz-xm ;; play) target=fuzz-xm-play ;; dib) target=fuzz_dib ;; png) target=fuzz_png ;;
esac

cmake --build "$build" -j1 --target "$target" || exit 1
# The test's own command line, so that the campaign cannot drift from the CI run.
command=$(cd "$build" && ctest --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    if test["name"] == sys.argv[1] and "command" in test:
        print("\0".join(test["command"]))
        break
' "$target" | tr '\0' '\n')
[ -n "$command" ] || { echo "campaign.sh: no fuzz test named $target in $build" >&2; exit 1; }
mapfile -t argv <<<"$command"
# The image targets' corpora are seeded by a test of their own.
if [[ $target == fuzz_dib || $target == fuzz_png ]]; then
  cmake --build "$build" -j1 --target fuzz_image_seeds && (cd "$build" && ctest -R '^fuzz_image_seeds$' -Q)
fi

findings=$build/findings/$target
mkdir -p "$findings"
log=$build/findings/$target.campaign-$(date +%Y%m%d-%H%M%S).log
echo "campaign: $target for $seconds s, log in $log"
FUZZ_SECONDS=$seconds "${argv[@]}" 2>&1 | tee "$log" | grep -E 'INITED|DONE|ERROR|SUMMARY|stat::'
echo "=== findings in $findings:"
ls -l "$findings" | tail -n +2
[ -z "$(ls -A "$findings")" ]
