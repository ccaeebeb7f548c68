# The worst frame of a rollback session on the mini game, dudodiiled: save, load and run apart.
qz3_add_benchmark(bench_netplay
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/netplay_bench.cpp"
  DEPENDS qz3_net qz3_mini_game)
