# raster-run: the CPU rasteriser drawing a synthetic scene into a PNG.
qz3_program(raster-run
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/raster_run.cpp"
  DEPENDS qz3_raster_scenes qz3_platform)

# motion-strip: the in-between pictures of a moving scene side by side in one PNG.
qz3_program(motion-strip
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/motion_strip.cpp"
  DEPENDS qz3_raster_scenes qz3_platform)

# gpu-check: the golden scenes drawn by the GPU renderer and the CPU rasteriser, side by side.
qz3_program(gpu-check
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/gpu_check.cpp"
  DEPENDS qz3_gpu_test_device qz3_raster_scenes)
