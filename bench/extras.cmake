# The select screens' widescreen fill: quick and full solves, and the per-picture cost once a
# fill is shown.
qz3_add_benchmark(bench_wide_select
  SOURCES wide_select_bench.cpp
  DEPENDS qz3_extras qz3_select_screens)
