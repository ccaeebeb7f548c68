# The Zavid 2 room screen with a long line: its markup, and the markup laid out by the menu.
qz3_add_benchmark(bench_online_room2_screen
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/online_room2_screen_bench.cpp"
  DEPENDS qz3_online_menu qz3_board)
target_compile_definitions(bench_online_room2_screen PRIVATE QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(bench_online_room2_screen assets)
