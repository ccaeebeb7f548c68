# watch-sim: a watched match through the in-process stand-in lobby, on the fake game or on boards.
qz3_program(watch-sim
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/watch_sim.cpp"
  DEPENDS qz3_spectate_boards)
