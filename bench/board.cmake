# Board frames per second on the mini game, interpreted and dudodiiled.
qz3_add_benchmark(bench_board
  SOURCES board_bench.cpp
  DEPENDS qz3_mini_game)

# Save states on the mini game: delta and whole saves, loads of the same and of another session.
qz3_add_benchmark(bench_board_state
  SOURCES board_state_bench.cpp
  DEPENDS qz3_mini_game)

# The ROM set loader on a full-size synthetic set: load time and peak memory.
qz3_add_benchmark(bench_rom_set
  SOURCES rom_set_bench.cpp
  DEPENDS qz3_rom_sets)

# Netplay's worst case on the mini game, dudodiiled: a rollback of 7 frames with a delta save after
# each, and the current frame, against one frame of real time.
qz3_add_benchmark(bench_board_rollback
  SOURCES board_rollback_bench.cpp
  DEPENDS qz3_mini_game)

# Input scripts: a script of 200,000 holds read from its file, and played frame by frame.
qz3_add_benchmark(bench_input_script
  SOURCES input_script_bench.cpp
  DEPENDS qz3_board)
