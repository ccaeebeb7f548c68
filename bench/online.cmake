# The online driver's own work in each frame of a match, apart from the session.
qz3_add_benchmark(bench_online_match_step
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/online_match_step_bench.cpp"
  DEPENDS qz3_online qz3_board)
