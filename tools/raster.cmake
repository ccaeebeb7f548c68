# raster-run: the CPU rasteriser drawing a synthetic scene into a PNG.
qz3_program(raster-run
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/raster_run.cpp"
  DEPENDS qz3_raster_scenes qz3_platform)
