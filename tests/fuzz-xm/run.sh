#!/bin/sh
# run.sh FUZZER CORPUS SECONDS MAX_LEN SEEDER [SEED...]: a bounded fuzzing run on a corpus
# that persists between runs. On first use the corpus is made from SEEDER's files and copies
# of the files the SEED patterns match (quoted globs such as '/usr/share/x/*.xm', expanded
# here; a pattern matching nothing is skipped). Crashes land in findings/<corpus name>
# beside the corpora's folder. FUZZ_SECONDS overrides SECONDS; FUZZ_EXTRA adds libFuzzer
# options.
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
findings=$(dirname "$(dirname "$corpus")")/findings/$(basename "$corpus")
mkdir -p "$findings"
# shellcheck disable=SC2086
exec "$fuzzer" -max_total_time="$seconds" -max_len="$maxlen" -timeout=25 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" $FUZZ_EXTRA "$corpus"
