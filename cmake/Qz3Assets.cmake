# The assets folder beside the program: the documents of assets/ from the source tree, and the
# menu fonts, which come from Debian's font packages and from what tools/setup fetched. None of
# the fonts is kept in the source tree.

set(QZ3_ASSETS_DIR "${CMAKE_BINARY_DIR}/assets")

set(QZ3_SYSTEM_FONTS
  /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
  /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
  /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSans-BoldItalic.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-SemiBold.ttf)
set(QZ3_FETCHED_FONTS
  "${QZ3_DEPS_PREFIX}/fonts/BarlowCondensed-Medium.ttf"
  "${QZ3_DEPS_PREFIX}/fonts/BarlowCondensed-SemiBold.ttf"
  "${QZ3_DEPS_PREFIX}/fonts/BarlowCondensed-BoldItalic.ttf")

set(_font_outputs)
foreach(font IN LISTS QZ3_SYSTEM_FONTS QZ3_FETCHED_FONTS)
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "menu font ${font} is missing: run tools/setup")
  endif()
  get_filename_component(_name "${font}" NAME)
  set(_out "${QZ3_ASSETS_DIR}/fonts/${_name}")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${font}" "${_out}"
    DEPENDS "${font}" VERBATIM)
  list(APPEND _font_outputs "${_out}")
endforeach()

file(GLOB_RECURSE _asset_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
set(_asset_outputs)
foreach(src IN LISTS _asset_sources)
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}/assets" "${src}")
  set(_out "${QZ3_ASSETS_DIR}/${_rel}")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${src}" "${_out}"
    DEPENDS "${src}" VERBATIM)
  list(APPEND _asset_outputs "${_out}")
endforeach()

add_custom_target(assets ALL DEPENDS ${_font_outputs} ${_asset_outputs})
