# The window's composition, the CRT colour pass and the screen filter's pixels.
qz3_add_benchmark(bench_compose
  SOURCES compose_bench.cpp
  DEPENDS qz3_display_compose_canvas)
