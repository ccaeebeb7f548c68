#!/usr/bin/env bash
# The program starts: --help prints the usage text and ends with 0; a run on a file that is no
# ROM set ends with 1 and says in its log why the game could not be loaded.
set -u
qz3=$1
out=$("$qz3" --help)
[ $? -eq 0 ] || { echo "FAIL: --help did not end with 0"; exit 1; }
echo "$out" | head -n 1 | grep -qF "usage: qz3 [qz3.zip] [--arcade]" || { echo "FAIL: usage: $out"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: > "$dir/qz3.zip"
QZ3_DATA="$dir/data" QZ3_HIDDEN=1 "$qz3" "$dir/qz3.zip" 2>/dev/null >/dev/null
status=$?
[ $status -eq 1 ] || { echo "FAIL: a run on an empty zip ended with $status, not 1"; exit 1; }
err=$(cat "$dir/data/log.txt")
echo "$err" | grep -qF "Couldn't read $dir/qz3.zip as a zip file." || { echo "FAIL: message: $err"; exit 1; }
exit 0
