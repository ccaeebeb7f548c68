qz3_add_benchmark(bench_ui
  SOURCES ui_bench.cpp
  DEPENDS qz3_ui qz3_ui_pictures)
target_compile_definitions(bench_ui PRIVATE
  QZ3_UI_FIXTURES="${CMAKE_BINARY_DIR}/fixtures/ui"
  QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(bench_ui assets ui_fixtures)
