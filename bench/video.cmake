# The scene build on synthetic frames: warm builds, a cold decode, and an empty row-pool run.
qz3_add_benchmark(bench_video
  SOURCES scene_builder_bench.cpp
  DEPENDS qz3_video_test_support)
