# Test fixtures assembled from source with Debian's cross binutils, as flat binaries placed at
# a chosen guest address:
#
#   qz3_ppc_binary(<name> SOURCES <file.s>... [ADDRESS <hex>] [FLAGS <as flags>...])
#   qz3_m68k_binary(<name> SOURCES <file.s>... [ADDRESS <hex>] [SWAP_BYTES] [FLAGS ...])
#
# The result is ${QZ3_FIXTURES_DIR}/<name>.bin, built by the target fixture_<name>. Every
# section of the program is laid out in one image from ADDRESS on, in the order text, read-only
# data, data, zero-filled data, so the file is exactly what the guest sees from that address.
# SWAP_BYTES swaps each byte pair, which is how the sound program is stored in its ROM.
# qz3_use_fixtures(<target> <name>...) makes a target wait for fixtures.

find_program(QZ3_PPC_AS powerpc-linux-gnu-as REQUIRED)
find_program(QZ3_PPC_LD powerpc-linux-gnu-ld REQUIRED)
find_program(QZ3_PPC_OBJCOPY powerpc-linux-gnu-objcopy REQUIRED)
find_program(QZ3_M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(QZ3_M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(QZ3_M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

set(QZ3_FIXTURES_DIR "${CMAKE_BINARY_DIR}/fixtures")
file(MAKE_DIRECTORY "${QZ3_FIXTURES_DIR}")

function(_qz3_flat_binary name as ld objcopy as_flags)
  cmake_parse_arguments(ARG "SWAP_BYTES" "ADDRESS" "SOURCES;FLAGS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "fixture ${name}: no SOURCES")
  endif()
  if(NOT ARG_ADDRESS)
    set(ARG_ADDRESS 0)
  endif()
  set(work "${QZ3_FIXTURES_DIR}/${name}.d")
  file(MAKE_DIRECTORY "${work}")
  file(WRITE "${work}/image.ld"
    "SECTIONS {\n"
    "  . = ${ARG_ADDRESS};\n"
    "  .image : { *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) *(.sdata .sdata.*)\n"
    "             *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) }\n"
    "  /DISCARD/ : { *(*) }\n"
    "}\n")
  set(objects)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(src "${src}" ABSOLUTE)
    get_filename_component(base "${src}" NAME_WE)
    get_filename_component(srcdir "${src}" DIRECTORY)
    set(obj "${work}/${base}.o")
    add_custom_command(OUTPUT "${obj}"
      COMMAND ${as} ${as_flags} ${ARG_FLAGS} -I "${srcdir}" -o "${obj}" "${src}"
      DEPENDS "${src}" VERBATIM
      COMMENT "Assembling fixture ${name}: ${base}")
    list(APPEND objects "${obj}")
  endforeach()
  set(out "${QZ3_FIXTURES_DIR}/${name}.bin")
  set(elf "${work}/${name}.elf")
  set(swap)
  if(ARG_SWAP_BYTES)
    set(swap COMMAND ${objcopy} -I binary -O binary --reverse-bytes=2 "${out}" "${out}")
  endif()
  add_custom_command(OUTPUT "${out}"
    COMMAND ${ld} -N -e 0 --no-warn-rwx-segments -T "${work}/image.ld" -o "${elf}" ${objects}
    COMMAND ${objcopy} -O binary "${elf}" "${out}"
    ${swap}
    DEPENDS ${objects} "${work}/image.ld" VERBATIM
    COMMENT "Linking fixture ${name}.bin at ${ARG_ADDRESS}")
  add_custom_target(fixture_${name} DEPENDS "${out}")
endfunction()

function(qz3_ppc_binary name)
  _qz3_flat_binary(${name} ${QZ3_PPC_AS} ${QZ3_PPC_LD} ${QZ3_PPC_OBJCOPY} "-a32;-mbig;-many;-mregnames" ${ARGN})
endfunction()

function(qz3_m68k_binary name)
  _qz3_flat_binary(${name} ${QZ3_M68K_AS} ${QZ3_M68K_LD} ${QZ3_M68K_OBJCOPY} "-m68000" ${ARGN})
endfunction()

function(qz3_use_fixtures target)
  foreach(name IN LISTS ARGN)
    add_dependencies(${target} fixture_${name})
  endforeach()
endfunction()
