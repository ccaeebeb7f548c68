# Test binaries, one per subsystem or per theme:
#
#   qz3_add_test(<name> SOURCES ... [DEPENDS <libraries>...] [FIXTURES <fixture names>...]
#                [LABELS unit|slow|gui...] [TIMEOUT <seconds>] [ENVIRONMENT VAR=value...] [XVFB]
#                [GMOCK])
#
# A folder whose test files all keep their own names apart (file-local names that differ from
# file to file, no macros or `using namespace` left for the next file) sets QZ3_TEST_UNITY_BATCH
# to a number: its test binaries are then compiled that many sources at a time, each batch one
# translation unit (CMake's unity build), which saves the headers each source would read again.
# QZ3_UNITY_TESTS=OFF compiles every source on its own, which shows a source that leans on an
# earlier one's includes.
#
# Every GoogleTest case becomes its own CTest test, carrying the binary's labels (unit when
# none is given). XVFB runs the binary inside a private X server, for tests of real windows.
# GMOCK links GoogleMock, for tests that use its matchers or mocks.
#
# The test binaries' own sources are compiled at QZ3_TEST_OPTIMIZE (-Og) rather than the build
# type's -O2: they are 40 % of the build's compile CPU and mostly call into the libraries, which
# keep their optimisation, as do the test support libraries that compute for the tests (boards
# and pictures made for them, the reference models). Measured over every test, no test's CPU
# grew beyond the noise of a busy machine, the translator's long differential run included.
#
# There is no precompiled header. On these machines a page fault is dear (the system time of a
# build is mostly the first touch of the compilers' memory), and every compile that took the
# precompiled GoogleTest header mapped and touched its 87 MB: that cost about 0.45 s of system
# time a compile, more than the parse of the header it saved.

find_package(GTest REQUIRED)
include(GoogleTest)

set(QZ3_TEST_OPTIMIZE "-Og" CACHE STRING "Optimisation of the test binaries' own sources in optimised builds; empty keeps the build type's")

option(QZ3_UNITY_TESTS "Compile the test binaries of the folders that set QZ3_TEST_UNITY_BATCH a few sources at a time" ON)

set(QZ3_TEST_LABELS unit slow gui)

# Under the sanitizers every test reads the suppression files of tests/sanitizers, which name
# only modules of the system's graphics drivers, never functions of ours.
#
# A sanitizer slows a test down by its own factor (ThreadSanitizer's shadow memory and history
# cost far more than AddressSanitizer's checks), so every timeout grows by that factor there; a
# test is never skipped for being slow under a sanitizer.
# Both are kept in the cache: tools/ adds its script tests from outside this folder's scope.
set(_environment)
set(_factor 1)
if(QZ3_SANITIZE STREQUAL "address")
  set(_factor 3)
  set(_environment
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/leaks.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(QZ3_SANITIZE STREQUAL "thread")
  set(_factor 10)
  set(_environment
    "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/thread.supp:second_deadlock_stack=1")
endif()
# Every test's allocator puts its large blocks on huge pages (glibc's malloc marks them for the
# kernel's transparent huge pages). On these machines the first touch of a page costs 15 to 30 us
# of CPU, and the tests make big memories again and again (a board's RAM and ROMs for each case,
# 4K pictures read back, converted and packed); with 2 MB pages a memory is touched for the first
# time some 500 times less often. A 4K page shot takes 6 s of CPU instead of 21. It changes where
# memory comes from, never what a test sees in it; the sanitizers have allocators of their own.
list(PREPEND _environment "GLIBC_TUNABLES=glibc.malloc.hugetlb=1")
set(QZ3_TEST_ENVIRONMENT "${_environment}" CACHE INTERNAL "what every test runs with (and what the sanitizer needs)")
set(QZ3_SANITIZER_TIMEOUT_FACTOR ${_factor} CACHE INTERNAL "how much longer every test may run under the sanitizer")

function(qz3_add_test name)
  cmake_parse_arguments(ARG "XVFB;GMOCK" "TIMEOUT" "SOURCES;DEPENDS;FIXTURES;LABELS;ENVIRONMENT" ${ARGN})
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
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QZ3_SANITIZER_TIMEOUT_FACTOR}")
  list(APPEND ARG_ENVIRONMENT ${QZ3_TEST_ENVIRONMENT})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} qz3_test_support GTest::gtest_main)
  if(ARG_GMOCK)
    target_link_libraries(${name} PRIVATE GTest::gmock)
  endif()
  if(QZ3_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:${QZ3_TEST_OPTIMIZE}>")
  endif()
  list(LENGTH ARG_SOURCES source_count)
  if(QZ3_UNITY_TESTS AND QZ3_TEST_UNITY_BATCH AND source_count GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QZ3_TEST_UNITY_BATCH})
  endif()
  qz3_warnings(${name})
  _qz3_keep_modules(${name})
  if(ARG_FIXTURES)
    qz3_use_fixtures(${name} ${ARG_FIXTURES})
  endif()
  if(ARG_XVFB)
    # A private X server whose display the server picks itself: many tests start at once.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      /bin/sh "${CMAKE_SOURCE_DIR}/tests/support/run_in_xvfb.sh" "-screen 0 1920x1080x24")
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
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QZ3_SANITIZER_TIMEOUT_FACTOR}")
  list(APPEND ARG_ENVIRONMENT ${QZ3_TEST_ENVIRONMENT})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
