# wide-select-fill: a select picture's widescreen fill with a synchronous solve, written as the
# composed wide picture; select-fixtures: the tests' synthetic select screens as PNG files.
qz3_program(wide-select-fill
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/wide_select_fill.cpp"
  DEPENDS qz3_extras qz3_display)
qz3_program(select-fixtures
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/select_fixtures.cpp"
  DEPENDS qz3_select_screens qz3_platform)
# freecam-strip: a camera path file played over a synthetic fight, eight pictures in one PNG.
qz3_program(freecam-strip
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/freecam_strip.cpp"
  DEPENDS qz3_fight_scenes qz3_platform)
