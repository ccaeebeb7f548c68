// The 3D chipset's DMA engine: the registers of a word copy through the bus between any two
// addresses, with an optional byte swap and an interrupt at its end, and the chipset's
// identification register. The copy itself is the board's (dma.cpp): it runs on the bus.
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

struct Chip3dDma {
    uint32_t src = 0;     // the next word read
    uint32_t dst = 0;     // the next word written
    uint32_t len = 0;     // words left
    uint32_t id = 0;      // what the identification register reads, as the chipset holds it
    uint8_t status = 0;   // bit 0: a copy ended with its interrupt, until acknowledged
    uint8_t control = 0;  // bit 0: interrupt at the end; bit 7: byte-swap every word
    bool busy = false;    // a copy runs (a copy that writes its own start register is dropped)

    bool operator==(const Chip3dDma&) const = default;
};

// Its part of the "chip3d" section; `busy` is never set between frames and is not saved.
template <typename IO, RecordOf<Chip3dDma> D>
void transfer_state(IO& io, D& dma) {
    io.field(dma.src);
    io.field(dma.dst);
    io.field(dma.len);
    io.field(dma.id);
    io.field(dma.status);
    io.field(dma.control);
}

}  // namespace tk
