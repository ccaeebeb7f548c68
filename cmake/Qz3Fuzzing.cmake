# Fuzz targets: built with clang's libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of their own (<build>/fuzz) with the project in tests/fuzz, so that the main
# build never waits for them. There every source is an ordinary compile with its own header
# dependencies, and the sources compile in parallel.
#
#   qz3_add_fuzz_test(<name> SOURCES <file>... [FROM <library>...] [EXCLUDE <regex>]
#                     [FIXTURES <fixture name>...] [SEEDS <folder>...] [SECONDS <s>]
#                     [INPUT_TIMEOUT <s>] [MEMORY_MB <n>] [TIMEOUT <s>])
#
# makes the fuzz target <name> from SOURCES and from the sources of the libraries named by FROM
# (less those whose path matches EXCLUDE), and the test <name>, labelled slow: a run of SECONDS
# from the SEEDS folders and the seeds the target writes itself into the folder that
# QZ3_FUZZ_SEEDS names. SECONDS defaults to QZ3_FUZZ_SECONDS (15, which runs every seed and
# mutates from them; -DQZ3_FUZZ_SECONDS=600 for a long campaign). INPUT_TIMEOUT (30) and
# MEMORY_MB (3072) bound one input; TIMEOUT (SECONDS + 180) bounds the whole test. FIXTURES are
# fixtures of the main build (Qz3Fixtures) that the target reads at run time from QZ3_FIXTURES_DIR.
# Every fuzz source sees the source root as include root.
#
# The test fuzz_build configures and builds the folder, and every fuzz test needs it, so that
# `ctest -L slow` or `ctest -R <name>` builds what it runs, and `ctest -LE slow` never does.
# `cmake --build build --target fuzz` builds the targets by hand.

find_program(QZ3_CLANGXX NAMES clang++-14 clang++)
if(NOT QZ3_CLANGXX)
  message(WARNING "clang++ not found: the fuzz targets are not built")
endif()

set(QZ3_FUZZ_BINARY_DIR "${CMAKE_BINARY_DIR}/fuzz")
set(QZ3_FUZZ_TARGETS_FILE "${CMAKE_BINARY_DIR}/fuzz_targets.cmake")
# Up to 8 compiles at once; ctest counts the build as that many of its slots.
cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
if(_cores GREATER 8)
  set(_cores 8)
endif()
set(QZ3_FUZZ_JOBS ${_cores} CACHE STRING "Parallel compiles of the fuzz build")

# A launcher may be a list (a program and its arguments): it reaches the fuzz build as one
# argument, its items kept apart by escaped semicolons.
string(REPLACE ";" "\\;" _qz3_fuzz_launcher "${CMAKE_CXX_COMPILER_LAUNCHER}")
set(_qz3_fuzz_build_command
  ${CMAKE_COMMAND}
  -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/tests/fuzz
  -DBINARY_DIR=${QZ3_FUZZ_BINARY_DIR}
  -DTARGETS_FILE=${QZ3_FUZZ_TARGETS_FILE}
  -DCOMPILER=${QZ3_CLANGXX}
  "-DLAUNCHER=${_qz3_fuzz_launcher}"
  -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
  -DJOBS=${QZ3_FUZZ_JOBS}
  -P ${CMAKE_CURRENT_LIST_DIR}/Qz3FuzzBuild.cmake)

if(QZ3_CLANGXX)
  add_custom_target(fuzz COMMAND ${_qz3_fuzz_build_command} USES_TERMINAL VERBATIM
    COMMENT "Building the fuzz targets with clang")
  add_test(NAME fuzz_build COMMAND ${_qz3_fuzz_build_command})
  # Started among the first (COST) when ctest has no times of an earlier run: the fuzz tests
  # wait for it, and on few cores it takes minutes.
  # clang allocates through malloc: on huge pages (see QZ3_TEST_ENVIRONMENT in Qz3Testing.cmake)
  # its compiles touch fresh pages a quarter as often.
  set_tests_properties(fuzz_build PROPERTIES LABELS slow TIMEOUT 900 PROCESSORS ${QZ3_FUZZ_JOBS}
    FIXTURES_SETUP qz3_fuzz_targets COST 300 ENVIRONMENT "GLIBC_TUNABLES=glibc.malloc.hugetlb=1")
endif()

