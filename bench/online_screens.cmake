# The online waiting screens: their markup built, and built and laid out by the menu engine.
qz3_add_benchmark(bench_online_waiting_screens
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/online_waiting_screens_bench.cpp"
  DEPENDS qz3_online_menu qz3_online_screens_test_support qz3_menu)
target_compile_definitions(bench_online_waiting_screens PRIVATE QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(bench_online_waiting_screens assets)
