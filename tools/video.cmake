# scene-dump: the scene a synthetic display list builds, summarised.
qz3_program(scene-dump
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/scene_dump.cpp"
  DEPENDS qz3_video_test_support)
