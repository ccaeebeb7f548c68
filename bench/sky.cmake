# The sky: the layer shift between frames, the sky-lag step, and rebuilding the sky picture.
qz3_add_benchmark(bench_sky
  SOURCES sky_bench.cpp
  DEPENDS qz3_tile_scenes qz3_video)
