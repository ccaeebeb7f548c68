# The CPU rasteriser's frames at render scales and triangle counts, and its resolve.
qz3_add_benchmark(bench_raster
  SOURCES raster_bench.cpp
  DEPENDS qz3_raster_scenes)
