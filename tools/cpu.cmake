# The PowerPC core outside the board: a machine of RAM and ROM alone (shared with the CPU tests
# and benchmarks), and ppc-run on top of it.
add_library(qz3_ppc_machine STATIC "${CMAKE_CURRENT_LIST_DIR}/ppc_machine.cpp")
target_include_directories(qz3_ppc_machine PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(qz3_ppc_machine PUBLIC qz3_cpu qz3_file_read)
qz3_warnings(qz3_ppc_machine)

qz3_program(ppc-run
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ppc_run.cpp"
  DEPENDS qz3_ppc_machine)
