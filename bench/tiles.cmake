# The 2D layers: a frame of four layers, a line queued on the line worker, the select screen.
qz3_add_benchmark(bench_tiles
  SOURCES tiles_bench.cpp
  DEPENDS qz3_tile_scenes)
