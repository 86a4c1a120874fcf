#!/bin/sh
# run.sh FUZZER SEEDER CORPUS SECONDS: a fresh corpus from the seeder and one small real
# module when installed, then a bounded fuzzing run.
set -e
fuzzer=$1 seeder=$2 corpus=$3 seconds=$4
rm -rf "$corpus"
mkdir -p "$corpus"
"$seeder" "$corpus"
if [ -f /usr/share/games/vodovod/walk.xm ]; then cp /usr/share/games/vodovod/walk.xm "$corpus/"; fi
exec "$fuzzer" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
