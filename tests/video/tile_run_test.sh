#!/usr/bin/env bash
# tile-run as reviewers use it: the five pictures of the stage fixture are PNGs that pngcheck
# accepts, of the sizes the tool prints, with something drawn in each; bad options end with 2.
set -uo pipefail
run=$1
fail() { echo "tile_run_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$run" "$work/out" --frames 4 >"$work/lines" || fail "status $?"
for picture in back:496x384 front:496x384 wide:1008x512 select:496x384 select_wide:1008x384; do
    name=${picture%%:*}
    size=${picture#*:}
    file="$work/out/$name.png"
    pngcheck -q "$file" || fail "pngcheck refuses $name.png"
    grep -q "^$name.png $size drawn [1-9][0-9]*\$" "$work/lines" || fail "$name.png: $(grep "^$name.png" "$work/lines")"
    [ "$(od -An -tx1 -j16 -N8 "$file" | tr -d ' \n')" = "$(printf '%08x%08x' "${size%x*}" "${size#*x}")" ] ||
        fail "$name.png is not $size"
done
"$run" "$work/other" --scene shapes --frames 1 --background 000000 >/dev/null || fail "status $? for a golden scene"

# The scrolling stage: one wide picture a frame; with the stage map the margins are the map's.
"$run" "$work/stage" --stage --frames 3 >"$work/stage_lines" || fail "status $? for --stage"
for frame in 0000 0001 0002; do
    pngcheck -q "$work/stage/stage_$frame.png" || fail "pngcheck refuses stage_$frame.png"
done
[ "$(grep -c ' left margin 100.0% right margin 100.0% as the map$' "$work/stage_lines")" = 3 ] ||
    fail "stage margins: $(cat "$work/stage_lines")"
"$run" "$work/no_map" --stage --no-stage-map --frames 2 >"$work/no_map_lines" || fail "status $? for --no-stage-map"
[ "$(grep -c ' as the map$' "$work/no_map_lines")" = 2 ] || fail "no-stage-map lines: $(cat "$work/no_map_lines")"

"$run" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no folder: not status 2"
"$run" "$work/x" --frames 0 >/dev/null 2>&1; [ $? -eq 2 ] || fail "--frames 0: not status 2"
"$run" "$work/x" --scene nothing >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown scene: not status 2"
"$run" --help | grep -q '^usage: tile-run' || fail "--help"
echo "tile_run_test: ok"
