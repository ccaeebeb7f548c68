#!/bin/sh
# renderer_demo_test.sh RENDERER_DEMO: on Mesa's software Vulkan under a private X server,
# QZ3_3D=gpu draws the 3D on the GPU with its check passed and Auto leaves it to the CPU with its
# log line; both write their pictures, and the start marker is gone at quit.
set -e
run="$1"
in_xvfb="$(dirname "$0")/../support/run_in_xvfb.sh"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

gpu=$(QZ3_3D=gpu sh "$in_xvfb" "-screen 0 1280x1024x24" "$run" --out "$folder/gpu" 2>&1)
echo "$gpu"
echo "$gpu" | grep -q "the 3D on the GPU: started in "
echo "$gpu" | grep -q "against the CPU's: .*: the GPU's$"
echo "$gpu" | grep -q "renderer-demo: field (.*): the GPU's picture"

auto=$(sh "$in_xvfb" "-screen 0 1280x1024x24" "$run" --out "$folder/auto" 2>&1)
echo "$auto"
echo "$auto" | grep -q "draws on the CPU, so Auto uses the CPU's 3D (faster here)$"
echo "$auto" | grep -q "renderer-demo: field (.*): the CPU's picture"

for mode in gpu auto; do
    for scene in field golden; do
        pngcheck "$folder/$mode/$scene.png" | grep -q "OK: .*(512x384, 24-bit RGB"
    done
    if [ -e "$folder/$mode/gpu-start.crashed" ]; then
        echo "the $mode run left its start marker"
        exit 1
    fi
done
if "$run" --frames 0 --out "$folder" 2>/dev/null; then
    echo "renderer-demo --frames 0 was accepted"
    exit 1
fi
echo "renderer-demo: both ways drawn"
