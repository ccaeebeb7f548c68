# The handler families: each name is a description file m68000/descriptions/<name>.cpp that
# defines m68kgen::describe_<name>(m68kgen::family&). A new family adds its name here.
set(QZ3_M68000_FAMILIES
  exceptions
  system_control
  chk
  status_register_moves
  status_register_logic
  branches
  jumps
  address_loads
  stack_frames
  movem
  moves
  movep
  exg_swap_ext
  long_moves
  immediate
  add_subtract
  quick_compare
  logic
  multiply_divide
  decimal
  set_on_condition
  single_operand
  shift_rotate
  bit_operations
)
