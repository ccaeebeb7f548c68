# m68k-step: one 68000 instruction from a state given as text (see the header of m68k_step.cpp).
qz3_program(m68k-step SOURCES m68k_step.cpp DEPENDS qz3_m68000_harness)

# Each tests/m68000/step/<case>.in is run through it and compared with <case>.out.
qz3_add_script_test(m68k_step_cases
  COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tests/m68000/step/check.py" $<TARGET_FILE:m68k-step>
          "${CMAKE_SOURCE_DIR}/tests/m68000/step")
