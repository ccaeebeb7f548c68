#!/usr/bin/env bash
# board-run's options: raw region images run as the mini game does, only the frame lines without
# --dump, status 2 for every bad command line, and the usage text.
set -uo pipefail
run=$1
fixtures=$2
fail() { echo "board_run_options_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same program from raw region images gives the same RAM, frame by frame.
"$run" --mini-game --frames 60 >"$work/mini" || fail "status $? for the mini game"
"$run" --rom fixed 700000 "$fixtures/mini_game.bin" --rom video 0 "$fixtures/mini_game_textures.bin" \
  --frames 60 >"$work/raw" || fail "status $? for raw images"
cmp -s "$work/mini" "$work/raw" || fail "raw images ran differently"

# Without --dump only the frame lines.
out=$("$run" --mini-game --frames 3)
[ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "extra lines without --dump: $out"

for bad in "" "--bogus" "--frames" "--frames x --mini-game" "--mini-game --rom fixed 0 $fixtures/mini_game.bin" \
           "--rom nowhere 0 $fixtures/mini_game.bin" "--rom fixed 7FFFFF $fixtures/mini_game.bin" \
           "--rom fixed 0 /no/such/file" "--game qz4 --rom fixed 0 $fixtures/mini_game.bin" "--mini-game --dump 100000"; do
  # shellcheck disable=SC2086
  "$run" $bad >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "status $status for '$bad'"
done
"$run" --help | grep -q '^usage: board-run' || fail "no usage text"
echo "board_run_options_test: ok"
