#!/bin/sh
# run_json_fuzz.sh FUZZER CORPUS SECONDS: a bounded fuzzing run; new inputs go to a scratch
# folder, never into the source tree.
set -e
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$1" -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$scratch" "$2/valid" "$2/invalid"
