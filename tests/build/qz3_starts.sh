#!/usr/bin/env bash
# The program starts: --help prints the usage text and ends with 0; a run that would need the
# game says that it cannot run one yet instead of pretending to.
set -u
qz3=$1
out=$("$qz3" --help)
[ $? -eq 0 ] || { echo "FAIL: --help did not end with 0"; exit 1; }
echo "$out" | head -n 1 | grep -qF "usage: qz3 [qz3.zip] [--arcade]" || { echo "FAIL: usage: $out"; exit 1; }
err=$("$qz3" qz3.zip 2>&1 >/dev/null)
status=$?
[ $status -ne 0 ] || { echo "FAIL: a game run ended with 0"; exit 1; }
echo "$err" | grep -q "cannot run a game" || { echo "FAIL: message: $err"; exit 1; }
exit 0
