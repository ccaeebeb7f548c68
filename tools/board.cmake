# board-run: the board on the interpreter, from the mini game or from raw region images.
qz3_program(board-run
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/board_run.cpp"
  DEPENDS qz3_board qz3_mini_game qz3_ppc_machine)
# state-diff: where two save states with their section indexes differ, section by section.
qz3_program(state-diff
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/state_diff.cpp"
  DEPENDS qz3_board)
