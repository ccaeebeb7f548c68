#!/usr/bin/env bash
# mini-game-zip as the end-to-end scripts use it: the plain set and every variant (--sound,
# --select, --match, --stage), each variant's files in a folder of their own, each with the
# CRC-32 its descriptor lists (so that the ROM set loader takes them); a bad command line ends
# with 2.
set -uo pipefail
make_zip=$1
fail() { echo "mini_game_zip_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

listing() {  # name and CRC-32 of every member, sorted
  /usr/bin/python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    z.testzip()
    for i in sorted(z.infolist(), key=lambda i: i.filename):
        print(i.filename, "%08X" % i.CRC, i.compress_type)' "$1"
}

"$make_zip" "$work/mini.zip" || fail "status $? for the plain set"
[ "$(listing "$work/mini.zip")" = "mini/mini_game.bin 4D494E31 8
mini/mini_game_textures.bin 4D494E32 8" ] || fail "the plain set: $(listing "$work/mini.zip")"

"$make_zip" --sound "$work/minisnd.zip" || fail "status $? for the sound variant"
[ "$(listing "$work/minisnd.zip")" = "minisnd/mini_game_sound.bin 4D494E33 8
minisnd/mini_game_textures.bin 4D494E32 8
minisnd/sound_board_driver.bin 4D494E34 8" ] || fail "the sound variant: $(listing "$work/minisnd.zip")"

"$make_zip" --select "$work/select.zip" || fail "status $? for the select variant"
[ "$(listing "$work/select.zip")" = "$(listing "$work/minisnd.zip")" ] || fail "the select variant: $(listing "$work/select.zip")"

"$make_zip" --match "$work/minimatch.zip" || fail "status $? for the match variant"
[ "$(listing "$work/minimatch.zip")" = "minimatch/mini_game_match.bin 4D494E35 8
minimatch/mini_game_textures.bin 4D494E32 8
minimatch/sound_board_driver.bin 4D494E34 8" ] || fail "the match variant: $(listing "$work/minimatch.zip")"

"$make_zip" --stage "$work/ministage.zip" || fail "status $? for the stage variant"
[ "$(listing "$work/ministage.zip")" = "ministage/mini_game_stage.bin 4D494E36 8
ministage/mini_game_textures.bin 4D494E32 8
ministage/sound_board_driver.bin 4D494E34 8" ] || fail "the stage variant: $(listing "$work/ministage.zip")"

for bad in "" "--sound" "--stage" "--loud $work/x.zip" "--match --stage $work/x.zip" "$work/a.zip $work/b.zip" "--sound $work/a.zip $work/b.zip"; do
  # shellcheck disable=SC2086
  "$make_zip" $bad >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "status $status for '$bad'"
done
echo "mini_game_zip_test: ok"
