# host-run: the mini game's sound variant through the game host, headless, on both its threads.
qz3_program(host-run
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/host_run.cpp"
  DEPENDS qz3_app_test_support)
