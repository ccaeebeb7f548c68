# Probes of the online code for tests and reviewers.
qz3_program(http-probe SOURCES "${CMAKE_CURRENT_LIST_DIR}/http_probe.cpp" DEPENDS qz3_net)
qz3_program(json-check SOURCES "${CMAKE_CURRENT_LIST_DIR}/json_check.cpp" DEPENDS qz3_net)
