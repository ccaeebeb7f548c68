# The document engine's test tools: the pictures of its fixture documents, and ui-demo, which
# lays out the fixture menu, overlay and screen documents in three languages and writes PNGs.
qz3_program(ui-fixture-pictures
  SOURCES ui_fixture_pictures.cpp
  DEPENDS qz3_ui_pictures)

qz3_program(ui-demo
  SOURCES ui_demo.cpp
  DEPENDS qz3_ui qz3_ui_pictures)
target_compile_definitions(ui-demo PRIVATE
  QZ3_UI_FIXTURES="${CMAKE_BINARY_DIR}/fixtures/ui"
  QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(ui-demo assets ui_fixtures)

qz3_program(ui-layout-dump
  SOURCES ui_layout_dump.cpp
  DEPENDS qz3_ui)
target_compile_definitions(ui-layout-dump PRIVATE QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(ui-layout-dump assets)
