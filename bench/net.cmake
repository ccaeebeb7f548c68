qz3_add_benchmark(bench_net_json SOURCES "${CMAKE_CURRENT_LIST_DIR}/net_json_bench.cpp" DEPENDS qz3_net)
