# Libraries from Debian's packages, and the two that tools/setup builds under QZ3_DEPS_PREFIX.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(Vulkan REQUIRED)
find_program(QZ3_GLSLANG glslangValidator REQUIRED)

if(NOT EXISTS "${QZ3_DEPS_PREFIX}/sdl3/.stamp" OR NOT EXISTS "${QZ3_DEPS_PREFIX}/sljit/.stamp")
  message(FATAL_ERROR "SDL3 or sljit is missing under ${QZ3_DEPS_PREFIX}: run tools/setup first "
                      "(with QZ3_BUILD_DIR set to this build folder, or QZ3_DEPS_PREFIX to that folder)")
endif()

find_package(SDL3 3.2 REQUIRED CONFIG PATHS "${QZ3_DEPS_PREFIX}/sdl3" NO_DEFAULT_PATH)

# sljit is compiled from its sources with its own flags: its code is not held to our warnings.
set(QZ3_SLJIT_SRC "${QZ3_DEPS_PREFIX}/sljit/sljit_src")
add_library(sljit STATIC "${QZ3_SLJIT_SRC}/sljitLir.c")
target_include_directories(sljit SYSTEM PUBLIC "${QZ3_SLJIT_SRC}")
# sljit checks every call of its compiler interface unless told otherwise; keep those checks for
# Debug builds and leave them out of the builds that are measured and shipped.
target_compile_definitions(sljit PUBLIC SLJIT_CONFIG_AUTO=1 $<IF:$<CONFIG:Debug>,SLJIT_DEBUG=1,SLJIT_DEBUG=0>)
target_compile_options(sljit PRIVATE -w)
