// The execution states by name: the decode table's counts and the stem of every state, for
// messages and tools.
#pragma once

#include <cstdint>

namespace m68000_states {

constexpr unsigned form_count = 1525;          // states 10-1534, one decode entry each
constexpr unsigned decode_entry_count = 1527;  // the forms, then line A and line F

// The stem of a state's handler pair ("nop", "move_b_dreg_dreg", "reset_sequence"), or "?" for a
// number outside 0-1534.
const char* name(unsigned state);

}  // namespace m68000_states
