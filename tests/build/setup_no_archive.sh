#!/usr/bin/env bash
# With the archive unreachable, the set-up script says so, fails, and leaves no half-built
# prefix behind.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Types: deb\nURIs: http://127.0.0.1:9/debian\nSuites: bookworm\nComponents: main\n' > "$work/unreachable.sources"
out=$(QZ3_DEPS_PREFIX="$work/deps" QZ3_APT_SOURCES="$work/unreachable.sources" "$root/tools/setup" 2>&1)
status=$?
echo "$out"
[ $status -ne 0 ] || { echo "FAIL: setup succeeded without an archive"; exit 1; }
echo "$out" | grep -qF "setup: error: cannot reach the Debian archive at http://127.0.0.1:9/debian" \
  || { echo "FAIL: no clear message"; exit 1; }
left=$(find "$work/deps" -mindepth 1 -maxdepth 1 ! -name .apt)
[ -z "$left" ] || { echo "FAIL: left behind: $left"; exit 1; }
exit 0
