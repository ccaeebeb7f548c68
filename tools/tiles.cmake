# tile-run: frames of a synthetic tile RAM fixture through the tile line worker, written as the
# back, front, wide and select pictures.
qz3_program(tile-run
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/tile_run.cpp"
  DEPENDS qz3_tile_scenes qz3_scrolling_world)
