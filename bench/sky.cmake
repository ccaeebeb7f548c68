# The sky: the layer shift between frames, the sky-lag step, the sky picture rebuilt and kept,
# and the rows past the screen.
qz3_add_benchmark(bench_sky
  SOURCES sky_bench.cpp
  DEPENDS qz3_sky_world)
