# The room browser's screen markup, made for every frame while the page is drawn.
qz3_add_benchmark(bench_room_browser
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/room_browser_bench.cpp"
  DEPENDS qz3_online_menu qz3_board)
