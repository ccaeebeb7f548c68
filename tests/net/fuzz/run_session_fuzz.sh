#!/bin/sh
# run_session_fuzz.sh FUZZER SECONDS: a bounded fuzzing run from the seeds the target writes
# itself; new inputs go to a scratch folder, never into the source tree.
set -e
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
QZ3_FUZZ_SEEDS="$scratch" "$1" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$scratch"
