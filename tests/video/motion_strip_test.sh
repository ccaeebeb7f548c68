#!/bin/sh
# motion_strip_test.sh MOTION_STRIP: the strip of in-between pictures of a moving scene, at two
# lengths and two antialiasing factors; the tool itself checks that t = 0 and t = 1 draw the two
# frames and that every picture between differs from both.
set -e
run="$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$run" --out "$folder/strip.png"
pngcheck "$folder/strip.png" | grep -q "OK: .*(2576x384, 24-bit RGB"
"$run" --pictures 3 --factor 2 --out "$folder/strip.png"
pngcheck "$folder/strip.png" | grep -q "OK: .*(1544x384, 24-bit RGB"

for bad in "--pictures 1" "--factor 4" "--nothing"; do
    if "$run" $bad --out "$folder/bad.png" 2>/dev/null; then
        echo "motion-strip $bad was accepted"
        exit 1
    fi
done
echo "motion-strip: the strips are smooth"
