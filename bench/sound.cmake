# The sound chips' cost per board frame.
qz3_add_benchmark(bench_klang SOURCES klang_bench.cpp DEPENDS qz3_sound)

# The whole sound board's cost per board frame: the 68000's slices, both chips, the mix.
qz3_add_benchmark(bench_sound_board SOURCES sound_board_bench.cpp DEPENDS qz3_sound)
