qz3_add_benchmark(bench_m68000 SOURCES m68000_bench.cpp DEPENDS qz3_sound)
