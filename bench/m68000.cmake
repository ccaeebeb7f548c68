qz3_m68k_binary(bench_m68000_mixed SOURCES m68000_mixed.s ADDRESS 0)
qz3_add_benchmark(bench_m68000 SOURCES m68000_bench.cpp DEPENDS qz3_m68000 FIXTURES bench_m68000_mixed)
