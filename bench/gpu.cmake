# The GPU renderer's frame and read-back beside the CPU rasteriser's frame (run under an X server).
qz3_add_benchmark(bench_gpu
  SOURCES gpu_bench.cpp
  DEPENDS qz3_gpu_test_device qz3_raster_scenes)