set(QZ3_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz test runs its target unless it names its own")

set_property(GLOBAL PROPERTY QZ3_FUZZ_TARGETS "")
set_property(GLOBAL PROPERTY QZ3_FUZZ_TARGETS_FILE "${QZ3_FUZZ_TARGETS_FILE}")
set_property(GLOBAL PROPERTY QZ3_FUZZ_FIXTURES_DIR "${QZ3_FIXTURES_DIR}")

function(qz3_add_fuzz_test name)
  cmake_parse_arguments(ARG "" "EXCLUDE;SECONDS;INPUT_TIMEOUT;MEMORY_MB;TIMEOUT" "SOURCES;FROM;FIXTURES;SEEDS" ${ARGN})
  if(NOT QZ3_CLANGXX)
    return()
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "fuzz target ${name}: no SOURCES")
  endif()
  foreach(option_default SECONDS:${QZ3_FUZZ_SECONDS} INPUT_TIMEOUT:30 MEMORY_MB:3072)
    string(REPLACE ":" ";" pair "${option_default}")
    list(GET pair 0 option)
    list(GET pair 1 default)
    if(NOT ARG_${option})
      set(ARG_${option} ${default})
    endif()
  endforeach()
  if(NOT ARG_TIMEOUT)
    math(EXPR ARG_TIMEOUT "${ARG_SECONDS} + 180")
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
  set_property(GLOBAL APPEND PROPERTY QZ3_FUZZ_TARGETS ${name})
  set_property(GLOBAL PROPERTY QZ3_FUZZ_${name}_SOURCES "${ARG_SOURCES}")
  set_property(GLOBAL PROPERTY QZ3_FUZZ_${name}_FROM "${ARG_FROM}")
  set_property(GLOBAL PROPERTY QZ3_FUZZ_${name}_EXCLUDE "${ARG_EXCLUDE}")
  if(ARG_FIXTURES)
    add_custom_target(${name}_fixtures ALL)
    qz3_use_fixtures(${name}_fixtures ${ARG_FIXTURES})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run_fuzz.sh "${QZ3_FUZZ_BINARY_DIR}/${name}" ${ARG_SECONDS}
            ${ARG_INPUT_TIMEOUT} ${ARG_MEMORY_MB} ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS slow TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED qz3_fuzz_targets)
endfunction()

# At the end of the configuration, when every library has its sources: the list of targets and
# their sources that tests/fuzz reads. The file changes only when the list does, so the fuzz
# folder reconfigures only then.
function(_qz3_write_fuzz_targets)
  get_property(targets GLOBAL PROPERTY QZ3_FUZZ_TARGETS)
  get_property(targets_file GLOBAL PROPERTY QZ3_FUZZ_TARGETS_FILE)
  get_property(fixtures_dir GLOBAL PROPERTY QZ3_FUZZ_FIXTURES_DIR)
  set(text "# Written by the main build's configuration (cmake/Qz3Fuzzing.cmake).\n")
  string(APPEND text "set(QZ3_SOURCE_ROOT \"${CMAKE_SOURCE_DIR}\")\n")
  string(APPEND text "set(QZ3_FIXTURES_DIR \"${fixtures_dir}\")\n")
  string(APPEND text "set(QZ3_FUZZ_TARGETS ${targets})\n")
  foreach(name IN LISTS targets)
    get_property(sources GLOBAL PROPERTY QZ3_FUZZ_${name}_SOURCES)
    get_property(libraries GLOBAL PROPERTY QZ3_FUZZ_${name}_FROM)
    get_property(exclude GLOBAL PROPERTY QZ3_FUZZ_${name}_EXCLUDE)
    foreach(library IN LISTS libraries)
      get_target_property(library_sources ${library} SOURCES)
      get_target_property(folder ${library} SOURCE_DIR)
      list(TRANSFORM library_sources PREPEND "${folder}/" REGEX "^[^/]")
      if(exclude)
        list(FILTER library_sources EXCLUDE REGEX "${exclude}")
      endif()
      list(APPEND sources ${library_sources})
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(REMOVE_DUPLICATES sources)
    if(sources MATCHES "\\$<")
      message(FATAL_ERROR "fuzz target ${name}: a source is a generator expression")
    endif()
    string(APPEND text "set(QZ3_FUZZ_${name}_SOURCES\n")
    foreach(source IN LISTS sources)
      string(APPEND text "  \"${source}\"\n")
    endforeach()
    string(APPEND text ")\n")
  endforeach()
  set(old "")
  if(EXISTS "${targets_file}")
    file(READ "${targets_file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${targets_file}" "${text}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _qz3_write_fuzz_targets)
