# A probe of the process front end for tests: the running-copy claim and the hand-off of a link
# between two real processes, and starting itself again.
qz3_program(front-probe SOURCES "${CMAKE_CURRENT_LIST_DIR}/front_probe.cpp" DEPENDS qz3_app)
