#!/usr/bin/env bash
# The program starts: --help prints the usage text and ends with 0; a run that would need the
# game says in its log that it cannot run one yet instead of pretending to.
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
[ $status -ne 0 ] || { echo "FAIL: a game run ended with 0"; exit 1; }
err=$(cat "$dir/data/log.txt")
echo "$err" | grep -q "cannot run a game" || { echo "FAIL: message: $err"; exit 1; }
exit 0
