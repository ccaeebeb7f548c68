# The in-between scene: fresh plans for 200 and 2,000 instances and the kept plan's replay.
qz3_add_benchmark(bench_interpolation
  SOURCES interpolation_bench.cpp
  DEPENDS qz3_video)
