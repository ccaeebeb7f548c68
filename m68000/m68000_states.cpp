// The decode entries and the names of the execution states, both from m68000_states.inc.
#include "m68000/m68000_states.h"

#include "m68000/m68000_device.h"

const m68000_device::decode_entry m68000_device::decode_entries[] = {
#define M68000_SEQUENCE(number, stem)
#define M68000_FORM(number, stem, value, mask) {value, mask, number},
#include "m68000/m68000_states.inc"
#undef M68000_FORM
#undef M68000_SEQUENCE
    {0xa000, 0xf000, m68000_device::line_a_state},
    {0xf000, 0xf000, m68000_device::line_f_state},
    {0, 0, 0},
};

static_assert(sizeof(m68000_device::decode_entries) / sizeof(m68000_device::decode_entry) ==
              m68000_states::decode_entry_count + 1);

namespace m68000_states {
namespace {

const char* const names[] = {
#define M68000_SEQUENCE(number, stem) #stem,
#define M68000_FORM(number, stem, value, mask) #stem,
#include "m68000/m68000_states.inc"
#undef M68000_FORM
#undef M68000_SEQUENCE
};

static_assert(sizeof(names) / sizeof(names[0]) == m68000_device::state_count);

}  // namespace

const char* name(unsigned state) { return state < m68000_device::state_count ? names[state] : "?"; }

}  // namespace m68000_states
