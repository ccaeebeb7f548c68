# The menus' build-time pictures and test tools: menu-flags draws the flag sheet (flags.png and
# its sprite sheet flags.rcss) and menu-check the tick check.bmp into the assets folder;
# menu-demo opens the demo pages in a real window, drives them by keys, mouse and a virtual
# pad, and runs the layout self-checks.
qz3_program(menu-flags
  SOURCES menu_flags.cpp
  DEPENDS qz3_menu qz3_ui_pictures)
add_custom_command(OUTPUT "${QZ3_ASSETS_DIR}/ui/flags.png" "${QZ3_ASSETS_DIR}/ui/flags.rcss"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QZ3_ASSETS_DIR}/ui"
  COMMAND menu-flags "${QZ3_ASSETS_DIR}/ui"
  DEPENDS menu-flags VERBATIM)
add_custom_target(menu_flags ALL DEPENDS "${QZ3_ASSETS_DIR}/ui/flags.png" "${QZ3_ASSETS_DIR}/ui/flags.rcss")
add_dependencies(assets menu_flags)

# check.bmp, the tick of a finished step on the online screens.
qz3_program(menu-check
  SOURCES menu_check.cpp
  DEPENDS SDL3::SDL3)
add_custom_command(OUTPUT "${QZ3_ASSETS_DIR}/ui/check.bmp"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QZ3_ASSETS_DIR}/ui"
  COMMAND menu-check "${QZ3_ASSETS_DIR}/ui"
  DEPENDS menu-check VERBATIM)
add_custom_target(menu_check ALL DEPENDS "${QZ3_ASSETS_DIR}/ui/check.bmp")
add_dependencies(assets menu_check)

qz3_program(menu-demo
  SOURCES menu_demo.cpp
  DEPENDS qz3_menu qz3_menu_demo_pages qz3_ui_pictures)
target_compile_definitions(menu-demo PRIVATE QZ3_ASSETS_DIR="${QZ3_ASSETS_DIR}")
add_dependencies(menu-demo assets)

qz3_add_script_test(menu_demo_runs
  COMMAND /bin/sh "${CMAKE_SOURCE_DIR}/tests/support/run_in_xvfb.sh" "-screen 0 1920x1080x24"
          $<TARGET_FILE:menu-demo>
          --out "${CMAKE_BINARY_DIR}/menu-pictures"
  LABELS gui
  ENVIRONMENT SDL_VIDEO_DRIVER=x11
  TIMEOUT 300)
