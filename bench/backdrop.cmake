# The backdrop map: the check's full search over a 2048 x 64 map (found and not found), and the
# first frame on a 2048 x 256 map that no screen row matches (every row searches the whole map).
qz3_add_benchmark(bench_backdrop
  SOURCES backdrop_bench.cpp
  DEPENDS qz3_scrolling_world)
