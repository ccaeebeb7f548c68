# netplay-peer: one side of a real match of the netplay game over UDP, for the two-process test.
qz3_program(netplay-peer
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/netplay_peer.cpp"
  DEPENDS qz3_net qz3_netplay_game)
