# compose-demo: the window composed from synthetic pictures, written as PNGs.
qz3_program(compose-demo
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/compose_demo.cpp"
  DEPENDS qz3_display_compose_canvas)
