// The latches behind the input ports that the game writes and reads back. The players' controls
// are the board's `inputs`, set by the host; the ports' decode is the board's (input_ports.cpp).
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

struct InputPorts {
    uint8_t port0 = 0;         // the last byte written to port 0: the EEPROM's pins, and in bit 0
                               // which half of the switches port 4 shows
    uint8_t port44 = 0;        // read back at port 44; cleared by command 0x87 at port 36
    uint8_t port48 = 0;        // written at port 40, read back at port 48
    uint8_t port60_count = 0;  // reads of port 60 (written at port 60, 3 bits)
    uint8_t port36_latch = 0;  // port48 as it was at command 0 at port 36
    uint8_t port16 = 0;        // read back as written
    uint8_t port20 = 0;        // read back as written

    bool operator==(const InputPorts&) const = default;
};

// Its part of the "board" section.
template <typename IO, RecordOf<InputPorts> P>
void transfer_state(IO& io, P& ports) {
    io.field(ports.port0);
    io.field(ports.port44);
    io.field(ports.port48);
    io.field(ports.port60_count);
    io.field(ports.port36_latch);
    io.field(ports.port16);
    io.field(ports.port20);
}

}  // namespace tk
