# The document engine's test tools: the pictures of its fixture documents, and ui-demo, which
# lays out the fixture menu, overlay and screen documents in three languages and writes PNGs.
qz3_program(ui-fixture-pictures
  SOURCES ui_fixture_pictures.cpp "${CMAKE_SOURCE_DIR}/tests/ui/png_writer.cpp"
  DEPENDS SDL3::SDL3 ZLIB::ZLIB)
