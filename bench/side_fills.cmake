# The picture drawer's 2D step without a renderer: the letterbox decision, the side bands, the
# wide buffer and the select screen's fill.
qz3_add_benchmark(bench_side_fills
  SOURCES side_fills_bench.cpp
  DEPENDS qz3_display)
