#!/bin/sh
# run.sh FUZZER CORPUS SECONDS MAX_LEN SEEDER [SEED...]: a bounded fuzzing run on a corpus
# that persists between runs. On first use the corpus is made from SEEDER's files and copies
# of the files the SEED patterns match (quoted globs such as '/usr/share/x/*.xm', expanded
# here; a pattern matching nothing is skipped). Crashes land in findings/<corpus name>
# beside the corpora's folder. FUZZ_SECONDS overrides SECONDS; FUZZ_EXTRA adds libFuzzer
# options.
#
# A failure ends with "fuzz finding:" lines (the sanitizer's verdict and the input, base64,
# when it is small), so that the end of a long CI log still says what was found.
set -e
fuzzer=$1 corpus=$2 seconds=${FUZZ_SECONDS:-$3} maxlen=$4 seeder=$5
shift 5
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus.new"
  "$seeder" "$corpus.new"
  for pattern in "$@"; do
    # shellcheck disable=SC2086
    for seed in $pattern; do
      if [ -f "$seed" ]; then cp "$seed" "$corpus.new/"; fi
    done
  done
  mv "$corpus.new" "$corpus"
fi
name=$(basename "$corpus")
findings=$(dirname "$(dirname "$corpus")")/findings/$name
mkdir -p "$findings"
log=$findings/last-run.log
# No single allocation of the code under test may approach the memory of a small machine: the
# largest legitimate ones are a 256 MB picture and a 64 MB song. A bigger one is a finding.
marker=$findings/.run-start
touch "$marker"
set +e
# shellcheck disable=SC2086
"$fuzzer" -max_total_time="$seconds" -max_len="$maxlen" -timeout=25 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$findings/" $FUZZ_EXTRA \
  "$corpus" >"$log" 2>&1
rc=$?
set -e
# The progress lines are many and say little; the start and the end say what happened.
head -n 12 "$log"
echo "[...]"
tail -n 80 "$log"
if [ "$rc" -ne 0 ]; then
  verdict=$(grep -m1 -E '^SUMMARY:|ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error' "$log" \
    || echo "exit code $rc")
  echo "fuzz finding: $name: $verdict"
  # Only what this run found; earlier findings stay in the folder.
  find "$findings" -type f -newer "$marker" ! -name last-run.log | sort | while read -r input; do
    bytes=$(wc -c <"$input")
    if [ "$bytes" -le 2048 ]; then
      echo "fuzz finding: $name: $(basename "$input") ($bytes bytes) base64 $(base64 -w0 "$input")"
    else
      echo "fuzz finding: $name: $(basename "$input") ($bytes bytes, kept in $findings)"
    fi
  done
fi
exit "$rc"
