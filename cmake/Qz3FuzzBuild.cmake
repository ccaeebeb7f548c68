# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DTARGETS_FILE=... -DCOMPILER=... [-DLAUNCHER=...]
#       -DMAKE_PROGRAM=... -DJOBS=n -P Qz3FuzzBuild.cmake
# Configures the fuzz build folder the first time and builds it, JOBS compiles at once. Run by
# the test fuzz_build and by the target fuzz (see Qz3Fuzzing.cmake).
foreach(variable SOURCE_DIR BINARY_DIR TARGETS_FILE COMPILER MAKE_PROGRAM JOBS)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "Qz3FuzzBuild.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT EXISTS "${TARGETS_FILE}")
  message(FATAL_ERROR "fuzz: ${TARGETS_FILE} is missing: configure the main build first")
endif()

if(NOT EXISTS "${BINARY_DIR}/build.ninja")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G Ninja
            "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${COMPILER}"
            "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DQZ3_FUZZ_TARGETS_FILE=${TARGETS_FILE}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${BINARY_DIR}/CMakeCache.txt")
    message(FATAL_ERROR "fuzz: configuring ${BINARY_DIR} failed")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" -j "${JOBS}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz: building ${BINARY_DIR} failed")
endif()
