# Compiler settings shared by every target of ours.

if(QZ3_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QZ3_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  # GCC warns that ThreadSanitizer does not model the fences Boost.Asio uses; with warnings as
  # errors that warning alone would stop the build.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_link_options(-fsanitize=thread)
elseif(NOT QZ3_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QZ3_SANITIZE must be empty, address or thread, not '${QZ3_SANITIZE}'")
endif()

# RelWithDebInfo keeps line tables and function names (what a backtrace, a sanitizer's report and
# a profile need) but not the variables and types of full debug information: that takes 15 to
# 30 % off the larger compiles and shrinks objects about four times, which the links feel too.
# QZ3_FULL_DEBUG_INFO=ON keeps all of it, for a debugger.
option(QZ3_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds, not line tables only" OFF)
if(NOT QZ3_FULL_DEBUG_INFO)
  add_compile_options("$<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>>:-g1>"
                      "$<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANG_AND_ID:C,GNU,Clang>>:-g1>")
endif()

# The linker of our programs and tests. lld links a test binary in about a third of gold's CPU
# time and gold in about half of the default's, and a build links some 170 of them; the first of
# QZ3_LINKER's list that works here is taken. Empty keeps the compiler's default.
set(QZ3_LINKER "lld;gold" CACHE STRING "Linkers for every program and test, the first that works: gold, bfd, lld or empty for the default")
if(QZ3_LINKER)
  include(CheckLinkerFlag)
  set(_qz3_linker "")
  foreach(linker IN LISTS QZ3_LINKER)
    check_linker_flag(CXX "-fuse-ld=${linker}" QZ3_LINKER_WORKS_${linker})
    if(QZ3_LINKER_WORKS_${linker})
      set(_qz3_linker ${linker})
      break()
    endif()
  endforeach()
  if(_qz3_linker)
    add_link_options("-fuse-ld=${_qz3_linker}")
  else()
    message(WARNING "none of the linkers ${QZ3_LINKER} works here: linking with the compiler's default")
  endif()
endif()

# Under the address sanitizer every program and test keeps the modules it loads until it ends, so
# that the leak report can name the driver modules a leak comes from
# (platform/sanitizer_keep_modules.cpp). The executable's dlclose must be the one the shared
# libraries call.
function(_qz3_keep_modules target)
  if(TARGET qz3_keep_modules)
    target_link_libraries(${target} PRIVATE qz3_keep_modules)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
endfunction()

# Warnings are errors on our own code only; third-party sources keep their own flags.
function(qz3_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

if(QZ3_SANITIZE STREQUAL "address")
  add_library(qz3_keep_modules OBJECT "${CMAKE_SOURCE_DIR}/platform/sanitizer_keep_modules.cpp")
  qz3_warnings(qz3_keep_modules)
endif()

# One static library per subsystem folder:
#   qz3_library(<name> SOURCES ... [DEPENDS <libraries>...] [PRIVATE_DEPENDS ...])
# The folder's parent is the include root, so code includes "cpu/ppc_cpu.h" and the like.
function(qz3_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  qz3_warnings(${name})
endfunction()

# A program of ours (the game, or a tool):
#   qz3_program(<name> SOURCES ... [DEPENDS ...])
function(qz3_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  qz3_warnings(${name})
  _qz3_keep_modules(${name})
endfunction()
