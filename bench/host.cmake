# The game host on the mini game's sound variant: frames a second with and without the game
# thread, and the display side's copy of a frame.
qz3_add_benchmark(bench_host
  SOURCES host_bench.cpp
  DEPENDS qz3_app_test_support)
