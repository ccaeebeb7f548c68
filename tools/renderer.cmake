# renderer-demo: the renderer choice of the start-up and a few scenes drawn through the GPU path
# or on the CPU, as PNGs of what the window shows.
qz3_program(renderer-demo
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/renderer_demo.cpp"
  DEPENDS qz3_display qz3_net qz3_raster_scenes)
