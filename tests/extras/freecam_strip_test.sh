#!/bin/sh
# freecam_strip_test.sh FREECAM_STRIP: a path around a synthetic fight drawn as eight pictures, and
# path files that do not read: the reader's reason is printed and the tool ends with 1.
set -e
run="$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

cat > "$folder/path.txt" <<'PATH'
# from the game's camera round the fighters and away
aim 200
key 0 game lookat game
key 60 rel 1800 -30 500 lookat fighters
orbit +0 +180 through 150 radius 1200 height 900
key 300 pos 2500 1500 -1500 lookat fighters
at 10 on
PATH
"$run" "$folder/path.txt" "$folder/strip.png" > "$folder/out.txt"
pngcheck "$folder/strip.png" | grep -q "OK: .*(2060x772, 24-bit RGB"
grep -q "^the path: 3 keys, 1 orbits, 1 events$" "$folder/out.txt"
test "$(grep -c '^clock .*: moved, around the fighters' "$folder/out.txt")" = 8
# The first picture is the game's own camera; mid-orbit the camera is on the far side, closer.
grep -q "^clock 0.0: moved, around the fighters 3[0-9][0-9][0-9] 0.0 " "$folder/out.txt"
grep -q "^clock 214.3: moved, around the fighters 12[0-9][0-9] 11[0-9].[0-9] " "$folder/out.txt"

printf 'key 0 game lookat game\naim 1\n\n# four\nzoom 3\n' > "$folder/bad.txt"
status=0
"$run" "$folder/bad.txt" "$folder/bad.png" 2> "$folder/err.txt" || status=$?
test "$status" = 1
grep -qx "freecam-strip: $folder/bad.txt line 5: not understood" "$folder/err.txt"
test ! -e "$folder/bad.png"

status=0
"$run" "$folder/none.txt" "$folder/bad.png" 2> "$folder/err.txt" || status=$?
test "$status" = 1
grep -qx "freecam-strip: can't open $folder/none.txt" "$folder/err.txt"
echo "freecam-strip: the strip follows the path; bad files are refused"
