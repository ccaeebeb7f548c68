#!/bin/sh
# run_fuzz.sh FUZZER SECONDS INPUT_TIMEOUT MEMORY_MB [SEED_FOLDER...]: a bounded fuzzing run from
# the seed folders and from the seeds the target writes itself into QZ3_FUZZ_SEEDS; new inputs
# go to a scratch folder, never into the source tree.
set -e
fuzzer=$1
seconds=$2
input_timeout=$3
memory_mb=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
QZ3_FUZZ_SEEDS="$scratch" "$fuzzer" -max_total_time="$seconds" -timeout="$input_timeout" \
  -rss_limit_mb="$memory_mb" -print_final_stats=1 "$scratch" "$@"
