# Spectating on the mini game: snapshot jobs and their reading, the match thread's share of
# snapshots, and the watcher's fast-forward.
qz3_add_benchmark(bench_spectate
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/spectate_bench.cpp"
  DEPENDS qz3_net qz3_mini_game)
