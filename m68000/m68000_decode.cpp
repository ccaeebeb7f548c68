// The opcode table: every opcode's execution state, from the decode entries.
#include "m68000/m68000_device.h"

void m68000_device::build_decode_table() {
    opcode_states.resize(0x10000, illegal_state);
    for (const decode_entry* entry = decode_entries; entry->mask != 0; ++entry) {
        // Every combination of the bits outside the mask; the first entry to claim an opcode
        // keeps it, which puts the word-displacement branches before their byte forms.
        const u16 free_bits = u16(~entry->mask);
        u16 v = 0;
        do {
            u16& slot = opcode_states[u16(v | entry->value)];
            if (slot == illegal_state) slot = entry->state;
            v = u16(((v | entry->mask) + 1) & free_bits);
        } while (v != 0);
    }
}
