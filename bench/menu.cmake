qz3_add_benchmark(bench_menu
  SOURCES menu_bench.cpp
  DEPENDS qz3_menu qz3_menu_demo_pages)
target_compile_definitions(bench_menu PRIVATE QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(bench_menu assets)

qz3_add_benchmark(bench_menu_pages
  SOURCES menu_pages_bench.cpp
  DEPENDS qz3_menu_fake_host)
target_compile_definitions(bench_menu_pages PRIVATE QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(bench_menu_pages assets)
