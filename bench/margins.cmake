# The widescreen margins: steady scrolling with margins on all four layers, and the layers'
# registration when every frame's picture is new.
qz3_add_benchmark(bench_margins
  SOURCES margins_bench.cpp
  DEPENDS qz3_tile_scenes)
