#!/usr/bin/env bash
# board-run over a zipped ROM set: the mini game read by the ROM set loader runs exactly as the
# mini game placed directly, and the loader's messages reach the user with status 2.
set -uo pipefail
run=$1
make_zip=$2
fail() { echo "board_run_zip_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_zip" "$work/mini.zip" || fail "status $? making the zip"
"$run" --zip "$work/mini.zip" --game mini --frames 120 --dump 100000 8 >"$work/zip" || fail "status $? for the zip"
"$run" --mini-game --frames 120 --dump 100000 8 >"$work/direct" || fail "status $? for the mini game"
cmp -s "$work/zip" "$work/direct" || fail "the zipped set ran differently"
grep -qx 'mem 00100000: 00 00 00 78 00 00 00 78' "$work/zip" || fail "counts: $(grep '^mem' "$work/zip")"

expect_message() {  # status 2 and this line on stderr
  local want=$1
  shift
  "$run" "$@" >/dev/null 2>"$work/err"
  local status=$?
  [ "$status" -eq 2 ] || fail "status $status for $*"
  grep -qxF "board-run: $want" "$work/err" || fail "for $*: $(cat "$work/err")"
}
printf 'PK\005\006 not really' >"$work/bad.zip"
expect_message "Couldn't read $work/bad.zip as a zip file." --zip "$work/bad.zip" --game mini
expect_message "Couldn't read $work/none.zip as a zip file." --zip "$work/none.zip" --game mini
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").close()' "$work/empty.zip"
expect_message "This isn't a complete Mini Game (test program) set, \"mini\". Not usable: mini_game.bin mini_game_textures.bin" \
  --zip "$work/empty.zip" --game mini

for bad in "--zip" "--zip $work/mini.zip --mini-game" "--zip $work/mini.zip --game nothing"; do
  # shellcheck disable=SC2086
  "$run" $bad >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "status $status for '$bad'"
done
echo "board_run_zip_test: ok"
