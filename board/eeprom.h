// The 93C46 serial EEPROM: 64 words of 16 bits behind a three-wire interface, clocked by the
// game through input port 0 and read back through input port 4.
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

struct Eeprom93C46 {
    uint16_t contents[64] = {};  // host order; the host keeps these 128 bytes as the eeprom file
    uint32_t cs = 0;             // last chip-select pin, 0 or 1
    uint32_t clk = 0;            // last clock pin
    uint32_t di = 0;             // last data-in pin
    uint32_t data_out = 0;       // the data-out bit
    uint32_t out_shift = 0;      // the word being read, bit-reversed: bit 0 leaves next
    uint32_t in_shift = 0;       // command bits clocked in since chip select
    uint32_t out_count = 0;      // bits shifted out of the current word
    bool command_phase = true;   // false while a READ shifts data out
    uint32_t address = 0;        // word being read, 0-63
    int32_t busy = 0;            // data-out reads in the command phase that still answer busy (0)
    bool write_protect = true;   // erase and write disabled

    // Contents all 0xFFFF (an erased part) and the serial state cleared. Once, when the board is built.
    void init();
    // Pins, data out, shift registers, count, address and busy 0; command phase and write
    // protect on; contents kept. At every full reset.
    void reset_serial();
    // What the memory reset clears: chip select, shift registers, address and busy; command
    // phase and write protect on. The clock and data pins and the count stay.
    void reset_decoder();

    // A write of the three pins.
    void clock(uint32_t cs, uint32_t clk, uint32_t di);
    // The data-out pin as the game reads it.
    uint32_t read_data_out();

    bool operator==(const Eeprom93C46&) const = default;
};

// Its part of the "board" section: every field, the contents first.
template <typename IO, RecordOf<Eeprom93C46> E>
void transfer_state(IO& io, E& eeprom) {
    io.fields(eeprom.contents);
    io.field(eeprom.cs);
    io.field(eeprom.clk);
    io.field(eeprom.di);
    io.field(eeprom.data_out);
    io.field(eeprom.out_shift);
    io.field(eeprom.in_shift);
    io.field(eeprom.out_count);
    io.flag(eeprom.command_phase);
    io.field(eeprom.address);
    io.field(eeprom.busy);
    io.flag(eeprom.write_protect);
}

}  // namespace tk
