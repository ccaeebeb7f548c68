// The interpreter's decode: a table built from the instruction table at compile time, so that
// decoding any word is two loads and one indirect call.
#pragma once

#include <cstdint>

#include "cpu/ppc_instructions.h"

namespace ppc {

inline constexpr int decode_groups = 4;  // primary opcodes 19, 31, 59 and 63
inline constexpr int decode_slots = 64 + decode_groups * 1024;
inline constexpr uint16_t decode_no_row = 0xFFFF;

struct DecodeTable {
    // Per primary opcode: the first slot of its handlers in the low 16 bits and the mask of
    // (word >> 1) that selects among them in the high 16 bits (0 for opcodes without an
    // extended opcode, 0x3FF for the four groups).
    uint32_t primary[64];
    Handler handlers[decode_slots];  // op_invalid where no row claims the slot
    uint16_t rows[decode_slots];     // index into instruction_table(), or decode_no_row
};

extern const DecodeTable decode_table;

inline uint32_t decode_slot(uint32_t word) {
    uint32_t entry = decode_table.primary[word >> 26];
    return (entry & 0xFFFF) + ((word >> 1) & (entry >> 16));
}

inline Handler decode(uint32_t word) { return decode_table.handlers[decode_slot(word)]; }

}  // namespace ppc
