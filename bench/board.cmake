# Board frames per second on the mini game, interpreted.
qz3_add_benchmark(bench_board
  SOURCES board_bench.cpp
  DEPENDS qz3_mini_game)
