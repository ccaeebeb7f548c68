// The 93C46 EEPROM's serial protocol (organised as 64 x 16 bits).
//
// Commands are a start bit, two opcode bits and six address bits, MSB first, clocked in on
// rising edges while chip select is high: READ 10, WRITE 01 (then 16 data bits), ERASE 11, and
// the 00 group chosen by the next two bits: EWEN 11, EWDS 00, WRAL 01 (then 16 data bits),
// ERAL 10. The decoder matches the bits clocked in so far after every edge, so a command acts
// as soon as its last bit arrives.
#include "board/eeprom.h"

namespace tk {
namespace {

uint32_t reversed16(uint16_t word) {
    uint32_t out = 0;
    for (int i = 0; i < 16; ++i) out |= uint32_t((word >> i) & 1) << (15 - i);
    return out;
}

// Data-out reads that answer busy after chip select drops, as a write cycle would take.
constexpr int32_t busy_reads = 5;

}  // namespace

void Eeprom93C46::init() {
    for (uint16_t& word : contents) word = 0xFFFF;
    reset_serial();
}

void Eeprom93C46::reset_serial() {
    cs = clk = di = data_out = 0;
    out_shift = in_shift = out_count = 0;
    address = 0;
    busy = 0;
    command_phase = true;
    write_protect = true;
}

void Eeprom93C46::reset_decoder() {
    cs = 0;
    out_shift = in_shift = 0;
    address = 0;
    busy = 0;
    command_phase = true;
    write_protect = true;
}

void Eeprom93C46::clock(uint32_t new_cs, uint32_t new_clk, uint32_t new_di) {
    uint32_t previous_clk = clk;
    cs = new_cs ? 1 : 0;
    clk = new_clk ? 1 : 0;
    di = new_di ? 1 : 0;
    if (cs == 0) {
        in_shift = 0;
        command_phase = true;
        busy = busy_reads;
        return;
    }
    if (previous_clk != 0 || clk == 0) return;

    if (!command_phase) {
        data_out = out_shift & 1;
        out_shift >>= 1;
        if (++out_count == 16) {
            address = (address + 1) & 0x3F;  // reads run on through the next word
            out_shift = reversed16(contents[address]);
            out_count = 0;
        }
        return;
    }

    in_shift = (in_shift << 1) | di;
    if ((in_shift & ~0x3Fu) == 0x180) {  // READ
        address = in_shift & 0x3F;
        out_shift = reversed16(contents[address]);
        out_count = 0;
        command_phase = false;
    } else if (in_shift == 0x13) {  // EWEN
        write_protect = false;
    } else if (in_shift == 0x10) {  // EWDS
        write_protect = true;
    } else if ((in_shift & 0xFFC00000) == 0x1400000) {  // WRITE
        if (!write_protect) contents[(in_shift >> 16) & 0x3F] = uint16_t(in_shift);
        data_out = 1;
    } else if ((in_shift & 0xFFF00000) == 0x1100000) {  // WRAL
        if (!write_protect)
            for (uint16_t& word : contents) word = uint16_t(in_shift);
        data_out = 1;
    } else if ((in_shift & ~0x3Fu) == 0x1C0) {  // ERASE
        if (!write_protect) contents[in_shift & 0x3F] = 0xFFFF;
        data_out = 1;
    } else if ((in_shift & ~0xFu) == 0x120) {  // ERAL
        if (!write_protect)
            for (uint16_t& word : contents) word = 0xFFFF;
        data_out = 1;
    }
}

uint32_t Eeprom93C46::read_data_out() {
    if (!command_phase) return data_out;
    if (busy > 0) {
        --busy;
        return 0;
    }
    return 1;
}

}  // namespace tk
