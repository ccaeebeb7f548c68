# Interpreted guest instructions per second on four kinds of code.
foreach(loop alu load_store branchy fp)
  qz3_ppc_binary(ppc_bench_${loop} SOURCES "${CMAKE_CURRENT_LIST_DIR}/ppc_loops/${loop}_loop.s" ADDRESS 0x1000)
endforeach()
qz3_add_benchmark(bench_ppc_interpreter
  SOURCES ppc_interpreter_bench.cpp
  DEPENDS qz3_ppc_machine
  FIXTURES ppc_bench_alu ppc_bench_load_store ppc_bench_branchy ppc_bench_fp)

# The same loops through the dudodiiler, and its compile time.
qz3_add_benchmark(bench_ppcrec
  SOURCES ppcrec_bench.cpp
  DEPENDS qz3_ppc_machine
  FIXTURES ppc_bench_alu ppc_bench_load_store ppc_bench_branchy ppc_bench_fp)

# The same loops in plain C++ for the host: the yardstick for both.
qz3_add_benchmark(bench_ppc_loops_cxx SOURCES ppc_loops_cxx_bench.cpp)
target_compile_options(bench_ppc_loops_cxx PRIVATE -ffp-contract=off)
