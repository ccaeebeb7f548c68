#!/bin/sh
# scene_dump_test.sh SCENE_DUMP: the tool's summary of its standard frame and of a small one,
# and its refusals.
set -e
dump="$1"
out=$("$dump")
echo "$out"
echo "$out" | grep -q '^scene [0-9]*: 2 viewports from 10002 nodes$'
echo "$out" | grep -q '^viewport 0: priority 0, 496x384 at 0,0 (full screen), frustum x -1..1 y -1..1, camera matrix 1, 500 instances, 2000 meshes, 40000 triangles$'
echo "$out" | grep -q '^total: 2 viewports, 1000 instances of 60 models, 4000 meshes, 80000 triangles$'
echo "$out" | grep -q '^caches: 30 fixed, 30 watched; '

out=$("$dump" --objects 3 --depth 2 --viewports 3 --models 4 --polygons 8)
echo "$out"
echo "$out" | grep -q '^total: 3 viewports, 3 instances of 3 models, 3 meshes, 48 triangles$'

for bad in "--objects" "--objects 0" "--depth x" "--nothing 1" "--objects 50000"; do
    if "$dump" $bad 2>/dev/null; then
        echo "scene-dump $bad was accepted"
        exit 1
    fi
done
