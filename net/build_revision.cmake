# Writes the build date and the short source revision into a header, run at every build; the
# header changes (and its user is compiled again) only when one of them has changed.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P build_revision.cmake
string(TIMESTAMP date "%b %d %Y")
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
  OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR NOT revision MATCHES "^[0-9a-f]+$")
  set(revision "unknown")
endif()
string(SUBSTRING "${revision}" 0 7 revision)
set(text "// Made at build time by net/build_revision.cmake.\n#pragma once\n#define QZ3_BUILD_DATE \"${date}\"\n#define QZ3_BUILD_REVISION \"${revision}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
