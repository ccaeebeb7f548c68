qz3_add_benchmark(bench_files SOURCES "${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp" DEPENDS qz3_app)
