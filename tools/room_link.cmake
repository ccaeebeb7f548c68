# stun-probe: the room link's public and relayed addresses from a STUN or TURN server.
qz3_program(stun-probe SOURCES "${CMAKE_CURRENT_LIST_DIR}/stun_probe.cpp" DEPENDS qz3_net)
