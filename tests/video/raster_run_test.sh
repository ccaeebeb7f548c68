#!/bin/sh
# raster_run_test.sh RASTER_RUN: the golden scene and a field of triangles drawn to PNG files at
# render scales and antialiasing factors, each checked by pngcheck at the picture's size, and
# the tool's refusals.
set -e
run="$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

check() {  # scene scale factor aspect width height
    out=$("$run" --scene "$1" --scale "$2" --factor "$3" --aspect "$4" --triangles 3000 --out "$folder/picture.png")
    echo "$out"
    echo "$out" | grep -q "picture $5 x $6, factor $3"
    pngcheck "$folder/picture.png" | grep -q "OK: .*($5x$6, 24-bit RGB"
}
check golden 1 1 4:3 512 384
check golden 2 2 16:9 1364 768
check field 1 3 21:9 896 384
check golden 3 1 4:3 1536 1152

for bad in "--scale 0" "--factor 4" "--scene none" "--aspect 16" "--frames x" "--nothing"; do
    if "$run" $bad --out "$folder/bad.png" 2>/dev/null; then
        echo "raster-run $bad was accepted"
        exit 1
    fi
done
if "$run" 2>/dev/null; then
    echo "raster-run without --out was accepted"
    exit 1
fi
echo "raster-run: all pictures made"
