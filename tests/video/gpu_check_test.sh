#!/bin/sh
# gpu_check_test.sh GPU_CHECK: gpu-check under a private X server writes its six side-by-side
# pictures at twice the asked width, finds them within the limits, and refuses a bad command line.
set -e
run="$1"
in_xvfb="$(dirname "$0")/../support/run_in_xvfb.sh"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

out=$(sh "$in_xvfb" "-screen 0 1920x1080x24" "$run" --out "$folder" --width 248 --height 192)
echo "$out"
echo "$out" | grep -q "gpu-check: every picture within the limits"
for scene in golden field; do
    for factor in 1 2 3; do
        pngcheck "$folder/${scene}_factor$factor.png" | grep -q "OK: .*(500x192, 24-bit RGB"
    done
done
for bad in "--width 3" "--height x" "--nothing 1"; do
    if "$run" $bad --out "$folder" 2>/dev/null; then
        echo "gpu-check $bad was accepted"
        exit 1
    fi
done
if "$run" 2>/dev/null; then
    echo "gpu-check without --out was accepted"
    exit 1
fi
echo "gpu-check: all pictures made"
