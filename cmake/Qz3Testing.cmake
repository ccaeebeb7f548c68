# Test binaries, one per subsystem or per theme:
#
#   qz3_add_test(<name> SOURCES ... [DEPENDS <libraries>...] [FIXTURES <fixture names>...]
#                [LABELS unit|slow|gui...] [TIMEOUT <seconds>] [ENVIRONMENT VAR=value...] [XVFB])
#
# Every GoogleTest case becomes its own CTest test, carrying the binary's labels (unit when
# none is given). XVFB runs the binary inside a private X server, for tests of real windows.

find_package(GTest REQUIRED)
include(GoogleTest)

set(QZ3_TEST_LABELS unit slow gui)

function(qz3_add_test name)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;DEPENDS;FIXTURES;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  foreach(label IN LISTS ARG_LABELS)
    if(NOT label IN_LIST QZ3_TEST_LABELS)
      message(FATAL_ERROR "test ${name}: unknown label ${label} (labels: ${QZ3_TEST_LABELS})")
    endif()
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} qz3_test_support GTest::gmock GTest::gtest_main)
  qz3_warnings(${name})
  if(ARG_FIXTURES)
    qz3_use_fixtures(${name} ${ARG_FIXTURES})
  endif()
  if(ARG_XVFB)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      /usr/bin/xvfb-run -a -s "-screen 0 1920x1080x24")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # Lists (several labels, several variables) do not survive gtest_discover_tests' PROPERTIES,
  # so they are set by a file of our own that CTest reads after the discovered tests.
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${properties}"
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABELS}\" ENVIRONMENT \"${ARG_ENVIRONMENT}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
endfunction()

# A test that is a script or a program of ours run with arguments:
#   qz3_add_script_test(<name> COMMAND ... [LABELS ...] [TIMEOUT s] [ENVIRONMENT ...])
function(qz3_add_script_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
