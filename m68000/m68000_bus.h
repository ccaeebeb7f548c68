// What the 68000 sees of its board: one 16-bit access at a time.
#pragma once

#include <cstdint>

class m68000_bus {
public:
    virtual ~m68000_bus() = default;

    // space: 0 data, 1 program, 2 CPU space (interrupt acknowledge). The address is always even
    // and below 2^24. The mask names the byte lanes: 0xffff a word, 0xff00 the byte at the even
    // address, 0x00ff the byte at the odd address. The whole word is returned.
    virtual uint16_t read_word(int32_t space, uint32_t address, uint16_t mask) = 0;
    // Every write is a data write; a byte write carries the byte in both halves of data.
    virtual void write_word(uint32_t address, uint16_t data, uint16_t mask) = 0;
};
