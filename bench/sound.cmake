# The sound chips' cost per board frame.
qz3_add_benchmark(bench_klang SOURCES klang_bench.cpp DEPENDS qz3_sound)
