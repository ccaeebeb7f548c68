#!/usr/bin/env bash
# With everything in place, the set-up script fetches and builds nothing.
set -u
root=$1 deps=$2
out=$(QZ3_DEPS_PREFIX="$deps" "$root/tools/setup" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "FAIL: setup exited with $status"; exit 1; }
if echo "$out" | grep -E 'installing|fetching|building|reading'; then
  echo "FAIL: a second run did work"
  exit 1
fi
for line in "Debian packages: all present" "SDL3: libsdl3" "sljit: from pcre2" "fonts: @expo-google-fonts/barlow-condensed"; do
  echo "$out" | grep -qF "$line" || { echo "FAIL: no line '$line'"; exit 1; }
done
exit 0
